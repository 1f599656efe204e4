// Courses on the ground and the registry that lists every one of them, so
// that scripts find a course by id, move code reuses a course that already
// ends near its goal and the level's teardown frees them all in one sweep.
#include "translated_functions.h"

#include "records/ai.h"

namespace {

uint32_t new_block(uint8_t* rdram, CpuContext* ctx, uint32_t size) {
    return call_u32(rdram, ctx, func_8003C2A0, {size});
}

uint32_t new_points(uint8_t* rdram, CpuContext* ctx, int32_t n) {
    return call_u32(rdram, ctx, func_8003C310, {mul32(static_cast<uint32_t>(n), PathRec::point_size)});
}

// Appends course c at the end of the registry.
void enlist(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    const uint32_t node = new_block(rdram, ctx, RingNode::size);
    const uint32_t s = ld_u32(rdram, PathList::sentinel);
    const uint32_t last = ld_u32(rdram, s + RingNode::prev);
    st_u32(rdram, node + RingNode::next, s);
    st_u32(rdram, node + RingNode::prev, last);
    st_u32(rdram, s + RingNode::prev, node);
    st_u32(rdram, last + RingNode::next, node);
    st_u32(rdram, node + RingNode::value, c);
    st_u32(rdram, PathList::count, ld_u32(rdram, PathList::count) + 1);
    st_u32(rdram, c + PathRec::node, node);
    st_u32(rdram, c + PathRec::position, 0); // never read
}

void set_point(uint8_t* rdram, uint32_t points, uint32_t i, float x, float z) {
    st_f32(rdram, points + PathRec::point_size * i + PathRec::x, x);
    st_f32(rdram, points + PathRec::point_size * i + PathRec::z, z);
}

// A fresh array of n points: the first min(old, n) copied, the rest (0, 0).
void resize(uint8_t* rdram, CpuContext* ctx, uint32_t c, int32_t n) {
    const uint32_t fresh = new_points(rdram, ctx, n);
    const int32_t old = ld_s32(rdram, c + PathRec::count);
    const uint32_t points = ld_u32(rdram, c + PathRec::points);
    const int32_t keep = old < n ? old : n;
    for (int32_t i = 0; i < keep; ++i)
        st_u64(rdram, fresh + PathRec::point_size * i, ld_u64(rdram, points + PathRec::point_size * i));
    call(rdram, ctx, func_8003C380, {points});
    st_u32(rdram, c + PathRec::points, fresh);
    st_s32(rdram, c + PathRec::count, n);
    for (int32_t i = old < 0 ? 0 : old; i < n; ++i) set_point(rdram, fresh, static_cast<uint32_t>(i), 0.0f, 0.0f);
}

} // namespace

// A blank course for the level reader. Every field starts 0, so that a read
// that fails early leaves a course without points rather than stray words.
VESK_FUNC(ovl1_func_80132F40) {
    const uint32_t c = reg_u32(ctx, a0);
    st_u16(rdram, c + PathRec::id, 0);
    st_s32(rdram, c + PathRec::count, 0);
    st_u32(rdram, c + PathRec::points, 0);
    st_u32(rdram, c + PathRec::mode, 0);
    enlist(rdram, ctx, c);
    st_u32(rdram, c + PathRec::word0c, 0);
    ret_u32(ctx, c);
}

// A course of n points at (0, 0): a0 = course, a1 = id, a2 = n.
VESK_FUNC(ovl1_func_80132FFC) {
    const uint32_t c = reg_u32(ctx, a0);
    const int32_t n = reg_s32(ctx, a2);
    st_u16(rdram, c + PathRec::id, static_cast<uint16_t>(reg_u32(ctx, a1)));
    st_s32(rdram, c + PathRec::count, n);
    const uint32_t points = new_points(rdram, ctx, n);
    st_u32(rdram, c + PathRec::points, points);
    for (int32_t i = 0; i < n; ++i) set_point(rdram, points, static_cast<uint32_t>(i), 0.0f, 0.0f);
    enlist(rdram, ctx, c);
    st_u32(rdram, c + PathRec::word0c, 0);
    st_u32(rdram, c + PathRec::mode, 0);
    ret_u32(ctx, c);
}

// A two-point course from a1 to a2 (vec3, y dropped).
VESK_FUNC(ovl1_func_8013310C) {
    const uint32_t c = reg_u32(ctx, a0), from = reg_u32(ctx, a1), to = reg_u32(ctx, a2);
    st_u16(rdram, c + PathRec::id, 0);
    st_s32(rdram, c + PathRec::count, 2);
    const uint32_t points = new_points(rdram, ctx, 2);
    st_u32(rdram, c + PathRec::points, points);
    set_point(rdram, points, 0, ld_f32(rdram, from), ld_f32(rdram, from + 8));
    set_point(rdram, points, 1, ld_f32(rdram, to), ld_f32(rdram, to + 8));
    enlist(rdram, ctx, c);
    st_u32(rdram, c + PathRec::word0c, 0);
    st_u32(rdram, c + PathRec::mode, 0);
    ret_u32(ctx, c);
}

// Destructor: off the registry, the points freed.
VESK_FUNC(ovl1_func_80133218) {
    const uint32_t c = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    const uint32_t node = ld_u32(rdram, c + PathRec::node);
    const uint32_t next = ld_u32(rdram, node + RingNode::next), prev = ld_u32(rdram, node + RingNode::prev);
    st_u32(rdram, prev + RingNode::next, next);
    st_u32(rdram, next + RingNode::prev, prev);
    call(rdram, ctx, func_8003C380, {node});
    st_u32(rdram, PathList::count, ld_u32(rdram, PathList::count) - 1);
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, c + PathRec::points)});
    if (flags & 1) call(rdram, ctx, func_8003C380, {c});
}

// One course of the level object stream (a0 = blank course, a1 = stream).
VESK_FUNC(ovl1_func_801332E8) {
    const uint32_t c = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x28);
    const uint32_t saved = frame.at(0x18);
    auto fail = [&] { ret_s32(ctx, 0); };
    if (call_u32(rdram, ctx, ovl1_func_801982EC, {stream, PathList::course_tag}) == 0) return fail();
    if (call_u32(rdram, ctx, ovl1_func_80198260, {stream, saved, 4u}) == 0) return fail();
    const uint32_t ref = new_block(rdram, ctx, 8);
    call(rdram, ctx, ovl1_func_80197B04, {ref, ld_u32(rdram, saved), c});
    if (call_u32(rdram, ctx, ovl1_func_801981C0, {stream, c + PathRec::id, 2u}) == 0) return fail();
    if (call_u32(rdram, ctx, ovl1_func_80198198, {stream, c + PathRec::count, 4u}) == 0) return fail();
    const int32_t n = ld_s32(rdram, c + PathRec::count);
    if (n < 0) { // a negative count would size the array by a wrapped product
        st_s32(rdram, c + PathRec::count, 0);
        return fail();
    }
    const uint32_t points = new_points(rdram, ctx, n);
    st_u32(rdram, c + PathRec::points, points);
    const uint32_t got = call_u32(rdram, ctx, ovl1_func_801980A8,
                                  {stream, points, mul32(static_cast<uint32_t>(n), PathRec::point_size)});
    const float shift = ld_f32(rdram, PathList::z_shift);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t z = points + PathRec::point_size * static_cast<uint32_t>(i) + PathRec::z;
        st_f32(rdram, z, ld_f32(rdram, z) - shift);
    }
    if (got == 0) return fail();
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80198260, {stream, c + PathRec::mode, 4u}));
}

// Find by id; id 0 never matches.
VESK_FUNC(ovl1_func_80133420) {
    const uint16_t id = static_cast<uint16_t>(reg_u32(ctx, a0));
    const uint32_t s = ld_u32(rdram, PathList::sentinel);
    for (uint32_t n = ld_u32(rdram, s + RingNode::next); n != s; n = ld_u32(rdram, n + RingNode::next)) {
        const uint32_t c = ld_u32(rdram, n + RingNode::value);
        const uint16_t have = ld_u16(rdram, c + PathRec::id);
        if (have != 0 && have == id) return ret_u32(ctx, c);
    }
    ret_u32(ctx, 0);
}

// The course whose last point lies nearest the end point within the squared
// radius a2, else a new two-point course (a0 = start, a1 = end).
VESK_FUNC(ovl1_func_801334D8) {
    const uint32_t from = reg_u32(ctx, a0), to = reg_u32(ctx, a1);
    float best_value = reg_f32_bits(ctx, a2);
    const float ex = ld_f32(rdram, to), ez = ld_f32(rdram, to + 8);
    uint32_t best = 0;
    const uint32_t s = ld_u32(rdram, PathList::sentinel);
    for (uint32_t n = ld_u32(rdram, s + RingNode::next); n != s; n = ld_u32(rdram, n + RingNode::next)) {
        const uint32_t c = ld_u32(rdram, n + RingNode::value);
        const int32_t count = ld_s32(rdram, c + PathRec::count);
        if (count <= 0) continue; // no last point to compare
        const uint32_t p = ld_u32(rdram, c + PathRec::points) + PathRec::point_size * static_cast<uint32_t>(count - 1);
        const float dx = ld_f32(rdram, p + PathRec::x) - ex, dz = ld_f32(rdram, p + PathRec::z) - ez;
        const float value = dx * dx + dz * dz;
        if (value < best_value) {
            best = c;
            best_value = value;
        }
    }
    if (best != 0) return ret_u32(ctx, best);
    const uint32_t c = new_block(rdram, ctx, PathRec::size);
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8013310C, {c, from, to}));
}

// Every course of the level object stream.
VESK_FUNC(ovl1_func_801335F4) {
    const uint32_t stream = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0x28);
    const uint32_t count = frame.at(0x18);
    if (call_u32(rdram, ctx, ovl1_func_801982EC, {stream, PathList::read_tag}) == 0) return ret_s32(ctx, 0);
    uint32_t result = call_u32(rdram, ctx, ovl1_func_80198198, {stream, count, 4u});
    if (result == 0) return ret_s32(ctx, 0);
    const int32_t n = ld_s32(rdram, count);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t c = call_u32(rdram, ctx, ovl1_func_80132F40, {new_block(rdram, ctx, PathRec::size)});
        result = call_u32(rdram, ctx, ovl1_func_801332E8, {c, stream});
        if (result == 0) return ret_s32(ctx, 0);
    }
    ret_u32(ctx, result);
}

// Deletes every course, the last registered first.
VESK_FUNC(ovl1_func_801336C0) {
    while (ld_u32(rdram, PathList::count) != 0) {
        const uint32_t s = ld_u32(rdram, PathList::sentinel);
        const uint32_t node = ld_u32(rdram, s + RingNode::prev);
        const uint32_t c = ld_u32(rdram, node + RingNode::value);
        if (c != 0) {
            call(rdram, ctx, ovl1_func_80133218, {c, 3u});
        } else { // a node without a course would never leave: drop it
            st_u32(rdram, ld_u32(rdram, node + RingNode::prev) + RingNode::next, s);
            st_u32(rdram, s + RingNode::prev, ld_u32(rdram, node + RingNode::prev));
            call(rdram, ctx, func_8003C380, {node});
            st_u32(rdram, PathList::count, ld_u32(rdram, PathList::count) - 1);
        }
    }
}

// The same points in a fresh array.
VESK_FUNC(ovl1_func_80133728) {
    const uint32_t c = reg_u32(ctx, a0);
    resize(rdram, ctx, c, ld_s32(rdram, c + PathRec::count));
}

// Sets the number of points (a1); new points are (0, 0).
VESK_FUNC(ovl1_func_80133814) { resize(rdram, ctx, reg_u32(ctx, a0), reg_s32(ctx, a1)); }

VESK_FUNC(ovl1_func_80133900) {
    st_u16(rdram, reg_u32(ctx, a0) + PathRec::id, static_cast<uint16_t>(reg_u32(ctx, a1)));
}
