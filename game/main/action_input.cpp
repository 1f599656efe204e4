// Player action input: per player, 23 bindings turn the pad's buttons and
// stick into a pressed byte and a value byte per action.
#include "records/engine.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t bindings = 0x800C0500;     // 23 x 16 bytes per player
constexpr uint32_t actions = 0x800C0AD0;      // 23 x 4 bytes per player
constexpr uint32_t prev_buttons = 0x800C0AC0; // one word per player
constexpr uint32_t invert_y = 0x8006A1DC;
constexpr uint32_t count = 23;

constexpr uint32_t src_stick_x = 64;
constexpr uint32_t src_stick_y = 128;

uint32_t binding(uint32_t player, uint32_t k) { return bindings + 368 * player + 16 * k; }
uint32_t action(uint32_t player, uint32_t k) { return actions + 92 * player + 4 * k; }

// A dead zone of 8, then twice the excess, capped at 127.
int32_t analog_value(int32_t r) {
    int32_t mag = r < 0 ? -r : r;
    int32_t n = mag >= 9 ? mag - 8 : 0;
    n *= 2;
    if (n > 127) n = 127;
    return r < 0 ? -n : n;
}

} // namespace

// Load a control layout: a0 23 layout entries, a1 player.
VESK_FUNC(func_80034564) {
    uint32_t layout = reg_u32(ctx, a0), player = reg_u32(ctx, a1);
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t b = binding(player, k), e = layout + 12 * k;
        st_u32(rdram, b, ld_u32(rdram, e));
        uint32_t pressed = action(player, ld_u8(rdram, e + 4));
        st_u32(rdram, b + 4, pressed);
        st_u32(rdram, b + 8, pressed + 1);
        st_u8(rdram, b + 12, ld_u8(rdram, e + 5));
    }
}

// Number the actions of all four players from a0.
VESK_FUNC(func_800344B4) {
    uint32_t first = reg_u32(ctx, a0);
    for (uint32_t player = 0; player < 4; ++player)
        for (uint32_t k = 0; k < count; ++k) st_u16(rdram, action(player, k) + 2, static_cast<uint16_t>(first + k));
}

// Update player a0's actions from its pad.
VESK_FUNC(func_80034360) {
    uint32_t player = reg_u32(ctx, a0);
    uint32_t pad = engine::pad_data + 6 * player;
    uint32_t held = ld_u16(rdram, pad);
    uint32_t fresh = held & ~ld_u32(rdram, prev_buttons + 4 * player);
    st_u32(rdram, prev_buttons + 4 * player, held);
    // A binding reading neither stick axis repeats the previous analog value
    // of this update (0 before the first).
    int32_t last = 0;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t b = binding(player, k);
        uint32_t source = ld_u32(rdram, b);
        if (ld_u8(rdram, b + 12) == 0) {
            st_u8(rdram, ld_u32(rdram, b + 4), (source & fresh) ? 127 : 0);
            st_u8(rdram, ld_u32(rdram, b + 8), (source & held) ? 127 : 0);
            continue;
        }
        int32_t r = last;
        if (source == src_stick_x) {
            r = ld_s8(rdram, pad + 2);
        } else if (source == src_stick_y) {
            r = ld_s8(rdram, pad + 3);
            if (ld_u8(rdram, invert_y + player) != 0) r = -r;
        }
        last = analog_value(r);
        st_u8(rdram, ld_u32(rdram, b + 8), static_cast<uint8_t>(last));
    }
}

// a0 player, a1 binding index, a3 word for the binding's source; v0 = the
// action code of action entry a1, or -1 for an index out of range.
VESK_FUNC(func_800344F0) {
    uint32_t player = reg_u32(ctx, a0);
    int32_t k = reg_s32(ctx, a1);
    if (k < 0 || k >= static_cast<int32_t>(count)) {
        ret_s32(ctx, -1);
        return;
    }
    st_u32(rdram, reg_u32(ctx, a3), ld_u32(rdram, binding(player, static_cast<uint32_t>(k))));
    ret_u32(ctx, ld_u16(rdram, action(player, static_cast<uint32_t>(k)) + 2));
}
