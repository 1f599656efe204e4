#include "craft_harness.h"

#include "records/family_a.h"
#include "records/mission.h"

namespace crafttest {
namespace {

uint32_t g_piece = 0, g_target = 0;
void fake_find(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = vesk::sext32(g_piece); }
void fake_target(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = vesk::sext32(g_target); }

class CollectorTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        g_piece = g_target = 0;
        c = make_craft(1);
        body = read_u32(c + Craft::body);
        node = read_u32(c + GameObj::node);
        write_u16(c + CollectorCraft::capacity, 10);
        write_u16(c + CollectorCraft::load, 0);
        write_u32(c + Craft::mode, 0);
        write_f32(0x8011C1FC, 1.0f);  // hold time
        write_f32(0x8011C204, 100.0f); // unload reach squared
        fakes.record(ovl1_func_80187BE0, "move", 1);
        fakes.record(ovl1_func_801AF48C, "sound", 2);
        fakes.record(ovl1_func_801B4904, "scrap", 2);
        fakes.replace(ovl1_func_8018E528, fake_find);
        fakes.replace(ovl1_func_80138D88, fake_target);
    }
    void frame(float dt) { run(ovl1_func_8018E744, {c, vesk::f32_to_bits(dt)}); }
    uint16_t load() { return read_u16(c + CollectorCraft::load); }
    uint32_t piece(uint32_t i, uint8_t value, uint16_t uses) {
        const uint32_t p = make_craft(i);
        write_u8(read_u32(p + GameObj::class_info) + CraftClass::scrap_value, value);
        write_u16(p + DebrisPiece::pickups, uses);
        return p;
    }
    // Runs the scoop's end (state 1 with the animation done).
    void scoop_end() {
        write_u32(c + Craft::mode, 1);
        write_u16(node + SceneNode::anim_phase, 0x1E0);
        frame(0.1f);
    }
    uint32_t c = 0, body = 0, node = 0;
};

// (state, input, frames): request, animation frame, hold timer, closing byte.
TEST_F(CollectorTest, ScoopCycleTable) {
    struct Row { uint32_t request; uint16_t anim; uint8_t code; float dt; int32_t want; };
    const Row rows[] = {
        {0, 0, 0, 0.1f, 0},     // idle
        {1, 0, 0, 0.1f, 1},     // request: scooping
        {0, 0x1DF, 0, 0.1f, 1}, // not yet
        {0, 0x1E5, 0, 0.1f, 2}, // animation done: holding, timer 1.0
        {1, 0, 0, 0.5f, 2},     // requests are only taken while idle
        {0, 0, 0, 0.5f, 3},     // timer <= 0: closing
        {0, 0, 0x88, 0.1f, 3},  // closing animation running
        {0, 0, 0x8A, 0.1f, 0},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(n++);
        write_u32(body + CraftBody::hold, r.request);
        if (read_u32(c + Craft::mode) == 1) write_u16(node + SceneNode::anim_phase, r.anim);
        if (read_u32(c + Craft::mode) == 3) write_u8(node + SceneNode::anim_code, r.code);
        frame(r.dt);
        EXPECT_EQ(static_cast<int32_t>(read_u32(c + Craft::mode)), r.want);
    }
    EXPECT_EQ(read_u16(node + SceneNode::anim_phase), 0x1E0);
    EXPECT_EQ(fakes.calls({"move"}).size(), 8u);
    EXPECT_EQ(fakes.calls({"sound"}).size(), 2u);
}

TEST_F(CollectorTest, CollectingAndUnloading) {
    struct Row { uint16_t load; uint8_t value; uint16_t uses; bool have_piece; uint16_t want_load; uint16_t want_uses; bool removed; bool unloads; };
    const Row rows[] = {
        {0, 3, 3, true, 3, 2, false, false},   // counter 3: stays
        {4, 3, 1, true, 7, 0, true, false},    // partly filled collects; counter 1: removed
        {4, 3, 0, true, 7, 0, true, false},    // counter 0: removed at once
        {8, 5, 2, true, 10, 1, false, false},  // worth more than the free space: fills exactly
        {10, 3, 2, true, 10, 2, false, true},  // full hold: unloads instead
        {6, 0, 0, false, 0, 0, false, true},   // nothing to take: unloads
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(n++);
        fakes.clear_calls();
        g_piece = r.have_piece ? piece(3, r.value, r.uses) : 0;
        g_target = make_craft(4);
        write_u32(g_target + GameObj::team_rec, 0x80479000);
        write_u16(c + CollectorCraft::load, r.load);
        scoop_end();
        EXPECT_EQ(load(), r.unloads ? 0 : r.want_load);
        if (r.have_piece) { EXPECT_EQ(read_u16(g_piece + DebrisPiece::pickups), r.want_uses); }
        EXPECT_EQ(slot_calls().size(), r.removed ? 1u : 0u);
        EXPECT_EQ(fakes.calls({"scrap"}).size(), r.unloads ? 1u : 0u);
    }
}

TEST_F(CollectorTest, UnloadNeedsADeployedProductionCraftInReach) {
    g_target = make_craft(4);
    write_u32(g_target + GameObj::team_rec, 0x80479000);
    write_u8(read_u32(g_target + GameObj::class_info) + ObjClassInfo::category, 0x22);
    write_u16(c + CollectorCraft::load, 10);
    slot_answers().v0[Craft::slot_deployed] = 0;
    scoop_end();
    EXPECT_EQ(load(), 10);
    slot_answers().v0[Craft::slot_deployed] = 1;
    write_f32(g_target + GameObj::x, read_f32(c + GameObj::x) + 11.0f); // 121 > 100
    scoop_end();
    EXPECT_EQ(load(), 10);
    write_f32(g_target + GameObj::x, read_f32(c + GameObj::x) + 10.0f);
    scoop_end();
    EXPECT_EQ(load(), 0);
    const auto s = fakes.calls({"scrap"});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0], vesk::test::call_text("scrap", {0x80479000, 10}));
}

TEST_F(CollectorTest, PointedPieceWhileTheHoldHasRoom) {
    const uint32_t p = piece(3, 1, 1);
    write_u8(read_u32(p + GameObj::class_info) + ObjClassInfo::category, 0x26);
    write_u32(c + GameObj::commands, 1);
    write_u32(c + GameObj::command_selected, 0);
    write_u16(c + CollectorCraft::load, 9);
    EXPECT_EQ(run(ovl1_func_8018E0D0, {c, p}), 7u);
    write_u16(c + CollectorCraft::load, 10);
    EXPECT_EQ(run(ovl1_func_8018E0D0, {c, p}), 0u);
    EXPECT_EQ(run(ovl1_func_8018E0D0, {c, c}), 0u);
    EXPECT_EQ(run(ovl1_func_8018E0D0, {c, 0}), 0u);
}

TEST_F(CollectorTest, LoadAccessors) {
    struct Row { TranslatedFunction f; uint16_t load; uint32_t n; uint16_t want; };
    const Row rows[] = {{ovl1_func_8018ED74, 5, 3, 2}, {ovl1_func_8018ED74, 5, 7, 0},
                        {ovl1_func_8018ED9C, 5, 3, 8}, {ovl1_func_8018ED9C, 5, 30, 10}};
    for (const Row& r : rows) {
        write_u16(c + CollectorCraft::load, r.load);
        run(r.f, {c, r.n});
        EXPECT_EQ(load(), r.want);
    }
    EXPECT_EQ(run(ovl1_func_8018ED54, {c}), 1u);
    EXPECT_EQ(run(ovl1_func_8018ED48, {c}), 0u);
    EXPECT_EQ(run(ovl1_func_8018ED68, {c}), 10u);
}

} // namespace
} // namespace crafttest
