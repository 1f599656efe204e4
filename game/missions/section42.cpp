// Mission of section 42: an opening shot of the label-3 unit, then seven
// targets to take out and a return to the label-2 unit. Eight pre-placed
// units stand with the player; losing all of them, or the label-2 unit, loses.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/objects.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t set_up = 0x34, objective_phase = 0x38, objective_due = 0x3C, win_met = 0x40, won = 0x44;
constexpr uint32_t loss = 0x48, cine_running = 0x4C, cine_over = 0x50, intro = 0x54, highlighted = 0x58;
constexpr uint32_t cine_limit = 0x90, escort_time = 0x98, player = 0xB8, escorts = 0xBC; // eight words
constexpr uint32_t subject = 0xDC, escort_player = 0xE0, home = 0xE4, targets = 0xE8;   // seven words
} // namespace f

namespace d {
constexpr uint32_t cine_length = 0x801FD158, home_loss_end = 0x801FD15C, highlight_radius = 0x801FD160;
constexpr uint32_t escort_interval = 0x801FD164, win_radius = 0x801FD168, escorts_loss_end = 0x801FD16C;
constexpr uint32_t win_end = 0x801FD170, initial = 0x801FD180, twin_initial = 0x801FD200;
} // namespace d

constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t escort_labels[8] = {13, 14, 60, 12, 15, 38, 37, 32};
constexpr uint32_t target_labels[7] = {29, 36, 31, 39, 30, 35, 41};

struct M : MissionView {
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    void lost(uint32_t delay) { call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, delay), 0x174u}); }
    void end_cinematic() { call(rdram, ctx, ovl1_func_801B2A80, {}); }

    void reset(uint32_t initial) {
        for (uint32_t off : {f::set_up, f::win_met, f::won, f::loss, f::cine_over, f::intro, f::highlighted,
                             f::escort_time})
            set(off, 0);
        raise(f::objective_phase);
        raise(f::objective_due);
        raise(f::cine_running);
        set(f::cine_limit, ld_u32(rdram, initial));
        set(f::subject, label(3));
    }
    void first_frame();
    void script();
};

void M::first_frame() {
    call(rdram, ctx, ovl1_func_801B3710, {1u, 2u});
    call(rdram, ctx, ovl1_func_801B35BC, {17u});
    for (uint32_t i = 0; i < 8; ++i) set(f::escorts + 4 * i, label(escort_labels[i]));
    set(f::home, label(2));
    for (uint32_t i = 0; i < 7; ++i) set(f::targets + 4 * i, label(target_labels[i]));
    call(rdram, ctx, ovl1_func_801B3F44, {0x08u, 2u, 14u});
    if (const uint32_t g = resolve(w(f::subject)); g != 0) st_u16(rdram, g + GameObj::objective_value, 326);
    raise(f::set_up);
    st_u32(rdram, ingame::damage_scale, 3);
    if (variant)
        for (uint32_t i = 0; i < 8; ++i) order5(f::escorts + 4 * i, f::player);
}

void M::script() {
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    // 2.
    if (!on(f::intro) && !on(f::cine_over)) {
        message(0x212);
        later(f::cine_limit, d::cine_length);
        call(rdram, ctx, ovl1_func_801B2CA0, {});
        raise(f::cine_running);
        raise(f::intro);
    }
    // 3.
    if (w(f::cine_running) == 1) {
        const bool shot_done =
            call_u32(rdram, ctx, ovl1_func_801B2C18, {20u, 1200u, 1500u, w(f::subject)}) != 0;
        if (shot_done || cinematic_over() || passed(f::cine_limit)) {
            set(f::cine_running, 0);
            raise(f::cine_over);
            end_cinematic();
        }
    }
    // 4.
    if (cinematic_over()) {
        end_cinematic();
        set(f::cine_running, 0);
        raise(f::cine_over);
    }
    // 5.
    if (!on(f::set_up)) first_frame();
    // 6.
    if (alive(f::home)) {
        if (const uint32_t g = resolve(w(f::home)); g != 0)
            obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {1000u});
    } else if (!on(f::loss)) {
        lost(d::home_loss_end);
        raise(f::loss);
    }
    // 7.
    if (alive(f::home) && k(d::highlight_radius) > distance(f::player, f::home) && !on(f::highlighted)) {
        raise(f::highlighted);
        for (uint32_t i = 0; i < 7; ++i) highlight(f::targets + 4 * i);
    }
    // 8. The eight units follow the player's object.
    if (variant) {
        if (w(f::escort_player) == 0) {
            set(f::escort_player, w(f::player));
        } else if (alive(f::player) && (w(f::escort_player) != w(f::player) || passed(f::escort_time))) {
            for (uint32_t i = 0; i < 8; ++i)
                if (alive(f::escorts + 4 * i)) order5(f::escorts + 4 * i, f::player);
            set(f::escort_player, w(f::player));
            later(f::escort_time, d::escort_interval);
        }
    }
    // 9.
    if (w(f::cine_over) == 1 && w(f::objective_phase) == 1) {
        if (w(f::objective_due) == 1) {
            clear_objectives();
            if (variant) call(rdram, ctx, ovl1_func_801B3CF4, {w(f::subject)});
            call(rdram, ctx, ovl1_func_8016103C, {objective_element, 0x1ECu, white, eight});
            set(f::objective_due, 0);
        }
        // A target still on team 2 holds the win back; one that changed sides is done.
        bool standing = false;
        for (uint32_t i = 0; i < 7 && !standing; ++i) {
            const uint32_t off = f::targets + 4 * i;
            if (!alive(off)) continue;
            const uint32_t g = resolve(w(off));
            standing = g != 0 && ld_s32(rdram, g + GameObj::team) == 2;
        }
        if (!standing && k(d::win_radius) > distance(f::player, f::home)) raise(f::win_met);
    }
    // 10.
    bool any = false;
    for (uint32_t i = 0; i < 8 && !any; ++i) any = alive(f::escorts + 4 * i);
    if (!any && !on(f::loss)) {
        lost(d::escorts_loss_end);
        raise(f::loss);
    }
    // 11. The loss flag does not hold the win back.
    if (w(f::win_met) == 1 && !on(f::won)) {
        raise(f::won);
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::win_end), 0x176u});
    }
}

} // namespace

// Main script, once a frame after the base update.
VESK_FUNC(ovl41_func_801FD208) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.variant = ld_u8(rdram, mission_area::variant) != 0;
    m.script();
}

// Stream read: the resets, then the base's read.
VESK_FUNC(ovl41_func_801FDA44) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    M m{{rdram, ctx, o}};
    m.reset(d::initial);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, stream}));
}

// The same resets with the second copy of the constant; nothing calls it.
VESK_FUNC(ovl41_func_801FDC24) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.reset(d::twin_initial);
}
