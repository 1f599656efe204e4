// The command HUD's controller reading into its one-frame input flags, the
// wake-up test, the caption box, the per-frame pruning of its handle lists
// and the two level-time resets.
#include "translated_functions.h"

#include "records/engine.h"
#include "records/hud.h"
#include "records/objects.h"

namespace {

using C = CommandHud;
using F = HudInputFlags;
constexpr uint32_t actions = 0x800C0AD0;      // player 0's action states, 4 bytes each
constexpr uint32_t tick_count = FrameState::at + FrameState::ticks;
constexpr uint32_t countdown = 0x801C08C8;    // s32 frames the panel stays awake
constexpr uint32_t held_tick = 0x801C08CC;    // s32
constexpr uint32_t pressed_tick = 0x801C08D0; // s32
constexpr uint32_t class_lists = 0x801C0698;  // 10 x 52 bytes
constexpr uint32_t class_list_values = 0x801C08A0; // s32[10]
constexpr uint32_t rebuild_delay = 0x80117EB4; // f32
constexpr uint32_t hold_action = 22;

bool pressed(uint8_t* rdram, uint32_t a) { return ld_s8(rdram, actions + 4 * a) > 0; }
bool held(uint8_t* rdram, uint32_t a) { return ld_s8(rdram, actions + 4 * a + 1) > 0; }
void raise(uint8_t* rdram, uint32_t flag) { st_u8(rdram, F::at + flag, 1); }

// Keeps the handles that still resolve, in order; the count is bounded by the list's room.
void prune(uint8_t* rdram, CpuContext* ctx, uint32_t list, uint32_t count_at, uint32_t capacity) {
    int32_t n = ld_s32(rdram, count_at);
    if (n < 0) n = 0;
    if (n > static_cast<int32_t>(capacity)) n = static_cast<int32_t>(capacity);
    uint32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t h = ld_u32(rdram, list + 4 * static_cast<uint32_t>(i));
        if (call_u32(rdram, ctx, ovl1_func_80170358, {h}) == 0) continue;
        st_u32(rdram, list + 4 * kept, h);
        ++kept;
    }
    st_u32(rdram, count_at, kept);
}

} // namespace

// Second entry: sets s3 and runs the body below.
VESK_FUNC(ovl1_func_8015B91C) {
    set_reg(ctx, s3, add32(reg_u32(ctx, t3), 0x6700));
    ovl1_func_8015B920(rdram, ctx);
}

// Clears the one-frame input flags (the pointer bytes +0x24, +0x25 and +0x27 stay).
VESK_FUNC(ovl1_func_8015B920) {
    const uint32_t order[] = {0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x21, 0x20, 0x22, 0x23, 0x26,
                              0x32, 0x33, 0x30, 0x31, 0x0D, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                              0x19, 0x10};
    for (uint32_t b : order) st_u8(rdram, F::at + b, 0);
}

// Wake-up: a press of one of the panel's actions keeps it visible for 300 frames.
VESK_FUNC(ovl1_func_8015B99C) {
    for (uint32_t a : {13u, 12u, 14u, 22u, 15u}) {
        if (pressed(rdram, a)) {
            st_s32(rdram, countdown, 300);
            return;
        }
    }
}

// Input reading: rows, activation, back, and the short and long holds of action 22.
VESK_FUNC(ovl1_func_8015BA44) {
    const uint32_t hud = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8015B920);
    if (pressed(rdram, 13)) raise(rdram, F::next_row);
    if (pressed(rdram, 12)) raise(rdram, F::previous_row);
    if (pressed(rdram, 14)) raise(rdram, F::activate);
    if (pressed(rdram, 15)) raise(rdram, F::back);
    const int32_t now = ld_s32(rdram, tick_count);
    if (pressed(rdram, hold_action)) st_s32(rdram, pressed_tick, now);
    if (held(rdram, hold_action)) {
        st_s32(rdram, held_tick, now);
    } else {
        const int32_t last = ld_s32(rdram, held_tick);
        if (last != 0 && static_cast<int32_t>(sub32(last, ld_u32(rdram, pressed_tick))) <= 19)
            raise(rdram, F::command_a);
        st_s32(rdram, held_tick, 0);
    }
    if (ld_u8(rdram, F::at + F::activate) != 0 &&
        static_cast<int32_t>(sub32(ld_u32(rdram, held_tick), ld_u32(rdram, pressed_tick))) >= 21 &&
        ld_s32(rdram, hud + C::history_depth) == 0) {
        raise(rdram, F::add_modifier);
        st_s32(rdram, held_tick, 0);
    }
}

// The caption box while its timer runs: a blue box, a white frame, the text in yellow.
VESK_FUNC(ovl1_func_8015BBDC) {
    const uint32_t hud = reg_u32(ctx, a0);
    const uint32_t timer = ld_u32(rdram, hud + C::caption_timer);
    if (timer == 0) return;
    st_u32(rdram, hud + C::caption_timer, timer - 1);
    const int32_t x0 = ld_s32(rdram, hud + C::caption_box), y0 = ld_s32(rdram, hud + C::caption_box + 4);
    const int32_t x1 = ld_s32(rdram, hud + C::caption_box + 8), y1 = ld_s32(rdram, hud + C::caption_box + 12);
    const uint32_t alpha = 0x54;
    call(rdram, ctx, ovl1_func_8012AF20, {x0, y0, x1, y1, 0x0000FFu, alpha});
    call(rdram, ctx, ovl1_func_8012AEE0, {x0 - 1, y0 - 1, x1 + 1, y0 - 1, 0xFFFFFFu, alpha});
    call(rdram, ctx, ovl1_func_8012AEE0, {x0 - 1, y0 - 1, x0 - 1, y1 + 2, 0xFFFFFFu, alpha});
    call(rdram, ctx, ovl1_func_8012AEE0, {x0 - 1, y1 + 1, x1 + 1, y1 + 1, 0xFFFFFFu, alpha});
    call(rdram, ctx, ovl1_func_8012AEE0, {x1 + 1, y0 - 1, x1 + 1, y1 + 1, 0xFFFFFFu, alpha});
    call(rdram, ctx, func_800341B4, {255u, 255u, 0u, 255u});
    const int32_t text = ld_s32(rdram, hud + C::caption_text);
    if (text != -1) call(rdram, ctx, func_80033EA0, {text, x0 + 1, y0 + 1, 0u});
}

// List reset: selection, groups and listed units empty; the class lists read again.
VESK_FUNC(ovl1_func_8015BD30) {
    const uint32_t hud = reg_u32(ctx, a0);
    st_s32(rdram, hud + C::count, 0);
    st_u32(rdram, hud + C::rebuild_time, ld_u32(rdram, rebuild_delay));
    for (uint32_t g = 0; g < 4; ++g) st_s32(rdram, hud + C::group_counts + 4 * g, 0);
    call(rdram, ctx, func_8002A0FC, {hud + C::groups, 0u, 0x5A0u});
    st_s32(rdram, hud + C::listed_count, 0);
    st_s32(rdram, hud + C::frame_page, -1);
    st_s32(rdram, hud + C::frame_count, 0);
    st_s32(rdram, hud + C::history_depth, 0);
    StackFrame frame(ctx, 0x30);
    const uint32_t cursor = frame.at(0x18), value = frame.at(0x20);
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t entry = class_lists + 52 * i;
        if (ld_u32(rdram, entry) == 0) continue;
        call(rdram, ctx, ovl1_func_801744D0, {cursor, static_cast<uint32_t>(ld_u16(rdram, entry + 2))});
        // The class's own value (the game tests a stack byte nothing writes here).
        st_u32(rdram, entry + 0x30, ld_u32(rdram, class_list_values + 4 * i));
        st_u32(rdram, entry + 0x04, 0);
        for (uint32_t k = 0; k < 10; ++k) {
            call(rdram, ctx, ovl1_func_80174230, {cursor, 172 + k, value, 0u});
            const uint32_t id = ld_u16(rdram, value);
            st_u32(rdram, entry + 0x08 + 4 * k, id != 0 ? call_u32(rdram, ctx, ovl1_func_8017BA04, {id}) : 0);
        }
        call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    }
}

// Page reset: rows, targets, pages and masks; the groups' handles re-resolved; the
// entry masks from the team's first units.
VESK_FUNC(ovl1_func_8015BEA4) {
    const uint32_t hud = reg_u32(ctx, a0);
    for (uint32_t w = 0; w < 30; ++w) st_u32(rdram, hud + C::lines + 4 * w, 0);
    st_s32(rdram, hud + C::target_a, 27);
    st_s32(rdram, hud + C::target_b, 27);
    st_s32(rdram, hud + C::highlight_row, -1);
    st_s32(rdram, hud + C::page, -1);
    st_s32(rdram, hud + C::minus_one, -1);
    for (uint32_t o = 4; o < PointerTarget::size; o += 4) {
        st_u32(rdram, hud + C::target_a + o, 0);
        st_u32(rdram, hud + C::target_b + o, 0);
    }
    for (uint32_t f : {C::sensor_counter, C::highlight_pos, C::highlight_mode, 0x850u, C::history_depth,
                       C::usable_mask, C::selected_mask, C::hit_mask})
        st_u32(rdram, hud + f, 0);
    st_u32(rdram, hud + C::ever_mask, 15);
    st_u32(rdram, hud + C::hold, 0);
    st_u32(rdram, hud + C::back_held, 0);
    for (uint32_t i = 0; i < 4 * C::capacity; ++i) {
        const uint32_t at = hud + C::groups + 4 * i;
        st_u32(rdram, at, call_u32(rdram, ctx, ovl1_func_80197F80, {ld_u32(rdram, at)}));
    }
    st_u32(rdram, hud + C::command, 0);
    st_s32(rdram, hud + C::page_kind, 2);
    uint32_t team = ld_u32(rdram, ObjPool::player_team_rec);
    if (team == 0) team = call_u32(rdram, ctx, ovl1_func_801B4A40, {1u});
    auto unit = [&](uint32_t i) { return call_u32(rdram, ctx, ovl1_func_801B4A14, {team, i}); };
    uint32_t mask = ld_u32(rdram, hud + C::ever_mask);
    const uint32_t first = unit(1);
    if (first != 0) {
        mask |= 0x10;
        const uint32_t cls = ld_u32(rdram, first + 0x70);
        for (uint32_t j = 0; j < 9; ++j) {
            const uint32_t r = ld_u32(rdram, cls + 0x168 + 4 * j);
            if (r == 0) continue;
            const uint8_t category = ld_u8(rdram, r + 0x18);
            if (category == 17) mask |= 0x180;
            if (category == 20) mask |= 0x20;
            if (category == 11) mask |= 0x40;
        }
    }
    st_u32(rdram, hud + C::ever_mask, mask);
    if (unit(2) != 0) st_u32(rdram, hud + C::ever_mask, ld_u32(rdram, hud + C::ever_mask) | 0x20);
    if (unit(3) != 0) st_u32(rdram, hud + C::ever_mask, ld_u32(rdram, hud + C::ever_mask) | 0x40);
    if (unit(4) != 0) st_u32(rdram, hud + C::ever_mask, ld_u32(rdram, hud + C::ever_mask) | 0x180);
    call(rdram, ctx, ovl1_func_8015AE14);
}

// Pruning: handles that no longer resolve leave the selection, the groups and the listed units.
VESK_FUNC(ovl1_func_8015C120) {
    const uint32_t hud = reg_u32(ctx, a0);
    prune(rdram, ctx, hud + C::selection, hud + C::count, C::capacity);
    for (uint32_t g = 0; g < 4; ++g)
        prune(rdram, ctx, hud + C::groups + C::group_size * g, hud + C::group_counts + 4 * g, C::capacity);
    prune(rdram, ctx, hud + C::listed, hud + C::listed_count, 10);
}
