// Mission of section 47: a scripted sequence under the cinematic camera. Seven
// stages, each showing one shot a frame and waiting for one condition, give
// orders to the pre-placed objects, switch their teams and bring in units;
// when the last stage is over the mission is won.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t started = 0x34;
constexpr uint32_t stage = 0x38; // S1..S7 at + 4 (k - 1)
constexpr uint32_t reported = 0x54;
constexpr uint32_t a = 0x84, b = 0x88, c = 0x8C, d = 0x90, e = 0x94, ff = 0x98, u = 0x9C;
constexpr uint32_t w1 = 0xA0; // W1..W4
constexpr uint32_t g = 0xB0, v = 0xB4;
} // namespace f

namespace d {
constexpr uint32_t u_near_a = 0x801FD158, v_near_b = 0x801FD15C, end_delay = 0x801FD160;
} // namespace d

// The four units of stage 5: class, team, path. A lost one comes back as its
// own class on its own path, but W2 as W1's class.
struct Wave {
    uint32_t cls, team, path, again;
};
constexpr Wave waves[4] = {{0xAF, 1, 5, 0xAF}, {0x48, 1, 6, 0xAF}, {0x195, 2, 7, 0x195}, {0x181, 2, 8, 0x181}};
constexpr uint32_t wave_path = 9;
constexpr uint32_t hold = 10000;

uint32_t i32(int32_t v) { return static_cast<uint32_t>(v); }

struct M : MissionView {
    uint32_t stage(uint32_t k) { return f::stage + 4 * (k - 1); }
    void next(uint32_t k) {
        set(stage(k), 0);
        if (k < 7) raise(stage(k + 1));
    }
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    uint32_t create(uint32_t cls, uint32_t team, uint32_t path) {
        return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path});
    }
    void order2(uint32_t off) { call(rdram, ctx, ovl1_func_801B3248, {w(off), 1u}); }
    void toward(uint32_t off, uint32_t target) { call(rdram, ctx, ovl1_func_801B3408, {w(off), w(target), 1u}); }
    bool path_shot(uint32_t path, uint32_t p1, uint32_t p2, uint32_t off) {
        return call_u32(rdram, ctx, ovl1_func_801B2C18, {path, p1, p2, w(off)}) != 0;
    }
    void object_shot(uint32_t off, int32_t x, int32_t y, int32_t z, uint32_t looked_at) {
        call(rdram, ctx, ovl1_func_801B2AE4, {w(off), i32(x), i32(y), i32(z), w(looked_at)});
    }
    // Team switch and slot 8: left out when the object is gone.
    void switch_team(uint32_t off, uint32_t team) {
        const uint32_t obj = resolve(w(off));
        if (obj != 0) call(rdram, ctx, ovl1_func_80170274, {obj, team});
    }
    void slot8(uint32_t off, uint32_t value) {
        const uint32_t obj = resolve(w(off));
        if (obj != 0) obj_virtual(rdram, ctx, obj, mission_obj::slot_hit_points, {value});
    }
    void hold_escorts() {
        slot8(f::ff, hold);
        slot8(f::d, hold);
        slot8(f::e, hold);
    }
    void reset() {
        set(f::started, 0);
        set(f::reported, 0);
    }
    void set_up();
    void script();
};

void M::set_up() {
    set(f::a, label(2));
    set(f::b, label(4));
    set(f::c, label(3));
    set(f::d, label(5));
    set(f::e, label(6));
    set(f::ff, label(7));
    set(f::g, label(8));
    raise(stage(1));
    for (uint32_t k = 2; k <= 7; ++k) set(stage(k), 0);
    call(rdram, ctx, ovl1_func_801B2CA0, {});
    raise(f::started);
    order2(f::b);
    order_f(f::d);
    order_f(f::e);
    order_f(f::ff);
}

void M::script() {
    if (!on(f::started)) set_up();
    if (on(stage(1))) {
        if (path_shot(1, 300, 1500, f::a)) {
            next(1);
            toward(f::b, f::c);
            order5(f::d, f::b);
            order5(f::e, f::b);
            order5(f::ff, f::b);
            switch_team(f::a, 2);
            set(f::u, create(0x3B, 2, 2));
            toward(f::u, f::a);
        } else {
            order2(f::b);
        }
    } else if (on(stage(2))) {
        object_shot(f::u, 0, 200, -400, f::b);
        if (distance(f::u, f::a) < k(d::u_near_a)) {
            next(2);
            move_path(f::u, 3);
            switch_team(f::u, 1);
            order4(f::ff, f::u);
        }
    } else if (on(stage(3))) {
        object_shot(f::ff, -1000, 200, -2000, f::u);
        if (!alive(f::u)) {
            next(3);
            switch_team(f::a, 1);
            order4(f::ff, f::a);
            order4(f::d, f::a);
            order4(f::e, f::a);
        }
        hold_escorts();
    } else if (on(stage(4))) {
        if (path_shot(4, 300, 700, f::a) || !alive(f::a)) {
            next(4);
            toward(f::ff, f::g);
            toward(f::d, f::g);
            toward(f::e, f::g);
            for (uint32_t i = 0; i < 4; ++i) {
                set(f::w1 + 4 * i, create(waves[i].cls, waves[i].team, waves[i].path));
                move_path(f::w1 + 4 * i, wave_path);
            }
        }
        hold_escorts();
    } else if (on(stage(5))) {
        if (path_shot(10, 4000, 1000, f::g)) {
            next(5);
            set(f::v, create(0x4B, 1, 11));
            toward(f::v, f::b);
        }
        for (uint32_t i = 0; i < 4; ++i) {
            if (alive(f::w1 + 4 * i)) continue;
            set(f::w1 + 4 * i, create(waves[i].again, waves[i].team, waves[i].path));
            move_path(f::w1 + 4 * i, wave_path);
        }
    } else if (on(stage(6))) {
        object_shot(f::v, -1000, 200, -2000, f::v);
        if (distance(f::v, f::b) < k(d::v_near_b)) {
            slot8(f::b, i32(-10000));
            order4(f::v, f::b);
            next(6);
        }
    } else if (on(stage(7))) {
        object_shot(f::b, 1000, 0, 0, f::b);
        if (!alive(f::b)) next(7);
    } else if (!on(f::reported)) {
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::end_delay), 0u});
        raise(f::reported);
    }
}

} // namespace

// Main script, once a frame after the base update.
VESK_FUNC(ovl46_func_801FD1E0) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.script();
}

// Stream read: the two flags, then the base's read.
VESK_FUNC(ovl46_func_801FD83C) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    M m{{rdram, ctx, o}};
    m.reset();
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, stream}));
}

// The same two writes; nothing calls it.
VESK_FUNC(ovl46_func_801FDA14) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.reset();
}
