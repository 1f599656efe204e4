// Ordnance class records, lookup, spawning, the pool and the per-frame passes.
#include <bit>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "object_fixture.h"
#include "records/ingame.h"
#include "records/camera.h"
#include "records/ordnance.h"

namespace {

using namespace objtest;

constexpr uint32_t scene_nodes = 0x80600000; // nodes the fake allocator hands out
uint32_t g_next_node = 0;
uint32_t g_serial = 0;

uint32_t a(CpuContext* ctx, int i) { return objtest::arg(ctx, i); }

void fake_node(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t n = g_next_node;
    g_next_node += 0x80;
    for (uint32_t off = 0; off < SceneNode::size; off += 4) vesk::st_u32(rdram, n + off, 0);
    vesk::st_u32(rdram, n + SceneNode::serial, ++g_serial);
    ctx->r[vesk::reg::v0] = vesk::sext32(n);
}
void fake_entry(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t e = entry_at(1);
    vesk::st_u32(rdram, e + WorldEntry::node, a(ctx, 0));
    ctx->r[vesk::reg::v0] = vesk::sext32(e);
}
void fake_step(uint8_t*, CpuContext* ctx) {
    log("step " + std::to_string(a(ctx, 0)) + " " + std::to_string(std::bit_cast<float>(a(ctx, 1))));
}
void fake_update(uint8_t*, CpuContext* ctx) { log("update " + std::to_string(a(ctx, 0))); }
void fake_draw(uint8_t*, CpuContext* ctx) { log("draw " + std::to_string(a(ctx, 0))); }

// Marks the stepped object's node destroyed.
void destroy_on_step(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t o = a(ctx, 0);
    const uint32_t node = vesk::ld_u32(rdram, o + Ordnance::node);
    vesk::st_u32(rdram, node + SceneNode::flags, vesk::ld_u32(rdram, node + SceneNode::flags) | SceneNode::flag_destroyed);
    log("step " + std::to_string(o));
}

class OrdnanceTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_next_node = scene_nodes;
        g_serial = 0x100;
        fakes.replace(ovl1_func_80128864, fake_node);
        fakes.replace(ovl1_func_80127080, fake_entry);
        fakes.record(ovl1_func_801B2A14, "shape", 1, 7);
        fakes.record(ovl1_func_80165C84, "effect", 1, 0x80700000);
        fakes.record(ovl1_func_80122170, "props", 1);
        fakes.record(func_80036DC0, "sound", 7, 5);
        fakes.record(func_80036F20, "sound_update", 4);
        fakes.record(func_80036A90, "sound_stop", 1);
        fakes.record(func_800371D0, "sound_detach", 1);
        fakes.record(ovl1_func_80128990, "ref", 1);
        fakes.record(ovl1_func_80128AC0, "release_if", 1, 0);
        fakes.record(ovl1_func_8012A8D8, "sphere", 3, 0);
        // base vtables (console data)
        for (auto [at, f] : {std::pair<uint32_t, TranslatedFunction>{0x801A099Cu, ovl1_func_801A099C}, {0x801A0958u, ovl1_func_801A0958},
                             {0x8019FCDCu, ovl1_func_8019FCDC}, {0x8019F7F4u, ovl1_func_8019F7F4},
                             {0x8019FA74u, ovl1_func_8019FA74}})
            vesk::add_function_address(at, f);
        set_slot(OrdnanceClass::base_vtable, 1, 0x801A099C);
        set_slot(OrdnanceClass::base_vtable, 2, 0x801A0958);
        set_slot(Ordnance::base_vtable, 1, 0x8019FCDC);
        set_slot(Ordnance::base_vtable, 2, 0x8019F7F4);
        set_slot(Ordnance::base_vtable, 3, 0x8019FA74);
        set_slot(Ordnance::base_vtable, 4, host_at(0, fake_update));
        set_slot(Ordnance::base_vtable, 5, host_at(1, fake_step));
        set_slot(Ordnance::base_vtable, 7, host_at(2, fake_draw));
        write_f32(OrdnanceClass::lifetime_default, 3.0f);
        write_f32(OrdnanceList::step_factor, 1.0f);
        write_f32(OrdnanceList::min_step, 0.1f);
        write_u32(OrdnanceList::detail, 0);
        write_u32(OrdnanceClass::prototypes, 0);
        run(ovl1_func_801A07D0, {});
        run(ovl1_func_8019FC70, {});
    }
    uint32_t lookup(uint32_t id) { return run(ovl1_func_801A0644, {id}); }
    uint32_t spawn(uint32_t r, uint32_t owner = 0) {
        for (uint32_t i = 0; i < 12; ++i) write_f32(xf + 4 * i, static_cast<float>(i));
        return run(ovl1_func_801A088C, {r, xf, owner});
    }
    uint32_t count() { return ld_u32(rdram, OrdnanceList::at + OrdnanceList::count); }
    std::vector<uint32_t> live() {
        std::vector<uint32_t> v;
        const uint32_t s = ld_u32(rdram, OrdnanceList::at + OrdnanceList::sentinel);
        for (uint32_t n = ld_u32(rdram, s); n != s; n = ld_u32(rdram, n)) v.push_back(ld_u32(rdram, n + 8));
        return v;
    }
    void pass(TranslatedFunction f, float dt) {
        ctx.f[12] = 0; // cleared; set_f32 writes the single
        vesk::set_f32(&ctx, 12, dt);
        call(f);
    }
    void destroy(uint32_t o) {
        const uint32_t n = ld_u32(rdram, o + Ordnance::node);
        write_u32(n + SceneNode::flags, ld_u32(rdram, n + SceneNode::flags) | SceneNode::flag_destroyed);
    }
    static constexpr uint32_t xf = 0x80480800;
    ParamTable params;
};

TEST_F(OrdnanceTest, LookupBuildsOneRecordPerClass) {
    params.u16(5, 0x10, 0x55).f32(5, 0xD8, 40.0f).s32(5, 0x16, 7).s32(5, 0x18, 9).u16(5, 0xD5, 3).u16(6, 0x10, 0x99);
    params.write(rdram, 8);
    const uint32_t r = lookup(5);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(lookup(5), r);
    const uint32_t begin = ld_u32(rdram, OrdnanceClass::classes + PtrVector::begin);
    EXPECT_EQ(ld_u32(rdram, OrdnanceClass::classes + PtrVector::end) - begin, 4u);
    EXPECT_EQ(ld_u32(rdram, begin), r);
    EXPECT_EQ(ld_u32(rdram, r + OrdnanceClass::vtable), OrdnanceClass::base_vtable);
    EXPECT_EQ(ld_u32(rdram, r + OrdnanceClass::prototype), OrdnanceClass::base_prototype);
    EXPECT_EQ(ld_u8(rdram, r + OrdnanceClass::category), 0x3C);
    EXPECT_EQ(ld_u16(rdram, r + OrdnanceClass::class_id), 5);
    EXPECT_F32_BITS(ld_f32(rdram, r + OrdnanceClass::lifetime), 3.0f); // the prototype's default
    EXPECT_F32_BITS(ld_f32(rdram, r + OrdnanceClass::speed), 40.0f);
    EXPECT_EQ(ld_s32(rdram, r + OrdnanceClass::damage), 7);
    EXPECT_EQ(ld_s32(rdram, r + OrdnanceClass::damage + 4), 0);
    EXPECT_EQ(ld_s32(rdram, r + OrdnanceClass::damage + 8), 9);
    EXPECT_EQ(ld_u32(rdram, r + OrdnanceClass::effect), 0x80700000u);
    EXPECT_EQ(ld_u32(rdram, r + OrdnanceClass::effect_craft), 0u);
    const uint32_t root = ld_u32(rdram, ld_u32(rdram, r + OrdnanceClass::entry));
    EXPECT_EQ(ld_u32(rdram, root + SceneNode::flags), 0x101u);
    EXPECT_EQ(ld_u8(rdram, root + SceneNode::graphics_id), 7);
    EXPECT_EQ(ld_s32(rdram, root + SceneNode::kind), 0x33);
    // unknown key, and a class outside the table
    EXPECT_EQ(lookup(6), 0u);
    EXPECT_EQ(lookup(300), 0u);
}

TEST_F(OrdnanceTest, PrototypeConstructorKeepsTheFlightSoundSelector) {
    // +0x0C..+0x24 and +0x2C..+0x3C are zeroed, +0x28 takes the default; +0x40 is left alone.
    const uint32_t r = 0x80490000;
    for (uint32_t a = 0; a < OrdnanceClass::size; a += 4) write_u32(r + a, 0x5A5A5A5A);
    EXPECT_EQ(run(ovl1_func_8019FF10, {r}), r);
    for (uint32_t a = 0x0C; a <= 0x24; a += 4) EXPECT_EQ(read_u32(r + a), 0u) << std::hex << a;
    for (uint32_t a = 0x2C; a <= 0x3C; a += 4) EXPECT_EQ(read_u32(r + a), 0u) << std::hex << a;
    EXPECT_F32_BITS(read_f32(r + OrdnanceClass::lifetime), 3.0f);
    EXPECT_EQ(read_u16(r + OrdnanceClass::sound), 0x5A5Au);
    EXPECT_EQ(read_u32(r + OrdnanceClass::vtable), OrdnanceClass::base_vtable);
    EXPECT_EQ(read_u32(r + OrdnanceClass::prototype), r);
}

TEST_F(OrdnanceTest, MissionOverrideAndForcedFlightSound) {
    params.u16(0x14D, 0x10, 0x55).s32(0x14D, 0x16, 40).u16(0x19D, 0x10, 0x55).u16(0x19D, 0xDA, 0x1EC);
    params.u16(0xE4, 0x10, 0x55).u16(0x20, 0x10, 0x55).u16(0x20, 0xDA, 0x1EC);
    params.write(rdram, 0x1A0);
    struct Case {
        uint8_t group, mission;
        int32_t damage;
    };
    for (Case c : {Case{3, 3, 250}, Case{3, 2, 250}, Case{3, 4, 40}, Case{2, 3, 40}}) {
        write_u8(Session::campaign, c.group);
        write_u8(Session::mission, c.mission);
        EXPECT_EQ(ld_s32(rdram, lookup(0x14D) + OrdnanceClass::damage), c.damage) << int(c.group) << " " << int(c.mission);
        run(ovl1_func_801A0724, {});
    }
    EXPECT_EQ(ld_u16(rdram, lookup(0x19D) + OrdnanceClass::sound), 1);
    EXPECT_EQ(ld_u16(rdram, lookup(0xE4) + OrdnanceClass::sound), 1);
    EXPECT_EQ(ld_u16(rdram, lookup(0x20) + OrdnanceClass::sound), 0x1EC);
}

TEST_F(OrdnanceTest, ClearFreesLastFirstAndLookupBuildsAFreshRecord) {
    params.u16(1, 0x10, 0x55).u16(2, 0x10, 0x55);
    params.write(rdram, 4);
    const uint32_t r1 = lookup(1), r2 = lookup(2);
    const uint32_t pool1 = ld_u32(rdram, r1 + OrdnanceClass::pool);
    heap().freed.clear();
    run(ovl1_func_801A0870, {});
    EXPECT_EQ(heap().freed, (std::vector<uint32_t>{r2, r1}));
    EXPECT_EQ(ld_u32(rdram, OrdnanceClass::classes + PtrVector::end), ld_u32(rdram, OrdnanceClass::classes + PtrVector::begin));
    const uint32_t again = lookup(1);
    EXPECT_NE(again, r1);
    EXPECT_NE(ld_u32(rdram, again + OrdnanceClass::pool), pool1);
}

TEST_F(OrdnanceTest, SpawnWithNullRecordMakesNothing) {
    EXPECT_EQ(spawn(0), 0u);
    EXPECT_EQ(count(), 0u);
}

TEST_F(OrdnanceTest, SpawnWithASpentSceneArenaMakesNothing) {
    params.u16(1, 0x10, 0x55);
    params.write(rdram, 4);
    const uint32_t r = lookup(1);
    vesk::test::ScopedFunctionReplacement spent(ovl1_func_80128864, [](uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, 0); });
    EXPECT_EQ(spawn(r), 0u);
    EXPECT_EQ(count(), 0u);
}

TEST_F(OrdnanceTest, ARecordBuiltWithoutNodesStillLaunchesAndRetires) {
    params.u16(1, 0x10, 0x55);
    params.write(rdram, 4);
    uint32_t r = 0;
    {
        vesk::test::ScopedFunctionReplacement spent(ovl1_func_80128864, [](uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, 0); });
        r = lookup(1);
    }
    ASSERT_NE(r, 0u);
    for (uint32_t f : {OrdnanceClass::pool, OrdnanceClass::draw_node, OrdnanceClass::entry}) EXPECT_EQ(read_u32(r + f), 0u) << f;
    const uint32_t o = spawn(r); // the arena has nodes again
    ASSERT_NE(o, 0u);
    EXPECT_EQ(live(), std::vector<uint32_t>{o});
    destroy(o);
    pass(ovl1_func_8019F240, 0.1f);
    EXPECT_EQ(count(), 0u);
}

TEST_F(OrdnanceTest, LaunchFillsTheObjectAndPoolReusesLastRetiredFirst) {
    params.u16(1, 0x10, 0x55).s32(1, 0x17, 12).s32(1, 0x19, 3).f32(1, 0x78, 2.5f);
    params.write(rdram, 4);
    const uint32_t r = lookup(1);
    const uint32_t owner = make_node(1, 5, 0x40);
    write_u32(owner + SceneNode::serial, 0x777);
    const uint32_t o1 = spawn(r, owner), o2 = spawn(r, owner);
    ASSERT_NE(o1, 0u);
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(live(), (std::vector<uint32_t>{o2, o1}));
    const uint32_t n1 = ld_u32(rdram, o1 + Ordnance::node);
    EXPECT_EQ(ld_u32(rdram, n1 + SceneNode::flags), 5u << 16);
    EXPECT_EQ(ld_u32(rdram, n1 + SceneNode::kind_data), o1);
    EXPECT_F32_BITS(ld_f32(rdram, n1 + SceneNode::local + 0x24), 9.0f);
    EXPECT_EQ(ld_u16(rdram, o1 + Ordnance::contact + ContactEvent::mask), 0xA);
    EXPECT_EQ(ld_s32(rdram, o1 + Ordnance::contact + ContactEvent::amounts + 4), 12);
    EXPECT_EQ(ld_u32(rdram, o1 + Ordnance::contact + ContactEvent::responsible), owner);
    EXPECT_EQ(ld_u32(rdram, o1 + Ordnance::owner_serial), 0x777u);
    EXPECT_F32_BITS(ld_f32(rdram, o1 + Ordnance::life), 2.5f);
    EXPECT_EQ(ld_s32(rdram, o1 + Ordnance::sound_slot), -1); // silent class
    EXPECT_EQ(run(ovl1_func_8019FD50, {n1}), owner);
    EXPECT_EQ(run(ovl1_func_8019FE98, {o1}), owner);
    write_u32(owner + SceneNode::serial, 0x778); // owner node reused
    EXPECT_EQ(run(ovl1_func_8019FE98, {o1}), 0u);

    destroy(o1);
    destroy(o2);
    pass(ovl1_func_8019F240, 0.1f);
    EXPECT_EQ(count(), 0u);
    const uint32_t before = static_cast<uint32_t>(heap().allocated.size());
    // the pass retires o2 (front) then o1: o1, retired last, is the pool's first child
    EXPECT_EQ(spawn(r), o1);
    EXPECT_EQ(spawn(r), o2);
    EXPECT_EQ(heap().allocated.size(), before + 2); // only the two list nodes
}

TEST_F(OrdnanceTest, LaunchWithoutOwner) {
    params.u16(1, 0x10, 0x55);
    params.write(rdram, 4);
    const uint32_t o = spawn(lookup(1));
    const uint32_t n = ld_u32(rdram, o + Ordnance::node);
    EXPECT_EQ(ld_u32(rdram, n + SceneNode::flags), 0u);
    EXPECT_EQ(run(ovl1_func_8019FD50, {n}), 0u);
    EXPECT_EQ(run(ovl1_func_8019FD50, {0u}), 0u);
    EXPECT_EQ(run(ovl1_func_8019FEF8, {0u}), 0u);
}

// A class built while every WorldEntry slot was in use has no entry (the pool
// refuses one): its rounds fly under no root and retire as usual.
TEST_F(OrdnanceTest, AClassWithoutAWorldEntryLaunchesUnderNoRoot) {
    vesk::test::ScopedFunctionReplacement full(ovl1_func_80127080, [](uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = 0; });
    params.u16(1, 0x10, 0x55);
    params.write(rdram, 4);
    const uint32_t r = lookup(1);
    ASSERT_NE(r, 0u);
    EXPECT_EQ(ld_u32(rdram, r + OrdnanceClass::entry), 0u);
    const uint32_t o = spawn(r);
    ASSERT_NE(o, 0u);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(ld_u32(rdram, ld_u32(rdram, o + Ordnance::node) + SceneNode::back), 0u);
    destroy(o);
    pass(ovl1_func_8019F240, 0.1f);
    EXPECT_EQ(count(), 0u);
}

TEST_F(OrdnanceTest, FlightSoundBySelector) {
    params.u16(1, 0x10, 0x55).u16(1, 0xDA, 0x1EC).u16(2, 0x10, 0x55).u16(2, 0xDA, 1).u16(3, 0x10, 0x55);
    params.write(rdram, 4);
    write_f32(OrdnanceList::sound_launch, 0.75f);
    struct Case {
        uint32_t id;
        int sound; // 0 none
    };
    for (Case c : {Case{1, 0x47}, Case{2, 0x62}, Case{3, 0}}) {
        fakes.clear_calls();
        const uint32_t o = spawn(lookup(c.id));
        const uint32_t n = ld_u32(rdram, o + Ordnance::node);
        const auto calls = fakes.calls({"sound"});
        if (c.sound == 0) {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(ld_s32(rdram, o + Ordnance::sound_slot), -1);
        } else {
            EXPECT_EQ(calls, (std::vector<std::string>{call_text(
                                 "sound", {n + SceneNode::local, uint32_t(c.sound), 0, 0x50, o + Ordnance::sound_slot,
                                           std::bit_cast<uint32_t>(0.75f), 300})}));
            EXPECT_EQ(ld_s32(rdram, o + Ordnance::sound_slot), 5);
        }
    }
}

TEST_F(OrdnanceTest, DestroyedInMovementPassRetiredNextUpdatePass) {
    params.u16(1, 0x10, 0x55);
    params.write(rdram, 4);
    set_slot(Ordnance::base_vtable, 5, host_at(3, destroy_on_step));
    const uint32_t o = spawn(lookup(1));
    pass(ovl1_func_8019F414, 0.05f);
    EXPECT_EQ(count(), 1u);
    pass(ovl1_func_8019F240, 0.05f);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(ld_u32(rdram, ld_u32(rdram, lookup(1) + OrdnanceClass::pool) + SceneNode::first_child),
              ld_u32(rdram, o + Ordnance::node));
}

TEST_F(OrdnanceTest, SimulationDetailDecidesTheStep) {
    params.u16(1, 0x10, 0x55);
    params.write(rdram, 4);
    const uint32_t o = spawn(lookup(1));
    // in view: the whole owed time each frame
    fakes.clear_calls();
    pass(ovl1_func_8019F414, 0.05f);
    EXPECT_EQ(fakes.calls({"step"}), (std::vector<std::string>{"step " + std::to_string(o) + " " + std::to_string(0.05f)}));
    EXPECT_F32_BITS(ld_f32(rdram, o + Ordnance::owed), 0.0f);
    // out of view: coarse steps of max(dt, 0.1) once owed exceeds it
    write_u32(OrdnanceList::detail, 2);
    fakes.clear_calls();
    pass(ovl1_func_8019F414, 0.05f);
    EXPECT_TRUE(fakes.calls({"step"}).empty());
    pass(ovl1_func_8019F414, 0.06f);
    EXPECT_EQ(fakes.calls({"step"}).size(), 1u);
    const float owed = (0.0f + 0.05f) + 0.06f;
    EXPECT_F32_BITS(ld_f32(rdram, o + Ordnance::owed), owed - 0.1f);
    // a slow frame steps with dt itself
    write_f32(o + Ordnance::owed, 0.0f);
    fakes.clear_calls();
    pass(ovl1_func_8019F414, 0.3f);
    EXPECT_TRUE(fakes.calls({"step"}).empty()); // owed 0.3 is not above 0.3
    pass(ovl1_func_8019F414, 0.3f);
    EXPECT_EQ(fakes.calls({"step"}), (std::vector<std::string>{"step " + std::to_string(o) + " " + std::to_string(0.3f)}));
    // a detail word outside 0..2 counts as in view
    write_u32(OrdnanceList::detail, 7);
    fakes.clear_calls();
    pass(ovl1_func_8019F414, 0.05f);
    EXPECT_EQ(fakes.calls({"step"}).size(), 1u);
    EXPECT_F32_BITS(ld_f32(rdram, o + Ordnance::owed), 0.0f);
}

TEST_F(OrdnanceTest, DetailOneTestsTheMainView) {
    params.u16(1, 0x10, 0x55);
    params.write(rdram, 4);
    fakes.record(func_8003190C, "to_view", 3);
    const uint32_t o = spawn(lookup(1));
    const uint32_t n = ld_u32(rdram, o + Ordnance::node);
    write_u32(OrdnanceList::detail, 1);
    write_f32(n + SceneNode::radius, 2.0f);
    write_f32(ingame::main_view + ViewRec::sphere_radius, 8.0f);
    write_f32(ingame::main_view + ViewRec::sphere_centre, 100.0f);
    write_f32(ingame::main_view + ViewRec::sphere_centre + 8, 200.0f);
    struct Case {
        float x, z;
        int32_t sphere; // the view test's answer
        bool tested, stepped;
    };
    // r = 10: both distances at least r is out without the view test
    for (Case c : {Case{110.0f, 210.0f, 0, false, false}, Case{109.0f, 210.0f, 0, true, true},
                   Case{110.0f, 205.0f, 1, true, false}, Case{100.0f, 200.0f, -1, true, true}}) {
        write_f32(n + SceneNode::position, c.x);
        write_f32(n + SceneNode::position + 8, c.z);
        write_f32(o + Ordnance::owed, 0.0f);
        fakes.set_result("sphere", c.sphere);
        fakes.clear_calls();
        pass(ovl1_func_8019F414, 0.05f);
        const auto tests = fakes.calls({"sphere"});
        EXPECT_EQ(tests.size(), c.tested ? 1u : 0u) << c.x << " " << c.z;
        if (c.tested) {
            const auto xf = fakes.calls({"to_view"});
            ASSERT_EQ(xf.size(), 1u);
            std::istringstream words(xf[0]);
            std::string name;
            uint32_t out = 0;
            words >> name >> std::hex >> out;
            EXPECT_EQ(xf[0], call_text("to_view", {out, n + SceneNode::position,
                                                   ingame::main_view + ViewRec::world_to_camera}));
            EXPECT_EQ(tests[0], call_text("sphere", {ingame::main_view, out, std::bit_cast<uint32_t>(2.0f)}));
        }
        EXPECT_EQ(fakes.calls({"step"}).size(), c.stepped ? 1u : 0u) << c.x << " " << c.z;
    }
}

TEST_F(OrdnanceTest, SpawnDuringPassVisitedNextPass) {
    params.u16(1, 0x10, 0x55);
    params.write(rdram, 4);
    static uint32_t record = 0;
    record = lookup(1);
    auto spawning_update = [](uint8_t* rdram, CpuContext* ctx) {
        log("update " + std::to_string(a(ctx, 0)));
        if (vesk::ld_u32(rdram, OrdnanceList::at + OrdnanceList::count) < 2)
            vesk::gc::call(rdram, ctx, ovl1_func_801A088C, {record, OrdnanceTest::xf, 0u});
    };
    set_slot(Ordnance::base_vtable, 4, host_at(4, spawning_update));
    const uint32_t o = spawn(record);
    fakes.clear_calls();
    pass(ovl1_func_8019F240, 0.05f);
    EXPECT_EQ(fakes.calls({"update"}), (std::vector<std::string>{"update " + std::to_string(o)}));
    EXPECT_EQ(count(), 2u);
    fakes.clear_calls();
    pass(ovl1_func_8019F240, 0.05f);
    EXPECT_EQ(fakes.calls({"update"}).size(), 2u);
}

TEST_F(OrdnanceTest, DestructorDetachesOnlyAHeldSlotAndRetireAllEmptiesTheList) {
    params.u16(1, 0x10, 0x55);
    params.write(rdram, 4);
    const uint32_t r = lookup(1);
    const uint32_t o1 = spawn(r), o2 = spawn(r);
    fakes.clear_calls();
    run(ovl1_func_8019F788, {});
    EXPECT_EQ(count(), 0u);
    st_s32(rdram, o1 + Ordnance::sound_slot, -1);
    run(ovl1_func_8019FE4C, {o1});
    EXPECT_TRUE(fakes.calls({"sound_detach"}).empty());
    st_s32(rdram, o2 + Ordnance::sound_slot, 4);
    heap().freed.clear();
    run(ovl1_func_8019FE4C, {o2});
    EXPECT_EQ(fakes.calls({"sound_detach"}), (std::vector<std::string>{call_text("sound_detach", {4})}));
    EXPECT_EQ(heap().freed, (std::vector<uint32_t>{o2}));
}

} // namespace

namespace {

// The shape lookup that leaves 1 in a2, as any callee may; the entry creation that logs its request.
void shape_leaving_a2(uint8_t*, CpuContext* ctx) {
    vesk::gc::set_reg(ctx, vesk::reg::a2, 1);
    ctx->r[vesk::reg::v0] = 7;
}
void logged_entry(uint8_t* rdram, CpuContext* ctx) {
    log("entry " + std::to_string(a(ctx, 1)) + " " + std::to_string(a(ctx, 2)));
    fake_entry(rdram, ctx);
}

} // namespace

// The class's in-world parent asks for an entry of sequence 0 without collision: a
// kind-0x33 root keeps that request, so its entry stays off the collision lists.
TEST_F(OrdnanceTest, ClassEntryAsksNoCollision) {
    vesk::test::ScopedFunctionReplacement shape(ovl1_func_801B2A14, shape_leaving_a2), entry(ovl1_func_80127080, logged_entry);
    params.u16(5, 0x10, 0x55);
    params.write(rdram, 8);
    fakes.clear_calls();
    ASSERT_NE(lookup(5), 0u);
    EXPECT_EQ(fakes.calls({"entry"}), (std::vector<std::string>{"entry 0 0"}));
}
