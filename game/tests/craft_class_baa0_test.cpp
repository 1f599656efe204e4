#include "craft_harness.h"

#include "records/hud.h"
#include "records/mission.h"

namespace crafttest {
namespace {

class SpecialOrderTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        c = make_craft(1);
        node = read_u32(c + GameObj::node);
        cls = read_u32(c + GameObj::class_info);
    }
    uint32_t c = 0, node = 0, cls = 0;
};

TEST_F(SpecialOrderTest, ConstructorCopiesTheClassValues) {
    fakes.record(ovl1_func_80187630, "drivenctor", 3);
    write_f32(cls + 0x150, 1.5f);
    write_f32(cls + 0x154, -2.25f);
    write_u32(cls + 0x158, 0x7FC00001); // a NaN travels as its bits
    write_u32(c + 0x22C, 0xA5A5A5A5);
    EXPECT_EQ(run(ovl1_func_8018A648, {c, node, cls}), c);
    EXPECT_EQ(read_u32(c + GameObj::vtable), SpecialOrderCraft::vtable_address);
    EXPECT_F32_BITS(read_f32(c + 0x220), 1.5f);
    EXPECT_F32_BITS(read_f32(c + 0x224), -2.25f);
    EXPECT_EQ(read_u32(c + 0x228), 0x7FC00001u);
    EXPECT_EQ(read_u32(c + 0x22C), 0xA5A5A5A5u);
    EXPECT_EQ(fakes.calls({"drivenctor"}), std::vector<std::string>{call_text("drivenctor", {c, node, cls})});
}

TEST_F(SpecialOrderTest, DestructorDeletesTheControllerFirst) {
    fakes.record(ovl1_func_80189BA4, "drivendtor", 2);
    fakes.record(ovl1_func_801703C4, "delete", 1);
    const uint32_t ctl = 0x80478000;
    write_u32(ctl + 4, logging_vtable(3));
    struct C { bool controller; uint32_t flags; std::vector<std::string> want; };
    const C cases[] = {
        {true, 1, {call_text("v1", {ctl, 3}), call_text("drivendtor", {c, 0}), call_text("delete", {c})}},
        {true, 0, {call_text("v1", {ctl, 3}), call_text("drivendtor", {c, 0})}},
        {false, 3, {call_text("drivendtor", {c, 0}), call_text("delete", {c})}},
    };
    for (const C& q : cases) {
        fakes.clear_calls();
        write_u32(c + GameObj::vtable, 0);
        write_u32(c + GameObj::controller, q.controller ? ctl : 0);
        run(ovl1_func_8018A5D0, {c, q.flags});
        EXPECT_EQ(fakes.calls({"v1", "drivendtor", "delete"}), q.want) << q.flags;
        EXPECT_EQ(read_u32(c + GameObj::vtable), SpecialOrderCraft::vtable_address);
    }
}

TEST_F(SpecialOrderTest, CommandList) {
    const uint32_t team = TeamRec::of(0);
    for (uint32_t i = 0; i < TeamRec::size; i += 4) write_u32(team + i, 0);
    write_u32(c + GameObj::team_rec, team);
    const uint32_t u1 = make_craft(2), u0 = make_craft(3), u3 = make_craft(4);
    struct C {
        const char* name;
        bool mounts;
        int32_t hp, ammo;
        uint32_t u0_role;
        bool svc;
        int32_t u1_says;
        uint32_t far_slot;
        uint32_t want_mask;
    };
    const C cases[] = {
        {"armed", true, 10, 4, 0, false, 0, 0, 0x00F},
        {"no mount record", false, 10, 4, 0, false, 0, 0, 0x00F},
        {"role-4 unit", false, 10, 4, 4, false, 0, 0, 0x01F},
        {"damaged, a service unit", false, 5, 3, 0, true, 0, 0, 0x06F},
        {"damaged, no service unit", false, 5, 3, 0, false, 0, 0, 0x00F},
        {"damaged, a repair unit", false, 5, 3, 0, false, 0, 0x40, 0x02F},
        {"short of ammunition, a rearm unit", false, 5, 3, 0, false, 0, 0x41, 0x04F},
        {"slot-1 unit answering 1", false, 10, 4, 0, false, 1, 0, 0x40F},
        {"slot-1 unit answering 2", false, 10, 4, 0, false, 2, 0, 0x00F},
        {"a carrier slot held", false, 10, 4, 0, false, 0, 0x46, 0x40F},
    };
    for (const C& q : cases) {
        for (uint32_t i = 0x3C; i <= 0x4A; ++i) write_u32(team + 4 * i, 0);
        if (q.far_slot) write_u32(team + 4 * q.far_slot, u1);
        write_u32(c + GameObj::weapons, q.mounts ? 0x80470000 : 0);
        write_u32(c + GameObj::hp, static_cast<uint32_t>(q.hp));
        write_u32(c + GameObj::hp_max, 10);
        write_u32(c + GameObj::ammo, static_cast<uint32_t>(q.ammo));
        write_u32(c + GameObj::ammo_max, 4);
        write_u32(team + 0, q.u0_role ? u0 : 0);
        st_s32(rdram, read_u32(u0 + GameObj::class_info) + ObjClassInfo::group, static_cast<int32_t>(q.u0_role));
        write_u32(team + 12, q.svc ? u3 : 0);
        write_u32(u3 + GameObj::command_enable, 2);
        write_u32(team + 4, q.u1_says ? u1 : 0);
        slot_answers().v0[Craft::slot_deployed] = static_cast<uint32_t>(q.u1_says);
        write_u32(c + GameObj::command_selected, 0xFFFFFFFF);
        write_u32(c + GameObj::command_enable, 0xFFFF);
        run(ovl1_func_8018A1B0, {c});
        const uint32_t codes[11] = {1, 2, 0xA, 0xF, 7, 5, 6, 0, 0, 0, 8};
        for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(read_u32(c + GameObj::commands + 4 * i), codes[i]) << q.name << i;
        EXPECT_EQ(read_u32(c + GameObj::command_enable), q.want_mask | 0xF800) << q.name;
    }
}

TEST_F(SpecialOrderTest, CommandListDropsASelectionOnTheOldEntry3) {
    write_u32(c + GameObj::team_rec, 0);
    write_u32(c + GameObj::commands + 12, 0xE);
    write_u32(c + GameObj::command_selected, 3);
    run(ovl1_func_8018A1B0, {c});
    EXPECT_EQ(read_s32(c + GameObj::command_selected), -1);
    write_u32(c + GameObj::command_selected, 3);
    run(ovl1_func_8018A1B0, {c});
    EXPECT_EQ(read_s32(c + GameObj::command_selected), 3);
}

TEST_F(SpecialOrderTest, RequestHandler) {
    const uint32_t player = make_craft(2);
    write_u32(ObjPool::player, player);
    fakes.record(ovl1_func_8016FCC0, "aimed", 3);
    fakes.record(ovl1_func_8016FD64, "bare", 2);
    for (uint32_t ctl : {0u, 0x80478000u}) {
        fakes.clear_calls();
        write_u32(c + GameObj::controller, ctl);
        EXPECT_EQ(run(ovl1_func_8018A598, {c, 0xF}), 1u);
        EXPECT_EQ(fakes.calls({"aimed", "bare"}), std::vector<std::string>{call_text("bare", {c, 0x1A})});
    }
    for (uint32_t request : {2u, 5u, 9u, 0xEu}) {
        fakes.clear_calls();
        const uint32_t base = run(ovl1_func_801871D0, {c, request});
        const auto base_calls = fakes.calls({"aimed", "bare"});
        fakes.clear_calls();
        EXPECT_EQ(run(ovl1_func_8018A598, {c, request}), base) << request;
        EXPECT_EQ(fakes.calls({"aimed", "bare"}), base_calls) << request;
    }
    fakes.clear_calls();
    run(ovl1_func_8018A598, {c, 2});
    EXPECT_EQ(fakes.calls({"aimed"}), std::vector<std::string>{call_text("aimed", {c, 5, player})});
    // What the base answers comes through: request 1 answers 0, the others 1.
    const std::pair<uint32_t, uint32_t> answers[] = {{1, 0}, {2, 1}, {3, 1}, {4, 1}, {9, 1}, {0xE, 1}};
    for (const auto& [request, want] : answers) {
        set_args({c, request});
        ctx.r[vesk::reg::v0] = static_cast<int32_t>(c);
        call(ovl1_func_8018A598);
        EXPECT_EQ(result_u32(), want) << request;
    }
}

// The command HUD asks a selected craft through its entry +0x70 whether it is
// done with a command: for command 1 this craft is not, so the selection stays.
TEST_F(SpecialOrderTest, CommandOneIsNotAcceptedBySelectedCraft) {
    fakes.record(ovl1_func_8016FCC0, "aimed", 3);
    fakes.record(ovl1_func_8016FD64, "bare", 2);
    const uint32_t v = 0x80477000;
    for (uint32_t k = 0; k < 48; ++k) {
        write_u32(v + 8 * k, read_u32(craft_vtable + 8 * k));
        write_u32(v + 8 * k + 4, read_u32(craft_vtable + 8 * k + 4));
    }
    vesk::add_function_address(0x8018A598, ovl1_func_8018A598); // as the module's table has it
    set_slot(v, 14, 0x8018A598);                                  // entry +0x70
    write_u32(c + GameObj::vtable, v);
    slot_answers().v0[17] = 1; // entry +0x88: may be selected
    const uint32_t hud = CommandHud::at;
    write_u32(hud + CommandHud::count, 0);
    run(ovl1_func_80160624, {hud, c});
    ASSERT_EQ(read_u32(hud + CommandHud::count), 1u);
    const std::pair<uint32_t, uint32_t> answers[] = {{1, 0}, {2, 1}, {3, 1}, {0xF, 1}};
    for (const auto& [command, want] : answers) EXPECT_EQ(run(ovl1_func_8016027C, {hud, command}), want) << command;
}

} // namespace
} // namespace crafttest
