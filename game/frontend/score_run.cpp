// Game mode 1's score run: the result page after every mission with the run's
// total, the name entry for a total that earns a place, and the campaign's
// high-score table with its save prompt.
#include "frontend/text_box.h"
#include "records/frontend.h"
#include "records/session.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t run_total = 0x800B933C;
constexpr uint32_t number_format = 0x80110844;
constexpr uint32_t camera_target = 0x802229F8;
constexpr uint32_t button_a = 0x8000, button_b = 0x4000;
constexpr uint32_t d_up = 0x0800, d_down = 0x0400, d_left = 0x0200, d_right = 0x0100;

// Result page.
constexpr uint32_t total_done = 0x8012D7D0, run_over = 0x8012D7D4, quit_open = 0x8012D7D8;
// Name entry.
constexpr uint32_t entry_ran = 0x8012D808, name = 0x8012D840, name_length = 0x8012D845;
constexpr uint32_t column = 0x8012D848, row = 0x8012D84C, lock = 0x8012D860;
constexpr uint32_t cursor_red = 0x8012D850, cursor_blue = 0x8012D854, cursor_green = 0x8012D858;
constexpr uint32_t pulse = 0x8012D85C;
// Table page.
constexpr uint32_t table_dialog = 0x8012D890, table_done = 0x8012D894, table_ready = 0x8012D898;

void queue_centred(uint8_t* rdram, CpuContext* ctx, uint32_t text, uint32_t y) {
    call(rdram, ctx, ovl0_func_8012B960, {text, call_u32(rdram, ctx, ovl0_func_8012B544, {text, 2u}), y, 2u});
}

void queue_number(uint8_t* rdram, CpuContext* ctx, uint32_t buf, uint32_t value, uint32_t y) {
    call(rdram, ctx, func_8004A130, {buf, number_format, value});
    call(rdram, ctx, ovl0_func_8012A300, {buf, call_u32(rdram, ctx, ovl0_func_8012B61C, {buf, 2u}), y, 2u});
}

// The mission score as the float-to-unsigned conversion with the module's K.
uint32_t score_as_unsigned(uint8_t* rdram, float score) {
    const float k = ld_f32(rdram, ld_u8(rdram, Session::mode_missions) == 0 ? 0x801108EC : 0x801108F0);
    if (score < k) return static_cast<uint32_t>(trunc_to_s32(score));
    return static_cast<uint32_t>(trunc_to_s32(static_cast<float>(score - k))) | 0x80000000u;
}

// The name buffer's entry goes before the first score not above the total.
void insert_entry(uint8_t* rdram, uint32_t table, uint32_t total) {
    if (table == 0) return;
    uint32_t i = 0;
    while (i < 5 && ld_u32(rdram, table + 8 * i) > total) ++i;
    if (i == 5) return;
    for (uint32_t k = 4; k > i; --k) {
        st_u32(rdram, table + 8 * k + 4, ld_u32(rdram, table + 8 * (k - 1) + 4));
        st_u32(rdram, table + 8 * k, ld_u32(rdram, table + 8 * (k - 1)));
    }
    for (uint32_t b = 0; b < 4; ++b) st_u8(rdram, table + 8 * i + 4 + b, ld_u8(rdram, name + b));
    st_u32(rdram, table + 8 * i, total);
}

// A copy of at most four characters of a name, terminated.
uint32_t name_copy(uint8_t* rdram, CpuContext* ctx, StackFrame& sf, uint32_t from) {
    const uint32_t s = sf.at(0x18);
    call(rdram, ctx, func_800571A0, {s, from, 4u});
    st_u8(rdram, s + 4, 0);
    return s;
}

} // namespace

// Score-run result page.
VESK_FUNC(ovl0_func_8011A77C) {
    uint32_t dl = reg_u32(ctx, a0);
    StackFrame sf(ctx, 0x40);
    const uint32_t quit_result = sf.at(0x18), buf = sf.at(0x20);
    st_u32(rdram, quit_result, 0);
    call(rdram, ctx, ovl0_func_8012B474, {1024u, 1024u});
    call(rdram, ctx, ovl0_func_8012B4A4, {205u, 205u, 205u, 205u});
    call(rdram, ctx, ovl0_func_80126474, {camera_target, 0x8012E1F4u});
    const float score = ld_f32(rdram, Session::mission_score);
    if (ld_u32(rdram, total_done) == 0) {
        const uint32_t u = score_as_unsigned(rdram, score);
        st_u32(rdram, run_total, ld_u8(rdram, Session::mode_missions) == 0 ? u : add32(ld_u32(rdram, run_total), u));
    }
    const uint32_t result = ld_u8(rdram, Session::mission_result);
    if (result == 1) {
        queue_centred(rdram, ctx, 127, 20);
        if (ld_u32(rdram, total_done) == 0) {
            st_u32(rdram, total_done, 1);
            st_u8(rdram, Session::mode_missions, static_cast<uint8_t>(ld_u8(rdram, Session::mode_missions) + 1));
        }
    } else {
        queue_centred(rdram, ctx, 126, 20);
        st_u8(rdram, Session::mode_missions, 0);
        st_u32(rdram, total_done, 1);
    }
    queue_centred(rdram, ctx, 71, 40);
    queue_number(rdram, ctx, buf, static_cast<uint32_t>(trunc_to_s32(score)), 60);
    queue_centred(rdram, ctx, 72, 80);
    queue_number(rdram, ctx, buf, ld_u32(rdram, run_total), 100);
    if (ld_u8(rdram, Session::mode_missions) != 14 && result != 2 && ld_u32(rdram, run_over) == 0) {
        call(rdram, ctx, ovl0_func_801175D0, {button_a, 32u, 210u});
        call(rdram, ctx, ovl0_func_8012B960, {75u, 52u, 215u, 1u});
        call(rdram, ctx, ovl0_func_801175D0, {button_b, 278u, 210u});
        frontend::queue_prompt_right(rdram, ctx, 234);
        if (ld_u32(rdram, quit_open) == 0) {
            const uint32_t p = call_u32(rdram, ctx, ovl0_func_80126188, {0u});
            if (!(p & button_b)) {
                if (p & button_a) st_s16(rdram, MenuState::next_page, -1);
                ret_u32(ctx, dl);
                return;
            }
        }
        dl = call_u32(rdram, ctx, ovl0_func_80124180, {dl, quit_result});
        st_u32(rdram, quit_open, 1);
        const uint32_t r = ld_u32(rdram, quit_result);
        if (r == 1) {
            st_s16(rdram, MenuState::next_page, 8);
            st_u32(rdram, quit_open, 0);
        } else if (r == 2) {
            st_u32(rdram, quit_open, 0);
        }
        ret_u32(ctx, dl);
        return;
    }
    dl = call_u32(rdram, ctx, ovl0_func_8011F800, {dl});
    st_u8(rdram, Session::mode_missions, 0);
    st_u32(rdram, run_over, 1);
    const uint32_t table = frontend::score_table(rdram);
    if (table != 0 && ld_u32(rdram, run_total) < ld_u32(rdram, table + 0x20)) {
        call(rdram, ctx, ovl0_func_801175D0, {button_a, 278u, 210u});
        frontend::queue_prompt_right(rdram, ctx, 118);
    }
    call(rdram, ctx, ovl0_func_80126188, {0u});
    ret_u32(ctx, dl);
}

// Name-entry page: a name of up to four characters spelt on a 13 x 3 grid.
VESK_FUNC(ovl0_func_8011ACC0) {
    const uint32_t dl = reg_u32(ctx, a0);
    st_u32(rdram, entry_ran, 1);
    const uint32_t title_x = call_u32(rdram, ctx, ovl0_func_8012B544, {76u, 1u});
    call(rdram, ctx, ovl0_func_8012B960, {76u, title_x, ld_s16(rdram, 0x8012D806), 1u});
    call(rdram, ctx, ovl0_func_8012B474, {ld_u32(rdram, 0x8012D7FC), ld_u32(rdram, 0x8012D800)});
    StackFrame sf(ctx, 0x30);
    const uint32_t cell = sf.at(0x20);
    const auto cursor_colour = [&] {
        call(rdram, ctx, ovl0_func_8012B4A4,
             {ld_u32(rdram, cursor_red) & 0xFF, ld_u32(rdram, cursor_green), ld_u32(rdram, cursor_blue), 255u});
    };
    int32_t col = ld_s32(rdram, column), r = ld_s32(rdram, row);
    for (int32_t y = 0; y < 3; ++y) {
        const uint32_t chars = ld_u32(rdram, 0x8012D80C + 4 * y);
        for (int32_t x = 0; x < 13; ++x) {
            st_u8(rdram, cell, ld_u8(rdram, chars + x));
            st_u8(rdram, cell + 1, 0);
            if (x == col && y == r)
                cursor_colour();
            else
                call(rdram, ctx, ovl0_func_8012B4A4, {5u, 80u, 5u, 255u});
            const uint32_t px = add32(30, mul32(x, ld_u32(rdram, 0x8012D7F8)));
            call(rdram, ctx, ovl0_func_8012A300, {cell, px, static_cast<uint32_t>(158 + 18 * y), 2u});
        }
    }
    if (col == 10 && r == 2) cursor_colour();
    call(rdram, ctx, ovl0_func_8011B2B4, {dl});
    const int32_t blue = ld_s32(rdram, cursor_blue), green = ld_s32(rdram, cursor_green);
    if (ld_s32(rdram, pulse) == -1) {
        st_s32(rdram, cursor_blue, blue - 6);
        st_s32(rdram, cursor_green, green + 6);
        if (blue - 6 < 20) st_s32(rdram, pulse, 1);
    } else if (ld_s32(rdram, pulse) == 1) {
        st_s32(rdram, cursor_blue, blue + 6);
        st_s32(rdram, cursor_green, green - 6);
        if (blue + 6 > 80) st_s32(rdram, pulse, -1);
    }
    const uint32_t p = call_u32(rdram, ctx, ovl0_func_80126188, {0u});
    bool test_right = true;
    if ((p & d_left) || call_u32(rdram, ctx, ovl0_func_80126274, {0u})) {
        if (col == 0) {
            col = 12;
            test_right = false;
        } else {
            --col;
        }
    }
    if (test_right && ((p & d_right) || call_u32(rdram, ctx, ovl0_func_801262E4, {0u}))) col = col == 12 ? 0 : col + 1;
    if ((p & d_up) || call_u32(rdram, ctx, ovl0_func_80126354, {0u}))
        r = r == 0 ? 2 : r - 1;
    else if ((p & d_down) || call_u32(rdram, ctx, ovl0_func_801263C4, {0u}))
        r = r == 2 ? 0 : r + 1;
    st_s32(rdram, column, col);
    st_s32(rdram, row, r);
    uint32_t n = ld_u8(rdram, name_length);
    if ((p & button_b) && ld_s32(rdram, lock) == 0) {
        if (n != 0) --n;
        st_u8(rdram, name_length, static_cast<uint8_t>(n));
        st_u8(rdram, name + n, '-');
        st_s32(rdram, lock, 2);
    }
    if ((p & button_a) && ld_s32(rdram, lock) == 0) {
        if (!(col == 10 && r == 2)) {
            st_u8(rdram, name + n, ld_u8(rdram, 0x8012D818 + 13 * r + col));
            st_u8(rdram, name_length, static_cast<uint8_t>(++n));
        }
        st_s32(rdram, lock, 2);
        if (n == 4 || (col == 12 && r == 2)) {
            st_s16(rdram, MenuState::next_page, 31);
            st_u8(rdram, name + n, 0);
            insert_entry(rdram, frontend::score_table(rdram), ld_u32(rdram, run_total));
        }
    }
    const uint32_t shown = name_copy(rdram, ctx, sf, name);
    call(rdram, ctx, ovl0_func_8012B474, {1024u, 1024u});
    call(rdram, ctx, ovl0_func_8012B4A4, {200u, 200u, 200u, 255u});
    call(rdram, ctx, ovl0_func_8012A300, {shown, 140u, 130u, 1u});
    if (ld_s32(rdram, lock) != 0) st_s32(rdram, lock, ld_s32(rdram, lock) - 1);
    ret_u32(ctx, dl);
}

// The name grid's three labels.
VESK_FUNC(ovl0_func_8011B2B4) {
    const uint32_t dl = reg_u32(ctx, a0);
    call(rdram, ctx, ovl0_func_8012B474, {800u, 800u});
    for (uint32_t k = 0; k < 3; ++k) {
        const int32_t x = ld_s16(rdram, 0x8012D864 + 8 * k + 2) + ld_s16(rdram, 0x8012D87E);
        const int32_t y = ld_s16(rdram, 0x8012D868 + 8 * k + 2) + ld_s16(rdram, 0x8012D882);
        call(rdram, ctx, ovl0_func_8012A300, {ld_u32(rdram, 0x8012D884 + 4 * k), x, y, 1u});
    }
    ret_u32(ctx, dl);
}

// High-score table page with its save prompt.
VESK_FUNC(ovl0_func_8011B3C8) {
    uint32_t dl = reg_u32(ctx, a0);
    if (ld_u32(rdram, table_ready) == 0) {
        st_u32(rdram, table_ready, 1);
        st_u32(rdram, table_done, sub32(1, ld_u32(rdram, entry_ran)));
    }
    call(rdram, ctx, ovl0_func_8012B474, {1024u, 1024u});
    call(rdram, ctx, ovl0_func_8012B4A4, {200u, 200u, 200u, 255u});
    StackFrame sf(ctx, 0x40);
    const uint32_t buf = sf.at(0x20), dialog_result = sf.at(0x38);
    if (const uint32_t table = frontend::score_table(rdram)) {
        for (uint32_t i = 0; i < 5; ++i) {
            const uint32_t y = 80 + 20 * i;
            call(rdram, ctx, ovl0_func_8012A300, {name_copy(rdram, ctx, sf, table + 8 * i + 4), 80u, y, 2u});
            call(rdram, ctx, func_8004A130, {buf, number_format, ld_u32(rdram, table + 8 * i)});
            call(rdram, ctx, ovl0_func_8012A300, {buf, 200u, y, 2u});
        }
    }
    call(rdram, ctx, ovl0_func_801175D0, {button_a, 32u, 210u});
    call(rdram, ctx, ovl0_func_801175D0, {button_b, 278u, 210u});
    uint32_t p = call_u32(rdram, ctx, ovl0_func_80126188, {0u});
    if (ld_u32(rdram, table_done) == 0) {
        call(rdram, ctx, ovl0_func_8012B960, {58u, 52u, 215u, 1u});
        frontend::queue_prompt_right(rdram, ctx, 59);
        if ((p & button_a) || ld_u32(rdram, table_dialog) != 0) {
            st_u8(rdram, dialog_result, 0);
            dl = call_u32(rdram, ctx, ovl0_func_80123518, {dl, dialog_result});
            st_u32(rdram, table_dialog, 1);
            const uint32_t r = ld_u8(rdram, dialog_result);
            if ((r == 1 && call_u32(rdram, ctx, ovl0_func_80120CC4, {}) == 0) || r == 3) {
                st_u32(rdram, table_dialog, 0);
                st_u32(rdram, table_done, 1);
            }
        } else if (p & button_b) {
            st_u32(rdram, table_done, 1);
        }
        if (ld_u32(rdram, table_done) == 0) {
            ret_u32(ctx, dl);
            return;
        }
        p = 0;
    }
    call(rdram, ctx, ovl0_func_8012B960, {74u, 52u, 215u, 1u});
    frontend::queue_prompt_right(rdram, ctx, 73);
    if (p & button_a)
        st_s16(rdram, MenuState::next_page, -1);
    else if (p & button_b)
        st_s16(rdram, MenuState::next_page, 8);
    ret_u32(ctx, dl);
}
