#include "object_fixture.h"

namespace objtest {
namespace {

void fake_object_ctor(uint8_t*, CpuContext* ctx) {
    log(call_text("object_ctor", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
    ctx->r[vesk::reg::v0] = ctx->r[vesk::reg::a0];
}
void fake_create_a580(uint8_t*, CpuContext* ctx) {
    log(call_text("create_a580", {arg(ctx, 0), arg(ctx, 1)}));
    ctx->r[vesk::reg::v0] = vesk::sext32(0x80431000);
}

class UnitTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        run(ovl1_func_8017BDEC, {});
        write_f32(ClassLists::param4_default, 4.0f);
        write_f32(ClassLists::radius_default, 5.0f);
        write_f32(ClassLists::param12_default, 6.0f);
        // the game-data floats of the driven craft, two copies with values of their own
        for (uint32_t i = 0; i < 12; ++i) {
            write_f32(0x8011A880 + 4 * i, 10.0f + static_cast<float>(i));
            write_f32(0x8011A8B0 + 4 * i, 100.0f + static_cast<float>(i));
        }
        write_f32(0x8011A660, 0.5f);
        write_f32(0x8011A664, 0.75f);
    }
    uint32_t size_of(uint32_t block) {
        for (auto [at, size] : heap().allocated)
            if (at == block) return size;
        return 0;
    }
    bool freed(uint32_t block) {
        for (uint32_t b : heap().freed)
            if (b == block) return true;
        return false;
    }
    std::vector<uint32_t> prototypes() {
        std::vector<uint32_t> v;
        const uint32_t l = read_u32(ClassLists::prototypes);
        for (uint32_t p = read_u32(l + PtrVector::begin); p < read_u32(l + PtrVector::end); p += 4) v.push_back(read_u32(p));
        return v;
    }
};

TEST_F(UnitTest, TheFamilyAUnitBuildsTwoPrototypes) {
    run(ovl1_func_8017A290, {});
    EXPECT_EQ(prototypes(), (std::vector<uint32_t>{0x801F77A0, 0x801F785C}));
    struct Case {
        uint32_t p, vtable, category, key, group;
    } cases[] = {{0x801F77A0, 0x8011A5A0, 0x0E, 0, 2}, {0x801F785C, 0x8011A580, 0x59, 0x3B, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(read_u32(c.p + ObjClassInfo::vtable), c.vtable);
        EXPECT_EQ(read_u8(c.p + ObjClassInfo::category), c.category);
        EXPECT_EQ(read_u16(c.p + ObjClassInfo::key), c.key);
        EXPECT_EQ(read_u32(c.p + ObjClassInfo::group), c.group);
        EXPECT_EQ(read_u16(c.p + 0xB8), 0u);
        EXPECT_EQ(read_u32(c.p + ObjClassInfo::slot_first), 0xFFFFFFFFu);
        EXPECT_EQ(read_u32(c.p + ObjClassInfo::prototype), c.p);
    }
}

TEST_F(UnitTest, Class560WithoutParameter4FKeepsTen) {
    run(ovl1_func_8017A290, {});
    run(ovl1_func_8017A030, {});
    const uint32_t p = 0x801F76E0;
    EXPECT_EQ(read_u32(p + ObjClassInfo::vtable), 0x8011A560u);
    EXPECT_EQ(read_u8(p + ObjClassInfo::category), 0x0Du);
    EXPECT_EQ(read_u16(p + ObjClassInfo::key), 1u);
    EXPECT_EQ(read_u32(p + ObjClassInfo::group), 2u);
    EXPECT_EQ(read_u32(p + ObjClassInfo::slot_first), 75u);
    EXPECT_EQ(read_u32(p + ObjClassInfo::slot_last), 79u);
    EXPECT_EQ(read_u32(p + 0xBC), 10u);
    ParamTable().s32(7, 0x4F, 33).u16(7, 0x50, 0x1234).write(rdram, 8);
    const uint32_t without = run(ovl1_func_8017A104, {p, 8});
    EXPECT_EQ(size_of(without), 0xC0u);
    EXPECT_EQ(read_u32(without + ObjClassInfo::vtable), 0x8011A560u);
    EXPECT_EQ(read_u32(without + 0xBC), 10u);
    EXPECT_EQ(read_u32(without + ObjClassInfo::slot_first), 75u);
    const uint32_t with = run(ovl1_func_8017A104, {p, 7});
    EXPECT_EQ(read_u32(with + 0xBC), 33u);
    EXPECT_EQ(read_u16(with + 0xB8), 0x1234u); // the family-A field
    const uint32_t direct = 0x80442000;
    EXPECT_EQ(run(ovl1_func_8017A1B8, {direct, p, 7}), direct);
    EXPECT_EQ(read_u32(direct + 0xBC), 33u);
}

TEST_F(UnitTest, DrivenCraftCodesByClassId) {
    run(ovl1_func_8017C6E0, {});
    const uint32_t p = 0x801F7FA0;
    EXPECT_EQ(prototypes(), std::vector<uint32_t>{p});
    EXPECT_EQ(read_u8(p + ObjClassInfo::category), 0x18u);
    EXPECT_EQ(read_u16(p + ObjClassInfo::key), 0x4Eu);
    EXPECT_EQ(read_u32(p + ObjClassInfo::group), 1u);
    EXPECT_EQ(read_u8(p + ObjClassInfo::pilots), 1u);
    struct Case {
        uint32_t id;
        uint16_t codes[5];
    } cases[] = {{0x4B, {0x17, 0x18, 0x2D, 0x70, 0x71}}, {0x4C, {0x2F, 0x28, 0x2D, 0x70, 0x71}},
                 {0x4D, {0x19, 0x28, 0x2D, 0x70, 0x71}}, {0x4E, {0x19, 0x28, 0x2D, 0x70, 0x71}},
                 {0x50, {0x1A, 0x28, 0x2D, 0x70, 0x71}}, {0x18B, {0x6E, 0x28, 0x2D, 0x70, 0x71}}};
    for (const Case& c : cases) {
        const uint32_t r = run(ovl1_func_8017C810, {p, c.id});
        EXPECT_EQ(size_of(r), 0x150u);
        EXPECT_EQ(read_u32(r + ObjClassInfo::vtable), 0x8011A860u);
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read_u16(r + 0x144 + 2 * i), c.codes[i]) << std::hex << c.id << " " << i;
    }
}

TEST_F(UnitTest, DrivenCraftFloatsAndTheCrossedPair) {
    run(ovl1_func_8017C6E0, {});
    const uint32_t p = 0x801F7FA0;
    // the static prototype takes the first copy of the game data
    EXPECT_F32_BITS(read_f32(p + 0x120), 10.0f);
    EXPECT_F32_BITS(read_f32(p + 0x130), 12.0f);
    EXPECT_F32_BITS(read_f32(p + 0x12C), 13.0f);
    EXPECT_F32_BITS(read_f32(p + 0x11C), 15.0f);
    EXPECT_F32_BITS(read_f32(p + 0xB8), 0.5f); // from the craft record
    EXPECT_F32_BITS(read_f32(p + 0xC4), 0.75f);
    EXPECT_EQ(read_u32(p + 0xBC), 0u);
    // the prototype constructor takes the second copy
    const uint32_t q = 0x80441000;
    run(ovl1_func_8017C8BC, {q});
    EXPECT_F32_BITS(read_f32(q + 0x120), 100.0f);
    EXPECT_F32_BITS(read_f32(q + 0x110), 101.0f);
    ParamTable().f32(0x60, 0x5B, 1.5f).f32(0x60, 0x5C, 2.5f).f32(0x60, 0x55, 3.5f).write(rdram);
    const uint32_t r = run(ovl1_func_8017C810, {p, 0x60});
    EXPECT_F32_BITS(read_f32(r + 0x130), 1.5f);
    EXPECT_F32_BITS(read_f32(r + 0x12C), 2.5f);
    EXPECT_F32_BITS(read_f32(r + 0xC4), 3.5f);
    EXPECT_F32_BITS(read_f32(r + 0x124), 11.0f); // the static prototype's value as default
}

TEST_F(UnitTest, Key3BIsBuiltByTheClass580Prototype) {
    run(ovl1_func_8017A290, {});
    set_slot(0x8011A5A0, 3, host_at(2, fake_create_a580));
    set_slot(0x8011A580, 3, host_at(1, fake_create_a580));
    ParamTable().u16(12, 0x10, 0x3B).write(rdram);
    EXPECT_EQ(run(ovl1_func_8017BA04, {12}), 0x80431000u);
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("create_a580", {0x801F785C, 12})});
    // its constructor runs the family-A steps, then stores its own vtable
    const uint32_t r = 0x80442000;
    run(ovl1_func_8017A3AC, {r, 0x801F785C, 12});
    EXPECT_EQ(read_u32(r + ObjClassInfo::vtable), 0x8011A580u);
    EXPECT_EQ(read_u8(r + ObjClassInfo::category), 0x59u);
    EXPECT_EQ(read_u32(r + ObjClassInfo::group), 5u);
}

TEST_F(UnitTest, StaticDestructorKeepsTheStorageAndTheRegistration) {
    run(ovl1_func_8017A290, {});
    run(ovl1_func_8017A030, {});
    write_u32(0x801F76E0 + ObjClassInfo::vtable, 0);
    run(ovl1_func_8017A090, {});
    EXPECT_EQ(read_u32(0x801F76E0 + ObjClassInfo::vtable), WordTable::base_vtable);
    EXPECT_FALSE(freed(0x801F76E0));
    EXPECT_EQ(prototypes(), (std::vector<uint32_t>{0x801F77A0, 0x801F785C, 0x801F76E0}));
    run(ovl1_func_8017A348, {});
    EXPECT_FALSE(freed(0x801F77A0));
    EXPECT_FALSE(freed(0x801F785C));
    EXPECT_EQ(prototypes().size(), 3u);
}

TEST_F(UnitTest, DestructorsChainToTheirParents) {
    const uint32_t r = 0x80442000;
    write_u32(r + ObjClassInfo::owned_block, 0x80449100);
    write_u32(r + ObjClassInfo::vtable, 0);
    run(ovl1_func_8017A640, {r, 2}); // the family-A destructor stores no vtable of its own
    EXPECT_EQ(read_u32(r + ObjClassInfo::vtable), WordTable::base_vtable);
    EXPECT_EQ(heap().freed, std::vector<uint32_t>{0x80449100});
    fakes.record(ovl1_func_8017AED0, "craft_dtor", 2);
    run(ovl1_func_8017C898, {r, 3});
    EXPECT_EQ(read_u32(r + ObjClassInfo::vtable), 0x8011A860u);
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("craft_dtor", {r, 3})});
}

TEST_F(UnitTest, CreateObjectBuildsInAPoolSlotOrGivesZero) {
    fakes.replace(ovl1_func_801759E0, fake_object_ctor);
    const uint32_t cls = make_class(1), node = make_node(1);
    EXPECT_EQ(run(ovl1_func_8017A0C0, {cls, node}), GameObj::of(127));
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("object_ctor", {GameObj::of(127), node, cls})});
    for (uint32_t s = 0; s < 128; ++s) write_u32(ObjPool::in_use_of(s), 1);
    fakes.clear_calls();
    EXPECT_EQ(run(ovl1_func_8017A0C0, {cls, node}), 0u);
    EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(UnitTest, LeafUnitsOfTheTable) {
    run(ovl1_func_8017A290, {});
    struct Case {
        TranslatedFunction static_ctor;
        uint32_t p, vtable, category, key, group, first, last;
    } cases[] = {
        {ovl1_func_80179E70, 0x801F7620, 0x8011A540, 0x0C, 0x38, 2, 0xFFFFFFFF, 0xFFFFFFFF},
        {ovl1_func_8017A940, 0x801F79F0, 0x8011A5F0, 0x10, 0x02, 2, 55, 59},
        {ovl1_func_8017C080, 0x801F7E20, 0x8011A820, 0x16, 0x22, 2, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        c.static_ctor(rdram, &ctx);
        EXPECT_EQ(read_u32(c.p + ObjClassInfo::vtable), c.vtable);
        EXPECT_EQ(read_u8(c.p + ObjClassInfo::category), c.category);
        EXPECT_EQ(read_u16(c.p + ObjClassInfo::key), c.key);
        EXPECT_EQ(read_u32(c.p + ObjClassInfo::group), c.group);
        EXPECT_EQ(read_u32(c.p + ObjClassInfo::slot_first), c.first);
        EXPECT_EQ(read_u32(c.p + ObjClassInfo::slot_last), c.last);
    }
    write_f32(0x8011A610, 8.0f);
    write_f32(0x8011A614, 9.0f);
    run(ovl1_func_8017A940, {});
    EXPECT_F32_BITS(read_f32(0x801F79F0 + 0xBC), 8.0f);
    run(ovl1_func_8017AB74, {0x80441000});
    EXPECT_F32_BITS(read_f32(0x80441000 + 0xBC), 9.0f);
    EXPECT_EQ(read_u32(0x80441000 + 0xC0), 0u);
}

} // namespace
} // namespace objtest
