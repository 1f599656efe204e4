#include "object_fixture.h"
#include "records/family_a.h"

namespace objtest {
namespace {

void fake_object_ctor(uint8_t*, CpuContext* ctx) {
    log(call_text("object_ctor", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
    set_reg(ctx, v0, arg(ctx, 0));
}

class ClassUnitTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        run(ovl1_func_8017BDEC, {});
        write_f32(ClassLists::param4_default, 4.0f);
        write_f32(ClassLists::radius_default, 5.0f);
        write_f32(ClassLists::param12_default, 6.0f);
    }
    uint32_t size_of(uint32_t block) {
        for (auto [at, size] : heap().allocated)
            if (at == block) return size;
        return 0;
    }
    // A DebrisList of n made-up entries.
    void debris_list(uint32_t n) {
        const uint32_t store = run(func_8003C2A0, {4 * n + 4});
        for (uint32_t i = 0; i < n; ++i) write_u32(store + 4 * i, 0x80470000 + 0x10 * i);
        write_u32(DebrisPiece::list + PtrVector::begin, store);
        write_u32(DebrisPiece::list + PtrVector::end, store + 4 * n);
        write_u32(DebrisPiece::list + PtrVector::cap_end, store + 4 * n);
    }
};

TEST_F(ClassUnitTest, RepairClassWithoutParametersEqualsItsPrototype) {
    write_f32(0x8011AAC0, 30.0f); // the static constructor's copies
    write_f32(0x8011AAC4, 2.0f);
    write_f32(0x8011AAC8, 31.0f); // the prototype constructor's copies
    write_f32(0x8011AACC, 3.0f);
    const uint32_t p = 0x801F8AF0;
    write_u16(p + 0xC8, 0x77); // set by no constructor
    run(ovl1_func_8017E900, {});
    EXPECT_EQ(read_u32(p + ObjClassInfo::vtable), 0x8011AAA0u);
    EXPECT_EQ(read_u8(p + ObjClassInfo::category), 0x23u);
    EXPECT_EQ(read_u16(p + ObjClassInfo::key), 3u);
    EXPECT_EQ(read_u32(p + ObjClassInfo::group), 2u);
    EXPECT_EQ(read_u32(p + ObjClassInfo::slot_first), 60u);
    EXPECT_EQ(read_u32(p + ObjClassInfo::slot_last), 64u);
    ParamTable().s32(4, 0xBA, 7).write(rdram, 9);
    const uint32_t bare = run(ovl1_func_8017E9EC, {p, 8});
    EXPECT_EQ(size_of(bare), 0xCCu);
    EXPECT_EQ(read_u32(bare + ObjClassInfo::vtable), 0x8011AAA0u);
    EXPECT_F32_BITS(read_f32(bare + 0xBC), 30.0f);
    EXPECT_F32_BITS(read_f32(bare + 0xC0), 2.0f);
    EXPECT_EQ(read_u32(bare + 0xC4), 100u);
    EXPECT_EQ(read_u16(bare + 0xC8), 0x77u);
    ParamTable().f32(8, 0xB8, 12.0f).f32(8, 0xB9, 1.5f).s32(8, 0xBA, 25).u16(8, 0xBB, 9).write(rdram);
    const uint32_t full = run(ovl1_func_8017E9EC, {p, 8});
    EXPECT_F32_BITS(read_f32(full + 0xBC), 12.0f);
    EXPECT_F32_BITS(read_f32(full + 0xC0), 1.5f);
    EXPECT_EQ(read_u32(full + 0xC4), 25u);
    EXPECT_EQ(read_u16(full + 0xC8), 9u);
    // the prototype constructor reads the second copies
    const uint32_t q = 0x80441000;
    run(ovl1_func_8017EB94, {q});
    EXPECT_F32_BITS(read_f32(q + 0xBC), 31.0f);
    EXPECT_F32_BITS(read_f32(q + 0xC0), 3.0f);
}

TEST_F(ClassUnitTest, ResupplyAmountIsAlwaysThePrototypes) {
    run(ovl1_func_8017F7D0, {});
    const uint32_t p = 0x801F9020;
    EXPECT_EQ(read_u16(p + 0xC4), 100u);
    ParamTable().f32(5, 0xBE, 9.0f).f32(5, 0xBF, 4.0f).u16(5, 0xC0, 55).u16(5, 0xC1, 6).s32(5, 0xC4, 77).write(rdram);
    const uint32_t r = run(ovl1_func_8017F8BC, {p, 5});
    EXPECT_EQ(size_of(r), 0xC8u);
    EXPECT_F32_BITS(read_f32(r + 0xBC), 9.0f);
    EXPECT_F32_BITS(read_f32(r + 0xC0), 4.0f);
    EXPECT_EQ(read_u16(r + 0xC4), 100u);
    EXPECT_EQ(read_u16(r + 0xC6), 6u);
}

TEST_F(ClassUnitTest, TheDebrisClassCapsItsPieces) {
    fakes.replace(ovl1_func_80177440, fake_object_ctor);
    const uint32_t c = make_class(1, 0x26);
    const uint32_t other = place(5, 5, 0, make_class(2, 0x25));
    const uint32_t piece = place(6, 6, 0, c);
    const uint32_t later = place(7, 7, 0, c);
    struct Case {
        uint32_t n;
        bool active_piece;
        bool builds;
    } cases[] = {{31, true, true}, {32, true, false}, {32, false, true}, {40, true, false}, {0, false, true}};
    for (const Case& k : cases) {
        fakes.clear_calls();
        debris_list(k.n);
        if (k.active_piece)
            set_active({other, piece, later});
        else
            set_active({other});
        write_u32(DebrisPiece::count, 0xFFFF);
        const uint32_t got = run(ovl1_func_8017EF30, {c, node_at(3)});
        EXPECT_EQ(read_u32(DebrisPiece::count), k.n) << k.n;
        if (k.builds) {
            ASSERT_EQ(fakes.calls().size(), 1u) << k.n;
            EXPECT_EQ(fakes.calls()[0], call_text("object_ctor", {got, node_at(3), c})) << k.n;
            EXPECT_EQ(size_of(got), 0u); // a pool slot, not a heap block
        } else {
            EXPECT_EQ(got, piece) << k.n;
            EXPECT_TRUE(fakes.calls().empty()) << k.n;
        }
    }
}

TEST_F(ClassUnitTest, PrototypesOfTheFamilyAClasses) {
    struct Case {
        TranslatedFunction stat;
        uint32_t p, vtable, category, key, group, first, last;
    } cases[] = {{ovl1_func_8017DDA0, 0x801F8630, 0x8011A9F0, 0x1F, 0x04, 2, 45, 54},
                 {ovl1_func_8017E010, 0x801F86F0, 0x8011AA20, 0x20, 0x51, 3, 0xFFFFFFFF, 0xFFFFFFFF},
                 {ovl1_func_8017F068, 0x801F8D20, 0x8011AAF0, 0x26, 0x3C, 7, 0xFFFFFFFF, 0xFFFFFFFF},
                 {ovl1_func_8017F1F0, 0x801F8DE0, 0x8011AB10, 0x27, 0x42, 2, 0xFFFFFFFF, 0xFFFFFFFF},
                 {ovl1_func_8017F3B0, 0x801F8EA0, 0x8011AB30, 0x28, 0x06, 2, 70, 74},
                 {ovl1_func_8017F600, 0x801F8F60, 0x8011AB50, 0x29, 0x40, 5, 0xFFFFFFFF, 0xFFFFFFFF},
                 {ovl1_func_8017F7D0, 0x801F9020, 0x8011AB70, 0x2A, 0x05, 2, 65, 69},
                 {ovl1_func_80180950, 0x801F9660, 0x8011AC90, 0x09, 0x09, 3, 0xFFFFFFFF, 0xFFFFFFFF},
                 {ovl1_func_80180B90, 0x801F9720, 0x8011ACB0, 0x13, 0x0D, 3, 0xFFFFFFFF, 0xFFFFFFFF},
                 {ovl1_func_80180E40, 0x801F97F0, 0x8011ACE0, 0x1B, 0x50, 5, 0xFFFFFFFF, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        c.stat(rdram, &ctx);
        EXPECT_EQ(read_u32(c.p + ObjClassInfo::vtable), c.vtable);
        EXPECT_EQ(read_u8(c.p + ObjClassInfo::category), c.category) << std::hex << c.vtable;
        EXPECT_EQ(read_u16(c.p + ObjClassInfo::key), c.key) << std::hex << c.vtable;
        EXPECT_EQ(read_u32(c.p + ObjClassInfo::group), c.group) << std::hex << c.vtable;
        EXPECT_EQ(read_u32(c.p + ObjClassInfo::slot_first), c.first) << std::hex << c.vtable;
        EXPECT_EQ(read_u32(c.p + ObjClassInfo::slot_last), c.last) << std::hex << c.vtable;
        EXPECT_EQ(read_u32(c.p + ObjClassInfo::prototype), c.p);
    }
}

TEST_F(ClassUnitTest, FurtherUnitsAndTheirFixedValues) {
    run(ovl1_func_80180950, {});
    ParamTable().u16(3, 0x23, 0).write(rdram, 8);
    const uint32_t ac90 = run(ovl1_func_801809D0, {0x801F9660, 6});
    EXPECT_EQ(size_of(ac90), 0xC0u);
    EXPECT_EQ(read_u32(ac90 + 0xBC), 500u);
    // class 0x8011ACB0: an effect id of 0 keeps the prototype's 0; another id is looked up
    fakes.record(ovl1_func_80165C84, "template", 1, 0x80435000);
    write_f32(0x8011ACD0, 1.25f);
    run(ovl1_func_80180B90, {});
    ParamTable().u16(3, 0x23, 0).u16(4, 0x23, 17).f32(4, 0x56, 8.0f).write(rdram, 8);
    for (auto [id, want] : {std::pair<uint32_t, uint32_t>{3, 0}, {6, 0}, {4, 0x80435000}}) {
        const uint32_t r = run(ovl1_func_80180C0C, {0x801F9720, id});
        EXPECT_EQ(size_of(r), 0xC4u);
        EXPECT_EQ(read_u32(r + 0xBC), want) << id;
        EXPECT_F32_BITS(read_f32(r + 0xC0), id == 4 ? 8.0f : 1.25f);
    }
    EXPECT_EQ(fakes.calls({"template"}), std::vector<std::string>{call_text("template", {17})});
    // its destructors store no vtable of their own
    fakes.record(ovl1_func_8017E178, "simple_dtor", 2);
    const uint32_t r = 0x80441000;
    write_u32(r + ObjClassInfo::vtable, 0x1234);
    run(ovl1_func_80180E20, {r, 1});
    write_u32(0x801F9720 + ObjClassInfo::vtable, 0x5678);
    run(ovl1_func_80180BE8, {});
    EXPECT_EQ(read_u32(r + ObjClassInfo::vtable), 0x1234u);
    EXPECT_EQ(read_u32(0x801F9720 + ObjClassInfo::vtable), 0x5678u);
    EXPECT_EQ(fakes.calls({"simple_dtor"}), (std::vector<std::string>{call_text("simple_dtor", {r, 1}),
                                                                      call_text("simple_dtor", {0x801F9720, 2})}));
    // class 0x8011AC90 stores its own vtable first
    fakes.clear_calls();
    write_u32(r + ObjClassInfo::vtable, 0x1234);
    run(ovl1_func_80180AA4, {r, 0});
    EXPECT_EQ(read_u32(r + ObjClassInfo::vtable), 0x8011AC90u);
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("simple_dtor", {r, 0})});
}

TEST_F(ClassUnitTest, DrivenSubclassesEndWithTheirCodes) {
    run(ovl1_func_801810B0, {});
    const uint32_t p = 0x801F98B0;
    EXPECT_EQ(read_u8(p + ObjClassInfo::pilots), 0u);
    EXPECT_EQ(read_u32(p + ObjClassInfo::group), 1u);
    ParamTable().f32(0x4B, 0xBC, 2.5f).write(rdram);
    for (uint32_t id : {0x4Bu, 0x4Cu, 0x18Bu}) {
        const uint32_t r = run(ovl1_func_8018117C, {p, id});
        EXPECT_EQ(size_of(r), 0x154u);
        EXPECT_EQ(read_u32(r + ObjClassInfo::vtable), 0x8011AD10u);
        EXPECT_EQ(read_u16(r + 0x144), 34u) << id;
        EXPECT_EQ(read_u16(r + 0x14A), 35u) << id;
    }
    EXPECT_F32_BITS(read_f32(run(ovl1_func_8018117C, {p, 0x4B}) + 0x150), 2.5f);
    run(ovl1_func_80181320, {});
    EXPECT_EQ(read_u32(0x801F9A10 + ObjClassInfo::slot_first), 25u);
    EXPECT_EQ(read_u32(0x801F9A10 + ObjClassInfo::slot_last), 34u);
    const uint32_t r = run(ovl1_func_801813F8, {0x801F9A10, 0x4C});
    EXPECT_EQ(read_u32(r + ObjClassInfo::vtable), 0x8011AD40u);
    EXPECT_EQ(read_u16(r + 0x144), 0x2Fu); // the driven-craft codes stand
}

TEST_F(ClassUnitTest, HitPointClassAndItsSecondEntry) {
    write_f32(0x8011AD00, 40.0f);
    write_f32(0x8011AD04, 41.0f);
    const uint32_t p = 0x801F97F0;
    run(ovl1_func_80180E3C, {});
    EXPECT_EQ(read_u32(p + ObjClassInfo::vtable), 0x8011ACE0u);
    EXPECT_EQ(read_u16(p + ObjClassInfo::hit_points), 150u);
    EXPECT_F32_BITS(read_f32(p + 0xBC), 40.0f);
    ParamTable().f32(9, 0x78, 12.0f).write(rdram);
    const uint32_t r = run(ovl1_func_80180F18, {p, 9});
    EXPECT_EQ(size_of(r), 0xC0u);
    EXPECT_F32_BITS(read_f32(r + 0xBC), 12.0f);
    const uint32_t q = 0x80441000;
    run(ovl1_func_80181048, {q});
    EXPECT_F32_BITS(read_f32(q + 0xBC), 41.0f);
    EXPECT_EQ(read_u8(q + ObjClassInfo::category), 0x1Bu);
}

TEST_F(ClassUnitTest, EachClassBuildsItsObject) {
    struct Case {
        TranslatedFunction create;
        uint32_t size;
        TranslatedFunction ctor;
    } cases[] = {{ovl1_func_8017DEC4, 0x1B0, ovl1_func_80176D90}, {ovl1_func_8017E134, 0x1A4, ovl1_func_80195A98},
                 {ovl1_func_8017E9A8, 0x1B8, ovl1_func_801773E8}, {ovl1_func_8017EF30, 0x1B8, ovl1_func_80177440},
                 {ovl1_func_8017F268, 0x1B0, ovl1_func_80177C8C}, {ovl1_func_8017F438, 0x1B8, ovl1_func_80177EE8},
                 {ovl1_func_8017F680, 0x1B4, ovl1_func_80177FA8}, {ovl1_func_8017F878, 0x1B4, ovl1_func_801782D8},
                 {ovl1_func_80180A60, 0x1A4, ovl1_func_801941C8}, {ovl1_func_80180CD4, 0x1A4, ovl1_func_8019467C},
                 {ovl1_func_80180ED4, 0x1B4, ovl1_func_80178AC4}, {ovl1_func_80181138, 0x220, ovl1_func_8018E038},
                 {ovl1_func_801813B4, 0x23C, ovl1_func_8018FAC0}, {ovl1_func_80178718, 0x1BC, ovl1_func_801786C8},
                 {ovl1_func_80178EBC, 0x1B4, ovl1_func_80178E88}, {ovl1_func_80179484, 0x1B8, ovl1_func_80179424}};
    fakes.record(ovl1_func_8016D700, "pool", 1, static_cast<int32_t>(GameObj::of(9)));
    for (const Case& c : cases) {
        fakes.clear_calls();
        fakes.replace(c.ctor, fake_object_ctor);
        EXPECT_EQ(run(c.create, {0x80441000, node_at(2)}), GameObj::of(9));
        EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("pool", {c.size}),
                                                           call_text("object_ctor", {GameObj::of(9), node_at(2), 0x80441000})}))
            << std::hex << c.size;
    }
}

} // namespace
} // namespace objtest
