// The multiplayer set-up pages: four players, or two sides, join with START,
// choose their craft beside its rating gauges and declare themselves ready.
#include <iterator>

#include "frontend/display_lists.h"
#include "records/frontend.h"
#include "records/graphics.h"
#include "records/session.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t camera_target = 0x802229F8, setup_preset = 0x8012E1D8;
constexpr uint32_t button_a = 0x8000, button_b = 0x4000, button_start = 0x1000;
constexpr uint32_t d_right = 0x0100, d_left = 0x0200;
constexpr int32_t last_craft = 10;

// Craft tables.
constexpr uint32_t craft_graphics = 0x8012C49C, craft_codes = 0x8012C4C8, craft_bases = 0x8012D91C;
constexpr uint32_t craft_right_x = 0x8012D9AC, craft_lower_y = 0x8012D9D8, craft_ratings = 0x8012DA0C;

// Screen positions, four entries each.
constexpr uint32_t label_x = 0x8012D8D8, label_y = 0x8012D8E8, prompt_x = 0x8012D8F8, prompt_y = 0x8012D908;
constexpr uint32_t gauge_x = 0x8012DA30, gauge_y = 0x8012DA40;

struct Placement {
    [[maybe_unused]] static constexpr uint32_t x = 0, y = 4, z = 8, roll = 12, pitch = 16, heading = 20, scale = 24, size = 28;
};

uint32_t low_half(uint8_t* rdram, uint32_t table, uint32_t i) {
    return static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, table + 4 * i + 2)));
}

uint32_t current_page(uint8_t* rdram) {
    return MenuPage::of(static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, MenuState::page))));
}

void to_back_page(uint8_t* rdram) {
    st_s16(rdram, MenuState::next_page, ld_s16(rdram, current_page(rdram) + MenuPage::back));
}

void to_first_target(uint8_t* rdram) {
    st_s16(rdram, MenuState::next_page, ld_s16(rdram, current_page(rdram) + MenuPage::targets));
}

uint32_t craft_at(int32_t craft, uint32_t table, uint32_t size) {
    return add32(table, mul32(size, static_cast<uint32_t>(craft)));
}

uint16_t craft_code(uint8_t* rdram, int32_t craft) { return ld_u16(rdram, craft_at(craft, craft_codes, 4) + 2); }

int32_t next_craft(int32_t c) { return c >= last_craft ? 0 : c + 1; }
int32_t previous_craft(int32_t c) { return c <= 0 ? last_craft : c - 1; }

bool right_pressed(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t pad) {
    return (p & d_right) || call_u32(rdram, ctx, ovl0_func_801262E4, {pad}) != 0;
}
bool left_pressed(uint8_t* rdram, CpuContext* ctx, uint32_t p, uint32_t pad) {
    return (p & d_left) || call_u32(rdram, ctx, ovl0_func_80126274, {pad}) != 0;
}

void colour(uint8_t* rdram, CpuContext* ctx, uint32_t r, uint32_t g, uint32_t b) {
    call(rdram, ctx, ovl0_func_8012B4A4, {r, g, b, 255u});
}

// Camera, text state and the common graphics segments of both pages.
uint32_t page_setup(uint8_t* rdram, CpuContext* ctx, uint32_t dl) {
    st_u8(rdram, Session::camera_flag, 3);
    call(rdram, ctx, ovl0_func_80126474, {camera_target, setup_preset});
    call(rdram, ctx, ovl0_func_8012B474, {1024u, 1024u});
    return dl;
}

uint32_t common_commands(uint8_t* rdram, uint32_t dl) {
    frontend::ListWriter w{rdram, dl};
    for (uint32_t c : {0u, 1u, 4u, 5u})
        w.cmd(ld_u32(rdram, GfxBanks::commands + 8 * c), ld_u32(rdram, GfxBanks::commands + 8 * c + 4));
    st_u8(rdram, ModelDraw::category, 0);
    return w.p;
}

// The placement of a craft: its base scale and position, the given pitch
// and roll, the page's model depth.
void place_craft(uint8_t* rdram, CpuContext* ctx, uint32_t place, int32_t craft, uint32_t pitch, uint32_t roll,
                 uint32_t depth) {
    call(rdram, ctx, ovl0_func_80113BA8, {place});
    const uint32_t base = craft_at(craft, craft_bases, 12);
    st_u32(rdram, place + Placement::pitch, pitch);
    st_u32(rdram, place + Placement::roll, roll);
    st_u32(rdram, place + Placement::scale, ld_u32(rdram, base));
    st_u32(rdram, place + Placement::x, ld_u32(rdram, base + 4));
    st_u32(rdram, place + Placement::y, ld_u32(rdram, base + 8));
    st_u32(rdram, place + Placement::z, ld_u32(rdram, depth));
}

void add_f32(uint8_t* rdram, uint32_t at, float v) { st_f32(rdram, at, ld_f32(rdram, at) + v); }

uint32_t draw_craft(uint8_t* rdram, CpuContext* ctx, uint32_t dl, int32_t craft, uint32_t place, uint32_t gx,
                    uint32_t gy) {
    dl = call_u32(rdram, ctx, ovl0_func_8011F6F0, {dl, ld_u32(rdram, craft_at(craft, craft_graphics, 4)), place});
    const uint32_t r = craft_at(craft, craft_ratings, 3);
    call(rdram, ctx, ovl0_func_8011DD04, {gx, gy, ld_u8(rdram, r), ld_u8(rdram, r + 1), ld_u8(rdram, r + 2)});
    return dl;
}

// Text 83 and, 6 pixels after its end, the label.
void queue_label(uint8_t* rdram, CpuContext* ctx, uint32_t x, uint32_t y, uint32_t label) {
    colour(rdram, ctx, 200, 200, 200);
    call(rdram, ctx, ovl0_func_8012B960, {83u, x, y, 1u});
    const uint32_t w = call_u32(rdram, ctx, ovl0_func_8012B6FC, {83u, 1u});
    call(rdram, ctx, ovl0_func_8012B960, {label, add32(add32(x, w), 6), y, 1u});
}

// Four-player page.
constexpr uint32_t player_state = 0x8012DA64, player_craft = 0x8012DA54, player_angle = 0x8012DA90;
constexpr uint32_t player_label = 0x8012DA80, player_depth = 0x8012DA7C;

void clear_players(uint8_t* rdram) {
    for (uint32_t k = 0; k < 4; ++k) {
        st_u8(rdram, player_state + k, 0);
        st_s32(rdram, player_craft + 4 * k, 0);
    }
}

void start_four_player_game(uint8_t* rdram, uint32_t joined) {
    to_first_target(rdram);
    st_u8(rdram, Session::game_mode, 4);
    for (uint32_t k = 0; k < 4; ++k)
        st_u16(rdram, Session::craft_codes + 2 * k, craft_code(rdram, ld_s32(rdram, player_craft + 4 * k)));
    st_u8(rdram, Session::player_mask, 0);
    st_u8(rdram, Session::players, static_cast<uint8_t>(joined));
    for (uint32_t k = 0; k < 4; ++k)
        if (ld_u8(rdram, player_state + k) != 0)
            st_u8(rdram, Session::player_mask, static_cast<uint8_t>(ld_u8(rdram, Session::player_mask) | 1u << k));
    clear_players(rdram);
}

} // namespace

// Four-player set-up page.
VESK_FUNC(ovl0_func_8011C468) {
    uint32_t dl = reg_u32(ctx, a0);
    StackFrame sf(ctx, 0xA8);
    const uint32_t notice = sf.at(0x18), style = sf.at(0x1C), places = sf.at(0x28);
    uint32_t joined = 0, ready = 0;
    st_u32(rdram, notice, 0);
    page_setup(rdram, ctx, dl);
    for (uint32_t k = 0; k < 4; ++k)
        if (ld_u8(rdram, player_state + k) != 0) ++joined;
    colour(rdram, ctx, 200, 200, 200);
    dl = common_commands(rdram, dl);

    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t state = player_state + k, craft_word = player_craft + 4 * k, angle = player_angle + 4 * k;
        const uint32_t place = places + Placement::size * k;
        const int32_t craft = ld_s32(rdram, craft_word);
        place_craft(rdram, ctx, place, craft, ld_u32(rdram, angle), ld_u32(rdram, 0x80110930), player_depth);
        if (k == 1 || k == 3)
            st_f32(rdram, place + Placement::x,
                   ld_f32(rdram, place + Placement::x) + ld_f32(rdram, craft_at(craft, craft_right_x, 4)));
        if (k == 2 || k == 3)
            st_f32(rdram, place + Placement::y,
                   ld_f32(rdram, place + Placement::y) + ld_f32(rdram, craft_at(craft, craft_lower_y, 4)));
        add_f32(rdram, angle, ld_f32(rdram, 0x80110934));
        const uint32_t p = call_u32(rdram, ctx, ovl0_func_80126188, {k});
        if (k == 0 && ld_u8(rdram, state) != 2 && (p & button_b)) {
            clear_players(rdram);
            to_back_page(rdram);
            ret_u32(ctx, dl);
            return;
        }
        const uint32_t s = ld_u8(rdram, state);
        if (s == 0) {
            colour(rdram, ctx, 220, 220, 220);
            st_s16(rdram, style, 20);
            st_u8(rdram, style + 2, 0);
            st_u8(rdram, style + 3, 5);
            st_u8(rdram, style + 4, 0);
            const uint32_t x = low_half(rdram, prompt_x, k), y = low_half(rdram, prompt_y, k);
            call(rdram, ctx, ovl0_func_8012AF40, {81u, x, y, 1u, style, 0u});
            const uint32_t below = ld_u8(rdram, Session::choice) == 1 ? 20 : 35;
            call(rdram, ctx, ovl0_func_8012B960, {82u, x, add32(y, below), 1u});
            if (p & button_start) {
                st_u8(rdram, state, 1);
                call(rdram, ctx, func_80036CB4, {20u, 0u});
            }
        } else if (s == 1 || s == 2) {
            dl = draw_craft(rdram, ctx, dl, craft, place, ld_u32(rdram, gauge_x + 4 * k), ld_u32(rdram, gauge_y + 4 * k));
            if (s == 1) {
                if (right_pressed(rdram, ctx, p, k)) {
                    st_s32(rdram, craft_word, next_craft(craft));
                    st_u32(rdram, angle, ld_u32(rdram, 0x80110938));
                } else if (left_pressed(rdram, ctx, p, k)) {
                    st_s32(rdram, craft_word, previous_craft(craft));
                    st_u32(rdram, angle, ld_u32(rdram, 0x8011093C));
                }
                if (p & button_a) {
                    st_u8(rdram, state, 2);
                    call(rdram, ctx, func_80036CB4, {12u, 1u});
                }
            } else {
                ++ready;
                st_u32(rdram, angle, ld_u32(rdram, 0x80110940));
                if (p & button_b) {
                    --ready;
                    st_u8(rdram, state, 1);
                    call(rdram, ctx, func_80036CB4, {1u, 1u});
                }
                if (ready == joined) {
                    if (ready < 2) {
                        dl = call_u32(rdram, ctx, ovl0_func_801242F8, {dl, notice});
                        if (ld_u32(rdram, notice) != 0) {
                            st_u32(rdram, notice, 0);
                            st_u8(rdram, state, 1);
                        }
                    } else {
                        start_four_player_game(rdram, joined);
                        ret_u32(ctx, dl);
                        return;
                    }
                }
            }
        }
        queue_label(rdram, ctx, low_half(rdram, label_x, k), low_half(rdram, label_y, k),
                    ld_u32(rdram, player_label + 4 * k));
    }
    ret_u32(ctx, dl);
}

namespace {

// One gauge segment as a texture rectangle over its pixels.
void segment(frontend::ListWriter& w, int32_t x, int32_t y) {
    const uint32_t ulx = static_cast<uint32_t>(x) * 4 & 0xFFF, uly = static_cast<uint32_t>(y) * 4 & 0xFFF;
    const uint32_t lrx = static_cast<uint32_t>(x + 5) * 4 & 0xFFF, lry = static_cast<uint32_t>(y + 10) * 4 & 0xFFF;
    w.cmd(0xE4000000 | lrx << 12 | lry, ulx << 12 | uly);
    w.cmd(0xE1000000, 0x00000000);
    w.cmd(0xF1000000, 0x04000400);
}

} // namespace

// Rating gauges of a craft at (a0, a1): bottom a2, middle a3, top on the
// stack; six segments each, into the frame's second list.
VESK_FUNC(ovl0_func_8011DD04) {
    const int32_t x = reg_s32(ctx, a0), y = reg_s32(ctx, a1);
    // A gauge has six segments; a larger rating fills it.
    auto rating = [](uint32_t v) { return static_cast<int32_t>(v & 0xFF) > 6 ? 6 : static_cast<int32_t>(v & 0xFF); };
    const int32_t values[3] = {rating(arg_u32(rdram, ctx, 4)), rating(reg_u32(ctx, a3)), rating(reg_u32(ctx, a2))};
    const uint32_t frame = frontend::current_frame(rdram);
    frontend::ListWriter w{rdram, ld_u32(rdram, frame + FrameRecord::list_c_ptr)};
    w.cmd(0xE7000000, 0x00000000);
    w.cmd(0xFD900000, 0x8012DB58);
    w.cmd(0xF5900000, 0x07080200);
    w.cmd(0xE6000000, 0x00000000);
    w.cmd(0xF3000000, 0x0703F800);
    w.cmd(0xE7000000, 0x00000000);
    w.cmd(0xF5800200, 0x00080200);
    w.cmd(0xF2000000, 0x0003C03C);
    w.cmd(0xFA000000, 0x282828FF);
    for (int32_t g = 0; g < 3; ++g)
        for (int32_t i = values[g]; i < 6; ++i) segment(w, x + 6 * i, y + 20 * g);
    static constexpr uint32_t bright[3] = {0xC80A0AFF, 0x0AC80AFF, 0x0A0AC8FF};
    for (int32_t g = 0; g < 3; ++g) {
        w.cmd(0xFA000000, bright[g]);
        for (int32_t i = 0; i < values[g]; ++i) segment(w, x + 6 * i, y + 20 * g);
    }
    call(rdram, ctx, ovl0_func_8012B474, {1024u, 1024u});
    static constexpr uint32_t rgb[3][3] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}};
    for (uint32_t g = 0; g < 3; ++g) {
        call(rdram, ctx, ovl0_func_8012B4A4, {rgb[g][0], rgb[g][1], rgb[g][2], 255u});
        const uint32_t text = 84 + g;
        const uint32_t tx = call_u32(rdram, ctx, ovl0_func_8012BA1C, {text, x + 35, 0u});
        call(rdram, ctx, ovl0_func_8012B960, {text, tx, y + 11 + 20 * static_cast<int32_t>(g), 0u});
    }
    st_u32(rdram, frame + FrameRecord::list_c_ptr, w.p);
}

namespace {

// Two-side page.
constexpr uint32_t side_step = 0x8012DAA0, side_pad = 0x8012DACC, side_main = 0x8012DAA4;
constexpr uint32_t side_further = 0x8012DAAC, side_choosing = 0x8012DAC4;
constexpr uint32_t main_angle = 0x8012DAF4, further_angle = 0x8012DAFC, side_label = 0x8012DB04;
constexpr uint32_t step_strings = 0x8012DB14, side_depth = 0x8012DAF0, further_shift = 0x8012DA04;
constexpr uint32_t ready_step = 5;

void reset_sides(uint8_t* rdram) {
    for (uint32_t k = 0; k < 2; ++k) {
        st_u8(rdram, side_step + k, 0);
        st_s32(rdram, side_main + 4 * k, 0);
        st_s32(rdram, side_pad + 4 * k, -1);
    }
    st_s32(rdram, side_pad, 0);
}

uint32_t further_slot(uint32_t k, uint32_t j) { return side_further + 12 * k + 4 * j; }

// Subtracts the period from an angle past it.
void turn(uint8_t* rdram, uint32_t angle) {
    float a = ld_f32(rdram, angle) + ld_f32(rdram, 0x80110950);
    const float period = ld_f32(rdram, 0x80110954);
    if (a > period) a = a - period;
    st_f32(rdram, angle, a);
}

void lower_for_side_1(uint8_t* rdram, uint32_t k, uint32_t place, int32_t main) {
    if (k == 1)
        st_f32(rdram, place + Placement::y,
               ld_f32(rdram, place + Placement::y) + ld_f32(rdram, craft_at(main, craft_lower_y, 4)));
}

void start_two_side_game(uint8_t* rdram, uint32_t joined) {
    to_first_target(rdram);
    st_u8(rdram, Session::game_mode, 4);
    st_u8(rdram, Session::sub_mode, 3);
    for (uint32_t k = 0; k < 2; ++k)
        st_u16(rdram, Session::craft_codes + 2 * k, craft_code(rdram, ld_s32(rdram, side_main + 4 * k)));
    st_u8(rdram, Session::player_mask, 0);
    st_u8(rdram, Session::players, static_cast<uint8_t>(joined));
    if (ld_u8(rdram, side_step) != 0)
        st_u8(rdram, Session::player_mask, static_cast<uint8_t>(sll32(1, ld_u32(rdram, side_pad))));
    if (ld_u8(rdram, side_step + 1) != 0)
        st_u8(rdram, Session::player_mask,
              static_cast<uint8_t>(ld_u8(rdram, Session::player_mask) + sll32(1, ld_u32(rdram, side_pad + 4))));
    reset_sides(rdram);
    for (uint32_t k = 0; k < 2; ++k)
        for (uint32_t j = 0; j < 3; ++j)
            st_u16(rdram, Session::further_craft + 6 * k + 2 * j, craft_code(rdram, ld_s32(rdram, further_slot(k, j))));
}

// The side loop keeps its side in registers, and the inner entries start from
// them as a running call left them: s3 the side's step byte, s4 its controller
// word, s6 its main craft word, s7 its main angle, fp its further angle, s2 the
// side's new presses, s5 the display list. The side is s3's offset from the
// first step byte.
// Frame of 0x98 bytes: the notice result at 0x18, one placement per side from
// 0x20, the joined and ready counts at 0x58 and 0x5C, and s2-s7, fp and ra
// saved from 0x78.
struct SideFrame {
    static constexpr uint32_t size = 0x98, notice = 0x18, places = 0x20, joined = 0x58, ready = 0x5C, saved = 0x78;
};
constexpr int side_saved_regs[] = {s2, s3, s4, s5, s6, s7, fp, ra};

// Where in a side's turn the loop starts.
enum class From { join, turn, draw, case_1, case_2, case_3, case_4, case_5 };

void point_at_side(CpuContext* ctx, uint32_t k) {
    set_reg(ctx, s3, side_step + k);
    set_reg(ctx, s4, side_pad + 4 * k);
    set_reg(ctx, s6, side_main + 4 * k);
    set_reg(ctx, s7, main_angle + 4 * k);
    set_reg(ctx, fp, further_angle + 4 * k);
}

// v0 = the display list; the caller's registers and stack back.
void side_epilogue(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t f = reg_u32(ctx, sp);
    ret_u32(ctx, reg_u32(ctx, s5));
    for (uint32_t i = 0; i < std::size(side_saved_regs); ++i)
        set_reg(ctx, side_saved_regs[i], ld_u32(rdram, f + SideFrame::saved + 4 * i));
    set_reg(ctx, sp, add32(f, SideFrame::size));
}

// Side k's turn from `from`, the turns of the sides after it, then the
// epilogue. A side past the last (a stray s3 in an entry) runs no turn.
void side_loop(uint8_t* rdram, CpuContext* ctx, uint32_t k, From from) {
    const uint32_t f = reg_u32(ctx, sp);
    const uint32_t notice = f + SideFrame::notice, joined = f + SideFrame::joined, ready = f + SideFrame::ready;
    auto dl = [&] { return reg_u32(ctx, s5); };
    for (; k < 2; ++k, from = From::join) {
        if (from == From::join) point_at_side(ctx, k);
        const uint32_t step = reg_u32(ctx, s3), pad = reg_u32(ctx, s4), main_word = reg_u32(ctx, s6);
        const uint32_t angle = reg_u32(ctx, s7), angle_2 = reg_u32(ctx, fp);
        const uint32_t place = f + SideFrame::places + Placement::size * k;
        const uint32_t e_main = 2 * k, e_further = 2 * k + 1;
        // Joining: side 1 takes the last of controllers 2 to 4 pressing START.
        if (from == From::join && ld_u8(rdram, step) == 0) {
            if (ld_s32(rdram, pad) == -1) {
                for (uint32_t i = 1; i < 4; ++i)
                    if (call_u32(rdram, ctx, ovl0_func_80126188, {i}) & button_start) {
                        st_s32(rdram, pad, static_cast<int32_t>(i));
                        st_u8(rdram, step, 1);
                        call(rdram, ctx, func_80036CB4, {20u, 0u});
                    }
            } else if (call_u32(rdram, ctx, ovl0_func_80126188, {ld_u32(rdram, pad)}) & button_start) {
                st_u8(rdram, step, 1);
                call(rdram, ctx, func_80036CB4, {20u, 0u});
            }
        }
        if (from <= From::turn) {
            turn(rdram, angle);
            turn(rdram, angle_2);
            const int32_t main = ld_s32(rdram, main_word);
            place_craft(rdram, ctx, place, main, ld_u32(rdram, angle), ld_u32(rdram, 0x80110958), side_depth);
            lower_for_side_1(rdram, k, place, main);
            const int32_t c = ld_s32(rdram, pad);
            set_reg(ctx, s2, c == -1 ? 0 : call_u32(rdram, ctx, ovl0_func_80126188, {static_cast<uint32_t>(c)}));
            const uint32_t p = reg_u32(ctx, s2);
            if (k == 0 && ld_u8(rdram, step) < 2 && (p & button_b)) {
                reset_sides(rdram);
                to_back_page(rdram);
                return side_epilogue(rdram, ctx);
            }
            if (p & button_a) {
                if (ld_u8(rdram, step) != ready_step) st_u8(rdram, step, static_cast<uint8_t>(ld_u8(rdram, step) + 1));
                if (ld_u8(rdram, step) == ready_step) call(rdram, ctx, func_80036CB4, {12u, 1u});
            } else if ((p & button_b) && ld_u8(rdram, step) >= 2) {
                st_u8(rdram, step, static_cast<uint8_t>(ld_u8(rdram, step) - 1));
            }
        }

        const uint32_t p = reg_u32(ctx, s2);
        const uint32_t c = ld_u32(rdram, pad);
        uint32_t which = 0; // the case of the step switch, 0 for none
        if (from <= From::draw) {
            const uint32_t s = ld_u8(rdram, step);
            if (s == 0) {
                colour(rdram, ctx, 220, 220, 220);
                const uint32_t x = low_half(rdram, prompt_x, e_main), y = low_half(rdram, prompt_y, e_main);
                call(rdram, ctx, ovl0_func_8012B960, {81u, x, y, 1u});
                call(rdram, ctx, ovl0_func_8012B960, {82u, x, add32(y, 10), 1u});
            } else if (s <= ready_step) {
                const int32_t main = ld_s32(rdram, main_word);
                set_reg(ctx, s5, draw_craft(rdram, ctx, dl(), main, place, ld_u32(rdram, gauge_x + 4 * e_main),
                                            ld_u32(rdram, gauge_y + 4 * e_main)));
                if (s >= 2) {
                    const uint32_t idx = ld_u32(rdram, side_choosing + 4 * k);
                    const int32_t shown = ld_s32(rdram, add32(side_further + 12 * k, mul32(4, idx)));
                    place_craft(rdram, ctx, place, shown, ld_u32(rdram, angle), ld_u32(rdram, 0x8011095C), side_depth);
                    lower_for_side_1(rdram, k, place, main);
                }
                which = s;
            }
        } else {
            which = static_cast<uint32_t>(from) - static_cast<uint32_t>(From::case_1) + 1;
        }

        switch (which) {
        case 1: {
            const int32_t main = ld_s32(rdram, main_word);
            if (right_pressed(rdram, ctx, p, c)) {
                st_s32(rdram, main_word, next_craft(main));
                st_u32(rdram, angle, ld_u32(rdram, 0x80110974));
            } else if (left_pressed(rdram, ctx, p, c)) {
                st_s32(rdram, main_word, previous_craft(main));
                st_u32(rdram, angle, ld_u32(rdram, 0x80110978));
            }
            break;
        }
        case 2:
        case 3:
        case 4: {
            const uint32_t j = which - 2;
            colour(rdram, ctx, 200, 200, 200);
            const uint32_t x = low_half(rdram, label_x, e_further), y = low_half(rdram, label_y, e_further);
            call(rdram, ctx, ovl0_func_8012B960, {228u, x, y, 1u});
            const uint32_t w = call_u32(rdram, ctx, ovl0_func_8012B6FC, {228u, 1u});
            call(rdram, ctx, ovl0_func_8012A300, {ld_u32(rdram, step_strings + 4 * j), add32(add32(x, w), 6), y, 1u});
            static constexpr uint32_t main_angles[3] = {0x8011097C, 0x80110980, 0x8011098C};
            st_u32(rdram, angle, ld_u32(rdram, main_angles[j]));
            st_u32(rdram, side_choosing + 4 * k, j);
            st_f32(rdram, place + Placement::x, ld_f32(rdram, place + Placement::x) + ld_f32(rdram, further_shift));
            st_u32(rdram, place + Placement::pitch, ld_u32(rdram, angle_2));
            const uint32_t slot = further_slot(k, j);
            const int32_t further = ld_s32(rdram, slot);
            set_reg(ctx, s5, draw_craft(rdram, ctx, dl(), further, place, ld_u32(rdram, gauge_x + 4 * e_further),
                                        ld_u32(rdram, gauge_y + 4 * e_further)));
            if (right_pressed(rdram, ctx, p, c)) {
                st_s32(rdram, slot, next_craft(further));
                st_u32(rdram, angle_2, ld_u32(rdram, j == 1 ? 0x80110984 : 0x80110990));
            } else if (left_pressed(rdram, ctx, p, c)) {
                st_s32(rdram, slot, previous_craft(further));
                st_u32(rdram, angle_2, ld_u32(rdram, j == 1 ? 0x80110988 : 0x80110994));
            }
            break;
        }
        case 5:
            st_u32(rdram, ready, ld_u32(rdram, ready) + 1);
            st_u32(rdram, angle, ld_u32(rdram, 0x80110998));
            if (p & button_b) {
                st_u32(rdram, ready, ld_u32(rdram, ready) - 1);
                st_u8(rdram, step, 1);
                call(rdram, ctx, func_80036CB4, {1u, 1u});
            }
            if (ld_u32(rdram, ready) == ld_u32(rdram, joined)) {
                if (ld_u32(rdram, ready) < 2) {
                    call(rdram, ctx, ovl0_func_801264D4, {c});
                    set_reg(ctx, s5, call_u32(rdram, ctx, ovl0_func_801242F8, {dl(), notice}));
                    if (ld_u32(rdram, notice) != 0) {
                        st_u32(rdram, notice, 0);
                        st_u8(rdram, step, 4);
                    }
                } else {
                    start_two_side_game(rdram, ld_u32(rdram, joined));
                    return side_epilogue(rdram, ctx);
                }
            }
            break;
        default: break;
        }
        queue_label(rdram, ctx, low_half(rdram, label_x, e_main), low_half(rdram, label_y, e_main),
                    ld_u32(rdram, side_label + 4 * k));
    }
    side_epilogue(rdram, ctx);
}

// An inner entry: the loop from a point of the turn of the side s3 names.
void side_entry(uint8_t* rdram, CpuContext* ctx, From from) {
    side_loop(rdram, ctx, sub32(reg_u32(ctx, s3), side_step), from);
}

} // namespace

// Two-side set-up page: per side, join, main craft, three further craft, ready.
VESK_FUNC(ovl0_func_8011CC6C) {
    const uint32_t f = sub32(reg_u32(ctx, sp), SideFrame::size);
    for (uint32_t i = 0; i < std::size(side_saved_regs); ++i)
        st_u32(rdram, f + SideFrame::saved + 4 * i, reg_u32(ctx, side_saved_regs[i]));
    set_reg(ctx, sp, f);
    set_reg(ctx, s5, reg_u32(ctx, a0));
    const uint32_t joined = f + SideFrame::joined;
    st_u32(rdram, joined, 0);
    st_u32(rdram, f + SideFrame::ready, 0);
    st_u32(rdram, f + SideFrame::notice, 0);
    page_setup(rdram, ctx, reg_u32(ctx, s5));
    set_reg(ctx, s5, common_commands(rdram, reg_u32(ctx, s5)));
    for (uint32_t k = 0; k < 2; ++k)
        if (ld_u8(rdram, side_step + k) != 0) st_u32(rdram, joined, ld_u32(rdram, joined) + 1);
    side_loop(rdram, ctx, 0, From::join);
}

// Inner entries of the page, one per point of the side loop.
VESK_FUNC(ovl0_func_8011CE38) { side_entry(rdram, ctx, From::turn); }
VESK_FUNC(ovl0_func_8011D098) { side_entry(rdram, ctx, From::draw); }
VESK_FUNC(ovl0_func_8011D284) { side_entry(rdram, ctx, From::case_1); }
VESK_FUNC(ovl0_func_8011D330) { side_entry(rdram, ctx, From::case_2); }
VESK_FUNC(ovl0_func_8011D4BC) { side_entry(rdram, ctx, From::case_3); }
VESK_FUNC(ovl0_func_8011D6FC) { side_entry(rdram, ctx, From::case_4); }
VESK_FUNC(ovl0_func_8011D964) { side_entry(rdram, ctx, From::case_5); }
