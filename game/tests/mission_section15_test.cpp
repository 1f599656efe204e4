// The mission of section 15 in a small world.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using vesk::test::call_text;

class Section15 : public MissionWorld {
protected:
    uint32_t player = 0, goal = 0, producer = 0;
    void SetUp() override { build(false, true); }
    void build(bool dirty, bool with_producer) {
        reset_world();
        message_frames = 1; // each message is shown by the next frame
        dirty_heap = dirty;
        load_section(15);
        float v = 1.0f;
        for (uint32_t a = 0x801FD158; a <= 0x801FD1E8; a += 4, v += 1.0f) write_f32(a, v);
        write_f32(0x801FD158, 500.0f); // the ten initial times
        write_f32(0x801FD180, 900.0f); // arrivals late
        write_f32(0x801FD1A8, 0.0f);   // the goal's ratio never starts the reinforcement
        team(1, 0, 100, 0, 10);
        team(2, 0, 1000, 0, 100);
        player = place(1, 0, 1, 0, 5000);
        goal = place(2, 6, 2, 9000, 0);
        if (with_producer) producer = place(3, 33, 1, 100, 100);
        place(4, 9, 2, -9000, 0);
        set_player(player);
    }
};

TEST_F(Section15, NoProducerGives534ThenLoss319OnAnIdleBox) {
    build(false, false);
    create_mission();
    box_idle = false;
    frame(10.0f);
    EXPECT_EQ(events({"message"}), (std::vector<std::string>{"message 212", "message 216"}));
    EXPECT_EQ(read_u8(Session::mission_result), 0);
    box_idle = true;
    frame(11.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 2);
    EXPECT_EQ(read_u16(mission::result_message), 319);
    // T + [0x801FD1E8] (37), one single step.
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), static_cast<float>(11.0f + 37.0f));
}

// The goal's reinforcement starts once: neither while it runs nor after the
// count around the goal has ended it does a low hit-point ratio start it again.
TEST_F(Section15, ReinforcementHappensOnce) {
    for (bool ends : {true, false}) {
        build(false, true);
        write_f32(0x801FD1A8, 0.5f);                  // the goal's ratio threshold
        write_f32(0x801FD1C4, ends ? 28.0f : -1.0f);  // no team-1 count is below -1
        const uint32_t helpers[] = {place(10, 17, 2, -5000, 0), place(11, 18, 2, -5100, 0),
                                    place(12, 21, 2, -5200, 0), place(13, 22, 2, -5300, 0)};
        create_mission();
        const uint32_t gh = handle(goal);
        auto reinforcement = [&] {
            std::vector<std::string> r;
            for (const auto& e : events({"order3to", "add_scrap"}))
                if (e.find("add_scrap") == 0 || e.find(call_text("", {gh}) + ' ') != std::string::npos)
                    r.push_back(e);
            return r;
        };
        frame(5.0f); // the first frame, the goal unharmed: no reinforcement
        EXPECT_EQ(field(0xE4), 0u);
        write_f32(goal + GameObj::hp_ratio, 0.25f);
        clear_log();
        const int32_t scrap0 = scrap(2);
        frame(10.0f);
        std::vector<std::string> want;
        for (uint32_t g : helpers) want.push_back(call_text("order3to", {handle(g), gh, 1}));
        want.push_back(call_text("add_scrap", {2, 40}));
        EXPECT_TRUE(same_events(reinforcement(), want)) << ends;
        EXPECT_EQ(field(0xE4), 1u);
        EXPECT_EQ(scrap(2), scrap0 + 40);
        // The first count comes after T + [0x801FD1AC] (22), then every [0x801FD1C0] (27).
        for (float t : {20.0f, 33.0f, 40.0f, 61.0f, 100.0f, 200.0f}) {
            clear_log();
            frame(t);
            EXPECT_TRUE(reinforcement().empty()) << ends << " " << t;
        }
        EXPECT_EQ(field(0xE4), ends ? 0u : 1u) << ends;
        EXPECT_EQ(field(0xE8), ends ? 1u : 0u) << ends;
        EXPECT_EQ(scrap(2), scrap0 + 40) << ends;
    }
}

TEST_F(Section15, GoalAndProducerGoneInOneFrameIsLost) {
    create_mission();
    frame(10.0f);
    kill(goal);
    kill(producer);
    frame(11.0f);
    frame(12.0f); // 534 shown
    EXPECT_EQ(read_u16(mission::result_message), 319);
    EXPECT_EQ(read_u8(Session::mission_result), 2);
}

TEST_F(Section15, GoalGoneWins) {
    create_mission();
    frame(10.0f);
    kill(goal);
    frame(11.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 0); // 533 plays
    frame(12.0f);
    EXPECT_EQ(read_u16(mission::result_message), 321);
    EXPECT_EQ(read_u8(Session::mission_result), 1);
}

TEST_F(Section15, VariantClass86LossAtOnceWithoutMessage) {
    write_u8(mission_area::variant, 1);
    create_mission();
    frame(10.0f);
    const uint32_t h = created(86, 20);
    EXPECT_EQ(field(0x290), h);
    EXPECT_EQ(field(0x118), 1u);
    EXPECT_TRUE(same_events(events({"objective"}), {call_text("objective", {418, 0xFFFFFF}),
                                                    call_text("objective", {418, 0xFFFFFF}),
                                                    call_text("objective", {419, 0xFFFFFF})}));
    clear_log();
    kill(mission_obj::slot_address(20));
    frame(11.0f);
    EXPECT_TRUE(events({"message"}).empty());
    EXPECT_EQ(read_u16(mission::result_message), 320);
}

TEST_F(Section15, ObjectCreatedSorting) {
    create_mission();
    frame(10.0f);
    // 17 always replaces; 5, 86, 71, 374, 384, 407 fill empty slots.
    const uint32_t a17 = created(17, 20), b17 = created(17, 21);
    EXPECT_EQ(field(0x35C), b17);
    (void)a17;
    struct Fill {
        uint16_t cls;
        std::vector<uint32_t> slots;
    } fills[] = {{5, {0x360}}, {86, {0x290}}, {71, {0x36C}}, {374, {0x300, 0x304}}, {384, {0x308, 0x30C}},
                 {407, {0x338, 0x33C, 0x340, 0x344}}};
    uint32_t k = 30;
    for (const Fill& f : fills) {
        std::vector<uint32_t> hs;
        for (size_t i = 0; i < f.slots.size(); ++i) hs.push_back(created(f.cls, k++));
        const uint32_t extra = created(f.cls, k++);
        for (size_t i = 0; i < f.slots.size(); ++i) EXPECT_EQ(field(f.slots[i]), hs[i]) << f.cls;
        (void)extra;
    }
    // 114 refills a dead slot.
    const uint32_t p = created(114, k++), q = created(114, k++), r = created(114, k++);
    EXPECT_EQ(field(0x370), p);
    EXPECT_EQ(field(0x374), q);
    EXPECT_EQ(field(0x378), r);
    kill(mission_obj::slot_address(k - 3));
    const uint32_t s = created(114, k++);
    EXPECT_EQ(field(0x370), s);
}

TEST_F(Section15, Class124WithCountZeroGetsNoFirstOrder) {
    write_u8(mission_area::variant, 1);
    create_mission();
    frame(10.0f);
    clear_log();
    created(124, 20);
    EXPECT_TRUE(events({"point_order", "order3"}).empty());
    write_u32(mission() + 0x4EC, 3);
    const uint32_t h = created(124, 21);
    EXPECT_EQ(events({"order3"}), std::vector<std::string>{call_text("order3", {h, 16, 1})});
}

TEST_F(Section15, WatchdogRenewsOrder16OnThe61stCountedFrame) {
    write_u8(mission_area::variant, 1);
    create_mission();
    frame(10.0f);
    // Keep production quiet: the producer never ready.
    write_u32(producer + GameObj::pending_command, 0);
    auto renewals = [&] { return events({"bare_order"}).size(); };
    clear_log();
    float t = 10.0f;
    for (int i = 0; i < 60; ++i) frame(t += 0.5f);
    EXPECT_EQ(renewals(), 0u);
    EXPECT_EQ(field(0x4FC), 60u);
    frame(t += 0.5f);
    EXPECT_EQ(renewals(), 1u);
    EXPECT_EQ(field(0x4FC), 0u);
    write_u32(producer + GameObj::pending_command, 0);
    for (int i = 0; i < 5; ++i) frame(t += 0.5f);
    write_u32(producer + GameObj::quiet_feedback, 1);
    frame(t += 0.5f);
    EXPECT_EQ(field(0x4FC), 0u);
}

TEST_F(Section15, DirtyHeapGivesTheSameTrace) {
    std::vector<std::string> traces[2];
    for (int dirty = 0; dirty < 2; ++dirty) {
        build(dirty != 0, true);
        create_mission();
        for (float t : {10.0f, 501.0f, 600.0f, 901.0f}) frame(t);
        kill(goal);
        frame(902.0f);
        traces[dirty] = log;
    }
    EXPECT_TRUE(same_events(traces[1], traces[0]));
}

} // namespace

namespace {

TEST_F(Section15, Steps9And15_3FireOnTimeAlone) {
    create_mission();
    frame(10.0f);
    EXPECT_TRUE(events({"empty"}).empty());
    EXPECT_EQ(field(0x58), 0u);
    frame(501.0f); // past [0x801FD158] = 500, the initial +0x238 and +0x234
    EXPECT_EQ(events({"empty"}), std::vector<std::string>{"empty 11"});
    EXPECT_EQ(field(0x58), 1u);
}

TEST_F(Section15, ObjectivesAtTheSixthClass72Build) {
    write_u8(mission_area::variant, 1);
    write_f32(0x801FD188, 0.0f);
    write_f32(0x801FD18C, 0.0f);
    create_mission();
    frame(10.0f);
    created(114, 20);
    created(114, 21);
    write_u32(mission() + 0x114, 1);
    write_u32(mission() + 0x4EC, 4);
    slot28[producer] = 2;
    team(1, 50, 100, 5, 10);
    clear_log();
    float t = 10.0f;
    for (int i = 0; i < 7; ++i) {
        frame(t += 1.0f);
        EXPECT_EQ(field(0x4F8), static_cast<uint32_t>(i + 1));
        EXPECT_EQ(events({"objective"}).size(), i >= 5 ? 3u : 0u) << i;
    }
    EXPECT_TRUE(same_events(events({"objective"}), {call_text("objective", {418, 0xFFFFFF}),
                                                    call_text("objective", {419, 0xFFFFFF}),
                                                    call_text("objective", {420, 0xFFFFFF})}));
}

} // namespace

namespace {

// Variant, both class-114 slots empty, the producer ready: team 1 gets 4 scrap
// added when it has fewer than 4 and 1 pilot added when it has none, then the
// producer builds class 114 once the scrap is at least 4.
TEST_F(Section15, Class114ProductionAddsScrapAndPilots) {
    struct Case {
        int32_t scrap, scrap_limit, pilots;
        bool ready;
        std::vector<std::string> calls; // filled below: add_scrap, add_pilots, build
        int32_t scrap_after, pilots_after;
    };
    const std::vector<Case> cases = {
        {2, 100, 0, true, {"add_scrap", "add_pilots", "build"}, 6, 1},
        {3, 5, 2, true, {"add_scrap", "build"}, 5, 2}, // the addition stops at the limit
        {4, 100, 0, true, {"add_pilots", "build"}, 4, 1},
        {9, 100, 3, true, {"build"}, 9, 3},
        {2, 3, 1, true, {"add_scrap"}, 3, 1}, // still below 4: no build
        {2, 100, 0, false, {}, 2, 0},          // not ready: nothing this frame
    };
    for (const Case& c : cases) {
        build(false, true);
        slot28.clear();
        write_u8(mission_area::variant, 1);
        create_mission();
        frame(10.0f); // the first frame, the producer not ready yet
        team(1, c.scrap, c.scrap_limit, c.pilots, 10);
        if (c.ready) slot28[producer] = 2;
        clear_log();
        frame(11.0f);
        std::vector<std::string> want;
        for (const std::string& k : c.calls) {
            if (k == "add_scrap") want.push_back(call_text("add_scrap", {1, 4}));
            if (k == "add_pilots") want.push_back(call_text("add_pilots", {1, 1}));
            if (k == "build") want.push_back(call_text("build", {handle(producer), 114, 1}));
        }
        EXPECT_TRUE(same_events(events({"set_scrap", "set_pilots", "add_scrap", "add_pilots", "build"}), want))
            << c.scrap << " " << c.pilots << " " << c.ready;
        EXPECT_EQ(scrap(1), c.scrap_after) << c.scrap << " " << c.pilots;
        EXPECT_EQ(static_cast<int32_t>(read_u32(TeamRec::of(1) + TeamRec::pilots)), c.pilots_after)
            << c.scrap << " " << c.pilots;
    }
    write_u8(mission_area::variant, 0);
}

} // namespace
