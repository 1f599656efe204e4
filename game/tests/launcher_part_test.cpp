#include "object_fixture.h"
#include "records/family_a.h"

#include <cmath>

namespace objtest {
namespace {

using vesk::f32_to_bits;

// Allied: a craft of team 1 (whatever the part's team).
void fake_allied(uint8_t* rdram, CpuContext* ctx) {
    set_reg(ctx, v0, ld_u32(rdram, arg(ctx, 0) + GameObj::team) == 1 ? 1u : 0u);
}
void fake_look(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("look", {ld_u32(rdram, arg(ctx, 1)), ld_u32(rdram, arg(ctx, 1) + 8), ld_u32(rdram, arg(ctx, 2)),
                           ld_u32(rdram, arg(ctx, 2) + 4), ld_u32(rdram, arg(ctx, 2) + 8)}));
}
void same_slot(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, arg(ctx, 0)); }

class LauncherTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        fakes.replace(ovl1_func_8017020C, fake_allied);
        fakes.replace(func_80030EFC, fake_look);
        fakes.record(ovl1_func_801A088C, "launch", 3);
        fakes.record(ovl1_func_80165EC8, "muzzle", 3);
        part = 0x80441000;
        cls = 0x80442000;
        ord = 0x80443000;
        write_u32(part + 0x08, cls);
        write_u32(part + 0x10, make_node(1, 2));
        write_f32(part + 0x30, -1.0f);
        write_u32(part + 0x80, 0x5151);
        write_f32(cls + 0x64, 10.0f);
        write_u32(cls + 0x68, 0x80444000);
        write_u32(cls + 0x6C, ord);
        write_f32(ord + 0x2C, 4.0f);
        write_f32(node_at(1) + 0x3C, 1.0f), write_f32(node_at(1) + 0x40, 2.0f), write_f32(node_at(1) + 0x44, 3.0f);
    }
    uint32_t craft(uint32_t slot, uint32_t team, float x, float y, float z, float vx = 0, float vy = 0, float vz = 0) {
        const uint32_t c = place(slot, slot, make_node(slot), class_at(3));
        write_u32(c + GameObj::team, team);
        write_f32(c + GameObj::x, x), write_f32(c + GameObj::y, y), write_f32(c + GameObj::z, z);
        write_f32(c + GameObj::vx, vx), write_f32(c + GameObj::vy, vy), write_f32(c + GameObj::vz, vz);
        return c;
    }
    void crafts(std::initializer_list<uint32_t> cs) {
        const uint32_t store = run(func_8003C2A0, {static_cast<uint32_t>(4 * cs.size() + 4)});
        uint32_t p = store;
        for (uint32_t c : cs) write_u32(p, c), p += 4;
        write_u32(Craft::list + PtrVector::begin, store);
        write_u32(Craft::list + PtrVector::end, p);
    }
    uint32_t part = 0, cls = 0, ord = 0;
};

TEST_F(LauncherTest, ATargetAtRestIsAimedStraightAt) {
    crafts({craft(20, 1, 2.0f, 2.0f, 3.0f), craft(21, 2, 4.0f, 2.0f, 7.0f), craft(22, 3, 1.0f, 2.0f, 13.0f)});
    run(ovl1_func_801734A0, {part});
    const std::vector<std::string> calls = fakes.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], call_text("look", {f32_to_bits(1.0f), f32_to_bits(3.0f), f32_to_bits(3.0f), 0, f32_to_bits(4.0f)}));
    EXPECT_EQ(heads({calls[1]})[0], "launch " + call_text("", {ord}).substr(1));
    EXPECT_EQ(calls[2], call_text("muzzle", {0x80444000, node_at(1) + 0x18, 0x5151}));
    EXPECT_EQ(read_u32(node_at(1) + SceneNode::flags) & 0x200, 0x200u);
    EXPECT_F32_BITS(read_f32(part + 0x30), -1.0f);
}

TEST_F(LauncherTest, LeadMeetsAMovingTarget) {
    crafts({craft(21, 2, 4.0f, 2.0f, 3.0f, 0.0f, 0.0f, 1.0f)});
    run(ovl1_func_801734A0, {part});
    // D = (3, 0, 0), V = (0, 0, 1), c = 4
    const float a = (0.0f * 0.0f + 0.0f * 0.0f) + 1.0f * 1.0f - 4.0f * 4.0f;
    const float b = (0.0f * 3.0f + 0.0f * 0.0f) + 1.0f * 0.0f;
    const float disc = b * b - ((3.0f * 3.0f + 0.0f) + 0.0f) * a;
    const float t = (-b - std::sqrt(disc)) / a;
    EXPECT_EQ(fakes.calls({"look"}).front(),
              call_text("look", {f32_to_bits(1.0f), f32_to_bits(3.0f), f32_to_bits(3.0f + 0.0f * t), f32_to_bits(0.0f + 0.0f * t),
                                 f32_to_bits(0.0f + 1.0f * t)}));
    // as fast as the ordnance: straight at it
    fakes.clear_calls();
    write_u32(node_at(1) + SceneNode::flags, 2u << 16);
    const uint32_t fast = craft(22, 2, 4.0f, 2.0f, 3.0f, 0.0f, 4.0f, 0.0f);
    crafts({fast});
    run(ovl1_func_801734A0, {part});
    EXPECT_EQ(fakes.calls({"look"}).front(),
              call_text("look", {f32_to_bits(1.0f), f32_to_bits(3.0f), f32_to_bits(3.0f), 0, 0}));
}

TEST_F(LauncherTest, NothingFiresWithoutReadinessOrTarget) {
    struct Case {
        const char* what;
        float ready;
        float dx;
        uint32_t team;
    } cases[] = {{"ready exactly 0", 0.0f, 3.0f, 2}, {"at the range", -1.0f, 10.0f, 2}, {"ally only", -1.0f, 3.0f, 1},
                 {"just inside", -1.0f, 9.99f, 2}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        write_u32(node_at(1) + SceneNode::flags, 2u << 16);
        write_f32(part + 0x30, c.ready);
        crafts({craft(21, c.team, 1.0f + c.dx, 2.0f, 3.0f)});
        run(ovl1_func_801734A0, {part});
        const bool fired = !fakes.calls({"launch"}).empty();
        EXPECT_EQ(fired, std::string(c.what) == "just inside") << c.what;
        EXPECT_EQ((read_u32(node_at(1) + SceneNode::flags) & 0x200) != 0, fired) << c.what;
    }
    // no ordnance record: nothing launched
    fakes.clear_calls();
    write_u32(cls + 0x6C, 0);
    write_f32(part + 0x30, -1.0f);
    run(ovl1_func_801734A0, {part});
    EXPECT_TRUE(fakes.calls({"launch", "muzzle"}).empty());
}

TEST_F(LauncherTest, ConstructorAndForwarders) {
    fakes.replace(ovl1_func_8019E6A8, same_slot);
    fakes.record(ovl1_func_8019E684, "base_dtor", 2);
    fakes.record(ovl1_func_8019CF74, "detonate", 2);
    fakes.record(ovl1_func_8019E64C, "op_a", 2);
    fakes.record(ovl1_func_8019E668, "op_b", 2);
    const uint32_t w = 0x80446000;
    EXPECT_EQ(run(ovl1_func_80173818, {w, node_at(1), cls}), w);
    EXPECT_EQ(read_u32(w + 0x88), 0x80119130u);
    write_u32(w + 0x88, 0);
    run(ovl1_func_801737BC, {w, 3});
    EXPECT_EQ(read_u32(w + 0x88), 0x80119130u);
    run(ovl1_func_801737A0, {w, 7});
    run(ovl1_func_801737E0, {w, 8});
    run(ovl1_func_801737FC, {w, 9});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("base_dtor", {w, 3}), call_text("detonate", {w, 7}),
                                                       call_text("op_a", {w, 8}), call_text("op_b", {w, 9})}));
}

class WeaponClassTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        fakes.replace(ovl1_func_801ABD28, fake_base);
        fakes.record(ovl1_func_801ABAD0, "base_proto", 1);
        fakes.record(ovl1_func_801AC408, "base_dtor", 2);
    }
    static uint32_t g_ord;
    static void fake_base(uint8_t* rdram, CpuContext* ctx) {
        st_u32(rdram, arg(ctx, 0) + 0x0C, g_ord);
        st_u32(rdram, arg(ctx, 0) + 0x14, 0x00AB00CD);
        set_reg(ctx, v0, arg(ctx, 0));
    }
    uint32_t size_of(uint32_t block) {
        for (auto [at, size] : heap().allocated)
            if (at == block) return size;
        return 0;
    }
};
uint32_t WeaponClassTest::g_ord = 0;

TEST_F(WeaponClassTest, ReachFollowsTheOrdnance) {
    const uint32_t p = 0x801F8250;
    write_u32(p + 0x14, 0x12345678);
    write_f32(0x8011A918, 7.0f);
    run(ovl1_func_8017CD78, {});
    EXPECT_EQ(read_u32(p + 0x24), 0x8011A900u);
    EXPECT_EQ(read_u8(p + 0x04), 0x1Au);
    EXPECT_EQ(read_u16(p + 0x06), 0x4Fu);
    EXPECT_EQ(read_u16(p + 0x12), 60u);
    EXPECT_F32_BITS(read_f32(p + 0x2C), 7.0f);
    EXPECT_EQ(read_u32(p + 0x38), 0x12345678u);
    EXPECT_EQ(read_u32(p + 0x3C), 0x12345678u);
    const uint32_t ordrec = 0x80447000;
    write_f32(ordrec + 0x28, 2.0f);
    write_f32(ordrec + 0x2C, 3.0f);
    ParamTable().f32(4, 0x71, 9.5f).s32(5, 0x139, 3).u16(5, 0x12E, 11).u16(5, 0x12F, 12).u16(5, 0x130, 13).u16(5, 0x131, 14)
        .s32(6, 0x139, -2).u16(7, 0x75, 5).write(rdram, 8);
    struct Case {
        uint32_t ord, id;
        float reach;
    } cases[] = {{ordrec, 3, 6.0f}, {ordrec, 4, 9.5f}, {0, 3, 0.0f}};
    for (const Case& c : cases) {
        g_ord = c.ord;
        const uint32_t r = run(ovl1_func_8017CE94, {p, c.id});
        EXPECT_EQ(size_of(r), 0x4Cu);
        EXPECT_EQ(read_u32(r + 0x24), 0x8011A900u);
        EXPECT_F32_BITS(read_f32(r + 0x28), c.reach);
        // 0x75 and 0x77 absent: the record's own low half of +0x14
        EXPECT_EQ(read_u32(r + 0x38), 0xCDu);
        EXPECT_EQ(read_u32(r + 0x3C), 0xCDu);
        EXPECT_EQ(read_u32(r + 0x44), 0u);
        EXPECT_NE(read_u32(r + 0x48), 0u); // an empty list still
    }
    g_ord = 0;
    const uint32_t r3 = run(ovl1_func_8017CBCC, {0x80448000, p, 5});
    EXPECT_EQ(read_u32(r3 + 0x44), 3u);
    const uint32_t list = read_u32(r3 + 0x48);
    EXPECT_EQ(size_of(list), 12u);
    EXPECT_EQ(read_u32(list), 11u);
    EXPECT_EQ(read_u32(list + 8), 13u);
    // a negative count counts as none
    const uint32_t r4 = run(ovl1_func_8017CBD0, {0x80449000, p, 6});
    EXPECT_EQ(read_u32(r4 + 0x44), 0u);
    const uint32_t r5 = run(ovl1_func_8017CBD0, {0x8044A000, p, 7});
    EXPECT_EQ(read_u32(r5 + 0x38), 5u);
    // the destructor frees the list before the base
    fakes.clear_calls();
    run(ovl1_func_8017CED8, {r3, 1});
    EXPECT_EQ(heap().freed.back(), list);
    EXPECT_EQ(fakes.calls({"base_dtor"}), std::vector<std::string>{call_text("base_dtor", {r3, 1})});
}

TEST_F(WeaponClassTest, LauncherPartClass) {
    fakes.record(ovl1_func_8019E880, "family_proto", 1);
    fakes.replace(ovl1_func_8019E848, same_slot);
    fakes.record(ovl1_func_80165C84, "template", 1, 0x8044B000);
    fakes.record(ovl1_func_801A0644, "ordnance", 1, 0x8044C000);
    write_f32(0x8011A9E8, 30.0f);
    run(ovl1_func_8017DA50, {});
    const uint32_t p = 0x801F85C0;
    EXPECT_EQ(read_u32(p + 0x44), 0x8011A9D0u);
    EXPECT_EQ(read_u8(p + 0x04), 0x1Eu);
    EXPECT_EQ(read_u16(p + 0x06), 0x3Eu);
    EXPECT_EQ(read_u32(p + 0x24), 10u);
    EXPECT_F32_BITS(read_f32(p + 0x64), 30.0f);
    ParamTable().u16(3, 0xA4, 0).u16(3, 0xA5, 9).u16(4, 0xA4, 8).f32(4, 0xA3, 12.0f).write(rdram, 5);
    const uint32_t r = run(ovl1_func_8017DB28, {p, 3});
    EXPECT_EQ(read_u32(r + 0x68), 0u);
    EXPECT_EQ(read_u32(r + 0x6C), 0x8044C000u);
    EXPECT_F32_BITS(read_f32(r + 0x64), 30.0f);
    const uint32_t r2 = run(ovl1_func_8017DB28, {p, 4});
    EXPECT_EQ(read_u32(r2 + 0x68), 0x8044B000u);
    EXPECT_EQ(read_u32(r2 + 0x6C), 0u);
    EXPECT_F32_BITS(read_f32(r2 + 0x64), 12.0f);
    EXPECT_EQ(fakes.calls({"template", "ordnance"}),
              (std::vector<std::string>{call_text("ordnance", {9}), call_text("template", {8})}));
    // its objects come from the heap
    fakes.replace(ovl1_func_80173818, same_slot);
    const uint32_t o = run(ovl1_func_8017DAE4, {r, node_at(1)});
    EXPECT_EQ(size_of(o), 0x94u);
}

} // namespace
} // namespace objtest
