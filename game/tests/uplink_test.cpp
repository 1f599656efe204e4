#include "object_fixture.h"
#include "records/depots.h"

namespace objtest {
namespace {

using namespace depot_obj;

uint32_t g_hostile = 0; // the provider the alliance test refuses

void same_slot(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, arg(ctx, 0)); }
void fake_allied(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, arg(ctx, 1) != g_hostile ? 1 : 0); }
void fake_join(uint8_t* rdram, CpuContext* ctx) { st_s32(rdram, arg(ctx, 0) + GameObj::team, static_cast<int32_t>(arg(ctx, 1))); }
void fake_leave(uint8_t* rdram, CpuContext* ctx) { st_s32(rdram, arg(ctx, 0) + GameObj::team, -1); }

class UplinkTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_hostile = 0;
        fakes.replace(ovl1_func_8017627C, same_slot);
        fakes.replace(ovl1_func_80170240, fake_allied);
        fakes.replace(ovl1_func_80176200, fake_join);
        fakes.replace(ovl1_func_801761E4, fake_leave);
        fakes.record(ovl1_func_80175CE0, "base_update", 2);
        fakes.record(ovl1_func_801697F0, "msg12", 1);
        fakes.record(ovl1_func_801697E8, "empty", 1);
        fakes.record(ovl1_func_80174560, "sensor", 2);
        fakes.replace(ovl1_func_80174560, same_slot);
        write_u32(ObjPool::player_team, 1);
        write_u32(satellite_count, 0);
        for (uint32_t w = 0; w < 16; w += 4) write_u32(provider_list + w, 0);
        up_class = make_class(1);
        write_f32(up_class + uplink_range, 150.0f);
        write_f32(up_class + uplink_period, 0.5f);
        prov_class = make_class(2);
        write_f32(prov_class + provider_radius, 10.0f);
    }
    uint32_t uplink(uint32_t slot, float x, int32_t team = 1) {
        const uint32_t o = place(slot, 40 + slot, make_node(slot), up_class);
        write_f32(o + GameObj::position, x);
        write_u32(o + GameObj::team, static_cast<uint32_t>(team));
        run(ovl1_func_80176740, {o, node_at(slot), up_class});
        return o;
    }
    uint32_t provider(uint32_t slot, float x) {
        const uint32_t o = place(slot, 40 + slot, make_node(slot), prov_class);
        write_f32(o + GameObj::position, x);
        fakes.replace(ovl1_func_8017627C, same_slot);
        run(ovl1_func_80176D90, {o, node_at(slot), prov_class});
        return o;
    }
    void update(uint32_t u) { run(ovl1_func_80176510, {u, 0x3C888889}); }
    int32_t counter() { return static_cast<int32_t>(read_u32(satellite_count)); }
    bool linked(uint32_t u) { return read_u32(u + GameObj::sensor) != 0; }
    uint32_t up_class = 0, prov_class = 0;
};

TEST_F(UplinkTest, ConstructorKeepsTheSensorInactive) {
    const uint32_t u = uplink(3, 0.0f);
    const uint32_t s = read_u32(u + uplink_idle_sensor);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(read_u32(u + GameObj::sensor), 0u);
    EXPECT_EQ(read_u32(u + GameObj::vtable), uplink_vtable);
    EXPECT_EQ(read_f32(s + SensorRec::range), 150.0f);
    EXPECT_EQ(read_f32(s + SensorRec::period), 0.5f);
    EXPECT_EQ(read_u8(node_at(3) + node_link_state), 0);
    EXPECT_EQ(heap().allocated.back().second, SensorRec::size);
}

TEST_F(UplinkTest, MessageTwelveOnlyForTheFirstAndTheLastUnlink) {
    const uint32_t p = provider(10, 0.0f);
    const uint32_t a = uplink(3, 1.0f), b = uplink(4, 2.0f);
    update(a);
    EXPECT_TRUE(linked(a));
    EXPECT_EQ(read_u8(node_at(3) + node_link_state), 2);
    EXPECT_EQ(counter(), 1);
    update(b);
    EXPECT_EQ(counter(), 2);
    EXPECT_EQ(fakes.calls({"msg12"}), std::vector<std::string>{call_text("msg12", {VoiceRing::at})});
    EXPECT_EQ(fakes.calls({"base_update"}).size(), 2u);
    update(a); // still linked: no change
    EXPECT_EQ(counter(), 2);
    write_f32(p + GameObj::position, 500.0f); // both out of range
    update(a);
    EXPECT_EQ(counter(), 1);
    EXPECT_TRUE(fakes.calls({"empty"}).empty());
    update(b);
    EXPECT_EQ(counter(), 0);
    EXPECT_FALSE(linked(b));
    EXPECT_NE(read_u32(b + uplink_idle_sensor), 0u);
    EXPECT_EQ(read_u8(node_at(4) + node_link_state), 0);
    EXPECT_EQ(fakes.calls({"empty"}), std::vector<std::string>{call_text("empty", {VoiceRing::at})});
}

TEST_F(UplinkTest, ExactlyAtTheRadiusDoesNotLink) {
    provider(10, 0.0f);
    const uint32_t u = uplink(3, 10.0f);
    EXPECT_EQ(run(ovl1_func_80176370, {u}), 0u);
    write_f32(u + GameObj::position, 9.999999f);
    EXPECT_EQ(run(ovl1_func_80176370, {u}), handle(GameObj::of(10)));
    EXPECT_EQ(run(ovl1_func_8017636C, {u}), handle(GameObj::of(10)));
}

TEST_F(UplinkTest, ListOrderWinsOverNearnessAndALinkIsKept) {
    const uint32_t far = provider(10, 8.0f), near = provider(11, 1.0f);
    const uint32_t u = uplink(3, 0.0f);
    EXPECT_EQ(run(ovl1_func_80176370, {u}), handle(far));
    // linked to near: kept while in its radius, whatever the list order
    write_u32(u + uplink_provider, handle(near));
    EXPECT_EQ(run(ovl1_func_80176370, {u}), handle(near));
    // a removed provider no longer resolves
    write_u32(ObjPool::in_use_of(11), 0);
    EXPECT_EQ(run(ovl1_func_80176370, {u}), handle(far));
}

TEST_F(UplinkTest, AHostileProviderNeverLinks) {
    g_hostile = provider(10, 0.0f);
    const uint32_t u = uplink(3, 0.0f);
    EXPECT_EQ(run(ovl1_func_80176370, {u}), 0u);
    // serial 0: no handle
    g_hostile = 0;
    write_u32(GameObj::of(10) + GameObj::serial, 0);
    EXPECT_EQ(run(ovl1_func_80176370, {u}), 0u);
}

TEST_F(UplinkTest, ALinkedUplinkLeavesAndJoinsTheCount) {
    provider(10, 0.0f);
    const uint32_t u = uplink(3, 1.0f);
    update(u);
    EXPECT_EQ(counter(), 1);
    run(ovl1_func_8017661C, {u});
    EXPECT_EQ(counter(), 0);
    run(ovl1_func_8017667C, {u, 2}); // another team: no count
    EXPECT_EQ(counter(), 0);
    run(ovl1_func_8017661C, {u});
    run(ovl1_func_8017667C, {u, 1});
    EXPECT_EQ(counter(), 1);
    // an unlinked uplink does not count
    const uint32_t v = uplink(4, 100.0f);
    run(ovl1_func_8017661C, {v});
    run(ovl1_func_8017667C, {v, 1});
    EXPECT_EQ(counter(), 1);
}

TEST_F(UplinkTest, LeaveAndJoinCountTheLinkNotTheProvider) {
    provider(10, 0.0f);
    const uint32_t u = uplink(3, 1.0f);
    update(u);
    ASSERT_EQ(counter(), 1);
    // the provider goes before the uplink's next update: the uplink is still linked
    write_u32(ObjPool::in_use_of(10), 0);
    run(ovl1_func_8017661C, {u});
    EXPECT_EQ(counter(), 0);
    run(ovl1_func_8017667C, {u, 1});
    EXPECT_EQ(counter(), 1);
    update(u); // unlinks: the count ends at 0, not below
    EXPECT_EQ(counter(), 0);
    EXPECT_FALSE(linked(u));
    // a provider that came before the update: not linked yet, not counted
    write_u32(ObjPool::in_use_of(10), 1);
    write_u32(u + uplink_provider, handle(GameObj::of(10)));
    run(ovl1_func_8017661C, {u});
    EXPECT_EQ(counter(), 0);
    run(ovl1_func_8017667C, {u, 1});
    EXPECT_EQ(counter(), 0);
    update(u);
    EXPECT_EQ(counter(), 1);
}

TEST_F(UplinkTest, DestructorDestroysTheIdleSensor) {
    fakes.record(ovl1_func_80174B9C, "sensor_dtor", 2);
    fakes.record(ovl1_func_8017621C, "fa_dtor", 2);
    fakes.record(ovl1_func_801703C4, "release", 1);
    const uint32_t u = uplink(3, 0.0f);
    const uint32_t s = read_u32(u + uplink_idle_sensor);
    fakes.clear_calls();
    run(ovl1_func_801766D8, {u, 1});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("sensor_dtor", {s, 3}), call_text("fa_dtor", {u, 0}),
                                                       call_text("release", {u})}));
}

} // namespace
} // namespace objtest
