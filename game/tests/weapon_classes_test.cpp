#include "weapon_fixture.h"

using namespace weapon_test;

namespace {

constexpr uint32_t base_vtable = WeaponClass::base_vtable;
constexpr uint32_t inst_vtable = 0x80470000;
constexpr uint32_t proto_a = 0x80460000, proto_b = 0x80460100;
constexpr uint32_t proto_vtable_a = 0x80470100, proto_vtable_b = 0x80470200;

void base_build(uint8_t* rdram, CpuContext* ctx) {
    logf("build " + hex(a(ctx, 0)));
    ovl1_func_801AC3C4(rdram, ctx);
}
void fake_ordnance_lookup(uint8_t*, CpuContext* ctx) {
    logf("ordnance " + hex(a(ctx, 0)));
    vesk::gc::set_reg(ctx, vesk::reg::v0, 0x80450000 + a(ctx, 0));
}
void fake_model(uint8_t*, CpuContext* ctx) {
    logf("model " + hex(a(ctx, 0)));
    vesk::gc::set_reg(ctx, vesk::reg::v0, 0x1234);
}
// Instance slots: the passes log, the destructor logs and runs the base destructor.
void pass_one(uint8_t*, CpuContext* ctx) { logf("first " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1))); }
void pass_two(uint8_t*, CpuContext* ctx) { logf("second " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1))); }
void destroy(uint8_t* rdram, CpuContext* ctx) {
    logf("destroy " + hex(a(ctx, 0)) + " " + hex(a(ctx, 1)));
    ovl1_func_801AB104(rdram, ctx);
}

class WeaponClassesTest : public WeaponTest {
protected:
    void SetUp() override {
        for (uint32_t i = 0; i < 12; ++i) write_f32(ModelDraw::identity_xf + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
        write_u32(session::arena, 0x80300000);
        write_u32(SceneTree::serial_counter, 1);
        call(ovl1_func_801AB510);
        call(ovl1_func_801AC224);
        slot(rdram, base_vtable, 1, place(base_build));
        slot(rdram, base_vtable, 2, place(ovl1_func_801AC380));
        slot(rdram, inst_vtable, 1, place(destroy));
        slot(rdram, inst_vtable, 5, place(pass_one));
        slot(rdram, inst_vtable, 6, place(pass_two));
        g.log.clear();
        g.allocs.clear();
    }
    uint32_t lookup(uint32_t id) { return vcall_result(ovl1_func_801AC098, {id}); }
    // An instance of the base type below node, with the test's vtable.
    uint32_t instance(uint32_t rec, uint32_t node) {
        const uint32_t inst = vcall_result(ovl1_func_801AC380, {rec, node});
        write_u32(inst + WeaponInstance::vtable, inst_vtable);
        return inst;
    }
    uint32_t node() { return vcall_result(ovl1_func_80128864, {0}); }
    std::vector<uint32_t> listed() {
        std::vector<uint32_t> v;
        const uint32_t s = read_u32(WeaponInstanceList::at + 4);
        for (uint32_t n = read_u32(s); n != s; n = read_u32(n)) v.push_back(read_u32(n + 8));
        return v;
    }
    ScopedFunctionReplacement ordnance_{ovl1_func_801A0644, fake_ordnance_lookup}, model_{ovl1_func_801B2A14, fake_model};
};

TEST_F(WeaponClassesTest, SecondLookupReturnsTheCachedRecordWithoutParameters) {
    g.params[0x30] = {{0x10, 0x57}};
    const uint32_t r = lookup(0x30);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(read_u16(r + WeaponClass::class_id), 0x30);
    EXPECT_EQ(read_u32(r + WeaponClass::prototype), WeaponClass::base_prototype);
    EXPECT_EQ(read_u8(r + WeaponClass::category), 0x55);
    EXPECT_EQ(g.open_cursors, 0);
    g.log.clear();
    EXPECT_EQ(lookup(0x30), r);
    EXPECT_TRUE(g.log.empty());
}

TEST_F(WeaponClassesTest, FirstRegisteredPrototypeOfAKeyBuilds) {
    for (uint32_t p : {proto_a, proto_b}) {
        set_args({p});
        call(ovl1_func_801ABAD0);
        EXPECT_EQ(result_u32(), p);
        write_u16(p + WeaponClass::factory_key, 0x77);
        write_u32(p + WeaponClass::vtable, p == proto_a ? proto_vtable_a : proto_vtable_b);
    }
    slot(rdram, proto_vtable_a, 1, place(base_build));
    slot(rdram, proto_vtable_b, 1, place(base_build));
    g.params[0x40] = {{0x10, 0x77}};
    g.log.clear();
    const uint32_t r = lookup(0x40);
    EXPECT_EQ(read_u32(r + WeaponClass::prototype), proto_a);
    EXPECT_EQ(g.log, (std::vector<std::string>{"open 40", "build 80460000", "open 40", "close 2", "close 2"}));
}

TEST_F(WeaponClassesTest, NoMatchingPrototypeGivesZeroAndClosesTheCursor) {
    g.params[0x41] = {{0x10, 0x99}};
    EXPECT_EQ(lookup(0x41), 0u);
    EXPECT_EQ(g.log, (std::vector<std::string>{"open 41", "close 2"}));
}

TEST_F(WeaponClassesTest, MountKindOfTag101) {
    const uint32_t expected[] = {0x46, 0x47, 0x49, 0x48, 0x4A, 0x46};
    for (uint32_t v = 0; v < 6; ++v) {
        g.params[0x50 + v] = {{0x10, 0x57}, {0x101, v}};
        EXPECT_EQ(read_u32(lookup(0x50 + v) + WeaponClass::mount_kind), expected[v]) << v;
    }
}

TEST_F(WeaponClassesTest, ParametersFillTheRecord) {
    write_u16(WeaponClass::base_prototype + WeaponClass::sound, 0x2A);
    g.params[0x31] = {{0x10, 0x57}, {0xFD, 7}, {0xFE, 0xFFFF}, {0xFF, 0x8001}, {0x100, 0xFFFFFFF0u}, {0xFC, 0x22}};
    g.params[0x32] = {{0x10, 0x57}, {0x1E, 0x33}};
    const uint32_t r = lookup(0x31);
    EXPECT_EQ(read_u16(r + WeaponClass::sound), 0x2A); // the prototype's default
    EXPECT_EQ(read_u16(r + WeaponClass::tag_fd), 7);
    EXPECT_EQ(read_u32(r + WeaponClass::instance_value), 0xFFFFu); // zero-extended
    EXPECT_EQ(read_u32(r + WeaponClass::tag_ff), 0x8001u);
    EXPECT_EQ(read_u32(r + WeaponClass::tag_100), 0xFFFFFFF0u);
    EXPECT_EQ(read_u32(r + WeaponClass::ordnance), 0x80450022u);
    const uint32_t r2 = lookup(0x32);
    EXPECT_EQ(read_u16(r2 + WeaponClass::sound), 0x33);
    EXPECT_EQ(read_u32(r2 + WeaponClass::ordnance), 0u);
}

TEST_F(WeaponClassesTest, ClassD8KeepsNoOrdnance) {
    g.params[0xD8] = {{0x10, 0x57}, {0xFC, 0x22}};
    const uint32_t r = lookup(0xD8);
    EXPECT_EQ(read_u32(r + WeaponClass::ordnance), 0u);
    for (const std::string& s : g.log) EXPECT_EQ(s.rfind("ordnance", 0), std::string::npos) << s;
}

TEST_F(WeaponClassesTest, ClassListGrowsToOneTwoFour) {
    for (uint32_t id = 1; id <= 3; ++id) g.params[id] = {{0x10, 0x57}};
    std::vector<uint32_t> arrays;
    for (uint32_t id = 1; id <= 3; ++id) {
        g.allocs.clear();
        g.freed.clear();
        const uint32_t before = read_u32(weapon_class_list + WeaponVector::begin);
        lookup(id);
        const uint32_t begin = read_u32(weapon_class_list + WeaponVector::begin);
        const uint32_t room = (read_u32(weapon_class_list + WeaponVector::capacity) - begin) / 4;
        EXPECT_EQ(room, id == 3 ? 4u : id) << id;
        EXPECT_EQ((read_u32(weapon_class_list + WeaponVector::end) - begin) / 4, id);
        // the record, then the array
        EXPECT_EQ(g.allocs, (std::vector<uint32_t>{0x28, 4 * room})) << id;
        if (before != 0) EXPECT_EQ(g.freed, std::vector<uint32_t>{before}) << id;
        else EXPECT_TRUE(g.freed.empty());
        for (uint32_t i = 0; i < id; ++i) EXPECT_EQ(read_u16(read_u32(begin + 4 * i) + WeaponClass::class_id), i + 1);
    }
    // the release frees every record, the last first, and empties the list
    std::vector<uint32_t> records;
    const uint32_t begin = read_u32(weapon_class_list + WeaponVector::begin);
    for (uint32_t i = 3; i-- > 0;) records.push_back(read_u32(begin + 4 * i));
    g.freed.clear();
    call(ovl1_func_801AC2C4);
    EXPECT_EQ(g.freed, records);
    EXPECT_EQ(read_u32(weapon_class_list + WeaponVector::end), begin);
}

TEST_F(WeaponClassesTest, NoWeaponWithoutANode) {
    g.params[0x60] = {{0x10, 0x57}, {0xFE, 9}};
    const uint32_t r = lookup(0x60);
    const uint32_t owner = node(), parent = node();
    ScopedFunctionReplacement spent(ovl1_func_80128864, [](uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, 0); });
    EXPECT_EQ(vcall_result(ovl1_func_801AC2E0, {r, owner, parent}), 0u);
    EXPECT_EQ(read_u32(parent + SceneNode::first_child), 0u);
    EXPECT_TRUE(listed().empty());
}

TEST_F(WeaponClassesTest, CreatedWeaponNode) {
    g.params[0x60] = {{0x10, 0x57}, {0xFE, 9}};
    const uint32_t r = lookup(0x60);
    const uint32_t owner = node(), parent = node();
    write_u32(owner + SceneNode::flags, 0xFFFFFFFFu);
    const uint32_t inst = vcall_result(ovl1_func_801AC2E0, {r, owner, parent});
    const uint32_t n = read_u32(parent + SceneNode::first_child);
    EXPECT_EQ(read_u32(inst + WeaponInstance::node), n);
    EXPECT_EQ(read_u32(inst + WeaponInstance::node_copy), n);
    EXPECT_EQ(read_u32(inst + WeaponInstance::root), parent);
    EXPECT_EQ(read_u32(inst + WeaponInstance::klass), r);
    EXPECT_EQ(read_u32(inst + WeaponInstance::value), 9u);
    EXPECT_EQ(read_u16(inst + WeaponInstance::mount), 0xFFFF);
    EXPECT_EQ(read_u32(inst + WeaponInstance::vtable), WeaponInstance::base_vtable);
    EXPECT_EQ(read_u16(n + SceneNode::class_id), 0x60);
    EXPECT_EQ(read_u32(n + SceneNode::kind), 0x32u);
    EXPECT_EQ(read_u32(n + SceneNode::flags), 0x70010u);
    EXPECT_EQ(read_u8(n + SceneNode::graphics_id), 0x34);
    EXPECT_EQ(read_u32(n + SceneNode::kind_data), inst);
    EXPECT_EQ(listed(), std::vector<uint32_t>{inst});
    EXPECT_EQ(read_u32(WeaponInstanceList::at + 8), 1u);
    // the node routines reach the instance
    EXPECT_EQ(vcall_result(ovl1_func_801AB7DC, {n}), inst);
    EXPECT_EQ(vcall_result(ovl1_func_801AB7DC, {0}), 0u);
}

TEST_F(WeaponClassesTest, PassesSkipReleasedNodesAndKeepThemListed) {
    g.params[0x61] = {{0x10, 0x57}};
    const uint32_t r = lookup(0x61);
    const uint32_t n1 = node(), n2 = node(), n3 = node();
    const uint32_t i1 = instance(r, n1), i2 = instance(r, n2), i3 = instance(r, n3);
    write_u16(n2 + SceneNode::destroyed_mark, 1);
    g.log.clear();
    set_float_arg(12, 0.5f);
    call(ovl1_func_801AAE70);
    set_float_arg(12, 0.25f);
    call(ovl1_func_801AAF3C);
    set_float_arg(12, 2.0f);
    call(ovl1_func_801AAE68);
    EXPECT_EQ(g.log, (std::vector<std::string>{"first " + hex(i1) + " 3f000000", "first " + hex(i3) + " 3f000000",
                                               "second " + hex(i1) + " 3e800000", "second " + hex(i3) + " 3e800000",
                                               "first " + hex(i1) + " 40000000", "first " + hex(i3) + " 40000000"}));
    EXPECT_EQ(listed(), (std::vector<uint32_t>{i1, i2, i3}));
}

uint32_t g_rec, g_node;
int g_made;
void pass_makes_one(uint8_t* rdram, CpuContext* ctx) {
    logf("first " + hex(a(ctx, 0)));
    if (g_made++ == 0) {
        CpuContext inner = *ctx;
        vesk::gc::call(rdram, &inner, ovl1_func_801AC380, {g_rec, g_node});
        vesk::st_u32(rdram, static_cast<uint32_t>(inner.r[vesk::reg::v0]) + WeaponInstance::vtable, inst_vtable);
    }
}

TEST_F(WeaponClassesTest, PassVisitsAnInstanceCreatedDuringIt) {
    g.params[0x62] = {{0x10, 0x57}};
    g_rec = lookup(0x62);
    g_node = node();
    g_made = 0;
    slot(rdram, inst_vtable, 5, place(pass_makes_one));
    const uint32_t i1 = instance(g_rec, g_node);
    g.log.clear();
    set_float_arg(12, 0.5f);
    call(ovl1_func_801AAE70);
    ASSERT_EQ(listed().size(), 2u);
    EXPECT_EQ(g.log, (std::vector<std::string>{"first " + hex(i1), "first " + hex(listed()[1])}));
}

TEST_F(WeaponClassesTest, DestroyingAnUnlistedInstanceChangesNothing) {
    g.params[0x63] = {{0x10, 0x57}};
    const uint32_t r = lookup(0x63);
    const uint32_t i1 = instance(r, node());
    const uint32_t stray = 0x80480000;
    g.freed.clear();
    set_args({stray, 0});
    call(ovl1_func_801AB104);
    EXPECT_EQ(listed(), std::vector<uint32_t>{i1});
    EXPECT_EQ(read_u32(WeaponInstanceList::at + 8), 1u);
    EXPECT_TRUE(g.freed.empty());
    EXPECT_EQ(read_u32(stray + WeaponInstance::vtable), WeaponInstance::base_vtable);
}

TEST_F(WeaponClassesTest, DestroyAllTakesTheLastCreatedFirst) {
    call(ovl1_func_801AB6DC); // empty: nothing
    EXPECT_TRUE(g.log.empty());
    g.params[0x64] = {{0x10, 0x57}};
    const uint32_t r = lookup(0x64);
    const uint32_t i1 = instance(r, node()), i2 = instance(r, node()), i3 = instance(r, node());
    g.log.clear();
    g.freed.clear();
    call(ovl1_func_801AB6DC);
    EXPECT_EQ(g.log, (std::vector<std::string>{"destroy " + hex(i3) + " 3", "destroy " + hex(i2) + " 3", "destroy " + hex(i1) + " 3"}));
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(read_u32(WeaponInstanceList::at + 8), 0u);
    // each instance's list node, then the instance
    EXPECT_EQ(g.freed.size(), 6u);
    EXPECT_EQ(g.freed[1], i3);
}

TEST_F(WeaponClassesTest, DestroyThroughTheNullSafeRoutine) {
    g.params[0x65] = {{0x10, 0x57}};
    const uint32_t i1 = instance(lookup(0x65), node());
    set_args({0});
    call(ovl1_func_801AB750);
    EXPECT_TRUE(g.log.empty() || g.log.back().rfind("destroy", 0) == std::string::npos);
    set_args({i1});
    call(ovl1_func_801AB750);
    EXPECT_EQ(g.log.back(), "destroy " + hex(i1) + " 3");
}

TEST_F(WeaponClassesTest, BaseRequestStampsTheGameTime) {
    write_f32(LevelTimer::game_time, 12.5f);
    set_args({0x80480000});
    call(ovl1_func_801AB7CC);
    EXPECT_F32_BITS(read_f32(0x80480000 + WeaponInstance::request_time), 12.5f);
}

TEST_F(WeaponClassesTest, FinalisersFreeOnlyTheListStorage) {
    g.params[0x66] = {{0x10, 0x57}};
    const uint32_t r = lookup(0x66);
    const uint32_t i1 = instance(r, node());
    const uint32_t array = read_u32(weapon_class_list + WeaponVector::begin);
    const uint32_t s = read_u32(WeaponInstanceList::at + 4), n = read_u32(s);
    g.freed.clear();
    call(ovl1_func_801AC260);
    call(ovl1_func_801AB410);
    EXPECT_EQ(g.freed, (std::vector<uint32_t>{array, n, s}));
    EXPECT_EQ(read_u32(weapon_class_list + WeaponVector::begin), 0u);
    EXPECT_EQ(read_u32(WeaponInstanceList::at + 4), 0u);
    EXPECT_EQ(read_u32(i1 + WeaponInstance::klass), r);
}

} // namespace
