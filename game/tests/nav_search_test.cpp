#include <cmath>
#include <vector>

#include "nav_fixture.h"
#include "records/display.h"
#include "records/navigation.h"

using G = NavGlobals;

namespace {

constexpr uint32_t cells_at = 0x80440000, links_at = 0x80441000;
constexpr uint32_t frame = 0x80442000, scratch = 0x80450000;
constexpr float margin = 0.5f;

struct Rect {
    int16_t x0, z0, x1, z1;
    uint32_t flags = NavCell::passable;
};

class NavSearchTest : public nav_test::HeapTest {
protected:
    NavSearchTest() {
        write_f32(G::one_cell_factor, 0.75f);
        write_f32(G::failed_factor, 2.5f);
        write_f32(G::border_margin, margin);
        write_f32(G::straight_eps, 0.01f);
        write_f32(G::straight_margin, 0.25f);
        write_f32(G::factor, 1.25f);
        write_u32(DisplayState::at + DisplayState::frame, frame);
        write_u32(frame + FrameRecord::vertex_ptr, scratch);
    }
    // The searched grid from rectangles and each cell's neighbours (head first).
    void grid(std::vector<Rect> rs, std::vector<std::vector<int16_t>> nbrs) {
        write_u32(G::cells, cells_at);
        write_u32(G::cells + 4, static_cast<uint32_t>(rs.size()));
        write_u32(G::links, links_at);
        int16_t l = 0;
        for (size_t i = 0; i < rs.size(); ++i) {
            const uint32_t c = NavCell::of(cells_at, static_cast<int32_t>(i));
            write_s16(c, rs[i].x0);
            write_s16(c + 2, rs[i].z0);
            write_s16(c + 4, rs[i].x1);
            write_s16(c + 6, rs[i].z1);
            write_u32(c + 0xC, rs[i].flags | NavCell::reached); // stale bits of an earlier search
            write_s16(c + 0xA, 77);
            int16_t head = -1;
            for (auto it = nbrs[i].rbegin(); it != nbrs[i].rend(); ++it) {
                write_s16(links_at + 4 * l, *it);
                write_s16(links_at + 4 * l + 2, head);
                head = l++;
            }
            write_s16(c + 8, head);
        }
        write_u32(G::links + 4, static_cast<uint32_t>(l));
    }
    int32_t search(float ux, float uz, float dx, float dz) {
        set_float_arg(12, ux);
        set_float_arg(14, uz);
        ctx.r[vesk::reg::a2] = vesk::sext32(vesk::f32_to_bits(dx));
        ctx.r[vesk::reg::a3] = vesk::sext32(vesk::f32_to_bits(dz));
        call(ovl1_func_801B01A0);
        return result_s32();
    }
    uint32_t cell(int i) { return NavCell::of(cells_at, i); }
    int16_t parent(int i) { return s16(cell(i) + 0xA); }
    float wx(int i) { return read_f32(cell(i) + 0x10); }
    float wz(int i) { return read_f32(cell(i) + 0x14); }
    float cost(int i) { return read_f32(scratch + 4 * i); }
};

float dist(float ax, float az, float bx, float bz) {
    const float dx = bx - ax, dz = bz - az;
    return std::sqrt(dx * dx + dz * dz);
}

TEST_F(NavSearchTest, WithinOneCell) {
    grid({{0, 0, 8, 8}}, {{}});
    EXPECT_EQ(search(1.0f, 1.0f, 5.0f, 6.0f), 0);
    EXPECT_EQ(parent(0), -1);
    EXPECT_F32_BITS(wx(0), 5.0f);
    EXPECT_F32_BITS(wz(0), 6.0f);
    EXPECT_F32_BITS(read_f32(G::factor), 0.75f);
}

// Row 1 is a wall with a gap at z 7: the route goes round through the gap.
//   c0 x[0,1) z[0,8), c1 blocked x[1,2) z[0,7), c2 x[1,2) z[7,8), c3 x[2,3) z[0,8)
TEST_F(NavSearchTest, AroundAWall) {
    grid({{0, 0, 1, 8}, {1, 0, 2, 7, 0}, {1, 7, 2, 8}, {2, 0, 3, 8}}, {{2}, {}, {3, 0}, {2}});
    EXPECT_EQ(search(0.5f, 1.0f, 2.5f, 1.0f), 0);
    EXPECT_EQ(parent(0), 2);
    EXPECT_EQ(parent(2), 3);
    EXPECT_EQ(parent(3), -1);
    // c3 -> c2 crosses x = 2 with z kept margin inside c2; c2 -> c0 crosses x = 1.
    EXPECT_F32_BITS(wx(3), 2.5f);
    EXPECT_F32_BITS(wz(3), 1.0f);
    EXPECT_F32_BITS(wx(2), 2.0f);
    EXPECT_F32_BITS(wz(2), 8.0f - margin);
    EXPECT_F32_BITS(wx(0), 1.0f);
    EXPECT_F32_BITS(wz(0), 8.0f - margin);
    const float d1 = dist(2.5f, 1.0f, 2.0f, 7.5f);
    EXPECT_F32_BITS(cost(3), 0.0f);
    EXPECT_F32_BITS(cost(2), d1);
    EXPECT_F32_BITS(cost(0), d1 + dist(2.0f, 7.5f, 1.0f, 7.5f));
    EXPECT_F32_BITS(read_f32(G::factor), 1.25f); // success leaves the factor
    EXPECT_EQ(read_u32(frame + FrameRecord::vertex_ptr), scratch);
    EXPECT_EQ(read_u32(cell(1) + 0xC), 0u); // the blocked cell lost its stale bits
}

// B on top, X and Y beside each other below it, A under both. From B, X and Y
// tie; Y is listed first (B's first link), so it is expanded first and A's
// parent is Y; X's route to A costs exactly the same and changes nothing.
TEST_F(NavSearchTest, TiesExpandTheOlderEntryAndEqualCostKeepsTheParent) {
    grid({{0, 2, 2, 4}, {2, 0, 4, 3}, {2, 3, 4, 6}, {4, 0, 6, 6}}, {{2, 1}, {0, 3}, {0, 3}, {1, 2}});
    EXPECT_EQ(search(5.0f, 3.0f, 1.0f, 3.0f), 3);
    EXPECT_EQ(parent(3), 2);
    EXPECT_F32_BITS(wx(3), 4.0f);
    EXPECT_F32_BITS(wz(3), 3.5f);
    EXPECT_EQ(parent(1), 0);
    EXPECT_EQ(parent(2), 0);
    EXPECT_F32_BITS(wz(1), 3.0f - margin);
    EXPECT_F32_BITS(wz(2), 3.0f + margin);
    EXPECT_F32_BITS(cost(3), dist(1.0f, 3.0f, 2.0f, 3.5f) + 2.0f);
}

TEST_F(NavSearchTest, SpecialSurfaceTravelIsScaled) {
    grid({{0, 0, 2, 4, NavCell::special}, {2, 0, 4, 4}}, {{1}, {0}});
    write_f32(G::factor, 3.0f);
    EXPECT_EQ(search(3.0f, 1.0f, 1.0f, 1.0f), 1);
    EXPECT_F32_BITS(cost(1), dist(1.0f, 1.0f, 2.0f, 1.0f) * 3.0f);
}

TEST_F(NavSearchTest, FailureSetsTheFailedFactor) {
    // Two cells with no link: the open list runs empty.
    grid({{0, 0, 2, 2}, {4, 4, 6, 6}}, {{}, {}});
    EXPECT_EQ(search(1.0f, 1.0f, 5.0f, 5.0f), -1);
    EXPECT_F32_BITS(read_f32(G::factor), 2.5f);
    // A destination outside every cell.
    write_f32(G::factor, 1.25f);
    EXPECT_EQ(search(1.0f, 1.0f, 9.0f, 9.0f), -1);
    EXPECT_F32_BITS(read_f32(G::factor), 2.5f);
    // No grid at all.
    write_u32(G::cells + 4, 0);
    write_f32(G::factor, 1.25f);
    EXPECT_EQ(search(1.0f, 1.0f, 1.0f, 1.0f), -1);
    EXPECT_F32_BITS(read_f32(G::factor), 2.5f);
}

class NavStraightenTest : public NavSearchTest {
protected:
    int32_t straighten(int first, float sx, float sz, float ex, float ez) {
        set_args({static_cast<uint32_t>(first), vesk::f32_to_bits(sx), vesk::f32_to_bits(sz), vesk::f32_to_bits(ex),
                  vesk::f32_to_bits(ez)});
        call(ovl1_func_801B15DC);
        return result_s32();
    }
    void way(int i, float x, float z, int16_t p) {
        write_f32(cell(i) + 0x10, x);
        write_f32(cell(i) + 0x14, z);
        write_s16(cell(i) + 0xA, p);
    }
};

TEST_F(NavStraightenTest, KnownChain) {
    grid({{0, 0, 2, 10}, {2, 0, 4, 10}, {4, 0, 6, 10}}, {{1}, {0, 2}, {1}});
    way(0, 2.0f, 8.0f, 1);
    way(1, 4.0f, 8.0f, 2);
    way(2, 5.0f, 5.0f, -1);
    // From (1, 1) all of the chain is in sight of (5, 5): the two waypoints
    // move onto that line, the last one already lies on it.
    EXPECT_EQ(straighten(0, 1.0f, 1.0f, 5.0f, 5.0f), 2);
    EXPECT_F32_BITS(wz(0), 2.0f);
    EXPECT_F32_BITS(wz(1), 4.0f);
    EXPECT_F32_BITS(wz(2), 5.0f);
    EXPECT_F32_BITS(wx(0), 2.0f);
    EXPECT_F32_BITS(wx(1), 4.0f);
}

TEST_F(NavStraightenTest, ChainOfOneCell) {
    grid({{0, 0, 2, 10}}, {{}});
    way(0, 1.5f, 3.0f, -1);
    EXPECT_EQ(straighten(0, 1.0f, 1.0f, 1.5f, 3.0f), 0);
    EXPECT_F32_BITS(wz(0), 3.0f);
}

} // namespace
