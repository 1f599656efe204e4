#include "craft_harness.h"

#include "records/camera.h"
#include "records/ingame.h"

namespace crafttest {
namespace {

void fake_ground(uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, 0.0f); }

class LiftTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        c = make_craft(1);
        body = read_u32(c + Craft::body);
        node = read_u32(c + GameObj::node);
        cls = read_u32(c + GameObj::class_info);
        write_f32(cls + DrivenClass::hover, 2.0f);
        write_f32(cls + LiftCraft::class_raised_hover, 10.0f);
        write_u16(cls + LiftCraft::class_climb_sound, 0x31);
        write_u16(cls + LiftCraft::class_lowered_sound, 0x32);
        write_u16(cls + DrivenClass::hum, 0);
        write_u32(c + DrivenCraft::hum_slot, 0xFFFFFFFF);
        for (uint32_t a : {0x8011C068u, 0x8011C058u}) write_f32(a, -1.0f);
        for (uint32_t a : {0x8011C06Cu, 0x8011C05Cu}) write_f32(a, 1.0f);
        write_f32(0x8011C070, 1.0e6f);
        fakes.replace(ovl1_func_8012E09C, fake_ground);
        fakes.record(func_800316D4, "tolocal", 3);
        fakes.record(func_80031658, "toworld", 3);
        fakes.record(ovl1_func_801226D4, "rotate", 1);
        fakes.record(ovl1_func_801859BC, "tail", 1);
        fakes.record(ovl1_func_801AF48C, "sound", 2);
        fakes.record(ovl1_func_801AF5D8, "place", 2);
        fakes.record(func_80036A90, "stop", 1);
        fakes.record(func_800354CC, "start", 1, 5);
    }
    void frame(float dt) { run(ovl1_func_8018D960, {c, vesk::f32_to_bits(dt)}); }
    uint32_t c = 0, body = 0, node = 0, cls = 0;
};

TEST_F(LiftTest, ConstructedLowering) {
    fakes.record(ovl1_func_80187630, "driven", 3);
    EXPECT_EQ(run(ovl1_func_8018E038, {c, node, cls}), c);
    EXPECT_EQ(read_u32(c + Craft::mode), 3u);
    EXPECT_EQ(read_u32(c + GameObj::vtable), LiftCraft::vtable_address);
}

// The raise/lower cycle: (state, height above the terrain, request) -> (state, hover, node bit 0, sounds).
TEST_F(LiftTest, CycleTable) {
    struct Row { int32_t state; float hover; float y; uint32_t request; int32_t want; float want_hover; uint32_t bit; std::vector<const char*> sounds; };
    const Row rows[] = {
        {3, 2.0f, 2.0f, 0, 0, 2.0f, 0, {"sound 801cae90 32"}},                       // arrives: lowered
        {3, 2.0f, 2.0f, 1, 1, 10.0f, 0, {"sound 801cae90 32", "sound 801cae90 31"}}, // arrives and climbs again
        {3, 2.0f, 6.0f, 1, 1, 10.0f, 0, {"sound 801cae90 31"}},                      // still above: climbs at once
        {1, 10.0f, 5.0f, 0, 1, 10.0f, 0, {}},                                        // climbing, not there yet
        {1, 10.0f, 5.0f, 1, 3, 2.0f, 0, {}},                                         // a request while climbing reverses
        {1, 10.0f, 10.5f, 0, 2, 10.0f, 1, {}},                                       // inside the band: raised
        {2, 10.0f, 10.0f, 1, 3, 2.0f, 0, {}},
        {0, 2.0f, 2.0f, 0, 0, 2.0f, 0, {}},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(n++);
        fakes.clear_calls();
        write_u32(c + Craft::mode, static_cast<uint32_t>(r.state));
        write_f32(c + DrivenCraft::hover, r.hover);
        write_f32(node + SceneNode::position + 4, r.y);
        write_u32(node + SceneNode::flags, r.state == 2 ? 1u : 0u);
        write_u32(body + CraftBody::hold, r.request);
        frame(0.0f);
        EXPECT_EQ(read_u32(c + Craft::mode), static_cast<uint32_t>(r.want));
        EXPECT_EQ(read_f32(c + DrivenCraft::hover), r.want_hover);
        EXPECT_EQ(read_u32(node + SceneNode::flags) & 1u, r.bit);
        EXPECT_EQ(read_u32(body + CraftBody::hold), 0u);
        const auto got = fakes.calls({"sound"});
        ASSERT_EQ(got.size(), r.sounds.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(r.sounds[i], 0), 0u) << got[i];
    }
}

TEST_F(LiftTest, ThrottleSquaredAboveTheCapTurnsAtTheFullRate) {
    write_f32(0x8011C034, 1.0f);
    write_f32(0x8011C038, -1.0f);
    write_f32(0x8011C030, 2.0f);
    write_f32(c + DrivenCraft::turn_idle, 1.0f);
    write_f32(c + DrivenCraft::turn_full, 3.0f);
    write_f32(c + DrivenCraft::turn_response, 2.0f);
    write_f32(body + DriveInputs::turn, 1.0f);
    struct Row { uint32_t fixed; float throttle; float want_yaw; };
    // L = 3 with q capped at 1: e = 1 - 1.5 / 3 = 0.5, yaw 1.5 + 0.5 x 2 x 0.5
    const Row rows[] = {{0, 2.0f, 2.0f}, {1, 0.0f, 2.0f}, {0, 0.0f, 1.5f + 0.5f * 2.0f * (1.0f - 1.5f / 1.0f)}};
    for (const Row& r : rows) {
        write_u32(body + DriveInputs::fixed, r.fixed);
        write_f32(body + DriveInputs::throttle, r.throttle);
        write_f32(c + Craft::spin + 4, 1.5f);
        write_u32(c + Craft::mode, 0);
        frame(0.5f);
        EXPECT_F32_BITS(read_f32(c + Craft::spin + 4), r.want_yaw);
    }
}

TEST_F(LiftTest, EngineSlotOnlyInsideTheSoundRadius) {
    write_u16(cls + DrivenClass::hum, 0x40);
    write_f32(0x8011C070, 100.0f);
    vesk::st_vec3(rdram, ingame::main_view + ViewRec::eye, vesk::Vec3{0.0f, 0.0f, 0.0f});
    vesk::st_vec3(rdram, c + GameObj::position, vesk::Vec3{20.0f, 0.0f, 0.0f});
    frame(0.0f);
    EXPECT_EQ(read_u32(c + DrivenCraft::hum_slot), 0xFFFFFFFFu);
    EXPECT_TRUE(fakes.calls({"start"}).empty());
    vesk::st_vec3(rdram, c + GameObj::position, vesk::Vec3{5.0f, 0.0f, 0.0f});
    frame(0.0f);
    EXPECT_EQ(read_u32(c + DrivenCraft::hum_slot), 5u);
    EXPECT_EQ(fakes.calls({"start"}).size(), 1u);
    EXPECT_EQ(fakes.calls({"place"}).size(), 1u);
    vesk::st_vec3(rdram, c + GameObj::position, vesk::Vec3{20.0f, 0.0f, 0.0f});
    frame(0.0f);
    EXPECT_EQ(read_u32(c + DrivenCraft::hum_slot), 0xFFFFFFFFu);
    EXPECT_EQ(fakes.calls({"stop"}).size(), 1u);
    vesk::st_vec3(rdram, c + GameObj::position, vesk::Vec3{5.0f, 0.0f, 0.0f});
    frame(0.0f);
    EXPECT_EQ(fakes.calls({"start"}).size(), 2u);
    // forget keeps the sound playing
    run(ovl1_func_8018E02C, {c});
    EXPECT_EQ(read_u32(c + DrivenCraft::hum_slot), 0xFFFFFFFFu);
    EXPECT_EQ(fakes.calls({"stop"}).size(), 1u);
}

} // namespace
} // namespace crafttest
