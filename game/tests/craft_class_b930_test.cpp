#include "craft_harness.h"

namespace crafttest {
namespace {

class AssaultDeployingTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        c = make_craft(1);
        node = read_u32(c + GameObj::node);
        cls = read_u32(c + GameObj::class_info);
    }
    uint32_t c = 0, node = 0, cls = 0;
};

TEST_F(AssaultDeployingTest, LifecycleRunsTheDeployingCraftsRoutines) {
    fakes.record(ovl1_func_80192550, "deployctor", 3);
    fakes.record(ovl1_func_801924FC, "deploydtor", 2);
    fakes.record(ovl1_func_80190A30, "deployload", 2, 1);
    fakes.record(ovl1_func_801703C4, "delete", 1);
    EXPECT_EQ(run(ovl1_func_8018A134, {c, node, cls}), c);
    EXPECT_EQ(read_u32(c + GameObj::vtable), AssaultDeployingCraft::vtable_address);
    EXPECT_EQ(run(ovl1_func_8018A118, {c, 0x80470000}), 1u);
    fakes.set_result("deployload", 0);
    EXPECT_EQ(run(ovl1_func_8018A118, {c, 0x80470000}), 0u);
    run(ovl1_func_8018A168, {c, 0});
    run(ovl1_func_8018A168, {c, 1});
    const std::vector<std::string> want = {
        call_text("deployctor", {c, node, cls}), call_text("deployload", {c, 0x80470000}),
        call_text("deployload", {c, 0x80470000}), call_text("deploydtor", {c, 0}),
        call_text("deploydtor", {c, 0}),          call_text("delete", {c}),
    };
    EXPECT_EQ(fakes.calls({"deployctor", "deployload", "deploydtor", "delete"}), want);
}

TEST_F(AssaultDeployingTest, CommandList) {
    const uint32_t team = TeamRec::of(0);
    for (uint32_t i = 0; i < TeamRec::size; i += 4) write_u32(team + i, 0);
    write_u32(c + GameObj::team_rec, team);
    const uint32_t u1 = make_craft(2), u0 = make_craft(3), u3 = make_craft(4);
    struct C {
        const char* name;
        int32_t state;
        bool mounts;
        int32_t hp;
        uint32_t u0_role;
        bool svc;
        int32_t u1_says;
        uint32_t far_slot; // a unit in this team slot, 0 none
        uint32_t want_mask;
    };
    const C cases[] = {
        {"mobile, armed", 0, true, 10, 0, false, 0, 0, 0x087},
        {"deploying", 1, true, 10, 0, false, 0, 0, 0x007},
        {"deployed, armed", 2, true, 10, 0, false, 0, 0, 0x00F},
        {"deployed, no mount record", 2, false, 10, 0, false, 0, 0, 0x007},
        {"undeploying", 3, true, 10, 0, false, 0, 0, 0x007},
        {"damaged, a service unit and a role-4 unit", 2, true, 5, 4, true, 0, 0, 0x07F},
        {"full hit points, a service unit", 2, true, 10, 4, true, 0, 0, 0x05F},
        {"damaged, repair units ignored", 2, true, 5, 0, false, 0, 0x3C, 0x00F},
        {"rearm units ignored", 2, true, 10, 0, false, 0, 0x41, 0x00F},
        {"slot-1 unit answering 1", 3, true, 10, 0, false, 1, 0, 0x407},
        {"slot-1 unit answering 2", 3, true, 10, 0, false, 2, 0, 0x007},
        {"a carrier slot held", 3, true, 10, 0, false, 0, 0x4A, 0x407},
    };
    for (const C& q : cases) {
        for (uint32_t i = 0x3C; i <= 0x4A; ++i) write_u32(team + 4 * i, 0);
        if (q.far_slot) write_u32(team + 4 * q.far_slot, u1);
        write_u32(c + Craft::mode, static_cast<uint32_t>(q.state));
        write_u32(c + GameObj::weapons, q.mounts ? 0x80470000 : 0);
        write_u32(c + GameObj::hp, static_cast<uint32_t>(q.hp));
        write_u32(c + GameObj::hp_max, 10);
        write_u32(c + GameObj::ammo, 3);
        write_u32(c + GameObj::ammo_max, 4);
        write_u32(team + 0, q.u0_role ? u0 : 0);
        st_s32(rdram, read_u32(u0 + GameObj::class_info) + ObjClassInfo::group, static_cast<int32_t>(q.u0_role));
        write_u32(team + 12, q.svc ? u3 : 0);
        write_u32(u3 + GameObj::command_enable, 2);
        write_u32(team + 4, q.u1_says ? u1 : 0);
        slot_answers().v0[Craft::slot_deployed] = static_cast<uint32_t>(q.u1_says);
        write_u32(c + GameObj::command_selected, 0xFFFFFFFF);
        write_u32(c + GameObj::command_enable, 0xFFFF);
        run(ovl1_func_80189D2C, {c});
        const uint32_t codes[11] = {1, 2, 0xA, 0xE, 7, 5, 6, 4, 0, 0, 8};
        for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(read_u32(c + GameObj::commands + 4 * i), codes[i]) << q.name << i;
        EXPECT_EQ(read_u32(c + GameObj::command_enable), q.want_mask | 0xF800) << q.name;
    }
}

TEST_F(AssaultDeployingTest, CommandListWithoutTeamAndChangedSelection) {
    write_u32(c + GameObj::team_rec, 0);
    write_u32(c + Craft::mode, 2);
    write_u32(c + GameObj::weapons, 0x80470000);
    write_u32(c + GameObj::hp, 1);
    write_u32(c + GameObj::hp_max, 10);
    write_u32(c + GameObj::commands + 4 * 7, 0);
    write_u32(c + GameObj::command_selected, 7); // entry 7 becomes code 4
    write_u32(c + GameObj::command_enable, 0);
    run(ovl1_func_80189D2C, {c});
    EXPECT_EQ(read_u32(c + GameObj::command_enable), 0x00Fu);
    EXPECT_EQ(read_s32(c + GameObj::command_selected), -1);
}

// The pointed-at object's command: (selection, same object, category, type, hostile, allied) -> code.
TEST_F(AssaultDeployingTest, PointedObjectCommand) {
    const uint32_t other = make_craft(2);
    const uint32_t ocls = read_u32(other + GameObj::class_info);
    fakes.record(ovl1_func_801701E0, "hostile", 2);
    fakes.record(ovl1_func_80170240, "allied", 2);
    const uint32_t codes[11] = {1, 2, 0xA, 0xE, 7, 5, 6, 4, 0, 0, 8};
    for (uint32_t i = 0; i < 11; ++i) write_u32(c + GameObj::commands + 4 * i, codes[i]);
    struct R {
        const char* name;
        int32_t sel;
        bool self;
        uint8_t cat;
        int32_t type;
        int32_t hostile, allied;
        uint32_t want;
    };
    const R rows[] = {
        {"no selection, hostile tank", -1, false, 0x15, 2, 1, 0, 4},
        {"no selection, friendly", -1, false, 0x15, 2, 0, 1, 0},
        {"no selection, category 0x16", -1, false, 0x16, 2, 1, 0, 0},
        {"no selection, category 0x26", -1, false, 0x26, 2, 1, 0, 0},
        {"selection on a code-0 entry", 8, false, 0x15, 2, 1, 0, 4},
        {"selection out of range", 11, false, 0x15, 2, 1, 0, 4},
        {"no selection, itself and hostile", -1, true, 0x15, 2, 1, 0, 4},
        {"command 1, itself", 0, true, 0x15, 3, 0, 1, 0},
        {"command 1, category 0x16", 0, false, 0x16, 3, 0, 1, 0},
        {"command 1, category 0x26", 0, false, 0x26, 1, 0, 1, 0},
        {"command 1, type 3", 0, false, 0x15, 3, 1, 0, 3},
        {"command 1, not allied", 0, false, 0x15, 1, 1, 0, 0},
        {"command 1, allied type 1", 0, false, 0x15, 1, 0, 1, 5},
        {"command 1, allied type 6", 0, false, 0x15, 6, 0, 1, 5},
        {"command 1, allied type 2", 0, false, 0x15, 2, 0, 1, 0xF},
        {"command 1, allied answering 2", 0, false, 0x15, 2, 0, 2, 0xF},
        {"command 2", 1, false, 0x15, 2, 1, 1, 0},
        {"command 4", 7, false, 0x15, 2, 1, 1, 0},
    };
    for (const R& r : rows) {
        write_u32(c + GameObj::command_selected, static_cast<uint32_t>(r.sel));
        st_u8(rdram, ocls + ObjClassInfo::category, r.cat);
        st_s32(rdram, ocls + ObjClassInfo::group, r.type);
        st_u8(rdram, cls + ObjClassInfo::category, r.cat);
        st_s32(rdram, cls + ObjClassInfo::group, r.type);
        fakes.set_result("hostile", r.hostile);
        fakes.set_result("allied", r.allied);
        EXPECT_EQ(run(ovl1_func_80189C20, {c, r.self ? c : other}), r.want) << r.name;
    }
    EXPECT_EQ(run(ovl1_func_80189C20, {c, 0}), 0u);
}

TEST_F(AssaultDeployingTest, PointedObjectAsksTheTeamTestsWithThisCraftFirst) {
    const uint32_t other = make_craft(2);
    fakes.record(ovl1_func_801701E0, "hostile", 2, 1);
    fakes.record(ovl1_func_80170240, "allied", 2, 1);
    write_u32(c + GameObj::command_selected, 0xFFFFFFFF);
    run(ovl1_func_80189C20, {c, other});
    write_u32(c + GameObj::commands, 1);
    write_u32(c + GameObj::command_selected, 0);
    run(ovl1_func_80189C20, {c, other});
    const std::vector<std::string> want = {call_text("hostile", {c, other}), call_text("allied", {c, other})};
    EXPECT_EQ(fakes.calls({"hostile", "allied"}), want);
}

} // namespace
} // namespace crafttest
