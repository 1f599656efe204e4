// The animated craft: a pilot outside a craft, with three handling regimes
// copied from its class and driving inputs in its node's physics body. The
// life cycle, steering, speed, aim and the small virtual operations.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "main/math_common.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t vtable_value = 0x80118F88;
constexpr uint32_t mode = 0x1A0;      // s32 mode phase 0..3
constexpr uint32_t body_word = 0x1A8; // u32 PhysBody
constexpr uint32_t hurt_time = 0x1BC; // f32
[[maybe_unused]] constexpr uint32_t block1 = 0x1C0, block2 = 0x1F4, block3 = 0x228; // HandlingBlock, 13 x f32
constexpr uint32_t class_blocks = 0xFC;                           // three blocks of the class record
constexpr uint32_t block_words = 13;

namespace body {
constexpr uint32_t entry = 0x00;   // u32
constexpr uint32_t turn = 0xC4;    // f32
constexpr uint32_t aim = 0xC8;     // f32
constexpr uint32_t forward = 0xD0; // f32
constexpr uint32_t flags = 0x104;  // u32
constexpr uint32_t owner = 0x10C;  // u32
} // namespace body

constexpr uint32_t const_query = 0x801190FC, aim_scale = 0x801190F8;
constexpr uint32_t dir_scale = 0x80119100, dir_scale_zero = 0x80119104;
constexpr uint32_t turn_scale = 0x80119108, turn_lo = 0x8011910C, turn_hi = 0x80119110;
constexpr uint32_t fwd_scale = 0x80119114, fwd_lo = 0x80119118, fwd_hi = 0x8011911C;
constexpr uint32_t speed_lo = 0x80119120, speed_hi = 0x80119124, reverse_lo = 0x80119128, reverse_hi = 0x8011912C;

float clamp(uint8_t* rdram, float v, uint32_t lo, uint32_t hi) {
    const float l = ld_f32(rdram, lo), h = ld_f32(rdram, hi);
    if (v < l) return l;
    if (v > h) return h;
    return v;
}

uint32_t body_of(uint8_t* rdram, uint32_t o) { return ld_u32(rdram, o + body_word); }

} // namespace

// Steer toward a ground-plane direction. Without a body there is nothing to steer.
VESK_FUNC(ovl1_func_80172EA4) {
    const uint32_t o = reg_u32(ctx, a0);
    const float x = reg_f32_bits(ctx, a1), z = reg_f32_bits(ctx, a2);
    const uint32_t b = body_of(rdram, o);
    if (b == 0) return;
    const float l = x * x + z * z;
    const float s = l != 0.0f ? ld_f32(rdram, dir_scale) / gmath::sqrt_of(rdram, ctx, l) : ld_f32(rdram, dir_scale_zero);
    const float xs = x * s, zs = z * s;
    const uint32_t node = ld_u32(rdram, o + GameObj::node);
    const float r0x = ld_f32(rdram, node + 0x18), r0z = ld_f32(rdram, node + 0x20);
    const float r2x = ld_f32(rdram, node + 0x30), r2z = ld_f32(rdram, node + 0x38);
    st_f32(rdram, b + body::turn, clamp(rdram, ld_f32(rdram, turn_scale) * (r0x * xs + r0z * zs), turn_lo, turn_hi));
    st_f32(rdram, b + body::forward, clamp(rdram, ld_f32(rdram, fwd_scale) * (r2x * xs + r2z * zs), fwd_lo, fwd_hi));
}

// Set speed: a share of the forward or the reverse top speed of block 2.
VESK_FUNC(ovl1_func_80172FDC) {
    const uint32_t o = reg_u32(ctx, a0);
    const float v = reg_f32_bits(ctx, a1);
    const uint32_t b = body_of(rdram, o);
    if (b == 0) return;
    const float f = v > 0.0f ? clamp(rdram, v / ld_f32(rdram, o + block2 + 0x14), speed_lo, speed_hi)
                             : clamp(rdram, v / ld_f32(rdram, o + block2 + 0x18), reverse_lo, reverse_hi);
    st_f32(rdram, b + body::forward, f);
}

// Load state: the hurt-sound time, then the craft's state.
VESK_FUNC(ovl1_func_80173068) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    if (call_u32(rdram, ctx, ovl1_func_80198120, {stream, o + hurt_time, 4u}) == 0) {
        ret_u32(ctx, 0);
        return;
    }
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8018733C, {o, stream}));
}

VESK_FUNC(ovl1_func_801730B4) { ovl1_func_8018738C(rdram, ctx); }

VESK_FUNC(ovl1_func_801730D0) { ovl1_func_801873A8(rdram, ctx); }

VESK_FUNC(ovl1_func_801730EC) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + GameObj::vtable, vtable_value);
    call(rdram, ctx, ovl1_func_80184460, {o, 0u});
    if ((flags & 1) != 0) call(rdram, ctx, ovl1_func_801703C4, {o});
}

VESK_FUNC(ovl1_func_80173140) {
    const uint32_t node = reg_u32(ctx, a1), cls = reg_u32(ctx, a2);
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_80184120, {reg_u32(ctx, a0), node, cls, reg_u32(ctx, a3)});
    st_u32(rdram, o + GameObj::vtable, vtable_value);
    st_s32(rdram, o + mode, 0);
    st_f32(rdram, o + hurt_time, 0.0f);
    st_u16(rdram, o + GameObj::crew, ld_u16(rdram, node + SceneNode::class_id));
    const uint32_t b = call_u32(rdram, ctx, ovl1_func_80129718, {node}) != 0 ? ld_u32(rdram, node + SceneNode::kind_data) : 0;
    st_u32(rdram, o + body_word, b);
    if (b != 0) {
        st_u32(rdram, b + body::entry, ld_u32(rdram, o + GameObj::entry));
        st_u32(rdram, b + body::owner, o);
        st_u32(rdram, node + SceneNode::object, o);
    }
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t i = 0; i < block_words; ++i)
            st_u32(rdram, o + block1 + 0x34 * k + 4 * i, ld_u32(rdram, cls + class_blocks + 0x34 * k + 4 * i));
    ret_u32(ctx, o);
}

// Aim weapons: every fitted weapon's node turned about X by the aim input,
// its position kept. Without a body or a WeaponSlotSet nothing turns.
VESK_FUNC(ovl1_func_80172BF0) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t b = body_of(rdram, o), set = ld_u32(rdram, o + GameObj::weapons);
    if (b == 0 || set == 0) return;
    const uint32_t node = ld_u32(rdram, o + GameObj::node);
    const float k = ld_f32(rdram, aim_scale) * ld_f32(rdram, b + body::aim);
    const float angle = (ld_u32(rdram, node + SceneNode::flags) & SceneNode::flag_player) != 0
                            ? ld_f32(rdram, node + 0x34) - k
                            : gmath::neg(k);
    StackFrame frame(ctx, 0x48);
    const uint32_t t = frame.at(0x18);
    call(rdram, ctx, func_80032358, {t, angle});
    const uint32_t fitted = ld_u32(rdram, set + WeaponSlotSet::fitted);
    for (uint32_t i = 0; i < WeaponSlotSet::mounts; ++i) {
        const uint32_t w = ld_u32(rdram, set + WeaponSlotSet::weapons + 4 * i);
        if ((fitted & (1u << i)) == 0 || w == 0) continue;
        const uint32_t wn = ld_u32(rdram, w + 8);
        uint32_t keep[3];
        for (uint32_t j = 0; j < 3; ++j) keep[j] = ld_u32(rdram, wn + SceneNode::position + 4 * j);
        for (uint32_t j = 0; j < 12; ++j) st_u32(rdram, wn + SceneNode::local + 4 * j, ld_u32(rdram, t + 4 * j));
        for (uint32_t j = 0; j < 3; ++j) st_u32(rdram, wn + SceneNode::position + 4 * j, keep[j]);
    }
}

// Scale handling: blocks 1 and 2 from the class times f, but for words 2..4.
VESK_FUNC(ovl1_func_80172D14) {
    const uint32_t o = reg_u32(ctx, a0);
    const float f = reg_f32_bits(ctx, a1);
    const uint32_t cls = ld_u32(rdram, o + GameObj::class_info);
    for (uint32_t k = 0; k < 2; ++k) {
        for (uint32_t i = 0; i < block_words; ++i) {
            if (i >= 2 && i <= 4) continue;
            st_f32(rdram, o + block1 + 0x34 * k + 4 * i, ld_f32(rdram, cls + class_blocks + 0x34 * k + 4 * i) * f);
        }
    }
}

VESK_FUNC(ovl1_func_80172E10) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8012917C, {ld_u32(rdram, o + GameObj::node), SceneNode::flag_destroyed});
    if (const uint32_t b = body_of(rdram, o); b != 0) st_u32(rdram, b + body::flags, ld_u32(rdram, b + body::flags) | 0x20);
    objects::virtual_call(rdram, ctx, o, GameObj::vtable, GameObj::slot_remove);
}

VESK_FUNC(ovl1_func_80172E60) {
    const uint32_t o = reg_u32(ctx, a0);
    const uint32_t b = body_of(rdram, o);
    const bool falling = b != 0 && (ld_u32(rdram, b + body::flags) & 0x4) != 0;
    st_u8(rdram, ld_u32(rdram, o + GameObj::node) + SceneNode::mode, falling ? 3 : 0);
}

VESK_FUNC(ovl1_func_80172E8C) { ret_f32(ctx, ld_f32(rdram, const_query)); }

VESK_FUNC(ovl1_func_80172E9C) { ret_u32(ctx, 1); }

// Body callbacks of the node kinds that carry one.
VESK_FUNC(ovl1_func_8017342C) {
    const uint32_t b = reg_u32(ctx, a0);
    const uint32_t owner = ld_u32(rdram, b + body::owner);
    if (owner != 0) objects::virtual_call(rdram, ctx, owner, GameObj::vtable, GameObj::slot_destructor, {3u});
    st_u32(rdram, b + body::owner, 0);
    call(rdram, ctx, ovl1_func_8012A2C8, {b});
}

VESK_FUNC(ovl1_func_80173478) {
    ovl1_func_8012A1E0(rdram, ctx);
    const uint32_t b = reg_u32(ctx, v0);
    st_u32(rdram, b + body::owner, 0);
    ret_u32(ctx, b);
}
