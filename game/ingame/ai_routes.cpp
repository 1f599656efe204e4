// Route planning: the straight line when its cells are clear, else a route
// through the level's navigation regions with the legs kept off the regions'
// edges; and the straight-line, reachability and ray tests beside it.
#include "translated_functions.h"

#include "records/ai.h"
#include "records/objects.h"
#include "records/scene.h"

namespace {

constexpr uint32_t reference_state = 0x802D5550; // s32
constexpr uint32_t walk_callback = 0x80138D5C;
constexpr uint32_t free_ground = 0x40000000;
constexpr uint32_t to_cells = 0x80110A1C, to_world = 0x80110A20;
constexpr uint32_t line_limit = 0x80110A24, back_limit = 0x80110A28;
constexpr uint32_t count_start = 0x80110A2C, edge_offset = 0x80110A30;

// NavRegion fields.
constexpr uint32_t region_size = 24, low_col = 0x0, high_col = 0x4, next_region = 0xA, point_x = 0x10, point_z = 0x14;

float f(uint8_t* rdram, uint32_t at) { return ld_f32(rdram, at); }

uint32_t cell_state(uint8_t* rdram, CpuContext* ctx, float x, float z, float k) {
    return call_u32(rdram, ctx, ovl1_func_801B1BC0,
                    {static_cast<uint32_t>(trunc_to_s32(x * k)), static_cast<uint32_t>(trunc_to_s32(z * k))});
}

// Walks the cells from `from` along `dir` up to *limit; true when the callback stopped it.
bool walk(uint8_t* rdram, CpuContext* ctx, uint32_t from, uint32_t dir, uint32_t limit) {
    return call_u32(rdram, ctx, ovl1_func_8012D610, {from, dir, walk_callback, limit}) != 0;
}

struct Locals {
    uint32_t from, dir, limit, words;
};
Locals locals(StackFrame& frame) { return {frame.at(0x18), frame.at(0x28), frame.at(0x38), frame.at(0x40)}; }

void vec(uint8_t* rdram, uint32_t at, float x, float y, float z) {
    st_f32(rdram, at, x);
    st_f32(rdram, at + 4, y);
    st_f32(rdram, at + 8, z);
}

uint32_t new_course(uint8_t* rdram, CpuContext* ctx, int32_t n) {
    const uint32_t c = call_u32(rdram, ctx, func_8003C2A0, {PathRec::size});
    call(rdram, ctx, ovl1_func_80132FFC, {c, 0u, static_cast<uint32_t>(n)});
    return c;
}

// Point i of course c, written only inside the course.
void set_point(uint8_t* rdram, uint32_t c, int32_t n, int32_t i, float x, float z) {
    if (i < 0 || i >= n) return;
    const uint32_t p = ld_u32(rdram, c + PathRec::points) + PathRec::point_size * static_cast<uint32_t>(i);
    st_f32(rdram, p, x);
    st_f32(rdram, p + 4, z);
}
float point_z_of(uint8_t* rdram, uint32_t c, int32_t i) {
    return f(rdram, ld_u32(rdram, c + PathRec::points) + PathRec::point_size * static_cast<uint32_t>(i) + 4);
}

// A ray along a transform's axis until the cells stop being of the reference state.
float ray(uint8_t* rdram, CpuContext* ctx, uint32_t t, uint32_t state, float sign, uint32_t row, uint32_t limit_at) {
    StackFrame frame(ctx, 0x50);
    const Locals l = locals(frame);
    st_u32(rdram, reference_state, state);
    vec(rdram, l.dir, sign * f(rdram, t + row), sign * f(rdram, t + row + 4), sign * f(rdram, t + row + 8));
    st_f32(rdram, l.limit, f(rdram, limit_at));
    walk(rdram, ctx, t + 0x24, l.dir, l.limit);
    return f(rdram, l.limit);
}

} // namespace

// Plans a route from (f12, f14) to (a2, a3 as bits); v0 = a registered course.
VESK_FUNC(ovl1_func_80136CF4) {
    const float sx = get_f32(ctx, 12), sz = get_f32(ctx, 14);
    float gx = reg_f32_bits(ctx, a2), gz = reg_f32_bits(ctx, a3);
    StackFrame frame(ctx, 0x60);
    const Locals l = locals(frame);
    const float k = f(rdram, to_cells), c = f(rdram, to_world);

    const uint32_t state = cell_state(rdram, ctx, gx, gz, k);
    st_u32(rdram, reference_state, state);
    vec(rdram, l.from, gx, 0.0f, gz);
    vec(rdram, l.dir, sx - gx, 0.0f, sz - gz);
    if (state == free_ground) {
        st_f32(rdram, l.limit, f(rdram, line_limit));
        if (!walk(rdram, ctx, l.from, l.dir, l.limit)) {
            const uint32_t course = new_course(rdram, ctx, 2);
            set_point(rdram, course, 2, 0, sx, sz);
            set_point(rdram, course, 2, 1, gx, gz);
            return ret_u32(ctx, course);
        }
    }
    const uint32_t again = cell_state(rdram, ctx, gx, gz, k);
    if (again == 0) {
        // A blocked goal moves back toward the start to the first cell that is not blocked.
        st_u32(rdram, reference_state, 0);
        st_f32(rdram, l.limit, f(rdram, back_limit));
        if (walk(rdram, ctx, l.from, l.dir, l.limit)) {
            const float t = f(rdram, l.limit);
            gx = gx + t * (sx - gx);
            gz = gz + t * (sz - gz);
        }
    } else {
        st_u32(rdram, reference_state, again);
    }
    const int32_t r = call_s32(rdram, ctx, ovl1_func_801B01A0, {sx * k, sz * k, gx * k, gz * k});
    if (r < 0) {
        const uint32_t course = new_course(rdram, ctx, 2);
        set_point(rdram, course, 2, 0, sx, sz);
        set_point(rdram, course, 2, 1, gx, gz);
        st_u32(rdram, course + PathRec::mode, 3);
        return ret_u32(ctx, course);
    }
    const uint32_t w = l.words;
    call(rdram, ctx, ovl1_func_801B1A78, {w, w + 4, w + 8, w + 12});
    const uint32_t regions = ld_u32(rdram, w);
    const int32_t region_count = ld_s32(rdram, w + 4);
    auto region = [&](int32_t i) { return regions + region_size * static_cast<uint32_t>(i); };

    // A chain longer than the region array would be a cycle: it ends there.
    int32_t n = 1, steps = 0;
    float prev = f(rdram, count_start);
    bool flag = false;
    for (int32_t i = r; i != -1 && steps <= region_count; i = ld_s16(rdram, region(i) + next_region), ++steps) {
        const float x = f(rdram, region(i) + point_x);
        const bool equal = x == prev;
        if (equal && flag) ++n;
        ++n;
        flag = equal;
        prev = x;
    }

    const uint32_t course = new_course(rdram, ctx, n);
    set_point(rdram, course, n, 0, sx, sz);
    float prevx = sx;
    flag = false;
    const float e = f(rdram, edge_offset);
    int32_t i = 1;
    steps = 0;
    for (int32_t g = r; g != -1 && i < n && steps <= region_count; g = ld_s16(rdram, region(g) + next_region), ++steps) {
        const float curx = c * f(rdram, region(g) + point_x);
        set_point(rdram, course, n, i, curx, c * f(rdram, region(g) + point_z));
        if (curx != prevx) flag = false;
        if (curx == prevx) {
            if (flag) {
                // A third point along one x: a corner keeps each leg axis-aligned. Nothing
                // is written past the course's points.
                if (i + 1 < n) set_point(rdram, course, n, i + 1, curx, point_z_of(rdram, course, i));
                set_point(rdram, course, n, i, curx, point_z_of(rdram, course, i - 1));
                ++i;
            }
            const float low = static_cast<float>(ld_s16(rdram, region(g) + low_col));
            const float high = static_cast<float>(ld_s16(rdram, region(g) + high_col));
            const float x = curx == c * low ? (low + e) * c : (high - e) * c;
            if (i < n) set_point(rdram, course, n, i, x, point_z_of(rdram, course, i));
            set_point(rdram, course, n, i - 1, x, point_z_of(rdram, course, i - 1));
            flag = true;
        }
        prevx = curx;
        ++i;
    }
    ret_u32(ctx, course);
}

// A ray along a transform's axis over blocked cells (a0 = Transform, a1 =
// direction 0..3: +z, +x, -z, -x; another value takes +z); f0 = the fraction
// at the first cell that is not blocked, or the limit.
VESK_FUNC(ovl1_func_80137220) {
    const uint32_t t = reg_u32(ctx, a0);
    const uint32_t dir = reg_u32(ctx, a1);
    const uint32_t row = dir == 1 || dir == 3 ? 0x0u : 0x18u;
    const float sign = dir == 2 || dir == 3 ? -1.0f : 1.0f;
    ret_f32(ctx, ray(rdram, ctx, t, 0, sign, row, 0x80110A48));
}

// Whether a region route joins the two points (f12, f14 start; a2, a3 goal as bits).
VESK_FUNC(ovl1_func_80138898) {
    const float s = f(rdram, 0x80110B44);
    const float sx = get_f32(ctx, 12) * s, sz = get_f32(ctx, 14) * s;
    const float gx = reg_f32_bits(ctx, a2) * s, gz = reg_f32_bits(ctx, a3) * s;
    ret_s32(ctx, call_s32(rdram, ctx, ovl1_func_801B01A0, {sx, sz, gx, gz}) >= 0 ? 1 : 0);
}

// The forward ray over free ground (a0 = Transform).
VESK_FUNC(ovl1_func_80138A40) {
    ret_f32(ctx, ray(rdram, ctx, reg_u32(ctx, a0), free_ground, 1.0f, 0x18, 0x80110B58));
}

// A route for unit a0 to (a1, a2 as bits), with the clearance of its kind.
VESK_FUNC(ovl1_func_80138BE8) {
    const uint32_t u = reg_u32(ctx, a0);
    const float gx = reg_f32_bits(ctx, a1), gz = reg_f32_bits(ctx, a2);
    if (u == 0) return ret_u32(ctx, 0);
    const bool kind4 = ld_s32(rdram, ld_u32(rdram, u + GameObj::node) + SceneNode::kind) == 4;
    call(rdram, ctx, ovl1_func_801B1C1C, {f(rdram, kind4 ? 0x80110B64 : 0x80110B60)});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80136CF4,
                          {f(rdram, u + GameObj::x), f(rdram, u + GameObj::z), gx, gz}));
}

// Whether the straight line from the goal back to the start crosses only free ground.
VESK_FUNC(ovl1_func_80138C74) {
    const float sx = get_f32(ctx, 12), sz = get_f32(ctx, 14);
    const float gx = reg_f32_bits(ctx, a2), gz = reg_f32_bits(ctx, a3);
    StackFrame frame(ctx, 0x60);
    const Locals l = locals(frame);
    const uint32_t state = cell_state(rdram, ctx, gx, gz, f(rdram, 0x80110B68));
    st_u32(rdram, reference_state, state);
    if (state != free_ground) return ret_s32(ctx, 0);
    vec(rdram, l.from, gx, 0.0f, gz);
    vec(rdram, l.dir, sx - gx, 0.0f, sz - gz);
    st_f32(rdram, l.limit, f(rdram, 0x80110B6C));
    ret_s32(ctx, walk(rdram, ctx, l.from, l.dir, l.limit) ? 0 : 1);
}

// Cell-walk callback: stop at the first cell whose state differs from the reference.
VESK_FUNC(ovl1_func_80138D5C) {
    const uint32_t s = call_u32(rdram, ctx, ovl1_func_801B1BC0, {reg_u32(ctx, a0), reg_u32(ctx, a1)});
    ret_s32(ctx, s != ld_u32(rdram, reference_state) ? 1 : 0);
}
