// The placement test of a footprint: every cell under it free, the ground under
// it flat enough, and no unit or building of the placing groups inside it.
#include "translated_functions.h"

#include "ingame/ai_grid_walk.h"
#include "records/ai.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {
constexpr uint32_t to_cells = 0x80110A4C;  // f32
constexpr uint32_t to_world = 0x80110A50;  // f32
constexpr uint32_t margin = 0x80110A54;    // f32
} // namespace

// a0 = footprint box (x0, y0, z0, x1, y1, z1), a1 = Transform of the placement;
// v0 = 1 when it fits.
VESK_FUNC(ovl1_func_80137340) {
    const uint32_t box = reg_u32(ctx, a0), placement = reg_u32(ctx, a1);
    const float x0 = ld_f32(rdram, box), z0 = ld_f32(rdram, box + 8);
    const float x1 = ld_f32(rdram, box + 12), z1 = ld_f32(rdram, box + 20);
    StackFrame frame(ctx, 0xC0);
    const uint32_t corners = frame.at(0x20), inverse = frame.at(0x50), local = frame.at(0x80), cursor = frame.at(0x8C);
    const float xs[4] = {x0, x0, x1, x1}, zs[4] = {z0, z1, z1, z0};
    for (uint32_t k = 0; k < 4; ++k) {
        st_f32(rdram, corners + 12 * k, xs[k]);
        st_f32(rdram, corners + 12 * k + 4, 0.0f);
        st_f32(rdram, corners + 12 * k + 8, zs[k]);
    }
    call(rdram, ctx, func_80031D5C, {corners, corners, 4u, placement});

    const float f = ld_f32(rdram, to_cells);
    int32_t col0 = 0x7FFFFFFF, col1 = INT32_MIN, row0 = 0x7FFFFFFF, row1 = INT32_MIN;
    for (uint32_t k = 0; k < 4; ++k) {
        const int32_t c = trunc_to_s32(ld_f32(rdram, corners + 12 * k) * f);
        const int32_t r = trunc_to_s32(ld_f32(rdram, corners + 12 * k + 8) * f);
        if (c < col0) col0 = c;
        if (c > col1) col1 = c;
        if (r < row0) row0 = r;
        if (r > row1) row1 = r;
    }

    int32_t sum = 0, squares = 0, n = 0;
    for (int32_t r = row0; r <= row1; ++r) {
        for (int32_t c = col0; c <= col1; ++c) {
            if (call_u32(rdram, ctx, ovl1_func_80138838, {static_cast<uint32_t>(c), static_cast<uint32_t>(r)}) != 0)
                return ret_s32(ctx, 0);
            const int32_t h = call_s32(rdram, ctx, ovl1_func_80130D1C, {static_cast<uint32_t>(c), static_cast<uint32_t>(r)});
            sum = add32(sum, h);
            squares = add32(squares, mul32(h, h));
            n = add32(n, 1);
        }
    }
    // A sample variance of the heights above 100 is too rough to build on.
    if (static_cast<int32_t>(mul32(mul32(100, n), sub32(n, 1))) < static_cast<int32_t>(sub32(mul32(n, squares), mul32(sum, sum))))
        return ret_s32(ctx, 0);

    call(rdram, ctx, func_80031860, {inverse, placement});
    const float w = ld_f32(rdram, to_world), m = ld_f32(rdram, margin);
    call(rdram, ctx, ovl1_func_801B1D48,
         {ld_u32(rdram, ObjPool::grid), static_cast<float>(col0) * w - m, static_cast<float>(row0) * w - m,
          static_cast<float>(col1) * w + m, static_cast<float>(row1) * w + m, cursor});
    for (uint32_t node = ai_grid::next(rdram, cursor); node != 0; node = ai_grid::next(rdram, cursor)) {
        if (call_u32(rdram, ctx, ovl1_func_801B3E04, {node}) != 1) continue;
        const uint32_t o = call_u32(rdram, ctx, ovl1_func_80170358, {ld_u32(rdram, node)});
        if (o == 0) continue;
        const uint32_t info = ld_u32(rdram, o + GameObj::class_info);
        const int32_t group = ld_s32(rdram, info + ObjClassInfo::group);
        if (!(group == 2 || group == 3 || group == 5 || group == 7 || ld_u8(rdram, info + ObjClassInfo::category) == 44))
            continue;
        const uint32_t entry = ld_u32(rdram, o + GameObj::entry);
        const float radius = entry != 0 ? ld_f32(rdram, entry + WorldEntry::radius)
                                        : ld_f32(rdram, ld_u32(rdram, o + GameObj::node) + SceneNode::radius);
        for (uint32_t k = 0; k < 3; ++k) st_f32(rdram, local + 4 * k, ld_f32(rdram, o + GameObj::x + 4 * k));
        call(rdram, ctx, func_80031D5C, {local, local, 1u, inverse});
        const float lx = ld_f32(rdram, local), lz = ld_f32(rdram, local + 8);
        if (x0 - radius < lx && lx < x1 + radius && z0 - radius < lz && lz < z1 + radius) return ret_s32(ctx, 0);
    }
    ret_s32(ctx, 1);
}
