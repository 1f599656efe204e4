#include "object_fixture.h"

namespace objtest {
namespace {

// The class lookup: a made-up record per id, the ids in call order.
std::vector<uint32_t> g_looked_up;
void fake_lookup(uint8_t*, CpuContext* ctx) {
    g_looked_up.push_back(arg(ctx, 0));
    set_reg(ctx, v0, 0x80450000 + 0x10 * arg(ctx, 0));
}
void fake_ctor(uint8_t*, CpuContext* ctx) {
    log(call_text("ctor", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
    set_reg(ctx, v0, arg(ctx, 0));
}
uint32_t g_arena = 0x80490000;
void fake_arena(uint8_t*, CpuContext* ctx) {
    log(call_text("arena", {arg(ctx, 0)}));
    set_reg(ctx, v0, g_arena);
    g_arena += 0x100;
}

class CraftUnitTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_looked_up.clear();
        g_arena = 0x80490000;
        run(ovl1_func_8017BDEC, {});
        write_f32(ClassLists::param4_default, 4.0f);
        write_f32(ClassLists::radius_default, 5.0f);
        write_f32(ClassLists::param12_default, 6.0f);
        fakes.replace(ovl1_func_8017BA04, fake_lookup);
        fakes.replace(ovl1_func_8011F9B0, fake_arena);
    }
    uint32_t size_of(uint32_t block) {
        for (auto [at, size] : heap().allocated)
            if (at == block) return size;
        return 0;
    }
};

TEST_F(CraftUnitTest, TheProductionListKeepsAGap) {
    run(ovl1_func_8017E3DC, {});
    const uint32_t p = 0x801F87B0;
    EXPECT_EQ(read_u32(p + ObjClassInfo::vtable), 0x8011AA40u);
    EXPECT_EQ(read_u32(p + ObjClassInfo::group), 6u);
    EXPECT_EQ(read_u8(p + ObjClassInfo::pilots), 0u);
    EXPECT_EQ(read_u32(p + 0x15C), 100u);
    EXPECT_EQ(read_u32(p + 0x160), 10u);
    for (uint32_t i = 0; i < 9; ++i) write_u32(p + 0x168 + 4 * i, 0x1111); // never consulted
    ParamTable().u16(9, 0xAC, 0).u16(9, 0xAD, 40).u16(9, 0xB4, 41).s32(9, 0xAA, 7).write(rdram);
    const uint32_t r = run(ovl1_func_8017E280, {p, 9});
    EXPECT_EQ(size_of(r), 0x194u);
    const uint32_t want[9] = {0, 0x80450000 + 0x10 * 40, 0, 0, 0, 0, 0, 0, 0x80450000 + 0x10 * 41};
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(read_u32(r + 0x168 + 4 * i), want[i]) << i;
    EXPECT_EQ(g_looked_up, (std::vector<uint32_t>{40, 41}));
    EXPECT_EQ(read_u32(r + 0x15C), 7u);
    EXPECT_EQ(read_u32(r + 0x160), 10u);
    // class 0x8011AA80 keeps its parent's values and adds its code
    run(ovl1_func_8017E710, {});
    const uint32_t q = 0x801F8950;
    EXPECT_EQ(read_u32(q + ObjClassInfo::slot_first), 1u);
    EXPECT_EQ(read_u32(q + ObjClassInfo::slot_last), 1u);
    EXPECT_EQ(read_u32(q + ObjClassInfo::group), 6u);
    EXPECT_EQ(read_u32(q + 0x15C), 100u);
    EXPECT_EQ(read_u32(q + 0x160), 10u);
    const uint32_t r2 = run(ovl1_func_8017E7D8, {q, 9});
    EXPECT_EQ(read_u32(r2 + ObjClassInfo::vtable), 0x8011AA80u);
    EXPECT_EQ(read_u16(r2 + 0x14A), 32u);
}

TEST_F(CraftUnitTest, ClassAAD0CodesByClassId) {
    run(ovl1_func_8017EC08, {});
    const uint32_t p = 0x801F8BC0;
    EXPECT_EQ(read_u16(p + 0x150), 3u);
    ParamTable().s32(112, 0xBD, 0x12345).write(rdram, 404);
    struct Case {
        uint32_t id;
        uint16_t code144, field150;
    } cases[] = {{113, 36, 3}, {114, 36, 3}, {403, 111, 3}, {112, 0x2F, 0x2345}};
    for (const Case& c : cases) {
        const uint32_t r = run(ovl1_func_8017ECE4, {p, c.id});
        EXPECT_EQ(size_of(r), 0x154u);
        EXPECT_EQ(read_u16(r + 0x144), c.code144) << c.id;
        EXPECT_EQ(read_u16(r + 0x150), c.field150) << c.id;
        EXPECT_EQ(read_u16(r + 0x152), 109u) << c.id;
    }
}

TEST_F(CraftUnitTest, ClassA8E0EndsLikeItsParent) {
    run(ovl1_func_8017FE00, {});
    run(ovl1_func_8017C9C0, {});
    const uint32_t pa = 0x801F9200, pb = 0x801F80F0;
    EXPECT_EQ(read_u32(pb + ObjClassInfo::slot_first), 15u);
    EXPECT_EQ(read_u8(pb + ObjClassInfo::category), 0x19u);
    const uint32_t ra = run(ovl1_func_8017FEE8, {pa, 0x60});
    const uint32_t rb = run(ovl1_func_8017CA8C, {pb, 0x4B}); // 0x4B: the driven codes differ
    EXPECT_EQ(read_u32(rb + ObjClassInfo::vtable), 0x8011A8E0u);
    for (uint32_t off : {0x144u, 0x14Au, 0x14Cu}) EXPECT_EQ(read_u16(rb + off), read_u16(ra + off)) << off;
    EXPECT_EQ(read_u16(rb + 0x144), 21u);
    EXPECT_EQ(read_u16(rb + 0x14A), 20u);
    EXPECT_EQ(read_u16(rb + 0x14C), 22u);
}

TEST_F(CraftUnitTest, ClassA4F0CodesAndItsReference) {
    run(ovl1_func_80179720, {});
    const uint32_t p = 0x801F7320;
    EXPECT_EQ(read_u32(p + 0x15C), 1u);
    ParamTable().u16(8, 0x2A, 77).write(rdram, 0x4C);
    for (uint32_t id : {0x4Bu, 0x4Cu, 8u}) {
        const uint32_t r = run(ovl1_func_80179808, {p, id});
        const uint16_t want[5] = {0x11, 0x13, 0x2D, 0x12, 0x71};
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read_u16(r + 0x144 + 2 * i), want[i]) << id;
        EXPECT_EQ(read_u32(r + 0x158), id == 8 ? 0x80450000u + 0x10 * 77 : 0u) << id;
    }
}

TEST_F(CraftUnitTest, ClassA520ListsInTheArena) {
    run(ovl1_func_80179CE0, {});
    const uint32_t p = 0x801F7480;
    ParamTable().u16(5, 0x3D + 4, 90).u16(5, 0x2B, 91).u16(5, 0x34, 92).u16(5, 0x46 + 8, 93).u16(5, 0x2C, 94).write(rdram, 6);
    const uint32_t r = run(ovl1_func_80179DAC, {p, 5});
    EXPECT_EQ(size_of(r), 0x198u);
    EXPECT_EQ(read_u32(r + ObjClassInfo::vtable), 0x8011A520u);
    const uint32_t block = read_u32(r + 0x194);
    EXPECT_EQ(block, 0x80490000u);
    EXPECT_EQ(read_u32(block + 0x58), 0x80450000u + 0x10 * 90);
    EXPECT_EQ(read_u32(block + 0x00), 0x80450000u + 0x10 * 91);
    EXPECT_EQ(read_u32(block + 0x24), 0x80450000u + 0x10 * 92);
    EXPECT_EQ(read_u32(block + 0x6C + 0x20), 0x80450000u + 0x10 * 93);
    EXPECT_EQ(read_u32(block + 0x04), 0x80450000u + 0x10 * 94);
    // index by index across the lists
    EXPECT_EQ(g_looked_up, (std::vector<uint32_t>{91, 92, 94, 90, 93}));
    uint32_t set = 0;
    for (uint32_t k = 0; k < 0x90; k += 4) set += read_u32(block + k) != 0 ? 1 : 0;
    EXPECT_EQ(set, 5u);
    // an empty record gets a zeroed block of its own
    for (uint32_t k = 0; k < 0x100; k += 4) write_u32(0x80490100 + k, 0xEEEEEEEE);
    const uint32_t r2 = run(ovl1_func_80179DAC, {p, 6});
    EXPECT_EQ(read_u32(r2 + 0x194), 0x80490100u);
    for (uint32_t k = 0; k < 0x90; k += 4) EXPECT_EQ(read_u32(0x80490100 + k), 0u) << k;
    EXPECT_EQ(fakes.calls({"arena"}), (std::vector<std::string>{call_text("arena", {0x90}), call_text("arena", {0x90})}));
}

TEST_F(CraftUnitTest, ClassA520WithoutAnArenaBlockHasNoLists) {
    run(ovl1_func_80179CE0, {});
    ParamTable().u16(5, 0x2B, 91).write(rdram, 6);
    g_arena = 0; // the arena's answer when it is spent
    const uint32_t r = run(ovl1_func_80179DAC, {0x801F7480, 5});
    EXPECT_EQ(read_u32(r + ObjClassInfo::vtable), 0x8011A520u);
    EXPECT_EQ(read_u32(r + 0x194), 0u);
    EXPECT_TRUE(g_looked_up.empty());
}

TEST_F(CraftUnitTest, HandlingClasses) {
    for (uint32_t a = 0x8011A970; a < 0x8011A9AC; a += 4) write_f32(a, static_cast<float>(a - 0x8011A970) + 1.0f);
    run(ovl1_func_8017D948, {});
    const uint32_t p = 0x801F8400;
    EXPECT_EQ(read_u32(p + ObjClassInfo::group), 4u);
    EXPECT_F32_BITS(read_f32(p + 0x108), 13.0f);
    EXPECT_EQ(read_u32(p + 0x110), 0u);
    EXPECT_F32_BITS(read_f32(p + 0x1BC), static_cast<float>(0x38) + 1.0f);
    write_u16(p + 0x1A0, 0x4444);
    ParamTable().f32(7, 0x80, 99.0f).write(rdram);
    const uint32_t r = run(ovl1_func_8017D998, {p, 7});
    EXPECT_EQ(size_of(r), 0x1C0u);
    for (uint32_t off = 0xFC; off < 0x198; off += 4)
        EXPECT_EQ(read_u32(r + off), off == 0x10C ? vesk::f32_to_bits(99.0f) : read_u32(p + off)) << std::hex << off;
    EXPECT_EQ(read_u16(r + 0x1A0), 0x4444u);
    // class 0x8011AC48: the three codes whatever the parameters say
    run(ovl1_func_8018066C, {});
    ParamTable().u16(7, 0xC4, 1).u16(7, 0xC5, 2).u16(7, 0xC6, 3).f32(7, 0xC7, 0.5f).write(rdram);
    const uint32_t w = run(ovl1_func_80180700, {0x801F9360, 7});
    EXPECT_EQ(read_u16(w + 0x198), 38u);
    EXPECT_EQ(read_u16(w + 0x19A), 38u);
    EXPECT_EQ(read_u16(w + 0x19C), 39u);
    EXPECT_F32_BITS(read_f32(w + 0x1A0), 0.5f);
    EXPECT_EQ(read_u32(0x801F9360 + ObjClassInfo::slot_first), 5u);
    // class 0x8011ABA0 reads 0x5C into +0x100 and 0x5B into +0x104
    run(ovl1_func_8017FAC0, {});
    ParamTable().f32(7, 0x5B, 1.5f).f32(7, 0x5C, 2.5f).write(rdram);
    const uint32_t b = run(ovl1_func_8017FBC8, {0x801F90F0, 7});
    EXPECT_F32_BITS(read_f32(b + 0x100), 2.5f);
    EXPECT_F32_BITS(read_f32(b + 0x104), 1.5f);
}

TEST_F(CraftUnitTest, EachClassBuildsItsObject) {
    struct Case {
        TranslatedFunction create;
        uint32_t size;
        TranslatedFunction ctor;
    } cases[] = {{ovl1_func_8017FEA4, 0x284, ovl1_func_80192550}, {ovl1_func_8017CA48, 0x284, ovl1_func_8018A134},
                 {ovl1_func_8017D06C, 0x22C, ovl1_func_8018A648}, {ovl1_func_8017E4B4, 0x280, ovl1_func_8018D538},
                 {ovl1_func_8017E794, 0x288, ovl1_func_8018D918}, {ovl1_func_8017ECA0, 0x230, ovl1_func_8018ECF4},
                 {ovl1_func_801807F8, 0x220, ovl1_func_80194048}, {ovl1_func_801797C4, 0x224, ovl1_func_80181F1C},
                 {ovl1_func_80179D68, 0x290, ovl1_func_801834BC}, {ovl1_func_8017AC64, 0x284, ovl1_func_801840C4},
                 {ovl1_func_8017B0A4, 0x280, ovl1_func_80176824}, {ovl1_func_8017D9DC, 0x25C, ovl1_func_80173140},
                 {ovl1_func_8017FB84, 0x1E8, ovl1_func_8018FC20}, {ovl1_func_801806BC, 0x258, ovl1_func_80193E18}};
    fakes.record(ovl1_func_8016D700, "pool", 1, static_cast<int32_t>(GameObj::of(9)));
    for (const Case& c : cases) {
        fakes.clear_calls();
        fakes.replace(c.ctor, fake_ctor);
        EXPECT_EQ(run(c.create, {0x80441000, node_at(2)}), GameObj::of(9));
        EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("pool", {c.size}),
                                                           call_text("ctor", {GameObj::of(9), node_at(2), 0x80441000})}))
            << std::hex << c.size;
    }
}

TEST_F(CraftUnitTest, ThePlainSubclassReplacesTheVtable) {
    fakes.replace(ovl1_func_8018D538, fake_ctor);
    fakes.record(ovl1_func_8018D4D8, "parent_dtor", 2);
    fakes.record(ovl1_func_801703C4, "release", 1);
    const uint32_t o = GameObj::of(4);
    EXPECT_EQ(run(ovl1_func_80176824, {o, node_at(1), 0x80441000}), o);
    EXPECT_EQ(read_u32(o + GameObj::vtable), 0x80119740u);
    write_u32(o + GameObj::vtable, 0);
    run(ovl1_func_801767D0, {o, 1});
    EXPECT_EQ(read_u32(o + GameObj::vtable), 0x80119740u);
    run(ovl1_func_801767D0, {o, 0});
    EXPECT_EQ(fakes.calls({"parent_dtor", "release"}),
              (std::vector<std::string>{call_text("parent_dtor", {o, 0}), call_text("release", {o}), call_text("parent_dtor", {o, 0})}));
}

} // namespace
} // namespace objtest
