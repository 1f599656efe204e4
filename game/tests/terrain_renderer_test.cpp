#include <string>
#include <vector>

#include "dl_hooks.h"
#include "records/display.h"
#include "records/terrain.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t dl = 0x80610000;
constexpr uint32_t verts = 0x80620000;
constexpr uint32_t set = 0x80630000;

std::vector<std::string> g_log;
void fake_water(uint8_t*, CpuContext*) { g_log.push_back("water"); }
void fake_lines(uint8_t*, CpuContext*) { g_log.push_back("lines"); }
void fake_tiles(uint8_t*, CpuContext* ctx) { g_log.push_back("tiles " + std::to_string(ctx->r[vesk::reg::a0])); }

class TerrainRendererTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        g_log.clear();
        for (uint32_t i = 0; i < 9; ++i) write_u32(verts + 16 * i + 8, 0xAAAAAAAA);
        write_u32(set, 0x00000000);
        write_u32(set + 4, 0x07C00000);
        write_u32(set + 8, 0x000007C0);
        write_u32(set + 12, 0xFFFFFFFE);
    }
    std::vector<uint32_t> words(uint32_t n) {
        std::vector<uint32_t> w;
        for (uint32_t i = 0; i < n; ++i) w.push_back(read_u32(dl + 4 * i));
        return w;
    }
};

TEST_F(TerrainRendererTest, DispatcherPicksTheRenderer) {
    ScopedFunctionReplacement a(&ovl1_func_8012F2C0, &fake_water);
    ScopedFunctionReplacement b(&ovl1_func_8012EAA8, &fake_lines);
    ScopedFunctionReplacement c(&ovl1_func_8012F864, &fake_tiles);
    struct Case {
        uint32_t mode, lines;
        const char* want;
    } cases[] = {{3, 0, "water"}, {3, 1, "water"}, {2, 1, "lines"}, {2, 0, "tiles 1"}, {0, 0, "tiles 1"}};
    for (const Case& k : cases) {
        g_log.clear();
        write_u32(0x801BD140, k.mode);
        write_u32(0x801BDFE0, k.lines);
        call(&ovl1_func_80130C44);
        EXPECT_EQ(g_log, (std::vector<std::string>{k.want})) << k.mode << " " << k.lines;
    }
}

TEST_F(TerrainRendererTest, FourVertexWriters) {
    set_args({dl, verts, set});
    call(&ovl1_func_80130F5C);
    EXPECT_EQ(result_u32(), dl + 16);
    EXPECT_EQ(words(4), (std::vector<uint32_t>{0x01004008, verts, 0x06060004, 0x00020006}));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(verts + 16 * i + 8), read_u32(set + 4 * i)) << i;

    for (uint32_t i = 0; i < 4; ++i) write_u32(verts + 16 * i + 8, 0xAAAAAAAA);
    write_u32(dl, 0);
    set_args({dl, verts, set});
    call(&ovl1_func_80131080);
    EXPECT_EQ(result_u32(), dl + 16);
    EXPECT_EQ(words(4), (std::vector<uint32_t>{0x01004008, verts, 0x06060004, 0x00020006}));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(verts + 16 * i + 8), 0xAAAAAAAAu) << i;
}

TEST_F(TerrainRendererTest, NineVertexWriters) {
    const std::vector<uint32_t> cmds{0x01009012, verts,      0x06080006, 0x00020008, 0x060A0208,
                                     0x00020A04, 0x060E060C, 0x00060E08, 0x0610080E, 0x0008100A};
    set_args({dl, verts, set});
    call(&ovl1_func_80130FAC);
    EXPECT_EQ(result_u32(), dl + 40);
    EXPECT_EQ(words(10), cmds);
    // corners from the set, edges the unsigned halfway words (wrapping), centre fixed
    const uint32_t w0 = 0, w1 = 0x07C00000, w2 = 0x000007C0, w3 = 0xFFFFFFFE;
    const uint32_t want[9] = {w0, (w0 + w1) >> 1, w1, (w0 + w2) >> 1, 0x08000800, (w1 + w3) >> 1, w2, (w2 + w3) >> 1, w3};
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(read_u32(verts + 16 * i + 8), want[i]) << i;
    EXPECT_EQ(want[5], 0x03DFFFFFu); // the sum wrapped

    for (uint32_t i = 0; i < 9; ++i) write_u32(verts + 16 * i + 8, 0xAAAAAAAA);
    set_args({dl, verts, set});
    call(&ovl1_func_801310B0);
    EXPECT_EQ(result_u32(), dl + 40);
    EXPECT_EQ(words(10), cmds);
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(read_u32(verts + 16 * i + 8), 0xAAAAAAAAu) << i;
}

} // namespace

namespace {

constexpr uint32_t fr = 0x80600000;
constexpr uint32_t view = 0x80601000;
constexpr uint32_t main_list = 0x80640000;
constexpr uint32_t tile_verts = 0x80650000;
constexpr uint32_t scratch = 0x80690000;

class TerrainTilesTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        vd::reset_display_list_hooks();
        write_u32(DisplayState::at + DisplayState::frame, fr);
        write_u32(DisplayState::at + DisplayState::view, view);
        write_u32(fr + FrameRecord::list_a_ptr, main_list);
        write_u32(fr + FrameRecord::vertex_ptr, tile_verts);
        write_u32(fr + FrameRecord::scratch_top, scratch);
        write_f32(view + 0, 200.0f);
        write_f32(view + 8, 200.0f);
        write_f32(view + 0x2C, -1000.0f); // near
        write_f32(view + 0x30, 30.0f);    // far: vertex rows 4 and 5 beyond
        write_f32(view + 0x38, 1.0f);     // looking along +z
        write_f32(view + 0x48, 1.0f);
        write_f32(view + 0x50, 100.0f);
        const uint32_t g = TerrainGrid::at;
        write_u32(g + TerrainGrid::cells, TerrainGrid::grid_256);
        write_u32(g + TerrainGrid::shift, 1);
        write_u32(g + TerrainGrid::row_length, 256);
        write_u32(g + TerrainGrid::row_shift, 8);
        write_f32(0x80110688, 20.0f);
        write_f32(0x80110698, 10.0f);
        write_f32(0x801106A4, 2147483648.0f);
        write_f32(0x801106A8, 100.0f);
        write_f64(0x80110690, 0.1);
        write_u8(terrain::tile_map, 4); // attribute 0 -> texture 4
        write_u8(terrain::palette_index + 4, 0x13);
        write_u8(terrain::palette_index + 19 + 4, 0x05);
        write_u8(terrain::palette_index + 38 + 4, 2);
        write_u32(terrain::average_colours + 8, 0x11223300);
        for (uint32_t i = 0; i < 4; ++i) write_u32(terrain::tex_coords + 4 * i, 0x100 + i);
    }
};

struct Summary {
    std::vector<uint32_t> loads;  // texture addresses, in order
    std::vector<int> tiles;       // tiles after each load or colour
    std::vector<uint32_t> colours;
};

TEST_F(TerrainTilesTest, LevelsCullingAndOneLoadPerTexture) {
    set_args({1});
    call(&ovl1_func_8012F864);
    const uint32_t end = read_u32(fr + FrameRecord::list_a_ptr);
    EXPECT_EQ(read_u32(main_list), 0xDE000000u);
    EXPECT_EQ(read_u32(main_list + 4), 0x801BE060u);
    Summary s;
    uint32_t p = main_list + 8;
    while (p < end && !(read_u32(p) == 0xE3000A01u)) p += 8;
    ASSERT_LT(p, end);
    EXPECT_EQ(read_u32(p + 8), 0xE200001Cu);
    EXPECT_EQ(read_u32(p + 12), 0xC8004230u);
    uint32_t tile_words = 0;
    for (; p < end; p += 8) {
        const uint32_t w = read_u32(p);
        if (w == 0xFD500000u) {
            s.loads.push_back(read_u32(p + 4));
            s.tiles.push_back(0);
        } else if (w == 0xFA000000u) {
            s.colours.push_back(read_u32(p + 4));
            s.tiles.push_back(0);
        } else if (w == 0x01004008u) {
            ++s.tiles.back();
        } else if ((w >> 24) == 0xF5 && w != 0xF5500000u) {
            tile_words = read_u32(p + 4);
        }
    }
    // Tile rows: codes 24 24 | 24 24 -> flat, 24 24 | 0 0 -> 1, 0 0 | 8 8 -> 0, 8 8 | 25 25 -> 2, 25 25 | 25 25
    // culled. Vertex rows 0 to 2 (depth <= 0) are outside the sides too, so tile rows 0 and 1 keep only the tile
    // that straddles left and right; its side bits count in the level (26 + 28 + 2 + 4 ... >> 5).
    EXPECT_EQ(s.loads, (std::vector<uint32_t>{terrain::tex_64 + 4 * 0x800, terrain::tex_32 + 4 * 0x200,
                                              terrain::tex_16 + 4 * 0x80}));
    EXPECT_EQ(s.colours, (std::vector<uint32_t>{0x112233FFu}));
    EXPECT_EQ(s.tiles, (std::vector<int>{5, 1, 5, 1}));
    EXPECT_EQ(tile_words, (2u << 20) | 0x80200u); // level 2's palette row
    EXPECT_EQ(read_u32(fr + FrameRecord::vertex_ptr), tile_verts + 12 * 64);
    // the flat tile (copied first) keeps its (s, t); the next, textured, got the set record's
    EXPECT_EQ(read_u32(tile_verts + 8), 0u);
    EXPECT_EQ(read_u32(tile_verts + 64 + 8), 0x100u);
    EXPECT_EQ(read_u32(tile_verts + 64 + 48 + 8), 0x103u);
}

TEST_F(TerrainTilesTest, WithoutSetupAndAllCulled) {
    write_f32(view + 0x30, -2000.0f); // every vertex beyond the far bound
    set_args({0});
    call(&ovl1_func_8012F864);
    const uint32_t end = read_u32(fr + FrameRecord::list_a_ptr);
    EXPECT_NE(read_u32(main_list), 0xDE000000u);
    for (uint32_t p = main_list; p < end; p += 8) {
        EXPECT_NE(read_u32(p), 0xFD500000u);
        EXPECT_NE(read_u32(p), 0x01004008u);
        EXPECT_NE(read_u32(p), 0xFA000000u);
    }
    EXPECT_EQ(read_u32(fr + FrameRecord::vertex_ptr), tile_verts);
}

TEST_F(TerrainTilesTest, BigGridUsesNineVertexTiles) {
    write_u32(TerrainGrid::at + TerrainGrid::cells, TerrainGrid::grid_512);
    write_u32(TerrainGrid::at + TerrainGrid::shift, 0);
    write_u32(TerrainGrid::at + TerrainGrid::row_length, 512);
    write_u32(TerrainGrid::at + TerrainGrid::row_shift, 9);
    write_f32(view + 0x30, 1000.0f);
    set_args({1});
    call(&ovl1_func_8012F864);
    const uint32_t end = read_u32(fr + FrameRecord::list_a_ptr);
    uint32_t nine = 0, four = 0;
    for (uint32_t p = main_list; p < end; p += 8) {
        nine += read_u32(p) == 0x01009012u;
        four += read_u32(p) == 0x01004008u;
    }
    EXPECT_EQ(four, 0u);
    EXPECT_GT(nine, 0u);
    EXPECT_EQ(read_u32(fr + FrameRecord::vertex_ptr), tile_verts + nine * 144);
}

} // namespace

namespace {

TEST_F(TerrainTilesTest, TileMapBytesPastTheTexturesAreSkipped) {
    struct Case {
        uint8_t texture;
        bool drawn;
    };
    for (const Case& c : {Case{18, true}, Case{19, false}, Case{0x7F, false}, Case{0xFF, false}}) {
        SCOPED_TRACE(int(c.texture));
        write_u32(fr + FrameRecord::list_a_ptr, main_list);
        write_u32(fr + FrameRecord::vertex_ptr, tile_verts);
        write_u8(terrain::tile_map, c.texture); // every tile has attribute 0
        set_args({1});
        call(&ovl1_func_8012F864);
        const uint32_t end = read_u32(fr + FrameRecord::list_a_ptr);
        std::vector<uint32_t> loads;
        uint32_t tiles = 0, colours = 0;
        for (uint32_t p = main_list; p < end; p += 8) {
            if (read_u32(p) == 0xFD500000u) loads.push_back(read_u32(p + 4));
            tiles += read_u32(p) == 0x01004008u;
            colours += read_u32(p) == 0xFA000000u;
        }
        if (c.drawn) {
            // the same twelve tiles as with texture 4, now all on texture 18 of their level
            EXPECT_EQ(loads, (std::vector<uint32_t>{terrain::tex_64 + 18 * 0x800, terrain::tex_32 + 18 * 0x200,
                                                    terrain::tex_16 + 18 * 0x80}));
            EXPECT_EQ(tiles, 12u);
            EXPECT_EQ(colours, 1u);
            EXPECT_EQ(read_u32(fr + FrameRecord::vertex_ptr), tile_verts + 12 * 64);
        } else {
            EXPECT_EQ(loads, std::vector<uint32_t>{});
            EXPECT_EQ(tiles, 0u);
            EXPECT_EQ(colours, 0u);
            EXPECT_EQ(read_u32(fr + FrameRecord::vertex_ptr), tile_verts);
        }
    }
}

} // namespace
