#include <cmath>

#include "object_fixture.h"

namespace objtest {
namespace {

class AccessorTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        o = place(5, 7, make_node(1), make_class(1), logging_vtable(1));
    }
    uint32_t o = 0;
};

TEST_F(AccessorTest, GetterAndSetterTable) {
    enum Kind { word, half, single };
    struct Case {
        TranslatedFunction get;
        uint32_t off;
        Kind kind;
        TranslatedFunction set = nullptr;
    } cases[] = {
        {ovl1_func_80170524, 0x118, word},  {ovl1_func_80170530, 0x114, word},  {ovl1_func_8017053C, 0x110, word},
        {ovl1_func_80170568, 0x48, word},   {ovl1_func_801705C0, 0x198, word},  {ovl1_func_801705CC, 0x24, word},
        {ovl1_func_801706F8, 0x100, word},  {ovl1_func_801707AC, 0xFC, word},   {ovl1_func_801707C0, 0xF8, half, ovl1_func_801707B8},
        {ovl1_func_801707CC, 0xF4, word},   {ovl1_func_801707D8, 0xF0, word},   {ovl1_func_801707E4, 0xEC, word},
        {ovl1_func_801707F0, 0xE8, word},   {ovl1_func_80170804, 0x70, word, ovl1_func_801707FC},
        {ovl1_func_80170810, 0x174, single}, {ovl1_func_8017081C, 0x170, word}, {ovl1_func_80170828, 0x16C, word},
        {ovl1_func_80170834, 0x168, single}, {ovl1_func_80170840, 0x164, single}, {ovl1_func_8017084C, 0x160, single},
        {ovl1_func_80170858, 0x15C, single}, {ovl1_func_80170864, 0x158, single}, {ovl1_func_80170870, 0x154, single},
        {ovl1_func_8017087C, 0x150, single}, {ovl1_func_80170890, 0x190, word, ovl1_func_80170888},
        {ovl1_func_8017089C, 0x18C, word},  {ovl1_func_801708A8, 0x188, word},  {ovl1_func_801708B4, 0x184, single},
        {ovl1_func_801708C0, 0x180, word},  {ovl1_func_801708CC, 0x17C, word},  {ovl1_func_801708D8, 0x178, single},
        {ovl1_func_801709EC, 0x94, single}, {ovl1_func_80170D74, 0xDC, single}, {ovl1_func_80170D80, 0xD8, word},
        {ovl1_func_80170D8C, 0xD4, word},   {ovl1_func_80170DFC, 0x68, word},   {ovl1_func_80170E08, 0x6C, word},
        {ovl1_func_80170E14, 0x7C, word, ovl1_func_80170E20}, {ovl1_func_80170E30, 0x78, half, ovl1_func_80170E28},
        {ovl1_func_80170E3C, 0x74, word},
    };
    for (const Case& c : cases) {
        const uint32_t a = o + c.off;
        // a value with the top bit set shows the extension: words and floats as they are, halves zero-extended
        if (c.kind == half) {
            write_u16(a, 0x9ABC);
            ctx.r[vesk::reg::v0] = ~0ull; // every bit the getter leaves shows
            set_args({o});
            call(c.get);
            EXPECT_EQ(ctx.r[vesk::reg::v0], 0x9ABCu) << std::hex << c.off;
        } else if (c.kind == word) {
            write_u32(a, 0x89ABCDEF);
            EXPECT_EQ(run(c.get, {o}), 0x89ABCDEFu) << std::hex << c.off;
            EXPECT_EQ(static_cast<uint64_t>(ctx.r[vesk::reg::v0]), 0xFFFFFFFF89ABCDEFull) << std::hex << c.off;
        } else {
            write_f32(a, -2.75f);
            set_args({o});
            call(c.get);
            EXPECT_F32_BITS(result_f32(), -2.75f) << std::hex << c.off;
        }
        if (c.set != nullptr) {
            run(c.set, {o, 0x12345678});
            if (c.kind == half)
                EXPECT_EQ(read_u16(a), 0x5678u) << std::hex << c.off;
            else
                EXPECT_EQ(read_u32(a), 0x12345678u) << std::hex << c.off;
        }
    }
    o = place(5, 7, make_node(1), make_class(1), logging_vtable(1)); // the table overwrote the node word
    // addresses and globals
    EXPECT_EQ(run(ovl1_func_801705B8, {o}), o + 0x11C);
    EXPECT_EQ(run(ovl1_func_801709F8, {o}), o + 0xA4);
    EXPECT_EQ(run(ovl1_func_80170D00, {o}), o + 0x80);
    EXPECT_EQ(run(ovl1_func_80170DD4, {o}), o + 0x8C);
    EXPECT_EQ(run(ovl1_func_80170A9C, {o}), node_at(1) + 0x18);
    EXPECT_EQ(run(ovl1_func_80170BA0, {o}), node_at(1) + 0x30);
    write_u32(node_at(1) + SceneNode::flags, 0x20210);
    EXPECT_EQ(run(ovl1_func_80170DC4, {o}), 0x20210u);
    write_u32(o + GameObj::entry, 0);
    EXPECT_EQ(run(ovl1_func_80170DDC, {o}), node_at(1) + 0x64);
    write_u32(o + GameObj::entry, entry_at(1));
    EXPECT_EQ(run(ovl1_func_80170DDC, {o}), entry_at(1) + 8);
    write_u32(ObjPool::player_team_rec, 0x11);
    write_u32(ObjPool::player_team, 0x22);
    write_u32(ObjPool::player, 0x33);
    EXPECT_EQ(run(ovl1_func_80170E74, {0}), 0x11u);
    EXPECT_EQ(run(ovl1_func_80170E84, {0}), 0x22u);
    EXPECT_EQ(run(ovl1_func_80170E94, {0}), 0x33u);
    run(ovl1_func_80170CD4, {o, 0x3F800000, 0x40000000, 0x40400000});
    EXPECT_F32_BITS(read_f32(o + 0x84), 2.0f);
    write_u32(o + GameObj::relation, 6);
    write_u32(o + GameObj::relation_dead, 7);
    EXPECT_EQ(run(ovl1_func_80170D98, {o}), 7u);
}

TEST_F(AccessorTest, TheFlagHooksRunOnlyOnChange) {
    struct Case {
        uint32_t from, to;
        const char* hook;
    } cases[] = {{0, 1, "v11"}, {1, 2, nullptr}, {0, 0, nullptr}, {2, 0, "v12"}};
    for (const Case& c : cases) {
        write_u32(o + GameObj::hooked_flag, c.from);
        fakes.clear_calls();
        run(ovl1_func_80170684, {o, c.to});
        EXPECT_EQ(read_u32(o + GameObj::hooked_flag), c.to);
        EXPECT_EQ(heads(fakes.calls()), c.hook ? std::vector<std::string>{call_text(c.hook, {o})} : std::vector<std::string>{});
    }
}

TEST_F(AccessorTest, HighlightedObjectives) {
    const uint32_t p = place(6, 8, make_node(2), make_class(1));
    run(ovl1_func_80170704, {o, 1});
    run(ovl1_func_80170704, {o, 2}); // already highlighted: listed once
    run(ovl1_func_80170704, {p, 1});
    EXPECT_EQ(read_u32(ObjPool::objective_count), 2u);
    run(ovl1_func_80170704, {o, 0});
    EXPECT_EQ(read_u32(ObjPool::objective_count), 1u);
    EXPECT_EQ(read_u32(ObjPool::objectives), p);
    write_u32(o + GameObj::objective, 1); // flagged but not listed
    run(ovl1_func_80170704, {o, 0});
    EXPECT_EQ(read_u32(ObjPool::objective_count), 1u);
    // the list holds twelve; a thirteenth is refused and touches nothing after it
    const uint32_t after = ObjPool::objectives + 4 * 12;
    const uint32_t w0 = read_u32(after), w1 = read_u32(after + 4);
    for (uint32_t i = 0; i < 12; ++i) run(ovl1_func_80170704, {GameObj::of(20 + i), 1});
    EXPECT_EQ(read_u32(ObjPool::objective_count), 12u);
    EXPECT_EQ(read_u32(GameObj::of(31) + GameObj::objective), 1u);
    EXPECT_EQ(read_u32(after), w0);
    EXPECT_EQ(read_u32(after + 4), w1);
}

TEST_F(AccessorTest, TeamMasksAndLinks) {
    run(ovl1_func_80170604, {o, 33});
    EXPECT_EQ(read_u32(o + GameObj::team_bits), 0x2u);
    EXPECT_EQ(run(ovl1_func_801705D8, {o, 1}), 1u);
    run(ovl1_func_801705E8, {o, 1});
    EXPECT_EQ(read_u32(o + GameObj::team_bits), 0u);
    run(ovl1_func_80170640, {o, 3});
    EXPECT_EQ(read_u32(o + GameObj::seen_now), 0x8u);
    EXPECT_EQ(read_u32(o + GameObj::seen_ever), 0x8u);
    EXPECT_EQ(run(ovl1_func_80170664, {o, 35}), 1u);
    EXPECT_EQ(run(ovl1_func_8017061C, {o, 2}), 0u);
    run(ovl1_func_8017062C, {o});
    EXPECT_EQ(read_u32(o + GameObj::seen_now), 0xFFFFFFFFu);
    run(ovl1_func_80170638, {o});
    EXPECT_EQ(read_u32(o + GameObj::seen_now), 0u);
    const uint32_t t = place(9, 3, make_node(3), make_class(1));
    run(ovl1_func_801704EC, {o, t});
    EXPECT_EQ(read_u32(o + GameObj::target), (3u << 9) | 9u);
    EXPECT_EQ(run(ovl1_func_801704CC, {o}), t);
    run(ovl1_func_80170494, {o, t});
    EXPECT_EQ(run(ovl1_func_80170474, {o}), t);
    write_u32(ObjPool::in_use_of(9), 0); // removed
    write_u32(node_at(3) + SceneNode::flags, SceneNode::flag_destroyed);
    EXPECT_EQ(run(ovl1_func_80170474, {o}), 0u);
    run(ovl1_func_80170494, {o, 0});
    EXPECT_EQ(read_u32(o + GameObj::second_link), 0u);
}

TEST_F(AccessorTest, VelocityAtTheThresholdTakesTheLowValue) {
    // adder constants 0x80118E3C.., setter constants 0x80118E48..
    write_f32(0x80118E3C, 5.0f);
    write_f32(0x80118E40, 10.0f);
    write_f32(0x80118E44, 0.125f);
    write_f32(0x80118E48, 1.0f);
    write_f32(0x80118E4C, 3.0f);
    write_f32(0x80118E50, 0.5f);
    const uint32_t v = 0x80430000;
    vesk::st_vec3(rdram, v, {3.0f, 0.0f, 4.0f});
    run(ovl1_func_80170974, {o, v}); // length 5 against the setter's threshold 1
    EXPECT_F32_BITS(read_f32(o + GameObj::speed), 5.0f);
    EXPECT_F32_BITS(read_f32(o + GameObj::speed_derived), 3.0f / 5.0f);
    vesk::st_vec3(rdram, v, {0.0f, 0.0f, 0.0f});
    run(ovl1_func_801708E4, {o, v}); // length exactly 5 against the adder's threshold 5
    EXPECT_F32_BITS(read_f32(o + GameObj::speed_derived), 0.125f);
    vesk::st_vec3(rdram, v, {1.0f, 2.0f, 2.0f});
    run(ovl1_func_801708E4, {o, v});
    const float x = 4.0f, y = 2.0f, z = 6.0f;
    const float len = std::sqrt((x * x + y * y) + z * z);
    EXPECT_F32_BITS(read_f32(o + GameObj::speed), len);
    EXPECT_F32_BITS(read_f32(o + GameObj::speed_derived), 10.0f / len);
}

TEST_F(AccessorTest, SlotTable) {
    const uint32_t t = o + GameObj::commands;
    write_u32(t + 0x30, 5);
    run(ovl1_func_80170EA4, {t});
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(read_u32(t + 4 * i), 0u);
    EXPECT_EQ(read_u32(t + 0x2C), 0u);
    run(ovl1_func_80171084, {t, 3, 0x8011A560, 1});
    write_u32(t + 0x30, 3);
    EXPECT_EQ(run(ovl1_func_8017058C, {o}), 0x8011A560u);
    run(ovl1_func_80171084, {t, 3, 0x8011A560, 1}); // same value: the selection stays
    EXPECT_EQ(read_u32(t + 0x30), 3u);
    EXPECT_EQ(read_u32(t + 0x2C), 0x8u);
    run(ovl1_func_80171084, {t, 3, 7, 0}); // a different one drops it
    EXPECT_EQ(read_u32(t + 0x30), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(t + 0x2C), 0u);
    EXPECT_EQ(run(ovl1_func_8017058C, {o}), 0u);
    const uint32_t next = read_u32(t + 0x2C + 4 + 0x10);
    run(ovl1_func_80171084, {t, 11, 9, 1}); // past the table: nothing
    EXPECT_EQ(read_u32(t + 0x2C), 0u);
    EXPECT_EQ(read_u32(t + 0x2C + 4 + 0x10), next);
}

TEST_F(AccessorTest, LocalMatrixAndTranslationMoveThePosition) {
    const uint32_t node = node_at(1);
    write_u32(o + GameObj::entry, entry_at(1));
    vesk::st_vec3(rdram, entry_at(1) + WorldEntry::centre, {1.0f, 0.0f, 0.0f});
    const uint32_t m = 0x80430000;
    const float rot[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30};
    for (uint32_t i = 0; i < 12; ++i) write_f32(m + 4 * i, rot[i]);
    run(ovl1_func_80170A00, {o, m});
    EXPECT_F32_BITS(read_f32(o + 0x80), 10.0f);
    EXPECT_F32_BITS(read_f32(o + 0x84), 21.0f);
    vesk::st_vec3(rdram, m, {-5.0f, 0.0f, 2.0f});
    run(ovl1_func_80170BAC, {o, m});
    EXPECT_F32_BITS(read_f32(o + 0x80), -5.0f);
    EXPECT_F32_BITS(read_f32(o + 0x84), 1.0f);
    const uint32_t out = 0x80430100;
    EXPECT_EQ(run(ovl1_func_80170C30, {out, o}), out);
    EXPECT_F32_BITS(read_f32(out + 8), 2.0f);
    // re-orthonormalising: R2 scaled to length 1, R0 = R1 x R2, R1 = R2 x R0
    write_f32(0x80028788, 1.0f); // the normalise routine's numerator
    vesk::st_vec3(rdram, node + 0x30, {0.0f, 0.0f, 4.0f});
    write_f32(node + 0x3C, 77.0f);
    run(ovl1_func_80170AA8, {o});
    const float expect[9] = {0, 1, -0.0f, -1, 0, 0, 0, 0, 1}; // R0.z = (-1 * 0) - (0 * 0)
    for (uint32_t i = 0; i < 9; ++i) EXPECT_F32_BITS(read_f32(node + 0x18 + 4 * i), expect[i]) << i;
    EXPECT_F32_BITS(read_f32(node + 0x3C), 77.0f);
}

TEST_F(AccessorTest, Defaults) {
    struct Case {
        TranslatedFunction f;
        uint32_t v0;
    } cases[] = {{ovl1_func_80170548, 0}, {ovl1_func_80170584, 1}, {ovl1_func_80170D6C, 0}, {ovl1_func_80174150, 1},
                 {ovl1_func_80174180, 0}, {ovl1_func_80174200, 1}, {ovl1_func_801741B8, 0}, {ovl1_func_80174220, 1}};
    for (const Case& c : cases) {
        ctx.r[vesk::reg::v0] = 0x55;
        EXPECT_EQ(run(c.f, {o}), c.v0);
    }
    ctx.r[vesk::reg::v0] = 0x55;
    run(ovl1_func_80174148, {o});
    run(ovl1_func_8017046C, {o});
    EXPECT_EQ(result_u32(), 0x55u);
}

} // namespace
} // namespace objtest
