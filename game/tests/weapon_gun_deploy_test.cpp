// The object-deploying weapon: refusals that cost an interval, placement by
// group, the carrier's velocity, target and creator handles, the sound table.
#include <bit>
#include <string>
#include <vector>

#include "object_fixture.h"
#include "records/weapons.h"

namespace {

using namespace objtest;

vesk::Vec3 g_placed{};
uint32_t g_made = 0;
void fake_create(uint8_t* rdram, CpuContext* ctx) {
    g_placed = vesk::ld_vec3(rdram, arg(ctx, 1) + 0x24);
    log(call_text("create", {arg(ctx, 0), arg(ctx, 2)}));
    ctx->r[vesk::reg::v0] = vesk::sext32(g_made);
}

class DeployWeaponTest : public ObjectTest {
protected:
    static constexpr uint32_t rec = 0x80470000, inst = 0x80470200;
    void SetUp() override {
        ObjectTest::SetUp();
        fakes.replace(ovl1_func_8017BAD4, fake_create);
        fakes.record(ovl1_func_801B49DC, "free_slot", 3, 4);
        fakes.record(ovl1_func_80132E30, "script", 0, 0);
        fakes.record(func_80036DC0, "sound", 7, 3);
        for (uint32_t off = 0; off < 0x100; off += 4) write_u32(rec + off, 0);
        write_f32(rec + GunClassRec::interval, 0.5f);
        write_u16(rec + WeaponClass::sound, 0x205);
        info = make_class(3, 0x15, 1);
        write_u16(info + 0x32, 5);
        root = make_node(1, 2, 0, 1);
        carrier = place(1, 0x20, root, make_class(1), logging_vtable(1));
        st_s32(rdram, carrier + GameObj::ammo, 20);
        write_u32(carrier + GameObj::team_rec, TeamRec::of(0));
        vesk::st_vec3(rdram, carrier + GameObj::velocity, {3.0f, 0.0f, 4.0f});
        const uint32_t target = place(2, 0x21, make_node(2), make_class(2));
        write_u32(carrier + GameObj::target, handle(target));
        target_handle = handle(target);
        g_made = place(5, 0x50, make_node(5), info);
        write_u32(inst + WeaponInstance::klass, rec);
        write_u32(inst + WeaponInstance::ordnance, info);
        write_u32(inst + WeaponInstance::root, root);
        write_u32(inst + GunInstanceRec::owner, carrier);
        for (uint32_t w = 0; w < 12; ++w) write_f32(inst + WeaponInstance::owner_xf + 4 * w, (w == 0 || w == 4 || w == 8) ? 1.0f : 0.0f);
        vesk::st_vec3(rdram, inst + WeaponInstance::position, {10.0f, 0.0f, 20.0f});
    }
    void pull_and_pass(float t = 0.1f) {
        run(ovl1_func_801A5ED0, {inst});
        run(ovl1_func_801A5A70, {inst, std::bit_cast<uint32_t>(t)});
    }
    uint32_t info = 0, root = 0, carrier = 0, target_handle = 0;
};

TEST_F(DeployWeaponTest, AMobileObjectStartsAheadWithTheCarriersVelocityAndHandles) {
    pull_and_pass();
    EXPECT_EQ(fakes.calls({"create"}), (std::vector<std::string>{call_text("create", {info, 2})}));
    EXPECT_F32_BITS(g_placed.z, 20.0f + 1.0f); // one unit along the forward row
    EXPECT_F32_BITS(read_f32(g_made + GameObj::velocity), 3.0f);
    EXPECT_F32_BITS(read_f32(g_made + GameObj::speed), 5.0f);
    EXPECT_EQ(read_u32(g_made + GameObj::target), target_handle);
    EXPECT_EQ(read_u32(g_made + GameObj::second_link), handle(carrier));
    EXPECT_EQ(fakes.calls({"v10"}), (std::vector<std::string>{call_text("v10", {carrier, static_cast<uint32_t>(-5)})}));
    // selector 0x205 is not listed: sound 0x34
    EXPECT_EQ(fakes.calls({"sound"}), (std::vector<std::string>{call_text(
                                          "sound", {root + SceneNode::local, 0x34, 0, 0x50, 0, read_u32(0x8011E244), 150})}));
    EXPECT_F32_BITS(read_f32(inst + GunInstanceRec::accumulator), 0.1f - 0.5f);
}

TEST_F(DeployWeaponTest, AGroundFixedObjectStandsAtTheMountAndKeepsItsVelocity) {
    st_s32(rdram, info + ObjClassInfo::group, 5);
    vesk::st_vec3(rdram, g_made + GameObj::velocity, {0.0f, 0.0f, 0.0f});
    pull_and_pass();
    EXPECT_F32_BITS(g_placed.z, 20.0f);
    EXPECT_F32_BITS(read_f32(g_made + GameObj::velocity), 0.0f);
}

TEST_F(DeployWeaponTest, RefusalsCostAnIntervalSilently) {
    struct Case {
        int32_t first, last, free_slot, ammo;
    };
    for (Case c : {Case{3, 9, -1, 20}, Case{-1, 9, -1, 4}, Case{3, 9, 4, 4}}) {
        st_s32(rdram, info + ObjClassInfo::slot_first, c.first);
        st_s32(rdram, info + ObjClassInfo::slot_last, c.last);
        fakes.set_result("free_slot", c.free_slot);
        st_s32(rdram, carrier + GameObj::ammo, c.ammo);
        write_f32(inst + GunInstanceRec::accumulator, 0.0f);
        fakes.clear_calls();
        pull_and_pass();
        EXPECT_TRUE(fakes.calls({"create", "sound", "v10"}).empty()) << c.first << " " << c.ammo;
        EXPECT_F32_BITS(read_f32(inst + GunInstanceRec::accumulator), 0.1f - 0.5f);
        EXPECT_EQ(run(ovl1_func_801A5EBC, {inst}), 0u);
    }
    // a pull in the cool-down is dropped
    fakes.clear_calls();
    st_s32(rdram, carrier + GameObj::ammo, 20);
    pull_and_pass();
    EXPECT_TRUE(fakes.calls({"create"}).empty());
}

} // namespace
