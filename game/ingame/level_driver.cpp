#include "translated_functions.h"

#include "main/port_hooks.h"
#include "records/camera.h"
#include "records/display.h"
#include "records/audio.h"
#include "records/engine.h"
#include "records/ingame.h"

namespace {

constexpr uint8_t split_screen = 4;

void wait_ticks(uint8_t* rdram, uint32_t n) {
    const uint32_t start = ld_u32(rdram, FrameState::at + FrameState::ticks);
    while (ld_u32(rdram, FrameState::at + FrameState::ticks) < start + n) vd::yield_busy_loop(rdram);
}

bool frozen(uint8_t* rdram) { return (ld_u32(rdram, ingame::freeze) & 1) != 0; }

uint32_t music_track(uint8_t* rdram) {
    const uint8_t mode = ld_u8(rdram, Session::game_mode);
    const uint8_t campaign = ld_u8(rdram, Session::campaign);
    const uint8_t mission = ld_u8(rdram, Session::mission);
    uint32_t track = 0;
    if (mode == 1) {
        // campaign 2 is mended below; other campaigns have no base of their own
        uint32_t base = campaign == 0 ? 10 : campaign == 1 ? 13 : campaign == 3 ? 16 : 0;
        track = base + mission % 3;
    } else if (campaign == 0 && mission == 89) {
        track = 21;
    } else {
        uint32_t table = (campaign == 0 || campaign == 3) ? ingame::track_table_a : ingame::track_table_b;
        track = ld_u8(rdram, table + mission);
    }
    if (campaign == 2) track = 1;
    return track;
}

// The frame's contact and weapon block.
void contacts_and_weapons(uint8_t* rdram, CpuContext* ctx) {
    if (frozen(rdram)) return;
    for (uint32_t r = call_u32(rdram, ctx, ovl1_func_80121BBC); r != 0; r = call_u32(rdram, ctx, ovl1_func_80121C10))
        call(rdram, ctx, func_80031D5C, {r + 24, r + 8, 1u, ld_u32(rdram, r) + 24});
    call(rdram, ctx, ovl1_func_801AAE70, {ld_f32(rdram, LevelTimer::step)});
    call(rdram, ctx, ovl1_func_8019F240, {ld_f32(rdram, LevelTimer::step)});
    call(rdram, ctx, ovl1_func_801AAF3C, {ld_f32(rdram, LevelTimer::step)});
    call(rdram, ctx, ovl1_func_8019F414, {ld_f32(rdram, LevelTimer::step)});
}

// Simulation, camera, grids, visibility and HUD.
void simulation_to_hud(uint8_t* rdram, CpuContext* ctx) {
    call(rdram, ctx, ovl1_func_801268DC);
    call(rdram, ctx, ovl1_func_8012691C);
    // a level always has a camera mode by now; a missing one is skipped, not a crash
    if (uint32_t fn = ld_u32(rdram, CameraRec::at + CameraRec::frame_fn)) call(rdram, ctx, fn);
    call(rdram, ctx, ovl1_func_8016F278);
    call(rdram, ctx, ovl1_func_8017780C);
    call(rdram, ctx, ovl1_func_8016EDF8);
    call(rdram, ctx, ovl1_func_8015FFF8);
    call(rdram, ctx, ovl1_func_8016CE40, {ld_f32(rdram, LevelTimer::step)});
    call(rdram, ctx, ovl1_func_80164388);
}

} // namespace

// Module entry: one level, then a settle wait; -2 asks for the pause screen.
VESK_FUNC(ovl1_func_8010FFE0) {
    if (ld_u8(rdram, Session::hires_option) != 0 && ld_u8(rdram, DisplayState::at + DisplayState::expansion) != 0 &&
        ld_u8(rdram, Session::game_mode) != split_screen)
        st_u8(rdram, DisplayState::at + DisplayState::hires, 1);
    call(rdram, ctx, ovl1_func_80123970);
    wait_ticks(rdram, 20);
    ret_s32(ctx, ld_u8(rdram, Session::pause_request) != 0 ? -2 : 0);
}

// Level driver: a fresh load or a resume, then frames until the level stops.
VESK_FUNC(ovl1_func_80123970) {
    const bool split = ld_u8(rdram, Session::game_mode) == split_screen;
    if (split) {
        uint8_t n = ld_u8(rdram, Session::players);
        st_u8(rdram, DisplayState::at + DisplayState::view_count, n);
        st_u8(rdram, DisplayState::at + DisplayState::layout, n == 1 ? 0 : n == 2 ? 1 : 3);
    }
    uint32_t speed = ld_u8(rdram, Session::fast_speed) != 0     ? ingame::speed_fast
                     : ld_u8(rdram, Session::faster_speed) != 0 ? ingame::speed_faster
                                                                : ingame::speed_normal;
    st_f32(rdram, ingame::speed, ld_f32(rdram, speed));
    st_u32(rdram, ingame::main_display, ViewRecord::first);

    if (ld_u8(rdram, Session::pause_request) != 0) {
        call(rdram, ctx, func_8002C198, {static_cast<uint32_t>(ld_u16(rdram, ingame::clear_colour))});
        call(rdram, ctx, ovl1_func_80124230, {1u});
        uint32_t fn = ld_u32(rdram, CameraRec::at + CameraRec::frame_fn);
        if (fn != 0) call(rdram, ctx, fn);
        while (ld_u8(rdram, FrameState::at + FrameState::frame_waiting) != 0 ||
               ld_u8(rdram, FrameState::at + FrameState::relay_holds) != 0 ||
               ld_u8(rdram, FrameState::at + FrameState::task_state) != 0)
            vd::yield_busy_loop(rdram);
    } else {
        call(rdram, ctx, ovl1_func_80123D68);
        call(rdram, ctx, func_80036820, {music_track(rdram)});
        if (!split) call(rdram, ctx, func_800368D8, {1u});
        st_u32(rdram, session::arena, call_u32(rdram, ctx, func_80032CB4, {ld_u32(rdram, session::arena), 1u}));
        st_u32(rdram, FrameState::at + FrameState::ticks, 0);
    }
    st_f32(rdram, DisplayState::at + DisplayState::fade, ld_f32(rdram, ingame::start_flash));
    call(rdram, ctx, func_8002AE7C, {(ld_u8(rdram, Session::hires_option) != 0 && !split) ? 1u : 0u});
    call(rdram, ctx, func_8002C254);
    call(rdram, ctx, func_8002C1F0);
    st_u32(rdram, ingame::running, 1);
    call(rdram, ctx, ovl1_func_801316C0);
    st_u32(rdram, ingame::start_time, ld_u32(rdram, LevelTimer::game_time));

    if (ld_u8(rdram, Session::pause_request) != 0) {
        wait_ticks(rdram, 20);
        st_u8(rdram, Session::pause_request, 0);
        call(rdram, ctx, func_800363F8);
        if (!split) call(rdram, ctx, func_800368D8, {0u});
        wait_ticks(rdram, 20);
    }
    while (ld_u32(rdram, ingame::running) != 0 && ld_u8(rdram, Session::pause_request) == 0)
        call(rdram, ctx, ovl1_func_80123770);

    call(rdram, ctx, func_800369C4);
    call(rdram, ctx, func_800362C4);
    if (ld_u8(rdram, Session::pause_request) == 0) call(rdram, ctx, func_80035E04);
}

// One frame.
VESK_FUNC(ovl1_func_80123770) {
    call(rdram, ctx, ovl1_func_801316C0);
    call(rdram, ctx, ovl1_func_80123ECC);
    if (ld_u32(rdram, ingame::running) == 0 || ld_u8(rdram, Session::pause_request) != 0 ||
        (ld_u8(rdram, ingame::frame_hold) & 0x3E) != 0)
        return;
    if (ld_u8(rdram, Session::demo) != 0 && (ld_u8(rdram, engine::pad_data) & 0xD0) != 0) {
        st_u32(rdram, ingame::running, 0);
        return;
    }
    if (!frozen(rdram)) call(rdram, ctx, ovl1_func_801205F0);
    call(rdram, ctx, ovl1_func_8016CEC0);
    if (!frozen(rdram)) call(rdram, ctx, ovl1_func_80132010);
    simulation_to_hud(rdram, ctx);
    contacts_and_weapons(rdram, ctx);
    call(rdram, ctx, ovl1_func_80174200, {1u});
    call(rdram, ctx, ovl1_func_80124070);
    call(rdram, ctx, ovl1_func_8012408C);
    call(rdram, ctx, func_8002B12C);
    st_u8(rdram, FrameState::at + FrameState::read_request, 1);
    call(rdram, ctx, ovl1_func_801276E4);
    if (ld_u8(rdram, Session::game_mode) == split_screen)
        call(rdram, ctx, ovl1_func_801232DC, {ingame::main_view});
    else
        call(rdram, ctx, ovl1_func_80122FB0, {ingame::main_view});
    call(rdram, ctx, func_8002B6C0);
    call(rdram, ctx, ovl1_func_80129900);
}

// The contact and weapon block as a function of its own.
VESK_FUNC(ovl1_func_80124120) { contacts_and_weapons(rdram, ctx); }

// The simulation-to-HUD block as a function of its own.
VESK_FUNC(ovl1_func_801241B4) { simulation_to_hud(rdram, ctx); }

VESK_FUNC(ovl1_func_80124054) { ret_u32(ctx, ld_u32(rdram, ingame::level_result)); }

VESK_FUNC(ovl1_func_80124064) { st_u32(rdram, ingame::level_result, reg_u32(ctx, a0)); }
