#include <map>
#include <string>
#include <utility>
#include <vector>

#include "translated_functions.h"
#include "vesk/testkit.h"

using vesk::bits_to_f32;
using vesk::f32_to_bits;

namespace {

constexpr uint32_t ds = 0x800A4748, fr = 0x80057C78, view = 0x800A3F88;
constexpr uint32_t mbuf = 0x80300000, main_list = 0x80320000, down_top = 0x80328000;
constexpr uint32_t entry = 0x80280000, node = 0x80290000;
constexpr uint32_t category_byte = 0x800B8C60;

using Cmd = std::pair<uint32_t, uint32_t>;

// Category per class id for the in-game module's category routine.
std::map<uint32_t, int32_t> g_categories;
void fake_category(uint8_t*, CpuContext* ctx) {
    ctx->r[vesk::reg::v0] = vesk::sext32(static_cast<uint32_t>(g_categories[static_cast<uint32_t>(ctx->r[vesk::reg::a0])]));
}
// The float matrix itself in place of its fixed-point form, to look at it.
void raw_convert(uint8_t* rdram, CpuContext* ctx) {
    uint32_t in = static_cast<uint32_t>(ctx->r[vesk::reg::a0]), o = static_cast<uint32_t>(ctx->r[vesk::reg::a1]);
    for (uint32_t i = 0; i < 64; i += 4) vesk::st_u32(rdram, o + i, vesk::ld_u32(rdram, in + i));
}
// Joint writers and the piece writer: logged, each writes one matrix per call.
std::vector<std::string> g_log;
std::vector<uint32_t> g_args;
template <int Id>
void fake_writer(uint8_t*, CpuContext* ctx) {
    static const char* names[] = {"static", "animated", "root", "chain", "pose", "pieces"};
    g_log.push_back(names[Id]);
    for (int r = vesk::reg::a0; r <= vesk::reg::a3; ++r) g_args.push_back(static_cast<uint32_t>(ctx->r[r]));
    ctx->r[vesk::reg::v0] = vesk::sext32(static_cast<uint32_t>(ctx->r[vesk::reg::a0]) + 64);
}

class ModelDrawTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        g_categories.clear();
        g_log.clear();
        g_args.clear();
        write_u32(ds + 0x20, fr);
        write_u32(ds + 0x60, view);
        write_u32(fr + 0x58, mbuf);
        write_u32(fr + 0x60, mbuf + 0x40);
        write_u32(fr + 0x78, main_list);
        write_u32(fr + 0x94, down_top);
        write_f32(view + 0, 1.0f), write_f32(view + 4, 2.0f), write_f32(view + 8, 3.0f);
        write_f32(0x80028650, 0.5f);
        // bank segment commands 2-3 and 4-5
        for (uint32_t i = 0; i < 4; ++i) {
            write_u32(0x800B8478 + 8 * i, 0xDB060000 + i);
            write_u32(0x800B8478 + 8 * i + 4, 0x100 * (i + 2));
        }
        write_u8(category_byte, 0);
        write_u32(entry, node);
        write_f32(entry + 0x18, 5.0f), write_f32(entry + 0x1C, 10.0f), write_f32(entry + 0x20, -7.0f);
        write_u8(node + 0, 1);
        write_u8(node + 1, 12);
        write_u16(node + 0xC, 300);
        const float r[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        for (uint32_t i = 0; i < 9; ++i) write_f32(node + 0x18 + 4 * i, r[i]);
        load(12, 0x80400000);
    }
    void load(uint32_t g, uint32_t data) {
        for (uint32_t k = 0; k < 3; ++k) write_u32(0x800B8498 + 12 * g + 4 * k, data + 0x100 * k);
    }
    void draw(uint32_t part, uint32_t effects, uint32_t e = entry) {
        vesk::test::ScopedFunctionReplacement cat(&ovl1_func_80128800, &fake_category);
        set_args({e, part, effects});
        call(&func_8002DC40);
    }
    // Commands between two addresses, without the port's extended commands.
    std::vector<Cmd> commands(uint32_t from, uint32_t to) {
        std::vector<Cmd> v;
        for (uint32_t a = from; a < to;) {
            uint32_t w0 = read_u32(a), w1 = read_u32(a + 4);
            if (w0 == 0xE0494C64) {
                a += 8;
            } else if ((w0 >> 24) == 0x64) {
                a += 16;
            } else {
                v.push_back({w0, w1});
                a += 8;
            }
        }
        return v;
    }
    std::vector<Cmd> main_commands() { return commands(main_list, read_u32(fr + 0x78)); }
    std::vector<Cmd> down_commands() { return commands(read_u32(fr + 0x94), down_top); }
};

} // namespace

TEST_F(ModelDrawTest, InstanceMatrixAndCommandsOfAOneMatrixModel) {
    vesk::test::ScopedFunctionReplacement conv(&func_8002D5A4, &raw_convert);
    draw(1, 0);
    const uint32_t mc = mbuf + 0x40;
    const float e[12] = {-1, -2, -3, -7, -8, -9, 4, 5, 6, (5.0f - 1.0f) * 0.5f, (10.0f - 2.0f) * 0.5f, (-7.0f - 3.0f) * 0.5f};
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j) EXPECT_F32_BITS(read_f32(mc + 16 * i + 4 * j), e[3 * i + j]) << i << j;
    for (uint32_t j = 0; j < 3; ++j) EXPECT_F32_BITS(read_f32(mc + 48 + 4 * j), e[9 + j]) << j;
    EXPECT_EQ(read_u16(node + 2), 0x40u);
    EXPECT_EQ(read_u32(fr + 0x60), mc + 64);
    EXPECT_EQ(main_commands(), (std::vector<Cmd>{{0xDB060024, mc - 0x80000000u}, {0xDE000000, 0x80400100}}));
    EXPECT_EQ(read_u32(fr + 0x94), down_top);
}

TEST_F(ModelDrawTest, PackedIdDrawsWithTheIdentityAndNoEffects) {
    vesk::test::ScopedFunctionReplacement conv(&func_8002D5A4, &raw_convert);
    const float r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (uint32_t i = 0; i < 9; ++i) write_f32(0x80058738 + 4 * i, r[i]);
    load(40, 0x80410000);
    write_u32(0x80281000, (40u << 16) | 0x1234);
    write_f32(0x80281018, 1.0f), write_f32(0x8028101C, 2.0f), write_f32(0x80281020, 3.0f);
    draw(0, 1, 0x80281000);
    const uint32_t mc = mbuf + 0x40;
    EXPECT_F32_BITS(read_f32(mc + 0), -1.0f);
    EXPECT_F32_BITS(read_f32(mc + 16 + 8), -1.0f); // row 1 = (-R6, -R7, -R8)
    EXPECT_F32_BITS(read_f32(mc + 32 + 4), 1.0f);  // row 2 = (R3, R4, R5)
    EXPECT_F32_BITS(read_f32(mc + 48), 0.0f);
    EXPECT_EQ(read_u32(fr + 0x60), mc + 64);
    EXPECT_EQ(main_commands(), (std::vector<Cmd>{{0xDB060024, mc - 0x80000000u}, {0xDE000000, 0x80410000}}));
    EXPECT_EQ(read_u32(fr + 0x94), down_top);
}

TEST_F(ModelDrawTest, UnloadedOrUnknownIdsDrawNothing) {
    struct Case {
        const char* what;
        uint32_t word;
    } cases[] = {{"id 165", 165u << 16}, {"id 41 not loaded", 41u << 16}};
    for (const Case& c : cases) {
        write_u32(0x80281000, c.word);
        draw(0, 0, 0x80281000);
        EXPECT_EQ(read_u32(fr + 0x78), main_list) << c.what;
        EXPECT_EQ(read_u32(fr + 0x60), mbuf + 0x40) << c.what;
    }
    write_u8(node + 1, 200);
    draw(0, 1);
    EXPECT_EQ(read_u32(fr + 0x78), main_list);
    EXPECT_EQ(read_u16(node + 2), 0u);
}

TEST_F(ModelDrawTest, BankCommandsOnlyOnACategoryChange) {
    vesk::test::ScopedFunctionReplacement conv(&func_8002D5A4, &raw_convert);
    g_categories = {{1, 0}, {2, 1}, {3, 5}, {4, -1}};
    struct Case {
        uint16_t class_id;
        int banks; // 0 none, 1 the pair of category 0, 2 the other pair
        uint8_t byte_after;
    } cases[] = {{1, 0, 0}, {2, 2, 1}, {2, 0, 1}, {3, 0, 1}, {1, 1, 0}, {3, 0, 0}, {4, 2, 0xFF}, {4, 2, 0xFF}};
    for (const Case& c : cases) {
        write_u16(node + 0xC, c.class_id);
        write_u32(fr + 0x78, main_list);
        draw(0, 0);
        std::vector<Cmd> v = main_commands();
        uint32_t mc = read_u32(fr + 0x60) - 64;
        std::vector<Cmd> expect{{0xDB060024, mc - 0x80000000u}};
        if (c.banks == 1) expect.insert(expect.end(), {{0xDB060002, 0x400}, {0xDB060003, 0x500}});
        if (c.banks == 2) expect.insert(expect.end(), {{0xDB060000, 0x200}, {0xDB060001, 0x300}});
        expect.push_back({0xDE000000, 0x80400000});
        EXPECT_EQ(v, expect) << c.class_id;
        EXPECT_EQ(read_u8(category_byte), c.byte_after) << c.class_id;
    }
}

TEST_F(ModelDrawTest, ModelKindsChooseTheirJointWriters) {
    vesk::test::ScopedFunctionReplacement w0(&func_8002ED3C, &fake_writer<0>);
    vesk::test::ScopedFunctionReplacement w1(&func_8002E38C, &fake_writer<1>);
    vesk::test::ScopedFunctionReplacement w2(&func_8002E964, &fake_writer<2>);
    vesk::test::ScopedFunctionReplacement w3(&func_8002E758, &fake_writer<3>);
    vesk::test::ScopedFunctionReplacement w4(&func_8002EF44, &fake_writer<4>);
    const uint32_t info = 0x80063C44 + 12 * 12;
    write_u8(info + 1, 3);
    write_u32(info + 4, 0x80500000);
    struct Case {
        uint8_t kind, flags;
        const char* writer; // "" none
    } cases[] = {{0, 0, ""},         {2, 0, "animated"}, {2, 12, "static"}, {3, 12, "static"}, {3, 3, "animated"},
                 {4, 12, "root"},    {5, 0, "chain"},    {5, 12, "pose"},   {6, 0, "pose"},    {7, 0, ""},
                 {255, 0, ""}};
    for (const Case& c : cases) {
        g_log.clear();
        g_args.clear();
        write_u8(node + 0, c.kind);
        write_u8(node + 4, c.flags);
        uint32_t mc = read_u32(fr + 0x60);
        write_u32(fr + 0x78, main_list);
        draw(0, 0);
        std::string got = g_log.empty() ? "" : g_log[0];
        EXPECT_EQ(got, c.writer) << int(c.kind) << " " << int(c.flags);
        EXPECT_EQ(read_u32(fr + 0x60), mc + (got.empty() ? 0 : 64)) << int(c.kind);
        if (got == "static") { EXPECT_EQ(g_args, (std::vector<uint32_t>{mc, g_args[1], 0x80500000, 3})); }
        if (got == "animated" || got == "pose") { EXPECT_EQ(g_args[2], info); }
        if (!got.empty()) { EXPECT_EQ(g_args[0], mc); }
        // segment 9 still points at the cursor the model started from
        EXPECT_EQ(main_commands()[0], (Cmd{0xDB060024, mc - 0x80000000u}));
    }
}

TEST_F(ModelDrawTest, EffectsOnlyForParts0And1WithTheFlag) {
    vesk::test::ScopedFunctionReplacement pieces(&func_8002F964, &fake_writer<5>);
    write_u8(0x800683BC + 3, 12);
    write_u8(0x800683BC + 1, 2);
    write_u32(0x800683BC + 8, 0x80600000);
    write_u8(node + 0x58, 10);
    write_f32(0x8002866C, 1.0f), write_f32(0x80028670, 1.0f);
    struct Case {
        uint32_t part, flag;
        bool drawn;
    } cases[] = {{0, 1, true}, {1, 1, true}, {2, 1, false}, {0, 0, false}, {1, 0, false}, {2, 0, false}};
    for (const Case& c : cases) {
        write_u32(fr + 0x94, down_top);
        g_log.clear();
        draw(c.part, c.flag);
        EXPECT_EQ(read_u32(fr + 0x94) != down_top, c.drawn) << c.part << c.flag;
        EXPECT_EQ(g_log.size(), c.drawn ? 1u : 0u) << c.part << c.flag;
    }
}

TEST_F(ModelDrawTest, PieceStrengthAbove64IsDrawnAs32) {
    vesk::test::ScopedFunctionReplacement pieces(&func_8002F964, &fake_writer<5>);
    write_u8(0x800683BC + 3, 99); // another id first
    write_u8(0x800683BC + 12 + 3, 12);
    write_u32(0x800683BC + 12 + 8, 0x80600000);
    write_f32(0x8002866C, 0.75f), write_f32(0x80028670, 1.5f);
    struct Case {
        uint8_t strength;
        float used;
    } cases[] = {{1, 1.0f}, {64, 64.0f}, {65, 32.0f}, {255, 32.0f}};
    for (const Case& c : cases) {
        g_args.clear();
        write_u32(fr + 0x94, down_top);
        write_u8(node + 0x58, c.strength);
        uint32_t mc = read_u32(fr + 0x60);
        draw(0, 1);
        ASSERT_EQ(g_args.size(), 4u);
        EXPECT_EQ(g_args[0], mc + 64);
        EXPECT_EQ(g_args[1], 0x800683BCu + 12);
        EXPECT_F32_BITS(bits_to_f32(g_args[2]), c.used * 0.75f * 1.5f);
        EXPECT_EQ(read_u32(fr + 0x60), mc + 128);
        EXPECT_EQ(down_commands(), (std::vector<Cmd>{{0xDB060024, mc - 0x80000000u},
                                                     {0xDB06003C, mc + 64 - 0x80000000u},
                                                     {0xDE000000, 0x80600000}}));
    }
    // no effect entry for the id: no piece effect, the downward list unchanged
    write_u8(0x800683BC + 12 + 3, 0);
    write_u32(fr + 0x94, down_top);
    g_args.clear();
    draw(0, 1);
    EXPECT_TRUE(g_args.empty());
    EXPECT_EQ(read_u32(fr + 0x94), down_top);
}

TEST_F(ModelDrawTest, TexturedEffectRunsAfterTheMatricesAndScalesByItsFade) {
    vesk::test::ScopedFunctionReplacement conv(&func_8002D5A4, &raw_convert);
    write_f32(0x80028638, 1.0f); // the scaled copy's unit
    const uint32_t att = 0x801BC7A0 + 16 * 0x41;
    write_u8(att + 2, 3);
    write_f32(att + 4, 2.0f), write_f32(att + 8, 4.0f), write_f32(att + 12, 6.0f);
    write_u32(0x80068444 + 12, 0x80700000);
    write_f32(0x80028674, 0.5f);
    write_f32(0x80028678, 0.25f);
    const float r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (uint32_t i = 0; i < 9; ++i) write_f32(node + 0x18 + 4 * i, r[i]);
    write_u8(node + 0x59, 0x41);
    struct Case {
        uint8_t fade;
        float scale;
    } cases[] = {{255, 1.0f * 0.25f}, {1, 255.0f * 0.25f}, {128, 128.0f * 0.25f}};
    for (const Case& c : cases) {
        write_u32(fr + 0x94, down_top);
        write_u32(fr + 0x60, mbuf + 0x40);
        write_u8(node + 0x5A, c.fade);
        draw(1, 1);
        const uint32_t mc = mbuf + 0x40, mc2 = mc + 64;
        EXPECT_EQ(down_commands(), (std::vector<Cmd>{{0xDB060024, mc - 0x80000000u},
                                                     {0xDA380003, mc2},
                                                     {0xD7000302, 0x80008000},
                                                     {0xDE000000, 0x80700000}}))
            << int(c.fade);
        EXPECT_EQ(read_u32(fr + 0x60), mc2 + 64);
        // M's rotation (rows (-1,0,0), (0,0,-1), (0,1,0)) scaled; v = (1, -3, 2) through M
        EXPECT_F32_BITS(read_f32(mc2 + 0), -1.0f * c.scale);
        EXPECT_F32_BITS(read_f32(mc2 + 16 + 8), -1.0f * c.scale);
        EXPECT_F32_BITS(read_f32(mc2 + 32 + 4), 1.0f * c.scale);
        EXPECT_F32_BITS(read_f32(mc2 + 48), -1.0f + 2.0f);      // -x + (5 - 1) / 2
        EXPECT_F32_BITS(read_f32(mc2 + 52), 2.0f + 4.0f);       // z + (10 - 2) / 2
        EXPECT_F32_BITS(read_f32(mc2 + 56), 3.0f + -5.0f);      // -y + (-7 - 3) / 2
    }
}

TEST_F(ModelDrawTest, SingleModelNegatesTheFirstRowOfTheCallersMatrix) {
    vesk::test::ScopedFunctionReplacement conv(&func_8002D5A4, &raw_convert);
    const uint32_t m = 0x80270000;
    for (uint32_t i = 0; i < 16; ++i) write_f32(m + 4 * i, static_cast<float>(i + 1));
    write_bytes(0x8005832C, {12, 1, 255});
    set_args({12, m});
    call(&func_8002E17C);
    const uint32_t mc = mbuf + 0x40;
    for (uint32_t i = 0; i < 3; ++i) EXPECT_F32_BITS(read_f32(m + 4 * i), -static_cast<float>(i + 1));
    EXPECT_F32_BITS(read_f32(mc + 4), -2.0f);
    EXPECT_F32_BITS(read_f32(mc + 12), 4.0f);
    EXPECT_EQ(read_u32(fr + 0x60), mc + 64);
    EXPECT_EQ(main_commands(), (std::vector<Cmd>{{0xDB060024, mc - 0x80000000u}, {0xDE000000, 0x80400000}}));
    // a second call mirrors it back
    set_args({12, m});
    call(&func_8002E17C);
    EXPECT_F32_BITS(read_f32(m), 1.0f);
    EXPECT_EQ(read_u32(fr + 0x78), main_list + 32);
    // an id above 164 or not loaded draws nothing
    for (uint32_t g : {165u, 13u}) {
        set_args({g, m});
        call(&func_8002E17C);
        EXPECT_EQ(read_u32(fr + 0x78), main_list + 32) << g;
        EXPECT_F32_BITS(read_f32(m), 1.0f);
    }
}

TEST_F(ModelDrawTest, SingleModelPosesPerKind) {
    vesk::test::ScopedFunctionReplacement w1(&func_8002E38C, &fake_writer<1>);
    vesk::test::ScopedFunctionReplacement w2(&func_8002E964, &fake_writer<2>);
    vesk::test::ScopedFunctionReplacement w4(&func_8002EF44, &fake_writer<4>);
    write_u32(ds + 0x24, 0x1234567F);
    struct Case {
        uint8_t kind;
        const char* writer;
        uint8_t index;
        int16_t time;
    } cases[] = {{2, "animated", 0, 1024}, {3, "animated", 0, 512}, {4, "root", 4, 8 * 0x7F}, {5, "pose", 0, 0},
                 {6, "pose", 0, 0}};
    for (const Case& c : cases) {
        write_bytes(0x8005832C, {12, c.kind, 255});
        g_log.clear();
        g_args.clear();
        uint32_t mc = read_u32(fr + 0x60);
        set_args({12, 0x80270000});
        call(&func_8002E17C);
        ASSERT_EQ(g_log.size(), 1u);
        EXPECT_EQ(g_log[0], c.writer);
        uint32_t sub = g_args[3];
        EXPECT_EQ(read_u8(sub + 1), 12u);
        EXPECT_EQ(read_u8(sub + 0), c.kind);
        if (c.kind <= 4) {
            EXPECT_EQ(read_u8(sub + 5), c.index) << int(c.kind);
            EXPECT_EQ(static_cast<int16_t>(read_u16(sub + 6)), c.time) << int(c.kind);
            EXPECT_EQ(read_u8(sub + 4), 0u);
        }
        EXPECT_EQ(g_args[2], 0x80063C44u + 12 * 12);
        EXPECT_EQ(read_u32(fr + 0x60), mc + 64);
    }
}

TEST_F(ModelDrawTest, EffectEntryLookup) {
    write_u8(0x800683BC + 3, 5);
    write_u8(0x800683BC + 15, 12);
    write_u8(0x800683BC + 27, 12);
    struct Case {
        uint32_t g, result;
    } cases[] = {{5, 0x800683BC}, {12, 0x800683BC + 12}, {7, 0}, {0, 0}};
    for (const Case& c : cases) {
        set_args({c.g});
        call(&func_8002F930);
        EXPECT_EQ(result_u32(), c.result) << c.g;
    }
    write_u8(0x800683BC + 3, 0); // the first entry ends the table
    set_args({12});
    call(&func_8002F930);
    EXPECT_EQ(result_u32(), 0u);
}
