#include "translated_functions.h"

#include "main/math_common.h"
#include "records/camera.h"
#include "records/graphics.h"
#include "records/ingame.h"

namespace {

constexpr uint32_t current_entry = 0x801BD100;   // ViewHandlerEntry {s32 id, u32 handler}
constexpr uint32_t previous_entry = 0x8027DFA8;  // ViewHandlerEntry
constexpr uint32_t registered = 0x801BD328;      // ViewHandlerEntry[5]
constexpr uint32_t zoom = 0x801BD108;            // f32
constexpr uint32_t fly_start = 0x801BD324;       // f32 game time
constexpr uint32_t fly_anchor = 0x8027D080;      // f32[12] frozen transform
constexpr uint32_t fly_centre = 0x8027D0B0;      // f32[4] local centre and radius
[[maybe_unused]] constexpr uint32_t overhead_view = 0x801C0990;
constexpr uint32_t fov_third = 0x3F860A92u;      // pi/3
constexpr uint32_t fov_half = 0x3FC90FDBu;       // pi/2
constexpr uint32_t overhead_far = 0x447A0000u;   // 1000

constexpr uint32_t attached_fn = 0x8012436C;
constexpr uint32_t chase_fn = 0x80124B04;
constexpr uint32_t overhead_fn = 0x80125F54;
constexpr uint32_t fly_fn = 0x801256A4;
constexpr uint32_t orbit_fn = 0x80124FD8;

void copy_words(uint8_t* rdram, uint32_t dst, uint32_t src, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i += 4) st_u32(rdram, dst + i, ld_u32(rdram, src + i));
}

int32_t stack_index(uint8_t* rdram) { return ld_s32(rdram, CameraRec::stack_index); }

// Entering a view in mode 4 first takes back the top saved state.
void restore_in_mode4(uint8_t* rdram, CpuContext* ctx) {
    if (ld_s32(rdram, CameraRec::at + CameraRec::mode) == 4 && call_u32(rdram, ctx, ovl1_func_80126340) != 0)
        call(rdram, ctx, ovl1_func_80126168);
}

void set_flags(uint8_t* rdram, uint32_t drawn, uint32_t hud) {
    st_u32(rdram, ingame::subject_drawn, drawn);
    st_u32(rdram, ingame::hud_flag, hud);
}

void main_view_setup(uint8_t* rdram, CpuContext* ctx) {
    call(rdram, ctx, ovl1_func_8012AA98,
         {ingame::main_view, fov_third, ld_u32(rdram, ingame::far_distance), ld_u32(rdram, zoom)});
}

void install(uint8_t* rdram, uint32_t inside, uint32_t mode, uint32_t subject, uint32_t fn) {
    st_u32(rdram, CameraRec::at + CameraRec::inside, inside);
    st_u32(rdram, CameraRec::at + CameraRec::mode, mode);
    st_u32(rdram, CameraRec::at + CameraRec::subject, subject);
    st_u32(rdram, CameraRec::at + CameraRec::frame_fn, fn);
}

// The heading quaternion from a rotation, current and target alike.
void heading_from(uint8_t* rdram, CpuContext* ctx, uint32_t transform) {
    call(rdram, ctx, func_80030A10, {CameraRec::at + CameraRec::heading, transform});
    copy_words(rdram, CameraRec::at + CameraRec::heading_target, CameraRec::at + CameraRec::heading, 16);
}

// The three attached-view handlers differ only in their flags.
void attached(uint8_t* rdram, CpuContext* ctx, uint32_t drawn, uint32_t hud, uint32_t inside) {
    const uint32_t subject = reg_u32(ctx, a0);
    restore_in_mode4(rdram, ctx);
    set_flags(rdram, drawn, hud);
    main_view_setup(rdram, ctx);
    heading_from(rdram, ctx, ld_u32(rdram, subject) + 0x18);
    install(rdram, inside, 0, subject, attached_fn);
}

} // namespace

// Pop: the top saved camera state back over the record.
VESK_FUNC(ovl1_func_80126168) {
    const int32_t i = stack_index(rdram);
    if (i > 7) {
        ret_u32(ctx, 0);
        return;
    }
    copy_words(rdram, CameraRec::at, CameraRec::saved(static_cast<uint32_t>(i)), CameraRec::size);
    st_s32(rdram, CameraRec::stack_index, i + 1);
    ret_u32(ctx, 1);
}

// Push: the whole record into the next free slot.
VESK_FUNC(ovl1_func_8012620C) {
    const int32_t i = stack_index(rdram);
    if (i <= 0) {
        ret_u32(ctx, 0);
        return;
    }
    st_s32(rdram, CameraRec::stack_index, i - 1);
    copy_words(rdram, CameraRec::saved(static_cast<uint32_t>(i - 1)), CameraRec::at, CameraRec::size);
    ret_u32(ctx, 1);
}

// 1 while a saved state is on the stack.
VESK_FUNC(ovl1_func_80126340) { ret_u32(ctx, stack_index(rdram) < 8 ? 1u : 0u); }

VESK_FUNC(ovl1_func_801263F4) { ret_s32(ctx, stack_index(rdram)); }

VESK_FUNC(ovl1_func_80126404) { ret_f32(ctx, ld_f32(rdram, 0x801102F8)); }

// View switching by id; refused during a scripted shot.
VESK_FUNC(ovl1_func_801262A0) {
    const uint32_t subject = reg_u32(ctx, a0);
    const int32_t id = reg_s32(ctx, a1);
    if (ld_s32(rdram, CameraRec::at + CameraRec::mode) == 5) return;
    uint32_t match = 0;
    for (uint32_t i = 0; i < 5 && match == 0; ++i)
        if (ld_s32(rdram, registered + 8 * i) == id) match = registered + 8 * i;
    if (match == 0) return;
    if (ld_s32(rdram, current_entry) != id) {
        copy_words(rdram, previous_entry, current_entry, 8);
        copy_words(rdram, current_entry, match, 8);
    }
    call(rdram, ctx, ld_u32(rdram, current_entry + 4), {subject, static_cast<uint32_t>(id)});
}

// Orbit view: subject and angles stay as they are.
VESK_FUNC(ovl1_func_80126414) {
    st_u32(rdram, CameraRec::at + CameraRec::mode, 7);
    st_u32(rdram, CameraRec::at + CameraRec::frame_fn, orbit_fn);
}

// Overhead toggle: out of the overhead view through the previous handler.
VESK_FUNC(ovl1_func_80126434) {
    const uint32_t subject = reg_u32(ctx, a0);
    if (ld_s32(rdram, CameraRec::at + CameraRec::mode) == 3)
        call(rdram, ctx, ld_u32(rdram, previous_entry + 4), {subject, reg_u32(ctx, a1)});
    else
        call(rdram, ctx, ovl1_func_80125570, {subject});
}

// Attached view, the subject's own model drawn.
VESK_FUNC(ovl1_func_8012470C) { attached(rdram, ctx, 1, 1, 0); }

// Attached view from inside.
VESK_FUNC(ovl1_func_8012485C) { attached(rdram, ctx, 0, 1, 1); }

// Attached view from inside without the view-mode screen parts.
VESK_FUNC(ovl1_func_801249B4) { attached(rdram, ctx, 0, 0, 1); }

// Chase view.
VESK_FUNC(ovl1_func_80124E94) {
    const uint32_t subject = reg_u32(ctx, a0);
    restore_in_mode4(rdram, ctx);
    set_flags(rdram, 0, 1);
    main_view_setup(rdram, ctx);
    st_u32(rdram, CameraRec::at + CameraRec::pitch, 0);
    st_u32(rdram, CameraRec::at + CameraRec::yaw, 0);
    st_u32(rdram, CameraRec::at + CameraRec::chase, 0);
    st_u32(rdram, CameraRec::at + CameraRec::chase + 4, ld_u32(rdram, 0x80110264));
    st_u32(rdram, CameraRec::at + CameraRec::chase + 8, 0);
    install(rdram, 0, 1, subject, chase_fn);
}

// Overhead view, when the level allows it; the current view entry stays.
VESK_FUNC(ovl1_func_80125570) {
    const uint32_t subject = reg_u32(ctx, a0);
    if (call_u32(rdram, ctx, ovl1_func_80160AA8) == 0) return;
    restore_in_mode4(rdram, ctx);
    set_flags(rdram, 0, 1);
    call(rdram, ctx, ovl1_func_801615C4, {ld_u32(rdram, subject)});
    const float z = call_f32(rdram, ctx, ovl1_func_801615A8);
    call(rdram, ctx, ovl1_func_8012AA98, {ingame::main_view, fov_half, overhead_far, f32_to_bits(z)});
    install(rdram, 0, 3, subject, overhead_fn);
}

// Fly-around view round a frozen copy of the subject.
VESK_FUNC(ovl1_func_80125CC8) {
    const uint32_t subject = reg_u32(ctx, a0);
    while (call_u32(rdram, ctx, ovl1_func_80126168) != 0) {
    }
    st_u32(rdram, fly_start, ld_u32(rdram, LevelTimer::game_time));
    copy_words(rdram, fly_anchor, ld_u32(rdram, subject) + 0x18, 0x30);
    copy_words(rdram, fly_centre, subject + 8, 16);
    set_flags(rdram, 0, 0);
    main_view_setup(rdram, ctx);
    install(rdram, 0, 6, 0, 0);

    const float r18 = ld_f32(rdram, fly_anchor + 0x18), r20 = ld_f32(rdram, fly_anchor + 0x20);
    const float s = r18 * r18 + r20 * r20;
    float hc, hs;
    if (s < ld_f32(rdram, 0x801102DC)) {
        hc = ld_f32(rdram, fly_anchor);
        hs = ld_f32(rdram, fly_anchor + 8);
    } else {
        const float k = ld_f32(rdram, 0x801102E0) / gmath::sqrt_of(rdram, ctx, s);
        hc = r20 * k;
        hs = r18 * k;
    }
    StackFrame frame(ctx, 0x48);
    const uint32_t m = frame.at(0x10);
    copy_words(rdram, m, ModelDraw::identity_xf, 0x30);
    st_f32(rdram, m + 0x00, hc);
    st_f32(rdram, m + 0x08, gmath::neg(hs));
    st_f32(rdram, m + 0x18, hs);
    st_f32(rdram, m + 0x20, hc);
    heading_from(rdram, ctx, m);
    st_u32(rdram, CameraRec::at + CameraRec::frame_fn, fly_fn);
}
