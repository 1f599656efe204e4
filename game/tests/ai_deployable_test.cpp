#include <map>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using ai_test::ScriptedStream;
using Lines = std::vector<std::string>;
using D = DeployableController;

namespace {

constexpr uint32_t owner = 0x80468000;
constexpr uint32_t vt37 = 0x80113CF8, vt36 = 0x80113D50, vt24 = 0x80112078;

// A deployable controller of class 37 on unit 0 (serial 5), its class vtable
// made of recording fakes "dc.K" except where a test puts real functions in;
// the tasks its states build are blocks with the fake vtable "task.K".
class AiDeployableTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        set_time(50.0f);
        fake(ovl1_func_8013A08C, "uc.attach", 3);
        fake(ovl1_func_8013A17C, "uc.dtor", 2);
        fake(ovl1_func_8013A0E0, "uc.read", 2, {}, 1);
        fake(ovl1_func_801B4600, "root.fixup", 1, {}, 1);
        fake(ovl1_func_80197F80, "remap", 1, [](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, vesk::gc::reg_u32(c, vesk::reg::a0) + 0x100);
        });
        fake(ovl1_func_8017BA04, "class_of", 1, {}, 0x8047A000);
        fake(ovl1_func_8016FDE0, "clear_order", 1);
        fake(ovl1_func_8016FE28, "promote", 1, ai_test::promote_pending_order);
        fake(ovl1_func_801B4A70, "voice", 3);
        fake(ovl1_func_80133908, "release", 1);
        fake(ovl1_func_80170358, "resolve", 1, [this](uint8_t*, CpuContext* c) {
            auto it = objects.find(vesk::gc::reg_u32(c, vesk::reg::a0));
            vesk::gc::set_reg(c, vesk::reg::v0, it == objects.end() ? 0 : it->second);
        });
        fake(ovl1_func_8016FA88, "order_target", 1);
        fake(ovl1_func_8018CA18, "upkeep", 1);
        fake(ovl1_func_8018D108, "produce", 2);
        fake(ovl1_func_80138D88, "candidate", 1);
        task_vt = fake_vtable("task", 12);
        task_ctor(ovl1_func_80158248, "idle", 2);
        task_ctor(ovl1_func_80157EBC, "circling", 2);
        task_ctor(ovl1_func_801509EC, "seek", 3);
        task_ctor(ovl1_func_80150B00, "goto", 3);
        task_ctor(ovl1_func_80152050, "path", 4);
        task_ctor(ovl1_func_801502A4, "escort", 3);
        task_ctor(ovl1_func_80151F80, "topoint", 4);
        task_ctor(ovl1_func_80150420, "seekfree", 2);

        u = unit(0, 5);
        const uint32_t fakes = fake_vtable("dc", 11);
        for (uint32_t vt : {vt37, vt36, vt24})
            for (uint32_t k = 0; k < 11; ++k) set_slot(vt, k, slot_function(fakes, k));
        o = vesk::gc::call_u32(rdram, &ctx, ovl1_func_801415BC, {});
        vesk::gc::call(rdram, &ctx, ovl1_func_80141B2C, {o, owner, u});
        take_trace();
    }
    void task_ctor(TranslatedFunction f, const std::string& name, int nargs) {
        fake(f, name, nargs, [this](uint8_t* r, CpuContext* c) {
            const uint32_t t = vesk::gc::reg_u32(c, vesk::reg::a0);
            vesk::st_u32(r, t + 4, task_vt);
            vesk::gc::set_reg(c, vesk::reg::v0, t);
        });
    }
    // The base's own hooks in slots 8..10.
    void real_hooks(uint32_t vt = vt37, uint32_t enter = 0x801419E4, TranslatedFunction enter_f = ovl1_func_801419E4) {
        map(enter, enter_f);
        map(0x801418D8, ovl1_func_801418D8);
        map(0x8014187C, ovl1_func_8014187C);
        set_slot(vt, 8, enter);
        set_slot(vt, 9, 0x801418D8);
        set_slot(vt, 10, 0x8014187C);
    }
    void frame() { vesk::gc::call(rdram, &ctx, ovl1_func_80141A50, {o}); }
    // Straight into state s (entered), with nothing requested.
    void put(int32_t s) {
        write_u32(o + D::state, static_cast<uint32_t>(s));
        write_u32(o + D::requested, static_cast<uint32_t>(s));
    }
    void pending(uint32_t command, uint32_t target = 0, uint32_t last = 0) {
        write_u32(u + GameObj::pending + OrderRec::command, command);
        write_u32(u + GameObj::pending + OrderRec::target, target);
        write_u32(u + 0x58, last);
    }
    int32_t state() { return static_cast<int32_t>(read_u32(o + D::state)); }
    int32_t requested() { return static_cast<int32_t>(read_u32(o + D::requested)); }
    std::string voice(uint32_t code) { return "voice " + hex(u) + " " + hex(code) + " 0"; }
    std::string us(uint32_t k) { return "unit0." + std::to_string(k) + " " + hex(u); }
    // Calls of a fake since the last take_trace().
    int count(const std::string& name) {
        int n = 0;
        for (const std::string& l : trace()) n += l.compare(0, name.size() + 1, name + " ") == 0 ? 1 : 0;
        return n;
    }
    Lines names(std::initializer_list<const char*> prefixes) {
        Lines out;
        for (const std::string& l : trace_of(prefixes)) out.push_back(l.substr(0, l.find(' ')));
        return out;
    }

    std::map<uint32_t, uint32_t> objects;
    uint32_t u = 0, o = 0, task_vt = 0;
};

TEST_F(AiDeployableTest, ConstructionAttachAndTheSmallFunctions) {
    // Class 37's constructor clears its own fields too; 36's leaves them.
    EXPECT_EQ(read_u32(o + 4), vt37);
    for (uint32_t off = 0x44; off < 0x5C; off += 4) EXPECT_EQ(read_u32(o + off), 0u) << hex(off);
    const uint32_t c36 = vesk::gc::call_u32(rdram, &ctx, ovl1_func_80141810, {});
    EXPECT_EQ(read_u32(c36 + 4), vt36);
    EXPECT_EQ(read_u32(c36 + 0x44), poison);
    EXPECT_EQ(read_u32(c36 + D::requested), 3u);
    EXPECT_EQ(read_u32(c36 + D::check_before), 1u);
    EXPECT_EQ(read_u32(c36 + D::check), poison);
    const uint32_t c24 = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013D4C0, {});
    EXPECT_EQ(read_u32(c24 + 4), vt24);
    EXPECT_EQ(read_u32(c24 + D::requested), 3u);

    fake(ovl1_func_801B4210, "register", 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_80141424, {});
    vesk::gc::call(rdram, &ctx, ovl1_func_8013D360, {});
    EXPECT_EQ(trace_of({"register"}), (Lines{"register 801be3b0 24 80141810", "register 801be3bc 25 801415bc",
                                             "register 801be2c0 18 8013d4c0", "register 801be2cc 19 8013d3e4"}));
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80141804, {}), 0x801BE3B0u);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_801415B0, {}), 0x801BE3BCu);

    // Attach: every field of the order and state reset, then the start hook.
    for (uint32_t off = 0x14; off < 0x3C; off += 4) write_u32(o + off, 0x77);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_80141B2C, {o, owner, u});
    EXPECT_EQ(trace(), (Lines{"uc.attach " + hex(o) + " " + hex(owner) + " " + hex(u), "dc.7 " + hex(o)}));
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(requested(), 3);
    EXPECT_EQ(read_u32(o + D::unit), u);
    for (uint32_t off = 0x20; off < 0x3C; off += 4) EXPECT_EQ(read_u32(o + off), 0u) << hex(off);

    // Fix-up: the target handle remapped.
    write_u32(o + D::target, 0x400);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80141AE8, {o}), 1u);
    EXPECT_EQ(read_u32(o + D::target), 0x500u);
    set_result("root.fixup", 7);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80141AE8, {o}), 1u);
}

TEST_F(AiDeployableTest, TheFirstFrameEntersIdleThroughTheHook) {
    frame();
    EXPECT_EQ(names({"clear_order", "dc.", "unit0"}), (Lines{"clear_order", "dc.8", "unit0.28", "unit0.29", "dc.10"}));
    EXPECT_EQ(trace_of({"dc.10"}), Lines{"dc.10 " + hex(o)});
    EXPECT_EQ(state(), 3);
    EXPECT_EQ(read_u32(o + D::check), 1u);
    EXPECT_EQ(read_u32(o + D::check_before), 1u);
}

TEST_F(AiDeployableTest, TheUnitCheckVoiceOnlyWhenTheFlagFalls) {
    put(1);
    struct Case {
        uint32_t before, slot28, slot29;
        Lines voices;
        uint32_t check;
    } cases[] = {
        {1, 0, 0, {}, 1},           // stays up
        {1, 0, 1, {"voice 23"}, 0}, // falls, slot 28 again answers 0
        {1, 2, 0, {"voice 22"}, 0}, // falls, slot 28 answers non-zero
        {0, 2, 0, {}, 0},           // already down
        {0, 0, 0, {}, 1},           // rises
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before * 100 + c.slot28 * 10 + c.slot29);
        write_u32(o + D::check_before, c.before);
        set_result("unit0.28", c.slot28);
        set_result("unit0.29", c.slot29);
        take_trace();
        frame();
        Lines got;
        for (const std::string& l : trace_of({"voice"})) got.push_back(l);
        Lines want;
        for (const std::string& v : c.voices) want.push_back(voice(v == "voice 23" ? 23 : 22));
        EXPECT_EQ(got, want);
        EXPECT_EQ(read_u32(o + D::check), c.check);
        EXPECT_EQ(read_u32(o + D::check_before), c.check);
        // Slot 29 is asked only when slot 28 answered 0.
        EXPECT_EQ(count("unit0.29") > 0, c.slot28 == 0);
    }
}

TEST_F(AiDeployableTest, OrderTable) {
    struct Case {
        uint32_t command;
        int32_t requested; // -1: unchanged
        int32_t code;      // -1: none
        uint32_t taken;
    } cases[] = {
        {0, -1, -1, 0}, {2, 3, 21, 1}, {3, 4, 10, 1}, {5, 5, 12, 1}, {7, 1, 10, 1}, {16, 8, -1, 1}, {18, 7, 18, 1},
        {4, -1, -1, 1}, {6, -1, -1, 1}, {8, -1, -1, 1}, {15, -1, -1, 1}, {17, -1, -1, 1}, {19, -1, -1, 1},
        {20, -1, -1, 1}, {22, -1, -1, 1}, {99, -1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        put(2);
        take_trace();
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014114C, {o, c.command}), c.taken);
        EXPECT_EQ(requested(), c.requested < 0 ? 2 : c.requested);
        EXPECT_EQ(trace_of({"voice"}), c.code < 0 ? Lines{} : Lines{voice(static_cast<uint32_t>(c.code))});
        EXPECT_EQ(count("promote"), 0);
    }
}

TEST_F(AiDeployableTest, CommandOneAnswersWithTheProductionOrTheState) {
    struct Case {
        uint32_t producing, word, slot28;
        int32_t state;
        uint32_t code;
    } cases[] = {
        {1, 0, 0, 3, 7}, {1, 1, 1, 3, 7}, {1, 1, 2, 3, 0}, {1, 1, 0, 3, 8}, {0, 1, 1, 4, 1},
        {0, 0, 0, 4, 1}, {0, 0, 0, 3, 0}, {0, 1, 5, 2, 0}, {0, 1, 0, 2, 8}, {1, 1, 0, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.producing * 1000 + c.word * 100 + c.slot28 * 10 + static_cast<uint32_t>(c.state));
        put(c.state);
        write_u32(u + 0x234, c.producing ? 0x8047B000 : 0);
        write_u32(u + 0x23C, c.word);
        set_result("unit0.28", c.slot28);
        pending(1);
        take_trace();
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014114C, {o, 1u}), 0u);
        EXPECT_EQ(trace_of({"voice", "promote"}), (Lines{voice(c.code), "promote " + hex(u)}));
        EXPECT_EQ(requested(), c.state);
    }
}

TEST_F(AiDeployableTest, ACommandOutsideTheTableReentersTheStateAndClearsTheOrder) {
    real_hooks();
    put(2);
    write_u32(o + D::task, 0);
    pending(4, 0x1234);
    write_u32(u + GameObj::order + OrderRec::command, 9);
    frame();
    EXPECT_EQ(names({"clear_order", "promote", "idle", "task", "unit0.26", "unit0.27"}),
              (Lines{"clear_order", "promote", "idle", "task.7"}));
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(read_u32(u + GameObj::order + OrderRec::command), 4u);
    EXPECT_EQ(read_u32(u + GameObj::pending + OrderRec::command), 0u);
}

TEST_F(AiDeployableTest, LeavingTheSetUpStateThroughAnOrderPacksUpFirst) {
    real_hooks();
    struct Case {
        uint32_t command;
        int32_t from;
        int32_t to;
        bool pack;
    } cases[] = {
        {7, 2, 1, true},  {3, 2, 4, true},  {5, 2, 5, true},  {16, 2, 8, true}, {2, 2, 3, false},
        {18, 2, 7, false}, {7, 3, 1, false}, {3, 1, 4, false}, {16, 1, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command * 10 + static_cast<uint32_t>(c.from));
        put(c.from);
        write_u32(o + D::task, 0);
        pending(c.command);
        write_u32(u + GameObj::order + OrderRec::command, 0);
        take_trace();
        frame();
        EXPECT_EQ(state(), c.to);
        // The exit clears the order, the order is promoted, then the pack-up.
        const Lines tr = names({"unit0.27", "promote", "clear_order"});
        ASSERT_GE(tr.size(), 2u);
        EXPECT_EQ(Lines(tr.begin(), tr.begin() + 2), (Lines{"clear_order", "promote"}));
        EXPECT_EQ(names({"unit0.27", "promote"}), c.pack ? (Lines{"promote", "unit0.27"}) : (Lines{"promote"}));
    }
}

TEST_F(AiDeployableTest, OrderThreeTakesItsRouteAndTargetAndFiveTheOrderTargetsHandle) {
    real_hooks();
    put(3);
    const uint32_t path = 0x80478000;
    write_u32(u + 0x44 + 0xC, path); // pending path
    pending(3, 0x0A05);
    write_u32(o + D::path_release, 1);
    take_trace();
    frame();
    EXPECT_EQ(read_u32(o + D::target), 0x0A05u);
    EXPECT_EQ(read_u32(o + D::path), path);
    EXPECT_EQ(read_u32(o + D::path_release), 0u);
    // No object for the handle: along the route.
    EXPECT_EQ(trace_of({"path"}), (Lines{"path " + hex(read_u32(o + D::task)) + " " + hex(u) + " " + hex(path) + " 1"}));

    // Order 5: the target's handle from the object of the current order's target.
    const uint32_t t = unit(3, 0x11);
    set_result("order_target", t);
    objects[handle(3)] = t;
    pending(5, handle(3));
    take_trace();
    frame();
    EXPECT_EQ(state(), 5);
    EXPECT_EQ(read_u32(o + D::target), handle(3));
    EXPECT_EQ(trace_of({"escort"}), (Lines{"escort " + hex(read_u32(o + D::task)) + " " + hex(u) + " " + hex(t)}));
    // An object of serial 0 gives no handle.
    write_u32(t + GameObj::serial, 0);
    pending(5, handle(3));
    frame();
    EXPECT_EQ(read_u32(o + D::target), 0u);
}

TEST_F(AiDeployableTest, StateFourPicksTheTaskByTheTarget) {
    const uint32_t seekable = unit(3, 0x11), other = unit(4, 0x12);
    write_u8(class_record(3) + ObjClassInfo::category, 22);
    write_u8(class_record(4) + ObjClassInfo::category, 21);
    write_u32(seekable + GameObj::class_info, class_record(3));
    write_u32(other + GameObj::class_info, class_record(4));
    objects[0x111] = seekable;
    objects[0x222] = other;
    struct Case {
        uint32_t handle;
        const char* ctor;
        uint32_t size;
    } cases[] = {{0x111, "seek", 0x120}, {0x222, "goto", 0x118}, {0x333, "path", 0x118}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ctor);
        write_u32(o + D::state, 4);
        write_u32(o + D::target, c.handle);
        take_trace();
        trace_memory = true;
        vesk::gc::call(rdram, &ctx, ovl1_func_80140C18, {o});
        trace_memory = false;
        const Lines tr = trace();
        ASSERT_EQ(tr.size(), 3u);
        EXPECT_EQ(tr[1].substr(0, tr[1].find(' ')), "new");
        EXPECT_EQ(tr[1].substr(4, hex(c.size).size()), hex(c.size));
        EXPECT_EQ(tr[2].substr(0, tr[2].find(' ')), c.ctor);
        EXPECT_NE(read_u32(o + D::task), 0u);
    }
}

TEST_F(AiDeployableTest, CommandTwentyOneKeepsItsClassAcrossTheExit) {
    real_hooks();
    put(2);
    write_u32(o + D::task, 0);
    // The production starts: the unit reports its class until it is done.
    behave("produce", [this](uint8_t*, CpuContext* c) {
        write_u32(u + 0x234, vesk::gc::reg_u32(c, vesk::reg::a1));
        vesk::gc::set_reg(c, vesk::reg::v0, 1);
    });
    pending(21, 0, 0x8047C000);
    frame();
    EXPECT_EQ(state(), 6);
    EXPECT_EQ(read_u32(o + D::class_info), 0x8047C000u);
    EXPECT_EQ(trace_of({"produce", "voice"}), (Lines{"produce " + hex(u) + " 8047c000", voice(16)}));
    // The exit cleared the order after the handler had kept the class.
    EXPECT_EQ(read_u32(u + 0x40), 0u);
    EXPECT_EQ(count("clear_order"), 1);
}

TEST_F(AiDeployableTest, StateSixWithoutProductionRequestsTwo) {
    real_hooks();
    struct Case {
        uint32_t cls, produce;
        bool asked;
        int32_t requested;
    } cases[] = {{0x8047C000, 0, true, 2}, {0, 1, false, 2}, {0x8047C000, 1, true, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls + c.produce);
        write_u32(o + D::state, 6);
        write_u32(o + D::requested, 6);
        write_u32(o + D::class_info, c.cls);
        set_result("produce", c.produce);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_80140C18, {o});
        EXPECT_EQ(count("produce"), c.asked ? 1 : 0);
        EXPECT_EQ(requested(), c.requested);
        EXPECT_EQ(count("idle"), 1); // the state holds an idle task in any case
        EXPECT_EQ(trace_of({"voice"}), c.requested == 6 ? Lines{voice(16)} : Lines{});
    }
}

TEST_F(AiDeployableTest, StateSixEndsWithVoiceSeventeenOnceProductionHasEnded) {
    real_hooks();
    struct Case {
        uint32_t producing, word, slot28;
        bool ended;
    } cases[] = {{1, 0, 0, false}, {1, 1, 1, false}, {1, 1, 0, true}, {1, 1, 2, true}, {0, 0, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.producing * 100 + c.word * 10 + c.slot28);
        put(6);
        write_u32(o + D::task, 0);
        write_u32(u + 0x234, c.producing ? 0x8047C000 : 0);
        write_u32(u + 0x23C, c.word);
        set_result("unit0.28", c.slot28);
        set_result("unit0.29", 1);
        write_u32(o + D::check_before, 0);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_80140EF0, {o});
        EXPECT_EQ(trace_of({"voice"}), c.ended ? Lines{voice(17)} : Lines{});
        EXPECT_EQ(requested(), c.ended ? 2 : 6);
        EXPECT_EQ(count("task.7"), c.ended ? 0 : 1); // otherwise the idle update steps the task
    }
}

TEST_F(AiDeployableTest, StateSevenWithoutACandidateEndsOnItsFirstUpdate) {
    put(7);
    write_u32(o + D::state, 7);
    vesk::gc::call(rdram, &ctx, ovl1_func_80140C18, {o});
    EXPECT_EQ(read_u32(o + D::task), 0u);
    write_u32(u + GameObj::current_command, 18);
    write_u32(o + D::check_before, 1);
    set_result("unit0.29", 1); // the check falls: a voice, but +0x40 is not copied on this path
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_80140EF0, {o});
    EXPECT_EQ(requested(), 3);
    EXPECT_EQ(read_u32(u + 0x1B0), 0u);
    EXPECT_EQ(count("candidate"), 1);
    EXPECT_EQ(trace_of({"clear_order"}), Lines{"clear_order " + hex(u)});
    EXPECT_EQ(read_u32(o + D::check), 0u);
    EXPECT_EQ(read_u32(o + D::check_before), 1u);
}

TEST_F(AiDeployableTest, StateSevenMarksTheUnitWithinTheCandidatesReach) {
    write_f32(0x80113C58, 25.0f);
    const uint32_t c = unit(3, 0x11);
    write_f32(c + GameObj::x, 3.0f);
    write_f32(c + GameObj::z, 4.0f);
    set_result("candidate", c);
    write_u32(o + D::state, 7);
    vesk::gc::call(rdram, &ctx, ovl1_func_80140C18, {o});
    const uint32_t t = read_u32(o + D::task);
    EXPECT_EQ(trace_of({"topoint"}), (Lines{"topoint " + hex(t) + " " + hex(u) + " " + hex(c + 0x80) + " 0"}));
    // While the task runs it is stepped; once done the reach decides +0x1B0.
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_80140EF0, {o});
    EXPECT_EQ(names({"task"}), (Lines{"task.6", "task.7"}));
    set_result("task.6", 1);
    write_u32(u + 0x1B0, 0);
    write_u32(u + GameObj::current_command, 3);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_80140EF0, {o});
    EXPECT_EQ(read_u32(u + 0x1B0), 0u); // 25 is not within 25
    EXPECT_EQ(count("clear_order"), 0);
    EXPECT_EQ(requested(), 3);
    write_f32(c + GameObj::z, 3.99f);
    vesk::gc::call(rdram, &ctx, ovl1_func_80140EF0, {o});
    EXPECT_EQ(read_u32(u + 0x1B0), 1u);
}

TEST_F(AiDeployableTest, TaskStatesEndWhenTheTaskIsDone) {
    for (int32_t s : {4, 5, 8}) {
        SCOPED_TRACE(s);
        put(s);
        write_u32(o + D::task, vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {0xF4u}));
        write_u32(read_u32(o + D::task) + 4, task_vt);
        set_result("task.6", 0);
        vesk::gc::call(rdram, &ctx, ovl1_func_80140EF0, {o});
        EXPECT_EQ(requested(), s);
        set_result("task.6", 1);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_80140EF0, {o});
        EXPECT_EQ(requested(), 3);
        EXPECT_EQ(count("task.7"), 0);
    }
}

TEST_F(AiDeployableTest, ExitsDeleteTheTaskOrCallTheIdleExit) {
    struct Case {
        int32_t state;
        uint32_t release;
        Lines calls;
    } cases[] = {
        {1, 0, {"dc.9", "clear_order"}}, {3, 0, {"dc.9", "clear_order"}}, {6, 0, {"dc.9", "clear_order"}},
        {4, 0, {"task.1", "clear_order"}}, {4, 1, {"release", "task.1", "clear_order"}},
        {5, 1, {"task.1", "clear_order"}}, {7, 0, {"task.1", "clear_order"}}, {8, 0, {"task.1", "clear_order"}},
        {0, 0, {"clear_order"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state * 10 + static_cast<int32_t>(c.release));
        write_u32(o + D::state, static_cast<uint32_t>(c.state));
        write_u32(o + D::path_release, c.release);
        write_u32(o + D::path, 0x80478000);
        const uint32_t t = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {0xF4u});
        write_u32(t + 4, task_vt);
        write_u32(o + D::task, t);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_80140E14, {o});
        EXPECT_EQ(names({"dc.", "task.", "release", "clear_order"}), c.calls);
        if (c.calls.front() != "dc.9" && c.state != 0) {
            EXPECT_EQ(read_u32(o + D::task), 0u);
        }
        if (c.release) {
            EXPECT_EQ(trace_of({"release"}), (c.state == 4 ? Lines{"release 80478000"} : Lines{}));
        }
    }
    // The destructor leaves the state through the base's vtable, then the base's destructor.
    map(0x801418D8, ovl1_func_801418D8);
    set_slot(D::base_vtable, 9, 0x801418D8);
    write_u32(o + D::state, 2);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_80141834, {o, 3u});
    EXPECT_EQ(names({"dc.", "task.", "clear_order", "uc.dtor"}), (Lines{"task.1", "clear_order", "uc.dtor"}));
    EXPECT_EQ(read_u32(o + 4), D::base_vtable);
}

TEST_F(AiDeployableTest, IdleEntersOfTheClassesAndTheThresholds) {
    write_f32(0x80113E00, 2.0f);
    write_f32(0x80113E04, 3.0f);
    write_f32(0x80112128, 4.0f);
    struct Case {
        TranslatedFunction f;
        float threshold;
        int32_t without;
        bool task_first;
    } cases[] = {{ovl1_func_80141628, 2.0f, 3, false}, {ovl1_func_8014191C, 3.0f, 8, true},
                 {ovl1_func_8013D408, 4.0f, 3, false}};
    for (const Case& c : cases) {
        for (float v : {c.threshold, c.threshold + 0.5f, c.threshold - 0.5f}) {
            for (uint32_t target : {0u, 1u}) {
                SCOPED_TRACE(v * 10 + static_cast<float>(target));
                write_f32(u + GameObj::vy, v);
                set_result("upkeep", target);
                write_u32(o + D::requested, 77);
                take_trace();
                vesk::gc::call(rdram, &ctx, c.f, {o});
                const char* idle = v > c.threshold ? "circling" : "idle";
                const Lines want = c.task_first ? (target ? Lines{idle, "upkeep", "unit0.26"} : Lines{idle, "upkeep"})
                                                : (target ? Lines{"upkeep", "unit0.26", idle} : Lines{"upkeep", idle});
                EXPECT_EQ(names({"upkeep", "unit0.26", "idle", "circling"}), want);
                EXPECT_EQ(requested(), target ? 2 : c.without);
                EXPECT_NE(read_u32(o + D::task), 0u);
            }
        }
    }
    // The base's own: v0 says whether there was a target.
    set_result("upkeep", 1);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_801419E4, {o}), 1u);
    EXPECT_EQ(requested(), 2);
    set_result("upkeep", 0);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_801419E4, {o}), 0u);
    EXPECT_EQ(requested(), 3);
}

TEST_F(AiDeployableTest, TheIdleUpdateMakesATaskWhenThereIsNone) {
    write_u32(o + D::task, 0);
    vesk::gc::call(rdram, &ctx, ovl1_func_8014187C, {o});
    const uint32_t t = read_u32(o + D::task);
    EXPECT_NE(t, 0u);
    EXPECT_EQ(names({"idle", "task"}), (Lines{"idle", "task.7"}));
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8014187C, {o});
    EXPECT_EQ(names({"idle", "task"}), (Lines{"task.7"}));
    vesk::gc::call(rdram, &ctx, ovl1_func_801418D8, {o});
    EXPECT_EQ(read_u32(o + D::task), 0u);
    EXPECT_EQ(trace_of({"task.1"}), (Lines{"task.1 " + hex(t) + " 3"}));
}

TEST_F(AiDeployableTest, ReadStopsAtTheFirstFailureButSetsTheClass) {
    using T = ScriptedStream;
    use_stream();
    auto script = [this](uint16_t id) {
        stream = {};
        stream.u32(T::raw, 7).u32(T::raw, 7).ref(0x1C).u32(T::flag, 1).ref(0x24).u32(T::int32, 0x28).f(2.5f);
        stream.ref(0x30).u16(id);
    };
    script(9);
    write_u32(o + D::word38, 5);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80140A70, {o, ScriptedStream::address}), 1u);
    EXPECT_EQ(stream.next, stream.fields.size());
    EXPECT_EQ(read_u32(o + D::class_info), 0x8047A000u);
    EXPECT_EQ(read_u32(o + D::word38), 0u);
    EXPECT_EQ(read_u32(o + D::target), 0x28u);
    EXPECT_EQ(read_f32(o + D::word2c), 2.5f);
    std::vector<uint32_t> records;
    for (const auto& f : stream.fixups) records.push_back(f.record);
    EXPECT_EQ(records, (std::vector<uint32_t>{0x80113BE0, 0x80113BE8, 0x80113BF0}));
    EXPECT_EQ(count("uc.read"), 1);
    for (size_t fail : {size_t(0), size_t(4), size_t(8)}) {
        SCOPED_TRACE(fail);
        script(9);
        stream.fail_at = fail;
        write_u32(o + D::word38, 5);
        take_trace();
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80140A70, {o, ScriptedStream::address}), 0u);
        EXPECT_EQ(stream.next, fail + 1);
        EXPECT_EQ(read_u32(o + D::class_info), 0u); // the id stays 0 until read
        EXPECT_EQ(read_u32(o + D::word38), 0u);
        EXPECT_EQ(count("uc.read"), 0);
    }
    // Class 37's reader: its own five fields first.
    script(0);
    ScriptedStream own;
    own.ref(0x44).u32(T::raw, 1).u32(T::int32, 2).f(3.0f).f(4.0f);
    own.fields.insert(own.fields.end(), stream.fields.begin(), stream.fields.end());
    stream = own;
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80141468, {o, ScriptedStream::address}), 1u);
    EXPECT_EQ(stream.fixups.front().record, 0x80113CE8u);
    EXPECT_EQ(read_f32(o + 0x54), 4.0f);
    EXPECT_EQ(read_u32(o + D::class_info), 0u);
    stream.next = 0;
    stream.fixups.clear();
    stream.fail_at = 3;
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_801416D0, {o, ScriptedStream::address}), 0u);
    EXPECT_EQ(stream.fixups.front().record, 0x80113CD8u);
    EXPECT_EQ(stream.next, 4u);
}

} // namespace
