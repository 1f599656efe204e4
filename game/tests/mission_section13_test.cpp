// The mission of section 13 in a small world.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using vesk::test::call_text;

class Section13 : public MissionWorld {
protected:
    uint32_t player = 0, u2 = 0, u3 = 0, u4 = 0, l5 = 0, l10 = 0, dest = 0;
    void SetUp() override { build(false); }
    void build(bool dirty) {
        reset_world();
        message_frames = 1; // each message is shown by the next frame
        dirty_heap = dirty;
        load_section(13);
        // Data head 0x801FD158..0x801FD1B8: 1, 2, 3, ... so each time or radius names its word.
        float v = 1.0f;
        for (uint32_t a = 0x801FD158; a <= 0x801FD1B8; a += 4, v += 1.0f) write_f32(a, v);
        write_f32(0x801FD1C0, 1000.0f);
        write_f32(0x801FD1C4, 2000.0f);
        team(1, 0, 100, 0, 10);
        team(2, 0, 100, 0, 10);
        player = place(1, 0, 1, 0, 5000);
        u2 = place(2, 2, 1, 0, 1000);
        u3 = place(3, 3, 1, 0, 2000);
        u4 = place(4, 4, 1, 0, 3000);
        l5 = place(5, 5, 2, 9000, 0);
        place(6, 6, 2, 9000, 9000);
        place(7, 7, 2, -9000, 0);
        l10 = place(8, 10, 2, -9000, -9000);
        place(9, 11, 2, -8000, -9000);
        place(10, 16, 2, -7000, -9000);
        place(11, 17, 2, -6000, -9000);
        place(12, 27, 2, -5000, -9000);
        dest = place(13, 21, 2, 500, 500);
        set_player(player);
    }
};

TEST_F(Section13, FirstFrameRecordsThePlayerAndGivesNoProductionOrder) {
    write_u8(mission_area::variant, 1);
    create_mission();
    frame(10.0f);
    EXPECT_EQ(field(0x14C), handle(player)); // step 3 only stores the handle
    EXPECT_TRUE(events({"point_order"}).empty());
    EXPECT_EQ(read_f32(mission() + 0xE4), 10.0f);
    EXPECT_TRUE(same_events(events({"message", "objective"}),
                            {"message 213", call_text("objective", {409, 0xFFFFFF})}));
    EXPECT_EQ(read_u16(l5 + GameObj::objective_value), 276);
    EXPECT_EQ(read_u16(u2 + GameObj::objective_value), 279);
    EXPECT_EQ(read_u32(ObjPool::objective_count), 3u);
    EXPECT_EQ(scrap(1), 50);
    // Departure at now + [0x801FD164] = 10 + 4, a single-precision sum.
    EXPECT_F32_BITS(field_f32(0xDC), static_cast<float>(10.0f + 4.0f));
}

TEST_F(Section13, DestroyedLabelledObjectGetsNoMarkerWrite) {
    destroy(l5);
    destroy(u2);
    create_mission();
    frame(10.0f);
    EXPECT_EQ(read_u16(l5 + GameObj::objective_value), 0);
    EXPECT_EQ(read_u16(u2 + GameObj::objective_value), 0);
    EXPECT_EQ(read_u32(u2 + GameObj::objective), 0u);
}

TEST_F(Section13, WinNeedsBothUnitsAllArrivalsAndAnIdleBox) {
    create_mission();
    frame(10.0f);
    move(player, 500, 500);
    move(u2, 500, 500);
    frame(11.0f);
    EXPECT_EQ(field(0x34), 0u); // the label-3 unit has not arrived
    move(u3, 500, 500);
    box_idle = false;
    frame(12.0f);
    EXPECT_EQ(field(0x34), 1u);
    EXPECT_EQ(read_u8(Session::mission_result), 0);
    box_idle = true;
    frame(13.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 1);
    EXPECT_EQ(read_u16(mission::result_message), 312);
    // End time now + [0x801FD1B8] (25).
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), static_cast<float>(13.0f + 25.0f));
}

// The win met (543 queued) stands: u2 lost while 543 plays queues no loss.
TEST_F(Section13, Label2DyingWhile543WaitsLeavesTheWin) {
    create_mission();
    frame(10.0f);
    move(player, 500, 500);
    move(u2, 500, 500);
    move(u3, 500, 500);
    box_idle = false;
    frame(11.0f);
    kill(u2);
    frame(12.0f);
    messages_shown();
    frame(13.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 1);
    EXPECT_EQ(read_u16(mission::result_message), 312);
    frame(14.0f);
    EXPECT_EQ(read_u16(mission::result_message), 312);
    EXPECT_TRUE(same_events(events({"message 21d", "message 21e", "message 21f"}), {"message 21f"}));
}

TEST_F(Section13, Label4DeathLosesOnlyBeforeItsArrival) {
    for (bool arrived : {false, true}) {
        build(false);
        create_mission();
        frame(10.0f);
        if (arrived) {
            move(u4, 9000, 0); // within [0x801FD17C] (10) of label 5
            frame(11.0f);
            EXPECT_EQ(field(0x5C), 1u);
        }
        kill(u4);
        frame(12.0f);
        EXPECT_EQ(field(0x38), arrived ? 0u : 1u) << arrived;
    }
}

TEST_F(Section13, Message536WaitsWhileLabel10StandsOnThePlayer) {
    create_mission();
    frame(10.0f);
    move(l10, 0, 5000); // the player's x/z: distance exactly 0
    frame(1001.0f);     // the change of sides ([0x801FD1C0] = 1000)
    EXPECT_EQ(field(0x64), 1u);
    EXPECT_EQ(field(0x60), 0u);
    move(l10, 1, 5000);
    frame(1002.0f);
    EXPECT_EQ(field(0x60), 1u);
}

TEST_F(Section13, VariantProductionThreeElevensThenThreeTensGatedByTheBuilderTest) {
    write_u8(mission_area::variant, 1);
    const uint32_t producer = place(20, 13, 1, 7000, 7000);
    create_mission();
    frame(10.0f);
    write_u32(mission() + 0x1A4, 3); // as step 11 sets them
    write_u32(mission() + 0x1A8, 3);
    team(1, 5, 100, 0, 10);
    struct Step {
        uint32_t slot28, building, set_up;
        int32_t scrap;
        bool order;
    } table[] = {{0, 0, 0, 5, false}, {1, 0, 0, 0, false}, {1, 7, 0, 5, false},
                 {1, 7, 1, 5, false}, {2, 7, 1, 5, true},  {1, 0, 1, 5, true}};
    float t = 20.0f;
    for (const Step& s : table) {
        slot28[producer] = s.slot28;
        write_u32(producer + GameObj::building, s.building);
        write_u32(producer + GameObj::set_up, s.set_up);
        team(1, s.scrap, 100, 0, 10);
        clear_log();
        t += 100.0f;
        frame(t);
        EXPECT_EQ(events({"point_order"}).size(), s.order ? 1u : 0u) << s.slot28 << " " << s.building;
    }
    slot28[producer] = 1;
    write_u32(producer + GameObj::building, 0);
    std::vector<uint32_t> commands;
    for (int i = 0; i < 6; ++i) {
        clear_log();
        t += 100.0f;
        frame(t);
        for (const auto& e : events({"point_order"})) commands.push_back(std::stoul(e.substr(e.find(' ', 12) + 1), nullptr, 16));
    }
    // Two were given in the table (11, 11); one 11 and three 10 remain, then nothing.
    EXPECT_EQ(commands, (std::vector<uint32_t>{0xB, 0xA, 0xA, 0xA}));
    // Spaced by the delay: the next deadline is now + [0x801FD174] (8).
    EXPECT_F32_BITS(field_f32(0xE4), static_cast<float>((t - 200.0f) + 8.0f));
}

// From the start's zero counters: nothing before the end zone of path 9, then
// exactly three command-11 and three command-10 orders, each after its delay.
TEST_F(Section13, VariantProductionCountsFromZeroAfterTheEndZone) {
    write_u8(mission_area::variant, 1);
    const uint32_t producer = place(20, 13, 1, 7000, 7000);
    slot28[producer] = 1; // ready, not building
    team(1, 5, 100, 0, 10);
    create_mission();
    EXPECT_EQ(field(0x1A4), 0u);
    EXPECT_EQ(field(0x1A8), 0u);
    auto commands = [&] {
        std::vector<uint32_t> c;
        for (const auto& e : events({"point_order"})) c.push_back(std::stoul(e.substr(e.find(' ', 12) + 1), nullptr, 16));
        return c;
    };
    for (float t : {10.0f, 20.0f, 30.0f}) frame(t);
    EXPECT_TRUE(commands().empty()) << "the counters start at 0";

    // The label-2 unit reaches point 1 of path 9: step 11 comes after step 4.
    path_distance[{9, 1}] = 0.0f;
    clear_log();
    frame(40.0f);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(field(0x1A4), 3u);
    EXPECT_EQ(field(0x1A8), 3u);

    std::vector<uint32_t> all;
    float t = 40.0f;
    for (int i = 0; i < 8; ++i) {
        clear_log();
        t += 50.0f;
        frame(t);
        const auto c = commands();
        all.insert(all.end(), c.begin(), c.end());
        if (c.empty()) continue;
        // The next order waits for now + [0x801FD170] (7) or [0x801FD174] (8), strictly.
        const float delay = c[0] == 11 ? 7.0f : 8.0f;
        EXPECT_F32_BITS(field_f32(0xE4), static_cast<float>(t + delay));
        clear_log();
        frame(t + delay);
        EXPECT_TRUE(commands().empty()) << "at the deadline itself";
    }
    EXPECT_EQ(all, (std::vector<uint32_t>{11, 11, 11, 10, 10, 10}));
    EXPECT_EQ(field(0x1A4), 0u);
    EXPECT_EQ(field(0x1A8), 0u);
}

TEST_F(Section13, DirtyHeapGivesTheSameTrace) {
    std::vector<std::string> traces[2];
    for (int dirty = 0; dirty < 2; ++dirty) {
        build(dirty != 0);
        create_mission();
        for (float t : {10.0f, 20.0f, 1001.0f, 2001.0f}) frame(t);
        move(u2, 500, 500);
        kill(u3);
        frame(2002.0f);
        traces[dirty] = log;
    }
    EXPECT_TRUE(same_events(traces[1], traces[0]));
}

TEST_F(Section13, NoPlayerObjectGivesLost392Once) {
    create_mission();
    write_u32(ObjPool::player, 0);
    write_f32(LevelTimer::game_time, 10.0f);
    call(ovl1_func_80132010);
    EXPECT_EQ(read_u16(mission::result_message), 392);
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), static_cast<float>(10.0f + 7.0f));
}

TEST_F(Section13, ReportWaitsWhileAMessagePlays) {
    create_mission();
    frame(10.0f);
    set_args({0, 312}); // won, ending at 11
    set_f32(&ctx, 12, 11.0f);
    call(ovl1_func_80131EC8);
    EXPECT_EQ(read_u8(Session::mission_result), 1);
    write_u32(mission_area::message_playing, 1);
    frame(20.0f);
    EXPECT_EQ(read_u32(ingame::running), 1u);
    write_u32(mission_area::message_playing, 0);
    frame(21.0f);
    EXPECT_EQ(read_u32(ingame::running), 0u);
    EXPECT_EQ(read_u32(ingame::level_result), 1u);
}

} // namespace

namespace {

// t + delay where the double sum and the single sum differ: the single one is stored.
TEST_F(Section13, EndTimeIsTheSinglePrecisionSum) {
    create_mission();
    const float t = 16777216.0f; // 2^24: + 1 is a tie that rounds back in single
    write_f32(0x801FD1B8, 1.0f);
    frame(t);
    move(player, 500, 500);
    move(u2, 500, 500);
    move(u3, 500, 500);
    // At this time every timed step queues its message each frame; the sum is
    // the point here, so the box answers idle.
    vesk::test::ScopedFunctionReplacement idle{ovl1_func_801695B0, [](uint8_t*, CpuContext* c) {
        vesk::gc::set_reg(c, vesk::reg::v0, 1);
    }};
    frame(t);
    const double wide = static_cast<double>(t) + 1.0;
    ASSERT_NE(static_cast<double>(static_cast<float>(t + 1.0f)), wide);
    EXPECT_EQ(read_u8(Session::mission_result), 1);
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), t);
}

} // namespace
