#include <set>

#include "craft_harness.h"

#include "records/mission_interface.h"

namespace crafttest {
namespace {

std::vector<uint32_t> g_cell;
constexpr uint32_t grid_nodes = 0x8047A000, grid_heads = 0x8047A400;
void fake_grid(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t cur = vesk::ld_u32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::sp]) + 0x10);
    for (uint32_t i = 0; i < g_cell.size(); ++i) {
        vesk::st_u32(rdram, grid_nodes + 8 * i, g_cell[i]);
        vesk::st_s32(rdram, grid_nodes + 8 * i + 4, i + 1 < g_cell.size() ? static_cast<int32_t>(i + 1) : -1);
    }
    vesk::st_s32(rdram, grid_heads, g_cell.empty() ? -1 : 0);
    const int32_t w[] = {0, 0, 0, -1, 0, 0, 0, 1};
    for (int i = 0; i < 8; ++i) vesk::st_s32(rdram, cur + 4 * i, w[i]);
    vesk::st_u32(rdram, cur + GridQueryCursor::nodes, grid_nodes);
    vesk::st_u32(rdram, cur + GridQueryCursor::heads, grid_heads);
    vesk::st_s32(rdram, cur + GridQueryCursor::next, -1);
}
void fake_resolve(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = vesk::sext32(arg(ctx, 0) == 0x999 ? 0u : arg(ctx, 0)); }
void fake_terrain(uint8_t* rdram, CpuContext* ctx) {
    vesk::st_vec3(rdram, arg(ctx, 3), {0.0f, 1.0f, 0.0f});
    vesk::set_f32(ctx, 0, -3.0f);
}
uint32_t g_mover = 0;
// The movement update moves the carrier's node by (1, 2, 3).
void fake_move(uint8_t* rdram, CpuContext*) {
    const uint32_t p = vesk::ld_u32(rdram, g_mover + GameObj::node) + SceneNode::position;
    const vesk::Vec3 v = vesk::ld_vec3(rdram, p);
    vesk::st_vec3(rdram, p, {v.x + 1.0f, v.y + 2.0f, v.z + 3.0f});
}

class CarryTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        g_cell.clear();
        c = make_craft(1);
        g_mover = c;
        body = read_u32(c + Craft::body);
        node = read_u32(c + GameObj::node);
        write_u32(node + SceneNode::object, c);
        write_u32(c + CarryingCraft::carried, 0);
        write_u32(c + CarryingCraft::carried_attach, 0);
        write_u32(c + CarryingCraft::attach, node);
        write_f32(c + CarryingCraft::pick_time, 1.0f);
        write_f32(c + CarryingCraft::drop_time, 1.0f);
        write_u32(c + Craft::mode, 0);
        write_f32(0x8011C3A4, 400.0f);
        write_f32(0x8011C3AC, 2.0f);
        slot_answers().v0[13] = c; // any object of the harness vtable can be carried
        fakes.replace(ovl1_func_801B1ECC, fake_grid);
        fakes.replace(ovl1_func_80170358, fake_resolve);
        fakes.replace(ovl1_func_8012E2DC, fake_terrain);
        fakes.replace(ovl1_func_80187BE0, fake_move);
        fakes.record(ovl1_func_801AF48C, "sound", 2);
    }
    void frame(float dt) { run(ovl1_func_8018EFC8, {c, vesk::f32_to_bits(dt)}); }
    uint32_t object(uint32_t i, float x, float y, float z, uint32_t vtable = craft_vtable) {
        const uint32_t o = make_craft(i, vtable);
        vesk::st_vec3(rdram, o + GameObj::position, {x, y, z});
        write_u32(o + GameObj::dying, 0);
        write_u32(o + GameObj::controller, 0);
        return o;
    }
    uint32_t c = 0, body = 0, node = 0;
};

// (state, request, dt) -> state: a pick-up that finds nothing drops itself after the wait.
TEST_F(CarryTest, EmptyPickUpCycle) {
    struct Row { uint32_t request; float dt; int32_t want; };
    const Row rows[] = {{0, 0.5f, 0}, {1, 0.5f, 1}, {0, 0.5f, 1}, {0, 0.5f, 2} /* nothing found: wait 2.0 */,
                        {0, 1.5f, 2}, {0, 0.5f, 3} /* own drop request */, {0, 0.5f, 3}, {0, 0.5f, 0}};
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(n++);
        write_u32(body + CraftBody::hold, r.request);
        frame(r.dt);
        EXPECT_EQ(static_cast<int32_t>(read_u32(c + Craft::mode)), r.want);
    }
    EXPECT_EQ(fakes.calls({"sound"}).size(), 2u);
}

TEST_F(CarryTest, PickUpExclusionsAndTheLaterOfEquals) {
    const uint32_t self = c;
    const uint32_t steered = object(2, 1.0f, 0.0f, 0.0f);
    write_u32(steered + GameObj::controller, 0x80470000);
    const uint32_t held = object(3, 1.0f, 0.0f, 0.0f);
    write_u32(held + GameObj::dying, 1);
    const uint32_t fixed = object(4, 1.0f, 0.0f, 0.0f, logging_vtable(4)); // slot 13 answers 0
    const uint32_t first = object(5, 3.0f, 0.0f, 4.0f);
    const uint32_t high = object(6, 0.0f, 90.0f, 5.0f); // same x-z distance, far above: later wins
    const uint32_t far = object(7, 30.0f, 0.0f, 0.0f);  // 900 > 400
    vesk::st_vec3(rdram, c + GameObj::position, {0.0f, 0.0f, 0.0f});
    g_cell = {self, steered, held, fixed, 0x999, first, high, far};
    run(ovl1_func_8018EDD0, {c});
    EXPECT_EQ(read_u32(c + CarryingCraft::carried), high);
    EXPECT_EQ(read_u32(high + GameObj::dying), 1u);
    EXPECT_EQ(read_u32(high + GameObj::linked), c);
    EXPECT_EQ(read_u32(c + CarryingCraft::carried_attach), node);
    (void)first;
}

TEST_F(CarryTest, PlacedAfterTheCarrierMovedNotOnceDestroyed) {
    const uint32_t o = object(2, 0.0f, 0.0f, 0.0f);
    write_u32(c + CarryingCraft::carried, o);
    write_u32(c + Craft::mode, 2);
    vesk::st_vec3(rdram, node + SceneNode::position, {10.0f, 20.0f, 30.0f});
    frame(0.1f);
    const uint32_t onode = read_u32(o + GameObj::node);
    EXPECT_EQ(read_f32(onode + SceneNode::position), 11.0f);
    EXPECT_EQ(read_f32(onode + SceneNode::position + 4), 22.0f);
    EXPECT_EQ(read_f32(onode + SceneNode::position + 8), 33.0f);
    EXPECT_EQ(read_f32(o + GameObj::x), 11.0f);
    write_u32(node + SceneNode::flags, read_u32(node + SceneNode::flags) | SceneNode::flag_destroyed);
    frame(0.1f);
    EXPECT_EQ(read_f32(onode + SceneNode::position), 11.0f);
    // released onto the terrain under its x and z
    run(ovl1_func_8018F7C0, {c, 0});
    EXPECT_EQ(read_u32(c + CarryingCraft::carried), 0u);
    EXPECT_EQ(read_f32(onode + SceneNode::position + 4), -3.0f);
    EXPECT_EQ(read_f32(onode + SceneNode::position), 11.0f);
    EXPECT_EQ(read_f32(o + GameObj::y), -3.0f);
    EXPECT_EQ(read_u32(o + GameObj::dying), 0u);
    EXPECT_EQ(read_u32(o + GameObj::linked), 0u);
}

TEST_F(CarryTest, PostLoadWithoutAnAttachObjectLeavesZero) {
    fakes.record(ovl1_func_80187300, "base", 1, 1);
    const uint32_t o = object(2, 0.0f, 0.0f, 0.0f, logging_vtable(2));
    write_u32(c + CarryingCraft::carried, o);
    write_u32(c + CarryingCraft::carried_attach, 0x1234);
    EXPECT_EQ(run(ovl1_func_8018F9B8, {c}), 1u);
    EXPECT_EQ(read_u32(c + CarryingCraft::carried_attach), 0u);
}

} // namespace
} // namespace crafttest
