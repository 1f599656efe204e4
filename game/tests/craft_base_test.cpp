#include "object_fixture.h"

#include "records/craft.h"
#include "records/mission.h"

namespace objtest {
namespace {

uint32_t g_a[3];
void capture_slot(uint8_t*, CpuContext* ctx) {
    for (int i = 0; i < 3; ++i) g_a[i] = arg(ctx, i);
}

// The sine table is not planted here: sine and cosine of angle 0 as the game gives them.
void fake_sincos(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("sincos", {arg(ctx, 1)}));
    vesk::st_u32(rdram, arg(ctx, 0), 0);
    vesk::st_u32(rdram, arg(ctx, 0) + 4, 0x3F800000);
}

class CraftBaseTest : public ObjectTest {
protected:
    uint32_t craft(uint32_t slot, uint32_t node_i) {
        const uint32_t o = place(slot, 10 + slot, make_node(node_i), make_class(node_i), logging_vtable(node_i));
        write_u32(node_at(node_i) + SceneNode::object, o);
        return o;
    }
};

TEST_F(CraftBaseTest, RequestTable) {
    const uint32_t c = craft(3, 1);
    const uint32_t player = craft(4, 2);
    write_u32(ObjPool::player, player);
    fakes.record(ovl1_func_8016FCC0, "aimed", 3);
    fakes.record(ovl1_func_8016FD64, "bare", 2);
    // Request 1 answers 0, so the command HUD keeps its selection; every other answers 1.
    struct C { int32_t request; std::vector<std::string> want; uint32_t result; };
    const std::vector<C> cases = {
        {0, {}, 1}, {1, {}, 0}, {3, {}, 1}, {4, {}, 1}, {9, {}, 1}, {-1, {}, 1},
        {2, {call_text("aimed", {c, 5, player})}, 1},
        {5, {call_text("bare", {c, 10})}, 1},
        {6, {call_text("bare", {c, 11})}, 1},
        {7, {call_text("aimed", {c, 17, player})}, 1},
        {8, {call_text("aimed", {c, 18, c})}, 1},
    };
    for (const C& k : cases) {
        for (uint32_t stale : {0u, 1u, c}) {
            fakes.clear_calls();
            set_args({c, static_cast<uint32_t>(k.request)});
            ctx.r[vesk::reg::v0] = static_cast<int32_t>(stale); // what an earlier call left
            call(ovl1_func_801871D0);
            EXPECT_EQ(result_u32(), k.result) << k.request << " after v0 " << stale;
            EXPECT_EQ(fakes.calls({"aimed", "bare"}), k.want) << k.request;
        }
    }
}

TEST_F(CraftBaseTest, PointedObjectCommandTable) {
    const uint32_t c = craft(3, 1);
    const uint32_t other = craft(4, 2);
    int32_t allied = 0;
    fakes.record(ovl1_func_80170240, "allied", 2, 0);
    struct C { int32_t selected; uint32_t entry; uint8_t category; int32_t role; bool ally; bool armed; bool self; uint32_t want; };
    const C cases[] = {
        {-1, 1, 0x15, 2, false, true, false, 0},  // no selection
        {11, 1, 0x15, 2, false, true, false, 0},  // outside 0..10
        {2, 0, 0x15, 2, false, true, false, 0},   // selected entry not 1
        {2, 1, 0x15, 2, false, true, true, 0},    // pointed at itself
        {2, 1, 0x16, 3, false, true, false, 0},   // site
        {2, 1, 0x26, 3, false, true, false, 0},   // scrap piece
        {2, 1, 0x15, 3, true, true, false, 3},
        {2, 1, 0x15, 1, true, true, false, 5},
        {2, 1, 0x15, 6, true, false, false, 5},
        {2, 1, 0x15, 2, true, true, false, 15},
        {2, 1, 0x15, 2, true, false, false, 0},
        {0, 1, 0x15, 2, false, true, false, 4},
        {10, 1, 0x15, 2, false, false, false, 0},
    };
    for (const C& k : cases) {
        write_u32(c + GameObj::command_selected, static_cast<uint32_t>(k.selected));
        for (uint32_t i = 0; i < 11; ++i) write_u32(c + GameObj::commands + 4 * i, k.entry);
        const uint32_t cls = read_u32(other + GameObj::class_info);
        write_u8(cls + ObjClassInfo::category, k.category);
        write_u32(cls + ObjClassInfo::group, static_cast<uint32_t>(k.role));
        write_u32(c + GameObj::weapons, k.armed ? 0x80470000 : 0);
        fakes.set_result("allied", k.ally ? 1 : 0);
        allied = k.ally;
        EXPECT_EQ(run(ovl1_func_80186BEC, {c, k.self ? c : other}), k.want) << k.selected << " " << int(k.category) << " " << k.role;
    }
    EXPECT_EQ(run(ovl1_func_80186BEC, {c, 0}), 0u);
    (void)allied;
}

TEST_F(CraftBaseTest, AngleZeroForwardsSineAndCosine) {
    const uint32_t c = craft(3, 1);
    set_slot(vtable_at(1), 38, host_at(0, capture_slot));
    fakes.replace(func_80032720, fake_sincos);
    g_a[0] = g_a[1] = g_a[2] = 0xEEEEEEEE;
    run(ovl1_func_8018747C, {node_at(1), 0});
    EXPECT_EQ(g_a[0], c);
    EXPECT_EQ(g_a[1], 0u);          // sine 0
    EXPECT_EQ(g_a[2], 0x3F800000u); // cosine 1
    // a node without an object is ignored
    write_u32(node_at(1) + SceneNode::object, 0);
    fakes.clear_calls();
    run(ovl1_func_8018747C, {node_at(1), 0});
    run(ovl1_func_80187414, {node_at(1)});
    EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(CraftBaseTest, WeaponMountReset) {
    const uint32_t c = craft(3, 1);
    const uint32_t mounts = 0x80470000;
    for (uint32_t i = 0; i < WeaponSlotSet::size; i += 4) write_u32(mounts + i, 0);
    for (uint32_t k = 0; k < 12; ++k) write_u32(0x80058738 + 4 * k, 0x40000000 + k);
    const uint32_t n0 = make_node(5), n2 = make_node(6), n4 = make_node(7);
    for (uint32_t n : {n0, n2, n4})
        for (uint32_t k = 0; k < 12; ++k) write_u32(n + SceneNode::local + 4 * k, 0x11110000 + k);
    const uint32_t inst = 0x80471000;
    write_u32(inst + 8, n0);
    write_u32(inst + 0x100 + 8, n2);
    write_u32(inst + 0x200 + 8, n4);
    write_u32(mounts + WeaponSlotSet::weapons + 0, inst);
    write_u32(mounts + WeaponSlotSet::weapons + 8, inst + 0x100);
    write_u32(mounts + WeaponSlotSet::weapons + 16, inst + 0x200);
    write_u32(mounts + WeaponSlotSet::fitted, 0x1 | 0x4); // mount 4 not fitted
    write_u32(c + GameObj::weapons, mounts);
    run(ovl1_func_80186EE0, {c});
    for (uint32_t n : {n0, n2}) {
        for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(read_u32(n + SceneNode::local + 4 * k), 0x40000000 + k);
        for (uint32_t k = 9; k < 12; ++k) EXPECT_EQ(read_u32(n + SceneNode::local + 4 * k), 0x11110000 + k);
    }
    for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(read_u32(n4 + SceneNode::local + 4 * k), 0x11110000 + k);
}

TEST_F(CraftBaseTest, ModePredicates) {
    const uint32_t c = craft(3, 1);
    const uint32_t body = 0x80472000;
    write_u32(c + Craft::body, body);
    for (int32_t m = 0; m < 4; ++m) {
        write_u32(c + Craft::mode, static_cast<uint32_t>(m));
        EXPECT_EQ(run(ovl1_func_80186D60, {c}), m == 0 ? 1u : 0u);
        EXPECT_EQ(run(ovl1_func_80186D98, {c}), m == 2 ? 1u : 0u);
        run(ovl1_func_80186D6C, {c});
        EXPECT_EQ(read_u32(body + CraftBody::hold), (m == 1 || m == 2) ? 1u : 0u);
        run(ovl1_func_80186DA8, {c});
        EXPECT_EQ(read_u32(body + CraftBody::hold), (m == 0 || m == 3) ? 1u : 0u);
    }
    EXPECT_EQ(run(ovl1_func_80187600, {c}), 1u);
    EXPECT_EQ(read_u32(c + Craft::remove_request), 1u);
    write_u16(c + GameObj::crew, 0);
    EXPECT_EQ(run(ovl1_func_8018760C, {c}), 0u);
    write_u16(c + GameObj::crew, 0x30);
    EXPECT_EQ(run(ovl1_func_8018760C, {c}), 1u);
}

TEST_F(CraftBaseTest, LoadStateAndFixUp) {
    const uint32_t c = craft(3, 1);
    LevelStream s;
    s.s32(0x0A0C);
    s.write(rdram, 0x80300000);
    fakes.record(ovl1_func_8016E764, "objload", 2, 1);
    EXPECT_EQ(run(ovl1_func_8018733C, {c, 0x80300000}), 1u);
    EXPECT_EQ(read_u32(c + Craft::linked), 0x0A0Cu);
    EXPECT_EQ(fakes.calls({"objload"}), std::vector<std::string>{call_text("objload", {c, 0x80300000})});
    // serial 5 now in slot 40
    const uint32_t o = place(40, 5, make_node(3), make_class(3));
    set_active({c, o});
    fakes.record(ovl1_func_8016F78C, "targets", 1, 1);
    EXPECT_EQ(run(ovl1_func_80187300, {c}), 1u);
    EXPECT_EQ(read_u32(c + Craft::linked), (5u << 9) | 40u);
    EXPECT_EQ(fakes.calls({"targets"}).size(), 1u);
}

} // namespace
} // namespace objtest
