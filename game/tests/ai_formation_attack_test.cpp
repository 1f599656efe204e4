#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using T = UnitTask;
using F = FormationAttackTask;

namespace {

constexpr uint32_t arrays = 0x804F3000;      // formation pairs, 0x40 per size
constexpr uint32_t controllers = 0x804F3400; // controller records of the units, 0x40 each

class FormationAttackTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        set_time(100.0f);
        // Choice: best start 1000, follow limit 400; lone place (1.5, -2.5), column step 4.
        floats(0x80116EB0, {1000.0f, 400.0f, 1.5f, -2.5f, 4.0f});
        // Slow move 0.5, run time 3, pursue limit 900; moved 25, reached 4, keep 100, lead moved 36,
        // caught up 9, catch moved 49, catch reached 1, flagged forward 0.75, first gap 50,
        // close gap 10, close lateral 0.25, blocked lateral -0.5.
        floats(0x80116EF4, {0.5f, 3.0f, 900.0f, 25.0f, 4.0f, 100.0f, 36.0f, 9.0f, 49.0f, 1.0f, 0.75f, 50.0f,
                            10.0f, 0.25f, -0.5f});
        // Steering 2, strike radius² 16, arrival radius² 64, aim limits 0.125.
        floats(0x80116FF0, {2.0f, 16.0f, 64.0f, 0.125f});
        for (uint32_t n = 1; n <= 4; ++n) {
            write_u32(F::places + 4 * n, arrays + 0x40 * n);
            for (uint32_t r = 0; r < n; ++r) {
                const float v = static_cast<float>(n) + static_cast<float>(r) / 10.0f;
                floats(arrays + 0x40 * n + 8 * r, {v, -v});
            }
        }
        fake(ovl1_func_80156908, "aim", 1);
        fake_motion_steps();
        fake(ovl1_func_801577A8, "formation", 1);
        fake(ovl1_func_801562F4, "turn", 1);
        fake(ovl1_func_80156F3C, "hold", 1);
        fake(ovl1_func_80156D40, "run", 1);
        fake(ovl1_func_801575FC, "chase", 1);
        fake(ovl1_func_80158378, "movevec", 1, [this](uint8_t* m, CpuContext* c) {
            vesk::st_vec3(m, vesk::gc::reg_u32(c, vesk::reg::a0) + T::velocity, move_vector);
        });
        fake(ovl1_func_801AFEA8, "band", 2);
        fake(ovl1_func_80134D80, "live", 2);
        fake(ovl1_func_80170240, "allied", 2);
        fake(ovl1_func_801339E0, "line", 3);
        fake(ovl1_func_80156B74, "trigger", 1);
        place(u, {0.0f, 0.0f, 0.0f});
        place(target, {0.0f, 0.0f, 100.0f});
        take_trace();
    }
    // A unit in pool slot i with a controller record whose task word is set by make().
    uint32_t member_unit(uint32_t i, vesk::Vec3 p) {
        const uint32_t o = object(i, 10 + i, p);
        write_u32(o + GameObj::weapons, weapons_at);
        return o;
    }
    uint32_t make(uint32_t unit, uint32_t object) {
        const uint32_t x = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {F::size});
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014EC28, {x, unit, object}), x);
        const uint32_t slot = read_u32(unit + GameObj::slot) & 0x1FF;
        const uint32_t c = controllers + 0x40 * slot;
        write_u32(c + StateController::task, x);
        write_u32(unit + GameObj::controller, c);
        return x;
    }
    Lines names(TranslatedFunction f, uint32_t x) {
        take_trace();
        vesk::gc::call(rdram, &ctx, f, {x});
        Lines out;
        for (const std::string& l : trace()) {
            const std::string n = l.substr(0, l.find(' '));
            if (n != "pick" && n != "allied") out.push_back(n);
        }
        return out;
    }
    void write_s32(uint32_t a, int32_t v) { write_u32(a, static_cast<uint32_t>(v)); }
    int32_t status(uint32_t x) { return static_cast<int32_t>(read_u32(x + T::status)); }
    int32_t request(uint32_t x) { return static_cast<int32_t>(read_u32(x + T::request)); }
    void put(uint32_t x, int32_t s) {
        write_s32(x + T::status, s);
        write_s32(x + T::request, -1);
    }
    void choose(uint32_t x) { vesk::gc::call(rdram, &ctx, ovl1_func_8014DC30, {x}); }
    void update(uint32_t x) { vesk::gc::call(rdram, &ctx, ovl1_func_8014E058, {x}); }
    vesk::Vec3 move_vector{1.0f, 0.0f, 0.0f};
};

TEST_F(FormationAttackTest, ConstructionJoinsTheGroupOrFinishesWithoutATarget) {
    write_u32(u + GameObj::weapons, weapons_at);
    const uint32_t x = make(u, target);
    EXPECT_EQ(read_u32(x + T::vtable), F::class_vtable);
    EXPECT_EQ(status(x), 1);
    EXPECT_EQ(request(x), 1);
    EXPECT_EQ(read_u32(x + F::objective), handle(2));
    EXPECT_EQ(read_u32(x + F::pursued), 0u);
    EXPECT_F32_BITS(read_f32(x + T::standoff), 2.0f);
    EXPECT_F32_BITS(read_f32(x + F::strike2), 16.0f);
    EXPECT_F32_BITS(read_f32(x + F::arrive2), 64.0f);
    EXPECT_F32_BITS(read_f32(x + T::tolerance_h), 0.125f);
    EXPECT_F32_BITS(read_f32(x + T::tolerance_v), 0.125f);
    const uint32_t g = read_u32(x + T::group);
    ASSERT_NE(g, 0u);
    EXPECT_EQ(read_u32(g + GroupRec::object), handle(2));
    EXPECT_EQ(read_u32(g + GroupRec::count), 1u);

    const uint32_t none = make(u, 0);
    EXPECT_EQ(status(none), 13);
    EXPECT_EQ(request(none), 13);
    EXPECT_EQ(read_u32(none + T::group), 0u);
    EXPECT_EQ(names(ovl1_func_801558B0, none), Lines{});

    // Destruction leaves the group; the last member takes it along.
    vesk::gc::call(rdram, &ctx, ovl1_func_8014EBC4, {x, 3u});
    EXPECT_TRUE(freed(x));
    EXPECT_TRUE(freed(g));
    EXPECT_EQ(read_u32(GroupList::count), 0u);
}

TEST_F(FormationAttackTest, AUnitStartingCloseAttacksAtOnce) {
    const uint32_t x = make(u, target);
    place(u, {0.0f, 0.0f, 96.1f}); // 3.9 from the target: inside 4
    choose(x);
    EXPECT_EQ(request(x), 2);
    EXPECT_EQ(read_u32(x + T::target), handle(2));
    place(u, {0.0f, 0.0f, 96.0f}); // exactly 4: not inside, and nobody leads
    choose(x);
    EXPECT_EQ(request(x), 11);
    // The target gone: finished.
    write_u32(target + GameObj::serial, 9);
    choose(x);
    EXPECT_EQ(request(x), 13);
    EXPECT_EQ(read_u32(x + T::target_obj), 0u);
}

TEST_F(FormationAttackTest, TheNearestLeaderIsFollowedAndOfEqualOnesTheLaterJoined) {
    const uint32_t a = member_unit(3, {10.0f, 0.0f, 0.0f});
    const uint32_t b = member_unit(4, {-10.0f, 0.0f, 0.0f});
    const uint32_t c = member_unit(5, {0.0f, 0.0f, 5.0f});
    const uint32_t far = member_unit(6, {0.0f, 0.0f, -20.1f}); // beyond the follow limit of 20
    const uint32_t ta = make(a, target), tb = make(b, target), tc = make(c, target), tf = make(far, target);
    put(ta, 11);
    write_s32(tb + T::request, 11); // a requested lead counts as well
    put(tc, 4);                     // a follower is not chosen
    put(tf, 11);
    const uint32_t x = make(u, target);
    choose(x);
    EXPECT_EQ(request(x), 4);
    EXPECT_EQ(read_u32(x + T::target), handle(4));
    // A nearer leader wins over both.
    place(c, {0.0f, 0.0f, 5.0f});
    put(tc, 11);
    choose(x);
    EXPECT_EQ(read_u32(x + T::target), handle(5));
}

TEST_F(FormationAttackTest, FormationPlacesByRankAmongTheSameLeadersFollowers) {
    const uint32_t leader = member_unit(3, {0.0f, 0.0f, 50.0f});
    const uint32_t other = member_unit(4, {0.0f, 0.0f, 60.0f});
    make(leader, target);
    make(other, target);
    for (uint32_t n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        // n followers of the leader and, between them, one of the other leader.
        std::vector<uint32_t> tasks;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t fu = member_unit(10 + 10 * n + i, {});
            const uint32_t t = make(fu, target);
            put(t, i % 2 == 0 ? 4 : 12);
            write_u32(t + T::target, handle(3));
            tasks.push_back(t);
            if (i == 0) {
                const uint32_t ot = make(member_unit(9 + 10 * n, {}), target);
                put(ot, 4);
                write_u32(ot + T::target, handle(4));
            }
        }
        for (uint32_t r = 0; r < n; ++r) {
            vesk::gc::call(rdram, &ctx, ovl1_func_8014DEC0, {tasks[r]});
            const float v = static_cast<float>(n) + static_cast<float>(r) / 10.0f;
            EXPECT_F32_BITS(read_f32(tasks[r] + T::offset_x), n < 5 ? v : 0.0f);
            EXPECT_F32_BITS(read_f32(tasks[r] + T::offset_z), n < 5 ? -v : static_cast<float>(r + 1) * 4.0f);
        }
        for (uint32_t t : tasks) vesk::gc::call(rdram, &ctx, ovl1_func_8014EBC4, {t, 3u});
    }
    // Without a leader: the lone place.
    const uint32_t x = make(u, target);
    write_u32(x + T::target, (0x99u << 9) | 7u); // slot 7 holds no object of that serial
    vesk::gc::call(rdram, &ctx, ovl1_func_8014DEC0, {x});
    EXPECT_F32_BITS(read_f32(x + T::offset_x), 1.5f);
    EXPECT_F32_BITS(read_f32(x + T::offset_z), -2.5f);
}

TEST_F(FormationAttackTest, TheLeaderWaitsForFollowersCatchingUp) {
    write_u32(u + GameObj::weapons, weapons_at);
    const uint32_t x = make(u, target);
    const uint32_t f1 = make(member_unit(3, {}), target), f2 = make(member_unit(4, {}), target);
    put(x, 6);
    put(f1, 4);
    write_u32(f1 + T::target, handle(1));
    put(f2, 12);
    write_u32(f2 + T::target, handle(2)); // catching up with someone else
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014DDF4, {x}), 1u);
    EXPECT_EQ(request(x), 2);
    write_s32(x + T::request, -1);
    write_u32(f2 + T::target, handle(1));
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014DDF4, {x}), 0u);
    EXPECT_EQ(request(x), -1);
    EXPECT_EQ(names(ovl1_func_8014E058, x), (Lines{"live", "turn"}));
}

TEST_F(FormationAttackTest, AttackDecisions) {
    write_u32(u + GameObj::weapons, weapons_at);
    const uint32_t x = make(u, target);
    place(u, {0.0f, 0.0f, 95.0f});
    write_f32(x + T::range2, 100.0f);
    struct Case {
        const char* what;
        int32_t word;
        uint32_t stuck, band;
        vesk::Vec3 move;
        Lines calls;
        int32_t request;
    } cases[] = {
        {"node word 2", 2, 0, 0, {1, 0, 0}, {"live", "aim"}, 10},
        {"node word 5", 5, 0, 0, {1, 0, 0}, {"live", "aim"}, 10},
        {"node word 7", 7, 1, 1, {1, 0, 0}, {"live", "aim"}, 10},
        {"node word 3, stuck", 3, 1, 0, {1, 0, 0}, {"live", "aim", "stuck"}, 3},
        {"in the band", 4, 0, 1, {1, 0, 0}, {"live", "aim", "stuck", "band"}, 8},
        {"a short move", 6, 0, 0, {0.3f, 0.0f, 0.3f}, {"live", "aim", "stuck", "band", "movevec"}, 10},
        {"a long enough move", 0, 0, 0, {0.3f, 0.3f, 0.3f}, {"live", "aim", "stuck", "band", "movevec"}, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        put(x, 7);
        write_s32(target_node + 0x54, k.word);
        set_result("stuck", k.stuck);
        set_result("band", k.band);
        move_vector = k.move;
        EXPECT_EQ(names(ovl1_func_8014E058, x), k.calls);
        EXPECT_EQ(request(x), k.request);
    }
    EXPECT_EQ(trace_of({"band"}), (Lines{"band " + hex(node) + " " + hex(target_node)}));
    // Beyond the weapon reach: approach again.
    place(u, {0.0f, 0.0f, 89.9f});
    put(x, 7);
    EXPECT_EQ(names(ovl1_func_8014E058, x), (Lines{"live", "aim"}));
    EXPECT_EQ(request(x), 2);
}

TEST_F(FormationAttackTest, AHitDuringARunOrCloseInSendsTheUnitAfterItsAttacker) {
    write_u32(u + GameObj::weapons, weapons_at);
    const uint32_t x = make(u, target);
    place(u, {0.0f, 0.0f, 95.0f});
    const uint32_t attacker = member_unit(7, {0.0f, 0.0f, 80.0f});
    for (int32_t s : {8, 10}) {
        SCOPED_TRACE(s);
        put(x, s);
        vesk::gc::call(rdram, &ctx, ovl1_func_8014E950, {x});
        EXPECT_F32_BITS(read_f32(x + F::entered), 100.0f);
        write_u32(u + GameObj::attacker, handle(7));
        write_f32(u + GameObj::hit_times + 0x10, 100.0f); // not later: no pursuit
        set_result("aim", 1);
        update(x);
        EXPECT_EQ(request(x), -1);
        write_f32(u + GameObj::hit_times + 0x10, 100.5f);
        update(x);
        EXPECT_EQ(request(x), 9);
        EXPECT_EQ(read_u32(x + F::pursued), handle(7));
        // Pursuit: after the attacker until it is out of range; stuck closes in.
        put(x, 9);
        EXPECT_EQ(names(ovl1_func_8014E058, x), (Lines{"live", "stuck", "chase"})); // no aim, no shot
        EXPECT_EQ(read_u32(x + T::target_obj), attacker);
        set_result("stuck", 1);
        update(x);
        EXPECT_EQ(request(x), 10);
        set_result("stuck", 0);
        put(x, 9);
        place(attacker, {0.0f, 0.0f, 124.9f}); // 29.9 away: still pursued
        update(x);
        EXPECT_EQ(request(x), -1);
        place(attacker, {0.0f, 0.0f, 125.1f});
        update(x);
        EXPECT_EQ(request(x), 7);
        // Leaving 9 drops the pursued handle.
        vesk::gc::call(rdram, &ctx, ovl1_func_8014E8D0, {x});
        EXPECT_EQ(read_u32(x + F::pursued), 0u);
        place(attacker, {0.0f, 0.0f, 80.0f});
        write_f32(u + GameObj::hit_times + 0x10, 0.0f);
        set_result("aim", 0);
    }
}

TEST_F(FormationAttackTest, FollowersJoinTheAttackOfTheUnitTheyFollow) {
    const uint32_t leader = member_unit(3, {0.0f, 0.0f, 5.0f});
    const uint32_t tl = make(leader, target);
    write_u32(u + GameObj::weapons, weapons_at);
    const uint32_t x = make(u, target);
    for (int32_t ls : {1, 2, 3, 4, 6, 11, 12, 5, 7, 8, 9, 10}) {
        for (int32_t s : {4, 12}) {
            SCOPED_TRACE(std::to_string(ls) + " " + std::to_string(s));
            put(tl, ls);
            put(x, s);
            write_u32(x + T::target, handle(3));
            update(x);
            const bool attacks = ls == 5 || (ls >= 7 && ls <= 10);
            if (attacks) {
                EXPECT_EQ(request(x), 2);
                EXPECT_EQ(read_u32(x + T::target), handle(2));
            } else {
                EXPECT_NE(request(x), 2);
                EXPECT_EQ(read_u32(x + T::target), handle(3));
            }
            // The same test as the class's own check.
            put(x, s);
            write_u32(x + T::target, handle(3));
            EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014EA50, {x}), attacks ? 1u : 0u);
            EXPECT_EQ(request(x), attacks ? 2 : -1);
        }
    }
    // The leader loses its controller: choose again.
    write_u32(leader + GameObj::controller, 0);
    put(x, 4);
    write_u32(x + T::target, handle(3));
    update(x);
    EXPECT_EQ(request(x), 1);
}

TEST_F(FormationAttackTest, FiringSidestepsCloseBehindTheMemberAhead) {
    write_u32(u + GameObj::weapons, weapons_at);
    const uint32_t x = make(u, target);
    const uint32_t b = member_unit(3, {0.0f, 0.0f, 3.0f});
    const uint32_t tb = make(b, target);
    place(u, {0.0f, 0.0f, 95.0f});
    write_u32(b + GameObj::controls, 0x804F3300);
    struct Case {
        const char* what;
        bool behind; // b's task, one behind the unit's
        float first_gap;
        vesk::Vec3 b_at, u_at;
        uint32_t blocked;
        float lateral;
        bool trigger;
    } cases[] = {
        {"first member, gap above", false, 50.0f, {0, 0, 95}, {0, 0, 95}, 0, 0.0f, true},
        {"first member, gap below", false, 9.0f, {0, 0, 95}, {0, 0, 95}, 0, 0.25f, true},
        {"first member, blocked", false, 50.0f, {0, 0, 95}, {0, 0, 95}, 1, -0.5f, false},
        {"close behind, blocked", true, 50.0f, {0, 0, 97}, {0, 0, 95}, 1, 0.25f, false},
        {"at the gap behind", true, 50.0f, {0, 0, 92}, {1, 0, 95}, 0, 0.0f, true},
    };
    set_result("aim", 1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        write_f32(0x80116F20, k.first_gap);
        place(b, k.b_at);
        place(u, k.u_at);
        set_result("line", k.blocked);
        const uint32_t t = k.behind ? tb : x;
        put(t, 5);
        const uint32_t c = read_u32(read_u32(t + T::unit) + GameObj::controls);
        write_f32(c + 0xCC, 99.0f);
        const Lines l = names(ovl1_func_8014E058, t);
        EXPECT_F32_BITS(read_f32(c + 0xCC), k.lateral);
        EXPECT_EQ(l.back() == "trigger", k.trigger);
    }
}

TEST_F(FormationAttackTest, TheBaseStepChoosesAndTheLeaderRoutesToTheTarget) {
    write_u32(u + GameObj::weapons, weapons_at);
    const uint32_t x = make(u, target);
    for (auto [a, fn] : {std::pair<uint32_t, TranslatedFunction>{0x8014E950u, ovl1_func_8014E950}, {0x8014E8D0u, ovl1_func_8014E8D0},
                         {0x8014E058u, ovl1_func_8014E058}})
        map(a, fn);
    set_slot(F::class_vtable, 8, 0x8014E950);
    set_slot(F::class_vtable, 9, 0x8014E8D0);
    set_slot(F::class_vtable, 10, 0x8014E058);
    write_f32(controls_at + 0xD0, 1.0f);
    EXPECT_EQ(names(ovl1_func_801558B0, x), Lines{});
    EXPECT_EQ(request(x), 11);
    EXPECT_F32_BITS(forward(), 0.0f);
    EXPECT_EQ(names(ovl1_func_801558B0, x), (Lines{"replan", "live", "stuck", "follow"}));
    EXPECT_EQ(status(x), 11);
    EXPECT_F32_BITS(read_f32(x + T::goal + 8), 100.0f);
    // Arrived: wait, and with nobody catching up, attack.
    place(u, {0.0f, 0.0f, 92.1f});
    EXPECT_EQ(names(ovl1_func_801558B0, x), (Lines{"live"}));
    EXPECT_EQ(request(x), 6);
    EXPECT_EQ(names(ovl1_func_801558B0, x), (Lines{"unroute", "live"}));
    EXPECT_EQ(status(x), 6);
    EXPECT_EQ(request(x), 2);
}

TEST_F(FormationAttackTest, ReaderAndAfterLoad) {
    const uint32_t x = make(u, target);
    use_stream();
    stream.f(9.0f).f(49.0f).u32(ai_test::ScriptedStream::int32, (30u << 9) | 7u);
    stream.fail_at = 3; // the unit-task fields fail
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014EB2C, {x, ai_test::ScriptedStream::address}), 0u);
    EXPECT_F32_BITS(read_f32(x + F::strike2), 9.0f);
    EXPECT_F32_BITS(read_f32(x + F::arrive2), 49.0f);
    EXPECT_EQ(read_u32(x + F::pursued), (30u << 9) | 7u);
    stream.next = 0;
    stream.fail_at = 1;
    write_f32(x + F::arrive2, 1.0f);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014EB2C, {x, ai_test::ScriptedStream::address}), 0u);
    EXPECT_F32_BITS(read_f32(x + F::arrive2), 1.0f);

    fake(ovl1_func_80197F80, "remap", 1, {}, 0x777);
    fake(ovl1_func_801586A8, "base_fixup", 1, {}, 5);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014EAF0, {x}), 1u);
    EXPECT_EQ(trace_of({"remap", "base_fixup"}), (Lines{"remap " + hex((30u << 9) | 7u), "base_fixup " + hex(x)}));
    EXPECT_EQ(read_u32(x + F::pursued), 0x777u);
    set_result("base_fixup", 0);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_8014EAF0, {x}), 0u);

    fake(ovl1_func_801B4210, "register", 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8014E8A4, {});
    EXPECT_EQ(trace_of({"register"}), (Lines{"register 801be630 3f9 8014ed00"}));
}

} // namespace
