#include <vector>

#include "records/display.h"
#include "records/terrain.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t fr = 0x80600000;
constexpr uint32_t view = 0x80601000;
constexpr uint32_t viewport = 0x80601400;
constexpr uint32_t main_list = 0x80610000;
constexpr uint32_t second_list = 0x80620000;
constexpr uint32_t verts = 0x80630000;
constexpr uint32_t scratch = 0x80680000;

class TerrainLinesTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        write_u32(DisplayState::at + DisplayState::frame, fr);
        write_u32(DisplayState::at + DisplayState::view, view);
        write_u32(fr + FrameRecord::list_a_ptr, main_list);
        write_u32(fr + FrameRecord::list_b_ptr, second_list);
        write_u32(fr + FrameRecord::vertex_ptr, verts);
        write_u32(fr + FrameRecord::scratch_top, scratch);
        write_u32(view + ViewRecord::viewport, viewport);
        write_f32(view + 0x2C, 0.0f);    // near
        write_f32(view + 0x30, 1000.0f); // far
        write_f32(view + 0x34, 0.0f);    // looking along +z
        write_f32(view + 0x38, 1.0f);
        write_f32(view + 0x50, 100.0f);  // wide
        // the 256 grid, fine origin 0
        const uint32_t g = TerrainGrid::at;
        write_u32(g + TerrainGrid::cells, TerrainGrid::grid_256);
        write_u32(g + TerrainGrid::shift, 1);
        write_u32(g + TerrainGrid::row_length, 256);
        write_u32(g + TerrainGrid::row_shift, 8);
        write_u16(terrain::default_cell, 0x2055);
        // the textured-lines constants: cell 1, unit 1, step 1
        for (uint32_t a : {0x80110660u, 0x80110664u, 0x80110670u, 0x80110674u, 0x80110678u, 0x80110684u})
            write_f32(a, 1.0f);
        write_u8(terrain::tile_map, 3);          // attribute 0 -> texture 3
        write_u8(terrain::palette_index + 3, 2); // texture 3 -> palette 2
        write_u32(terrain::average_colours + 8, 0x11223344);
    }
    void eye(float x, float y, float z) {
        write_f32(view, x);
        write_f32(view + 4, y);
        write_f32(view + 8, z);
    }
    uint32_t count_vtx(uint32_t from, uint32_t to) {
        uint32_t n = 0;
        for (uint32_t p = from; p < to; p += 8) n += read_u32(p) == 0x01003006u;
        return n;
    }
};

TEST_F(TerrainLinesTest, SubListIsCalledFromTheSecondListAndJumpedOver) {
    eye(10.0f, 0.0f, 10.0f);
    call(&ovl1_func_8012EAA8);
    EXPECT_EQ(read_u32(fr + FrameRecord::list_b_ptr), second_list + 8);
    EXPECT_EQ(read_u32(second_list), 0xDE000000u);
    EXPECT_EQ(read_u32(second_list + 4), main_list + 8);
    const uint32_t end = read_u32(fr + FrameRecord::list_a_ptr);
    EXPECT_EQ(read_u32(main_list), 0xDE010000u);
    EXPECT_EQ(read_u32(main_list + 4), end);
    EXPECT_EQ(read_u32(end - 8), 0xDF000000u);
    // view header, then the set-up list
    EXPECT_EQ(read_u32(main_list + 8 + 40), 0xDE000000u);
    EXPECT_EQ(read_u32(main_list + 8 + 44), 0x801BDFF0u);
    // 6 x 6 vertices in the 256 mode: 25 vertex-and-two-lines groups
    EXPECT_EQ(count_vtx(main_list + 8, end), 25u);
    EXPECT_EQ(read_u32(fr + FrameRecord::vertex_ptr), verts + 25 * 48);
}

TEST_F(TerrainLinesTest, RowsBeyondTheFarBoundDrawNothing) {
    eye(10.0f, 0.0f, 10.0f); // start cell 16: depth 6 + 2 x row
    write_f32(view + 0x30, 12.0f);  // rows 3, 4, 5 beyond
    call(&ovl1_func_8012EAA8);
    EXPECT_EQ(count_vtx(main_list + 8, read_u32(fr + FrameRecord::list_a_ptr)), 15u);
}

TEST_F(TerrainLinesTest, OutsideTheGridDrawsAtTheDefaultHeight) {
    eye(0.0f, 3.0f, 10.0f); // start cell x -4: the first two columns are outside
    write_u16(TerrainGrid::grid_256 + 2 * (8 * 256 + 0), 0x0123);
    call(&ovl1_func_8012EAA8);
    // first group: vertex (0, 0), its right neighbour, the one below
    const uint32_t v = verts;
    EXPECT_EQ(static_cast<int16_t>(read_u16(v + 0)), -4);
    EXPECT_EQ(static_cast<int16_t>(read_u16(v + 2)), 0x055 - 3);
    EXPECT_EQ(static_cast<int16_t>(read_u16(v + 4)), 6);
    EXPECT_EQ(read_u32(v + 12), 0x11223344u);
    EXPECT_EQ(read_u32(v + 28), 0x11223344u);
    // group 2 starts at x -2, group 3 at cell (0, 8) inside the grid
    EXPECT_EQ(static_cast<int16_t>(read_u16(v + 96 + 0)), 0);
    EXPECT_EQ(static_cast<int16_t>(read_u16(v + 96 + 2)), 0x123 - 3);
}

TEST_F(TerrainLinesTest, WaterLinesAreRed) {
    eye(20.0f, 0.0f, 20.0f); // start cell 4 x 20 - 16 = 64
    write_u32(terrain::water_type, 5);
    write_u32(terrain::window, 0);
    write_u32(terrain::window + 8, 0);
    write_u16(terrain::attributes + 2 * (32 * 256 + 32), 0x5000);
    write_f32(0x80110674, 1.0f);
    call(&ovl1_func_8012F2C0);
    const uint32_t end = read_u32(fr + FrameRecord::list_a_ptr);
    EXPECT_EQ(read_u32(main_list + 8 + 44), 0x801BE028u);
    EXPECT_EQ(count_vtx(main_list + 8, end), 64u); // 9 x 9 vertices
    EXPECT_EQ(read_u32(verts + 12), 0xFF0000FFu);
    EXPECT_EQ(read_u32(verts + 48 + 12), 0x808080FFu);
}

} // namespace
