#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"

using ai_test::ScriptedStream;

namespace {

constexpr uint32_t rect_count = 0x802D5620, rects = 0x802D55E0;

class AiAreaMarkTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        // Origin (0, 0), cells of 10, 4 rows x 5 columns.
        vesk::gc::call(rdram, &ctx, ovl1_func_80139FD8, {0u, 0u, 10u, 4u, 5u});
        write_f32(0x80110B80, 1.0e9f);
        write_f32(0x80110B84, -1.0e9f);
        write_f32(0x80110B88, 1.0e9f);
        write_f32(0x80110B8C, -1.0e9f);
    }
    std::vector<int32_t> rectangles(uint32_t shape, float x0, float z0, float x1, float z1) {
        vesk::gc::call(rdram, &ctx, ovl1_func_80139070, {shape, x0, z0, x1, z1});
        std::vector<int32_t> v;
        for (uint32_t k = 0; k < 4 * read_u32(rect_count); ++k) v.push_back(static_cast<int32_t>(read_u32(rects + 4 * k)));
        return v;
    }
    uint32_t mark(uint32_t course_, uint32_t slot, uint32_t set, uint32_t shape, uint32_t v, uint32_t v3) {
        const uint32_t r = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {28u});
        return vesk::gc::call_u32(rdram, &ctx, ovl1_func_80139EC0, {r, course_, slot, set, shape, v, v3});
    }
    uint32_t grid_of(uint32_t slot, uint32_t first) { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_80139E64, {slot, first}); }
    std::string cells(uint32_t g) {
        std::string s;
        for (uint32_t r = 0; r < 4; ++r) {
            for (uint32_t c = 0; c < 5; ++c) s += static_cast<char>('0' + read_u32(g + 4 * (r * 5 + c)));
            s += '/';
        }
        return s;
    }
};

TEST_F(AiAreaMarkTest, Rectangles) {
    EXPECT_EQ(rectangles(1, 10, 10, 30, 25), (std::vector<int32_t>{1, 1, 3, 3})); // 30 ends on a boundary
    EXPECT_EQ(rectangles(1, 10, 10, 31, 25), (std::vector<int32_t>{1, 1, 4, 3}));
    EXPECT_EQ(rectangles(1, 100, 100, 200, 200), (std::vector<int32_t>{10, 10, 5, 4})); // outside: empty
    EXPECT_EQ(rectangles(0, 10, 10, 30, 25), (std::vector<int32_t>{0, 0, 5, 1, 0, 3, 5, 4, 0, 1, 1, 3, 3, 1, 5, 3}));
    // A box beyond the grid: the outside rectangles stay inside it (5 columns, 4 rows).
    for (const std::vector<int32_t>& rs : {rectangles(0, 100, -100, 200, -50), rectangles(0, -100, 100, -50, 200)}) {
        ASSERT_EQ(rs.size(), 16u);
        for (size_t i = 0; i < rs.size(); ++i) {
            EXPECT_GE(rs[i], 0) << i;
            EXPECT_LE(rs[i], i % 2 == 0 ? 5 : 4) << i;
        }
    }
    // A cell size of 0 gives no rectangle.
    vesk::gc::call(rdram, &ctx, ovl1_func_80139FD8, {0u, 0u, 0u, 4u, 5u});
    EXPECT_TRUE(rectangles(1, 10, 10, 30, 25).empty());
}

TEST_F(AiAreaMarkTest, LaterRecordsWinAndRebuildsFollowChanges) {
    const uint32_t a = course(1, {{0, 0}, {30, 20}}), b = course(2, {{20, 10}, {50, 40}});
    EXPECT_EQ(grid_of(0, 1), 0u); // no record of slot 0 yet
    mark(a, 0, 1, 1, 1, 5);
    const uint32_t rb = mark(b, 0, 1, 1, 2, 6);
    const uint32_t g = grid_of(0, 1);
    ASSERT_NE(g, 0u);
    EXPECT_EQ(cells(g), "11100/11222/00222/00222/");
    EXPECT_EQ(cells(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80139E1C, {0u})), "55500/55666/00666/00666/");
    // Destroying a record does not rebuild; a mark-dirty does.
    vesk::gc::call(rdram, &ctx, ovl1_func_801393E4, {rb, 3u});
    EXPECT_EQ(cells(grid_of(0, 1)), "11100/11222/00222/00222/");
    EXPECT_EQ(read_u32(0x802D55C0), 1u); // slot 0 still has a record
    vesk::gc::call(rdram, &ctx, ovl1_func_80139FC8, {});
    EXPECT_EQ(cells(grid_of(0, 1)), "11100/11100/00000/00000/");
    // A record of the second grid set, outside its box.
    mark(a, 0, 0, 0, 3, 0);
    EXPECT_EQ(cells(grid_of(0, 0)), "00033/00033/33333/33333/");
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80139368, {a}) != 0, true);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80139368, {b}), 0u);
    // Clear all frees the grids and the records.
    vesk::gc::call(rdram, &ctx, ovl1_func_8013926C, {});
    EXPECT_EQ(read_u32(AreaMarkList::count), 0u);
    EXPECT_EQ(read_u32(0x802D5590), 0u);
    EXPECT_TRUE(freed(g));
}

TEST_F(AiAreaMarkTest, AFailedReadStillListsItsZeroedRecord) {
    use_stream();
    stream.u32(ScriptedStream::int32, 2).ref(0x1234).u32(ScriptedStream::int32, 1);
    stream.fail_at = 3; // the grid-set flag of the first record
    set_args({ScriptedStream::address});
    call(ovl1_func_80139C1C);
    EXPECT_EQ(result_u32(), 0u);
    ASSERT_EQ(read_u32(AreaMarkList::count), 1u);
    const uint32_t r = read_u32(read_u32(read_u32(AreaMarkList::sentinel)) + 8);
    EXPECT_EQ(read_u32(r + 0), 0x1234u);
    EXPECT_EQ(read_u32(r + 4), 1u);
    for (uint32_t off : {0x8u, 0xCu, 0x10u, 0x14u, 0x18u}) EXPECT_EQ(read_u32(r + off), 0u);
    // Reading flags no slot: a rebuild skips it, and one without a course is skipped too.
    write_u32(r, 0);
    write_u32(0x802D55C0 + 4, 1);
    vesk::gc::call(rdram, &ctx, ovl1_func_801395B0, {});
    EXPECT_EQ(read_u32(0x802D55D0), 0u);
}

} // namespace
