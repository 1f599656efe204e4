#include "weapon_fixture.h"

using namespace weapon_test;

namespace {

constexpr uint32_t inst = 0x80480000, owner = 0x80490000, entry = 0x80491000, other_entry = 0x80491100;
constexpr uint32_t view_flag = 0x801BDFE0, focus = 0x801BD2C4;

void fake_flash(uint8_t* rdram, CpuContext* ctx) {
    std::string s = "flash";
    for (int i = 0; i < 6; ++i) s += " " + hex(vesk::gc::arg_u32(rdram, ctx, i));
    logf(s);
}
void fake_focus(uint8_t*, CpuContext* ctx) {
    logf("focus");
    vesk::gc::set_reg(ctx, vesk::reg::v0, entry);
}

class ViewModeTest : public WeaponTest {
protected:
    void SetUp() override {
        call(ovl1_func_801AB510);
        write_u32(inst + 0x8C, owner);
        write_u32(owner + 0x68, entry);
        write_u32(focus, entry);
        write_f32(0x8011EC8C, 2.0f);
        write_f32(0x8011EC88, 1.5f);
    }
    void op(TranslatedFunction f) {
        set_args({inst});
        call(f);
    }
    ScopedFunctionReplacement flash_{ovl1_func_8015B890, fake_flash}, focus_{ovl1_func_80127B4C, fake_focus};
};

TEST_F(ViewModeTest, FollowedObjectRunsTheViewMode) {
    op(ovl1_func_801ACA68);
    EXPECT_EQ(read_u32(inst + 0x9C), 1u);
    op(ovl1_func_801ACAF4);
    EXPECT_EQ(result_u32(), 1u);
    EXPECT_EQ(g.log, std::vector<std::string>{"flash 801bfae0 40000000 40000000 ff ff ff"});
    op(ovl1_func_801ACA08);
    EXPECT_EQ(read_u32(view_flag), 1u);
    // the camera follows another object: the next frame writes 0
    write_u32(focus, other_entry);
    op(ovl1_func_801ACA08);
    EXPECT_EQ(read_u32(view_flag), 0u);
}

TEST_F(ViewModeTest, NotFollowedStartAndStopLeaveTheFlag) {
    write_u32(focus, other_entry);
    write_u32(view_flag, 1);
    op(ovl1_func_801ACA68);
    op(ovl1_func_801AC978);
    EXPECT_EQ(read_u32(inst + 0x9C), 0u);
    EXPECT_EQ(read_u32(view_flag), 1u);
    EXPECT_TRUE(g.log.empty());
}

TEST_F(ViewModeTest, FocusEntryIsFetchedWhenNotCached) {
    write_u32(focus, 0);
    op(ovl1_func_801ACA08);
    EXPECT_EQ(g.log, std::vector<std::string>{"focus"});
    EXPECT_EQ(read_u32(focus), entry);
    EXPECT_EQ(read_u32(view_flag), 1u);
    op(ovl1_func_801ACA08);
    EXPECT_EQ(g.log.size(), 1u);
}

TEST_F(ViewModeTest, DestroyingARunningDeviceOnTheFollowedObject) {
    op(ovl1_func_801ACA68);
    op(ovl1_func_801ACA08);
    g.log.clear();
    write_u32(inst + 0x98, 0xFFFFFFFFu);
    set_args({inst, 0});
    call(ovl1_func_801ACB00);
    EXPECT_EQ(read_u32(view_flag), 0u);
    EXPECT_EQ(g.log, std::vector<std::string>{"flash 801bfae0 3fc00000 3fc00000 ff ff ff"});
    // a stopped device is destroyed without a flash
    g.log.clear();
    write_u32(inst + 0x9C, 0);
    set_args({inst, 0});
    call(ovl1_func_801ACB00);
    EXPECT_TRUE(g.log.empty());
}

class CloakTest : public WeaponTest {
protected:
    void SetUp() override {
        call(ovl1_func_801AB510);
        for (uint32_t i = 0; i < 12; ++i) write_f32(ModelDraw::identity_xf + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
        write_u32(session::arena, 0x80300000);
        write_u32(SceneTree::serial_counter, 1);
        top = make(0);
        a = make(top);
        b = make(top);
        write_u32(inst + WeaponInstance::root, top);
        write_u32(inst + 0x98, 0xFFFFFFFFu);
    }
    uint32_t make(uint32_t parent) { return vcall_result(ovl1_func_80128864, {parent}); }
    uint32_t flags(uint32_t n) { return read_u32(n + SceneNode::flags); }
    void op(TranslatedFunction f) {
        set_args({inst});
        call(f);
    }
    uint32_t top = 0, a = 0, b = 0;
};

TEST_F(CloakTest, StartMarksTheChildrenAndCloaksTheTop) {
    op(ovl1_func_801ACDE8);
    EXPECT_EQ(result_u32(), 0u);
    op(ovl1_func_801ACD98);
    EXPECT_EQ(flags(a) & 1u, 1u);
    EXPECT_EQ(flags(b) & 1u, 1u);
    EXPECT_EQ(flags(top) & 0x401u, 0x400u);
    op(ovl1_func_801ACDE8);
    EXPECT_EQ(result_u32(), 1u);
}

TEST_F(CloakTest, StopClearsBitOneEverywhere) {
    write_u32(a + SceneNode::flags, 1); // set before the start
    op(ovl1_func_801ACD98);
    op(ovl1_func_801ACD58);
    EXPECT_EQ(flags(a) & 1u, 0u);
    EXPECT_EQ(flags(b) & 1u, 0u);
    EXPECT_EQ(flags(top) & 0x401u, 0u);
}

TEST_F(CloakTest, DestroyingAnActiveDeviceClearsTheFlags) {
    op(ovl1_func_801ACD98);
    set_args({inst, 0});
    call(ovl1_func_801ACDFC);
    EXPECT_EQ(flags(a) & 1u, 0u);
    EXPECT_EQ(flags(top) & 0x401u, 0u);
    EXPECT_EQ(read_u32(inst + WeaponInstance::vtable), WeaponInstance::base_vtable);
}

} // namespace
