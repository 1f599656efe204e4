#include <cmath>
#include <utility>
#include <vector>

#include "records/terrain.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

using vesk::Vec3;

namespace {

constexpr uint32_t work = 0x80710000;
constexpr uint32_t start = work, dir = work + 0x10, limit = work + 0x20, normal = work + 0x30;
constexpr uint32_t predicate = 0x80510000;

std::vector<std::pair<int32_t, int32_t>> g_cells;
std::pair<int32_t, int32_t> g_reject{-1000, -1000};

void log_cell(uint8_t*, CpuContext* ctx) {
    const auto c = std::pair{static_cast<int32_t>(ctx->r[vesk::reg::a0]), static_cast<int32_t>(ctx->r[vesk::reg::a1])};
    g_cells.push_back(c);
    ctx->r[vesk::reg::v0] = c == g_reject ? 1 : 0;
}

class TerrainRayTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        g_cells.clear();
        g_reject = {-1000, -1000};
        vesk::add_function_address(predicate, log_cell);
        const uint32_t g = TerrainGrid::at;
        write_u32(g + TerrainGrid::cells, TerrainGrid::grid_512);
        write_u32(g + TerrainGrid::shift, 0);
        write_u32(g + TerrainGrid::row_length, 512);
        write_u32(g + TerrainGrid::row_shift, 9);
        write_u32(terrain::window, 0);
        write_u32(terrain::window + 8, 0);
        for (uint32_t base : {0x80110590u, 0x801105A8u}) write_f32(base, 1.0f);
        for (uint32_t base : {0x80110598u, 0x801105B0u}) write_f64(base, 0.5);
        for (uint32_t at : {0x801105A0u, 0x801105A4u, 0x801105B8u, 0x801105CCu}) write_f32(at, 0.5f);
        write_f32(0x801105BC, 0.0f);
        write_f32(0x801105C0, 1.0f);
        write_f32(0x801105D0, 0.0f);
        write_f32(0x801105D4, 1.0f);
        write_f32(0x801105C4, 11.0f);
        write_f32(0x801105C8, 12.0f);
        write_f32(0x801105D8, 13.0f);
        write_f32(0x801105DC, 14.0f);
        write_f32(0x801105E0, 99.0f);
        write_f32(0x801105E4, 0.1f);
        write_f32(0x801105E8, 1.0f);
        write_f32(0x801105EC, 1.0f);
        write_f32(0x801105F0, 1.0f);
        write_f32(0x80028788, 1.0f); // the normaliser's numerator
        for (uint32_t i = 0; i < 64 * 512; ++i) write_u16(TerrainGrid::grid_512 + 2 * i, 0x5064); // height 100
    }
    uint32_t walk(Vec3 s, Vec3 d, float t) {
        st_vec3(rdram, start, s);
        st_vec3(rdram, dir, d);
        write_f32(limit, t);
        set_args({start, dir, predicate, limit});
        call(ovl1_func_8012D610);
        return result_u32();
    }
    uint32_t hit(Vec3 s, Vec3 d, float t, uint32_t n) {
        st_vec3(rdram, start, s);
        st_vec3(rdram, dir, d);
        write_f32(limit, t);
        set_args({start, dir, limit, n});
        call(ovl1_func_8012D140);
        return result_u32();
    }
};

// Cells a line crosses, found by sampling it finely, up to the end of the last column or row it enters.
std::vector<std::pair<int32_t, int32_t>> crossed(Vec3 s, Vec3 d, float t_end) {
    std::vector<std::pair<int32_t, int32_t>> cells;
    const bool x_major = std::fabs(d.x) > std::fabs(d.z);
    const double last = std::floor(x_major ? s.x + t_end * d.x : s.z + t_end * d.z);
    for (int i = 0;; ++i) {
        const double t = i * 1.0e-5;
        const double x = s.x + t * d.x, z = s.z + t * d.z;
        const double major = x_major ? x : z, dm = x_major ? d.x : d.z;
        if ((dm > 0 && std::floor(major) > last) || (dm < 0 && std::floor(major) < last)) break;
        const auto c = std::pair{static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(z))};
        if (cells.empty() || cells.back() != c) cells.push_back(c);
    }
    return cells;
}

TEST_F(TerrainRayTest, DiagonalWalksVisitTheCrossedCellsInOrder) {
    struct Case { Vec3 s, d; };
    const Case cases[] = {
        {{10.3f, 0, 20.6f}, {5.2f, 0, 3.1f}},    // x-major
        {{40.7f, 0, 20.2f}, {-2.9f, 0, 6.3f}},   // z-major, x falling
        {{30.45f, 0, 50.8f}, {-7.1f, 0, -4.4f}}, // both falling
    };
    for (const Case& c : cases) {
        g_cells.clear();
        EXPECT_EQ(walk(c.s, c.d, 1.0f), 0u);
        EXPECT_EQ(g_cells, crossed(c.s, c.d, 1.0f)) << c.s.x;
    }
}

TEST_F(TerrainRayTest, VerticalSegmentTestsOnlyItsStartCell) {
    EXPECT_EQ(walk({10.5f, 50, 20.5f}, {0, -100, 0}, 1.0f), 0u);
    EXPECT_EQ(g_cells, (std::vector<std::pair<int32_t, int32_t>>{{10, 20}}));
}

TEST_F(TerrainRayTest, ClippedToTheWindow) {
    // from outside on the left: the walk begins at the entry cell on the window's edge
    EXPECT_EQ(walk({-20.5f, 0, 30.25f}, {40, 0, 8}, 1.0f), 0u);
    ASSERT_FALSE(g_cells.empty());
    EXPECT_EQ(g_cells.front(), (std::pair<int32_t, int32_t>{0, 30 + (0 + 20) * 8 / 39}));
    for (auto [x, z] : g_cells) EXPECT_GE(x, 0);
    // wholly outside on one side: nothing tested
    g_cells.clear();
    EXPECT_EQ(walk({-50.5f, 0, 30.25f}, {20, 0, 8}, 1.0f), 0u);
    EXPECT_TRUE(g_cells.empty());
}

TEST_F(TerrainRayTest, PredicateRejectionLowersTheLimit) {
    const Vec3 s = {10.3f, 0, 20.6f}, d = {5.2f, 0, 3.1f};
    // a major x step reached (13, 22): its entry boundary is x = 13
    g_reject = {13, 22};
    EXPECT_EQ(walk(s, d, 1.0f), 1u);
    EXPECT_EQ(g_cells.back(), g_reject);
    EXPECT_F32_BITS(read_f32(limit), (13.0f + 0.0f - 10.3f) / 5.2f);
    // rejection of the start cell going left: the boundary lies behind, so the replacement value
    g_reject = {10, 20};
    EXPECT_EQ(walk(s, {-5.2f, 0, 3.1f}, 1.0f), 1u);
    EXPECT_F32_BITS(read_f32(limit), 1.0f); // 99 is larger: kept
    write_f32(0x801105E0, 0.25f);
    EXPECT_EQ(walk(s, {-5.2f, 0, 3.1f}, 1.0f), 1u);
    EXPECT_F32_BITS(read_f32(limit), 0.25f);
}

TEST_F(TerrainRayTest, FirstTriangleHit) {
    // flat ground at 100 x 0.1 = 10; straight down from 15
    write_f32(normal, 7.0f);
    EXPECT_EQ(hit({10.3f, 15, 20.6f}, {0, -10, 0}, 1.0f, normal), 1u);
    const float t = (1.0f * (15.0f - 100.0f * 0.1f)) / -(1.0f * -10.0f);
    EXPECT_F32_BITS(read_f32(limit), t);
    EXPECT_F32_BITS(read_f32(normal), 0.0f);
    EXPECT_F32_BITS(read_f32(normal + 4), 1.0f);
    // no normal pointer: only the parameter
    write_f32(normal, 7.0f);
    EXPECT_EQ(hit({10.3f, 15, 20.6f}, {0, -10, 0}, 1.0f, 0), 1u);
    EXPECT_F32_BITS(read_f32(normal), 7.0f);
    // from below going up, or ending above the ground: no hit, nothing written
    for (auto [y, dy] : {std::pair{5.0f, 10.0f}, std::pair{15.0f, -4.0f}}) {
        EXPECT_EQ(hit({10.3f, y, 20.6f}, {0, dy, 0}, 1.0f, normal), 0u);
        EXPECT_F32_BITS(read_f32(limit), 1.0f);
    }
    // a slope: the walk runs on to the raised cell and hits it there
    for (uint32_t z = 18; z < 24; ++z) write_u16(TerrainGrid::grid_512 + 2 * (z * 512 + 14), 0x50C8); // 200 at column 14
    EXPECT_EQ(hit({10.5f, 12, 20.5f}, {8, 0, 0}, 1.0f, normal), 1u);
    EXPECT_GT(read_f32(limit), (13.0f - 10.5f) / 8.0f);
    EXPECT_LT(read_f32(limit), (14.0f - 10.5f) / 8.0f);
}

TEST_F(TerrainRayTest, CoarseGridCornersAreHalved) {
    write_u32(TerrainGrid::at + TerrainGrid::cells, TerrainGrid::grid_256);
    write_u32(TerrainGrid::at + TerrainGrid::shift, 1);
    write_u32(TerrainGrid::at + TerrainGrid::row_length, 256);
    write_u32(TerrainGrid::at + TerrainGrid::row_shift, 8);
    // coarse cell (5, 10): corners 100, 200 / 300, 401; the odd-odd quarter has h00 = (100 + 401) >> 1 = 250
    write_u16(TerrainGrid::grid_256 + 2 * (10 * 256 + 5), 100);
    write_u16(TerrainGrid::grid_256 + 2 * (10 * 256 + 6), 200);
    write_u16(TerrainGrid::grid_256 + 2 * (11 * 256 + 5), 300);
    write_u16(TerrainGrid::grid_256 + 2 * (11 * 256 + 6), 401);
    const uint32_t ray = work + 0x40;
    // straight down at the quarter's corner 00 from 50 above: t = (y - 250 x 0.1) / 10
    st_vec3(rdram, ray, {11.0f, 50.0f, 21.0f});
    st_vec3(rdram, ray + 12, {0, -10, 0});
    write_u32(ray + 0x18, limit);
    write_u32(ray + 0x1C, 0);
    write_f32(limit, 10.0f);
    set_args({11, 21, ray});
    call(ovl1_func_8012DCEC);
    EXPECT_EQ(result_u32(), 1u);
    EXPECT_F32_BITS(read_f32(limit), (1.0f * (50.0f - 250.0f * 0.1f)) / -(1.0f * -10.0f));
}

} // namespace
