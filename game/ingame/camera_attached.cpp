#include "translated_functions.h"

#include "records/camera.h"
#include "records/graphics.h"
#include "records/ingame.h"
#include "records/session.h"
#include "records/weapons.h"

namespace {

constexpr uint32_t chase_offset = 0x801BD118;  // f32 x, y, z in the subject's frame
constexpr uint32_t target_height = 0x801BD124; // f32
constexpr uint32_t clock = 0x801BD128;         // f32 transition clock
constexpr uint32_t rate = 0x8027D0C0;          // f32 added to the clock each frame
constexpr uint32_t zoom = 0x801BD108;          // f32
constexpr uint32_t last_subject = 0x801BD318;  // u32
constexpr uint32_t attach_count = 150;
constexpr uint8_t eye_kind = 40;
constexpr uint32_t zoom_in = 0x800C0AD9;       // s8 player 1
constexpr uint32_t zoom_out = 0x800C0ADD;      // s8 player 1

// Per view: transition end and length, height terms, clearance during and after.
struct ChaseConsts {
    uint32_t end, length, p, q, c1, c2;
};
constexpr ChaseConsts attached_consts{0x80110218, 0x8011021C, 0x80110220, 0x80110224, 0x80110228, 0x8011022C};
constexpr ChaseConsts chase_consts{0x80110244, 0x80110248, 0x8011024C, 0x80110250, 0x80110254, 0x80110258};
constexpr uint32_t chase_rest_c1 = 0x8011025C, chase_rest_c2 = 0x80110260;

void copy_words(uint8_t* rdram, uint32_t dst, uint32_t src, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) st_u32(rdram, dst + i, ld_u32(rdram, src + i));
}

// The subject, the focus entry standing in for none.
uint32_t subject_or_focus(uint8_t* rdram, CpuContext* ctx) {
    uint32_t s = ld_u32(rdram, CameraRec::at + CameraRec::subject);
    if (s == 0) {
        s = call_u32(rdram, ctx, ovl1_func_80127B4C);
        st_u32(rdram, CameraRec::at + CameraRec::subject, s);
    }
    return s;
}

bool in_transition(uint8_t* rdram, uint32_t end) {
    const float c = ld_f32(rdram, clock);
    return 0.0f < c && c < ld_f32(rdram, end);
}

void advance_clock(uint8_t* rdram) { st_f32(rdram, clock, ld_f32(rdram, clock) + ld_f32(rdram, rate)); }

// The eye at an offset in the subject's frame, looking back at it, kept above the ground.
void chase_eye(uint8_t* rdram, CpuContext* ctx, uint32_t subject, const float offset[3], uint32_t c1, uint32_t c2) {
    const uint32_t node = ld_u32(rdram, subject);
    StackFrame frame(ctx, 0x90);
    const uint32_t m = frame.at(0x10), o = frame.at(0x40), dir = frame.at(0x70);
    copy_words(rdram, m, node + 0x18, 0x30);
    copy_words(rdram, o, ModelDraw::identity_xf, 0x30);
    for (uint32_t i = 0; i < 3; ++i) st_f32(rdram, o + 0x24 + 4 * i, offset[i]);
    call(rdram, ctx, func_8003137C, {m, o, m});
    const float ex = ld_f32(rdram, m + 0x24), ey = ld_f32(rdram, m + 0x28), ez = ld_f32(rdram, m + 0x2C);
    st_f32(rdram, dir, ld_f32(rdram, node + 0x3C) - ex);
    st_f32(rdram, dir + 4, (ld_f32(rdram, node + 0x40) - ey) + ld_f32(rdram, target_height));
    st_f32(rdram, dir + 8, ld_f32(rdram, node + 0x44) - ez);
    call(rdram, ctx, func_80030EFC, {m, m + 0x24, dir});
    const float h = call_f32(rdram, ctx, ovl1_func_8012E09C, {ex, ez});
    if (h + ld_f32(rdram, c1) > ld_f32(rdram, m + 0x28)) st_f32(rdram, m + 0x28, (h + ld_f32(rdram, c1)) + ld_f32(rdram, c2));
    call(rdram, ctx, ovl1_func_8012A66C, {ingame::main_view, m});
}

// The glide from near the subject's centre out to the chase offset.
void transition_eye(uint8_t* rdram, CpuContext* ctx, uint32_t subject, const ChaseConsts& k) {
    const float t = ld_f32(rdram, clock) / ld_f32(rdram, k.length);
    const float x = ld_f32(rdram, chase_offset), y = ld_f32(rdram, chase_offset + 4), z = ld_f32(rdram, chase_offset + 8);
    const float offset[3] = {x * t, (y - ld_f32(rdram, k.p)) * t + ld_f32(rdram, k.q), z * t};
    chase_eye(rdram, ctx, subject, offset, k.c1, k.c2);
}

// The zoom from player 1's two analogue inputs, kept within its limits.
float zoom_from_inputs(uint8_t* rdram) {
    const int8_t in = ld_s8(rdram, zoom_in), out = ld_s8(rdram, zoom_out);
    float d;
    if (in > 0)
        d = static_cast<float>(in) / ld_f32(rdram, 0x80110230);
    else if (out == 0)
        d = 0.0f;
    else
        d = bits_to_f32(f32_to_bits(static_cast<float>(out)) & 0x7FFFFFFFu) / ld_f32(rdram, 0x80110234);
    const float upper = ld_f32(rdram, 0x80110238);
    const float z = ld_f32(rdram, zoom) + d / upper;
    const float lower = ld_f32(rdram, 0x8011023C);
    if (z < lower) return lower;
    if (z > upper) return upper;
    return z;
}

} // namespace

// Eye-point lookup: the position of a0 moved to the node's model eye point.
VESK_FUNC(ovl1_func_80126350) {
    const uint32_t t = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    if (node == 0) return;
    const uint8_t id = ld_u8(rdram, node + 1);
    for (uint32_t i = 0; i < attach_count; ++i) {
        const uint32_t e = MountPoint::table + 16 * i;
        if (ld_s16(rdram, e) != id || ld_u8(rdram, e + 2) != eye_kind) continue;
        StackFrame frame(ctx, 0x20);
        const uint32_t p = frame.at(0x10);
        call(rdram, ctx, func_80031D5C, {p, e + 4, 1u, t});
        copy_words(rdram, t + 0x24, p, 12);
        return;
    }
}

// Attached view, each frame.
VESK_FUNC(ovl1_func_8012436C) {
    const uint32_t subject = subject_or_focus(rdram, ctx);
    // No subject and no focus entry: nothing to look from.
    if (subject == 0) return;
    if (subject != ld_u32(rdram, last_subject)) {
        st_u32(rdram, last_subject, subject);
        call(rdram, ctx, ovl1_func_8012470C, {subject});
    }
    if (in_transition(rdram, attached_consts.end)) {
        transition_eye(rdram, ctx, subject, attached_consts);
        advance_clock(rdram);
        return;
    }
    st_u32(rdram, CameraRec::at + CameraRec::inside, 1);
    const uint32_t node = ld_u32(rdram, subject);
    {
        StackFrame frame(ctx, 0x40);
        const uint32_t m = frame.at(0x10);
        call(rdram, ctx, ovl1_func_8012948C, {m, node, 0u});
        call(rdram, ctx, ovl1_func_80126350, {m, node});
        call(rdram, ctx, ovl1_func_8012A66C, {ingame::main_view, m});
    }
    if (ld_u32(rdram, ingame::zoom_input) == 0 || ld_u8(rdram, Session::game_mode) == 4) {
        st_u32(rdram, zoom, ld_u32(rdram, 0x80110240));
    } else {
        st_f32(rdram, zoom, zoom_from_inputs(rdram));
        st_u32(rdram, ingame::zoom_input, 0);
    }
    const float z = ld_f32(rdram, zoom);
    if (!(z == ld_f32(rdram, ingame::main_view + ViewRec::zoom)))
        call(rdram, ctx, ovl1_func_8012AC2C, {ingame::main_view, f32_to_bits(z)});
}

// Chase view, each frame.
VESK_FUNC(ovl1_func_80124B04) {
    const uint32_t subject = subject_or_focus(rdram, ctx);
    if (subject == 0) return;
    if (in_transition(rdram, chase_consts.end)) {
        transition_eye(rdram, ctx, subject, chase_consts);
        advance_clock(rdram);
        return;
    }
    const float offset[3] = {ld_f32(rdram, chase_offset), ld_f32(rdram, chase_offset + 4), ld_f32(rdram, chase_offset + 8)};
    chase_eye(rdram, ctx, subject, offset, chase_rest_c1, chase_rest_c2);
}
