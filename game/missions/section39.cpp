// Mission of section 39: units A (label 0x10) and B (label 0x0F) go to the
// first destination (label 0x11), pick up six escorts there, and go on to the
// second (label 0x12). Unit A lost loses at any time, unit B until the win.
#include <utility>

#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/ingame.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t started = 0x34, stage1 = 0x3C, stage3 = 0x40, first_shown = 0x44, third_shown = 0x48;
constexpr uint32_t arrived = 0x4C, won = 0x50, lost = 0x54, escorted = 0x58, stage2 = 0x5C, stage2_over = 0x60;
constexpr uint32_t stage2_end = 0x90, retarget = 0x94, player = 0xA8, unit_a = 0xC8, unit_b = 0xCC;
constexpr uint32_t first = 0xD0, second = 0xD4, last_player = 0xF8, escorts = 0xFC;
} // namespace f

namespace d {
constexpr uint32_t escort_radius = 0x801FD158, retarget_interval = 0x801FD15C, first_radius = 0x801FD160;
constexpr uint32_t stage2_length = 0x801FD164, removal = 0x801FD168, second_radius = 0x801FD180;
constexpr uint32_t initial = 0x801FD18C, twin_initial = 0x801FD208;
} // namespace d

// The nine units sent at the player with the settings byte, in order.
constexpr uint32_t hunters[9] = {0xB8, 0xBC, 0xC0, 0xC4, 0xC8, 0xCC, 0xAC, 0xB0, 0xB4};
constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t escort_class = 0x3B;

struct M : MissionView {
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    void objective(uint32_t id) { call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, white, eight}); }
    bool byte() { return ld_u8(rdram, mission_area::variant) != 0; }
    uint32_t escort(uint32_t i) { return f::escorts + 4 * i; }
    // Written into the object itself when it resolves.
    void marker(uint32_t off, uint16_t v) {
        const uint32_t g = resolve(w(off));
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, v);
    }
    bool near(uint32_t a, uint32_t b, uint32_t radius) { return distance(a, b) < k(radius); }
    bool no_escort_alive() {
        for (uint32_t i = 0; i < 6; ++i)
            if (alive(escort(i))) return false;
        return true;
    }
    void remove(uint32_t off) { call(rdram, ctx, ovl1_func_801B3EB8, {w(off)}); }
    void reset(uint32_t initial) {
        for (uint32_t off : {0x34u, 0x38u, 0x50u, 0x54u, 0x8Cu, 0x88u, 0x178u}) set(off, 0);
        set(f::stage1, 1);
        for (uint32_t off : {0x40u, 0x44u, 0x48u, 0x4Cu, 0xF8u, 0x58u, 0x5Cu, 0x60u}) set(off, 0);
        for (uint32_t i = 0; i < 6; ++i) set(escort(i), 0);
        set(f::retarget, 0);
        set(0x84, ld_u32(rdram, initial));
    }
    void start();
    void script();
};

void M::start() {
    call(rdram, ctx, ovl1_func_801B3710, {1u, 2u});
    st_u32(rdram, ingame::damage_scale, 3);
    const std::pair<uint32_t, uint32_t> lookups[] = {{0xB8, 0x13}, {0xBC, 0x14}, {0xC0, 0x15}, {0xC4, 0x16},
                                                     {0xC8, 0x10}, {0xCC, 0x0F}, {0xD0, 0x11}, {0xD4, 0x12},
                                                     {0xAC, 3},    {0xB0, 4},    {0xB4, 5}};
    for (const auto& [off, l] : lookups) set(off, label(l));
    marker(f::first, 298);
    marker(f::second, 262);
    raise(f::started);
    if (byte())
        for (uint32_t u : hunters) order5(u, f::player);
}

void M::script() {
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    // 2.
    if (!on(f::started)) start();
    // 3. Whoever comes near first brings the escorts, once.
    const float r = k(d::escort_radius);
    if ((distance(f::unit_a, f::first) < r || distance(f::unit_b, f::first) < r ||
         distance(f::player, f::first) < r) &&
        !on(f::escorted)) {
        raise(f::escorted);
        for (uint32_t i = 0; i < 6; ++i) set(escort(i), call_u32(rdram, ctx, ovl1_func_801B3F44, {escort_class, 1u, i + 1}));
    }
    // 4. The first frame only notes the player; a new player or the interval re-targets.
    if (byte()) {
        if (!on(f::last_player)) {
            set(f::last_player, w(f::player));
        } else if (alive(f::player) && (w(f::last_player) != w(f::player) || passed(f::retarget))) {
            for (uint32_t u : hunters)
                if (alive(u)) order5(u, f::player);
            set(f::last_player, w(f::player));
            later(f::retarget, d::retarget_interval);
        }
    }
    // 5.
    for (uint32_t i = 0; i < 6; ++i)
        if (alive(escort(i))) {
            const uint32_t g = resolve(w(escort(i)));
            if (g != 0) obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {10000u});
        }
    // 6. Stage 1.
    if (w(f::stage1) == 1) {
        if (!on(f::first_shown)) {
            clear_objectives();
            message(0x212);
            uint32_t id = 0x1D8;
            if (byte()) {
                call(rdram, ctx, ovl1_func_801B3CF4, {w(f::first)});
                id = 0x1DA;
            }
            objective(id);
            raise(f::first_shown);
        }
        if (near(f::unit_a, f::first, d::first_radius) && near(f::unit_b, f::first, d::first_radius)) {
            set(f::stage1, 0);
            raise(f::stage2);
            set(f::stage2_over, 0);
            if (alive(f::unit_a) && alive(f::unit_b)) {
                call(rdram, ctx, ovl1_func_801B3408, {w(f::unit_a), w(f::first), 1u});
                call(rdram, ctx, ovl1_func_801B3408, {w(f::unit_b), w(f::first), 1u});
                for (uint32_t i = 0; i < 6; ++i)
                    if (alive(escort(i)))
                        call(rdram, ctx, ovl1_func_801B301C, {w(escort(i)), w(i < 3 ? f::unit_a : f::unit_b), 1u});
                later(f::stage2_end, d::stage2_length);
            }
        }
    }
    // 7. Stage 2: the escorts join their units until none is left or the time is up.
    if (on(f::stage2) && !on(f::stage2_over)) {
        if (!alive(f::unit_a) || !alive(f::unit_b)) {
            raise(f::stage2_over);
        } else if (no_escort_alive() || passed(f::stage2_end)) {
            raise(f::stage2_over);
            raise(f::stage3);
            if (byte()) {
                if (alive(f::unit_a)) order5(f::unit_a, f::player);
                if (alive(f::unit_b)) order5(f::unit_b, f::player);
            }
            for (uint32_t i = 0; i < 6; ++i)
                if (alive(escort(i))) remove(escort(i));
        } else {
            for (uint32_t i = 0; i < 6; ++i)
                if (alive(escort(i)) && distance(escort(i), i < 3 ? f::unit_a : f::unit_b) < k(d::removal + 4 * i))
                    remove(escort(i));
        }
    }
    // 8. Stage 3.
    if (w(f::stage3) == 1 && on(f::stage2_over)) {
        if (!on(f::third_shown)) {
            clear_objectives();
            message(0x213);
            uint32_t id = 0x1D9;
            if (byte()) {
                call(rdram, ctx, ovl1_func_801B3CF4, {w(f::second)});
                id = 0x1DB;
            }
            objective(id);
            raise(f::third_shown);
        }
        if (near(f::unit_a, f::second, d::second_radius) && near(f::unit_b, f::second, d::second_radius))
            raise(f::arrived);
    }
    // 9. Unit A's loss is never blocked; unit B's only by the win.
    if (!alive(f::unit_a) || (!alive(f::unit_b) && !on(f::won))) {
        call(rdram, ctx, ovl1_func_80131EF8, {T, 0x16Bu});
        raise(f::lost);
    }
    // 10.
    if (w(f::arrived) == 1 && !on(f::lost)) {
        raise(f::won);
        call(rdram, ctx, ovl1_func_80131EC8, {T, 0x16Cu});
    }
}

} // namespace

// Main script, once a frame after the base update.
VESK_FUNC(ovl38_func_801FD210) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.script();
}

// Stream read: the resets, then the base's read.
VESK_FUNC(ovl38_func_801FDE2C) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    M m{{rdram, ctx, o}};
    m.reset(d::initial);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, stream}));
}

// The same resets with the second copy of the constant; nothing calls it.
VESK_FUNC(ovl38_func_801FDFF4) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.reset(d::twin_initial);
}
