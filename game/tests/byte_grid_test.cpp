#include <tuple>
#include <vector>

#include "nav_fixture.h"
#include "records/navigation.h"

using nav_test::g_heap;
using nav_test::ScopedFunctionReplacement;

namespace {

std::vector<uint32_t> g_cell_calls;

class ByteGridTest : public nav_test::HeapTest {
protected:
    ByteGridTest() { g_cell_calls.clear(); }
    uint32_t make(int32_t rows, int32_t cols, uint32_t keep) {
        set_args({static_cast<uint32_t>(rows), static_cast<uint32_t>(cols), keep});
        call(ovl1_func_801B80E0);
        return result_u32();
    }
};

void counting_cell(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t g = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    g_cell_calls.push_back(g);
    vesk::gc::set_reg(ctx, vesk::reg::v0,
                      vesk::ld_u32(rdram, g) + vesk::gc::reg_u32(ctx, vesk::reg::a1) * vesk::ld_u32(rdram, g + 8) +
                          vesk::gc::reg_u32(ctx, vesk::reg::a2));
}

TEST_F(ByteGridTest, FourLayersOfCleanCells) {
    const uint32_t r = make(2, 3, 0xABCD);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(g_heap.sizes, (std::vector<uint32_t>{0x34, 16, 6, 16, 6, 16, 6, 16, 6}));
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t g = read_u32(r + 4 * k);
        EXPECT_EQ(s32(g + 4), 2);
        EXPECT_EQ(s32(g + 8), 3);
        EXPECT_EQ(s32(g + 0xC), 6);
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(read_u8(read_u32(g) + i), 0) << k << " " << i;
    }
    EXPECT_EQ(s32(r + 0x20), 3);
    EXPECT_EQ(s32(r + 0x24), 2);
    EXPECT_EQ(read_u32(r + 0x28), 0xABCDu);
    EXPECT_EQ(read_u32(r + 0x2C), 0u);
    EXPECT_EQ(read_u32(r + 0x30), 0u);
    EXPECT_EQ(read_u32(r + 0x10), 0xCDCDCDCDu); // not set
}

TEST_F(ByteGridTest, ZeroRowsOrColumnsWriteNoCell) {
    ScopedFunctionReplacement cell(ovl1_func_801B8200, counting_cell);
    for (auto [rows, cols] : {std::pair{0, 5}, {3, 0}, {0, 0}}) {
        g_heap.sizes.clear();
        ASSERT_NE(make(rows, cols, 1), 0u);
        EXPECT_EQ(g_heap.sizes, (std::vector<uint32_t>{0x34, 16, 0, 16, 0, 16, 0, 16, 0}));
    }
    EXPECT_TRUE(g_cell_calls.empty());
}

TEST_F(ByteGridTest, MissingRecordOrCellBlock) {
    g_heap.fail_plain = true;
    EXPECT_EQ(make(2, 2, 1), 0u);
    EXPECT_EQ(g_heap.sizes, (std::vector<uint32_t>{0x34}));
    g_heap.fail_plain = false;
    g_heap.fail_size = 4;
    ScopedFunctionReplacement cell(ovl1_func_801B8200, counting_cell);
    const uint32_t r = make(2, 2, 1);
    ASSERT_NE(r, 0u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(read_u32(read_u32(r + 4 * k)), 0u);
    EXPECT_TRUE(g_cell_calls.empty());
    EXPECT_EQ(s32(r + 0x20), 2);
}

TEST_F(ByteGridTest, CellAddress) {
    write_u32(0x80480000, 0x80490000);
    write_u32(0x80480008, 5);
    for (auto [row, col, off] : {std::tuple{0u, 0u, 0u}, {1u, 0u, 5u}, {2u, 3u, 13u}}) {
        set_args({0x80480000, row, col});
        call(ovl1_func_801B8200);
        EXPECT_EQ(result_u32(), 0x80490000u + off);
    }
}

TEST_F(ByteGridTest, SlotDispenser) {
    write_u32(WordTable::table_size, 7);
    write_u32(WordTable::last_index, 99);
    call(ovl1_func_801B80A8);
    EXPECT_EQ(s32(WordTable::last_index), 7);
    EXPECT_EQ(s32(WordTable::table_size), 8);
    call(ovl1_func_801B80A8);
    EXPECT_EQ(s32(WordTable::last_index), 8);
    EXPECT_EQ(s32(WordTable::table_size), 9);
}

TEST_F(ByteGridTest, DestructorWrappersAndEmptyHooks) {
    static std::vector<std::pair<uint32_t, uint32_t>> seen;
    seen.clear();
    ScopedFunctionReplacement d(ovl1_func_801712A4, [](uint8_t*, CpuContext* ctx) {
        seen.push_back({vesk::gc::reg_u32(ctx, vesk::reg::a0), vesk::gc::reg_u32(ctx, vesk::reg::a1)});
    });
    for (TranslatedFunction f : {ovl1_func_801B8070, ovl1_func_801B808C}) {
        set_args({0x80481000, 3});
        call(f);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{0x80481000, 3}, {0x80481000, 3}}));
    const CpuContext before = ctx;
    call(ovl1_func_801B80D0);
    call(ovl1_func_801B80D8);
    for (int r = 0; r < 32; ++r) EXPECT_EQ(ctx.r[r], before.r[r]);
}

} // namespace
