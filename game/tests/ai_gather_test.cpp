#include <map>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;
using S = ScrapCollector;
using Stream = ai_test::ScriptedStream;

namespace {

constexpr uint32_t vector_at = 0x804F3800; // the gather vector's entries
constexpr uint32_t routes_at = 0x804F3A00; // route records the fake planner hands out

class GatherStepsTest : public ai_test::TaskHarness {
protected:
    void SetUp() override {
        write_f32(0x801174CC, 1000.0f); // search limit (squared)
        write_u32(u + GameObj::team, 2);
        write_u16(u + S::capacity, 10);
        write_u16(u + S::cargo, 0);
        place(u, {0.0f, 0.0f, 0.0f});
        self = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {S::size});
        write_u32(self + S::unit, u);
        write_u32(self + S::request, S::no_request);
        fake(ovl1_func_80154220, "stuck", 1);
        // The planner: the route's mode follows the goal's x (3 = stops short).
        fake(ovl1_func_80136CF4, "route", 0, [this](uint8_t* m, CpuContext* c) {
            const float gx = vesk::bits_to_f32(vesk::gc::reg_u32(c, vesk::reg::a2));
            const uint32_t r = routes_at + 0x20 * static_cast<uint32_t>(planned_routes++);
            vesk::st_u32(m, r + PathRec::mode, short_of.count(gx) ? 3u : 0u);
            log("route " + std::to_string(static_cast<int>(vesk::get_f32(c, 12))) + " " +
                std::to_string(static_cast<int>(vesk::get_f32(c, 14))) + " " + std::to_string(static_cast<int>(gx)) +
                " " + std::to_string(static_cast<int>(vesk::bits_to_f32(vesk::gc::reg_u32(c, vesk::reg::a3)))));
            vesk::gc::set_reg(c, vesk::reg::v0, r);
        });
        fake(ovl1_func_80133218, "unroute", 2);
        fake(ovl1_func_80138D88, "dropoff", 1);
        fake(ovl1_func_8015414C, "follow.ctor", 3, [](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, vesk::gc::reg_u32(c, vesk::reg::a0));
        });
        take_trace();
    }
    // Scrap i (pool slot 3 + i) at p, seen by the teams of `seen`.
    uint32_t scrap(uint32_t i, vesk::Vec3 p, uint32_t seen = 4, uint32_t claimed = 0) {
        const uint32_t o = object(3 + i, 20 + i, p);
        write_u32(o + GameObj::seen_ever, seen);
        write_u32(o + GameObj::team_bits, claimed);
        return o;
    }
    void gather_list(const std::vector<uint32_t>& objects) {
        uint32_t a = vector_at;
        for (uint32_t o : objects) write_u32(a, o), a += 4;
        write_u32(DebrisPiece::list + 4, vector_at);
        write_u32(DebrisPiece::list + 8, a);
    }
    void search() { vesk::gc::call(rdram, &ctx, ovl1_func_801533F0, {self}); }
    int32_t request() { return static_cast<int32_t>(read_u32(self + S::request)); }
    uint32_t team_flag() { return read_u32(S::scrap_found + 8); }

    uint32_t self = 0;
    int planned_routes = 0;
    std::map<float, bool> short_of;
};

TEST_F(GatherStepsTest, TheReaderTakesItsFieldsInOrderAndStopsAtAFailure) {
    use_stream();
    stream.ref(0x11).ref(0x12).v3(1.0f, 2.0f, 3.0f);
    stream.u32(Stream::int32, 0x401).u32(Stream::int32, 0x402).u32(Stream::int32, 4).u32(Stream::int32, 8);
    stream.v3(4.0f, 5.0f, 6.0f).f(7.0f).v3(8.0f, 9.0f, 10.0f).f(11.0f).v3(12.0f, 13.0f, 14.0f);
    stream.u32(Stream::int32, 3);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80153200, {self, Stream::address}), 1u);
    Lines offsets;
    for (const std::string& l : trace_of({"read."})) {
        const size_t a = l.find(' ') + 1, b = l.find(' ', a) + 1;
        const uint32_t dest = static_cast<uint32_t>(std::stoul(l.substr(b, l.find(' ', b) - b), nullptr, 16));
        offsets.push_back(l.substr(0, a - 1) + " +" + hex(dest - self));
    }
    EXPECT_EQ(offsets, (Lines{"read.reference +28", "read.reference +2c", "read.vec3 +30", "read.int32 +3c",
                              "read.int32 +40", "read.int32 +44", "read.int32 +48", "read.vec3 +4c", "read.f32 +58",
                              "read.vec3 +5c", "read.f32 +14", "read.vec3 +18", "read.int32 +24"}));
    ASSERT_EQ(stream.fixups.size(), 2u);
    EXPECT_EQ(stream.fixups[0].record, 0x801174C0u);
    EXPECT_EQ(stream.fixups[0].owner, self);
    EXPECT_EQ(stream.fixups[1].record, 0x801174C4u);
    EXPECT_EQ(read_u32(self + S::dropoff), 0x402u);
    EXPECT_F32_BITS(read_f32(self + S::deadline), 11.0f);
    EXPECT_EQ(read_u32(self + S::substate), 3u);

    // A failed field ends the reading there.
    for (size_t fail : {0u, 5u, 12u}) {
        SCOPED_TRACE(fail);
        stream.next = 0;
        stream.fail_at = fail;
        take_trace();
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80153200, {self, Stream::address}), 0u);
        EXPECT_EQ(trace_of({"read."}).size(), fail + 1);
    }
}

TEST_F(GatherStepsTest, AFullUnitDeliversWithoutSearchingAndAStuckOneUnsticks) {
    gather_list({scrap(0, {1.0f, 0.0f, 1.0f})});
    write_u16(u + S::cargo, 10);
    search();
    EXPECT_EQ(request(), S::deliver);
    EXPECT_EQ(trace(), Lines{});
    write_u16(u + S::cargo, 11);
    search();
    EXPECT_EQ(request(), S::deliver);
    EXPECT_EQ(trace(), Lines{});

    write_u16(u + S::cargo, 9);
    set_result("stuck", 1);
    search();
    EXPECT_EQ(request(), S::unstick);
    EXPECT_EQ(trace(), (Lines{"stuck " + hex(self)}));
}

TEST_F(GatherStepsTest, TheNearestVisibleUnclaimedScrapIsClaimedForTheTeam) {
    const uint32_t far = scrap(0, {0.0f, 0.0f, 20.0f});
    const uint32_t unseen = scrap(1, {1.0f, 0.0f, 0.0f}, 0x1); // team 0 only
    const uint32_t ours = scrap(2, {0.0f, 0.0f, 2.0f}, 4, 4);  // already claimed by team 2
    const uint32_t high = scrap(3, {3.0f, 9.0f, 0.0f});        // 3 along the ground, 9.5 in 3-D
    const uint32_t tie = scrap(4, {-3.0f, 0.0f, 9.0f});        // 90 in 3-D, as far as `high`
    const uint32_t beyond = scrap(5, {0.0f, 0.0f, 40.0f});     // past the search limit
    gather_list({far, unseen, ours, high, tie, beyond});
    search();
    EXPECT_EQ(request(), S::collect);
    EXPECT_EQ(trace_of({"route ", "unroute"}),
              (Lines{"route 0 0 3 0", "unroute " + hex(routes_at) + " 3"}));
    EXPECT_EQ(read_u32(self + S::scrap), handle(6));
    EXPECT_EQ(read_u32(high + GameObj::team_bits), 4u);
    EXPECT_EQ(team_flag(), 1u);
    EXPECT_F32_BITS(read_f32(self + S::scrap_pos + 4), 9.0f);
    EXPECT_EQ(read_u32(tie + GameObj::team_bits), 0u);

    // Another team that sees the claimed scrap can still claim it.
    write_u32(u + GameObj::team, 1);
    write_u32(high + GameObj::seen_ever, 6);
    write_u32(self + S::request, S::no_request);
    search();
    EXPECT_EQ(request(), S::collect);
    EXPECT_EQ(read_u32(self + S::scrap), handle(6));
    EXPECT_EQ(read_u32(high + GameObj::team_bits), 6u);
    EXPECT_EQ(read_u32(S::scrap_found + 4), 1u);
}

TEST_F(GatherStepsTest, AScrapReachableOnlyByAShortRouteIsMarkedAndTheNextTried) {
    const uint32_t a = scrap(0, {1.0f, 0.0f, 0.0f});
    const uint32_t b = scrap(1, {2.0f, 0.0f, 0.0f});
    const uint32_t c = scrap(2, {3.0f, 0.0f, 0.0f});
    gather_list({a, b, c});
    write_u32(c + 0x1B4, 1); // an old mark: cleared by the first pass
    short_of[1.0f] = true;
    short_of[2.0f] = true;
    search();
    EXPECT_EQ(trace_of({"route "}), (Lines{"route 0 0 1 0", "route 0 0 2 0", "route 0 0 3 0"}));
    EXPECT_EQ(calls_of("unroute"), 3);
    EXPECT_EQ(read_u32(a + 0x1B4), 1u);
    EXPECT_EQ(read_u32(b + 0x1B4), 1u);
    EXPECT_EQ(read_u32(c + 0x1B4), 0u);
    EXPECT_EQ(read_u32(self + S::scrap), handle(5));
    EXPECT_EQ(request(), S::collect);

    // The next search clears the marks and tries the nearest again.
    take_trace();
    short_of.clear();
    write_u32(c + GameObj::team_bits, 0);
    search();
    EXPECT_EQ(trace_of({"route "}), (Lines{"route 0 0 1 0"}));
    EXPECT_EQ(read_u32(a + 0x1B4), 0u);
    EXPECT_EQ(read_u32(b + 0x1B4), 0u);
    EXPECT_EQ(read_u32(self + S::scrap), handle(3));
}

TEST_F(GatherStepsTest, NothingToClaimDeliversWhenLoadedAndIdlesWhenEmpty) {
    const uint32_t a = scrap(0, {1.0f, 0.0f, 0.0f});
    struct Case {
        const char* what;
        std::vector<uint32_t> list;
        bool unreachable;
        uint16_t cargo;
        int32_t request;
        uint32_t flag_after;
    } cases[] = {
        {"empty vector, loaded", {}, false, 3, S::deliver, 1},
        {"empty vector, empty", {}, false, 0, S::idle, 1},
        {"only a short route, loaded", {a}, true, 1, S::deliver, 0},
        {"only a short route, empty", {a}, true, 0, S::idle, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        write_u32(S::scrap_found + 8, 1); // the empty vector leaves the flag as it is
        gather_list(k.list);
        short_of.clear();
        if (k.unreachable) short_of[1.0f] = true;
        write_u16(u + S::cargo, k.cargo);
        write_u32(self + S::request, S::no_request);
        search();
        EXPECT_EQ(request(), k.request);
        EXPECT_EQ(team_flag(), k.flag_after);
    }
}

TEST_F(GatherStepsTest, TheCandidateStepFollowsTheTeamsDropOffOrIdles) {
    const uint32_t depot = object(4, 8, {5.0f, 0.0f, 5.0f});
    set_result("dropoff", depot);
    trace_memory = true;
    vesk::gc::call(rdram, &ctx, ovl1_func_801536D4, {self});
    const uint32_t task = read_u32(self + S::task);
    EXPECT_EQ(trace_of({"dropoff", "new", "follow.ctor"}),
              (Lines{"dropoff " + hex(u), "new 128 -> " + hex(task),
                     "follow.ctor " + hex(task) + " " + hex(u) + " " + hex(depot)}));
    EXPECT_EQ(read_u32(self + S::dropoff), handle(4));
    EXPECT_EQ(read_u32(S::dropoff_found + 8), 1u);
    EXPECT_EQ(request(), S::no_request);

    set_result("dropoff", 0);
    write_u32(self + S::task, 0);
    take_trace();
    vesk::gc::call(rdram, &ctx, ovl1_func_801536D4, {self});
    EXPECT_EQ(read_u32(S::dropoff_found + 8), 0u);
    EXPECT_EQ(read_u32(self + S::task), 0u);
    EXPECT_EQ(request(), S::idle);
    EXPECT_EQ(calls_of("follow.ctor"), 1);
}

} // namespace

namespace {

// The per-team words hold teams 0 to 3; a unit of another team finds and
// claims by its bit (team & 31, as the console's shift takes it) and writes no word.
TEST_F(GatherStepsTest, PerTeamWordsOnlyForTeamsZeroToThree) {
    const uint32_t words = S::scrap_found, count = 12; // both arrays and the four words after them
    const uint32_t depot = object(4, 8, {5.0f, 0.0f, 5.0f});
    set_result("dropoff", depot);
    const uint32_t a = scrap(0, {1.0f, 0.0f, 0.0f});
    gather_list({a});
    struct Case {
        uint32_t team, bit;
        int32_t word; // index of the word the steps set, -1 none
    };
    for (const Case& k : {Case{0, 1u, 0}, Case{3, 8u, 3}, Case{4, 0x10u, -1}, Case{7, 0x80u, -1},
                          Case{33, 2u, -1}, Case{0xFFFFFFFF, 0x80000000u, -1}}) {
        SCOPED_TRACE(k.team);
        write_u32(u + GameObj::team, k.team);
        for (uint32_t i = 0; i < count; ++i) write_u32(words + 4 * i, 0x55);
        write_u32(a + GameObj::seen_ever, k.bit);
        write_u32(a + GameObj::team_bits, 0);
        write_u32(self + S::request, S::no_request);
        search();
        EXPECT_EQ(request(), S::collect);
        EXPECT_EQ(read_u32(a + GameObj::team_bits), k.bit);
        vesk::gc::call(rdram, &ctx, ovl1_func_801536D4, {self});
        for (uint32_t i = 0; i < count; ++i) {
            const bool set = k.word >= 0 && (i == static_cast<uint32_t>(k.word) || i == static_cast<uint32_t>(k.word) + 4);
            EXPECT_EQ(read_u32(words + 4 * i), set ? 1u : 0x55u) << i;
        }
        // nothing left to claim or follow: the team's words are cleared, no other word
        set_result("dropoff", 0);
        write_u32(self + S::request, S::no_request);
        search();
        vesk::gc::call(rdram, &ctx, ovl1_func_801536D4, {self});
        set_result("dropoff", depot);
        for (uint32_t i = 0; i < count; ++i) {
            const bool cleared = k.word >= 0 && (i == static_cast<uint32_t>(k.word) || i == static_cast<uint32_t>(k.word) + 4);
            EXPECT_EQ(read_u32(words + 4 * i), cleared ? 0u : 0x55u) << i;
        }
    }
}

} // namespace
