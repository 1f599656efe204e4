#include <map>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/mission.h"
#include "records/objects.h"

using ai_test::hex;
using ai_test::ScriptedStream;
using Lines = std::vector<std::string>;
using SC = StateController;

namespace {

constexpr uint32_t owner = 0x80468000;
constexpr uint32_t none = 0xFFFFFFFFu;

class AiStateControllerTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        fake(ovl1_func_801B4638, "root.ctor", 1, [](uint8_t* r, CpuContext* c) {
            const uint32_t o = vesk::gc::reg_u32(c, vesk::reg::a0);
            vesk::st_u32(r, o, 0);
            vesk::st_u32(r, o + 4, RegisteredObject::base_vtable);
        });
        fake(ovl1_func_801B4608, "root.dtor", 2);
        fake(ovl1_func_801B4600, "root.fixup", 1, {}, 1);
        fake(ovl1_func_801324B8, "list.add", 2);
        fake(ovl1_func_8013254C, "list.remove", 2);
        fake(ovl1_func_8016FFA4, "set_controller", 2);
        fake(ovl1_func_8016FDE0, "clear_order", 1);
        fake(ovl1_func_8016FE28, "promote", 1, [](uint8_t* r, CpuContext* c) {
            vesk::st_u32(r, vesk::gc::reg_u32(c, vesk::reg::a0) + GameObj::pending + OrderRec::command, 0);
        });
        fake(ovl1_func_801B4A70, "voice", 3);
        fake(ovl1_func_80170358, "resolve", 1, [this](uint8_t*, CpuContext* c) {
            auto it = objects.find(vesk::gc::reg_u32(c, vesk::reg::a0));
            vesk::gc::set_reg(c, vesk::reg::v0, it == objects.end() ? 0 : it->second);
        });
        fake(ovl1_func_80197F80, "remap", 1, [](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, vesk::gc::reg_u32(c, vesk::reg::a0) + 0x100);
        });
        fake(ovl1_func_8017BA04, "class_of", 1, {}, 0x8047A000);

        u = unit(0, 5);
        o = call_u32(func_8003C2A0, {SC::size});
        call_u32(ovl1_func_8014A970, {o});
        // The class's vtable where the game data keeps it, its slots fakes but for the base's own.
        const uint32_t fakes = fake_vtable("sc", 56);
        vt = SC::base_vtable;
        for (uint32_t k = 0; k < 56; ++k) set_slot(vt, k, slot_function(fakes, k));
        struct Real {
            uint32_t k, a;
            TranslatedFunction f;
        };
        for (auto [k, a, f] : {Real{6u, 0x8014A7ACu, &ovl1_func_8014A7AC}, Real{7u, 0x8014A884u, &ovl1_func_8014A884},
                               Real{8u, 0x80149210u, &ovl1_func_80149210}, Real{9u, 0x8014A70Cu, &ovl1_func_8014A70C},
                               Real{10u, 0x8014A704u, &ovl1_func_8014A704}}) {
            set_slot(vt, k, a);
            map(a, f);
        }
        call_u32(ovl1_func_8014A88C, {o, owner, u});
        take_trace();
    }
    uint32_t call_u32(vesk::gc::Callee f, std::initializer_list<vesk::gc::Arg> args) {
        return vesk::gc::call_u32(rdram, &ctx, f, args);
    }
    void frame() { call_u32(ovl1_func_8014A7AC, {o}); }
    Lines sc_lines() { return trace_of({"sc."}); }
    std::string sc(uint32_t k) { return "sc." + std::to_string(k) + " " + hex(o); }
    std::string voice(uint32_t code, uint32_t target = 0) { return "voice " + hex(u) + " " + hex(code) + " " + hex(target); }
    void pending(uint32_t command, uint32_t target = 0) {
        write_u32(u + GameObj::pending + OrderRec::command, command);
        write_u32(u + GameObj::pending + OrderRec::target, target);
    }

    std::map<uint32_t, uint32_t> objects;
    uint32_t u = 0, o = 0, vt = 0;
};

TEST_F(AiStateControllerTest, ConstructionAndAttach) {
    const uint32_t c = call_u32(func_8003C2A0, {SC::size});
    call_u32(ovl1_func_8014A970, {c});
    EXPECT_EQ(read_u32(c + 4), SC::base_vtable);
    const std::map<uint32_t, uint32_t> set = {{0x14, 1}, {0x18, 0}, {0x1C, 3}, {0x20, 0}, {0x24, 0}, {0x28, 0}, {0x30, 0},
                                              {0x34, 0}, {0x38, 0}, {0x3C, 0}, {0x40, 1}, {0x44, 0}, {0x4C, 1}};
    for (uint32_t off = 0x14; off < 0x60; off += 4) {
        auto it = set.find(off);
        EXPECT_EQ(read_u32(c + off), it == set.end() ? poison : it->second) << hex(off);
    }
    // Attach: the base's links, the unit at +0x30, then the start hook.
    set_slot(vt, 7, slot_function(fake_vtable("hook", 8), 7));
    take_trace();
    call_u32(ovl1_func_8014A88C, {c, owner, u});
    EXPECT_EQ(trace(), (Lines{"list.add " + hex(owner) + " " + hex(c), "set_controller " + hex(u) + " " + hex(c),
                              "hook.7 " + hex(c)}));
    EXPECT_EQ(read_u32(c + SC::unit), u);
    EXPECT_EQ(read_u32(c + UnitController::unit), u);
}

TEST_F(AiStateControllerTest, FirstUpdateEntersIdleAndRunsIt) {
    frame();
    EXPECT_EQ(trace(), (Lines{sc(SC::slot_enter(3)), "unit0.28 " + hex(u), "unit0.29 " + hex(u), sc(SC::slot_state_update(3))}));
    EXPECT_EQ(read_u32(o + SC::state), 3u);
    EXPECT_EQ(read_u32(o + SC::requested), 0u);
    EXPECT_EQ(read_u32(o + SC::check), 1u);
    EXPECT_EQ(read_u32(o + SC::check_before), 1u);
}

TEST_F(AiStateControllerTest, ARequestFromTheFirstEnterKeepsTheUpdate) {
    behave("sc.11", [this](uint8_t*, CpuContext*) { write_u32(o + SC::requested, 4); });
    frame();
    EXPECT_EQ(sc_lines(), (Lines{sc(11), sc(13)}));
    EXPECT_EQ(read_u32(o + SC::requested), 4u);
}

TEST_F(AiStateControllerTest, ARequestFromTheOrderEnterEndsTheFrame) {
    frame();
    take_trace();
    pending(2);
    behave("sc.11", [this](uint8_t*, CpuContext*) { write_u32(o + SC::requested, 5); });
    frame();
    EXPECT_EQ(trace(), (Lines{voice(21), sc(12), "promote " + hex(u), sc(11)}));
    EXPECT_EQ(read_u32(o + SC::state), 3u);
    EXPECT_EQ(read_u32(o + SC::requested), 5u);
    // The next frame carries the request out first.
    take_trace();
    frame();
    EXPECT_EQ(sc_lines(), (Lines{sc(12), sc(SC::slot_enter(5)), sc(SC::slot_state_update(5))}));
}

TEST_F(AiStateControllerTest, AVetoSkipsTheStateUpdate) {
    const uint32_t veto = fake_at("veto", 1, {}, 1);
    set_slot(vt, 10, veto);
    frame();
    EXPECT_EQ(trace(), (Lines{sc(11), "veto " + hex(o)}));
}

TEST_F(AiStateControllerTest, DispatchCoversStatesThreeToSeventeenOnly) {
    struct Case {
        int32_t state;
        bool runs;
    };
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{3, true}, Case{10, true}, Case{17, true},
                          Case{18, false}, Case{-1, false}}) {
        write_u32(o + SC::state, static_cast<uint32_t>(c.state));
        take_trace();
        call_u32(ovl1_func_80148D18, {o});
        call_u32(ovl1_func_80148E88, {o});
        call_u32(ovl1_func_80148FF8, {o});
        const Lines expected =
            c.runs ? Lines{sc(SC::slot_enter(c.state)), sc(SC::slot_exit(c.state)), sc(SC::slot_state_update(c.state))}
                   : Lines{};
        EXPECT_EQ(sc_lines(), expected) << c.state;
    }
    EXPECT_EQ(SC::slot_state_update(17), 55u);
}

TEST_F(AiStateControllerTest, VoiceOnlyWhenTheUnitCheckFalls) {
    write_u32(o + SC::state, 3);
    struct Frame {
        uint32_t slot28, slot29;
        std::string voice;
    };
    // Slot 28 answers the same twice in a frame when asked again.
    const Frame frames[] = {{0, 0, ""}, {1, 0, voice(22)}, {1, 0, ""}, {0, 1, ""}, {0, 0, ""}, {0, 1, voice(23)}, {0, 0, ""}};
    int k = 0;
    for (const Frame& f : frames) {
        set_result("unit0.28", f.slot28);
        set_result("unit0.29", f.slot29);
        take_trace();
        call_u32(ovl1_func_80148FF8, {o});
        EXPECT_EQ(trace_of({"voice"}), f.voice.empty() ? Lines{} : Lines{f.voice}) << "frame " << k;
        EXPECT_EQ(read_u32(o + SC::check_before), f.slot28 == 0 && f.slot29 == 0 ? 1u : 0u) << k;
        ++k;
    }
}

TEST_F(AiStateControllerTest, Slot29IsNotAskedWhenSlot28Answers) {
    write_u32(o + SC::state, 3);
    set_result("unit0.28", 1);
    call_u32(ovl1_func_80148FF8, {o});
    EXPECT_EQ(calls_of("unit0.29"), 0);
}

TEST_F(AiStateControllerTest, OrderTable) {
    struct Case {
        uint32_t command;
        int32_t state_before;
        uint32_t quiet, target;
        uint32_t requested, code, result;
        bool promoted;
    };
    const uint32_t player = 0x801CB000;
    write_u32(ObjPool::player, player);
    objects = {{0x1234, player}, {0x2345, 0x801CB298}};
    std::vector<Case> cases = {
        {0, 3, 0, 0, 0x77, none, 0, false},
        {1, 3, 0, 0, 0x77, 0, 0, true},  {1, 4, 0, 0, 0x77, 1, 0, true},  {1, 7, 0, 0, 0x77, 3, 0, true},
        {1, 8, 0, 0, 0x77, 2, 0, true},  {1, 15, 0, 0, 0x77, 3, 0, true}, {1, 5, 0, 0, 0x77, 9, 0, true},
        {1, 0, 0, 0, 0x77, 9, 0, true},  {1, 4, 1, 0, 0x77, 6, 0, true},
        {2, 3, 0, 0, 3, 21, 1, false},   {3, 3, 0, 0, 4, 10, 1, false},   {3, 3, 0, 0x2345, 4, 11, 1, false},
        {4, 3, 0, 0, 7, 14, 1, false},   {5, 3, 0, 0x1234, 8, 13, 1, false}, {5, 3, 0, 0x2345, 8, 12, 1, false},
        {5, 3, 0, 0, 8, 12, 1, false},   {6, 3, 1, 0, 3, none, 1, false}, {7, 3, 0, 0, 14, 21, 1, false},
        {10, 3, 0, 0, 10, 15, 1, false}, {11, 3, 0, 0, 11, 16, 1, false}, {15, 3, 0, 0, 9, 12, 1, false},
        {17, 3, 0, 0, 12, 17, 1, false}, {18, 3, 0, 0, 13, 18, 1, false}, {22, 3, 0, 0, 5, 10, 1, false},
        {23, 3, 0, 0, 6, 10, 1, false},  {24, 3, 0, 0, 3, none, 1, false}, {0x80000000, 3, 0, 0, 3, none, 1, false},
    };
    for (uint32_t c : {6u, 8u, 9u, 12u, 13u, 14u, 16u, 19u, 20u, 21u, 99u}) cases.push_back({c, 3, 0, 0, 3, none, 1, false});
    for (const Case& c : cases) {
        write_u32(o + SC::state, static_cast<uint32_t>(c.state_before));
        write_u32(o + SC::requested, 0x77);
        write_u32(u + GameObj::quiet_feedback, c.quiet);
        pending(c.command, c.target);
        take_trace();
        EXPECT_EQ(call_u32(ovl1_func_80149210, {o, c.command}), c.result) << c.command;
        EXPECT_EQ(read_u32(o + SC::requested), c.requested) << c.command << " " << c.state_before;
        Lines expected;
        if (c.code != none) expected.push_back(voice(c.code));
        if (c.promoted) expected.push_back("promote " + hex(u));
        EXPECT_EQ(trace_of({"voice", "promote"}), expected) << c.command << " " << c.state_before << " " << c.quiet;
    }
}

// Once the player's object is gone its word is 0: an order 5 without a target
// (what the escort pass hands out then) or with one that no longer resolves is
// not an order to follow the player.
TEST_F(AiStateControllerTest, Command5WithoutThePlayersObjectAnswers12) {
    const uint32_t player = 0x801CB000;
    objects = {{0x1234, player}, {0x2345, 0x801CB298}};
    struct Case {
        uint32_t player_word, target, code;
    };
    const Case cases[] = {
        {0, 0, 12}, {0, 0x3A00, 12}, {0, 0x2345, 12}, {player, 0, 12}, {player, 0x3A00, 12}, {player, 0x1234, 13},
    };
    for (const Case& c : cases) {
        write_u32(ObjPool::player, c.player_word);
        write_u32(o + SC::requested, 0x77);
        pending(5, c.target);
        take_trace();
        EXPECT_EQ(call_u32(ovl1_func_80149210, {o, 5}), 1u);
        EXPECT_EQ(read_u32(o + SC::requested), 8u);
        EXPECT_EQ(trace_of({"voice"}), Lines{voice(c.code)}) << hex(c.player_word) << " " << hex(c.target);
    }
}

TEST_F(AiStateControllerTest, ApplyOrderTable) {
    const uint32_t path = 0x80471000, target = 0x3A00;
    struct Case {
        int32_t requested, extra;
        bool path, target, release;
        uint32_t course_flag;
    };
    const uint32_t keep = 0xEEEEEEEE;
    const Case cases[] = {
        {4, 0, true, true, true, 1},      {4, 1, true, true, true, 1},       {4, 2, true, true, true, 0},
        {4, -1, true, true, true, 1},     {5, 0, true, false, true, keep},   {6, 0, true, true, true, keep},
        {7, 0, false, true, false, keep}, {8, 0, false, true, false, keep},  {9, 0, false, true, false, keep},
        {12, 0, false, true, false, keep}, {3, 0, false, false, false, keep}, {10, 0, false, false, false, keep},
        {11, 0, false, false, false, keep}, {13, 0, false, false, false, keep}, {2, 0, false, false, false, keep},
    };
    for (const Case& c : cases) {
        for (uint32_t off : {SC::path, SC::target, SC::path_release, SC::course_flag, SC::word24, SC::handle2})
            write_u32(o + off, keep);
        write_u32(o + SC::requested, static_cast<uint32_t>(c.requested));
        write_u32(u + GameObj::order + OrderRec::path, path);
        write_u32(u + GameObj::order + OrderRec::target, target);
        write_u32(u + GameObj::order + OrderRec::argument, static_cast<uint32_t>(c.extra));
        call_u32(ovl1_func_8014A70C, {o});
        EXPECT_EQ(read_u32(o + SC::path), c.path ? path : keep) << c.requested;
        EXPECT_EQ(read_u32(o + SC::target), c.target ? target : keep) << c.requested;
        EXPECT_EQ(read_u32(o + SC::path_release), c.release ? 0u : keep) << c.requested;
        EXPECT_EQ(read_u32(o + SC::course_flag), c.course_flag) << c.requested << " " << c.extra;
        EXPECT_EQ(read_u32(o + SC::word24), 0u);
        EXPECT_EQ(read_u32(o + SC::handle2), 0u);
    }
}

class AiStateReadTest : public AiStateControllerTest {
protected:
    // Every field of the state controller, then the unit-controller part.
    void script(uint16_t class_id) {
        using T = ScriptedStream;
        stream = {};
        stream.u32(T::int32, 0).u32(T::int32, 7).u32(T::int32, 0).u32(T::int32, 0x24).u32(T::field32, 0x28).f(2.5f);
        stream.ref(0x30).ref(0x34).u32(T::field32, 0x20).ref(0x38);
        stream.u32(T::flag, 1).u32(T::flag, 1).u16(class_id).u32(T::flag, 0).u32(T::flag, 1).f(3.5f).u32(T::flag, 1);
        stream.f(4.5f).f(5.5f);
        stream.ref(owner).ref(0x0C).u32(T::int32, 0);
    }
};

TEST_F(AiStateReadTest, AfterALoadTheCourseFlagIsClearAndTheClassLookedUp) {
    use_stream();
    for (uint16_t id : {uint16_t(0), uint16_t(9)}) {
        script(id);
        take_trace();
        EXPECT_EQ(call_u32(ovl1_func_80148A30, {o, ScriptedStream::address}), 1u) << id;
        EXPECT_EQ(stream.next, stream.fields.size());
        EXPECT_EQ(read_u32(o + SC::course_flag), 0u);
        EXPECT_EQ(read_u32(o + SC::class_info), id ? 0x8047A000u : 0u);
        EXPECT_EQ(trace_of({"class_of"}), id ? Lines{"class_of 9"} : Lines{});
        EXPECT_EQ(read_u32(o + SC::state), 7u);
        EXPECT_EQ(read_f32(o + SC::value2c), 2.5f);
        EXPECT_EQ(read_u32(o + SC::target), 0x20u);
        EXPECT_EQ(read_u32(o + SC::path), 0x38u);
        EXPECT_EQ(read_f32(o + SC::value5c), 5.5f);
        EXPECT_EQ(read_u32(o + UnitController::owner), owner);
        std::vector<uint32_t> records;
        for (const auto& f : stream.fixups) records.push_back(f.record);
        EXPECT_EQ(records, (std::vector<uint32_t>{SC::unit_reference, SC::task_reference, SC::path_reference,
                                                  UnitController::reference_record, UnitController::reference_record}));
    }
}

TEST_F(AiStateReadTest, AFailedReadStopsAndSkipsTheBase) {
    use_stream();
    for (size_t fail : {size_t(0), size_t(5), size_t(12), size_t(18), size_t(19), size_t(21)}) {
        script(9);
        stream.fail_at = fail;
        write_u32(o + SC::class_info, 0x1111);
        write_u32(o + SC::course_flag, 1);
        EXPECT_EQ(call_u32(ovl1_func_80148A30, {o, ScriptedStream::address}), 0u) << fail;
        EXPECT_EQ(stream.next, fail + 1) << fail;
        EXPECT_EQ(read_u32(o + SC::course_flag), 0u) << fail;
        // The class id is field 12: before it is read the temporary holds 0.
        EXPECT_EQ(read_u32(o + SC::class_info), fail > 12 ? 0x8047A000u : 0u) << fail;
    }
}

TEST_F(AiStateControllerTest, FixupRemapsHandlesAndPassesTheSwitch) {
    write_u32(o + SC::handle2, 0x200);
    write_u32(o + SC::target, 0x400);
    write_u32(o + SC::threat_switch, 0);
    EXPECT_EQ(call_u32(ovl1_func_8014A8D4, {o}), 1u);
    EXPECT_EQ(trace(), (Lines{"remap 200", "remap 400", "root.fixup " + hex(o)}));
    EXPECT_EQ(read_u32(o + SC::handle2), 0x300u);
    EXPECT_EQ(read_u32(o + SC::target), 0x500u);
    EXPECT_EQ(read_u32(u + GameObj::state_word), 0u);
    set_result("root.fixup", 0);
    write_u32(o + SC::threat_switch, 1);
    EXPECT_EQ(call_u32(ovl1_func_8014A8D4, {o}), 0u);
    EXPECT_EQ(read_u32(u + GameObj::state_word), 1u);
    // Without a unit the switch goes nowhere.
    write_u32(o + SC::unit, 0);
    set_result("root.fixup", 7);
    EXPECT_EQ(call_u32(ovl1_func_8014A8D4, {o}), 1u);
}

TEST_F(AiStateControllerTest, DestructorLeavesTheStateFirst) {
    write_u32(o + SC::state, 4);
    call_u32(ovl1_func_8014A928, {o, 3u});
    EXPECT_EQ(trace(), (Lines{sc(SC::slot_exit(4)), "set_controller " + hex(u) + " 0", "clear_order " + hex(u),
                              "list.remove " + hex(owner) + " " + hex(o), "root.dtor " + hex(o) + " 3"}));
    EXPECT_EQ(call_u32(ovl1_func_8014A9E0, {o}), read_u32(o + SC::task));
}

} // namespace
