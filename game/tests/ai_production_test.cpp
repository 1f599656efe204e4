#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using ai_test::ScriptedStream;
using Lines = std::vector<std::string>;
using T = UnitTask;
using SC = StateController;

namespace {

constexpr uint32_t site_vtable = 0x80111A68, recycle_vtable = 0x801119F8;
constexpr uint32_t cls = 0x8047C000;

// The production tasks over fakes of the move tasks they derive from: unit 0
// (serial 5) with its team record, an object to recycle in slot 3 and a class
// record to produce.
class AiProductionTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        set_time(10.0f, 0.25f);
        // Reach margins: controller 2 and 3, constructors 1 and 4.
        write_f32(0x80112010, 2.0f);
        write_f32(0x80112014, 1.0f);
        write_f32(0x80112018, 3.0f);
        write_f32(0x8011201C, 4.0f);
        fake(ovl1_func_80151B28, "follow_ctor", 4, [](uint8_t* r, CpuContext* c) {
            const uint32_t t = vesk::gc::reg_u32(c, vesk::reg::a0);
            vesk::st_u32(r, t + T::unit, vesk::gc::reg_u32(c, vesk::reg::a1));
            vesk::st_u32(r, t + T::status, 1);
            vesk::st_u32(r, t + T::request, 1);
            vesk::gc::set_reg(c, vesk::reg::v0, t);
        });
        fake(ovl1_func_80152050, "path_ctor", 4, [](uint8_t* r, CpuContext* c) {
            const uint32_t t = vesk::gc::reg_u32(c, vesk::reg::a0);
            vesk::st_u32(r, t + T::unit, vesk::gc::reg_u32(c, vesk::reg::a1));
            vesk::st_u32(r, t + MoveTask::course, vesk::gc::reg_u32(c, vesk::reg::a2));
            vesk::st_u32(r, t + T::status, 1);
            vesk::st_u32(r, t + T::request, 1);
            vesk::gc::set_reg(c, vesk::reg::v0, t);
        });
        fake(ovl1_func_80151F30, "move_dtor", 2);
        fake(ovl1_func_80151E4C, "move_read", 2, {}, 1);
        fake(ovl1_func_80151E2C, "move_fixup", 1, {}, 1);
        fake(ovl1_func_8018D108, "produce", 2, {}, 1);
        fake(ovl1_func_8018D094, "cancel", 1);
        fake(ovl1_func_801562F4, "turns", 1);
        fake(ovl1_func_80135374, "nearest", 2, {}, 0x4321);
        fake(ovl1_func_801B4904, "scrap", 2);
        fake(ovl1_func_801B4A70, "voice", 3);
        fake(ovl1_func_80170358, "resolve", 1);
        fake(ovl1_func_8017BA04, "class_of", 1, {}, cls);
        u = unit(0, 5);
        write_u32(u + GameObj::team_rec, team_record(1));
        obj = unit(3, 9);
        write_u32(obj + GameObj::class_info, class_record(3));
        write_f32(class_record(3) + ObjClassInfo::model_radius, 5.0f);
        write_u8(class_record(3) + 0x29, 12);
        write_f32(class_record(3) + 0x2C, 0.5f);
        write_f32(cls + ObjClassInfo::model_radius, 6.0f);
        take_trace();
    }
    uint32_t block(uint32_t size) { return vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {size}); }
    uint32_t route(std::initializer_list<std::pair<float, float>> pts) {
        const uint32_t r = block(PathRec::size), p = block(64);
        write_u32(r + PathRec::count, static_cast<uint32_t>(pts.size()));
        write_u32(r + PathRec::points, p);
        uint32_t a = p;
        for (auto [x, z] : pts) {
            write_f32(a, x);
            write_f32(a + 4, z);
            a += 8;
        }
        return r;
    }
    uint32_t site(uint32_t r, uint32_t c = cls) {
        const uint32_t t = block(0x124);
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013D0F8, {t, u, r, c}), t);
        return t;
    }
    uint32_t check(uint32_t t) { return vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013C764, {t}); }
    int32_t sub(uint32_t t) { return static_cast<int32_t>(read_u32(t + 0x118)); }
    Lines names(std::initializer_list<const char*> prefixes) {
        Lines out;
        for (const std::string& l : trace_of(prefixes)) out.push_back(l.substr(0, l.find(' ')));
        return out;
    }
    void producing(uint32_t c, uint32_t word, uint32_t slot28) {
        write_u32(u + 0x234, c);
        write_u32(u + 0x23C, word);
        set_result("unit0.28", slot28);
    }

    uint32_t u = 0, obj = 0;
};

TEST_F(AiProductionTest, ConstructorsUseTheirOwnMarginsAndTheControllersTheirs) {
    // Site task: (6 + 4)^2 by the constructor, (6 + 3)^2 by state 16.
    const uint32_t r = route({{0.0f, 0.0f}, {30.0f, 40.0f}});
    const uint32_t t = site(r);
    EXPECT_EQ(read_u32(t + T::vtable), site_vtable);
    EXPECT_EQ(read_u32(t + 0x11C), cls);
    EXPECT_EQ(sub(t), 0);
    EXPECT_F32_BITS(read_f32(t + 0x120), 100.0f);
    EXPECT_EQ(trace_of({"path_ctor", "produce"}),
              (Lines{"path_ctor " + hex(t) + " " + hex(u) + " " + hex(r) + " 1", "produce " + hex(u) + " " + hex(cls)}));
    const uint32_t c = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013CB54, {});
    write_u32(c + SC::unit, u);
    write_u32(c + SC::path, r);
    write_u32(c + SC::class_info, cls);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013CEB0, {c});
    const uint32_t ct = read_u32(c + SC::task);
    EXPECT_F32_BITS(read_f32(ct + 0x120), 81.0f);
    EXPECT_EQ(names({"voice", "path_ctor", "produce"}), (Lines{"voice", "path_ctor", "produce"}));
    EXPECT_EQ(trace_of({"voice"}), Lines{"voice " + hex(u) + " 13 0"});

    // Recycle task: (5 + 1)^2 by the constructor, (5 + 2)^2 by state 17.
    const uint32_t rt = block(0x130);
    take_trace();
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013CCC8, {rt, u, obj}), rt);
    EXPECT_EQ(trace(), (Lines{"follow_ctor " + hex(rt) + " " + hex(u) + " " + hex(obj) + " 42c80000"}));
    EXPECT_EQ(read_u32(rt + T::vtable), recycle_vtable);
    EXPECT_F32_BITS(read_f32(rt + 0x118), 36.0f);
    EXPECT_EQ(read_u32(rt + 0x128), 12u);
    EXPECT_F32_BITS(read_f32(rt + 0x12C), 0.5f);
    set_result("resolve", obj);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013CC1C, {c});
    EXPECT_F32_BITS(read_f32(read_u32(c + SC::task) + 0x118), 49.0f);
    // Without an object the follow-object task's values stay.
    const uint32_t none = block(0x130);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013CCC8, {none, u, 0u});
    EXPECT_EQ(read_u32(none + 0x118), poison);
    EXPECT_EQ(read_u32(none + 0x128), poison);
}

TEST_F(AiProductionTest, SiteSubStatesFollowTheUnitsAnswers) {
    const uint32_t r = route({{0.0f, 0.0f}, {10.0f, 0.0f}});
    const uint32_t t = site(r);
    write_u32(t + T::target_obj, 0x77);
    write_u32(t + T::nearest, 0x77);
    // 0: waits for slot 29.
    EXPECT_EQ(check(t), 0u);
    EXPECT_EQ(sub(t), 0);
    EXPECT_EQ(read_u32(t + T::target_obj), 0u);
    EXPECT_EQ(read_u32(t + T::nearest), 0u);
    set_result("unit0.29", 1);
    take_trace();
    EXPECT_EQ(check(t), 0u);
    EXPECT_EQ(sub(t), 1);
    EXPECT_EQ(names({"unit0", "turns"}), (Lines{"unit0.29", "turns"}));
    // 1: travels until within sqrt(100) of the last point.
    write_f32(u + GameObj::x, 0.0f);
    take_trace();
    EXPECT_EQ(check(t), 1u);
    EXPECT_EQ(read_u32(t + T::nearest), 0x4321u);
    EXPECT_EQ(trace_of({"nearest"}), Lines{"nearest " + hex(u) + " 0"});
    write_f32(u + GameObj::x, 0.5f);
    take_trace();
    EXPECT_EQ(check(t), 0u);
    EXPECT_EQ(sub(t), 2);
    EXPECT_EQ(names({"unit0"}), Lines{"unit0.26"});
    // 2: until slot 28 reports.
    set_result("unit0.28", 0);
    EXPECT_EQ(check(t), 0u);
    EXPECT_EQ(sub(t), 2);
    set_result("unit0.28", 1);
    EXPECT_EQ(check(t), 0u);
    EXPECT_EQ(sub(t), 3);
    // 3: until the production has ended.
    producing(cls, 1, 1);
    take_trace();
    EXPECT_EQ(check(t), 0u);
    EXPECT_EQ(names({"unit0.27", "turns"}), Lines{"turns"});
    EXPECT_EQ(read_u32(t + T::request), 1u);
    producing(cls, 1, 2);
    take_trace();
    EXPECT_EQ(check(t), 0u);
    EXPECT_EQ(names({"unit0.27", "turns"}), (Lines{"unit0.27", "turns"}));
    EXPECT_EQ(read_u32(t + T::request), 13u);
    write_u32(t + T::status, 13);
    EXPECT_EQ(check(t), 0u);
    // An unknown sub-state lets the route be followed.
    write_u32(t + T::status, 2);
    write_u32(t + 0x118, 7);
    EXPECT_EQ(check(t), 1u);
}

TEST_F(AiProductionTest, ProductionEndedTable) {
    const uint32_t t = site(route({{0.0f, 0.0f}}));
    struct Case {
        uint32_t cls, word, slot28;
        bool ended;
    } cases[] = {{0, 0, 1, true}, {0, 1, 1, true}, {cls, 0, 0, false}, {cls, 0, 7, false},
                 {cls, 1, 1, false}, {cls, 1, 0, true}, {cls, 1, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word * 10 + c.slot28 + (c.cls ? 100 : 0));
        write_u32(t + T::status, 2);
        write_u32(t + T::request, 0xFFFFFFFF);
        write_u32(t + 0x118, 3);
        producing(c.cls, c.word, c.slot28);
        check(t);
        EXPECT_EQ(read_u32(t + T::request), c.ended ? 13u : 0xFFFFFFFFu);
    }
}

TEST_F(AiProductionTest, TheSiteDestructorRefundsOnlyWhileProductionRuns) {
    struct Case {
        uint32_t cls, word, slot28;
        bool refund;
    } cases[] = {{cls, 0, 0, true}, {cls, 1, 1, true}, {cls, 1, 0, false}, {cls, 1, 2, false}, {0, 0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word * 10 + c.slot28 + (c.cls ? 100 : 0));
        const uint32_t t = site(route({{0.0f, 0.0f}}));
        producing(c.cls, c.word, c.slot28);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013D064, {t, 3u});
        EXPECT_EQ(names({"cancel", "move_dtor"}), c.refund ? (Lines{"cancel", "move_dtor"}) : (Lines{"move_dtor"}));
        EXPECT_EQ(read_u32(t + T::vtable), site_vtable);
    }
}

TEST_F(AiProductionTest, RecycleHookCountsDownAndCredits) {
    const uint32_t t = block(0x130);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013CCC8, {t, u, obj});
    write_u32(t + T::target_obj, obj);
    // Slot 29 asks for the set-up first.
    set_result("unit0.29", 1);
    take_trace();
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013C944, {t}), 0u);
    EXPECT_EQ(names({"unit0"}), (Lines{"unit0.29", "unit0.26"}));
    set_result("unit0.29", 0);
    set_result("unit0.28", 0);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013C944, {t}), 0u);
    EXPECT_F32_BITS(read_f32(t + 0x12C), 0.5f);
    set_result("unit0.28", 1);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013C944, {t}), 0u);
    EXPECT_F32_BITS(read_f32(t + 0x12C), 0.25f);
    take_trace();
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013C944, {t}), 0u);
    EXPECT_F32_BITS(read_f32(t + 0x12C), 0.0f);
    EXPECT_EQ(trace_of({"scrap", "unit3.4", "unit0.27"}),
              (Lines{"scrap " + hex(team_record(1)) + " c", "unit3.4 " + hex(obj), "unit0.27 " + hex(u)}));
    EXPECT_EQ(read_u32(t + T::request), 13u);

    // A time of 0 or less credits on the first frame slot 28 reports.
    for (float left : {0.0f, -1.0f}) {
        SCOPED_TRACE(left);
        write_f32(t + 0x12C, left);
        write_u32(t + T::request, 0xFFFFFFFF);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013C944, {t});
        EXPECT_EQ(trace_of({"scrap"}).size(), 1u);
        EXPECT_F32_BITS(read_f32(t + 0x12C), left);
    }
}

// A unit without a team record recycles all the same, crediting nobody.
TEST_F(AiProductionTest, RecycleWithoutATeamRecordCreditsNothing) {
    const uint32_t t = block(0x130);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013CCC8, {t, u, obj});
    write_u32(t + T::target_obj, obj);
    write_u32(u + GameObj::team_rec, 0);
    write_f32(t + 0x12C, 0.0f);
    set_result("unit0.29", 0);
    set_result("unit0.28", 1);
    take_trace();
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013C944, {t}), 0u);
    EXPECT_EQ(trace_of({"scrap", "unit3.4", "unit0.27"}), (Lines{"unit3.4 " + hex(obj), "unit0.27 " + hex(u)}));
    EXPECT_EQ(read_u32(t + T::request), 13u);
}

class AiProductionControllerTest : public AiProductionTest {
protected:
    void SetUp() override {
        AiProductionTest::SetUp();
        fake(ovl1_func_8014A70C, "sc.apply", 1);
        fake(ovl1_func_80148E88, "leave", 1);
        fake(ovl1_func_8014A928, "sc.dtor", 2);
        c = vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013CAF0, {});
        write_u32(c + SC::unit, u);
        task_vt = fake_vtable("task", 12);
        take_trace();
    }
    uint32_t fake_task() {
        const uint32_t t = block(0x124);
        write_u32(t + 4, task_vt);
        write_u32(c + SC::task, t);
        return t;
    }
    uint32_t c = 0, task_vt = 0;
};

TEST_F(AiProductionControllerTest, VoiceTwentyInEveryUpdateWhileTheLastSubStateHasEnded) {
    const uint32_t t = fake_task();
    write_u32(t + 0x118, 3);
    producing(0, 0, 0);
    set_result("task.6", 0);
    for (int i = 0; i < 3; ++i) {
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013CD88, {c});
        EXPECT_EQ(trace(), (Lines{"voice " + hex(u) + " 14 0", "task.6 " + hex(t), "task.7 " + hex(t)}));
    }
    set_result("task.6", 1);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013CD88, {c});
    EXPECT_EQ(names({"voice", "task"}), (Lines{"voice", "task.6"}));
    EXPECT_EQ(read_u32(c + SC::requested), 3u);
    // Running production, or another sub-state: no voice.
    for (uint32_t s : {2u, 3u}) {
        write_u32(t + 0x118, s);
        producing(s == 3 ? cls : 0, 0, 0);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013CD88, {c});
        EXPECT_EQ(trace_of({"voice"}), Lines{});
    }
}

TEST_F(AiProductionControllerTest, StateSixteenWithoutAClassFinishesAtOnce) {
    write_u32(c + SC::class_info, 0);
    write_u32(c + SC::path, route({{0.0f, 0.0f}}));
    vesk::gc::call(rdram, &ctx, ovl1_func_8013CEB0, {c});
    const uint32_t t = read_u32(c + SC::task);
    EXPECT_EQ(trace_of({"produce"}), Lines{});
    EXPECT_EQ(read_u32(t + 0x11C), 0u);
    EXPECT_EQ(read_u32(t + T::request), 13u);
    EXPECT_EQ(read_u32(t + T::vtable), site_vtable);
}

TEST_F(AiProductionControllerTest, ExitsApplyAndTheDestructor) {
    // State 16's exit packs up after the task; state 17's only deletes it.
    fake_task();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013CE54, {c});
    EXPECT_EQ(names({"task", "unit0"}), (Lines{"task.1", "unit0.27"}));
    EXPECT_EQ(read_u32(c + SC::task), 0u);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013CE54, {c});
    EXPECT_EQ(names({"task", "unit0"}), (Lines{"unit0.27"}));
    fake_task();
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013CBD8, {c});
    EXPECT_EQ(names({"task", "unit0"}), (Lines{"task.1"}));
    // State 17's update.
    const uint32_t t = fake_task();
    set_result("task.6", 0);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013CB78, {c});
    EXPECT_EQ(trace(), (Lines{"task.6 " + hex(t), "task.7 " + hex(t)}));

    // Apply: 16 and 17 their own fields, others the base's.
    write_u32(u + GameObj::order + OrderRec::target, 0x0A03);
    write_u32(u + GameObj::order + OrderRec::path, 0x80478000);
    for (int32_t s : {16, 17, 7}) {
        SCOPED_TRACE(s);
        write_u32(c + SC::requested, static_cast<uint32_t>(s));
        write_u32(c + SC::target, 0);
        write_u32(c + SC::path, 0);
        write_u32(c + SC::path_release, 1);
        write_u32(c + SC::word24, 0x55);
        take_trace();
        vesk::gc::call(rdram, &ctx, ovl1_func_8013D1C0, {c});
        EXPECT_EQ(read_u32(c + SC::target), s == 17 ? 0x0A03u : 0u);
        EXPECT_EQ(read_u32(c + SC::path), s == 16 ? 0x80478000u : 0u);
        EXPECT_EQ(read_u32(c + SC::path_release), s == 16 ? 0u : 1u);
        EXPECT_EQ(trace_of({"sc.apply"}).size(), s == 7 ? 1u : 0u);
        EXPECT_EQ(read_u32(c + SC::word24), 0x55u);
    }
    write_u32(c + SC::state, 16);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_8013D340, {c, 3u});
    EXPECT_EQ(trace(), (Lines{"leave " + hex(c), "sc.dtor " + hex(c) + " 3"}));
    EXPECT_EQ(read_u32(c + SC::state), 0u);
    EXPECT_EQ(read_u32(c + 4), 0x80111E50u);
}

TEST_F(AiProductionTest, SiteReadAndAfterLoad) {
    using S = ScriptedStream;
    use_stream();
    const uint32_t t = site(route({{0.0f, 0.0f}}));
    stream.u32(S::int32, 2).u16(9).f(49.0f);
    take_trace();
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013CFA4, {t, S::address}), 1u);
    EXPECT_EQ(sub(t), 2);
    EXPECT_EQ(read_u32(t + 0x11C), cls);
    EXPECT_F32_BITS(read_f32(t + 0x120), 49.0f);
    EXPECT_EQ(names({"class_of", "move_read"}), (Lines{"class_of", "move_read"}));
    stream = {};
    stream.u32(S::int32, 2).u16(0).f(49.0f);
    stream.fail_at = 2;
    take_trace();
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013CFA4, {t, S::address}), 0u);
    EXPECT_EQ(read_u32(t + 0x11C), 0u);
    EXPECT_EQ(trace_of({"move_read"}), Lines{});
    // After loading, production is started again while there is a class.
    write_u32(t + 0x11C, cls);
    take_trace();
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013CF5C, {t}), 1u);
    EXPECT_EQ(names({"move_fixup", "produce"}), (Lines{"move_fixup", "produce"}));
    write_u32(t + 0x11C, 0);
    set_result("move_fixup", 0);
    take_trace();
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8013CF5C, {t}), 0u);
    EXPECT_EQ(names({"move_fixup", "produce"}), (Lines{"move_fixup"}));

    fake(ovl1_func_801B4210, "register", 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8013CA3C, {});
    EXPECT_EQ(trace_of({"register"}), (Lines{"register 801be290 3e9 8013d180", "register 801be29c 3ea 8013cd48",
                                             "register 801be2a8 c 8013cb54", "register 801be2b4 d 8013caf0"}));
}

} // namespace
