// Mission of section 37: a landmark chase. The player passes the label-0x21
// structure (a wave springs there), reaches the label-0x43 object, moves away
// again, and once in a class-0x1BD craft drives to the label-0x2A structure.
// The label-0x42 object must not be lost.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t tank_latch = 0xF0, weapon_latch = 0xF8, stage2 = 0xFC, wave = 0x100, stage3 = 0x104;
constexpr uint32_t stage4 = 0x11C, started = 0x124, lost = 0x12C, latch_time = 0x250, retarget = 0x254;
constexpr uint32_t player = 0x2D4, l27 = 0x2D8, l28 = 0x2DC, l47 = 0x2E0, keep = 0x2E4, l26 = 0x2FC, l41 = 0x300;
constexpr uint32_t l43 = 0x304, escorts = 0x308, wave_units = 0x320, first = 0x36C, last = 0x370;
constexpr uint32_t last_player = 0x374, l44 = 0x378, l45 = 0x37C, l46 = 0x380;
} // namespace f

namespace d {
constexpr uint32_t retarget = 0x801FD158, lost_missing = 0x801FD15C, lost_destroyed = 0x801FD160;
constexpr uint32_t wave_radius = 0x801FD164, arrival = 0x801FD168, departure = 0x801FD16C, win = 0x801FD170;
constexpr uint32_t initial = 0x801FD178, twin_initial = 0x801FD204, latch_delay = 0x801FD208;
} // namespace d

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00;
constexpr uint32_t tank_class = 0x1BD;
constexpr uint32_t lost_message = 0x181, won_message = 0x165;
// The six units sent at the player while the settings byte is set, in order.
constexpr uint32_t order5_units[6] = {f::l47, f::l27, f::l28, f::l44, f::l45, f::l46};

// Mount 1 of a weapon-mount record: bit 1 of the mask, the entry at +0x1C.
constexpr uint32_t mount1_bit = 1u << 1;
constexpr uint32_t mount1 = WeaponSlotSet::weapons + 4;
constexpr uint8_t wanted_weapon = 63;

struct M : MissionView {
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    void lose(uint32_t delay) { call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, delay), lost_message}); }
    uint32_t player_obj() { return ld_u32(rdram, ObjPool::player); }
    uint32_t spawn(uint32_t cls, uint32_t team, uint32_t path) {
        return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path});
    }
    bool settings() { return ld_u8(rdram, mission_area::variant) != 0; }
    // Slot k of the object in the field, when it exists.
    void poke(uint32_t off, uint32_t slot, uint32_t v) {
        const uint32_t g = resolve(w(off));
        if (g != 0) obj_virtual(rdram, ctx, g, slot, {v});
    }
    void order13(uint32_t off) {
        const uint32_t g = resolve(w(off));
        if (g == 0) return;
        StackFrame frame(ctx, 0x20);
        const uint32_t rec = frame.at(0x10);
        st_s32(rdram, rec + OrderRec::priority, 1);
        st_s32(rdram, rec + OrderRec::command, 0x13);
        st_u32(rdram, rec + OrderRec::target, w(f::l26));
        st_u32(rdram, rec + OrderRec::path, 0);
        st_u32(rdram, rec + OrderRec::param, 0);
        st_u32(rdram, rec + OrderRec::argument, 0);
        call(rdram, ctx, ovl1_func_8016FEBC, {g, rec});
    }

    void reset(uint32_t initial) {
        set(0xD4, 25);
        for (uint32_t off : {0x108u, 0x10Cu, 0x110u, 0x124u, 0xF8u, 0xF0u, 0x118u, 0x11Cu, 0x120u, 0x104u, 0xFCu,
                             0x100u, 0xECu, 0xD8u, 0xDCu, 0xF4u, 0xE0u, 0x128u, 0x130u, 0x374u, 0x2E4u, 0x304u,
                             0x254u, 0x12Cu})
            set(off, 0);
        for (uint32_t off : {0x24Cu, 0x248u, 0x250u}) set(off, ld_u32(rdram, initial));
    }
    void start();
    void script();
};

void M::start() {
    // 2.1
    set(f::first, label(0x21));
    set(f::last, label(0x2A));
    set(f::l26, label(0x26));
    set(f::l41, label(0x41));
    set(f::keep, label(0x42));
    set(f::l43, label(0x43));
    set(f::l44, label(0x44));
    set(f::l45, label(0x45));
    set(f::l46, label(0x46));
    // 2.2
    call(rdram, ctx, ovl1_func_801B3A3C, {w(f::first), 302u});
    call(rdram, ctx, ovl1_func_801B3A3C, {w(f::last), 325u});
    // 2.3
    st_u32(rdram, ingame::damage_scale, 3);
    call(rdram, ctx, ovl1_func_801B3638, {2u, 25u});
    // 2.4
    clear_objectives();
    highlight(f::first);
    message(0x212);
    objective(0x1D1, white);
    // 2.5
    set(f::l28, label(0x28));
    set(f::l27, label(0x27));
    set(f::l47, label(0x47));
    // 2.6 Six escorts in pairs along three paths.
    const uint32_t paths[6] = {0x18, 0x19, 0x14, 0x15, 0x16, 0x17};
    for (uint32_t i = 0; i < 6; ++i) set(f::escorts + 4 * i, spawn(0x17D, 2, paths[i]));
    const uint32_t moves[3] = {0xC, 0xA, 0xB};
    for (uint32_t i = 0; i < 6; ++i) call(rdram, ctx, ovl1_func_801B3158, {w(f::escorts + 4 * i), moves[i / 2], 1u});
    // 2.7
    if (settings())
        for (uint32_t off : order5_units) order5(off, f::player);
    // 2.8
    if (alive(f::l26) && w(f::l41) != 0) {
        order13(f::l26);
        order13(f::l41);
    }
    // 2.9
    raise(f::started);
    call(rdram, ctx, ovl1_func_801B3C60, {w(f::l43), 1u});
    call(rdram, ctx, ovl1_func_801B3C60, {w(f::keep), 1u});
}

void M::script() {
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    // 2.
    if (!on(f::started)) start();
    // 3.
    if (alive(f::player)) {
        const uint32_t p = player_obj();
        if (p != 0 && ld_s32(rdram, ld_u32(rdram, p + GameObj::class_info) + ObjClassInfo::group) == 4)
            obj_virtual(rdram, ctx, p, mission_obj::slot_second_pool, {100u});
    }
    // 4.
    poke(f::first, mission_obj::slot_hit_points, 100);
    poke(f::last, mission_obj::slot_hit_points, 100);
    // 5. The order-5 units, again on a new player or after the re-target time.
    if (settings()) {
        if (w(f::last_player) == 0) {
            set(f::last_player, w(f::player));
        } else if (alive(f::player) && (w(f::last_player) != w(f::player) || passed(f::retarget))) {
            for (uint32_t off : order5_units)
                if (alive(off)) order5(off, f::player);
            set(f::last_player, w(f::player));
            later(f::retarget, d::retarget);
        }
    }
    // 6. Held on order 2.
    for (uint32_t off : {f::l43, f::keep}) {
        if (w(off) == 0) continue;
        const uint32_t g = resolve(w(off));
        if (g == 0) continue;
        if (ld_s32(rdram, g + GameObj::current_command) != 2 && ld_s32(rdram, g + GameObj::pending_command) != 2)
            call(rdram, ctx, ovl1_func_801B3248, {w(off), 1u});
    }
    // 7. The label-0x42 object missing, then destroyed: one report.
    if (!on(f::lost)) {
        if (w(f::keep) == 0) {
            lose(d::lost_missing);
            raise(f::lost);
        }
        if (!on(f::lost) && resolve(w(f::keep)) == 0) {
            set(f::keep, 0);
            lose(d::lost_destroyed);
            raise(f::lost);
        }
    }
    // 8. The wave at the first structure.
    if (distance(f::player, f::first) < k(d::wave_radius) && !on(f::wave)) {
        const uint32_t u = f::wave_units;
        set(u + 8, spawn(0x181, 2, 1));
        set(u + 12, spawn(0x181, 2, 2));
        set(u + 0, spawn(0x17D, 2, 3));
        set(u + 4, spawn(0x17D, 2, 4));
        set(u + 16, spawn(0x18B, 2, 5));
        set(u + 20, spawn(0x18B, 2, 6));
        for (uint32_t i = 0; i < 6; ++i) order4(u + 4 * i, f::player);
        raise(f::wave);
    }
    // 9. Stage 2: at the label-0x43 object, or at once without it.
    const uint32_t o43 = w(f::l43) == 0 ? 0 : resolve(w(f::l43));
    if (!on(f::stage2) && (o43 == 0 || distance(f::player, f::l43) <= k(d::arrival))) {
        if (o43 != 0) {
            obj_virtual(rdram, ctx, o43, mission_obj::slot_hit_points, {static_cast<uint32_t>(-48000)});
            obj_virtual(rdram, ctx, o43, mission_obj::slot_poke, {1u});
        }
        clear_objectives();
        message(0x213);
        objective(0x1D3, white);
        if (o43 != 0)
            for (int i = 0; i < 3; ++i) spawn(0x12F, 1, 0x1A);
        raise(f::stage2);
    }
    // 10. Stage 3: away from the first structure again.
    if (alive(f::player) && w(f::stage2) == 1 && !on(f::stage3) && distance(f::player, f::first) >= k(d::departure)) {
        clear_objectives();
        message(0x214);
        objective(0x1D3, green);
        objective(0x1D4, white);
        raise(f::stage3);
        highlight(f::keep);
        unhighlight(f::first);
    }
    // 11. Stage 4: in a class-0x1BD craft.
    if (is(w(f::player), tank_class) && !on(f::stage4)) {
        clear_objectives();
        message(0x215);
        raise(f::stage4);
        objective(0x1D5, white);
        highlight(f::last);
        unhighlight(f::keep);
    }
    // 12. The win, unguarded: after a loss it changes nothing.
    if (distance(f::player, f::last) < k(d::win) && w(f::stage4) == 1)
        call(rdram, ctx, ovl1_func_80131EC8, {T, won_message});
}

} // namespace

// Main script, once a frame after the base update.
VESK_FUNC(ovl36_func_801FD210) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.script();
}

// Stream read: the resets, then the base's read.
VESK_FUNC(ovl36_func_801FDD7C) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    M m{{rdram, ctx, o}};
    m.reset(d::initial);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, stream}));
}

// The same resets with the second copy of the constant; nothing calls it.
VESK_FUNC(ovl36_func_801FDFD0) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.reset(d::twin_initial);
}

// Check through the vtable only: the player in a class-0x1BD craft with one of
// the four display codes, once the weapon check has passed. Latched in +0xF0.
VESK_FUNC(ovl36_func_801FE050) {
    const uint32_t o = reg_u32(ctx, a0);
    if (ld_u32(rdram, o + f::tank_latch) != 0) {
        ret_u32(ctx, 1);
        return;
    }
    const uint32_t p = ld_u32(rdram, ObjPool::player);
    // No player object: the check fails.
    if (ld_u32(rdram, o + f::weapon_latch) != 1 || p == 0 ||
        ld_u16(rdram, ld_u32(rdram, p + GameObj::class_info) + ObjClassInfo::entry_type) != tank_class) {
        ret_u32(ctx, 0);
        return;
    }
    const uint16_t code = ld_u16(rdram, p + GameObj::crew);
    if (code == 1 || code == 59 || code == 370 || code == 368) {
        st_u32(rdram, o + f::tank_latch, 1);
        st_f32(rdram, o + f::latch_time, after(rdram, now(rdram), d::latch_delay));
        ret_u32(ctx, 1);
        return;
    }
    ret_u32(ctx, 0);
}

// Check through the vtable only: weapon 63 in the player's mount 1 while the
// label-0x42 object no longer counts. Latched in +0xF8.
VESK_FUNC(ovl36_func_801FE0DC) {
    const uint32_t o = reg_u32(ctx, a0);
    if (ld_u32(rdram, o + f::started) != 1) {
        ret_u32(ctx, 1);
        return;
    }
    const uint32_t p = ld_u32(rdram, ObjPool::player);
    if (p == 0) { // no player object: the check fails
        ret_u32(ctx, 0);
        return;
    }
    if (ld_s32(rdram, ld_u32(rdram, p + GameObj::class_info) + ObjClassInfo::group) != 4) {
        ret_u32(ctx, 4);
        return;
    }
    const uint32_t mounts = ld_u32(rdram, p + GameObj::weapons);
    uint32_t entry = 0;
    if (mounts != 0 && (ld_u32(rdram, mounts + WeaponSlotSet::fitted) & mount1_bit) != 0)
        entry = ld_u32(rdram, mounts + mount1);
    if (call_u32(rdram, ctx, ovl1_func_801B3D88, {o + f::keep}) != 0 || entry == 0) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t weapon = ld_u32(rdram, entry);
    if (weapon != 0 && ld_u8(rdram, weapon + 4) == wanted_weapon) {
        st_u32(rdram, o + f::weapon_latch, 1);
        ret_u32(ctx, 1);
        return;
    }
    ret_u32(ctx, 0);
}
