// The front-end module's entry: start-up, the menus and the title in turn,
// and the hand-over of the chosen mission or attract demo to the in-game module.
#include "records/audio.h"
#include "records/craft.h"
#include "records/display.h"
#include "records/engine.h"
#include "records/frontend.h"
#include "records/ingame.h"
#include "main/port_hooks.h"
#include "nuvoline/threads.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t tv_type = 0x80000300;
constexpr uint32_t save_record = 0x800B90E8;
constexpr uint32_t mission_table = 0x8012BB34; // 24-byte MissionEntry
constexpr uint32_t demo_missions = 0x8012C408; // 5 bytes
constexpr uint32_t start_screen_1 = 0x8012C404, start_screen_2 = 0x8012C405;
constexpr uint32_t graphics_ids = 0x8012C49C; // 11 words

struct Quarter {
    uint32_t rom, size, dest;
};
constexpr Quarter background[4] = {{0xB09EB548, 0x10DE, 0x801AA850},
                                   {0xB09EC626, 0x12C4, 0x801C8850},
                                   {0xB09ED8EA, 0x1A54, 0x801E6850},
                                   {0xB09EF33E, 0x0E66, 0x80204850}};

constexpr uint32_t offered_layouts = 2; // the controls page offers layouts 0 and 1

void wait_pipeline(uint8_t* rdram) {
    for (;;) {
        if (ld_u8(rdram, FrameState::at + FrameState::frame_waiting) == 0 &&
            ld_u8(rdram, FrameState::at + FrameState::relay_holds) == 0 &&
            ld_u8(rdram, FrameState::at + FrameState::task_state) == 0)
            return;
        vd::yield_busy_loop(rdram);
    }
}

void stop_sound(uint8_t* rdram, CpuContext* ctx) {
    call(rdram, ctx, func_800369C4);
    call(rdram, ctx, func_80035E04);
}

// Copy the mission entry for the in-game module; the factor only when asked.
void copy_mission(uint8_t* rdram, CpuContext* ctx, uint32_t index, bool factor) {
    uint32_t e = mission_table + 24 * index;
    uint32_t n = static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e + 0x12)));
    call(rdram, ctx, func_8004A0FC, {level_load::preload_classes, ld_u32(rdram, e + 0x0C), mul32(2, n)});
    st_u16(rdram, level_load::preload_count, ld_u16(rdram, e + 0x10));
    st_u32(rdram, level_load::terrain_index, ld_u32(rdram, e + 0x00));
    st_u32(rdram, level_load::stream_rom, ld_u32(rdram, e + 0x04));
    st_u32(rdram, level_load::stream_size, ld_u32(rdram, e + 0x08));
    if (factor) st_u32(rdram, Session::mission_factor, ld_u32(rdram, e + 0x14));
}

void first_page(uint8_t* rdram) {
    int32_t page = -2;
    if (ld_u8(rdram, Session::mission_result) != 0) {
        bool startup_2 = ld_u8(rdram, Session::start_up_2) != 0;
        switch (ld_u8(rdram, Session::game_mode)) {
        case 1: page = 27; break;
        case 2: if (!startup_2) page = 28; break;
        case 3: if (!startup_2) page = 29; break;
        case 4:
            switch (ld_u8(rdram, Session::sub_mode)) {
            case 1: page = 34; break;
            case 2: page = 35; break;
            case 3: page = 36; break;
            default: break;
            }
            break;
        default: break;
        }
    } else {
        page = 0;
    }
    if (page != -2) {
        st_s16(rdram, MenuState::page, static_cast<int16_t>(page));
        st_s16(rdram, MenuState::next_page, static_cast<int16_t>(page));
    }
    st_u8(rdram, MenuState::cursor, 0);
    st_s16(rdram, MenuState::idle_seconds, 0);
}

} // namespace

// The module entry: v0 = 1, the in-game module.
VESK_FUNC(ovl0_func_8010FFE0) {
    call(rdram, ctx, ovl0_func_8012A1C0);
    st_u32(rdram, session::arena, call_u32(rdram, ctx, func_80032CB4, {ld_u32(rdram, session::arena), 7u}));
    call(rdram, ctx, func_800341A0, {1024u, 1024u});
    call(rdram, ctx, func_800341B4, {255u, 255u, 255u, 255u});
    call(rdram, ctx, ovl0_func_80112100);
    stop_sound(rdram, ctx);
    call(rdram, ctx, func_8002AE7C, {0u});
    call(rdram, ctx, ovl0_func_80124820);
    call(rdram, ctx, ovl0_func_801120CC);
    call(rdram, ctx, ovl0_func_80112014);
    for (const Quarter& q : background) call(rdram, ctx, func_8002A28C, {q.dest, q.rom, q.size});
    if (ld_u8(rdram, start_screen_1) != 0) call(rdram, ctx, ovl0_func_80126ED0);
    if (ld_u8(rdram, start_screen_2) != 0) call(rdram, ctx, ovl0_func_80128DC8);
    wait_pipeline(rdram);
    first_page(rdram);

    if (ld_u8(rdram, Session::start_up) != 0 || ld_u8(rdram, Session::start_up_2) != 0) {
        if (ld_u8(rdram, Session::start_up_2) == 0) call(rdram, ctx, ovl0_func_8011FB00);
        call(rdram, ctx, func_80033F7C);
        call(rdram, ctx, ovl0_func_80111798);
        call(rdram, ctx, func_8002C254);
        call(rdram, ctx, ovl0_func_80113D00);
        st_u8(rdram, Session::start_up, 0);
        st_u8(rdram, Session::start_up_2, 0);
    }

    bool title = ld_u8(rdram, Session::attract) != 0;
    for (;;) {
        if (!title) {
            st_u8(rdram, Session::attract, 0);
            st_u8(rdram, Session::choice, 1);
            call(rdram, ctx, ovl0_func_8012B4FC, {0u, 0u, 319u, 239u});
            call(rdram, ctx, ovl0_func_80112200);
            if (ld_u8(rdram, Session::attract) == 0) break; // a mission was chosen
        }
        st_u8(rdram, Session::demo, 0);
        call(rdram, ctx, ovl0_func_80114570);
        call(rdram, ctx, ovl0_func_80114DF4);
        if (call_u32(rdram, ctx, ovl0_func_80115328) == 0) {
            // Attract demo: the five demos in turn.
            st_u8(rdram, Session::demo, 1);
            uint32_t i = ld_u8(rdram, Session::demo_index);
            st_u8(rdram, Session::mission, ld_u8(rdram, demo_missions + i));
            st_u8(rdram, Session::demo_index, static_cast<uint8_t>(i + 1 == 5 ? 0 : i + 1));
            st_u8(rdram, Session::campaign, 0);
            st_u8(rdram, Session::game_mode, 3);
            copy_mission(rdram, ctx, call_u32(rdram, ctx, ovl0_func_80111664), false);
            call(rdram, ctx, ovl0_func_801111E0);
            st_u32(rdram, FrameState::at + FrameState::ticks, 0);
            st_u8(rdram, Session::start_up, 0);
            wait_pipeline(rdram);
            call(rdram, ctx, func_80032B10, {0u});
            ret_u32(ctx, 1);
            return;
        }
        title = false;
    }

    uint32_t mode = ld_u8(rdram, Session::game_mode);
    if (mode >= 1 && mode <= 3) st_u8(rdram, Session::mission, ld_u8(rdram, Session::mode_missions + mode - 1));
    copy_mission(rdram, ctx, call_u32(rdram, ctx, ovl0_func_80111664), true);
    uint32_t n = ld_u8(rdram, Session::mission);
    uint32_t campaign = ld_u8(rdram, Session::campaign);
    n += campaign == 0 ? 5 : campaign == 1 ? 22 : campaign == 3 ? 30 : 0;
    stop_sound(rdram, ctx);
    call(rdram, ctx, ovl0_func_801264FC, {67u});
    call(rdram, ctx, func_8003721C, {ld_u8(rdram, Session::game_mode) == 4 ? 24u : 12u});
    call(rdram, ctx, ovl0_func_801111E0);
    if (ld_u8(rdram, Session::campaign) == 1) call(rdram, ctx, ovl0_func_801120A0);
    wait_pipeline(rdram);
    if (n >= 40 && n <= 43) n = 0;
    call(rdram, ctx, func_80032B10, {n});
    st_u32(rdram, FrameState::at + FrameState::ticks, 0);
    ret_u32(ctx, 1);
}

// TV check: a PAL console stops here for good.
VESK_FUNC(ovl0_func_80112100) {
    if (ld_u32(rdram, tv_type) == 0) nuvoline::idle_forever(rdram);
}

VESK_FUNC(ovl0_func_801120CC) {
    st_u16(rdram, 0x8006A4C4, 88);
    st_u16(rdram, 0x8006A4C6, 18);
    st_u16(rdram, 0x8006AD18, 21);
    st_u16(rdram, 0x8006AD1A, 10);
}

// The halfwords of campaign 1.
VESK_FUNC(ovl0_func_801120A0) {
    st_u16(rdram, 0x8006A4C4, 56);
    st_u16(rdram, 0x8006A4C6, 56);
    st_u16(rdram, 0x8006AD18, 28);
    st_u16(rdram, 0x8006AD1A, 28);
}

// Common graphics: the fixed block, the banks and eleven forced reloads.
VESK_FUNC(ovl0_func_80112014) {
    uint32_t frame = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    call(rdram, ctx, func_8002F620, {ld_u32(rdram, frame + FrameRecord::scratch_start)});
    uint32_t end = call_u32(rdram, ctx, func_8002F4F4, {ld_u32(rdram, session::arena)});
    for (uint32_t k = 0; k < 11; ++k)
        end = call_u32(rdram, ctx, func_8002DA60, {end, add32(ld_u32(rdram, graphics_ids + 4 * k), 0x1000)});
    st_u32(rdram, session::arena, end);
}

// Apply the save record.
VESK_FUNC(ovl0_func_80111798) {
    const uint32_t r = save_record;
    st_u8(rdram, Session::choice, ld_u8(rdram, r + 0x1A));
    uint32_t effects = ld_u32(rdram, r + 0x0C);
    st_u32(rdram, 0x8006B184, effects);
    call(rdram, ctx, func_800371A8, {bits_to_f32(effects)});
    st_u32(rdram, audio::music_volume, ld_u32(rdram, r + 0x10));
    for (uint32_t i = 0; i < 4; ++i) st_u8(rdram, 0x8006A1DC + i, ld_u8(rdram, r + 0x1C + i));
    st_u8(rdram, r + 0x15, ld_u8(rdram, DisplayState::at + DisplayState::expansion));
    // Campaigns 2 and 3 are kept swapped in the record.
    constexpr uint32_t order[4] = {0, 1, 3, 2};
    for (uint32_t i = 0; i < 4; ++i) {
        st_u8(rdram, 0x8006A1F0 + i, ld_u8(rdram, r + 0x9C + order[i]));
        st_u8(rdram, 0x8006A1EC + i, ld_u8(rdram, r + 0xA0 + order[i]));
    }
    call(rdram, ctx, func_800344B4, {140u});
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t layout = ld_u8(rdram, r + 0x16 + i);
        // A damaged or foreign save may name a layout the controls page does not offer.
        if (layout >= offered_layouts) layout = 0;
        call(rdram, ctx, func_80034564, {add32(0x8012E714, mul32(276, layout)), i});
        st_u8(rdram, 0x8012E710 + i, static_cast<uint8_t>(layout));
    }
}

// The mission index of the game mode, campaign and mission number.
VESK_FUNC(ovl0_func_80111664) {
    uint32_t mode = ld_u8(rdram, Session::game_mode), campaign = ld_u8(rdram, Session::campaign);
    uint32_t base = 0;
    if (mode == 4) {
        uint32_t sub = ld_u8(rdram, Session::sub_mode);
        base = sub == 2 ? 89 : sub == 1 || sub == 3 ? 82 : 0;
    } else if (campaign <= 3) {
        constexpr uint32_t mode_1[4] = {40, 68, 0, 54}, others[4] = {0, 17, 25, 30};
        base = mode == 1 ? mode_1[campaign] : others[campaign];
    }
    if (mode == 1 && ld_u8(rdram, Session::mission) == 6) st_u8(rdram, Session::mission, 8);
    ret_u32(ctx, base + ld_u8(rdram, Session::mission));
}
