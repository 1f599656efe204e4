#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "nav_fixture.h"
#include "records/navigation.h"

using nav_test::g_heap;
using nav_test::ScopedFunctionReplacement;
using G = NavGlobals;

namespace {

// The map: '.' passable, '#' blocked, '~' special surface; rows are x, columns z.
std::vector<std::string> g_map;

void fake_blocked(uint8_t*, CpuContext* ctx) {
    const int32_t x = vesk::gc::reg_s32(ctx, vesk::reg::a0), z = vesk::gc::reg_s32(ctx, vesk::reg::a1);
    vesk::gc::set_reg(ctx, vesk::reg::v0, g_map.at(x).at(z) == '#' ? 1 : 0);
}
void fake_surface(uint8_t*, CpuContext* ctx) {
    const int32_t x = vesk::gc::reg_s32(ctx, vesk::reg::a0), z = vesk::gc::reg_s32(ctx, vesk::reg::a1);
    vesk::gc::set_reg(ctx, vesk::reg::v0, g_map.at(x).at(z) == '~' ? 7 : 2);
}

struct Cell {
    int16_t x0, z0, x1, z1, links;
    uint32_t flags;
    bool operator==(const Cell&) const = default;
};
struct Link {
    int16_t to, next;
    bool operator==(const Link&) const = default;
};

constexpr uint32_t P = 0xC0000000u, S = 0x84000000u, B = 0x80000000u; // still-open flags after a build

// The grid builder over the map above, on whichever heap Base puts behind the allocators.
template <class Base>
class NavGridOn : public Base {
protected:
    NavGridOn() { this->write_u32(terrain::water_type, 7); }
    ScopedFunctionReplacement blocked{ovl1_func_80138838, fake_blocked}, surface{ovl1_func_80130D80, fake_surface};

    int32_t s32(uint32_t a) { return static_cast<int32_t>(this->read_u32(a)); }
    int16_t s16(uint32_t a) { return static_cast<int16_t>(this->read_u16(a)); }
    void build(std::vector<std::string> map) {
        g_map = std::move(map);
        this->set_args({0, static_cast<uint32_t>(g_map.size()), 0, static_cast<uint32_t>(g_map[0].size())});
        this->call(ovl1_func_801B0F10);
        EXPECT_EQ(this->result_s32(), 1);
    }
    std::vector<Cell> cells(uint32_t slot = G::cells) {
        std::vector<Cell> v;
        const uint32_t p = this->read_u32(slot);
        for (int32_t i = 0; i < s32(slot + 4); ++i) {
            const uint32_t c = NavCell::of(p, i);
            v.push_back({s16(c), s16(c + 2), s16(c + 4), s16(c + 6), s16(c + 8), this->read_u32(c + 0xC)});
        }
        return v;
    }
    std::vector<Link> links(uint32_t slot = G::links) {
        std::vector<Link> v;
        const uint32_t p = this->read_u32(slot);
        for (int32_t i = 0; i < s32(slot + 4); ++i) v.push_back({s16(p + 4 * i), s16(p + 4 * i + 2)});
        return v;
    }
    // Neighbours of cell i in visiting order.
    std::vector<int> neighbours(int i) {
        std::vector<int> v;
        const auto ls = links();
        for (int l = cells()[i].links; l != -1; l = ls[l].next) v.push_back(ls[l].to);
        return v;
    }
    void slice(int32_t budget) {
        this->set_args({static_cast<uint32_t>(budget)});
        this->call(ovl1_func_801B1284);
    }
};

class NavGridTest : public NavGridOn<nav_test::HeapTest> {};

TEST_F(NavGridTest, ARunContinuesItsCell) {
    build({"........", "........", "........"});
    EXPECT_EQ(cells(), (std::vector<Cell>{{0, 0, 3, 8, -1, P}}));
    EXPECT_TRUE(links().empty());
    EXPECT_EQ(read_u32(G::row_list), 0u);           // the open-cell list is gone
    EXPECT_EQ(read_u32(G::work_cells), 0u);         // the working slots are empty
    EXPECT_EQ(s32(G::row_length), 8);
}

TEST_F(NavGridTest, BlockedRunOfTheSameExtentEndsThePassableCell) {
    build({"........", "########", "........"});
    EXPECT_EQ(cells(), (std::vector<Cell>{{0, 0, 1, 8, -1, 0x40000000}, {1, 0, 2, 8, -1, 0}, {2, 0, 3, 8, -1, P}}));
    EXPECT_TRUE(links().empty());
}

TEST_F(NavGridTest, LinksComeInPairsAndAreVisitedHeadFirst) {
    build({"..#.....", "........"});
    ASSERT_EQ(cells().size(), 4u);
    EXPECT_EQ(cells()[3], (Cell{1, 0, 2, 8, 3, P}));
    EXPECT_EQ(links(), (std::vector<Link>{{3, -1}, {0, -1}, {3, -1}, {2, 1}}));
    EXPECT_EQ(neighbours(3), (std::vector<int>{2, 0})); // reverse order of linking
    EXPECT_EQ(neighbours(0), (std::vector<int>{3}));
    EXPECT_EQ(neighbours(1), (std::vector<int>{}));     // the blocked cell has none
}

TEST_F(NavGridTest, CellsTouchingAtACornerAreNotLinked) {
    build({"....####", "####...."});
    EXPECT_EQ(cells(), (std::vector<Cell>{{0, 0, 1, 4, -1, 0x40000000}, {0, 4, 1, 8, -1, 0x00000000},
                                          {1, 0, 2, 4, -1, B}, {1, 4, 2, 8, -1, P}}));
    EXPECT_TRUE(links().empty());
}

TEST_F(NavGridTest, SpecialSurfaceCellsAreLinkedAlongZ) {
    build({"..~~~...", "..~~~..."});
    EXPECT_EQ(cells(), (std::vector<Cell>{{0, 0, 2, 2, 1, P}, {0, 2, 2, 5, 2, S}, {0, 5, 2, 8, 3, P}}));
    EXPECT_EQ(links(), (std::vector<Link>{{0, -1}, {1, -1}, {2, 0}, {1, -1}}));
}

TEST_F(NavGridTest, SpecialSurfaceEdgeFindsEachPassableCellAlongIt) {
    // Along its low edge the special cell meets two passable cells, one per row.
    build({".~~", "#~~", ".~~"});
    const auto cs = cells();
    ASSERT_EQ(cs.size(), 4u);
    EXPECT_EQ(cs[1], (Cell{0, 1, 3, 3, cs[1].links, S}));
    EXPECT_EQ(neighbours(1), (std::vector<int>{3, 0}));
}

TEST_F(NavGridTest, PointOnASharedBorderBelongsToTheLowerIndex) {
    build({"..#.....", "........"});
    set_float_arg(12, 1.0f);
    set_float_arg(14, 1.0f);
    call(ovl1_func_801B19BC);
    EXPECT_EQ(result_s32(), 0);
    set_float_arg(12, 1.5f);
    call(ovl1_func_801B19BC);
    EXPECT_EQ(result_s32(), 3);
    set_float_arg(14, 2.5f); // on the blocked cell of row 0, then in cell 3
    set_float_arg(12, 0.5f);
    call(ovl1_func_801B19BC);
    EXPECT_EQ(result_s32(), -1);
}

const std::vector<std::string> k_map = {
    "..~~~..#", "..~~~..#", "###....#", "........", "~~......", "~~..##..", "....##..", "........",
};

TEST_F(NavGridTest, SlicedRebuildEqualsTheFullBuild) {
    build(k_map);
    const auto full_cells = cells();
    const auto full_links = links();
    ASSERT_GT(full_links.size(), 4u);
    for (int32_t budget : {1, 3, 1000}) {
        int calls = 0;
        do {
            slice(budget);
            ++calls;
        } while (read_u32(G::row_list) != 0 && calls < 1000);
        EXPECT_EQ(cells(), full_cells) << budget;
        EXPECT_EQ(links(), full_links) << budget;
        EXPECT_EQ(read_u32(G::work_cells), 0u);
        EXPECT_EQ(read_u32(G::work_links), 0u);
        if (budget == 1000) {
            EXPECT_EQ(calls, 1);
        }
    }
}

TEST_F(NavGridTest, SlicedRebuildFreesTheOldGridWhenItInstallsTheNew) {
    build(k_map);
    const uint32_t old_cells = read_u32(G::cells), old_links = read_u32(G::links);
    g_heap.freed.clear();
    slice(1000);
    ASSERT_EQ(g_heap.freed.size(), 3u); // the open-cell list, then the two old arrays
    EXPECT_EQ(g_heap.freed[1], old_cells);
    EXPECT_EQ(g_heap.freed[2], old_links);
    EXPECT_NE(read_u32(G::cells), old_cells);
}

TEST_F(NavGridTest, BudgetZeroOnlyStartsTheRebuild) {
    build(k_map);
    const auto before = cells();
    const uint32_t cap = read_u32(G::cells + 8), link_cap = read_u32(G::links + 8);
    g_heap.sizes.clear();
    slice(0);
    EXPECT_EQ(g_heap.sizes, (std::vector<uint32_t>{8 * 8, cap * 24, link_cap * 4}));
    EXPECT_NE(read_u32(G::row_list), 0u);
    EXPECT_EQ(s32(G::row_count), 0);
    EXPECT_EQ(s32(G::work_cells + 4), 0);
    EXPECT_EQ(read_u32(G::work_cells + 8), cap);
    EXPECT_EQ(s32(G::cursor_x), 0);
    EXPECT_EQ(s32(G::cursor_z), 0);
    EXPECT_EQ(cells(), before);
}

TEST_F(NavGridTest, SlicedRebuildBeforeAnyBuildIsRefused) {
    slice(5);
    EXPECT_TRUE(g_heap.sizes.empty());
    EXPECT_EQ(read_u32(G::row_list), 0u);
    EXPECT_EQ(read_u32(G::cells), 0u);
}

TEST_F(NavGridTest, ArraysGrowByAStepKeepingTheirContents) {
    // A checkerboard row by row: many cells and links.
    std::vector<std::string> map(40, std::string(40, '.'));
    for (int x = 0; x < 40; ++x)
        for (int z = 0; z < 40; ++z)
            if ((x + z) % 2) map[x][z] = '#';
    build(map);
    EXPECT_EQ(s32(G::cells + 4), 1600);
    EXPECT_EQ(read_u32(G::cells + 8), 0x800u);
    // Diagonal neighbours only: no two passable cells share a side.
    EXPECT_TRUE(links().empty());
    const auto cs = cells();
    for (int i = 0; i < 1600; ++i) {
        const int x = i / 40, z = i % 40;
        EXPECT_EQ(cs[i].x0, x);
        EXPECT_EQ(cs[i].z0, z);
        EXPECT_EQ(cs[i].flags & 0x7FFFFFFF, (x + z) % 2 ? 0u : 0x40000000u);
    }
}

TEST_F(NavGridTest, FreeZeroesEveryArray) {
    build(k_map);
    const uint32_t c = read_u32(G::cells), l = read_u32(G::links);
    g_heap.freed.clear();
    call(ovl1_func_801B0808);
    EXPECT_EQ(g_heap.freed, (std::vector<uint32_t>{c, l}));
    for (uint32_t a = G::cells; a < G::factor; a += 4) EXPECT_EQ(read_u32(a), 0u);
}

TEST_F(NavGridTest, KindOfMapCellAndExport) {
    g_map = {".#~"};
    for (auto [z, kind] : {std::pair{0u, 0x40000000u}, {1u, 0u}, {2u, 0x04000000u}}) {
        set_args({0, z});
        call(ovl1_func_801B1BC0);
        EXPECT_EQ(result_u32(), kind);
    }
    build({"..", ".."});
    set_args({0x80480000, 0x80480004, 0x80480008, 0x8048000C});
    call(ovl1_func_801B1A78);
    EXPECT_EQ(result_s32(), 1);
    EXPECT_EQ(read_u32(0x80480000), read_u32(G::cells));
    EXPECT_EQ(read_u32(0x80480004), 1u);
    EXPECT_EQ(read_u32(0x80480008), read_u32(G::links));
    EXPECT_EQ(read_u32(0x8048000C), 0u);
    set_float_arg(12, 0.625f);
    call(ovl1_func_801B1C1C);
    EXPECT_F32_BITS(read_f32(G::factor), 0.625f);
}

// ---- the game's own heap running out ------------------------------------------

// The default heap of the game over a small arena, so that the grid's arrays
// stop growing where the arena ends.
class NavGridOutOfMemoryTest : public NavGridOn<vesk::test::GameTest> {
protected:
    static constexpr uint32_t arena = 0x80400000;
    void heap(uint32_t size) {
        set_args({arena, size});
        call(func_8002C594);
    }
    // A block of the heap as large as it can give, so that nothing more fits.
    uint32_t fill_heap() {
        uint32_t size = 0x10000, got = 0;
        for (; size >= 8 && got == 0; size -= 8) got = vesk::gc::call_u32(rdram, &ctx, func_8002C5CC, {size});
        return got;
    }
    static std::vector<std::string> checkerboard(int n) {
        std::vector<std::string> map(n, std::string(n, '.'));
        for (int x = 0; x < n; ++x)
            for (int z = 0; z < n; ++z)
                if ((x + z) % 2) map[x][z] = '#';
        return map;
    }
};

// 1600 cells want a second step of the cell array; the heap has room for the
// first only. The grid keeps the 1024 cells it has, in the storage they are in.
TEST_F(NavGridOutOfMemoryTest, CellsTheHeapCannotHoldAreLeftOutAndTheOthersKept) {
    heap(0x8000); // the open-cell list and one step of 0x400 cells, not two
    ASSERT_EXIT((build(checkerboard(40)), std::_Exit(0)), ::testing::ExitedWithCode(0), "");
    build(checkerboard(40));
    EXPECT_EQ(s32(G::cells + 4), 0x400);
    EXPECT_EQ(read_u32(G::cells + 8), 0x400u);
    const uint32_t p = read_u32(G::cells);
    ASSERT_GE(p, arena);
    EXPECT_LT(p, arena + 0x8000);
    const auto cs = cells();
    ASSERT_EQ(cs.size(), 0x400u);
    for (int i = 0; i < 0x400; ++i) {
        const int x = i / 40, z = i % 40;
        EXPECT_EQ(cs[i].x0, x) << i;
        EXPECT_EQ(cs[i].z0, z) << i;
        EXPECT_EQ(cs[i].x1, x + 1) << i;
        EXPECT_EQ(cs[i].z1, z + 1) << i;
        EXPECT_EQ(cs[i].flags & 0x7FFFFFFF, (x + z) % 2 ? 0u : 0x40000000u) << i;
    }
    EXPECT_TRUE(links().empty());
}

// Two cells that touch want a link, and the heap has no room for the link
// array: the cells are made, unlinked, and the grid stays empty of links.
TEST_F(NavGridOutOfMemoryTest, ALinkTheHeapCannotHoldIsLeftOut) {
    heap(0x6100); // the open-cell list and the cells, not the 0x1000 bytes of links
    const std::vector<std::string> map = {"..", ".#"};
    ASSERT_EXIT((build(map), std::_Exit(0)), ::testing::ExitedWithCode(0), "");
    build(map);
    EXPECT_EQ(cells(), (std::vector<Cell>{{0, 0, 1, 2, -1, 0x40000000u}, {1, 0, 2, 1, -1, P}, {1, 1, 2, 2, -1, B}}));
    EXPECT_EQ(read_u32(G::links), 0u);
    EXPECT_EQ(s32(G::links + 4), 0);
    EXPECT_EQ(read_u32(G::links + 8), 0u);
}

// A rebuild that cannot have its working arrays leaves the searched grid as
// it is and starts again on a later call.
TEST_F(NavGridOutOfMemoryTest, ARebuildWithoutRoomKeepsTheSearchedGrid) {
    heap(0x10000);
    build(k_map);
    const auto before = cells();
    const auto before_links = links();
    const uint32_t hog = fill_heap();
    ASSERT_NE(hog, 0u);
    ASSERT_EXIT((slice(1000), std::_Exit(0)), ::testing::ExitedWithCode(0), "");
    slice(1000);
    EXPECT_EQ(cells(), before);
    EXPECT_EQ(links(), before_links);
    EXPECT_EQ(read_u32(G::row_list), 0u);
    for (uint32_t slot : {G::work_cells, G::work_links})
        for (uint32_t w : {G::ptr, G::count, G::capacity}) EXPECT_EQ(read_u32(slot + w), 0u) << std::hex << slot + w;
    // with room again the rebuild runs and gives the same grid
    vesk::gc::call(rdram, &ctx, func_8002C5F4, {hog});
    slice(1000);
    EXPECT_EQ(read_u32(G::row_list), 0u);
    EXPECT_EQ(cells(), before);
    EXPECT_EQ(links(), before_links);
}

} // namespace
