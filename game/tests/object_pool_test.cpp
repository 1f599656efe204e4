#include <cmath>

#include "object_fixture.h"

namespace objtest {
namespace {

using vesk::test::EngineFakes;

uint32_t g_entry, g_weapon;
float g_world[12];

void fake_entry_of(uint8_t*, CpuContext* ctx) {
    log(call_text("entry_of", {arg(ctx, 0)}));
    ctx->r[vesk::reg::v0] = vesk::sext32(g_entry);
}
void fake_team_rec(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = vesk::sext32(TeamRec::of(arg(ctx, 0))); }
void fake_weapon(uint8_t*, CpuContext* ctx) {
    log(call_text("weapon", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
    ctx->r[vesk::reg::v0] = vesk::sext32(g_weapon);
}
void fake_world(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("world", {arg(ctx, 1), arg(ctx, 2)}));
    for (uint32_t i = 0; i < 12; ++i) vesk::st_f32(rdram, arg(ctx, 0) + 4 * i, g_world[i]);
}

class PoolTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_entry = 0;
        g_weapon = 0;
        fakes.record(ovl1_func_80170EA4, "clear_slots", 1);
        fakes.record(ovl1_func_8017026C, "apparent", 2);
        fakes.record(ovl1_func_8016C7AC, "told_new", 1);
        fakes.record(ovl1_func_8016C73C, "told_gone", 1);
        fakes.record(ovl1_func_801AB65C, "detach", 2);
        fakes.record(ovl1_func_80127910, "entry_gone", 1);
        fakes.record(ovl1_func_80128A10, "node_gone", 1);
        fakes.record(ovl1_func_801B4A28, "unit_slot", 3);
        fakes.record(ovl1_func_80174B9C, "sensor_gone", 2);
        fakes.replace(ovl1_func_80127E8C, fake_entry_of);
        fakes.replace(ovl1_func_801B4A40, fake_team_rec);
        fakes.replace(ovl1_func_801AC2E0, fake_weapon);
        fakes.replace(ovl1_func_8012948C, fake_world);
        for (uint32_t i = 0; i < 3; ++i) write_f32(0x8011015C + 4 * i, 1.0f);
    }
    uint32_t alloc() { return run(ovl1_func_8016D700, {0x1B0}); }
    static uint32_t slot_of(uint32_t o) { return (o - GameObj::pool) / GameObj::size; }
    void take(uint32_t slot, bool taken = true) { write_u32(ObjPool::in_use_of(slot), taken ? 1 : 0); }
    int32_t countdown() { return static_cast<int32_t>(read_u32(ObjPool::countdown)); }
    uint32_t construct(uint32_t slot, uint32_t node, uint32_t cls) {
        return run(ovl1_func_8016D7EC, {GameObj::of(slot), node, cls});
    }
};

TEST_F(PoolTest, AllocationAfterAResetRunsDownFrom127) {
    EXPECT_EQ(slot_of(alloc()), 127u);
    EXPECT_EQ(slot_of(alloc()), 126u);
    EXPECT_EQ(slot_of(alloc()), 125u);
    EXPECT_EQ(countdown(), 125);
    for (uint32_t s : {127u, 126u, 125u}) EXPECT_EQ(read_u32(ObjPool::in_use_of(s)), 1u);
}

TEST_F(PoolTest, KeepSlotFlagHandsOutTheSameSlotWithoutCounting) {
    write_u32(ObjPool::keep_slot, 1);
    EXPECT_EQ(slot_of(alloc()), 127u);
    EXPECT_EQ(read_u32(ObjPool::keep_slot), 0u);
    EXPECT_EQ(read_u32(ObjPool::next), 127u);
    EXPECT_EQ(countdown(), 128);
    take(127, false); // the preload removes its object at once
    EXPECT_EQ(slot_of(alloc()), 127u);
    EXPECT_EQ(countdown(), 127);
    EXPECT_EQ(read_u32(ObjPool::next), 126u);
}

TEST_F(PoolTest, AfterSlotOneTheSearchWrapsTo126And127IsNotOffered) {
    write_u32(ObjPool::next, 1);
    take(125);
    EXPECT_EQ(slot_of(alloc()), 1u);
    EXPECT_EQ(read_u32(ObjPool::next), 126u);
    EXPECT_EQ(slot_of(alloc()), 126u);
    EXPECT_EQ(slot_of(alloc()), 124u);
}

TEST_F(PoolTest, NoFreeSlotGivesZeroAndNeverAnIndexOutsideThePool) {
    for (uint32_t s = 1; s < 127; ++s) take(s);
    take(127);
    write_u32(ObjPool::next, 0);
    // slot 0 still goes out; after it the pool is full
    EXPECT_EQ(alloc(), GameObj::of(0));
    const int32_t left = countdown();
    EXPECT_EQ(alloc(), 0u);
    EXPECT_EQ(alloc(), 0u);
    EXPECT_EQ(countdown(), left);
    // a slot freed later is found again
    take(40, false);
    EXPECT_EQ(slot_of(alloc()), 40u);
    for (uint32_t s = 0; s < 128; ++s) EXPECT_EQ(read_u32(ObjPool::in_use_of(s)), 1u) << s;
    EXPECT_EQ(alloc(), 0u);
}

TEST_F(PoolTest, MountSwitchesAreReadAsDecimalDigits) {
    struct Case {
        int32_t switches;
        uint32_t mask;
    } cases[] = {{10101, 0x15}, {11111, 0x1F}, {0, 0}, {1, 0x01}, {10000, 0x10}, {123456, 0x1F}, {20300, 0x14}, {-11, 0}};
    uint32_t i = 0;
    for (const Case& c : cases) {
        const uint32_t cls = make_class(1);
        st_s32(rdram, cls + ObjClassInfo::mount_switches, c.switches);
        const uint32_t o = construct(10 + i, make_node(i), cls);
        EXPECT_EQ(read_u32(o + GameObj::mount_mask), c.mask) << c.switches;
        ++i;
    }
}

TEST_F(PoolTest, ConstructionOfATopLevelPlayerObject) {
    const uint32_t cls = make_class(1);
    write_u16(cls + ObjClassInfo::hit_points, 40);
    write_u16(cls + ObjClassInfo::ammo, 0);
    write_u16(cls + ObjClassInfo::objective_value, 0x77);
    const uint32_t node = make_node(1, 2, SceneNode::flag_player);
    g_entry = entry_at(0);
    write_f32(g_entry + WorldEntry::centre, 1.0f);
    write_f32(g_entry + WorldEntry::centre + 4, 2.0f);
    write_f32(g_entry + WorldEntry::centre + 8, 3.0f);
    write_f32(node + SceneNode::position, 10.0f);
    write_u32(ObjPool::serial_counter, 5);
    const uint32_t o = construct(127, node, cls);
    EXPECT_EQ(o, GameObj::of(127));
    EXPECT_EQ(read_u32(o + GameObj::vtable), GameObj::base_vtable);
    EXPECT_EQ(read_u32(ObjPool::player), o);
    EXPECT_EQ(read_u8(o + GameObj::player_number), 1u);
    EXPECT_EQ(read_u32(ObjPool::player_team), 2u);
    EXPECT_EQ(read_u32(ObjPool::player_team_rec), TeamRec::of(2));
    EXPECT_EQ(read_u32(o + GameObj::serial), 5u);
    EXPECT_EQ(read_u32(ObjPool::serial_counter), 6u);
    EXPECT_EQ(read_u32(o + GameObj::team), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(o + GameObj::team_slot), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(o + GameObj::command_selected), 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(o + GameObj::entry), g_entry);
    EXPECT_EQ(active(), std::vector<uint32_t>{o});
    EXPECT_EQ(read_u16(o + GameObj::objective_value), 0x77u);
    EXPECT_EQ(read_u32(o + GameObj::hp), 40u);
    EXPECT_EQ(read_u32(o + GameObj::hp_max), 40u);
    EXPECT_F32_BITS(read_f32(o + GameObj::hp_ratio), 1.0f);
    EXPECT_F32_BITS(read_f32(o + GameObj::ammo_ratio), 0.0f);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_F32_BITS(read_f32(o + GameObj::hit_times + 4 * i), -1000.0f);
    EXPECT_F32_BITS(read_f32(o + GameObj::attack_time), -1000.0f);
    EXPECT_EQ(read_u32(o + GameObj::state_word), 1u);
    EXPECT_EQ(read_u32(o + GameObj::weapons), 0u);
    // the entry's centre through the node's local matrix (identity, moved by 10 in x)
    EXPECT_F32_BITS(read_f32(o + GameObj::position), 11.0f);
    EXPECT_F32_BITS(read_f32(o + GameObj::position + 4), 2.0f);
    EXPECT_F32_BITS(read_f32(o + GameObj::position + 8), 3.0f);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("clear_slots", {o + 0x11C}),
                                                       call_text("apparent", {o, 2}), call_text("entry_of", {node}),
                                                       call_text("told_new", {o})}));
}

TEST_F(PoolTest, ParentedNodeGetsNoEntryIsNotListedAndTakesTheWorldTransform) {
    const uint32_t cls = make_class(1);
    const uint32_t node = make_node(1);
    write_u32(node + SceneNode::back, node_at(2));
    write_f32(node + SceneNode::centre, 1.0f);
    write_f32(node + SceneNode::centre + 4, 2.0f);
    write_f32(node + SceneNode::centre + 8, 4.0f);
    const float w[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7};
    for (uint32_t i = 0; i < 12; ++i) g_world[i] = w[i];
    const uint32_t o = construct(120, node, cls);
    EXPECT_EQ(read_u32(o + GameObj::entry), 0u);
    EXPECT_TRUE(active().empty());
    EXPECT_EQ(fakes.calls({"entry_of"}).size(), 0u);
    EXPECT_EQ(fakes.calls({"world"}), std::vector<std::string>{call_text("world", {node, 0})});
    // row vector (1, 2, 4) times the rotation rows, plus the position
    const float x = ((1.0f * w[0]) + (2.0f * w[3])) + (4.0f * w[6]) + w[9];
    const float y = ((1.0f * w[1]) + (2.0f * w[4])) + (4.0f * w[7]) + w[10];
    const float z = ((1.0f * w[2]) + (2.0f * w[5])) + (4.0f * w[8]) + w[11];
    EXPECT_F32_BITS(read_f32(o + GameObj::position), x);
    EXPECT_F32_BITS(read_f32(o + GameObj::position + 4), y);
    EXPECT_F32_BITS(read_f32(o + GameObj::position + 8), z);
}

TEST_F(PoolTest, RadiusComesFromTheClassThenTheEntryThenTheNode) {
    struct Case {
        float cls, entry, node;
        bool has_entry;
        float expect;
    } cases[] = {{2.5f, 3.0f, 4.0f, true, 2.5f}, {0.0f, 3.0f, 4.0f, true, 3.0f}, {-1.0f, 3.0f, 4.0f, false, 4.0f}};
    uint32_t i = 0;
    for (const Case& c : cases) {
        const uint32_t cls = make_class(1);
        write_f32(cls + ObjClassInfo::radius, c.cls);
        const uint32_t node = make_node(i);
        write_f32(node + SceneNode::radius, c.node);
        g_entry = c.has_entry ? entry_at(i) : 0;
        if (c.has_entry) write_f32(g_entry + WorldEntry::radius, c.entry);
        const uint32_t o = construct(100 + i, node, cls);
        EXPECT_F32_BITS(read_f32(o + GameObj::radius), c.expect);
        ++i;
    }
}

TEST_F(PoolTest, WeaponSlotsAnnounceTheFittedWeapons) {
    const uint32_t cls = make_class(1);
    write_u8(cls + ObjClassInfo::mount_names + 0, 'A');     // mount 0 with a weapon class
    write_u8(cls + ObjClassInfo::mount_names + 8, 'C');     // mount 2 without one
    write_u32(cls + ObjClassInfo::mount_weapons, 0x80431000);
    g_weapon = 0x80432000;
    write_u32(g_weapon + WeaponSlotSet::weapon_vtable, logging_vtable(1));
    const uint32_t node = make_node(1);
    const uint32_t o = construct(90, node, cls);
    const uint32_t set = read_u32(o + GameObj::weapons);
    ASSERT_NE(set, 0u);
    EXPECT_EQ(read_u32(set + WeaponSlotSet::owner), o);
    EXPECT_EQ(read_u32(set + WeaponSlotSet::holders), node);
    EXPECT_EQ(read_u32(set + WeaponSlotSet::holders + 8), node);
    EXPECT_EQ(read_u32(set + WeaponSlotSet::holders + 4), 0u);
    EXPECT_EQ(read_u32(set + WeaponSlotSet::weapons), g_weapon);
    EXPECT_EQ(read_u32(set + WeaponSlotSet::weapons + 8), 0u);
    for (uint32_t off : {WeaponSlotSet::fitted, WeaponSlotSet::announced, WeaponSlotSet::snapshot})
        EXPECT_EQ(read_u32(set + off), 1u);
    EXPECT_EQ(fakes.calls({"weapon"}), std::vector<std::string>{call_text("weapon", {0x80431000, node, node})});
    // fitting is announced through slot 7; nothing was taken off, so no slot 8
    EXPECT_EQ(heads(fakes.calls({"v7", "v8"})), std::vector<std::string>{call_text("v7", {g_weapon})});
}

TEST_F(PoolTest, TheActiveListGrowsOneTwoFour) {
    const uint32_t cls = make_class(1);
    std::vector<uint32_t> made;
    for (uint32_t i = 0; i < 3; ++i) made.push_back(construct(127 - i, make_node(i), cls));
    EXPECT_EQ(active(), made);
    std::vector<uint32_t> sizes;
    for (auto [at, size] : heap().allocated) sizes.push_back(size);
    EXPECT_EQ(sizes, (std::vector<uint32_t>{16, 4, 8, 16}));
    EXPECT_EQ(heap().freed.size(), 2u);
}

class RemovalTest : public PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        cls = make_class(1);
        node = make_node(1);
        g_entry = entry_at(1);
        write_u32(WordTable::table_size, 2);
        obj = run(ovl1_func_8016D7EC, {alloc(), node, cls});
        write_u32(obj + GameObj::vtable, logging_vtable(2));
        fakes.clear_calls();
    }
    uint32_t cls = 0, node = 0, obj = 0;
};

TEST_F(RemovalTest, RemovalFreesTheSlotButKeepsTheCountdownAndTheListEntry) {
    const uint32_t controller = 0x80433000, set = 0x80434000, weapon = 0x80435000;
    write_u32(controller + 4, logging_vtable(3));
    write_u32(obj + GameObj::controller, controller);
    write_u32(obj + GameObj::weapons, set);
    write_u32(set + WeaponSlotSet::weapons + 4, weapon);
    write_u32(set + WeaponSlotSet::weapons + 12, 0x80436000); // not fitted: stays
    write_u32(set + WeaponSlotSet::fitted, 0x2);
    const int32_t left = countdown();
    run(ovl1_func_8016E0B4, {obj});
    EXPECT_EQ(read_u32(ObjPool::in_use_of(127)), 0u);
    EXPECT_EQ(countdown(), left);
    EXPECT_EQ(read_u32(ObjPool::next), 126u);
    EXPECT_EQ(active(), std::vector<uint32_t>{obj});
    EXPECT_NE(read_u32(node + SceneNode::flags) & SceneNode::flag_destroyed, 0u);
    EXPECT_EQ(read_u32(node + SceneNode::object), 0u);
    EXPECT_EQ(read_u32(obj + GameObj::weapons), 0u);
    EXPECT_EQ(read_u32(set + WeaponSlotSet::fitted), 0u);
    EXPECT_EQ(read_u32(set + WeaponSlotSet::weapons + 4), 0u);
    EXPECT_EQ(heap().freed.back(), set);
    EXPECT_EQ(heads(fakes.calls()), (std::vector<std::string>{call_text("told_gone", {obj}), call_text("v1", {controller}),
                                                       call_text("detach", {weapon}), call_text("v3", {obj}),
                                                       call_text("entry_gone", {g_entry}), call_text("node_gone", {node})}));
    EXPECT_EQ(fakes.calls({"detach", "v1"}), (std::vector<std::string>{call_text("v1", {controller, 3}),
                                                                        call_text("detach", {weapon, set})}));
}

TEST_F(RemovalTest, RemovingAnObjectTwiceDoesNothingTheSecondTime) {
    run(ovl1_func_8016E0B4, {obj});
    fakes.clear_calls();
    run(ovl1_func_8016E0B4, {obj});
    EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(RemovalTest, DestructorUndoesTheBookkeeping) {
    const uint32_t other = 0x80437000, controller = 0x80433000, sensor = 0x80438000, block = 0x80439000;
    write_u32(other + GameObj::back_link, obj);
    write_u32(obj + GameObj::linked, other);
    write_u32(controller + 4, logging_vtable(3));
    write_u32(obj + GameObj::controller, controller);
    write_u32(obj + GameObj::sensor, sensor);
    write_u32(obj + GameObj::concealment, block);
    write_u32(obj + GameObj::team_slot, 7);
    write_u32(obj + GameObj::team_rec, TeamRec::of(1));
    write_u32(ObjPool::player, obj);
    write_u32(obj + GameObj::objective, 1);
    write_u32(ObjPool::objectives, obj);
    write_u32(ObjPool::objectives + 4, 0x11);
    write_u32(ObjPool::objectives + 8, 0x22);
    write_u32(ObjPool::objective_count, 3);
    const uint32_t words = read_u32(obj + PtrVector::begin);
    run(ovl1_func_8016DF18, {obj, 0});
    EXPECT_TRUE(active().empty());
    EXPECT_EQ(read_u32(ObjPool::objectives), 0x22u);
    EXPECT_EQ(read_u32(ObjPool::objective_count), 2u);
    EXPECT_EQ(read_u32(obj + GameObj::objective), 0u);
    EXPECT_EQ(read_u32(ObjPool::player), 0u);
    EXPECT_EQ(read_u32(other + GameObj::back_link), 0u);
    EXPECT_EQ(read_u32(obj + GameObj::vtable), WordTable::base_vtable);
    EXPECT_EQ(fakes.calls({"v1"}), std::vector<std::string>{call_text("v1", {controller, 3})});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("unit_slot", {TeamRec::of(1), 7, 0}),
                                                       call_text("v1", {controller, 3}),
                                                       call_text("sensor_gone", {sensor, 3})}));
    EXPECT_EQ(heap().freed, (std::vector<uint32_t>{block, words}));
}

} // namespace
} // namespace objtest
