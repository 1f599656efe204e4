// The menu system: the page loop, one menu frame, the idle time-out, the
// post-mission jingle, button sequences, the camera easing, the model table
// and the text colour offsets.
#include "main/port_hooks.h"
#include "records/display.h"
#include "records/engine.h"
#include "records/frontend.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t view_2 = 0x800A4178;         // item panels
constexpr uint32_t view_size = 496;
constexpr uint32_t camera_target = 0x802229F8;  // 6 floats, s32 steps at +0x18
constexpr uint32_t camera_steps = 0x80222A10;
constexpr uint32_t default_preset = 0x8012E1BC;
constexpr uint32_t mission_presets = 0x8012E558;
constexpr uint32_t menu_active = 0x8012C40D;
constexpr uint32_t offsets_1 = 0x8012C560, offsets_2 = 0x8012C570; // 4 x s32 each

int16_t page(uint8_t* rdram) { return ld_s16(rdram, MenuState::page); }

uint32_t page_record(int32_t p) { return MenuPage::of(static_cast<uint32_t>(p)); }

void stop_sound(uint8_t* rdram, CpuContext* ctx) {
    call(rdram, ctx, func_800369C4);
    call(rdram, ctx, func_80035E04);
}

void jingle(uint8_t* rdram, CpuContext* ctx) {
    int32_t p = page(rdram), wanted = 0;
    if (p == 27 || p == 28 || p == 29) wanted = ld_u8(rdram, Session::mission_result) == 1 ? 19 : 20;
    st_s32(rdram, MenuState::jingle_wanted, wanted);
    if (wanted == ld_s32(rdram, MenuState::jingle_playing)) return;
    stop_sound(rdram, ctx);
    if (wanted == 0) {
        call(rdram, ctx, func_80036820, {0u});
        // The stop takes effect on the audio thread, which clears the player's state: let it run.
        while (call_u32(rdram, ctx, func_800368D8, {1u}) == 0) vd::yield_busy_loop(rdram);
    } else {
        uint32_t slot = call_u32(rdram, ctx, func_80036CB4, {wanted == 19 ? 36u : 37u, 4u});
        call(rdram, ctx, func_80036C44, {slot, 0x3E800000u});
    }
    st_s32(rdram, MenuState::jingle_playing, wanted);
}

void button_sequences(uint8_t* rdram, CpuContext* ctx) {
    uint32_t held = ld_u16(rdram, engine::pad_data);
    for (uint32_t k = 0; k < ButtonSequence::count; ++k) {
        uint32_t s = MenuState::sequences + ButtonSequence::size * k;
        int32_t pos = ld_s32(rdram, s + ButtonSequence::position);
        uint32_t m = ld_u16(rdram, s + ButtonSequence::masks + 2 * static_cast<uint32_t>(pos));
        if (m == 0) {
            st_u8(rdram, ld_u32(rdram, s + ButtonSequence::flag), 1);
            st_s32(rdram, s + ButtonSequence::position, 0);
            call(rdram, ctx, func_80036CB4, {ld_u32(rdram, s + ButtonSequence::sound), 0u});
        } else if (m == held) {
            st_s32(rdram, s + ButtonSequence::position, pos + 1);
            st_s32(rdram, s + ButtonSequence::countdown, 20);
        }
        int32_t n = ld_s32(rdram, s + ButtonSequence::countdown);
        if (n == 0) {
            st_s32(rdram, s + ButtonSequence::position, 0);
        } else {
            st_s32(rdram, s + ButtonSequence::countdown, n - 1);
            if (n - 1 == 0) st_s32(rdram, s + ButtonSequence::position, 0);
        }
    }
}

void clamp_floor(uint8_t* rdram, uint32_t a, int32_t step) {
    int32_t v = static_cast<int32_t>(sub32(ld_u32(rdram, a), static_cast<uint32_t>(step)));
    st_s32(rdram, a, v <= -256 ? -255 : v);
}

} // namespace

// The menu system: runs pages until the current page is -1 or the idle time-out.
VESK_FUNC(ovl0_func_80112200) {
    call(rdram, ctx, func_8002C254);
    call(rdram, ctx, ovl0_func_80113BF0);
    call(rdram, ctx, ovl0_func_80113220);
    call(rdram, ctx, ovl0_func_80125C1C);
    for (uint32_t i = 0; i < view_size; i += 4) st_u32(rdram, view_2 + i, ld_u32(rdram, ViewRecord::first + i));
    const uint32_t f680 = ld_u32(rdram, 0x80110680), f684 = ld_u32(rdram, 0x80110684),
                   f688 = ld_u32(rdram, 0x80110688);
    for (uint32_t i = 0; i < 6; ++i) st_u32(rdram, view_2 + 4 * i, 0);
    for (uint32_t v : {view_2, ViewRecord::first}) {
        st_u32(rdram, v + 0x24, f680);
        st_u32(rdram, v + 0x2C, f680);
        st_u32(rdram, v + 0x28, f684);
        st_u32(rdram, v + 0x30, f688);
    }
    for (uint32_t i = 3; i < 6; ++i) st_u32(rdram, ViewRecord::first + 4 * i, 0);
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, ViewRecord::first + 4 * i, ld_u32(rdram, default_preset + 4 * i));
    uint32_t preset = default_preset;
    uint32_t mode = ld_u8(rdram, Session::game_mode);
    if (ld_u8(rdram, Session::mission_result) == 0 || mode == 1 || mode == 4) {
        st_u8(rdram, Session::camera_flag, 3);
    } else {
        preset = add32(mission_presets, mul32(28, ld_u8(rdram, Session::camera_preset)));
        st_u8(rdram, Session::camera_flag, 0);
    }
    call(rdram, ctx, ovl0_func_80126474, {camera_target, preset});
    st_u32(rdram, MenuState::idle_tick, 0);
    for (uint32_t i = 0; i < 6; ++i) st_u32(rdram, ViewRecord::first + 4 * i, ld_u32(rdram, camera_target + 4 * i));
    if (page(rdram) == -1) return;
    for (;;) {
        st_u8(rdram, FrameState::at + FrameState::read_request, 1);
        call(rdram, ctx, ovl0_func_801124CC);
        call(rdram, ctx, ovl0_func_80112588);
        int16_t next = ld_s16(rdram, MenuState::next_page);
        if (next == page(rdram)) {
            call(rdram, ctx, ovl0_func_80116280);
        } else {
            if (next == -1) call(rdram, ctx, ovl0_func_80113424, {8u, 20u});
            st_u8(rdram, page_record(page(rdram)) + MenuPage::saved_cursor, ld_u8(rdram, MenuState::cursor));
            st_s16(rdram, MenuState::page, next);
            st_u8(rdram, MenuState::cursor, ld_u8(rdram, page_record(next) + MenuPage::saved_cursor));
        }
        int32_t idle = call_s32(rdram, ctx, ovl0_func_80113C14);
        if (idle >= 121 && page(rdram) == 0) {
            st_u8(rdram, Session::attract, 1);
            call(rdram, ctx, func_800369C4);
            st_u8(rdram, Session::mission_result, 0);
            return;
        }
        if (page(rdram) == -1) return;
    }
}

// One menu frame.
VESK_FUNC(ovl0_func_80112588) {
    call(rdram, ctx, func_80035A14);
    st_u8(rdram, menu_active, 1);
    st_u32(rdram, DisplayState::at + DisplayState::fade, ld_u32(rdram, 0x8011068C));
    jingle(rdram, ctx);
    button_sequences(rdram, ctx);
    call(rdram, ctx, func_8002B12C);
    float k = ld_f32(rdram, 0x80110690);
    // The offsets wrap as the console's do (a view far out truncates to the most negative value).
    auto scroll = [&](uint32_t at, uint32_t offset) {
        return static_cast<int32_t>(add32(static_cast<uint32_t>(trunc_to_s32(ld_f32(rdram, at) * k)), offset));
    };
    const int32_t x = scroll(ViewRecord::first + 0x10, static_cast<uint32_t>(-160));
    const int32_t y = scroll(ViewRecord::first + 0x0C, 32);
    st_s32(rdram, MenuState::scroll_x, x);
    st_s32(rdram, MenuState::scroll_y, y);
    uint32_t frame = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    uint32_t dl = ld_u32(rdram, frame + FrameRecord::list_a_ptr);
    dl = call_u32(rdram, ctx, ovl0_func_801135F4, {dl, x, y, 0u});
    dl = call_u32(rdram, ctx, ovl0_func_80112858, {dl});
    dl = call_u32(rdram, ctx, ovl0_func_80112C20, {dl});
    call(rdram, ctx, ovl0_func_8012B474, {1300u, 1300u});
    call(rdram, ctx, ovl0_func_8012B4A4, {255u, 255u, 255u, 255u});
    int32_t c = ld_s8(rdram, MenuState::cursor);
    uint32_t h = ld_u32(rdram, add32(MenuPage::of(0), static_cast<uint32_t>(4 * (17 * page(rdram) + c))));
    if (h != 0) dl = call_u32(rdram, ctx, h, {dl});
    dl = call_u32(rdram, ctx, ovl0_func_8012A48C, {dl});
    st_u32(rdram, frame + FrameRecord::list_a_ptr, dl);
    call(rdram, ctx, func_80033F7C);
    call(rdram, ctx, func_8002B6C0);
}

// One camera easing step towards the target record.
VESK_FUNC(ovl0_func_801124CC) {
    const int32_t steps = ld_s32(rdram, camera_steps);
    float n = static_cast<float>(steps);
    for (uint32_t i = 0; i < 6; ++i) {
        float v = ld_f32(rdram, ViewRecord::first + 4 * i), t = ld_f32(rdram, camera_target + 4 * i);
        // No steps left: on the target at once (dividing by 0 would leave the view NaN for good).
        st_f32(rdram, ViewRecord::first + 4 * i, steps == 0 ? t : v + (t - v) / n);
    }
}

// The model table: speeds and angles cleared, display lists of models 0-38.
VESK_FUNC(ovl0_func_80113220) {
    static constexpr uint32_t lists[39] = {
        0x80137AC0, 0x8013BC00, 0x8013F900, 0x80141B20, 0x80144960, 0x80146E80, 0x8014F490, 0x80151540,
        0x80154110, 0x80156CC0, 0x80159560, 0x8015CCB0, 0x80160410, 0x80163040, 0x80166EC0, 0x8016A360,
        0x8016ADA0, 0x8016C940, 0x8016E700, 0x801709C0, 0x80173C80, 0x80174FF0, 0x80176B00, 0x80177DE0,
        0x8017A300, 0x8017FE90, 0x80181E40, 0x80185090, 0x80188F20, 0x8018C670, 0x8018FB50, 0x80191270,
        0x80192990, 0x80196690, 0x80198E50, 0x8019CDF0, 0x801A0810, 0x801A6400, 0x801A6DB0};
    for (uint32_t i = 0; i < MenuModelEntry::count; ++i) {
        st_s16(rdram, MenuModelEntry::of(i) + MenuModelEntry::speed, 0);
        st_s16(rdram, MenuModelEntry::of(i) + MenuModelEntry::angle, 0);
        if (i < 39) st_u32(rdram, MenuModelEntry::of(i) + MenuModelEntry::model, lists[i]);
    }
}

// Multiplayer defaults.
VESK_FUNC(ovl0_func_80113BF0) {
    st_u8(rdram, Session::kill_limit, 10);
    st_u8(rdram, Session::laps, 5);
    st_u8(rdram, Session::unit_count, 0);
    st_u32(rdram, Session::time_setting, 0);
}

// Idle seconds: one more each time the tick word is over 100 ticks on.
VESK_FUNC(ovl0_func_80113C14) {
    uint32_t last = ld_u32(rdram, MenuState::idle_tick), now = ld_u32(rdram, FrameState::at + FrameState::ticks);
    if (last == 0) {
        st_s16(rdram, MenuState::idle_seconds, 0);
        st_u32(rdram, MenuState::idle_tick, now);
    } else if (now > add32(last, 100)) {
        st_s16(rdram, MenuState::idle_seconds, static_cast<int16_t>(ld_s16(rdram, MenuState::idle_seconds) + 1));
        st_u32(rdram, MenuState::idle_tick, now);
    }
    ret_s32(ctx, ld_s16(rdram, MenuState::idle_seconds));
}

// Fade-down step: a0 from the first four offsets, a1 from the second; floor -255.
VESK_FUNC(ovl0_func_80113424) {
    int32_t s1 = reg_s32(ctx, a0), s2 = reg_s32(ctx, a1);
    for (uint32_t i = 0; i < 4; ++i) {
        clamp_floor(rdram, offsets_1 + 4 * i, s1);
        clamp_floor(rdram, offsets_2 + 4 * i, s2);
    }
}

// Fade-up step of all eight offsets; ceiling 0.
VESK_FUNC(ovl0_func_8011352C) {
    uint32_t step = reg_u32(ctx, a0);
    for (uint32_t i = 0; i < 8; ++i) {
        int32_t v = static_cast<int32_t>(add32(ld_u32(rdram, offsets_1 + 4 * i), step));
        st_s32(rdram, offsets_1 + 4 * i, v > 0 ? 0 : v);
    }
}

VESK_FUNC(ovl0_func_80113B1C) {
    for (uint32_t i = 0; i < 8; ++i) st_s32(rdram, offsets_1 + 4 * i, -255);
}

VESK_FUNC(ovl0_func_80113B64) {
    for (uint32_t i = 0; i < 8; ++i) st_s32(rdram, offsets_1 + 4 * i, 0);
}

// Text colour (a0-a3) darkened by the first set of offsets.
VESK_FUNC(ovl0_func_80113C88) {
    uint32_t c[4];
    for (uint32_t i = 0; i < 4; ++i) {
        int32_t v = static_cast<int32_t>(add32(reg_u32(ctx, a0 + i), ld_u32(rdram, offsets_1 + 4 * i)));
        c[i] = v < 0 ? 0u : static_cast<uint32_t>(v);
    }
    call(rdram, ctx, ovl0_func_8012B4A4, {c[0], c[1], c[2], c[3]});
}

// An item handler that draws nothing.
VESK_FUNC(ovl0_func_80113BE8) { ret_u32(ctx, reg_u32(ctx, a0)); }

VESK_FUNC(ovl0_func_80113C78) { ret_u32(ctx, 0); }

VESK_FUNC(ovl0_func_80113C80) { ret_u32(ctx, 0); }
