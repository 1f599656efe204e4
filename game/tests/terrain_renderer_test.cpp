#include <string>
#include <vector>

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
