#include <functional>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using ai_test::ScriptedStream;
using Lines = std::vector<std::string>;
using T = UnitTask;

namespace {

class TaskBaseTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        floats(0x80117C00, {7.0f, 0.25f, 0.5f, 0.75f});
        write_f32(0x801FB5C8, 3.0f);
    }
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    uint32_t u32(vesk::gc::Callee f, std::initializer_list<vesk::gc::Arg> args = {}) {
        return vesk::gc::call_u32(rdram, &ctx, f, args);
    }
    // A task made by the base constructor for unit 1 and target 2, with the fake vtable.
    uint32_t made(uint32_t unit_obj = 0xFFFFFFFFu) {
        const uint32_t t = u32(func_8003C2A0, {T::size});
        u32(ovl1_func_80158820, {t, unit_obj == 0xFFFFFFFFu ? u : unit_obj, target});
        write_u32(t + T::vtable, task_vtable);
        take_trace();
        return t;
    }
    // Slot i's mix into the signature: its object, its second word, its class's kind byte.
    uint32_t mix(uint32_t i) { return weapon[i] ^ (0x100u * (i + 1)) ^ (0x10u + i); }
};

TEST_F(TaskBaseTest, ConstructorDefaultsHandleAndWeaponFigures) {
    const uint32_t t = u32(func_8003C2A0, {T::size});
    EXPECT_EQ(u32(ovl1_func_80158820, {t, u, target}), t);
    EXPECT_EQ(read_u32(t + T::vtable), T::base_vtable);
    EXPECT_EQ(read_u32(t + T::unit), u);
    EXPECT_EQ(read_u32(t + T::owner), u);
    EXPECT_EQ(read_u32(t + T::target), (6u << 9) | 2u);
    EXPECT_EQ(static_cast<int32_t>(read_u32(t + T::status)), 13);
    EXPECT_EQ(static_cast<int32_t>(read_u32(t + T::request)), -1);
    EXPECT_EQ(static_cast<int32_t>(read_u32(t + T::status2)), 13);
    for (uint32_t o : {T::handle2, T::route, T::settled, T::handle3, T::ignore, T::pitch, T::membership, T::group, T::valueF0})
        EXPECT_EQ(read_u32(t + o), 0u) << hex(o);
    EXPECT_F32_BITS(read_f32(t + T::standoff), 7.0f);
    EXPECT_F32_BITS(read_f32(t + T::forward_gain), 0.25f);
    EXPECT_F32_BITS(read_f32(t + T::lateral_gain), 0.5f);
    EXPECT_F32_BITS(read_f32(t + T::turn_gain), 0.75f);
    EXPECT_F32_BITS(read_f32(t + T::tolerance_h), 0.25f);
    EXPECT_F32_BITS(read_f32(t + T::tolerance_v), 0.25f);
    EXPECT_F32_BITS(read_f32(t + T::reach), 3.0f);
    // Range 50, factor 2 from the pick.
    EXPECT_EQ(calls_of("pick"), 1);
    EXPECT_F32_BITS(read_f32(t + T::range2), 2500.0f);
    EXPECT_F32_BITS(read_f32(t + T::range_per_speed), 25.0f);
    EXPECT_F32_BITS(read_f32(t + T::speed_per_range), 2.0f / 50.0f);
    EXPECT_EQ(read_u32(read_u32(TaskList::header) + 8), 1u); // listed by the tracked base
}

TEST_F(TaskBaseTest, TargetWithSerialZeroGivesHandleZero) {
    write_u32(target + GameObj::serial, 0);
    const uint32_t t = made();
    EXPECT_EQ(read_u32(t + T::target), 0u);
    const uint32_t t2 = u32(func_8003C2A0, {T::size});
    u32(ovl1_func_80158820, {t2, u, 0u});
    EXPECT_EQ(read_u32(t2 + T::target), 0u);
}

TEST_F(TaskBaseTest, WithoutAUnitTheFiguresComeFromTheSectionFloats) {
    write_f32(0x80117870, 12.0f);
    write_f32(0x80117874, 3.0f);
    const uint32_t t = made(0);
    EXPECT_EQ(calls_of("pick"), 0);
    EXPECT_EQ(read_u32(t + T::weapon), 0u);
    EXPECT_EQ(read_u32(t + T::signature), 0u);
    EXPECT_F32_BITS(read_f32(t + T::speed_factor), 3.0f);
    EXPECT_F32_BITS(read_f32(t + T::range2), 144.0f);
    EXPECT_F32_BITS(read_f32(t + T::range_per_speed), 4.0f);
    EXPECT_F32_BITS(read_f32(t + T::speed_per_range), 0.25f);
    // The update of a task without a unit neither reads one nor refreshes.
    write_s32(t + T::status, 2);
    u32(ovl1_func_801558B0, {t});
    EXPECT_EQ(calls_of("pick"), 0);
    EXPECT_EQ(trace(), (Lines{"task.10 " + hex(t)}));
}

struct ProtocolCase {
    const char* name;
    int32_t status, request;
    std::function<void(uint8_t*, uint32_t)> on_enter, on_step; // first call only
    Lines first, second;
    int32_t status_after;
};

TEST_F(TaskBaseTest, StatusProtocol) {
    auto set_request = [](int32_t v) { return [v](uint8_t* r, uint32_t t) { st_s32(r, t + T::request, v); }; };
    auto set_status = [](int32_t v) { return [v](uint8_t* r, uint32_t t) { st_s32(r, t + T::status, v); }; };
    const ProtocolCase cases[] = {
        {"finished", 13, 4, {}, {}, {}, {}, 13},
        {"pending request: leave, enter, step", 1, 4, {}, {}, {"task.9", "task.8", "task.10"}, {"task.10"}, 4},
        {"enter requests again: no step", 1, 4, set_request(2), {}, {"task.9", "task.8"}, {"task.9", "task.8", "task.10"}, 2},
        {"enter finishes: no step", 1, 4, set_status(13), {}, {"task.9", "task.8"}, {}, 13},
        {"request of a step: served next update", 2, -1, {}, set_request(3), {"task.10"}, {"task.9", "task.8", "task.10"}, 3},
    };
    for (const ProtocolCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t t = made();
        write_s32(t + T::status, c.status);
        write_s32(t + T::request, c.request);
        write_u32(t + T::signature, 0x1234); // differs: refreshed unless finished
        bool entered = false, stepped = false;
        behave("task.8", [&](uint8_t* r, CpuContext*) {
            if (!entered && c.on_enter) c.on_enter(r, t);
            entered = true;
        });
        behave("task.10", [&](uint8_t* r, CpuContext*) {
            if (!stepped && c.on_step) c.on_step(r, t);
            stepped = true;
        });
        auto names = [&] {
            Lines out;
            for (const std::string& l : trace_of({"task."})) out.push_back(l.substr(0, l.find(' ')));
            take_trace();
            return out;
        };
        const int picks = calls_of("pick");
        u32(ovl1_func_801558B0, {t});
        EXPECT_EQ(calls_of("pick") - picks, c.status == 13 ? 0 : 1);
        EXPECT_EQ(names(), c.first);
        u32(ovl1_func_801558B0, {t});
        EXPECT_EQ(names(), c.second);
        EXPECT_EQ(static_cast<int32_t>(read_u32(t + T::status)), c.status_after);
        if (c.status != 13) {
            EXPECT_EQ(static_cast<int32_t>(read_u32(t + T::request)), -1);
        }
    }
}

TEST_F(TaskBaseTest, WeaponSignature) {
    struct Case {
        uint32_t enable, fitted, empty;
        uint32_t expected;
    } cases[] = {
        {0x00, 0x1F, 0, 0},
        {0x01, 0x01, 0, mix(0)},
        {0x03, 0x03, 0, (mix(0) << 1) ^ mix(1)},
        {0x05, 0x07, 0, (mix(0) << 1) ^ mix(2)}, // a clear enable bit does not shift
        {0x03, 0x02, 0, mix(1)},
        {0x03, 0x01, 0, mix(0) << 1},
        {0x01, 0x01, 0x01, 0},                    // fitted bit over an empty slot
        {0x1F, 0x1F, 0, ((((mix(0) << 1) ^ mix(1)) << 1 ^ mix(2)) << 1 ^ mix(3)) << 1 ^ mix(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.enable) + "/" + hex(c.fitted));
        write_u32(u + GameObj::mount_mask, c.enable);
        write_u32(weapons_at + WeaponSlotSet::fitted, c.fitted);
        for (uint32_t i = 0; i < 5; ++i)
            write_u32(weapons_at + WeaponSlotSet::weapons + 4 * i, (c.empty >> i) & 1 ? 0 : weapon[i]);
        EXPECT_EQ(u32(ovl1_func_80158774, {u}), c.expected);
    }
    write_u32(u + GameObj::weapons, 0);
    EXPECT_EQ(u32(ovl1_func_80158774, {u}), 0u);
}

TEST_F(TaskBaseTest, AnEnableFlipRefreshesTheFiguresOnTheNextUpdate) {
    write_u32(u + GameObj::mount_mask, 0x3);
    write_u32(weapons_at + WeaponSlotSet::fitted, 0x3);
    const uint32_t t = made();
    EXPECT_EQ(read_u32(t + T::signature), (mix(0) << 1) ^ mix(1));
    write_s32(t + T::status, 2);
    u32(ovl1_func_801558B0, {t});
    EXPECT_EQ(calls_of("pick"), 1); // the constructor's only
    write_u32(u + GameObj::mount_mask, 0x2);
    pick_range = 10.0f;
    pick_factor = 4.0f;
    pick_weapon = weapon[1];
    u32(ovl1_func_801558B0, {t});
    EXPECT_EQ(calls_of("pick"), 2);
    EXPECT_EQ(read_u32(t + T::signature), mix(1));
    EXPECT_EQ(read_u32(t + T::weapon), weapon[1]);
    EXPECT_F32_BITS(read_f32(t + T::range2), 100.0f);
    EXPECT_F32_BITS(read_f32(t + T::range_per_speed), 2.5f);
    EXPECT_F32_BITS(read_f32(t + T::speed_per_range), 0.4f);
}

// The saved record, field by field, with values the test can tell apart.
void script_fields(ScriptedStream& s) {
    using S = ScriptedStream;
    s.u32(S::int32, 4).u32(S::int32, 0xFFFFFFFFu).ref(0x51).u32(S::int32, 0xA02).u32(S::flag, 1).u32(S::int32, 7)
        .u32(S::int32, 0xB03).v3(1.0f, 2.0f, 3.0f).ref(0x52).u32(S::int32, 2).f(0.5f).f(0.75f).f(1.5f)
        .u32(S::int32, 0xC04).v3(4.0f, 5.0f, 6.0f).u32(S::int32, 3).f(0.125f).f(8.0f).f(0.2f).f(0.3f).f(9.0f)
        .f(10.0f).ref(0x53).f(11.0f).f(12.0f).f(13.0f).f(14.0f).ref(0x54).f(15.0f);
}

TEST_F(TaskBaseTest, LoadStateReadsEveryFieldInOrder) {
    use_stream();
    script_fields(stream);
    const uint32_t t = made();
    EXPECT_EQ(u32(ovl1_func_801554A8, {t, ScriptedStream::address}), 1u);
    EXPECT_EQ(stream.next, stream.fields.size());
    EXPECT_EQ(read_u32(t + T::status), 4u);
    EXPECT_EQ(read_u32(t + T::target), 0xA02u);
    EXPECT_F32_BITS(read_f32(t + T::goal + 8), 3.0f);
    EXPECT_F32_BITS(read_f32(t + T::snapshot), 4.0f);
    EXPECT_EQ(read_u32(t + T::evasion), 3u);
    EXPECT_F32_BITS(read_f32(t + T::valueF0), 15.0f);
    ASSERT_EQ(stream.fixups.size(), 4u);
    const uint32_t fields[] = {T::unit, T::route, T::group, T::membership};
    const uint32_t records[] = {0x80117878, 0x8011787C, 0x80117884, 0x80117894};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(stream.fixups[i].field, t + fields[i]);
        EXPECT_EQ(stream.fixups[i].record, records[i]);
        EXPECT_EQ(stream.fixups[i].owner, t);
    }
}

TEST_F(TaskBaseTest, LoadStateStopsAtTheFirstFailure) {
    // Offsets of fields 0, 14 (+0x78), 28 (+0xF0, the last) and what follows them.
    struct Case {
        size_t fail_at;
        uint32_t failed, later;
        bool base_fails;
    } cases[] = {
        {0, T::status, T::request, false},
        {14, T::snapshot, T::evasion, false},
        {28, T::valueF0, 0, false},
        {SIZE_MAX, 0, 0, true},
    };
    use_stream();
    fake(ovl1_func_8014D364, "tracked.load", 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail_at);
        stream = ScriptedStream{};
        script_fields(stream);
        stream.fail_at = c.fail_at;
        set_result("tracked.load", c.base_fails ? 0 : 1);
        const uint32_t t = made();
        for (uint32_t o = 0x0C; o < T::size; o += 4)
            if (o != T::vtable) write_u32(t + o, 0xDBDBDBDBu);
        EXPECT_EQ(u32(ovl1_func_801554A8, {t, ScriptedStream::address}), 0u);
        if (c.base_fails) {
            EXPECT_EQ(calls_of("tracked.load"), 1);
            EXPECT_F32_BITS(read_f32(t + T::valueF0), 15.0f);
            continue;
        }
        EXPECT_EQ(stream.next, c.fail_at + 1);
        EXPECT_EQ(read_u32(t + c.failed), 0xDBDBDBDBu);
        if (c.later) {
            EXPECT_EQ(read_u32(t + c.later), 0xDBDBDBDBu);
        }
        if (c.fail_at == 14) {
            EXPECT_EQ(read_u32(t + T::handle3), 0xC04u); // a field before it stays read
        }
    }
}

TEST_F(TaskBaseTest, AfterLoadRemapsRejoinsAndCallsTheHookLast) {
    const uint32_t t = made();
    write_u32(t + T::target, 0x111);
    write_u32(t + T::handle2, 0x222);
    write_u32(t + T::handle3, 0x333);
    write_u32(t + T::group, 0x80470100);
    write_u32(t + T::membership, 0x80470200);
    write_u32(t + T::target_obj, target);
    write_s32(t + T::point, 4);
    write_s32(t + T::point_mark, 9);
    fake(ovl1_func_80197F80, "remap", 1, [](uint8_t*, CpuContext* c) {
        const uint32_t h = vesk::gc::reg_u32(c, vesk::reg::a0);
        c->r[vesk::reg::v0] = h == 0x222 ? 0 : h + 0x1000; // the second one's object is gone
    });
    fake(ovl1_func_8014D380, "group.find", 1, {}, 0x80470300);
    fake(ovl1_func_8014D510, "group.add", 3);
    fake(ovl1_func_8014F3F0, "member.find", 1, {}, 0x80470400);
    fake(ovl1_func_8014F580, "member.add", 2);
    EXPECT_EQ(u32(ovl1_func_801586A8, {t}), 1u);
    EXPECT_EQ(trace(), (Lines{"remap 111", "remap 222", "remap 333", "group.find 80470100",
                              "group.add 80470300 " + hex(u) + " " + hex(t), "member.find 80470200",
                              "member.add 80470400 " + hex(u), "task.5 " + hex(t)}));
    EXPECT_EQ(read_u32(t + T::target), 0x1111u);
    EXPECT_EQ(read_u32(t + T::handle2), 0u);
    EXPECT_EQ(read_u32(t + T::handle3), 0x1333u);
    EXPECT_EQ(read_u32(t + T::group), 0x80470300u);
    EXPECT_EQ(read_u32(t + T::membership), 0x80470400u);
    EXPECT_EQ(read_u32(t + T::target_obj), 0u);
    EXPECT_EQ(read_u32(t + T::point_mark), 4u);
}

TEST_F(TaskBaseTest, DestructorClearsTheUnitsTargetAndFrees) {
    const uint32_t t = made();
    write_u32(u + GameObj::target, 0x1234);
    u32(ovl1_func_801587F4, {t, 3u});
    EXPECT_EQ(read_u32(u + GameObj::target), 0u);
    EXPECT_TRUE(freed(t));
    EXPECT_EQ(read_u32(read_u32(TaskList::header) + 8), 0u);
    // Without a unit nothing is touched but the task.
    const uint32_t t2 = made(0);
    write_u32(u + GameObj::target, 0x55);
    u32(ovl1_func_801587F4, {t2, 0u});
    EXPECT_EQ(read_u32(u + GameObj::target), 0x55u);
    EXPECT_FALSE(freed(t2));
}

TEST_F(TaskBaseTest, DefaultConstructorLeavesTheDirection) {
    const uint32_t t = u32(func_8003C2A0, {T::size});
    EXPECT_EQ(u32(ovl1_func_80155280, {t}), t);
    EXPECT_EQ(read_u32(t + T::vtable), T::base_vtable);
    for (uint32_t o : {T::status, T::request, T::status2}) EXPECT_EQ(read_u32(t + o), 13u);
    for (uint32_t o = T::unit; o <= T::valueF0; o += 4) {
        if (o == T::status2) continue;
        const bool kept = o >= T::facing && o < T::forward_gain;
        EXPECT_EQ(read_u32(t + o), kept ? 0xDBDBDBDBu : 0u) << hex(o);
    }
}

TEST_F(TaskBaseTest, SmallAccessors) {
    const uint32_t t = made();
    write_s32(t + T::point_mark, 6);
    EXPECT_EQ(u32(ovl1_func_801585C0, {t}), 7u);
    EXPECT_EQ(read_u32(t + T::point_mark), 7u);
    EXPECT_EQ(u32(ovl1_func_801589F4, {t}), 1u);
    write_s32(t + T::status, 12);
    EXPECT_EQ(u32(ovl1_func_801589F4, {t}), 0u);
    EXPECT_EQ(u32(ovl1_func_801589E8, {t}), 12u);
    EXPECT_EQ(u32(ovl1_func_801589C8, {t}), target);
    write_u32(target + GameObj::serial, 9); // another object in the slot now
    EXPECT_EQ(u32(ovl1_func_801589C8, {t}), 0u);
    write_s32(t + T::evasion, 4);
    u32(ovl1_func_801584B8, {t});
    EXPECT_EQ(read_u32(t + T::evasion), 0u);

    write_f32(0x80117BF8, 0.375f);
    floats(controls_at + 0xC4, {1.0f, 2.0f, 3.0f, 4.0f});
    write_u32(controls_at + 0xD4, 1);
    u32(ovl1_func_80158598, {t});
    EXPECT_F32_BITS(turn(), 0.375f);
    EXPECT_F32_BITS(forward(), 0.375f);
    EXPECT_F32_BITS(lateral(), 0.0f);
    EXPECT_F32_BITS(pitch(), 2.0f);
    EXPECT_EQ(flag(), 0);
    write_u32(controls_at + 0xD4, 1);
    u32(ovl1_func_80158578, {t});
    EXPECT_F32_BITS(turn(), 0.0f);
    EXPECT_F32_BITS(forward(), 0.0f);
    EXPECT_F32_BITS(pitch(), 2.0f);
    EXPECT_EQ(flag(), 0);
}

} // namespace
