// Contact events: the record a hit node's kind receives, filled from the source
// (ordnance and effects carry their own damage) or with an impact amount from
// the contact's speed along its direction.
#include "records/scene.h"
#include "translated_functions.h"

namespace {

using vesk::Vec3;

constexpr int32_t kind_ordnance = 51;
constexpr int32_t kind_effect = 52;
constexpr uint32_t team_mask = 0x70000;

// Factors of the impact amount: three products, then the unsigned-conversion threshold.
constexpr uint32_t body_factors = 0x80110740;  // 3 x f32, threshold at 0x8011074C
constexpr uint32_t plain_factors = 0x80110730; // 3 x f32, threshold at 0x8011073C

int32_t kind_of(uint8_t* rdram, uint32_t n) { return ld_s32(rdram, n + SceneNode::kind); }
bool kind_1_or_6(int32_t k) { return k == 1 || k == 6; }
float flip(float v) { return bits_to_f32(f32_to_bits(v) ^ 0x80000000u); }

} // namespace

// Builds the event for a contact of a1 on a0 and hands it to a0's kind.
VESK_FUNC(ovl1_func_80131BC4) {
    const uint32_t hit = reg_u32(ctx, a0), source = reg_u32(ctx, a1);
    const uint32_t vel = reg_u32(ctx, a2), dir = reg_u32(ctx, a3), word = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x38);
    const uint32_t e = frame.at(0x18);
    call(rdram, ctx, func_8002A0FC, {e, 0u, ContactEvent::size});
    call(rdram, ctx, ovl1_func_80131D10, {source, e});
    if ((ld_u16(rdram, e + ContactEvent::mask) & ContactEvent::impact_bit) != 0)
        st_u32(rdram, e + ContactEvent::impact, call_u32(rdram, ctx, ovl1_func_801319C0, {hit, source, vel, dir}));
    st_u32(rdram, e + ContactEvent::responsible, 0);
    st_u32(rdram, e + ContactEvent::source, source);
    if (source != 0) {
        uint32_t responsible = 0;
        if (call_u32(rdram, ctx, ovl1_func_80129718, {source}) != 0) {
            responsible = source;
        } else if (call_u32(rdram, ctx, ovl1_func_80129764, {static_cast<uint32_t>(kind_of(rdram, source))}) == 0) {
            const int32_t k = kind_of(rdram, source);
            if (k == kind_effect)
                responsible = call_u32(rdram, ctx, ovl1_func_801654A0, {source});
            else if (k == kind_ordnance)
                responsible = call_u32(rdram, ctx, ovl1_func_8019FD50, {source});
        }
        st_u32(rdram, e + ContactEvent::responsible, responsible);
    }
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80126D54, {hit, e, word}));
}

// The source's own event data, or the impact type alone.
VESK_FUNC(ovl1_func_80131D10) {
    const uint32_t source = reg_u32(ctx, a0), e = reg_u32(ctx, a1);
    const int32_t k = source != 0 ? kind_of(rdram, source) : 0;
    if (k != kind_ordnance && k != kind_effect) {
        st_u16(rdram, e + ContactEvent::mask, ContactEvent::impact_bit);
        return;
    }
    StackFrame frame(ctx, 0x38);
    const uint32_t tmp = frame.at(0x18);
    call(rdram, ctx, k == kind_effect ? ovl1_func_80165458 : ovl1_func_8019FE00, {tmp, source});
    for (uint32_t i = 0; i < ContactEvent::size; i += 4) st_u32(rdram, e + i, ld_u32(rdram, tmp + i));
}

// Impact amount: the squared speed along the reversed direction, scaled, as an unsigned word.
VESK_FUNC(ovl1_func_801319C0) {
    const uint32_t hit = reg_u32(ctx, a0), source = reg_u32(ctx, a1);
    const uint32_t vel = reg_u32(ctx, a2), dir = reg_u32(ctx, a3);
    const Vec3 dv = ld_vec3(rdram, dir), v = ld_vec3(rdram, vel);
    const Vec3 d = {flip(dv.x), flip(dv.y), flip(dv.z)};
    uint32_t factors = plain_factors;
    if (source != 0 && call_u32(rdram, ctx, ovl1_func_801296D4, {source}) != 0) {
        const bool same_team = (ld_u32(rdram, source + SceneNode::flags) & team_mask) ==
                               (ld_u32(rdram, hit + SceneNode::flags) & team_mask);
        if (same_team && kind_1_or_6(kind_of(rdram, source)) && kind_1_or_6(kind_of(rdram, hit))) {
            ret_u32(ctx, 0);
            return;
        }
        factors = body_factors;
    }
    StackFrame frame(ctx, 0x70);
    call(rdram, ctx, ovl1_func_80126C94, {frame.at(0x18), hit});
    const float s = (d.x * v.x + d.y * v.y) + d.z * v.z;
    float x = ld_f32(rdram, factors) * s * s;
    x = x * ld_f32(rdram, factors + 4);
    x = x * ld_f32(rdram, factors + 8);
    const float threshold = ld_f32(rdram, factors + 12);
    uint32_t amount;
    if (x >= threshold)
        amount = static_cast<uint32_t>(trunc_to_s32(x - threshold)) | 0x80000000u;
    else
        amount = static_cast<uint32_t>(trunc_to_s32(x));
    ret_u32(ctx, amount);
}

// Delivers an event passed by value; v0 = 1 when it had a responsible node and a0 answers for itself.
VESK_FUNC(ovl1_func_80131CC4) {
    const uint32_t hit = reg_u32(ctx, a0);
    const uint32_t sp_ = reg_u32(ctx, sp);
    // the first three words go to their home slots, so the event lies whole from sp+4
    st_u32(rdram, sp_ + 0x04, reg_u32(ctx, a1));
    st_u32(rdram, sp_ + 0x08, reg_u32(ctx, a2));
    st_u32(rdram, sp_ + 0x0C, reg_u32(ctx, a3));
    const uint32_t word = arg_u32(rdram, ctx, 8);
    call(rdram, ctx, ovl1_func_80126D54, {hit, sp_ + 0x04, word});
    ret_u32(ctx, ld_u32(rdram, sp_ + 0x04) == 0 ? 0u : call_u32(rdram, ctx, ovl1_func_80129718, {hit}));
}
