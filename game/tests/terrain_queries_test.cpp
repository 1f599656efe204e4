#include <cmath>

#include "records/ingame.h"
#include "records/scene.h"
#include "records/terrain.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using vesk::Vec3;
using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t out = 0x80710000;

class TerrainQueryTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        write_f32(0x801105F8, 2.0f);
        write_f32(0x801105F4, 3.0f);
        write_f32(0x801105FC, 1.0f);
        write_f32(0x80110600, 0.5f);
        write_f32(0x80110604, 1.0f);
        write_f32(0x80110608, 5.0f);
        write_f32(0x8011060C, 0.25f);
        write_f32(0x80110610, 1.0f);
        write_f32(0x80110614, 7.0f);
        write_f32(0x801106D8, 0.5f);
        write_f32(0x801106DC, 0.25f);
        write_u16(terrain::default_cell, 0x9064);
        write_f32(0x80028788, 1.0f); // the normaliser's numerator
        use_256();
    }
    void descriptor(uint32_t cells, uint32_t shift, uint32_t fx, uint32_t fz, float scale, uint32_t row, uint32_t row_shift) {
        const uint32_t g = TerrainGrid::at;
        write_u32(g + TerrainGrid::cells, cells);
        write_u32(g + TerrainGrid::shift, shift);
        write_u32(g + TerrainGrid::fine_x, fx);
        write_u32(g + TerrainGrid::fine_z, fz);
        write_u32(g + TerrainGrid::origin_x, fx >> shift);
        write_u32(g + TerrainGrid::origin_z, fz >> shift);
        write_f32(g + TerrainGrid::scale, scale);
        write_u32(g + TerrainGrid::row_length, row);
        write_u32(g + TerrainGrid::row_shift, row_shift);
    }
    void use_256() { descriptor(TerrainGrid::grid_256, 1, 20, 40, 0.5f, 256, 8); }
    void use_512() { descriptor(TerrainGrid::grid_512, 0, 100, 200, 0.5f, 512, 9); }
    uint32_t cell_at(uint32_t x, uint32_t z) {
        return read_u32(TerrainGrid::at) + 2 * ((z << read_u32(TerrainGrid::at + TerrainGrid::row_shift)) + x);
    }
    void set_cell(uint32_t x, uint32_t z, uint16_t v) { write_u16(cell_at(x, z), v); }
    // The main segment's normaliser, already covered by its own tests, finishes the reference vector.
    void call_reference(uint32_t v) {
        set_args({v, v});
        call(func_80031750);
    }
    float height(float x, float z) {
        vesk::gc::call(rdram, &ctx, ovl1_func_8012E09C, {x, z});
        return result_f32();
    }
};

// The plane height in grid units, as the game takes its steps.
float plane(int32_t h00, int32_t h10, int32_t h01, int32_t h11, float fx, float fz, float* dxo = nullptr, float* dzo = nullptr) {
    int32_t dx, dz;
    if (!(fz > fx)) {
        dx = h00 - h10;
        dz = h10 - h11;
    } else {
        dx = h01 - h11;
        dz = h00 - h01;
    }
    if (dxo) *dxo = static_cast<float>(dx);
    if (dzo) *dzo = static_cast<float>(dz);
    return static_cast<float>(h00) - (static_cast<float>(dz) * fz + static_cast<float>(dx) * fx);
}

TEST_F(TerrainQueryTest, HeightOnBothTrianglesAndOutside) {
    // grid cell (3, 5) relative to the origin (10, 20): heights with shade bits on top
    set_cell(3, 5, 0xA100);
    set_cell(4, 5, 0x3140);
    set_cell(3, 6, 0xF0C0);
    set_cell(4, 6, 0x0200);
    const int32_t h00 = 0x100, h10 = 0x140, h01 = 0x0C0, h11 = 0x200;
    struct Case { float fx, fz; };
    const Case cases[] = {{0.25f, 0.75f}, {0.75f, 0.25f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {0.9990234375f, 0.0f}};
    for (const Case& c : cases) {
        const float x = (13.0f + c.fx) * 2.0f, z = (25.0f + c.fz) * 2.0f;
        EXPECT_F32_BITS(height(x, z), plane(h00, h10, h01, h11, c.fx, c.fz) * 2.0f) << c.fx << " " << c.fz;
    }
    EXPECT_F32_BITS(height(26.0f, 50.0f), 0x100 * 2.0f);
    // on the diagonal both triangles agree
    EXPECT_F32_BITS(plane(h00, h10, h01, h11, 0.5f, 0.5f), static_cast<float>(h00) - (static_cast<float>(h00 - h01) * 0.5f +
                                                                                          static_cast<float>(h01 - h11) * 0.5f));
    // just left of and below the grid, and beyond its far edge: the default cell
    for (auto [x, z] : {std::pair{19.5f, 50.0f}, std::pair{26.0f, 39.0f}, std::pair{2.0f * 266.0f, 50.0f}})
        EXPECT_F32_BITS(height(x, z), static_cast<float>(0x064) * 3.0f) << x << " " << z;
}

TEST_F(TerrainQueryTest, NormalsAndTheCombinedQuery) {
    set_cell(3, 5, 0x0100);
    set_cell(4, 5, 0x0140);
    set_cell(3, 6, 0x00C0);
    set_cell(4, 6, 0x0200);
    const float x = 13.25f * 2.0f, z = 25.75f * 2.0f;
    float dx, dz;
    const float h = plane(0x100, 0x140, 0xC0, 0x200, 0.25f, 0.75f, &dx, &dz);
    set_args({out, f32_to_bits(x), f32_to_bits(z)});
    call(ovl1_func_8012E1BC);
    const Vec3 n1 = ld_vec3(rdram, out);
    const float k1 = 0.5f * 0.5f;
    st_vec3(rdram, out + 0x20, {dx * k1, 1.0f, dz * k1});
    call_reference(out + 0x20);
    const Vec3 want1 = ld_vec3(rdram, out + 0x20);
    EXPECT_F32_BITS(n1.x, want1.x);
    EXPECT_F32_BITS(n1.y, want1.y);
    EXPECT_F32_BITS(n1.z, want1.z);

    // both pointers
    vesk::gc::call(rdram, &ctx, ovl1_func_8012E2DC, {x, z, out + 0x40, out + 0x50});
    EXPECT_F32_BITS(result_f32(), h * 7.0f);
    EXPECT_F32_BITS(read_f32(out + 0x40), h * 7.0f);
    const float k2 = 0.5f * 0.25f;
    st_vec3(rdram, out + 0x20, {dx * k2, 1.0f, dz * k2});
    call_reference(out + 0x20);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_F32_BITS(read_f32(out + 0x50 + 4 * i), read_f32(out + 0x20 + 4 * i));
    // null pointers write nothing
    for (uint32_t i = 0; i < 0x20; i += 4) write_u32(out + 0x40 + i, 0x7F7F7F7F);
    vesk::gc::call(rdram, &ctx, ovl1_func_8012E2DC, {x, z, 0u, 0u});
    vesk::gc::call(rdram, &ctx, ovl1_func_8012E2DC, {1.0f, 1.0f, 0u, 0u});
    for (uint32_t i = 0; i < 0x20; i += 4) EXPECT_EQ(read_u32(out + 0x40 + i), 0x7F7F7F7Fu);
    // outside: straight up and the default height
    vesk::gc::call(rdram, &ctx, ovl1_func_8012E2DC, {1.0f, 1.0f, out + 0x40, out + 0x50});
    EXPECT_F32_BITS(result_f32(), static_cast<float>(0x064) * 5.0f);
    EXPECT_F32_BITS(read_f32(out + 0x50), 0.0f);
    EXPECT_F32_BITS(read_f32(out + 0x54), 1.0f);
    EXPECT_F32_BITS(read_f32(out + 0x58), 0.0f);
    set_args({out, f32_to_bits(1.0f), f32_to_bits(1.0f)});
    call(ovl1_func_8012E1BC);
    EXPECT_F32_BITS(read_f32(out), 0.0f);
    EXPECT_F32_BITS(read_f32(out + 4), 1.0f);
    EXPECT_F32_BITS(read_f32(out + 8), 0.0f);
}

TEST_F(TerrainQueryTest, CellHeightsAndSurfaceTypes) {
    set_cell(3, 5, 0xA123);
    EXPECT_EQ((set_args({20 + 6, 40 + 10}), call(ovl1_func_80130D1C), result_u32()), 0x123u);
    EXPECT_EQ((set_args({20 + 7, 40 + 11}), call(ovl1_func_80130D1C), result_u32()), 0x123u); // four fine cells each
    EXPECT_EQ((set_args({19, 40}), call(ovl1_func_80130D1C), result_u32()), 0x064u);
    EXPECT_EQ((set_args({20 + 512, 40}), call(ovl1_func_80130D1C), result_u32()), 0x064u);

    write_u32(terrain::window, 30);
    write_u32(terrain::window + 8, 60);
    write_u16(terrain::attributes + 2 * (4 * 256 + 2), 0xB456);
    write_u16(terrain::outside_attribute, 0x7000);
    EXPECT_EQ((set_args({30 + 5, 60 + 9}), call(ovl1_func_80130D80), result_u32()), 0xBu);
    EXPECT_EQ((set_args({29, 60}), call(ovl1_func_80130D80), result_u32()), 0x7u);
    vesk::gc::call(rdram, &ctx, ovl1_func_80130CA0, {70.5f, 138.0f}); // fine (35, 69)
    EXPECT_EQ(result_u32(), 0xBu);
    vesk::gc::call(rdram, &ctx, ovl1_func_80130CA0, {-1.0f, 138.0f});
    EXPECT_EQ(result_u32(), 0x7u);
}

TEST_F(TerrainQueryTest, BlastsOnBothGrids) {
    use_512();
    for (uint32_t z = 5; z <= 9; ++z)
        for (uint32_t x = 3; x <= 7; ++x) set_cell(x, z, 0xF123);
    vesk::gc::call(rdram, &ctx, ovl1_func_80130DE4, {4.0f * 105, 4.0f * 207}); // fine cell (5, 7)
    EXPECT_EQ(result_u32(), 1u);
    const uint16_t want[3][3] = {{0x7123, 0x3123, 0x7123}, {0x3123, 0x0123, 0x3123}, {0x7123, 0x3123, 0x7123}};
    for (uint32_t z = 5; z <= 9; ++z)
        for (uint32_t x = 3; x <= 7; ++x) {
            const bool near = x >= 4 && x <= 6 && z >= 6 && z <= 8;
            EXPECT_EQ(read_u16(cell_at(x, z)), near ? want[z - 6][x - 4] : 0xF123) << x << " " << z;
        }
    // at the grid's corner only the neighbours inside change
    set_cell(0, 0, 0xF001);
    set_cell(1, 0, 0xF001);
    set_cell(0, 1, 0xF001);
    set_cell(1, 1, 0xF001);
    write_u16(read_u32(TerrainGrid::at) - 2, 0xF001);
    vesk::gc::call(rdram, &ctx, ovl1_func_80130DE4, {4.0f * 100, 4.0f * 200});
    EXPECT_EQ(read_u16(cell_at(0, 0)), 0x0001);
    EXPECT_EQ(read_u16(cell_at(1, 0)), 0x3001);
    EXPECT_EQ(read_u16(cell_at(0, 1)), 0x3001);
    EXPECT_EQ(read_u16(cell_at(1, 1)), 0x7001);
    EXPECT_EQ(read_u16(read_u32(TerrainGrid::at) - 2), 0xF001);

    // the 256 grid: only the centre, a cell of four fine cells
    use_256();
    for (uint32_t z = 4; z <= 8; ++z)
        for (uint32_t x = 2; x <= 6; ++x) set_cell(x, z, 0xF123);
    vesk::gc::call(rdram, &ctx, ovl1_func_80130DE4, {4.0f * (20 + 9), 4.0f * (40 + 13)}); // fine (9, 13): cell (4, 6)
    for (uint32_t z = 4; z <= 8; ++z)
        for (uint32_t x = 2; x <= 6; ++x) EXPECT_EQ(read_u16(cell_at(x, z)), x == 4 && z == 6 ? 0x0123 : 0xF123) << x << " " << z;
}

TEST_F(TerrainQueryTest, LightOutsideTheLimitsBakesNoShadow) {
    write_f64(0x801106B0, -0.2);
    write_f64(0x801106B8, -0.9);
    for (uint32_t z = 0; z < 64; ++z)
        for (uint32_t x = 0; x < 64; ++x) set_cell(x, z, 0xF010);
    const uint32_t e = 0x80720000;
    for (float y : {-0.1f, -0.95f, 0.5f}) {
        st_vec3(rdram, ingame::light_direction, {0.3f, y, 0.1f});
        set_args({e});
        call(ovl1_func_801306EC);
        for (uint32_t z = 0; z < 64; ++z)
            for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(read_u16(cell_at(x, z)), 0xF010);
    }
}

TEST_F(TerrainQueryTest, TableAccessors) {
    const uint32_t t = 0x80294DA0 + 20 * 2;
    write_f32(t, 1.5f);
    write_f32(t + 4, -2.5f);
    write_f32(t + 8, 8.0f);
    write_u32(t + 0x10, static_cast<uint32_t>(-7));
    const std::pair<TranslatedFunction, float> cases[] = {
        {ovl1_func_80130BA8, 1.5f}, {ovl1_func_80130BCC, -2.5f}, {ovl1_func_80130BF0, 8.0f}, {ovl1_func_80130C14, -7.0f}};
    for (auto [f, v] : cases) {
        set_args({2});
        call(f);
        EXPECT_F32_BITS(result_f32(), v);
    }
    set_args({});
    call(ovl1_func_80130C3C);
    EXPECT_EQ(result_u32(), 1u);
}

} // namespace
