#include "weapon_fixture.h"

using namespace weapon_test;

namespace {

constexpr uint32_t inst = 0x80480000, rec = 0x80481000, owner = 0x80490000, root = 0x80492000,
                   ordnance = 0x80496000, node = 0x80497000, owner_vtable = 0x80498000;

uint32_t g_charges;
void fake_spawn(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t c = 0x804A0000 + 0x100 * g_charges++;
    const uint32_t n = c + 0x80; // its scene node, alive
    vesk::st_u32(rdram, c + 0x10, n);
    vesk::st_u32(rdram, n + SceneNode::flags, 0);
    vesk::st_f32(rdram, c + 0x7C, 9.0f);
    logf("lay " + hex(c));
    vesk::gc::set_reg(ctx, vesk::reg::v0, c);
}
void fake_compose(uint8_t*, CpuContext*) {}
void fake_quiet(uint8_t*, CpuContext*) {}
void owner_ammo(uint8_t* rdram, CpuContext* ctx) {
    vesk::st_s32(rdram, a(ctx, 0) + 0x188, vesk::ld_s32(rdram, a(ctx, 0) + 0x188) + static_cast<int32_t>(a(ctx, 1)));
    logf("ammo " + std::to_string(static_cast<int32_t>(a(ctx, 1))));
}

class RemoteChargeTest : public WeaponTest {
protected:
    void SetUp() override {
        g_charges = 0;
        write_u32(inst + WeaponInstance::klass, rec);
        write_u32(inst + WeaponInstance::ordnance, ordnance);
        write_u32(inst + WeaponInstance::node, node);
        write_u32(inst + WeaponInstance::root, root);
        write_u32(inst + 0x88, owner);
        write_u32(rec + WeaponClass::instance_value, 11);
        write_u32(rec + 0x2C, 22);
        write_f32(rec + 0x28, 1.0f);
        write_u32(ordnance + 0x24, 5);
        write_u32(owner + 0x14, owner_vtable);
        write_u32(owner + 0x188, 100);
        slot(rdram, owner_vtable, 10, place(owner_ammo));
    }
    void frame(bool request, float t = 0.25f) {
        write_u32(inst + 0x8C, request ? 1 : 0);
        set_args({inst, vesk::f32_to_bits(t)});
        call(ovl1_func_801A8B10);
        EXPECT_EQ(read_u32(inst + 0x8C), 0u);
    }
    uint32_t slot_word(int i) { return read_u32(inst + 0x90 + 4 * i); }
    uint32_t mode() { return read_u32(inst + 0xA0); }
    uint32_t shown() { return read_u32(inst + WeaponInstance::value); }
    ScopedFunctionReplacement spawn_{ovl1_func_801A088C, fake_spawn}, compose_{func_8003137C, fake_compose},
        rumble_{ovl1_func_8012401C, fake_quiet}, sound_{func_80036DC0, fake_quiet};
};

TEST_F(RemoteChargeTest, LayDetonateAndLayAgain) {
    frame(true); // 1: lays
    const uint32_t c = 0x804A0000;
    EXPECT_EQ(slot_word(0), c);
    EXPECT_EQ(g.log, (std::vector<std::string>{"ammo -5", "lay " + hex(c)}));
    EXPECT_EQ(mode(), 0u);
    EXPECT_EQ(shown(), 11u);
    EXPECT_F32_BITS(read_f32(c + 0xC), 0.25f - 0.25f);
    frame(false); // 2: becomes a detonator
    EXPECT_EQ(mode(), 1u);
    EXPECT_EQ(shown(), 11u); // the value of the mode the frame began in
    g.log.clear();
    write_f32(inst + 0x84, -5.0f); // whatever the reload
    frame(true); // 3: every charge ends, at no cost
    EXPECT_EQ(shown(), 22u);
    EXPECT_F32_BITS(read_f32(c + 0x7C), 0.0f);
    EXPECT_EQ(slot_word(0), 0u);
    EXPECT_TRUE(g.log.empty());
    frame(false); // 4: no charge lives: laying again
    EXPECT_EQ(mode(), 0u);
    EXPECT_EQ(shown(), 22u);
    frame(false);
    EXPECT_EQ(shown(), 11u);
    frame(true); // still reloading from the -5
    EXPECT_EQ(slot_word(0), 0u);
    write_f32(inst + 0x84, 0.0f);
    frame(true);
    EXPECT_EQ(slot_word(0), 0x804A0100u);
}

TEST_F(RemoteChargeTest, HeldTriggerAfterLayingDoesNothing) {
    frame(true);
    g.log.clear();
    for (int i = 0; i < 3; ++i) frame(true, 2.0f);
    EXPECT_TRUE(g.log.empty());
    EXPECT_EQ(mode(), 0u);
    EXPECT_EQ(g_charges, 1u);
}

TEST_F(RemoteChargeTest, DeadChargeLeavesItsSlotBeforeTheCount) {
    write_u32(inst + 0x94, 0x804B0000);
    write_u32(0x804B0000 + 0x10, 0x804B0080);
    write_u32(0x804B0080 + SceneNode::flags, SceneNode::flag_destroyed);
    write_u32(inst + 0xA0, 1);
    frame(true); // the dead charge gets no detonation
    EXPECT_EQ(slot_word(1), 0u);
    frame(false);
    EXPECT_EQ(mode(), 0u);
    write_u32(inst + 0x98, 0x804B0000); // dead again, in laying mode
    frame(true);
    EXPECT_EQ(slot_word(0), 0x804A0000u);
    EXPECT_EQ(slot_word(2), 0u);
}

TEST_F(RemoteChargeTest, EndAllRoutine) {
    write_u32(inst + 0x90, 0x804B0000);
    write_u32(inst + 0x9C, 0x804B0100);
    write_f32(0x804B0000 + 0x7C, 3.0f);
    write_f32(0x804B0100 + 0x7C, 4.0f);
    set_args({inst});
    call(ovl1_func_801A8EC8);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(slot_word(i), 0u);
    EXPECT_F32_BITS(read_f32(0x804B0000 + 0x7C), 0.0f);
    EXPECT_F32_BITS(read_f32(0x804B0100 + 0x7C), 0.0f);
}

TEST_F(RemoteChargeTest, NoAmmunitionOrReloadLaysNothing) {
    write_u32(owner + 0x188, 4);
    frame(true);
    write_u32(owner + 0x188, 100);
    write_f32(inst + 0x84, -1.0f);
    frame(true);
    EXPECT_EQ(g_charges, 0u);
}

} // namespace
