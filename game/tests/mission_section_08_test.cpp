// Section 8's mission in a small world.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "mission_outcomes.h"
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using vesk::test::call_text;

constexpr uint32_t data_begin = 0x801FD158, data_end = 0x801FD2A8;
constexpr uint32_t clock = 0x801BFAA0, demo_flag = 0x8006A201;

class Section8 : public MissionWorld {
protected:
    uint32_t player = 0, builder = 0, l52 = 0;
    void SetUp() override { build(); }
    void build(bool variant = false, bool dirty = false) {
        reset_world();
        message_frames = 1; // each message is shown by the next frame
        slot28.clear();
        hostile.clear();
        dirty_heap = dirty;
        load_section(8);
        // Times far ahead; distances 0 so that nothing is near.
        float v = 1000.0f;
        for (uint32_t a = data_begin; a <= data_end; a += 4, v += 1.0f) write_f32(a, v);
        for (uint32_t a = 0x801FD1AC; a <= 0x801FD2A8; a += 4)
            if (a == 0x801FD1AC || a == 0x801FD1B4 || (a >= 0x801FD1D0 && a <= 0x801FD1DC) || a == 0x801FD1EC ||
                (a >= 0x801FD1F8 && a <= 0x801FD204) || a == 0x801FD21C || a == 0x801FD22C || a == 0x801FD238 ||
                a == 0x801FD27C || a == 0x801FD280 || a == 0x801FD29C || a == 0x801FD2A8)
                write_f32(a, 0.0f);
        write_f32(0x801FD278, 0.0f); // with no hostile craft near the player the wave may come
        write_u8(mission_area::variant, variant ? 1 : 0);
        write_u8(demo_flag, 0);
        write_u32(clock + 0x30, 0);
        team(1, 0, 100, 0, 20);
        player = place(1, 0, 1, 0, 0);
        builder = place(2, 9, 1, 500, 0);
        l52 = place(3, 52, 1, 10000, 0, 0x20, 3);
        place(4, 43, 1, 20000, 0, 0x20, 3); // the ambush waits for a hostile craft near it
        set_player(player);
    }
    size_t count(const std::vector<std::string>& v, const std::string& s) {
        return static_cast<size_t>(std::count(v.begin(), v.end(), s));
    }

    // The outcome rows: what the player was told when the first outcome was declared.
    mission_test::Told first;
    uint32_t l65 = 0;
    // The player surveys sites 55, 54 and 53 and destroys both guards: the
    // defence starts at 4 (544, 545), its clock at 4.5. `deadline`, when given,
    // is the data word of a deadline of the defence set to a second.
    float defended(uint32_t deadline = 0) {
        build();
        for (uint32_t a : {0x801FD1FCu, 0x801FD200u, 0x801FD204u, 0x801FD280u}) write_f32(a, 100.0f); // sites, label 65
        write_f32(0x801FD29C, 600.0f); // the goal's radius
        write_f32(0x801FD240, 0.5f);   // the defence after the guards
        write_f32(0x801FD284, 0.5f);   // the attack after label 65
        if (deadline != 0) write_f32(deadline, 1.0f);
        const uint32_t sites[] = {place(5, 55, 1, -3000, 0, 0x20, 3), place(6, 54, 1, -3000, 3000, 0x20, 3),
                                  place(7, 53, 1, -3000, -3000, 0x20, 3)};
        const uint32_t guards[] = {place(8, 33, 2, -6000, 0), place(9, 32, 2, -6000, 100)};
        l65 = place(10, 65, 1, 3000, 0, 0x20, 3);
        create_mission();
        float t = 1.0f;
        frame(t);
        for (uint32_t site : sites) {
            move(player, read_f32(site + GameObj::position), read_f32(site + GameObj::position + 8));
            frame(t += 0.5f);
        }
        EXPECT_EQ(field(0x70), 1u); // surveyed
        for (uint32_t g : guards) kill(g);
        frame(t += 0.5f);
        frame(t += 1.0f);
        EXPECT_EQ(field(0xDC), 1u); // the defence timer armed
        frame(t += 0.5f);
        return t;
    }
    // The player at label 65; the attack half a second later brings the goal
    // out (at the origin, with the builder).
    void goal_out(float& t) {
        move(player, 3000, 0);
        frame(t += 0.5f);
        frame(t += 1.0f);
        EXPECT_EQ(field(0x140), 1u); // the goal armed
    }
    // The player back at the goal with the builder meets the win (563 queued);
    // then `after` while 563 plays.
    void goal_won_then(const std::function<void()>& after) {
        float t = defended();
        goal_out(t);
        message_frames = 0; // from here every message waits for the test
        move(player, 0, 0);
        frame(t += 0.5f);
        ASSERT_EQ(field(0x1C8), 1u);
        after();
        frame(t += 0.5f);
        frame(t += 0.5f);
        mission_test::shown_then_told(*this, first, t);
    }
    // `loss` meets a loss of the defence (its messages queued, its flag `met`
    // set); then the player brings the goal out and comes to it with the
    // builder while they play.
    void lost_then_goal(uint32_t deadline, const std::function<void()>& loss, uint32_t met) {
        float t = defended(deadline);
        message_frames = 0;
        loss();
        frame(t += 1.0f);
        ASSERT_EQ(field(met), 1u);
        goal_out(t);
        move(player, 0, 0);
        frame(t += 0.5f);
        mission_test::shown_then_told(*this, first, t);
    }
};

TEST_F(Section8, TheDemoFlagLosesAtOnceAndTheScriptGoesOn) {
    write_u8(demo_flag, 1);
    create_mission();
    frame(1.0f);
    EXPECT_EQ(read_u16(mission::result_message), 0);
    EXPECT_EQ(read_u8(Session::mission_result), 0); // the demo records no result
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), static_cast<float>(1.0f + read_f32(0x801FD198)));
    clear_log();
    frame(2.0f);
    EXPECT_EQ(events({"shot"}).size(), 1u); // the opening still runs
}

TEST_F(Section8, TheFirstFrameShows377Once) {
    create_mission();
    frame(1.0f);
    EXPECT_EQ(events({"objective", "clear_objectives"}),
              (std::vector<std::string>{call_text("objective", {377, 0xFFFFFF}), "clear_objectives",
                                        call_text("objective", {377, 0xFFFFFF})}));
    EXPECT_EQ(events({"message"}).front(), call_text("message", {531}));
    EXPECT_EQ(field(0x86C), 0xFFFFFFFFu);
    EXPECT_EQ(field(0x838), 800u);
}

// R11 to R13: after two reminders the warning and the loss follow at the next
// deadline, unless the player has reached label 52 meanwhile.
TEST_F(Section8, TheApproachWarningSparesAPlayerWhoReachedLabel52) {
    const struct {
        const char* name;
        bool drive;
        float x; // where the player stops, label 52 standing at x = 10000
        bool warned;
    } cases[] = {{"stays away", false, 0.0f, true},
                 {"drives onto it", true, 10000.0f, false},
                 {"reaches it, short of the arrival", true, 10050.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        write_f32(0x801FD1D0, 1.0e9f); // approached at once
        write_f32(0x801FD1D4, 1.0f);
        write_f32(0x801FD1D8, 1.0f);
        write_f32(0x801FD1DC, 100.0f); // reached within 100
        write_f32(0x801FD1EC, 20.0f);  // arrived within 20
        create_mission();
        frame(1.0f);
        EXPECT_TRUE(has(events({"message"}), call_text("message", {532})));
        frame(2.5f);
        frame(4.0f);
        EXPECT_EQ(count(events({"message"}), call_text("message", {568})), 2u);
        if (c.drive) move(player, c.x, 0.0f);
        frame(4.5f);
        clear_log();
        frame(5.5f);
        frame(6.0f);
        EXPECT_EQ(has(events({"message"}), call_text("message", {571})), c.warned);
        EXPECT_EQ(read_u16(mission::result_message), c.warned ? 276 : 0);
        EXPECT_EQ(read_u8(Session::mission_result), c.warned ? 2 : 0);
    }
}

// R29 to R31: after three site-54 reminders the warning and the loss follow at
// the next deadline, unless the player has come to site 54 meanwhile.
TEST_F(Section8, TheSite54WarningSparesAPlayerWhoCameToIt) {
    for (bool comes : {false, true}) {
        SCOPED_TRACE(comes ? "comes to site 54" : "stays away");
        build();
        const uint32_t site54 = place(5, 54, 1, -10000, 0, 0x20, 3);
        write_f32(0x801FD1DC, 100.0f); // reached and arrived within 100 of label 52
        write_f32(0x801FD1EC, 100.0f);
        write_f32(0x801FD1F0, 1.0f); // text 535 a second after the arrival
        write_f32(0x801FD1F4, 1.0f); // then the site-54 reminders, a second apart
        write_f32(0x801FD228, 1.0f);
        write_f32(0x801FD21C, 100.0f); // text 538 within 100 of site 54
        create_mission();
        frame(1.0f);
        move(player, 10000.0f, 0.0f); // onto label 52
        float t = 1.0f;
        for (int i = 0; i < 40 && count(events({"message"}), call_text("message", {572})) < 3; ++i)
            frame(t += 0.5f);
        EXPECT_TRUE(has(events({"message"}), call_text("message", {535})));
        EXPECT_EQ(count(events({"message"}), call_text("message", {572})), 3u);
        if (comes) move(player, read_f32(site54 + GameObj::position), 0.0f);
        frame(t += 0.5f);
        EXPECT_EQ(has(events({"message"}), call_text("message", {538})), comes);
        clear_log();
        frame(t += 1.0f);
        frame(t += 1.0f);
        EXPECT_EQ(has(events({"message"}), call_text("message", {571})), !comes);
        EXPECT_EQ(read_u16(mission::result_message), comes ? 0 : 278);
        EXPECT_EQ(read_u8(Session::mission_result), comes ? 0 : 2);
    }
}

// R15 to R17: the arrival reminders stop once the player has arrived.
TEST_F(Section8, ArrivalRemindersStopWithTheArrival) {
    for (bool arrive : {false, true}) {
        build();
        write_f32(0x801FD170, 2.0f); // the first arrival reminder, without any approach
        write_f32(0x801FD1E8, 1.0f);
        create_mission();
        frame(1.0f);
        frame(2.5f);
        frame(4.0f);
        EXPECT_EQ(count(events({"message"}), call_text("message", {569})), 2u) << arrive;
        if (arrive) set_field(0x144, 1);
        clear_log();
        frame(5.5f);
        EXPECT_EQ(has(events({"message"}), call_text("message", {571})), !arrive);
        frame(5.75f); // 571 shown
        EXPECT_EQ(read_u16(mission::result_message), arrive ? 0 : 277);
    }
}

// R23: the float count must equal the limit exactly.
TEST_F(Section8, TheSurveyWarningNeedsAnExactCount) {
    const float step = 0.1f;
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) sum = static_cast<float>(sum + step);
    for (bool hit : {true, false}) {
        build();
        write_f32(0x801FD160, 0.0f); // the first survey reminder at once
        write_f32(0x801FD210, 0.5f);
        write_f32(0x801FD214, step);
        write_f32(0x801FD20C, 100.0f);
        write_f32(0x801FD208, hit ? sum : std::nextafter(sum, 1.0f));
        create_mission();
        float t = 1.0f;
        for (int i = 0; i < 3; ++i) frame(t += 1.0f);
        EXPECT_EQ(count(events({"message"}), call_text("message", {567})), 3u);
        EXPECT_F32_BITS(field_f32(0x3D8), sum);
        clear_log();
        frame(t += 1.0f);
        EXPECT_EQ(field(0x150), hit ? 1u : 0u) << hit;
        EXPECT_EQ(has(events({"message"}), call_text("message", {567})), !hit);
        frame(t += 0.25f); // the warning shown
        EXPECT_EQ(read_u16(mission::result_message), hit ? 281 : 0) << hit;
    }
}

TEST_F(Section8, R19QueuesTwoDataAddressesAsTexts) {
    write_f32(0x801FD168, 0.5f);
    create_mission();
    frame(1.0f);
    const auto m = events({"message"});
    const auto at = std::find(m.begin(), m.end(), call_text("message", {535}));
    ASSERT_NE(at, m.end());
    ASSERT_GE(m.end() - at, 3);
    EXPECT_EQ(at[1], call_text("message", {0x801FD178}));
    EXPECT_EQ(at[2], call_text("message", {0x801FD188}));
}

// The clock shown once through five layers, hidden with the wave; the wave
// cinematic's orders and the removal of its ten units come in one frame.
TEST_F(Section8, TheClockAndTheWave) {
    write_f32(0x801FD240, 0.5f); // the defence start after the guards
    write_f32(0x801FD25C, 0.5f); // the wave after the start
    create_mission();
    frame(1.0f);
    set_field(0x70, 1); // the survey done; there are no guards
    frame(2.0f);
    ASSERT_EQ(field(0xB8), 1u);
    clear_log();
    frame(3.0f); // the defence starts, the clock shows
    frame(4.0f); // the wave
    frame(4.5f); // its message shown: the cinematic ends
    std::vector<std::string> shows, hides;
    for (uint32_t layer : {0u, 2u, 1u, 7u, 3u}) {
        shows.push_back(call_text("show", {clock, layer, 0}));
        hides.push_back(call_text("hide", {clock, layer}));
    }
    EXPECT_EQ(events({"show"}), shows);
    EXPECT_EQ(events({"hide"}), hides);
    EXPECT_EQ(read_u32(clock + 0x1C), 540u);
    EXPECT_EQ(read_u32(clock + 0x2C), 0u); // the running flag cleared after the cinematic
    std::vector<std::string> wave;
    for (uint32_t i = 0; i < 5; ++i) wave.push_back(call_text("spawn", {121, 3, 22 + i}));
    for (uint32_t i = 0; i < 5; ++i) wave.push_back(call_text("spawn", {72, 3, 27 + i}));
    // The replacement attacker of the armed defence timer comes first, without an order.
    wave.insert(wave.begin(), call_text("spawn", {381, 2, 4}));
    EXPECT_EQ(events({"spawn"}), wave);
    EXPECT_EQ(events({"order3"}).size(), 20u); // path 32 at the spawn, then the cinematic's orders
    EXPECT_EQ(events({"remove"}).size(), 10u);
    EXPECT_EQ(field(0x178), 1u);
    clear_log();
    frame(5.0f);
    EXPECT_TRUE(events({"show", "hide"}).empty());
}

// The win called first in a frame stays: the loss after it, and again the
// next frame, changes nothing.
TEST_F(Section8, ALossAfterTheWinInOneFrameChangesNothing) {
    create_mission();
    frame(1.0f);
    set_field(0x1C8, 1);
    frame(2.0f);
    EXPECT_EQ(read_u16(mission::result_message), 282);
    set_field(0x1CC, 0);
    set_field(0x1A0, 1);
    frame(3.0f);
    EXPECT_EQ(read_u16(mission::result_message), 282);
    EXPECT_EQ(read_u8(Session::mission_result), 1);
    const float end = static_cast<float>(3.0f + read_f32(0x801FD2A0));
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), end);
    frame(4.0f); // the loss asked again
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), end);
    EXPECT_EQ(read_u32(mission() + MissionScript::failed), 0u);
}

// The win met at the goal (563 queued); the player's object lost while 563
// plays: the level still ends won once 563 is over.
TEST_F(Section8, AWinMetAtTheGoalEndsTheLevelAfterThePlayersObjectIsLost) {
    create_mission();
    frame(1.0f);
    write_f32(0x801FD29C, 1000.0f); // the goal's radius
    const uint32_t goal = place(5, 29, 1, 0, 0);
    set_field(0x4F0, handle(goal));
    set_field(0x140, 1); // the goal armed
    move(builder, 0.0f, 0.0f);
    message_frames = 0; // 563 waits for the test
    frame(2.0f);
    ASSERT_EQ(field(0x1C8), 1u); // 563 queued: the win met
    set_player(0);
    frame(3.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 0);
    messages_shown();
    frame(4.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 1);
    EXPECT_EQ(read_u16(mission::result_message), 282);
    frame(5.0f);
    EXPECT_EQ(read_u16(mission::result_message), 282);
    EXPECT_EQ(read_u32(mission() + MissionScript::failed), 0u);
}

// R4 compares the handle as a signed word turned float.
TEST_F(Section8, AFollowUpByTheFloatOfAHandle) {
    struct Case {
        uint32_t hostile;
        bool follows;
    } cases[] = {{0x80000200u, true}, {0x7FFFFE00u, false}, {0, false}};
    for (const Case& c : cases) {
        build();
        destroy(mission_obj::slot_address(4)); // label 43 gone: the ambush comes at once
        write_f32(0x801FD19C, 0.5f);
        write_f32(0x801FD1BC, 0.0f); // slot 1's threshold
        write_f32(0x801FD1C4, -1.0e30f);
        write_f32(0x801FD1CC, -1.0e30f);
        create_mission();
        frame(1.0f);
        ASSERT_EQ(field(0x154), 1u);
        hostile[field(0x5B8)] = c.hostile;
        clear_log();
        frame(2.0f);
        EXPECT_EQ(events({"spawn_at"}).size(), c.follows ? 1u : 0u) << std::hex << c.hostile;
        EXPECT_EQ(field(0x124), c.follows ? 1u : 0u);
    }
}

// The variant builder's set-up order comes on the 61st counted frame.
TEST_F(Section8, TheVariantBuilderSetUpOrder) {
    build(true);
    create_mission();
    frame(1.0f);
    set_field(0x70, 1);
    float t = 1.0f;
    clear_log();
    for (int i = 0; i < 60; ++i) frame(t += 0.01f);
    EXPECT_TRUE(events({"bare_order"}).empty());
    EXPECT_EQ(field(0x87C), 60u);
    frame(t += 0.01f);
    EXPECT_EQ(events({"bare_order"}), (std::vector<std::string>{call_text("bare_order", {builder, 16})}));
    EXPECT_EQ(field(0x87C), 0u);
}

TEST_F(Section8, TheVariantBuildList) {
    build(true);
    create_mission();
    frame(1.0f);
    slot28[builder] = 1;
    write_u32(TeamRec::of(1) + TeamRec::scrap, 20);
    write_u32(TeamRec::of(1) + TeamRec::pilots, 0);
    std::vector<uint32_t> built;
    float t = 1.0f;
    for (int i = 0; i < 20; ++i) {
        clear_log();
        frame(t += 0.1f);
        for (const auto& e : events({"build"})) {
            unsigned h = 0, cls = 0;
            std::sscanf(e.c_str(), "build %x %x", &h, &cls);
            built.push_back(cls);
        }
        if (i == 10) write_u32(TeamRec::of(1) + TeamRec::pilots, 3); // class 72 needs a pilot
    }
    std::vector<uint32_t> want = {114, 23, 23, 46, 46, 124};
    for (int i = 0; i < 8; ++i) want.push_back(72);
    EXPECT_EQ(built, want);
}

// The notification: in the variant a team-1 class-72 unit joins the builder;
// then the base's handling. Object 0 does nothing.
TEST_F(Section8, TheNotification) {
    struct Case {
        bool variant;
        int32_t team;
        uint16_t cls;
        bool joins;
    } cases[] = {{true, 1, 72, true}, {false, 1, 72, false}, {true, 2, 72, false}, {true, 1, 71, false}};
    for (const Case& c : cases) {
        build(c.variant);
        create_mission();
        frame(1.0f); // the builder's handle
        const uint32_t m = mission();
        const uint32_t g = place(20, 0, c.team, 0, 0, c.cls);
        clear_log();
        vesk::gc::call(rdram, &ctx, read_u32(read_u32(m + MissionScript::vtable) + 8 * 5 + 4), {m, g});
        std::vector<std::string> want;
        if (c.joins) want.push_back(call_text("order5", {handle(g), handle(builder), 1}));
        want.push_back(call_text("controller", {m, g}));
        EXPECT_TRUE(same_events(events({"order5", "controller"}), want)) << c.variant << c.team << c.cls;
        // The same check by handle, without the base's handling.
        clear_log();
        set_args({m, handle(g)});
        call(ovl7_func_802012D0);
        EXPECT_EQ(events({"order5"}).size(), c.joins ? 1u : 0u);
        clear_log();
        vesk::gc::call(rdram, &ctx, read_u32(read_u32(m + MissionScript::vtable) + 8 * 5 + 4), {m, 0});
        EXPECT_TRUE(log.empty());
    }
}

TEST_F(Section8, ADirtyHeapTracesTheSame) {
    std::vector<std::string> traces[2];
    for (int dirty = 0; dirty < 2; ++dirty) {
        build(false, dirty != 0);
        write_f32(0x801FD168, 0.5f);
        create_mission();
        for (float t : {1.0f, 2.0f, 3.0f}) frame(t);
        traces[dirty] = log;
    }
    EXPECT_TRUE(same_events(traces[1], traces[0]));
}

// The win at the goal and the losses of the defence, each met first: the level
// ends as the first one met, whatever the second does while its messages play.
TEST_F(Section8, TheFirstOutcomeAPlayerMeetsEndsTheLevel) {
    const mission_test::OutcomeRow rows[] = {
        {"at the goal with the builder, then the builder destroyed while 563 plays", true, 282,
         [this] { goal_won_then([this] { destroy(builder); }); }},
        {"at the goal with the builder, then the player's object gone while 563 plays", true, 282,
         [this] { goal_won_then([this] { set_player(0); }); }},
        {"the defence clock out (552, 560, 565), then at the goal with the builder", false, 279,
         [this] { lost_then_goal(0x801FD258, [] {}, 0x1A0); }},
        {"label 10 not reached in time (552, 560, 565), then at the goal with the builder", false, 279,
         [this] { lost_then_goal(0x801FD26C, [] {}, 0x184); }},
        {"the builder destroyed (566, 565), then at the goal", false, 280,
         [this] { lost_then_goal(0, [this] { destroy(builder); }, 0x8C); }},
    };
    mission_test::expect_first_outcomes(rdram, &ctx, first, std::begin(rows), std::end(rows));
}

} // namespace
