// Section 6's per-frame script in a small world.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

#include "mission_outcomes.h"
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using vesk::test::call_text;

constexpr uint32_t data_begin = 0x801FD158, data_end = 0x801FD234;
constexpr uint32_t timer = 0x801BFAA0, timer_seconds = 0x1C, timer_won = 0x80201148, seed = 0x8010FFD0;

std::vector<std::string>* g_ends;
void fake_win(uint8_t*, CpuContext* ctx) {
    char b[64];
    std::snprintf(b, sizeof b, "win %x %g", vesk::gc::reg_u32(ctx, vesk::reg::a1), vesk::get_f32(ctx, 12));
    g_ends->push_back(b);
}
void fake_lose(uint8_t*, CpuContext* ctx) {
    char b[64];
    std::snprintf(b, sizeof b, "lose %x %g", vesk::gc::reg_u32(ctx, vesk::reg::a1), vesk::get_f32(ctx, 12));
    g_ends->push_back(b);
}
int g_scrap_reads = 0;
void counted_scrap(uint8_t* rdram, CpuContext* ctx) {
    ++g_scrap_reads;
    vesk::gc::set_reg(ctx, vesk::reg::v0, vesk::ld_u32(rdram, TeamRec::of(1) + TeamRec::scrap));
}

// The random generator's next value for a seed, as the game computes it.
uint32_t next_random(uint32_t s) { return ((s * 20077u + 12345u) >> 16) & 0x7FFF; }

class Section6 : public MissionWorld {
protected:
    uint32_t player = 0, site16 = 0, p1 = 0, p2 = 0;
    std::vector<std::string> ends;
    std::optional<vesk::test::ScopedFunctionReplacement> w{std::in_place, ovl1_func_80131EC8, fake_win},
        l{std::in_place, ovl1_func_80131EF8, fake_lose};
    void SetUp() override { build(); }
    // The game's won and lost routines in place of the recorders.
    void real_ends() {
        w.reset();
        l.reset();
    }
    void build(bool flag = false, uint32_t site = 0) {
        reset_world();
        message_frames = 1; // each message is shown by the next frame
        slot28.clear();
        ends.clear();
        g_ends = &ends;
        load_section(6);
        // Times far ahead; distances and ratios 0, so that no proximity rule fires by itself.
        float v = 1000.0f;
        for (uint32_t a = data_begin; a <= data_end; a += 4, v += 1.0f) write_f32(a, v);
        for (uint32_t a : {0x801FD1B8u, 0x801FD1BCu, 0x801FD1C8u, 0x801FD1CCu, 0x801FD1D8u, 0x801FD1DCu, 0x801FD210u,
                           0x801FD214u, 0x801FD218u, 0x801FD21Cu, 0x801FD220u, 0x801FD224u})
            write_f32(a, 0.0f);
        write_u8(mission_area::variant, flag ? 1 : 0);
        write_u32(timer_won, 0);
        uint32_t s = 0;
        while (next_random(s) % 4 != site) ++s;
        write_u32(seed, s);
        team(1, 0, 100, 0, 20);
        player = place(1, 0, 1, 0, 0);
        site16 = place(2, 0x16, 2, 5000, 0, 0x20, 3);
        p1 = place(3, 0x15, 1, 1000, 0, 0x20, 3);
        p2 = place(4, 0x2F, 1, 1200, 0, 0x20, 3);
        set_player(player);
    }

    // The outcome rows: what the player was told when the first outcome was declared.
    mission_test::Told first;

    // With the game's won and lost routines: the timed ambush, then the
    // class-0x1D object; the neutral object brought to the first producer meets
    // objective B at 3. With `site`, team-1 objects at the neutral object reach
    // the site at 2 and the class-0x17F group comes out at 3; with `reminders`,
    // the site unreached, a reminder every second from 4; with `waves`, wave 1
    // comes at 4 and each next one half a second after the one before is beaten.
    struct Plan {
        bool site = false, reminders = false, waves = false;
    };
    float delivered(const Plan& plan) {
        real_ends();
        build();
        linked.clear();
        write_f32(0x801FD1A0, 0.5f);   // the timed ambush
        write_f32(0x801FD1D0, 0.5f);   // then the class-0x1D object
        write_f32(0x801FD1D8, 100.0f); // the neutral object near the first producer
        write_f32(0x801FD1DC, 100.0f); // the class-0x17F unit near site 0x16
        if (plan.site) {
            write_f32(0x801FD1B4, 0.5f); // the site watched
            write_f32(0x801FD1E4, 0.5f); // then the group
        }
        if (plan.reminders) {
            write_f32(0x801FD1D4, 1.0f);
            write_f32(0x801FD1E0, 1.0f);
        }
        if (plan.waves) {
            write_f32(0x801FD19C, 3.0f);
            for (uint32_t a : {0x801FD1F0u, 0x801FD1F8u, 0x801FD200u, 0x801FD208u}) write_f32(a, 0.5f);
        }
        create_mission();
        frame(1.0f);
        move(resolve_field(0x46C), 1000.0f, 0.0f); // the neutral object at the first producer
        frame(2.0f);
        frame(3.0f);
        EXPECT_EQ(field(0x3C), 1u); // objective B
        return 3.0f;
    }
    // The class-0x17F unit, far from site 0x16, gets its link: it heads there.
    float heading(bool waves) {
        float t = delivered({.site = true, .waves = waves});
        const uint32_t u17f = resolve_field(0x3C8);
        move(u17f, -5000.0f, 0.0f);
        linked.insert(u17f);
        frame(t += 0.5f);
        EXPECT_EQ(field(0x70), 1u);
        return t;
    }
    // Each wave destroyed once it is out.
    void beat_waves(float& t) {
        const std::vector<uint32_t> waves[] = {
            {0x400, 0x404}, {0x418, 0x41C}, {0x424, 0x428, 0x42C}, {0x434, 0x438, 0x43C}, {0x448, 0x44C, 0x450, 0x454}};
        for (uint32_t i = 0; i < 5; ++i) {
            while (field(0x5B8) < i + 2 && t < 60.0f) frame(t += 0.5f);
            ASSERT_EQ(field(0x5B8), i + 2);
            for (uint32_t off : waves[i]) kill(resolve_field(off));
        }
    }
    void shown_then_told(float t) { mission_test::shown_then_told(*this, first, t); }

    // Wave 5 beaten with site 0x16 standing meets objective A (0x21F, 0x220
    // queued) and the win; then the heading class-0x17F unit reaches the site.
    void waves_won_then_cut_scene() {
        float t = heading(true);
        beat_waves(t);
        message_frames = 0; // from here every message waits for the test
        frame(t += 0.5f);   // objective A
        frame(t += 0.5f);   // both: the win met
        ASSERT_EQ(field(0x114), 1u);
        move(resolve_field(0x3C8), 5000.0f, 0.0f);
        frame(t += 0.5f);
        frame(t += 0.5f);
        shown_then_told(t);
    }
    // The same win; then wave 5 is made again every frame (its next time
    // past), each time near the first producer, whose message 0x21E would come
    // with it.
    void waves_won_then_wave5_again() {
        float t = heading(true);
        beat_waves(t);
        message_frames = 0;
        frame(t += 0.5f); // objective A
        frame(t += 0.5f); // both: the win met
        ASSERT_EQ(field(0x114), 1u);
        write_f32(0x801FD20C, 0.0f);
        write_u32(mission() + 0x290, 0);
        write_f32(0x801FD220, 1.0e5f); // the wave near the first producer
        mission_test::play_on_with_reminders(*this, first, t + 0.5f, t + 6.0f, {0x21E});
    }
    // Site 0x16 destroyed at 3.5, before the first of the site reminders
    // (0x22B, one a second from 4): the win met while they would still come.
    void site16_won_while_reminded() {
        float t = delivered({.reminders = true});
        message_frames = 0;
        destroy(site16);
        frame(t += 0.5f);
        ASSERT_EQ(field(0x114), 1u);
        mission_test::play_on_with_reminders(*this, first, t + 0.5f, t + 8.0f, {0x22B});
    }
    // Site 0x16 destroyed at 9.5 meets objective A (0x221 queued) and the win;
    // then `after`, and the reminders' next time (10) passes while 0x221 plays.
    void site16_won_then(bool reminders, const std::function<void()>& after) {
        float t = delivered({.reminders = reminders});
        for (int i = 0; i < 4; ++i) frame(t += 1.5f);
        if (reminders) {
            EXPECT_EQ(field(0x5C0), 4u);
        }
        message_frames = 0;
        destroy(site16);
        frame(t += 0.5f);
        ASSERT_EQ(field(0x114), 1u);
        after();
        frame(t += 1.0f);
        shown_then_told(t);
    }
    // `loss` meets a loss (its messages queued, its flag `met` set); site 0x16
    // destroyed would meet the win while they play.
    void lost_then_site16(const std::function<void()>& loss, uint32_t met) {
        float t = delivered({});
        message_frames = 0;
        loss();
        frame(t += 1.0f);
        ASSERT_EQ(field(met), 1u);
        destroy(site16);
        frame(t += 1.0f);
        EXPECT_EQ(field(0x38), 1u); // objective A
        shown_then_told(t);
    }
    // The losing cut scene (0x22C to 0x22F queued); site 0x16 destroyed while it plays.
    void cut_scene_then_site16() {
        float t = heading(false);
        message_frames = 0;
        move(resolve_field(0x3C8), 5000.0f, 0.0f);
        frame(t += 0.5f);
        ASSERT_EQ(field(0x60), 1u);
        destroy(site16);
        frame(t += 0.5f);
        EXPECT_EQ(field(0x38), 1u); // objective A
        shown_then_told(t);
    }
};

TEST_F(Section6, TheClockWinsFromTheSecondRunOnceForTheLoadedBlob) {
    write_u32(timer + timer_seconds, 0);
    create_mission();
    frame(1.0f);
    EXPECT_EQ(read_u32(timer + timer_seconds), 1200u); // the set-up starts the clock
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(events({"show"}), (std::vector<std::string>{call_text("show", {timer, 0, 0}), call_text("show", {timer, 2, 0}),
                                                          call_text("show", {timer, 1, 0}), call_text("show", {timer, 7, 0}),
                                                          call_text("show", {timer, 3, 0})}));
    write_u32(timer + timer_seconds, 0);
    frame(2.0f);
    EXPECT_EQ(ends, (std::vector<std::string>{"win 10d 2"}));
    EXPECT_EQ(read_u32(timer_won), 1u);
    frame(3.0f);
    EXPECT_EQ(ends.size(), 1u);
    // A second mission object while the blob stays loaded: no second win.
    create_mission();
    frame(4.0f);
    write_u32(timer + timer_seconds, static_cast<uint32_t>(-5));
    frame(5.0f);
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(Section6, ASeedForEachSite) {
    const uint32_t place_path[] = {4, 6, 8, 10}, ambush_a[] = {0x30, 0x32, 0x36, 0x34},
                   ambush_b[] = {0x31, 0x33, 0x37, 0x35}, path_1d[] = {5, 7, 9, 11};
    for (uint32_t site = 0; site < 4; ++site) {
        build(false, site);
        write_f32(0x801FD1A0, 1.0f); // the timed ambush
        write_f32(0x801FD1D0, 1.0f); // then the class-0x1D object
        create_mission();
        frame(1.0f);
        EXPECT_EQ(field(0x5B4), site);
        const uint32_t h113 = field(0x46C);
        EXPECT_EQ(events({"place"}), (std::vector<std::string>{call_text("place", {h113, place_path[site]})})) << site;
        clear_log();
        frame(2.5f);
        EXPECT_TRUE(same_events(events({"order3f"}), {call_text("order3f", {field(0x3D8), ambush_a[site], 1}),
                                                      call_text("order3f", {field(0x3DC), ambush_b[site], 1})}))
            << site;
        clear_log();
        frame(4.0f);
        EXPECT_EQ(events({"spawn"}), (std::vector<std::string>{call_text("spawn", {0x1D, 1, path_1d[site]})})) << site;
    }
}

// A unit that changed sides counts as defeated but is still there for wave 1's end message.
TEST_F(Section6, AWaveUnitTurnedToAnotherTeam) {
    write_f32(0x801FD19C, 1.0f);
    create_mission();
    frame(1.0f);
    frame(2.5f);
    ASSERT_EQ(field(0x5B8), 2u);
    const uint32_t a = resolve_field(0x400), b = resolve_field(0x404);
    ASSERT_NE(a, 0u);
    write_u32(a + GameObj::team, 1);
    kill(b);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(field(0x74), 1u);
    EXPECT_F32_BITS(field_f32(0x284), 3.0f + read_f32(0x801FD1F0));
    EXPECT_FALSE(has(events({"message"}), call_text("message", {0x214})));
    kill(a);
    clear_log();
    frame(3.5f);
    EXPECT_TRUE(has(events({"message"}), call_text("message", {0x214})));
}

TEST_F(Section6, TheWinIsAskedAgainEveryFrame) {
    create_mission();
    frame(1.0f);
    write_u32(mission() + 0x3C, 1);
    destroy(site16);
    frame(2.0f);
    EXPECT_EQ(field(0x38), 1u);
    EXPECT_EQ(field(0x114), 1u);
    frame(3.0f);
    frame(3.5f);
    // 0x221 queued at 2 holds the win until it is shown.
    EXPECT_EQ(ends, (std::vector<std::string>{"win 10d 3", "win 10d 3.5"}));
    box_idle = false;
    frame(4.0f);
    EXPECT_EQ(ends.size(), 2u);
}

// Rules 20, 33, 35 and 37 share one latch; rule 21 fires whichever set it.
TEST_F(Section6, OneLatchForTheLosses) {
    for (bool flag : {false, true}) {
        build(flag);
        create_mission();
        frame(1.0f);
        box_idle = false;
        destroy(p1);
        destroy(resolve_field(0x46C));
        destroy(p2);
        clear_log();
        frame(2.0f);
        frame(3.0f);
        frame(4.0f); // past the flag's wait for the second producer
        const auto m = events({"message"});
        EXPECT_TRUE(has(m, call_text("message", {0x225}))) << flag;
        EXPECT_TRUE(has(m, call_text("message", {0x226}))) << flag;
        EXPECT_FALSE(has(m, call_text("message", {0x22C}))) << flag;
        EXPECT_EQ(field(0x164), 1u);
        EXPECT_EQ(field(0x168), 0u);
        EXPECT_TRUE(ends.empty()) << flag; // the box is busy
        // Four reminders given: rule 21 ends them with its own loss.
        write_u32(mission() + 0x5C0, 4);
        box_idle = true;
        frame(5.0f);
        EXPECT_EQ(field(0x5C0), 0u);
        const std::string delayed = flag ? "lose 1ab " : "lose 10b ";
        char b[32];
        std::snprintf(b, sizeof b, "%g", 5.0f + read_f32(flag ? 0x801FD228 : 0x801FD22C));
        EXPECT_EQ(ends, (std::vector<std::string>{"lose 10c 5", delayed + b})) << flag;
    }
}

// At most one build decision a frame, and the scrap is read only once the producer is ready.
TEST_F(Section6, TheBuildDecisions) {
    struct Case {
        const char* name;
        int32_t n7c, n72, has50, req2e, req17, may4a, want79;
        uint32_t producer, cls;
    } cases[] = {
        {"first 0x7C", 0, 0, 0, 1, 1, 0, 0, 3, 0x7C},        {"0x72", 1, 1, 0, 1, 0, 0, 0, 3, 0x72},
        {"0x50", 1, 2, 0, 0, 0, 0, 0, 4, 0x50},              {"0x2E request", 1, 2, 1, 1, 1, 0, 0, 3, 0x2E},
        {"0x17 request", 2, 2, 1, 0, 1, 0, 0, 3, 0x17},      {"more 0x7C", 2, 2, 1, 0, 0, 0, 0, 3, 0x7C},
        {"0x79", 4, 2, 1, 0, 0, 0, 2, 4, 0x79},
    };
    for (const Case& c : cases) {
        build(true);
        const uint32_t u4a = place(10, 0, 1, 0, 0, 0x4A);
        vesk::test::ScopedFunctionReplacement sc(ovl1_func_801B3614, counted_scrap);
        create_mission();
        frame(1.0f);
        const uint32_t m = mission();
        write_u32(m + 0x5C4, static_cast<uint32_t>(c.n7c));
        write_u32(m + 0x5C8, static_cast<uint32_t>(c.n72));
        write_u32(m + 0x144, static_cast<uint32_t>(c.has50));
        write_u32(m + 0x5D4, static_cast<uint32_t>(c.req2e));
        write_u32(m + 0x5D0, static_cast<uint32_t>(c.req17));
        write_u32(m + 0x148, static_cast<uint32_t>(c.may4a));
        write_u32(m + 0x5CC, static_cast<uint32_t>(c.want79));
        write_u32(m + 0x3C4, handle(u4a));
        const uint32_t producer = mission_obj::slot_address(c.producer);
        // Not ready: no scrap read, no order.
        g_scrap_reads = 0;
        clear_log();
        frame(2.0f);
        EXPECT_EQ(g_scrap_reads, 0) << c.name;
        EXPECT_TRUE(events({"build"}).empty()) << c.name;
        // Ready with 20 scrap: one order, one scrap read.
        slot28[producer] = 1;
        write_u32(TeamRec::of(1) + TeamRec::scrap, 20);
        frame(3.0f);
        EXPECT_EQ(g_scrap_reads, 1) << c.name;
        EXPECT_EQ(events({"build"}), (std::vector<std::string>{call_text("build", {handle(producer), c.cls, 1})}))
            << c.name;
    }
}

TEST_F(Section6, TheFirstProducerLost) {
    for (bool flag : {false, true}) {
        build(flag);
        create_mission();
        frame(1.0f);
        box_idle = false;
        destroy(p1);
        clear_log();
        frame(2.0f);
        EXPECT_TRUE(same_events(events({"message"}), {call_text("message", {0x225}), call_text("message", {0x226})}))
            << flag;
        EXPECT_TRUE(ends.empty());
        box_idle = true;
        frame(3.0f);
        char b[32];
        std::snprintf(b, sizeof b, "%s %g", flag ? "lose 1ab" : "lose 10b",
                      3.0f + read_f32(flag ? 0x801FD228 : 0x801FD22C));
        EXPECT_EQ(ends, (std::vector<std::string>{b})) << flag;
        frame(4.0f);
        EXPECT_EQ(ends.size(), 1u);
    }
}

// Both objectives and a loss, each met first: the level ends as the first one
// met, whatever the second does while the first one's messages play.
TEST_F(Section6, TheFirstOutcomeAPlayerMeetsEndsTheLevel) {
    const mission_test::OutcomeRow rows[] = {
        {"both objectives, then the class-0x17F unit at site 0x16 (the losing cut scene)", true, 0x10D,
         [this] { waves_won_then_cut_scene(); }},
        {"both objectives, then wave 5 made again every frame near the first producer", true, 0x10D,
         [this] { waves_won_then_wave5_again(); }},
        {"both objectives before the site reminders, which would go on", true, 0x10D,
         [this] { site16_won_while_reminded(); }},
        {"both objectives, then the reminders' time passes (0x234)", true, 0x10D,
         [this] { site16_won_then(true, [] {}); }},
        {"both objectives, then the player's object gone", true, 0x10D,
         [this] { site16_won_then(false, [this] { set_player(0); }); }},
        {"both objectives, then the neutral object destroyed", true, 0x10D,
         [this] { site16_won_then(false, [this] { destroy(resolve_field(0x46C)); }); }},
        {"both objectives, then the first producer destroyed", true, 0x10D,
         [this] { site16_won_then(false, [this] { destroy(p1); }); }},
        {"the first producer destroyed (0x225, 0x226), then both objectives", false, 0x10B,
         [this] { lost_then_site16([this] { destroy(p1); }, 0x164); }},
        {"the neutral object destroyed (0x22C to 0x22F), then both objectives", false, 0x10A,
         [this] { lost_then_site16([this] { destroy(resolve_field(0x46C)); }, 0x168); }},
        {"the losing cut scene, then both objectives", false, 0x109, [this] { cut_scene_then_site16(); }},
    };
    mission_test::expect_first_outcomes(rdram, &ctx, first, std::begin(rows), std::end(rows));
}

} // namespace
