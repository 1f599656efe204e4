#include "simple_object_harness.h"

#include <algorithm>
#include <cmath>

namespace simpletest {
namespace {

using vesk::f32_to_bits;

class CrawlerTest : public SimpleObjectTest {
protected:
    void SetUp() override {
        SimpleObjectTest::SetUp();
        plant_powers(0x8011D260, 0x8011D2C8, -4);
        write_f32(0x8011D268, 1.0f);
        write_f32(0x8011D280, 1.0f), write_f32(0x8011D28C, -1.0f);
        write_f32(0x8011D2C0, 1.0e6f); // hearing distance squared
        write_f32(0x8011D2BC, -1000.0f), write_f32(0x8011D3EC, -1000.0f); // no scorch
        fakes.record(ovl1_func_80122170, "props", 1);
        fakes.record(ovl1_func_80121A74, "reset", 1);
        fakes.record(ovl1_func_80165EC8, "blast", 3);
        fakes.record(ovl1_func_80130DE4, "scorch", 0);
        fakes.record(func_800354CC, "start", 5, 7);
        fakes.record(func_80036A90, "stop", 1);
        fakes.record(ovl1_func_801AF5D8, "emit", 4);
        fakes.replace(ovl1_func_8012E09C, +[](uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, terrain().height); });
        o = make_simple(1);
        node = node_of(o);
        body = body_of(o);
        cls = read_u32(o + GameObj::class_info);
        write_u32(cls + Crawler::class_effect, 0x8049A000);
        write_u16(cls + Crawler::class_sound, 0x33);
        write_f32(o + Crawler::hover, 2.0f);
        write_f32(o + Crawler::life, 10.0f);
        write_u32(o + Crawler::sound, 0xFFFFFFFF);
        write_f32(o + Crawler::speed, 4.0f);
        write_f32(o + Crawler::accel, 1.0e9f);
        write_f32(0x8011D298, 1.0f);
        write_f32(0x8011D2A0, 0.5f), write_f32(0x8011D2B0, 0.5f);
        set3(node + SceneNode::position, 0.0f, 1.0f, 0.0f);
        terrain().height = 0.0f;
        for (uint32_t i = 0; i < 3; ++i) write_f32(0x801BD144 + 0x140 + 4 * i, 0.0f);
    }
    void update(float dt) { run(ovl1_func_80196244, {o, f32_to_bits(dt)}); }
    uint32_t o = 0, node = 0, body = 0, cls = 0;
};

TEST_F(CrawlerTest, LifetimeShorterThanAStepDetonatesInThatUpdate) {
    write_f32(o + Crawler::life, 0.05f);
    write_f32(body + SimpleBody::burn_timer, 3.0f);
    update(0.1f);
    EXPECT_NE(read_u32(node + SceneNode::flags) & SceneNode::flag_destroyed, 0u);
    EXPECT_F32_BITS(read_f32(body + SimpleBody::burn_timer), 0.0f);
    const std::vector<std::string> slots = heads(slot_calls());
    ASSERT_FALSE(slots.empty());
    EXPECT_EQ(slots.back(), call_text("s26", {o}));
    EXPECT_EQ(std::count(slots.begin(), slots.end(), call_text("s26", {o})), 1);
    EXPECT_F32_BITS(read_f32(o + Crawler::life), 0.05f - 0.1f);
}

TEST_F(CrawlerTest, HiddenTargetIsDroppedAndNeverReached) {
    const uint32_t tn = make_node(4, 0, SceneNode::flag_no_marking, 1);
    const uint32_t t = place(4, 14, tn, make_class(4), craft_vtable);
    const uint32_t h = run(ovl1_func_80170E48, {t});
    write_u32(o + GameObj::target, h);
    update(0.1f);
    EXPECT_EQ(read_u32(o + GameObj::target), 0u);
    const uint32_t rec = 0x80490100;
    set3(rec + SimpleContact::normal, 0.0f, 1.0f, 0.0f);
    run(ovl1_func_80196FB4, {o, tn, rec});
    EXPECT_EQ(read_u32(body + SimpleBody::reached), 0u);
    // a visible target touched: reached, and the next update detonates without marking
    write_u32(tn + SceneNode::flags, 0);
    write_u32(o + GameObj::target, h);
    run(ovl1_func_80196FB4, {o, tn, rec});
    EXPECT_EQ(read_u32(body + SimpleBody::reached), 1u);
    fakes.clear_calls();
    update(0.1f);
    EXPECT_EQ(read_u32(node + SceneNode::flags) & SceneNode::flag_destroyed, 0u);
    EXPECT_EQ(heads(fakes.calls({"s4", "blast"})), heads({call_text("s4", {o}), call_text("blast", {0x8049A000})}));
}

TEST_F(CrawlerTest, YawOnlyWithAPositiveDivisor) {
    write_f32(body + SimpleBody::turn, 0.5f);
    write_f32(o + Crawler::yaw_gain, 2.0f);
    for (float div : {0.0f, -1.0f, 4.0f}) {
        write_f32(o + Crawler::yaw_div, div);
        set3(o + SimpleObj::spin, 0.0f, 0.25f, 0.0f);
        update(0.1f);
        const float want = div > 0.0f ? (0.5f - 0.25f / div) * 2.0f : 0.0f;
        EXPECT_F32_BITS(read_f32(o + Crawler::torque + 4), want) << div;
    }
}

// Drive: a = (Z * speed - v) * f with f = c290 / dt, or c294 at dt = 0; its
// component into the ground is removed.
TEST_F(CrawlerTest, DriveFactorAndNoPushIntoTheGround) {
    const float g[3] = {0.0f, -8.0f, 0.0f};
    struct Case {
        float dt, vy;
    } cases[] = {{0.0f, 0.0f}, {0.25f, 0.0f}, {0.25f, 3.0f}};
    for (const Case& c : cases) {
        set3(o + GameObj::velocity, 0.0f, c.vy, 0.0f);
        set3(node + SceneNode::position, 0.0f, 1.0f, 0.0f);
        set3(o + SimpleObj::spin, 0.0f, 0.0f, 0.0f);
        write_f32(o + Crawler::life, 10.0f);
        // the lift: clearance 1, r = 1 * 1 / 2 = 0.5 <= 1: g = 1
        const float r = 0.5f, gf = 1.0f;
        const float lift = (read_f32(0x8011D284) - read_f32(0x8011D278) * 1.0f * (r - 1.0f)) + read_f32(0x8011D27C) * c.vy * gf;
        const float f = c.dt != 0.0f ? read_f32(0x8011D290) / c.dt : read_f32(0x8011D294);
        float a[3] = {(0.0f - 0.0f) * f, (0.0f - c.vy) * f, (4.0f - 0.0f) * f};
        if (a[1] < 0.0f) a[1] = a[1] - 1.0f * a[1]; // into the ground: removed
        update(c.dt);
        float fy = g[1];
        if (lift > 0.0f) fy = fy + lift * 1.0f;
        fy = fy + 1.0f * a[1];
        EXPECT_F32_BITS(read_f32(o + SimpleObj::force + 4), fy) << c.dt << " " << c.vy;
        EXPECT_F32_BITS(read_f32(o + SimpleObj::force + 8), 0.0f + 1.0f * a[2]) << a[2];
    }
}

TEST_F(CrawlerTest, LoopSoundNearTheCameraOnly) {
    const uint32_t eye = 0x801BD144 + 0x140;
    write_f32(o + Crawler::speed, 0.0f);
    terrain().height = -1000.0f;
    update(0.1f); // near: a slot
    EXPECT_EQ(fakes.calls({"start"}), std::vector<std::string>{call_text("start", {0x33, 0, 0x55, o + Crawler::sound, 0})});
    EXPECT_EQ(read_u32(o + Crawler::sound), 7u);
    EXPECT_EQ(fakes.calls({"emit"}), std::vector<std::string>{call_text("emit", {o, 7, f32_to_bits(1.0f), 0x96})});
    fakes.clear_calls();
    write_f32(eye, 5000.0f); // far: stopped
    update(0.1f);
    EXPECT_EQ(fakes.calls({"start", "stop"}), std::vector<std::string>{call_text("stop", {7})});
    EXPECT_EQ(read_u32(o + Crawler::sound), 0xFFFFFFFFu);
    fakes.clear_calls();
    write_f32(eye, 0.0f);
    fakes.set_result("start", 9);
    write_u32(node + SceneNode::flags, SceneNode::flag_player);
    update(0.1f);
    EXPECT_EQ(fakes.calls({"start"}), std::vector<std::string>{call_text("start", {0x33, 0, 0x41, o + Crawler::sound, 0})});
    EXPECT_EQ(read_u32(o + Crawler::sound), 9u);
    // no slot free: no emitter update
    fakes.clear_calls();
    write_u32(o + Crawler::sound, 0xFFFFFFFF);
    fakes.set_result("start", -1);
    run(ovl1_func_801972B8, {o});
    EXPECT_TRUE(fakes.calls({"emit"}).empty());
    // silent class: never a slot
    fakes.clear_calls();
    write_u16(cls + Crawler::class_sound, 0);
    run(ovl1_func_801972B8, {o});
    EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(CrawlerTest, DestroyedBlastsWithTheSourceNodeAndScorchesLow) {
    const uint32_t sn = make_node(5, 0, 0, 1);
    const uint32_t s = place(5, 15, sn, make_class(5), craft_vtable);
    write_u32(o + Crawler::source, run(ovl1_func_80170E48, {s}));
    write_f32(0x8011D3EC, 0.5f);
    set3(node + SceneNode::position, 2.0f, 0.25f, 3.0f); // below terrain + 0.5
    run(ovl1_func_801973E8, {o});
    EXPECT_NE(read_u32(node + SceneNode::flags) & SceneNode::flag_destroyed, 0u);
    const std::vector<std::string> got = fakes.calls({"s4", "blast", "scorch"});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].substr(0, 6), "blast ");
    EXPECT_NE(got[1].find(" " + call_text("", {sn}).substr(1)), std::string::npos);
    EXPECT_EQ(got[2], "scorch");
    // no template: no blast
    fakes.clear_calls();
    write_u32(cls + Crawler::class_effect, 0);
    set3(node + SceneNode::position, 2.0f, 5.0f, 3.0f);
    run(ovl1_func_801973E8, {o});
    EXPECT_TRUE(fakes.calls({"blast", "scorch"}).empty());
}

TEST_F(CrawlerTest, ConstructorCopiesTheTuningAndStrengthScales) {
    fakes.record(ovl1_func_8016D7EC, "base", 3, static_cast<int32_t>(o));
    fakes.record(ovl1_func_8016FD64, "order", 2);
    for (uint32_t i = 0; i < 8; ++i) write_f32(cls + Crawler::class_tuning + 4 * i, static_cast<float>(i + 1));
    write_u32(o + Crawler::sound, 5);
    EXPECT_EQ(run(ovl1_func_80197548, {o, node, cls}), o);
    EXPECT_EQ(read_u32(o + GameObj::vtable), Crawler::vtable_value);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_F32_BITS(read_f32(o + Crawler::hover + 4 * i), static_cast<float>(i + 1));
    EXPECT_EQ(read_u32(o + Crawler::sound), 5u);
    run(ovl1_func_80197394, {o, f32_to_bits(0.5f)});
    EXPECT_F32_BITS(read_f32(o + Crawler::hover), 1.0f);
    for (uint32_t i = 1; i < 7; ++i) EXPECT_F32_BITS(read_f32(o + Crawler::hover + 4 * i), 0.5f * static_cast<float>(i + 1));
    EXPECT_F32_BITS(read_f32(o + Crawler::life), 8.0f);
}

} // namespace
} // namespace simpletest
