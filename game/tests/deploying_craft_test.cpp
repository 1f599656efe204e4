#include "craft_harness.h"

#include "records/deploying_craft.h"

namespace crafttest {
namespace {

using D = DeployingCraft;

// Field readers that log their type and copy the field (destination cleared, at most size bytes).
std::string g_fail; // the type whose reader answers 0
void take(uint8_t* rdram, CpuContext* ctx, const char* type) {
    log(type);
    const uint32_t to = arg(ctx, 1), size = arg(ctx, 2);
    const uint32_t c = ld_u32(rdram, LevelStream::cursor);
    const uint32_t n = (static_cast<uint32_t>(ld_u8(rdram, c)) << 8) | ld_u8(rdram, c + 1);
    for (uint32_t i = 0; i < size; ++i) st_u8(rdram, to + i, i < n ? ld_u8(rdram, c + 2 + i) : 0);
    st_u32(rdram, LevelStream::cursor, c + 2 + n + (n & 1));
    ctx->r[vesk::reg::v0] = g_fail == type ? 0 : 1;
}
void read_f32_field(uint8_t* rdram, CpuContext* ctx) { take(rdram, ctx, "f32"); }
void read_s32_field(uint8_t* rdram, CpuContext* ctx) { take(rdram, ctx, "s32"); }
void read_flag_field(uint8_t* rdram, CpuContext* ctx) { take(rdram, ctx, "flag"); }

class DeployingClassTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        g_fail.clear();
        c = make_craft(1);
        node = read_u32(c + GameObj::node);
        cls = read_u32(c + GameObj::class_info);
        write_f32(cls + D::class_turn_rate, 1.5f);
        write_f32(cls + D::class_turn_rate + 4, 2.5f);
        write_f32(cls + D::class_turn_rate + 8, 3.5f);
        write_f32(D::timer_start, 0.125f);
    }
    // A part node (kind 0x41) with its letter and no links.
    uint32_t part(uint32_t i, char letter, int32_t kind = D::part_kind) {
        const uint32_t n = node_at(i);
        for (uint32_t off = 0; off < 0x80; off += 4) write_u32(n + off, 0);
        st_s32(rdram, n + SceneNode::kind, kind);
        write_u8(n + D::part_letter, static_cast<uint8_t>(letter));
        return n;
    }
    void write_s32(uint32_t at, int32_t v) { write_u32(at, static_cast<uint32_t>(v)); }
    void link(uint32_t n, uint32_t child, uint32_t next) {
        write_u32(n + SceneNode::first_child, child);
        write_u32(n + SceneNode::next_sibling, next);
    }
    void construct() {
        fakes.record(ovl1_func_80187630, "driven", 3);
        EXPECT_EQ(run(ovl1_func_80192550, {c, node, cls}), c);
    }
    uint32_t c = 0, node = 0, cls = 0;
};

TEST_F(DeployingClassTest, ConstructorSetsFieldsOnAModelWithNoParts) {
    for (uint32_t off = 0x220; off < 0x284; off += 4) write_u32(c + off, 0xDEAD);
    write_u32(c + Craft::mode, 3);
    construct();
    EXPECT_EQ(fakes.calls({"driven"}), std::vector<std::string>{call_text("driven", {c, node, cls})});
    EXPECT_EQ(read_u32(c + GameObj::vtable), D::vtable_address);
    EXPECT_EQ(read_s32(c + Craft::mode), 0);
    EXPECT_EQ(read_s32(c + D::toggle), 0);
    EXPECT_F32_BITS(read_f32(c + D::timer), 0.125f);
    EXPECT_F32_BITS(read_f32(c + D::turn_rate), 1.5f);
    EXPECT_F32_BITS(read_f32(c + D::deploy_time), 2.5f);
    EXPECT_F32_BITS(read_f32(c + D::undeploy_time), 3.5f);
    EXPECT_EQ(read_u32(c + D::turret), 0u);
    EXPECT_EQ(read_s32(c + D::barrel_count), 0);
    EXPECT_EQ(read_s32(c + D::at_rest), 1);
    EXPECT_F32_BITS(read_f32(c + D::last_turn), 0.0f);
    // no barrels: the mount pose is the driven craft's
    fakes.record(ovl1_func_80189974, "driven_pose", 2);
    run(ovl1_func_801923B8, {c, vesk::f32_to_bits(0.5f)});
    EXPECT_EQ(fakes.calls({"driven_pose"}), std::vector<std::string>{call_text("driven_pose", {c, vesk::f32_to_bits(0.5f)})});
}

// Depth-first pre-order over the whole tree: the last turret met stays, barrels
// in the order met, a fifth barrel ignored, other letters and kinds skipped.
TEST_F(DeployingClassTest, PartSearchTwoTurretsAndAFifthBarrel) {
    const uint32_t y1 = part(10, 'Y'), b1 = part(11, 'x'), b2 = part(12, 'X'), y2 = part(13, 'y');
    const uint32_t q = part(14, 'q'), wrong_kind = part(15, 'X', 2), b3 = part(16, 'x'), b4 = part(17, 'X');
    const uint32_t b5 = part(18, 'x'), deep = part(19, 'Z');
    write_u32(node + SceneNode::first_child, y1);
    link(y1, b1, b2);
    link(b2, y2, q);
    link(q, wrong_kind, b3);
    link(b3, 0, b4);
    link(b4, deep, b5);
    construct();
    EXPECT_EQ(read_u32(c + D::turret), y2);
    EXPECT_EQ(read_s32(c + D::barrel_count), 4);
    const uint32_t want[] = {b1, b2, b3, b4};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(c + D::barrels + 4 * i), want[i]) << i;
    EXPECT_EQ(read_s32(c + D::at_rest), 1);
    (void)b5;
}

TEST_F(DeployingClassTest, PartSearchStartsWithTheRootAndItsSiblings) {
    // the chain starts at the root itself: a root part and a part beside it count
    st_s32(rdram, node + SceneNode::kind, D::part_kind);
    write_u8(node + D::part_letter, 'y');
    const uint32_t beside = part(10, 'X'), child = part(11, 'x');
    write_u32(node + SceneNode::next_sibling, beside);
    write_u32(node + SceneNode::first_child, child);
    construct();
    EXPECT_EQ(read_u32(c + D::turret), node);
    EXPECT_EQ(read_s32(c + D::barrel_count), 2);
    EXPECT_EQ(read_u32(c + D::barrels), child);
    EXPECT_EQ(read_u32(c + D::barrels + 4), beside);
}

TEST_F(DeployingClassTest, LoadingResetsStateAndRates) {
    fakes.replace(ovl1_func_80198120, read_f32_field);
    fakes.replace(ovl1_func_80198260, read_s32_field);
    fakes.replace(ovl1_func_80198238, read_flag_field);
    fakes.record(ovl1_func_80189B88, "driven_load", 2, 1);
    for (int32_t driven : {1, 0}) {
        SCOPED_TRACE(driven);
        fakes.set_result("driven_load", driven);
        LevelStream s;
        s.f32(9.0f).f32(8.0f).f32(7.0f).f32(6.0f).s32(2).f32(0.75f).s32(1);
        s.write(rdram, 0x80300000);
        fakes.clear_calls();
        EXPECT_EQ(run(ovl1_func_80190A30, {c, 0x80300000}), static_cast<uint32_t>(driven));
        const std::vector<std::string> types = {"f32", "f32", "f32", "f32", "s32", "f32", "flag"};
        std::vector<std::string> got = fakes.calls({"f32", "s32", "flag"});
        EXPECT_EQ(got, types);
        EXPECT_EQ(fakes.calls({"driven_load"}), std::vector<std::string>{call_text("driven_load", {c, 0x80300000})});
        EXPECT_F32_BITS(read_f32(c + D::turn_rate), 1.5f);
        EXPECT_F32_BITS(read_f32(c + D::deploy_time), 2.5f);
        EXPECT_F32_BITS(read_f32(c + D::undeploy_time), 3.5f);
        EXPECT_F32_BITS(read_f32(c + D::timer), 0.75f); // the one value kept
        EXPECT_EQ(read_s32(c + Craft::mode), 0);
        EXPECT_EQ(read_u32(LevelStream::cursor), 0x80300000u + 7 * 6);
    }
}

TEST_F(DeployingClassTest, LoadingStopsAtAFailingField) {
    fakes.replace(ovl1_func_80198120, read_f32_field);
    fakes.replace(ovl1_func_80198260, read_s32_field);
    fakes.replace(ovl1_func_80198238, read_flag_field);
    fakes.record(ovl1_func_80189B88, "driven_load", 2, 1);
    for (const char* failing : {"f32", "s32", "flag"}) {
        SCOPED_TRACE(failing);
        g_fail = failing;
        LevelStream s;
        s.f32(9.0f).f32(8.0f).f32(7.0f).f32(6.0f).s32(2).f32(0.75f).s32(1);
        s.write(rdram, 0x80300000);
        fakes.clear_calls();
        EXPECT_EQ(run(ovl1_func_80190A30, {c, 0x80300000}), 0u);
        const size_t reads = std::string(failing) == "f32" ? 1 : std::string(failing) == "s32" ? 5 : 7;
        EXPECT_EQ(fakes.calls({"f32", "s32", "flag"}).size(), reads);
        EXPECT_TRUE(fakes.calls({"driven_load"}).empty());
        EXPECT_EQ(read_s32(c + Craft::mode), 0);
    }
}

TEST_F(DeployingClassTest, CommandListOffersDeployOnlyWhileMobile) {
    const uint32_t team = TeamRec::of(0);
    for (uint32_t i = 0; i < TeamRec::size; i += 4) write_u32(team + i, 0);
    write_u32(c + GameObj::team_rec, team);
    const uint32_t u3 = make_craft(4), far = make_craft(5);
    write_u32(u3 + GameObj::command_enable, 2);
    struct C {
        int32_t state;
        bool service;
        uint32_t far_slot;
        int32_t selected;
        uint32_t want_mask;
        int32_t want_selected;
    };
    const C cases[] = {
        {0, false, 0, -1, 0x087, -1},
        {1, false, 0, 7, 0x007, 7}, // entry 7 disabled, the selection on the same code kept
        {2, false, 0, -1, 0x007, -1},
        {3, false, 0, -1, 0x007, -1},
        {0, true, 0, 3, 0x0E7, 3},  // a service unit: repair and rearm
        {0, false, 0x3C, -1, 0x087, -1}, // repair and rearm units elsewhere are not asked
        {0, false, 0x41, -1, 0x087, -1},
        {2, false, 0x46, -1, 0x407, -1}, // a carrier slot held
    };
    for (const C& q : cases) {
        SCOPED_TRACE(q.state);
        for (uint32_t i = 0; i < TeamRec::slot_count; ++i) write_u32(team + 4 * i, 0);
        write_u32(team + 12, q.service ? u3 : 0);
        if (q.far_slot) write_u32(team + 4 * q.far_slot, far);
        write_u32(c + Craft::mode, static_cast<uint32_t>(q.state));
        write_u32(c + GameObj::weapons, 0x80470000);
        write_u32(c + GameObj::hp, 5);
        write_u32(c + GameObj::hp_max, 10);
        write_u32(c + GameObj::ammo, 3);
        write_u32(c + GameObj::ammo_max, 4);
        const uint32_t before[11] = {1, 2, 0xA, 0, 7, 5, 6, 4, 0, 0, 8};
        for (uint32_t i = 0; i < 11; ++i) write_u32(c + GameObj::commands + 4 * i, before[i]);
        write_u32(c + GameObj::command_selected, static_cast<uint32_t>(q.selected));
        write_u32(c + GameObj::command_enable, 0xFFFF);
        run(ovl1_func_80191EEC, {c});
        for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(read_u32(c + GameObj::commands + 4 * i), before[i]) << i;
        EXPECT_EQ(read_u32(c + GameObj::command_enable), q.want_mask | 0xF800);
        EXPECT_EQ(read_s32(c + GameObj::command_selected), q.want_selected);
    }
}

TEST_F(DeployingClassTest, PointedObjectCommand) {
    const uint32_t other = make_craft(2);
    const uint32_t ocls = read_u32(other + GameObj::class_info);
    fakes.record(ovl1_func_80170240, "allied", 2);
    const uint32_t codes[11] = {1, 2, 0xA, 0, 7, 5, 6, 4, 0, 0, 8};
    for (uint32_t i = 0; i < 11; ++i) write_u32(c + GameObj::commands + 4 * i, codes[i]);
    struct R {
        const char* name;
        int32_t sel;
        bool none, self;
        uint8_t cat;
        int32_t type, allied;
        uint32_t want;
    };
    const R rows[] = {
        {"nothing pointed at", 0, true, false, 0x15, 3, 1, 0},
        {"no selection", -1, false, false, 0x15, 3, 1, 0},
        {"selection past the list", 11, false, false, 0x15, 3, 1, 0},
        {"command 2 selected", 1, false, false, 0x15, 3, 1, 0},
        {"itself", 0, false, true, 0x15, 3, 1, 0},
        {"category 0x16", 0, false, false, 0x16, 3, 1, 0},
        {"category 0x26", 0, false, false, 0x26, 1, 1, 0},
        {"type 3, hostile", 0, false, false, 0x15, 3, 0, 3},
        {"type 1, hostile", 0, false, false, 0x15, 1, 0, 0},
        {"type 1, allied", 0, false, false, 0x15, 1, 1, 5},
        {"type 6, allied", 0, false, false, 0x15, 6, 1, 5},
        {"type 2, allied", 0, false, false, 0x15, 2, 1, 0xF},
        {"type 2, hostile", 0, false, false, 0x15, 2, 0, 0},
    };
    for (const R& r : rows) {
        write_u32(c + GameObj::command_selected, static_cast<uint32_t>(r.sel));
        write_u8(ocls + ObjClassInfo::category, r.cat);
        st_s32(rdram, ocls + ObjClassInfo::group, r.type);
        fakes.set_result("allied", r.allied);
        const uint32_t pointed = r.none ? 0 : r.self ? c : other;
        EXPECT_EQ(run(ovl1_func_801922B0, {c, pointed}), r.want) << r.name;
    }
}

TEST_F(DeployingClassTest, RequestFourIsTheDeployOrder) {
    fakes.record(ovl1_func_8016FD64, "bare", 2);
    fakes.record(ovl1_func_801871D0, "base", 2, 7);
    EXPECT_EQ(run(ovl1_func_80192380, {c, 4}), 1u);
    EXPECT_EQ(run(ovl1_func_80192380, {c, 2}), 7u);
    EXPECT_EQ(run(ovl1_func_80192380, {c, 0xF}), 7u);
    EXPECT_EQ(fakes.calls({"bare", "base"}), (std::vector<std::string>{call_text("bare", {c, 8}), call_text("base", {c, 2}),
                                                                        call_text("base", {c, 0xF})}));
}

// With barrel parts every used mount takes the identity rotation and keeps its position.
TEST_F(DeployingClassTest, MountPoseWithBarrels) {
    fakes.record(ovl1_func_80189974, "driven_pose", 2);
    const uint32_t set = 0x80499000, w0 = 0x80499100, w1 = 0x80499200, w2 = 0x80499300;
    const uint32_t n0 = part(30, 'm'), n1 = part(31, 'm'), n2 = part(32, 'm');
    for (uint32_t off = 0; off < WeaponSlotSet::size; off += 4) write_u32(set + off, 0);
    for (uint32_t k = 0; k < 12; ++k) {
        write_f32(n0 + SceneNode::local + 4 * k, 7.0f);
        write_f32(n1 + SceneNode::local + 4 * k, 7.0f);
        write_f32(n2 + SceneNode::local + 4 * k, 7.0f);
    }
    write_u32(w0 + 8, n0), write_u32(w1 + 8, n1), write_u32(w2 + 8, n2);
    write_u32(set + WeaponSlotSet::weapons, w0);
    write_u32(set + WeaponSlotSet::weapons + 4, w1); // used bit clear
    write_u32(set + WeaponSlotSet::weapons + 16, w2);
    write_u32(set + WeaponSlotSet::fitted, 0x1u | 0x4u | 0x10u); // slot 2 used without a record
    write_u32(c + GameObj::weapons, set);
    write_s32(c + D::barrel_count, 1);
    for (uint32_t k = 0; k < 12; ++k) write_f32(0x80058738 + 4 * k, (k % 4) == 0 && k < 9 ? 1.0f : 0.0f);
    run(ovl1_func_801923B8, {c, 0});
    EXPECT_TRUE(fakes.calls({"driven_pose"}).empty());
    for (uint32_t n : {n0, n2}) {
        for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(read_u32(n + SceneNode::local + 4 * k), read_u32(0x80058738 + 4 * k)) << k;
        for (uint32_t k = 9; k < 12; ++k) EXPECT_EQ(read_f32(n + SceneNode::local + 4 * k), 7.0f);
    }
    for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(read_f32(n1 + SceneNode::local + 4 * k), 7.0f);
}

TEST_F(DeployingClassTest, TuningScaleOccupancyAndDestructor) {
    fakes.record(ovl1_func_80189A98, "driven_scale", 2);
    write_f32(c + D::deploy_time, 4.0f);
    write_f32(c + D::undeploy_time, 5.0f);
    run(ovl1_func_801924BC, {c, vesk::f32_to_bits(0.5f)});
    EXPECT_EQ(fakes.calls({"driven_scale"}), std::vector<std::string>{call_text("driven_scale", {c, vesk::f32_to_bits(0.5f)})});
    EXPECT_F32_BITS(read_f32(c + D::turn_rate), 0.5f * 1.5f);
    EXPECT_F32_BITS(read_f32(c + D::deploy_time), 4.0f);
    EXPECT_F32_BITS(read_f32(c + D::undeploy_time), 5.0f);

    struct O { int32_t state; int16_t crew; uint32_t want; };
    for (const O& q : {O{0, 0, 0}, O{0, 3, 1}, O{1, -1, 1}, O{2, 3, 0}, O{3, 1, 1}, O{3, 0, 0}}) {
        write_u32(c + Craft::mode, static_cast<uint32_t>(q.state));
        st_s16(rdram, c + GameObj::crew, q.crew);
        EXPECT_EQ(run(ovl1_func_80192790, {c}), q.want) << q.state << " " << q.crew;
    }

    fakes.record(ovl1_func_80189BA4, "driven_dtor", 2);
    fakes.record(ovl1_func_801703C4, "delete", 1);
    write_u32(c + GameObj::vtable, 0);
    run(ovl1_func_801924FC, {c, 0});
    EXPECT_EQ(read_u32(c + GameObj::vtable), D::vtable_address);
    run(ovl1_func_801924FC, {c, 1});
    EXPECT_EQ(fakes.calls({"driven_dtor", "delete"}),
              (std::vector<std::string>{call_text("driven_dtor", {c, 0}), call_text("driven_dtor", {c, 0}), call_text("delete", {c})}));
}

} // namespace
} // namespace crafttest
