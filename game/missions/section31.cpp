// Mission of section 31: a training ground. The instructed unit (label 4)
// goes through its steps; then the two objective units (labels 5 and 6) may
// be destroyed. A class-0x48 unit the player builds practises on the label-7
// target and must survive.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t made5b = 0x34, made48 = 0x38, set_up = 0x3C, step1 = 0x40, step2 = 0x44, step3 = 0x54;
constexpr uint32_t step4 = 0x58, practising = 0x5C, p1 = 0x60, p2 = 0x64, p3 = 0x68, first_lost = 0x6C;
constexpr uint32_t ref_near = 0x70, targeted = 0x74, msg221 = 0x78, decided = 0x7C, msg215 = 0x80;
constexpr uint32_t msg21c = 0x84, win_pending = 0x8C, won = 0x90, deadline = 0xF4, reference = 0x104;
constexpr uint32_t obj1 = 0x108, obj2 = 0x10C, instructed = 0x110, unit5b = 0x114, practice = 0x118;
constexpr uint32_t unit48 = 0x11C, win_message = 0x194;
} // namespace f

namespace d {
constexpr uint32_t step4_delay = 0x801FD158, after217 = 0x801FD15C, after219 = 0x801FD160;
constexpr uint32_t loss48_end = 0x801FD164, unarmed = 0x801FD168, delay21b = 0x801FD16C;
constexpr uint32_t after21b = 0x801FD170, near = 0x801FD174, early_end = 0x801FD178, win_end = 0x801FD17C;
} // namespace d

constexpr uint32_t obj_state = 0x100;  // GameObj: the unit's state word
constexpr uint32_t obj_energy = 0x160; // GameObj f32
constexpr uint32_t white = 0xFFFFFF;

struct M : MissionView {
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    uint32_t queue(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    uint32_t player_target() { return call_u32(rdram, ctx, ovl1_func_801B3C94, {}); }
    uint32_t state(uint32_t off) {
        const uint32_t g = resolve(w(off));
        return g == 0 ? 0 : ld_u32(rdram, g + obj_state);
    }
    uint32_t test(uint32_t off) {
        const uint32_t g = resolve(w(off));
        return g == 0 ? 0 : obj_virtual(rdram, ctx, g, mission_obj::slot_state);
    }
    void lose(uint32_t delay) { call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, delay), 0x1C1u}); }

    void reset() {
        for (uint32_t off = 0x34; off <= 0x84; off += 4) set(off, 0);
        set(0x8C, 0);
        set(0x90, 0);
        set(0xF0, 0);
        set(0x18C, 0);
        set(f::win_message, 0);
    }
    void record(uint32_t h) {
        const int32_t team = call_s32(rdram, ctx, ovl1_func_801B3D60, {h});
        if (team == 1 && is(h, 0x5B)) {
            raise(f::made5b);
            set(f::unit5b, h);
        }
        if (call_s32(rdram, ctx, ovl1_func_801B3D60, {h}) == 1 && is(h, 0x48)) {
            raise(f::made48);
            set(f::unit48, h);
        }
    }
    void script();
};

void M::script() {
    // 1.
    if (!on(f::set_up)) {
        set(f::obj1, label(5));
        set(f::obj2, label(6));
        set(f::instructed, label(4));
        set(f::practice, label(7));
        set(f::reference, label(1));
        call(rdram, ctx, ovl1_func_801B3638, {1u, 0x1Eu});
        queue(0x212);
        queue(0x213);
        queue(0x223);
        clear_objectives();
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, 0x211u, white, eight});
        raise(f::set_up);
    }
    // 2 to 5: the instructed unit's steps.
    if (!on(f::step1) && alive(f::instructed) && state(f::instructed) != 0) {
        queue(0x224);
        raise(f::step1);
    }
    if (on(f::step1) && !on(f::step2) && alive(f::instructed) && test(f::instructed) != 0) {
        queue(0x223);
        raise(f::step2);
    }
    if (on(f::step2) && alive(f::instructed) && state(f::instructed) != 0 && !on(f::msg215)) {
        queue(0x215);
        raise(f::msg215);
        raise(f::step3);
    }
    if (on(f::step3) && !on(f::step4) && alive(f::instructed) && state(f::instructed) == 0) {
        queue(0x216);
        raise(f::step4);
        later(f::deadline, d::step4_delay);
    }
    // 6. Waiting for the player to pick the practice target.
    if (on(f::step4) && !on(f::practising)) {
        if (passed(f::deadline)) {
            if (!outcome_met()) queue(0x217); // a met win waits for an idle box
            set_t(f::deadline, k(d::after217));
        }
        if (player_target() == w(f::practice) && alive(f::unit48)) {
            raise(f::practising);
            set_t(f::deadline, T);
        }
    }
    // 7.
    if (on(f::practising)) {
        if (!on(f::p1) && passed(f::deadline) && on(f::made48)) {
            queue(0x219);
            raise(f::p1);
            set_t(f::deadline, k(d::after219));
        }
        if (!alive(f::unit48) && !on(f::decided)) {
            lose(d::loss48_end);
            raise(f::decided);
        }
    }
    // 8.
    if (on(f::p1) && !on(f::p2) && alive(f::unit48) && state(f::unit48) != 0) {
        queue(0x21A);
        raise(f::p2);
    }
    // 9. The deadline is re-armed only while it still holds the blob's marker value.
    if (on(f::p2) && !on(f::p3)) {
        if (alive(f::unit48) && state(f::unit48) == 0 && t(f::deadline) == k(d::unarmed))
            later(f::deadline, d::delay21b);
        if (passed(f::deadline)) {
            queue(0x21B);
            raise(f::p3);
            set_t(f::deadline, k(d::after21b));
        }
    }
    // 10.
    if (on(f::p2) && alive(f::unit48) && !on(f::msg21c)) {
        const uint32_t g = resolve(w(f::unit48));
        if (g != 0 && ld_f32(rdram, g + obj_energy) > 0.0f) {
            queue(0x21C);
            raise(f::msg21c);
        }
    }
    // 11. The first objective unit lost: the second one is marked.
    if (!alive(f::obj1) && !on(f::first_lost)) {
        queue(0x21E);
        if (alive(f::obj2)) {
            const uint32_t g = resolve(w(f::obj2));
            if (g != 0) {
                // The list holds 12 and the object grid's pointer follows it: a full
                // list refuses the mark, the marker value is still set.
                bool listed = ld_u32(rdram, g + GameObj::objective) != 0;
                if (!listed) {
                    const int32_t n = ld_s32(rdram, ObjPool::objective_count);
                    if (n >= 0 && static_cast<uint32_t>(n) < ObjPool::objective_room) {
                        st_u32(rdram, ObjPool::objectives + 4 * static_cast<uint32_t>(n), g);
                        st_s32(rdram, ObjPool::objective_count, n + 1);
                        listed = true;
                    }
                }
                if (listed) st_u32(rdram, g + GameObj::objective, 1);
                st_u16(rdram, g + GameObj::objective_value, 0x8E);
            }
        }
        raise(f::first_lost);
    }
    // 12.
    if (resolve(w(f::reference)) != 0 && resolve(w(f::obj2)) != 0 && on(f::first_lost) &&
        distance(f::reference, f::obj2) < k(d::near)) {
        if (!on(f::ref_near)) {
            queue(0x21F);
            if (alive(f::obj2)) call(rdram, ctx, ovl1_func_801B3CF4, {w(f::obj2)});
            raise(f::ref_near);
        }
    }
    // 13.
    if (on(f::ref_near) && player_target() == w(f::obj2) && !on(f::targeted)) {
        queue(0x219);
        raise(f::targeted);
    }
    // 14.
    if (on(f::targeted) && !on(f::msg221) && alive(f::unit48) && state(f::unit48) != 0) {
        queue(0x221);
        raise(f::msg221);
    }
    // 15.
    if (on(f::step3) && !alive(f::obj1) && !alive(f::obj2) && !on(f::decided) && meet_win()) {
        set(f::win_message, queue(0x222));
        raise(f::decided);
        raise(f::win_pending);
    }
    // 16. Too early: an objective unit lost before the third step.
    if (!on(f::step3) && (!alive(f::obj1) || !alive(f::obj2)) && !on(f::decided)) {
        raise(f::decided);
        lose(d::early_end);
    }
    // 17.
    if (on(f::win_pending) && !on(f::won) &&
        call_u32(rdram, ctx, ovl1_func_801695B0, {w(f::win_message)}) != 0) {
        raise(f::won);
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::win_end), 0x1C2u});
    }
}

} // namespace

// Main script, once a frame after the base update.
VESK_FUNC(ovl30_func_801FD200) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.script();
}

// Stream read: the resets, then the base's read.
VESK_FUNC(ovl30_func_801FD99C) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    M m{{rdram, ctx, o}};
    m.reset();
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, stream}));
}

// The same resets; nothing calls it.
VESK_FUNC(ovl30_func_801FDCA0) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.reset();
}

// Object created (a1 = the new GameObj): record it, then the base's handling.
VESK_FUNC(ovl30_func_801FDAB4) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    if (g == 0) return; // a failed creation: no object to look at
    M m{{rdram, ctx, o}};
    m.record(mission_obj::handle_of(rdram, g));
    call(rdram, ctx, ovl1_func_80132CC0, {o, g});
}

// The same records from a handle (a1), without the base's handling; nothing calls it.
VESK_FUNC(ovl30_func_801FDC04) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.record(reg_u32(ctx, a1));
}
