// Effect instances: creation and node reuse, the finish, the manager's passes,
// the pool's allocation (and a full pool), spawning at a point and placement.
#include <cmath>

#include "effect_fixture.h"

namespace {

using namespace effect_test;
using EI = EffectInstance;
using ET = EffectTemplate;
namespace ep = effect_pool;

constexpr uint32_t id = 410;
constexpr uint32_t source = 0x80690000;

class EffectPool : public Fixture {
protected:
    EffectPool() {
        build_prototypes();
        params[id] = {{0x10, 71}, {0x11, 10}, {0x12, bits(5.0f)}, {0x13, bits(2.0f)}};
        // Instance vtable: every entry records; update and finish are the real ones.
        short_vtable(EI::base_vtable, EI::entry_draw);
        vesk::add_function_address(real_entries + 0x800, ovl1_func_801652F4);
        vesk::add_function_address(real_entries + 0x808, ovl1_func_80165338);
        write_u32(EI::base_vtable + EI::entry_update + 4, real_entries + 0x800);
        write_u32(EI::base_vtable + EI::entry_finish + 4, real_entries + 0x808);
    }
    uint32_t spawn(float x = 1.0f, float y = 2.0f, float z = 3.0f, uint32_t src = source) {
        return vesk::gc::call_u32(rdram, &ctx, ovl1_func_801654B0, {id, src, bits(x), bits(y), bits(z)});
    }
    void finish(uint32_t m) {
        set_args({m});
        call(ovl1_func_80165338);
    }
    bool in_use(uint32_t i) { return read_u8(ep::active + 8 * i) != 0; }
    std::vector<uint32_t> starts() { return order(EI::entry_start); }
};

TEST_F(EffectPool, SecondSpawnReusesTheFinishedNode) {
    const uint32_t a = spawn();
    ASSERT_EQ(a, ep::slots);
    const uint32_t node = read_u32(a + EI::node);
    EXPECT_EQ(read_u32(node + SceneNode::kind), 52u);
    EXPECT_EQ(read_u16(node + SceneNode::class_id), id);
    EXPECT_EQ(read_u32(node + SceneNode::kind_data), a);
    EXPECT_F32_BITS(read_f32(node + SceneNode::radius), 2.0f);
    EXPECT_EQ(starts(), std::vector<uint32_t>{a});
    finish(a);
    write_u32(node + SceneNode::kind, 52); // as left
    const size_t nodes_made = std::count(log.begin(), log.end(), "node 0");
    const uint32_t b = spawn();
    EXPECT_EQ(b, ep::slots); // slot 0 again
    EXPECT_EQ(read_u32(b + EI::node), node);
    EXPECT_EQ(std::count(log.begin(), log.end(), "node 0"), static_cast<long>(nodes_made));
    EXPECT_EQ(read_u32(node + SceneNode::kind), 52u);
    EXPECT_EQ(read_u16(node + SceneNode::class_id), id);
    EXPECT_EQ(read_u32(node + SceneNode::first_child), 0u);
    const uint32_t t = read_u32(b + EI::templ);
    EXPECT_EQ(read_u32(t + ET::free_nodes), 0u);
}

TEST_F(EffectPool, NothingAllocatedAfterTheFirstUse) {
    finish(spawn());
    const size_t blocks = allocs.size();
    for (int i = 0; i < 3; ++i) finish(spawn());
    EXPECT_EQ(allocs.size(), blocks);
}

TEST_F(EffectPool, FinishOrder) {
    const uint32_t m = spawn();
    spawn();
    const uint32_t node = read_u32(m + EI::node), t = read_u32(m + EI::templ);
    write_u32(m + EI::source, source);
    std::vector<std::string> seen;
    on_log = [&](const std::string& s) {
        if (s.rfind("release", 0) == 0) {
            EXPECT_EQ(read_u32(t + ET::free_nodes), node); // already on the free list
            EXPECT_TRUE(in_use(0));
        }
        if (s.rfind("detach", 0) == 0) {
            EXPECT_FALSE(in_use(0));
            EXPECT_EQ(static_cast<int32_t>(read_u32(m + EI::index)), -1);
        }
        seen.push_back(s);
    };
    finish(m);
    EXPECT_EQ(seen, (std::vector<std::string>{"release " + hex(source), "detach " + hex(node)}));
    EXPECT_EQ(read_u32(ep::active + 4), m); // stale pointer stays
    // later passes skip it
    calls.clear();
    int setups = 0;
    static int* counter;
    counter = &setups;
    ScopedFunctionReplacement mode(func_8002FB00, [](uint8_t*, CpuContext*) { ++*counter; });
    vesk::gc::call(rdram, &ctx, ovl1_func_801651C8, {0x55u});
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(calls.back().a1, 0x55u);
    EXPECT_EQ(order(EI::entry_draw), std::vector<uint32_t>{ep::slots + 64});
    // a finish of an instance whose index is already -1 clears no entry
    on_log = nullptr;
    write_u8(ep::active, 1);
    finish(m);
    EXPECT_TRUE(in_use(0));
}

TEST_F(EffectPool, TimedPassFinishesOnceAndNaNAgeKeepsIt) {
    const uint32_t a = spawn(), b = spawn(), c = spawn();
    for (uint32_t m : {a, b, c}) write_f32(m + EI::lifetime, 10.0f); // the start is a recorder here
    write_f32(b + EI::age, 9.0f);            // 9 + 6 * 0.25 >= 10
    write_f32(c + EI::age, std::nanf(""));   // unordered: never destroyed
    int finishes = 0;
    on_log = [&](const std::string& s) { finishes += s.rfind("detach", 0) == 0; };
    calls.clear();
    set_float_arg(12, 0.25f);
    call(ovl1_func_80165248);
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(in_use(1));
    EXPECT_TRUE(in_use(0));
    EXPECT_TRUE(in_use(2));
    const float k = k_rate, step = 0.25f;
    EXPECT_F32_BITS(read_f32(a + EI::age), 0.0f + (k / 5.0f) * step);
    EXPECT_F32_BITS(read_f32(b + EI::age), 9.0f + (k / 5.0f) * step);
    EXPECT_EQ(read_u32(read_u32(c + EI::node) + SceneNode::flags) & SceneNode::flag_destroyed, 0u);
    EXPECT_EQ(read_u32(read_u32(b + EI::node) + SceneNode::flags) & SceneNode::flag_destroyed, SceneNode::flag_destroyed);
    // the manager's timed entry passes the step from a1 on to f12
    write_f32(b + EI::age, 0.0f);
    vesk::gc::call(rdram, &ctx, ovl1_func_8016571C, {ep::manager, bits(0.5f)});
    EXPECT_F32_BITS(read_f32(a + EI::age), (0.0f + (k / 5.0f) * step) + (k / 5.0f) * 0.5f);
}

TEST_F(EffectPool, AllocationTakesTheFirstFreeSlotAndTheResetFlagClearsAll) {
    for (uint32_t i : {0u, 1u, 3u}) write_u8(ep::active + 8 * i, 1);
    set_args({0x38});
    call(ovl1_func_8016557C);
    EXPECT_EQ(result_u32(), ep::slots + 2 * 64);
    EXPECT_EQ(read_u32(ep::slots + 2 * 64), 2u);
    EXPECT_EQ(read_u32(ep::active + 8 * 2 + 4), ep::slots + 2 * 64);
    write_u8(ep::reset_flag, 1);
    call(ovl1_func_8016557C);
    EXPECT_EQ(result_u32(), ep::slots);
    EXPECT_EQ(read_u8(ep::reset_flag), 0u);
    EXPECT_FALSE(in_use(1));
    EXPECT_FALSE(in_use(2));
    EXPECT_FALSE(in_use(3));
}

TEST_F(EffectPool, FullPoolStartsNothing) {
    for (uint32_t i = 0; i < ep::count; ++i) write_u8(ep::active + 8 * i, 1);
    set_args({0x38});
    call(ovl1_func_8016557C);
    EXPECT_EQ(result_u32(), 0u);
    EXPECT_EQ(spawn(), 0u);
    EXPECT_TRUE(starts().empty());
    set_args({id});
    call(ovl1_func_80165C84);
    const uint32_t t = result_u32();
    const uint32_t parked = read_u32(t + ET::free_nodes);
    EXPECT_NE(parked, 0u); // the node waits on the free list
    // the next start once a slot is free takes that node
    write_u8(ep::active + 8 * 7, 0);
    const uint32_t m = spawn();
    EXPECT_EQ(m, ep::slots + 7 * 64);
    EXPECT_EQ(read_u32(m + EI::node), parked);
}

TEST_F(EffectPool, ASpentSceneArenaStartsNothing) {
    ScopedFunctionReplacement spent(ovl1_func_80128864, [](uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, 0); });
    EXPECT_EQ(spawn(), 0u);
    EXPECT_TRUE(starts().empty());
    EXPECT_FALSE(in_use(0));
}

TEST_F(EffectPool, SpawnAtAPointHasTheIdentityRotation) {
    for (uint32_t i = 0; i < 9; ++i) write_f32(0x80058738 + 4 * i, 0.5f + static_cast<float>(i));
    uint32_t xf = 0;
    std::vector<uint32_t> words;
    on_entry[EI::entry_start] = [&](uint32_t, uint32_t a1) {
        xf = a1;
        for (uint32_t o = 0; o < 0x30; o += 4) words.push_back(read_u32(a1 + o));
    };
    spawn(-4.0f, 5.5f, 6.25f);
    ASSERT_EQ(words.size(), 12u);
    for (uint32_t i = 0; i < 9; ++i) EXPECT_F32_BITS(vesk::bits_to_f32(words[i]), 0.5f + static_cast<float>(i));
    EXPECT_F32_BITS(vesk::bits_to_f32(words[9]), -4.0f);
    EXPECT_F32_BITS(vesk::bits_to_f32(words[10]), 5.5f);
    EXPECT_F32_BITS(vesk::bits_to_f32(words[11]), 6.25f);
    EXPECT_EQ(calls.back().a1, xf);
    // an id without a template starts nothing
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_801654B0, {999u, 0u, 0u, 0u, 0u}), 0u);
}

TEST_F(EffectPool, PlacementRaisesYOnlyBelowTerrainPlusLift) {
    write_f32(0x80118450, 1.5f);
    const uint32_t node = 0x80690100, out = 0x80690200;
    struct Case { float y, ground, expect; };
    const Case cases[] = {{0.0f, 2.0f, 2.0f + 1.5f}, {3.5f, 2.0f, 3.5f}, {10.0f, 2.0f, 10.0f}, {3.4f, 2.0f, 3.5f}};
    for (const Case& c : cases) {
        write_f32(node + SceneNode::position, 7.0f);
        write_f32(node + SceneNode::position + 4, c.y);
        write_f32(node + SceneNode::position + 8, -8.0f);
        terrain = bits(c.ground);
        set_args({out, node});
        call(ovl1_func_80165090);
        EXPECT_F32_BITS(read_f32(out + 4), c.expect) << c.y;
        EXPECT_F32_BITS(read_f32(out), 7.0f);
        EXPECT_F32_BITS(read_f32(out + 8), -8.0f);
    }
    EXPECT_EQ(terrain_asks.back(), (std::pair<float, float>{7.0f, -8.0f}));
}

TEST_F(EffectPool, AccessorsAndEventCopies) {
    const uint32_t m = spawn();
    for (uint32_t o = 0; o < 28; o += 4) write_u32(m + EI::event + o, 0x1000 + o);
    const uint32_t node = read_u32(m + EI::node), out = 0x80690300;
    write_u32(m + EI::source, 0x80691234);
    set_args({out, node});
    call(ovl1_func_80165458);
    for (uint32_t o = 0; o < 28; o += 4) EXPECT_EQ(read_u32(out + o), 0x1000 + o);
    set_args({node});
    call(ovl1_func_801654A0);
    EXPECT_EQ(result_u32(), 0x80691234u);
    set_args({m});
    call(ovl1_func_801653B4);
    EXPECT_EQ(read_u32(m + EI::source), 0u);
    EXPECT_EQ(log.back(), "release 80691234");
    // destructor with bit 0 clears the slot's entry
    set_args({m, 1});
    call(ovl1_func_801653EC);
    EXPECT_FALSE(in_use(0));
    EXPECT_EQ(read_u32(ep::active + 4), 0u);
}

} // namespace
