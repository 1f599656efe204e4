// The game options and sound options pages: values changed with up and down,
// kept in the save record and written to the Controller Pak after a prompt.
#include "frontend/display_lists.h"
#include "frontend/option_widgets.h"
#include "records/audio.h"
#include "records/frontend.h"
#include "records/session.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t button_a = 0x8000, button_b = 0x4000, d_up = 0x0800, d_down = 0x0400;
constexpr uint32_t options_page = 3;

// Game options.
constexpr uint32_t on_off = 0x800B9103, saved_choice = 0x800B9102;
constexpr uint32_t copies_taken = 0x8012D6F4, on_off_copy = 0x80222BD4, expansion_copy = 0x80222BD8;
constexpr uint32_t game_save_prompt = 0x8012D6F8, load_prompt = 0x8012D6FC, load_flags = 0x8012D700;
constexpr uint32_t choice_texts = 0x801108AC;

// Sound options.
constexpr uint32_t effect_volume = 0x8006B184;
constexpr uint32_t stored_effect = 0x800B90F4, stored_music = 0x800B90F8;
constexpr uint32_t sound_save_prompt = 0x8012D70C;

int32_t cursor(uint8_t* rdram) { return ld_s8(rdram, MenuState::cursor); }

bool has_expansion(uint8_t* rdram) { return ld_u8(rdram, DisplayState::at + DisplayState::expansion) != 0; }

void queue_centred(uint8_t* rdram, CpuContext* ctx, uint32_t text, uint32_t y) {
    call(rdram, ctx, ovl0_func_8012B960, {text, call_u32(rdram, ctx, ovl0_func_8012B544, {text, 2u}), y, 2u});
}

bool up_from(uint8_t* rdram, CpuContext* ctx, uint32_t buttons) {
    return (buttons & d_up) || call_u32(rdram, ctx, ovl0_func_80126354, {0u}) != 0;
}
bool down_from(uint8_t* rdram, CpuContext* ctx, uint32_t buttons) {
    return (buttons & d_down) || call_u32(rdram, ctx, ovl0_func_801263C4, {0u}) != 0;
}

void to_options(uint8_t* rdram) { st_s16(rdram, MenuState::next_page, options_page); }

void restore_on_off(uint8_t* rdram) { st_u8(rdram, on_off, static_cast<uint8_t>(ld_u32(rdram, on_off_copy))); }

// One volume on its held D-pad or stick: the step up to the maximum, then
// the step down to 0.
void step_volume(uint8_t* rdram, CpuContext* ctx, uint32_t volume, uint32_t held, uint32_t k, bool music) {
    if (up_from(rdram, ctx, held)) {
        float v = ld_f32(rdram, volume) + ld_f32(rdram, k);
        const float top = ld_f32(rdram, k + 4);
        if (v > top) v = top;
        st_f32(rdram, volume, v);
        if (music) call(rdram, ctx, func_800369E4, {0x7FFFu});
    }
    if (down_from(rdram, ctx, held)) {
        float v = ld_f32(rdram, volume) - ld_f32(rdram, k + 8);
        if (v < 0.0f) v = 0.0f;
        st_f32(rdram, volume, v);
        if (music) call(rdram, ctx, func_800369E4, {0x7FFFu});
    }
}

} // namespace

// Game options: an on/off option, the Controller Pak load line, the text
// bank and an option that needs expansion memory.
VESK_FUNC(ovl0_func_80118A8C) {
    uint32_t dl = reg_u32(ctx, a0);
    const int32_t c = cursor(rdram);
    StackFrame sf(ctx, 0x20);
    const uint32_t status = sf.at(0x18);
    st_u8(rdram, status, 0);
    if (ld_u32(rdram, copies_taken) == 0) {
        st_u32(rdram, copies_taken, 1);
        st_u32(rdram, on_off_copy, ld_u8(rdram, on_off));
        st_u32(rdram, expansion_copy, ld_u8(rdram, Session::hires_option));
    }
    dl = frontend::value_arrows(rdram, ctx, dl);
    for (int32_t r = 0; r < 4; ++r) {
        if (r == 1 && !has_expansion(rdram)) {
            call(rdram, ctx, ovl0_func_8012B4A4, {100u, 100u, 100u, 100u});
        } else if (r == c) {
            call(rdram, ctx, ovl0_func_8012B4A4, {220u, 220u, 220u, 255u});
        } else {
            call(rdram, ctx, ovl0_func_8012B4A4, {140u, 140u, 140u, 200u});
        }
        if (c == 0) {
            queue_centred(rdram, ctx, ld_u8(rdram, on_off) != 0 ? 0x2E : 0x2D, 160);
        } else if (c == 2) {
            queue_centred(rdram, ctx, ld_u32(rdram, choice_texts + 4 * ld_u8(rdram, Session::choice)), 160);
        }
    }
    const uint32_t n = call_u32(rdram, ctx, ovl0_func_80126188, {0u});
    const bool up = up_from(rdram, ctx, n);
    const bool down = down_from(rdram, ctx, n);
    if (c == 2) {
        uint8_t choice = ld_u8(rdram, Session::choice);
        if (up) {
            if (++choice >= 3) choice = 1;
        } else if (down) {
            if (--choice == 0) choice = 2;
        }
        st_u8(rdram, Session::choice, choice);
    } else if (c == 0) {
        if (up || down) st_u8(rdram, on_off, ld_u8(rdram, on_off) ^ 1);
    } else if (c == 3) {
        if ((up || down) && has_expansion(rdram)) st_u8(rdram, Session::hires_option, ld_u8(rdram, Session::hires_option) ^ 1);
    }

    const bool loading = ld_u32(rdram, load_prompt) != 0, saving = ld_u32(rdram, game_save_prompt) != 0;
    if (!loading && !saving && (n & button_b)) {
        to_options(rdram);
        st_u32(rdram, copies_taken, 0);
        restore_on_off(rdram);
    } else if (loading || ((n & button_a) && c == 1 && !saving)) {
        st_u8(rdram, status, static_cast<uint8_t>((ld_u8(rdram, status) & 7) | (ld_u32(rdram, load_flags) & 0xFF)));
        st_u32(rdram, load_flags, 0);
        dl = call_u32(rdram, ctx, ovl0_func_80123078, {dl, status});
        st_u32(rdram, load_prompt, 1);
        const uint32_t s = ld_u8(rdram, status);
        if (s == 1) {
            const uint32_t r = call_u32(rdram, ctx, ovl0_func_801202C0, {});
            call(rdram, ctx, ovl0_func_80111798);
            restore_on_off(rdram);
            if (r == 4) {
                to_options(rdram);
                st_u32(rdram, load_prompt, 0);
                st_u32(rdram, copies_taken, 0);
            } else {
                st_u32(rdram, load_flags, 0x40);
            }
        } else if (s == 3) {
            frontend::wait_pipeline(rdram);
            st_u32(rdram, load_prompt, 0);
            st_u32(rdram, copies_taken, 0);
            to_options(rdram);
        }
    } else if (saving || (n & button_a)) {
        dl = call_u32(rdram, ctx, ovl0_func_80122C84, {dl, status});
        st_u32(rdram, game_save_prompt, 1);
        const uint32_t s = ld_u8(rdram, status);
        if (s == 1) {
            st_u8(rdram, saved_choice, ld_u8(rdram, Session::choice));
            if (call_u32(rdram, ctx, ovl0_func_80120CC4, {}) == 0) {
                st_u32(rdram, copies_taken, 0);
                to_options(rdram);
                st_u32(rdram, game_save_prompt, 0);
                frontend::wait_pipeline(rdram);
                call(rdram, ctx, ovl0_func_8012A1C0, {ld_u8(rdram, Session::choice)});
            }
        } else if (s == 3) {
            frontend::wait_pipeline(rdram);
            call(rdram, ctx, ovl0_func_8012A1C0, {ld_u8(rdram, Session::choice)});
            to_options(rdram);
            st_u32(rdram, game_save_prompt, 0);
        }
    }
    const uint32_t page = MenuPage::of(static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, MenuState::page))));
    st_s16(rdram, page + MenuPage::left_text, static_cast<int16_t>(c == 1 ? 0x3C : 0x3A));
    st_s16(rdram, page + MenuPage::right_text, static_cast<int16_t>(c == 1 ? -1 : 0x39));
    ret_u32(ctx, dl);
}

// Sound options: effect and music volume, heard at once, and stereo or mono.
VESK_FUNC(ovl0_func_801191B0) {
    uint32_t dl = reg_u32(ctx, a0);
    const int32_t c = cursor(rdram);
    dl = frontend::value_arrows(rdram, ctx, dl);
    if (c == 0 || c == 1) {
        const float v = ld_f32(rdram, c == 0 ? 0x801108C4 : 0x801108C8) * ld_f32(rdram, c == 0 ? effect_volume : audio::music_volume);
        const int32_t shown = trunc_to_s32(v);
        dl = call_u32(rdram, ctx, ovl0_func_80119698, {dl, shown, ld_s32(rdram, 0x8012D704), ld_s32(rdram, 0x8012D708)});
        frontend::queue_value(rdram, ctx, static_cast<uint32_t>(shown));
    } else if (c == 2) {
        queue_centred(rdram, ctx, ld_s32(rdram, audio::stereo) != 0 ? 9 : 10, 170);
    }
    const uint32_t n = call_u32(rdram, ctx, ovl0_func_80126188, {0u});
    const uint32_t held = ld_u16(rdram, engine::pad_data);
    if (c == 1) {
        step_volume(rdram, ctx, audio::music_volume, held, 0x801108D8, true);
    } else if (c == 0) {
        step_volume(rdram, ctx, effect_volume, held, 0x801108CC, false);
    } else if (c == 2) {
        if (up_from(rdram, ctx, n) || down_from(rdram, ctx, n)) st_u32(rdram, audio::stereo, ld_u32(rdram, audio::stereo) ^ 1);
    }
    call(rdram, ctx, func_800371A8, {ld_f32(rdram, effect_volume)});
    const bool saving = ld_u32(rdram, sound_save_prompt) != 0;
    if ((n & button_b) && !saving) {
        st_f32(rdram, effect_volume, ld_f32(rdram, stored_effect));
        call(rdram, ctx, func_800371A8, {ld_f32(rdram, effect_volume)});
        st_f32(rdram, audio::music_volume, ld_f32(rdram, stored_music));
        call(rdram, ctx, func_800369E4, {0x7FFFu});
        to_options(rdram);
    } else if ((n & button_a) || saving) {
        StackFrame sf(ctx, 0x20);
        const uint32_t status = sf.at(0x18);
        st_u8(rdram, status, 0);
        dl = call_u32(rdram, ctx, ovl0_func_80122C84, {dl, status});
        st_u32(rdram, sound_save_prompt, 1);
        const uint32_t s = ld_u8(rdram, status);
        if (s == 1) {
            st_f32(rdram, stored_effect, ld_f32(rdram, effect_volume));
            st_f32(rdram, stored_music, ld_f32(rdram, audio::music_volume));
            if (call_u32(rdram, ctx, ovl0_func_80120CC4, {}) == 0) {
                to_options(rdram);
                st_u32(rdram, sound_save_prompt, 0);
            }
        } else if (s == 3) {
            frontend::wait_pipeline(rdram);
            to_options(rdram);
            st_u32(rdram, sound_save_prompt, 0);
        }
    }
    ret_u32(ctx, dl);
}
