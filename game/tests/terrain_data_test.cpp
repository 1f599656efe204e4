#include <map>
#include <string>
#include <vector>

#include "records/display.h"
#include "records/terrain.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using vesk::test::ScopedFunctionReplacement;

namespace {

constexpr uint32_t header_rom = 0xB0100000;
constexpr uint32_t frame_rec = 0x80057C78;
constexpr uint32_t strip_buffer = 0x80400000;
constexpr uint32_t block = 0x80500000;

// Cartridge contents the fakes serve: the header bytes, and the unpacked blocks by cartridge address.
std::vector<uint8_t> g_header;
std::map<uint32_t, std::vector<uint16_t>> g_blocks;
std::vector<std::string> g_log;

uint32_t arg(CpuContext* ctx, int i) { return static_cast<uint32_t>(ctx->r[vesk::reg::a0 + i]); }
void fake_dma(uint8_t* rdram, CpuContext* ctx) {
    if (arg(ctx, 1) != header_rom) return;
    for (uint32_t i = 0; i < arg(ctx, 2); ++i) st_u8(rdram, arg(ctx, 0) + i, g_header.at(i));
}
void nothing(uint8_t*, CpuContext*) {}
void unpack(uint8_t* rdram, uint32_t to, uint32_t rom) {
    const auto& b = g_blocks[rom];
    for (uint32_t i = 0; i < b.size(); ++i) st_u16(rdram, to + 2 * i, b[i]);
}
void fake_load_to(uint8_t* rdram, CpuContext* ctx) {
    g_log.push_back("load_to " + std::to_string(arg(ctx, 1) - header_rom));
    unpack(rdram, arg(ctx, 0), arg(ctx, 1));
}
void fake_load_staging(uint8_t* rdram, CpuContext* ctx) {
    g_log.push_back("load " + std::to_string(arg(ctx, 0) - header_rom));
    unpack(rdram, 0x80000400, arg(ctx, 0));
}
void log_light(uint8_t*, CpuContext* ctx) { g_log.push_back("light " + std::to_string(arg(ctx, 0))); }

class TerrainDataTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        g_header.assign(100, 0);
        g_blocks.clear();
        g_log.clear();
        write_u32(DisplayState::at + DisplayState::frame, frame_rec);
        write_u32(frame_rec + FrameRecord::framebuffer, strip_buffer);
        write_f32(0x801106E0, 5000.0f);
        write_f32(0x801106E4, 0.1f);
        write_f32(0x801106E8, 0.05f);
        write_f32(0x801106EC, 10.0f);
        write_f32(0x801BD130, 1.0f);
    }
    void h16(uint32_t off, uint16_t v) { g_header[off] = v >> 8; g_header[off + 1] = v & 0xFF; }
    void h32(uint32_t off, uint32_t v) { h16(off, v >> 16); h16(off + 2, v & 0xFFFF); }
    uint32_t load() {
        ScopedFunctionReplacement a{func_8002A120, fake_dma};
        ScopedFunctionReplacement b{func_8002A1B0, nothing};
        ScopedFunctionReplacement c{func_8002A28C, fake_load_to};
        ScopedFunctionReplacement d{func_8002A208, fake_load_staging};
        ScopedFunctionReplacement e{ovl1_func_801688F4, nothing};
        ScopedFunctionReplacement f{ovl1_func_8012AD90, log_light};
        set_args({header_rom});
        call(ovl1_func_80131130);
        return result_u32();
    }
    uint16_t cell256(uint32_t x, uint32_t z) { return read_u16(TerrainGrid::grid_256 + 2 * (z * 256 + x)); }
    uint16_t cell512(uint32_t x, uint32_t z) { return read_u16(TerrainGrid::grid_512 + 2 * (z * 512 + x)); }
    uint16_t attr(uint32_t x, uint32_t z) { return read_u16(terrain::attributes + 2 * (z * 256 + x)); }
};

TEST_F(TerrainDataTest, HeaderFields) {
    h16(0x40, 3);
    h16(0x42, 0xFFFE);
    h16(0x44, 1000);
    h16(0x46, 1270);
    h32(0x48, 2000);
    h32(0x4C, 96000 + 500);
    h16(0x50, 0x0123);
    h16(0x52, static_cast<uint16_t>(-1430));
    h16(0x56, 100);
    h16(0x58, 400);
    write_u32(0x80202D94, 0);
    EXPECT_EQ(load(), 3u);
    EXPECT_EQ(read_u16(terrain::default_cell), 0x8123);
    EXPECT_EQ(read_u32(terrain::time_value), 1430u);
    EXPECT_EQ(read_u32(0x80202D94), 0u);
    EXPECT_EQ(g_log, std::vector<std::string>{"light 14"}); // extents under 1280: no strip
    EXPECT_EQ(read_u32(terrain::water_type), 0xFFFFFFFEu);
    EXPECT_EQ(read_u16(DisplayState::at + DisplayState::fog_near), 100);
    EXPECT_EQ(read_u16(DisplayState::at + DisplayState::fog_far), 400);
    EXPECT_F32_BITS(read_f32(0x801BD130), 1.0f);
    const uint32_t words[4] = {2000, 500, 3000, 1770};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(terrain::bounds_w + 4 * i), words[i]);
    const float floats[4] = {2000, 3000, 500, 1770};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_F32_BITS(read_f32(terrain::bounds_f + 4 * i), floats[i]);
    const uint32_t window[4] = {200, 300, 50, 177};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(terrain::window + 4 * i), window[i]);
    // 256 mode
    EXPECT_EQ(read_u32(TerrainGrid::at + TerrainGrid::cells), TerrainGrid::grid_256);
    EXPECT_EQ(read_u32(TerrainGrid::at + TerrainGrid::shift), 1u);
    EXPECT_EQ(read_u32(TerrainGrid::at + TerrainGrid::origin_x), 100u);
    EXPECT_EQ(read_u32(TerrainGrid::at + TerrainGrid::origin_z), 25u);
    EXPECT_EQ(read_u32(TerrainGrid::at + TerrainGrid::row_length), 256u);
    EXPECT_EQ(read_u32(TerrainGrid::at + TerrainGrid::row_shift), 8u);
    EXPECT_F32_BITS(read_f32(TerrainGrid::at + TerrainGrid::scale), 0.05f);
    for (auto [x, z] : {std::pair{0u, 0u}, std::pair{255u, 255u}, std::pair{17u, 200u}}) {
        EXPECT_EQ(cell256(x, z), 0x8123);
        EXPECT_EQ(attr(x, z), 0);
    }

    // a positive time value also switches the flare on
    h16(0x52, 1430);
    load();
    EXPECT_EQ(read_u32(0x80202D94), 1u);
    EXPECT_EQ(read_u32(terrain::time_value), 1430u);
}

TEST_F(TerrainDataTest, DepthRangeClamp) {
    struct Case { uint8_t mode, option; uint16_t start, end, want_start, want_end; bool far; };
    const Case cases[] = {
        {4, 0, 100, 400, 50, 200, true}, {4, 0, 100, 150, 100, 150, true}, {0, 1, 300, 1000, 60, 200, true},
        {0, 0, 100, 400, 100, 400, false}, {3, 0, 100, 400, 100, 400, false},
    };
    for (const Case& c : cases) {
        write_u8(0x800B93A8, c.mode);
        write_u8(0x800B90FD, c.option);
        write_f32(0x801BD130, 1.0f);
        h16(0x56, c.start);
        h16(0x58, c.end);
        load();
        EXPECT_EQ(read_u16(DisplayState::at + DisplayState::fog_near), c.want_start) << int(c.mode);
        EXPECT_EQ(read_u16(DisplayState::at + DisplayState::fog_far), c.want_end);
        EXPECT_F32_BITS(read_f32(0x801BD130), c.far ? 5000.0f : 1.0f);
    }
}

TEST_F(TerrainDataTest, NegativeOriginFallsOutsideIn256Mode) {
    h32(0x48, static_cast<uint32_t>(-1000));
    h32(0x4C, 96000 - 2000);
    load();
    EXPECT_EQ(read_u32(TerrainGrid::at + TerrainGrid::fine_x), static_cast<uint32_t>(-100));
    EXPECT_EQ(read_u32(TerrainGrid::at + TerrainGrid::origin_x), static_cast<uint32_t>(-100) >> 1);
    EXPECT_EQ(read_u32(TerrainGrid::at + TerrainGrid::origin_z), static_cast<uint32_t>(-200) >> 1);
}

TEST_F(TerrainDataTest, TwoByOneStripInBothModes) {
    h16(0x44, 2560);
    h16(0x46, 1280 + 9);
    h16(0x50, 0x0001);
    h32(0x00, 0x1000); h32(0x04, 0x80);  // height strip 0
    h32(0x20, 0x2000); h32(0x24, 0x40);  // attribute strip 0
    h32(0x08, 0x3000); h32(0x28, 0x4000); // strip 1 is never read
    auto height = [](uint32_t j, uint32_t r, uint32_t c) { return static_cast<uint16_t>(j * 0x4000 + r * 128 + c); };
    auto attribute = [](uint32_t j, uint32_t r, uint32_t c) { return static_cast<uint16_t>(0x8000 + j * 0x1000 + r * 64 + c); };
    std::vector<uint16_t> hs, as;
    for (uint32_t j = 0; j < 2; ++j)
        for (uint32_t r = 0; r < 128; ++r)
            for (uint32_t c = 0; c < 128; ++c) hs.push_back(height(j, r, c));
    for (uint32_t j = 0; j < 2; ++j)
        for (uint32_t r = 0; r < 64; ++r)
            for (uint32_t c = 0; c < 64; ++c) as.push_back(attribute(j, r, c));
    for (bool detailed : {false, true}) {
        g_blocks[header_rom + 0x1000] = hs;
        g_blocks[header_rom + 0x2000] = as;
        g_log.clear();
        write_u8(0x800B9108, detailed ? 1 : 0);
        write_u8(DisplayState::at + DisplayState::expansion, 1);
        write_u8(0x800B93A8, 0);
        load();
        EXPECT_EQ(g_log, (std::vector<std::string>{"light 0", "load_to 4096", "load 8192"}));
        EXPECT_EQ(read_u32(TerrainGrid::at + TerrainGrid::cells), detailed ? TerrainGrid::grid_512 : TerrainGrid::grid_256);
        EXPECT_EQ(read_u32(TerrainGrid::at + TerrainGrid::shift), detailed ? 0u : 1u);
        for (uint32_t j = 0; j < 2; ++j)
            for (uint32_t r = 0; r < 64; r += 21)
                for (uint32_t c = 0; c < 64; c += 9) {
                    EXPECT_EQ(cell256(64 * j + c, r), height(j, 2 * r, 2 * c));
                    EXPECT_EQ(attr(64 * j + c, r), attribute(j, r, c));
                }
        EXPECT_EQ(cell256(128, 0), 0x8001);  // beyond the strip: the default cell
        EXPECT_EQ(cell256(0, 64), 0x8001);
        EXPECT_EQ(attr(0, 64), 0);
        if (detailed) {
            for (uint32_t j = 0; j < 2; ++j)
                for (uint32_t r = 0; r < 128; r += 17)
                    for (uint32_t c = 0; c < 128; c += 13) EXPECT_EQ(cell512(128 * j + c, r), height(j, r, c));
            EXPECT_EQ(cell512(256, 0), 0x8001);
            EXPECT_EQ(cell512(5, 128), 0x8001);
            EXPECT_EQ(read_u32(TerrainGrid::at + TerrainGrid::origin_x), read_u32(TerrainGrid::at + TerrainGrid::fine_x));
        }
    }
}

class TextureBlockTest : public vesk::test::GameTest {
protected:
    // A block with nrec palettes and ntex textures; the parts follow the 0x24-byte head.
    void build(uint32_t nrec, uint32_t ntex, std::initializer_list<uint8_t> stream) {
        write_u32(block + 0x00, nrec);
        write_u32(block + 0x04, ntex);
        uint32_t at = 0x40;
        auto put = [&](uint32_t off, uint32_t size) { write_u32(block + off, at); const uint32_t a = block + at; at += size; return a; };
        pal = put(0x08, nrec * 32);
        nums = put(0x0C, 3 * ntex);
        at = (at + 3) & ~3u;
        code = put(0x10, static_cast<uint32_t>(stream.size()));
        at = (at + 3) & ~3u;
        t64 = put(0x14, ntex * 2048);
        t32 = put(0x18, ntex * 512);
        t16 = put(0x1C, ntex * 128);
        uint32_t i = 0;
        for (uint8_t b : stream) write_u8(code + i++, b);
        for (uint32_t k = 0; k < 3 * ntex; ++k) write_u8(nums + k, static_cast<uint8_t>(k + 1));
        for (uint32_t k = 0; k < ntex * 2048; ++k) write_u8(t64 + k, static_cast<uint8_t>(k * 7));
        for (uint32_t k = 0; k < ntex * 512; ++k) write_u8(t32 + k, static_cast<uint8_t>(k * 5));
        for (uint32_t k = 0; k < ntex * 128; ++k) write_u8(t16 + k, static_cast<uint8_t>(k * 3));
        const uint32_t words[16] = {0x8012E748, 0x8012E808, 0x8012E788, 0x8012E910, 0x8012E7C8, 0x8012E848,
                                    0x8012E888, 0x8012E8CC, 0x8012E950, 0x8012E998, 0x8012E9E4, 0x8012EA30,
                                    0x8012E748, 0x8012E748, 0x8012E748, 0x8012E748};
        for (uint32_t k = 0; k < 16; ++k) write_u32(0x80110620 + 4 * k, words[k]);
    }
    void unpack_block() {
        set_args({block});
        call(ovl1_func_8012E4B0);
    }
    uint32_t pal = 0, nums = 0, code = 0, t64 = 0, t32 = 0, t16 = 0;
};

TEST_F(TextureBlockTest, TablesAverageColoursAndCorners) {
    build(2, 3, {0xFF});
    for (uint32_t i = 0; i < 16; ++i) {
        write_u16(pal + 2 * i, 0xF800);                                  // full red
        write_u16(pal + 32 + 2 * i, static_cast<uint16_t>((i << 6) | (3 << 1) | 1)); // green i, blue 3
    }
    write_u8(0x80294E48 + 3, 0xEE); // past ntex: untouched
    unpack_block();
    EXPECT_EQ(read_u8(terrain::palette_count), 2);
    for (uint32_t k = 0; k < 64; ++k) EXPECT_EQ(read_u8(terrain::palettes + k), read_u8(pal + k));
    for (uint32_t k = 0; k < 3 * 2048; k += 97) EXPECT_EQ(read_u8(terrain::tex_64 + k), static_cast<uint8_t>(k * 7));
    for (uint32_t k = 0; k < 3 * 512; k += 31) EXPECT_EQ(read_u8(terrain::tex_32 + k), static_cast<uint8_t>(k * 5));
    for (uint32_t k = 0; k < 3 * 128; k += 7) EXPECT_EQ(read_u8(terrain::tex_16 + k), static_cast<uint8_t>(k * 3));
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t t = 0; t < 3; ++t) EXPECT_EQ(read_u8(terrain::palette_index + 19 * row + t), 3 * row + t + 1);
    EXPECT_EQ(read_u8(0x80294E48 + 3), 0xEE);
    // red: (16 x 31 + 16) / 2 = 256, kept to 8 bits
    const uint8_t want0[4] = {0, (0 + 16) / 2, (0 + 16) / 2, 0xFF};
    const uint8_t want1[4] = {(0 + 16) / 2, (120 + 16) / 2, (48 + 16) / 2, 0xFF};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read_u8(terrain::average_colours + i), want0[i]) << i;
        EXPECT_EQ(read_u8(terrain::average_colours + 4 + i), want1[i]) << i;
    }
    // corners (s, t) 0..3 of the first record of each mapping
    const uint16_t K = 0xFC0;
    const uint16_t want[8][8] = {
        {0, 0, K, 0, 0, K, K, K}, {K, 0, 0, 0, K, K, 0, K}, {K, K, K, 0, 0, K, 0, 0}, {K, 0, K, K, 0, 0, 0, K},
        {K, K, 0, K, K, 0, 0, 0}, {0, 0, 0, K, K, 0, K, K}, {0, K, 0, 0, K, K, K, 0}, {0, K, K, K, 0, 0, K, 0},
    };
    const uint32_t first_of[8] = {0, 2, 4, 6, 8, 9, 10, 11};
    for (uint32_t m = 0; m < 8; ++m)
        for (uint32_t h = 0; h < 8; ++h) {
            EXPECT_EQ(read_u16(terrain::tex_coords + 16 * first_of[m] + 2 * h), want[m][h]) << m << " " << h;
            if (m < 4) { EXPECT_EQ(read_u16(terrain::tex_coords + 16 * (first_of[m] + 1) + 2 * h), want[m][h]); }
        }
}

TEST_F(TextureBlockTest, TileMapStream) {
    build(0, 0, {0x83, 0x05, 0x90, 0x01, 0x02, 0xFF, 0x84, 0x07});
    for (uint32_t k = 0; k < 512; ++k) write_u8(terrain::tile_map + k, 0xAA);
    unpack_block();
    std::vector<uint8_t> want(512, 0xAA);
    for (uint32_t k = 216; k < 224; ++k) want[k] = 5;
    want[192] = 1;
    for (uint32_t k : {194u, 196u, 198u}) want[k] = 2;
    for (uint32_t k = 0; k < 512; ++k) EXPECT_EQ(read_u8(terrain::tile_map + k), want[k]) << k;
}

TEST_F(TextureBlockTest, StreamCodesPastTheMapWriteNothing) {
    // S = 11 lands past the 512-byte map, on the 64 x 64 textures unpacked just before
    build(0, 1, {0x8B, 0x09, 0xEF, 0x09, 0xFF});
    unpack_block();
    for (uint32_t k = 0; k < 80; ++k) EXPECT_EQ(read_u8(terrain::tex_64 + k), static_cast<uint8_t>(k * 7)) << k;
}

TEST_F(TextureBlockTest, UnknownCornerMappingEndsTheProgram) {
    build(0, 0, {0xFF});
    write_u32(0x80110620 + 4 * 5, 0x8012E749);
    VESK_EXPECT_EXIT_STDOUT(unpack_block(), 1, "Switch-case out of bounds in ovl1_func_8012E4B0 at 0x8012E740");
}

} // namespace
