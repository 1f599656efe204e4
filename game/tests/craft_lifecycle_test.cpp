#include "object_fixture.h"

#include "records/craft.h"

namespace objtest {
namespace {

constexpr uint32_t body_at = 0x80473000;

void fake_obj_ctor(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("objctor", {arg(ctx, 0)}));
    vesk::st_u32(rdram, arg(ctx, 0) + GameObj::node, arg(ctx, 1));
    vesk::st_u32(rdram, arg(ctx, 0) + GameObj::class_info, arg(ctx, 2));
    vesk::st_u32(rdram, arg(ctx, 0) + GameObj::sensor, 0);
    vesk::st_u32(rdram, arg(ctx, 0) + GameObj::concealment, 0);
    vesk::st_u32(rdram, arg(ctx, 0) + GameObj::controller, 0);
    ctx->r[vesk::reg::v0] = vesk::sext32(arg(ctx, 0));
}

class CraftLifecycleTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        fakes.replace(ovl1_func_8016D7EC, fake_obj_ctor);
        fakes.record(ovl1_func_8012A288, "view", 1);
        fakes.record(ovl1_func_80129718, "body", 1, static_cast<int32_t>(body_at));
        fakes.record(ovl1_func_8016FD64, "bare", 2);
        fakes.record(ovl1_func_80174560, "sensor", 2);
        fakes.record(ovl1_func_8016DF18, "objdtor", 2);
        fakes.record(ovl1_func_801703C4, "pooldel", 1);
        write_f32(CraftClass::burn_time, 2.5f);
        for (uint32_t i = 0; i < 0x48; i += 4) write_u32(body_at + 4 + i, 0x42000000 + i);
        run(ovl1_func_80186CE4, {});
    }
    uint32_t build(uint32_t slot, float sensor, float conceal) {
        const uint32_t cls = make_class(slot);
        write_f32(cls + CraftClass::sensor_range, sensor);
        write_f32(cls + CraftClass::sensor_second, 7.0f);
        write_f32(cls + CraftClass::conceal_limit, conceal);
        write_f32(cls + CraftClass::tuning, 0.25f);
        return run(ovl1_func_80184120, {GameObj::of(slot), make_node(slot, 0, 0, 1), cls});
    }
    std::vector<uint32_t> crafts() {
        std::vector<uint32_t> v;
        for (uint32_t p = read_u32(Craft::list + PtrVector::begin); p < read_u32(Craft::list + PtrVector::end); p += 4)
            v.push_back(read_u32(p));
        return v;
    }
};

TEST_F(CraftLifecycleTest, ConstructorFields) {
    const uint32_t o = build(3, 0.0f, 0.0f);
    EXPECT_EQ(o, GameObj::of(3));
    EXPECT_EQ(read_u32(o + GameObj::vtable), Craft::vtable_address);
    EXPECT_EQ(read_u32(o + GameObj::sensor), 0u);      // class value 0: no sensor
    EXPECT_EQ(read_u32(o + GameObj::concealment), 0u); // nor concealment
    EXPECT_EQ(read_u32(o + Craft::body), body_at);
    EXPECT_F32_BITS(read_f32(o + Craft::tuning), 0.25f);
    EXPECT_F32_BITS(read_f32(body_at + CraftBody::burn_timer), 2.5f);
    EXPECT_EQ(read_u8(o + Craft::grade), 1u);
    for (uint32_t i = 0; i < 0x48; i += 4) EXPECT_EQ(read_u32(o + GameObj::motion + i), 0x42000000 + i);
    EXPECT_EQ(fakes.calls({"bare"}), std::vector<std::string>{call_text("bare", {o, 0})});
    EXPECT_TRUE(fakes.calls({"sensor"}).empty());

    const uint32_t p = build(4, 120.0f, 3.0f);
    const uint32_t s = read_u32(p + GameObj::sensor), c = read_u32(p + GameObj::concealment);
    ASSERT_NE(s, 0u);
    ASSERT_NE(c, 0u);
    EXPECT_F32_BITS(read_f32(s), 120.0f);
    EXPECT_F32_BITS(read_f32(s + 4), 7.0f);
    EXPECT_F32_BITS(read_f32(c), 3.0f);
    EXPECT_EQ(read_u32(c + 4), p);
}

TEST_F(CraftLifecycleTest, NodeWithoutBodyWritesNothingAtZero) {
    fakes.set_result("body", 0);
    const uint32_t o = build(3, 0.0f, 0.0f);
    EXPECT_EQ(read_u32(o + Craft::body), 0u);
    EXPECT_EQ(crafts(), std::vector<uint32_t>{o});
}

TEST_F(CraftLifecycleTest, CraftListKeepsOrderOnDelete) {
    const uint32_t a = build(3, 0, 0), b = build(4, 0, 0), c = build(5, 0, 0);
    EXPECT_EQ(crafts(), (std::vector<uint32_t>{a, b, c}));
    run(ovl1_func_80184460, {b, 1});
    EXPECT_EQ(crafts(), (std::vector<uint32_t>{a, c}));
    EXPECT_EQ(fakes.calls({"objdtor"}), std::vector<std::string>{call_text("objdtor", {b, 0})});
    EXPECT_EQ(fakes.calls({"pooldel"}).size(), 1u);
    run(ovl1_func_80184460, {a, 0});
    EXPECT_EQ(crafts(), (std::vector<uint32_t>{c}));
    EXPECT_EQ(fakes.calls({"pooldel"}).size(), 1u);
}

TEST_F(CraftLifecycleTest, DestroyedBodyDeletesItsCraft) {
    const uint32_t o = place(3, 9, make_node(1), make_class(1), logging_vtable(1));
    fakes.record(ovl1_func_8012A2C8, "freebody", 1);
    write_u32(body_at + CraftBody::owner, o);
    run(ovl1_func_80187550, {body_at});
    EXPECT_EQ(fakes.calls({"v1"}), std::vector<std::string>{call_text("v1", {o, 3})});
    EXPECT_EQ(read_u32(body_at + CraftBody::owner), 0u);
    EXPECT_EQ(fakes.calls({"freebody"}), std::vector<std::string>{call_text("freebody", {body_at})});
}

TEST_F(CraftLifecycleTest, NoClassRecordGivesNoCraft) {
    fakes.record(ovl1_func_8017BA04, "class", 1, 0);
    const uint32_t n = make_node(2, 0, 0, 1);
    write_u32(n + SceneNode::object, 0);
    EXPECT_EQ(run(ovl1_func_80187284, {n}), 0u);
    EXPECT_EQ(read_u32(n + SceneNode::object), 0u);
}

} // namespace
} // namespace objtest
