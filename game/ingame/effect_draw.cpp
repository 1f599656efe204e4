// Drawing of an effect instance: a billboard or small model from a static
// list picked by class id, scaled and faded by the effect's age.
#include <cstdint>

#include "translated_functions.h"

#include "dl_hooks.h"
#include "records/display.h"
#include "records/ordnance.h"

namespace {

constexpr uint32_t facing_rotation = 0x158; // ViewRecord: 4x4 f32 camera rotation
constexpr uint32_t list_strip = 0x80067AB8, list_anim_a = 0x800669E8, list_anim_b = 0x80066938;
constexpr uint32_t list_small = 0x80064B48, list_large = 0x80064410;

float k(uint8_t* rdram, uint32_t low) { return ld_f32(rdram, 0x80118000u + low); }
uint64_t cell_of(uint32_t p) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(p))); }
void put(uint8_t* rdram, uint32_t& dl, uint32_t w0, uint32_t w1) {
    st_u32(rdram, dl, w0);
    st_u32(rdram, dl + 4, w1);
    dl += 8;
}

enum class Shape { facing, own, based };

} // namespace

VESK_FUNC(ovl1_func_80164B80) {
    const uint32_t inst = reg_u32(ctx, a0);
    const uint32_t node = ld_u32(rdram, inst + 0x08);
    const uint32_t r_bits = ld_u32(rdram, node + 0x70);
    const float r = ld_f32(rdram, node + 0x70);
    const uint32_t view = ld_u32(rdram, DisplayState::at + DisplayState::view);
    const uint32_t fr = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    if (call_u32(rdram, ctx, func_800304F4, {view, node + 0x3C, r_bits}) != 0) return;

    // Colour and commands first: an effect that draws nothing must not open a tag.
    const uint32_t id = ld_u16(rdram, node + 0x0C);
    float age = ld_f32(rdram, inst + 0x10);
    uint32_t extra[2][2] = {};
    uint32_t n_extra = 0, list = 0;
    float scale = 0.0f;
    Shape shape = Shape::facing;
    if (id == 418 || id == 419 || id == 423 || id == 434) {
        int32_t f = trunc_to_s32(age);
        if (f >= 8) {
            f = 7;
            age = ld_f32(rdram, inst + 0x14);
            st_f32(rdram, inst + 0x10, age);
        }
        uint32_t alpha = static_cast<uint32_t>(sub32(320, trunc_to_s32(k(rdram, 0x3C4) * age)));
        if (alpha > 255) alpha = 255;
        extra[0][0] = 0xDB06003C, extra[0][1] = sll32(static_cast<uint32_t>(f), 9);
        extra[1][0] = 0xFA000000, extra[1][1] = alpha;
        n_extra = 2, list = list_strip, scale = r * 2.0f;
    } else if (id == 420 || id == 421 || id == 422) {
        extra[0][0] = 0xDB06003C, extra[0][1] = sll32(static_cast<uint32_t>(trunc_to_s32(age)), 7);
        n_extra = 1, list = id == 422 ? list_anim_b : list_anim_a, scale = r * 2.0f;
    } else if (id == 427 || id == 431) {
        float i = k(rdram, 0x3C8) * age + k(rdram, 0x3CC);
        int32_t alpha = 128;
        if (i > k(rdram, 0x3D0)) {
            alpha = 128 - trunc_to_s32(k(rdram, 0x3D4) * (i - k(rdram, 0x3D0)));
            i = k(rdram, 0x3D0);
            if (alpha < 0) return;
        }
        extra[0][0] = 0xFA000000, extra[0][1] = 0xFFFF0000u | static_cast<uint32_t>(alpha);
        n_extra = 1, list = list_small, shape = Shape::own;
        scale = ((r * 2.0f) / k(rdram, 0x3D8)) * i / k(rdram, 0x3D8);
    } else if (r < k(rdram, 0x3DC)) {
        float i = k(rdram, 0x3E0) * age + k(rdram, 0x3E4);
        int32_t alpha = 192;
        if (i > k(rdram, 0x3E8)) {
            alpha = 192 - trunc_to_s32(k(rdram, 0x3EC) * (i - k(rdram, 0x3E8)));
            i = k(rdram, 0x3E8);
            if (alpha < 0) return;
        }
        const uint32_t g = static_cast<uint32_t>(trunc_to_s32(k(rdram, 0x3F0) * (i - k(rdram, 0x3E4)) / k(rdram, 0x3F4)));
        extra[0][0] = 0xFA000000, extra[0][1] = 0xFFFF0000u | ((~g & 0xFF) << 8) | (static_cast<uint32_t>(alpha) & 0xFF);
        n_extra = 1, list = list_small, shape = Shape::based;
        scale = k(rdram, 0x410) * (r / k(rdram, 0x40C)) * i / k(rdram, 0x40C);
    } else {
        float i = k(rdram, 0x3F8) * age + k(rdram, 0x3FC);
        if (i > k(rdram, 0x400)) i = k(rdram, 0x400);
        const int32_t g = trunc_to_s32(k(rdram, 0x404) * (i - k(rdram, 0x3FC)) / k(rdram, 0x408));
        // the game's word arithmetic wraps (an out-of-range g is the most negative word)
        const int32_t c = static_cast<int32_t>(255u - static_cast<uint32_t>(g));
        const int32_t c3 = static_cast<int32_t>(3u * static_cast<uint32_t>(c));
        const uint32_t R = static_cast<uint32_t>(0xC0 + c / 4) & 0xFF, G = static_cast<uint32_t>(c3 / 4) & 0xFF,
                       B = static_cast<uint32_t>(c) & 0xFF;
        extra[0][0] = 0xFA000000, extra[0][1] = (R << 24) | (G << 16) | (B << 8) | 0xFF;
        n_extra = 1, list = list_large, shape = Shape::based;
        scale = k(rdram, 0x410) * (r / k(rdram, 0x40C)) * i / k(rdram, 0x40C);
    }

    uint32_t mtx = ld_u32(rdram, fr + FrameRecord::matrix_ptr);
    uint64_t cell = cell_of(ld_u32(rdram, fr + FrameRecord::list_a_ptr));
    vd::tag_effect_transform(rdram, inst, &cell);
    uint32_t dl = static_cast<uint32_t>(cell);
    put(rdram, dl, 0xDA380003, mtx);

    StackFrame frame(ctx, 0xA0);
    const uint32_t m = frame.at(0x18), t = frame.at(0x58);
    const uint32_t s = f32_to_bits(scale);
    if (shape == Shape::facing) {
        call(rdram, ctx, func_8002D6CC, {view + facing_rotation, s, m});
    } else if (shape == Shape::own) {
        call(rdram, ctx, func_80032590, {node + 0x18, t});
        call(rdram, ctx, func_8002D6CC, {t, s, m});
    } else {
        call(rdram, ctx, func_8002D6CC, {view + facing_rotation, s, t});
        call(rdram, ctx, func_8002D424, {OrdnanceDraw::global_matrix, t, m});
    }
    for (uint32_t e = 0; e < n_extra; ++e) put(rdram, dl, extra[e][0], extra[e][1]);
    put(rdram, dl, 0xDE000000, list);
    const float z = k(rdram, 0x414);
    for (uint32_t a = 0; a < 12; a += 4)
        st_f32(rdram, m + 0x30 + a, (ld_f32(rdram, node + 0x3C + a) - ld_f32(rdram, view + ViewRecord::eye + a)) * z);
    call(rdram, ctx, func_8002D5A4, {m, mtx});
    cell = cell_of(dl);
    vd::untag_object_transform(rdram, &cell);
    st_u32(rdram, fr + FrameRecord::list_a_ptr, static_cast<uint32_t>(cell));
    st_u32(rdram, fr + FrameRecord::matrix_ptr, mtx + 64);
}
