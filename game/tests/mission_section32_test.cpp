// The section-32 mission: cinematic, carrier, attackers, destination.
#include "mission_world.h"
#include "records/camera.h"
#include "records/engine.h"
#include "records/mission_interface.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;

using mission_test::fake_lost;
using mission_test::fake_won;
uint32_t bits(float v) { return vesk::f32_to_bits(v); }

class Section32 : public MissionWorld {
protected:
    std::unique_ptr<vesk::test::ScopedFunctionReplacement> lost_, won_;
    uint32_t m = 0, builder = 0, trigger1 = 0, trigger2 = 0, dest = 0, l8 = 0, l11 = 0, l17 = 0, l7 = 0;

    void SetUp() override { fresh(); }
    void record_ends() {
        lost_.reset();
        won_.reset();
        lost_ = std::make_unique<vesk::test::ScopedFunctionReplacement>(ovl1_func_80131EF8, fake_lost);
        won_ = std::make_unique<vesk::test::ScopedFunctionReplacement>(ovl1_func_80131EC8, fake_won);
    }
    void fresh(bool start = true) {
        reset_world();
        load_section(32);
        uint32_t i = 0;
        for (uint32_t a = 0x801FD158; a <= 0x801FD1B0; a += 4) write_f32(a, 1.0f + static_cast<float>(i++));
        write_f32(0x801FD230, 1.0f);
        write_f32(0x801FD234, 1.0f);
        write_f32(0x801FD158, 77.0f);
        write_f32(0x801FD15C, 500.0f); // carrier deadline delay
        write_f32(0x801FD174, 100.0f);
        write_f32(0x801FD178, 100.0f);
        write_f32(0x801FD184, 100.0f);
        write_f32(0x801FD19C, 100.0f);
        write_f32(0x801FD1A0, 300.0f);
        write_f32(0x801FD1AC, 1.0e6f);
        write_f32(0x801FD198, 2.0e6f);
        write_f32(0x801FD1B0, 1.0e6f);
        write_u8(mission_area::variant, 0);
        write_u8(Session::demo, 0);
        write_u8(0x8006A1D0, 0);
        team(1, 0, 100, 0, 10);
        for (uint16_t p = 1; p <= 10; ++p) make_path(p, {{0.0f, 0.0f}, {1.0f, 1.0f}});
        builder = place(1, 6, 1, -5000.0f, 0.0f);
        trigger1 = place(2, 4, 2, 1000.0f, 0.0f);
        trigger2 = place(3, 5, 2, 2000.0f, 0.0f);
        dest = place(4, 0xB, 1, 3000.0f, 0.0f);
        l8 = place(5, 8, 2, 0.0f, 5000.0f);
        l11 = place(6, 0x11, 2, 0.0f, 6000.0f);
        l17 = place(7, 0x17, 2, 0.0f, 7000.0f);
        l7 = place(8, 7, 2, 0.0f, 8000.0f);
        set_player(place(9, 0, 1, -100.0f, 0.0f));
        m = create_mission();
        if (start) frame(1.0f);
    }
    float k(uint32_t a) { return read_f32(a); }
    std::vector<std::string> msgs() { return events({"message"}); }
    static std::string msg(uint32_t id) { return text("message", {id}); }
    std::vector<std::string> ends() { return events({"lost", "won"}); }
    // A new object through the override, as the creation does.
    uint32_t made(uint32_t k, uint16_t cls, int32_t team_no, float x = 0.0f, float z = 0.0f) {
        ObjectSpec s;
        s.serial = 0x300 + k;
        s.class_id = cls;
        s.team = team_no;
        s.x = x;
        s.z = z;
        const uint32_t g = object(k, s);
        vesk::gc::call(rdram, &ctx, 0x801FDADCu, {m, g});
        return g;
    }
    void past_cinematic() {
        write_u32(m + 0x34, 0);
        write_u32(m + 0x38, 0);
        write_u32(m + 0x3C, 0);
    }
};

// In demo playback the set-up ends the level at the blob's time: message 0, no lost result.
TEST_F(Section32, DemoEndsAtTheBlobsTimeWithoutALoss) {
    reset_world();
    load_section(32);
    write_f32(0x801FD158, 77.0f);
    place(1, 6, 1, 0.0f, 0.0f);   // the builder and the destination live
    place(2, 0xB, 1, 0.0f, 0.0f);
    write_u8(Session::demo, 1);
    write_u8(Session::mission_result, 0);
    write_u16(mission::result_message, 0x55);
    m = create_mission();
    frame(1.0f);
    EXPECT_EQ(read_u32(m + MissionScript::ending), 1u);
    EXPECT_F32_BITS(read_f32(m + MissionScript::end_time), 77.0f);
    EXPECT_EQ(read_u16(mission::result_message), 0u);
    EXPECT_EQ(read_u8(Session::mission_result), 0u);
    write_u8(Session::demo, 0);
}

TEST_F(Section32, StreamReadAndSetUp) {
    reset_world();
    load_section(32);
    write_f32(0x801FD1AC, 11.0f);
    write_f32(0x801FD1B0, 12.0f);
    write_f32(0x801FD230, 21.0f);
    write_f32(0x801FD234, 22.0f);
    dirty_heap = true;
    m = create_mission();
    for (uint32_t off = 0x34; off <= 0x90; off += 4) EXPECT_EQ(field(off), 0u) << std::hex << off;
    for (uint32_t off : {0x108u, 0x10Cu, 0x168u, 0x16Cu, 0x1F0u, 0x1F8u}) EXPECT_EQ(field(off), 0u) << std::hex << off;
    EXPECT_F32_BITS(field_f32(0x104), 11.0f);
    EXPECT_F32_BITS(field_f32(0x114), 11.0f);
    EXPECT_F32_BITS(field_f32(0x11C), 12.0f);
    clear_log();
    vesk::gc::call(rdram, &ctx, 0x801FDF38u, {m, reader});
    EXPECT_TRUE(events({"stream_check"}).empty());
    EXPECT_F32_BITS(field_f32(0x104), 21.0f);
    EXPECT_F32_BITS(field_f32(0x114), 21.0f);
    EXPECT_F32_BITS(field_f32(0x11C), 22.0f);
    // The set-up.
    fresh(false);
    clear_log();
    frame(1.0f);
    EXPECT_TRUE(same_events(events({"set_pilots", "set_scrap", "empty", "target", "cine_start", "message"}),
                            {text("set_pilots", {1, 2}), text("set_scrap", {1, 5}), text("empty", {3}),
                             text("target", {handle(l8)}), text("cine_start", {}), msg(0x218)}));
    EXPECT_EQ(field(0x1F8), 0xFFFFFFFFu);
    EXPECT_F32_BITS(field_f32(0x120), static_cast<float>(1.0f + k(0x801FD15C)));
    EXPECT_EQ(field(0x150), handle(builder));
    EXPECT_EQ(field(0x164), handle(dest));
    EXPECT_EQ(field(0x17C), handle(l17));
}

// The two shots, by shot end or by skip; then the objective for the byte's value.
TEST_F(Section32, CinematicTwoShotsThenTheObjective) {
    for (uint8_t variant : {0, 1}) {
        shots_done.clear();
        fresh();
        write_u8(mission_area::variant, variant);
        clear_log();
        frame(2.0f);
        EXPECT_EQ(events({"shot"}), std::vector<std::string>{text("shot", {9, 0x4B0, 0xFA, handle(l11)})});
        shots_done.insert(9);
        clear_log();
        frame(3.0f);
        // Shot 1 done, shot 2 started (order 3 on path 8) and its first frame.
        EXPECT_TRUE(same_events(events({"shot", "order3"}),
                                {text("shot", {9, 0x4B0, 0xFA, handle(l11)}), text("order3", {handle(l17), 8, 1}),
                                 text("shot", {0xA, 0x4B0, 0x320, handle(l17)})}));
        cinematic_over = true;
        clear_log();
        frame(4.0f);
        cinematic_over = false;
        EXPECT_TRUE(same_events(events({"cine_end", "remove", "cancel", "message", "objective", "build"}),
                                variant ? std::vector<std::string>{text("cine_end", {}), text("remove", {handle(l17)}),
                                                                   text("cancel", {0xFFFFFFFF}), msg(0x21C),
                                                                   text("objective", {0x165, 0xFFFFFF}),
                                                                   text("build", {handle(builder), 0x72, 1})}
                                        : std::vector<std::string>{text("cine_end", {}), text("remove", {handle(l17)}),
                                                                   text("cancel", {0xFFFFFFFF}), msg(0x213),
                                                                   text("objective", {0x162, 0xFFFFFF})}));
        EXPECT_EQ(field(0x1F8), 0u);
        EXPECT_F32_BITS(field_f32(0x118), k(0x801FD16C));
    }
    write_u8(mission_area::variant, 0);
}

// Only the first team-1 class-0x72 unit becomes the carrier.
TEST_F(Section32, SecondClass72UnitIsNotRecordedWhileTheCarrierIsHeld) {
    const uint32_t c = made(20, 0x72, 1);
    EXPECT_EQ(field(0x168), handle(c));
    EXPECT_EQ(field(0x40), 1u);
    clear_log();
    made(21, 0x72, 1);
    EXPECT_EQ(field(0x168), handle(c));
    EXPECT_TRUE(events({"highlight"}).empty());
    made(22, 0x72, 2);
    EXPECT_EQ(field(0x168), handle(c));
    // The twin: a handle, the same test.
    write_u32(m + 0x168, 0);
    const uint32_t e = made(23, 0x48, 1);
    clear_log();
    vesk::gc::call(rdram, &ctx, 0x801FDE0Cu, {m, handle(e)});
    EXPECT_EQ(field(0x168), 0u);
    vesk::gc::call(rdram, &ctx, 0x801FDE0Cu, {m, handle(c)});
    EXPECT_EQ(field(0x168), handle(c));
    EXPECT_TRUE(events({"controller"}).empty());
}

// The first attacker goes along path 2; later ones at the carrier only near label 8.
TEST_F(Section32, LaterAttackersGoAtTheCarrierOnlyNearLabelEight) {
    const uint32_t c = made(20, 0x72, 1, 0.0f, 5000.0f - 299.0f);
    clear_log();
    const uint32_t a1 = made(21, 0x17D, 2);
    EXPECT_TRUE(same_events(events({"order3", "order4", "highlight"}),
                            {text("order3", {handle(a1), 2, 0}), text("highlight", {handle(a1)})}));
    EXPECT_EQ(field(0x174), handle(a1));
    struct Case {
        float dz;
        bool at_carrier;
    } cases[] = {{299.0f, true}, {300.0f, false}, {301.0f, false}};
    for (const Case& cs : cases) {
        move(c, 0.0f, 5000.0f - cs.dz);
        clear_log();
        const uint32_t a = made(22, 0x17D, 2);
        EXPECT_TRUE(same_events(events({"order3", "order4", "highlight"}),
                                {cs.at_carrier ? text("order4", {handle(a), handle(c), 1}) : text("order3", {handle(a), 4, 0}),
                                 text("highlight", {handle(a)})}))
            << cs.dz;
    }
    // Another team's class-0x17D unit is left alone.
    clear_log();
    made(23, 0x17D, 1);
    EXPECT_TRUE(events({"order3", "order4", "highlight"}).empty());
}

// The carrier deadline fails only with no carrier handle, and never once +0x90 is set.
TEST_F(Section32, CarrierDeadline) {
    record_ends();
    past_cinematic();
    const float deadline = field_f32(0x120);
    clear_log();
    frame(deadline);
    EXPECT_TRUE(ends().empty()) << "strictly after";
    frame(deadline + 1.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0xFA, bits(deadline + 1.0f)})});
    EXPECT_EQ(field(0x90), 1u);
    // With a carrier held: no deadline.
    fresh();
    record_ends();
    past_cinematic();
    made(20, 0x72, 1);
    clear_log();
    frame(deadline + 1.0f);
    EXPECT_TRUE(ends().empty());
    // The carrier dies: step 9 fails first (0xF9, once 0x216 has been shown), 0xFA never comes.
    kill(mission_test::resolved(field(0x168)));
    clear_log();
    frame(deadline + 2.0f);
    EXPECT_EQ(field(0x168), 0u);
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x216)});
    EXPECT_TRUE(ends().empty()) << "0x216 plays";
    messages_shown();
    clear_log();
    frame(deadline + 3.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0xF9, bits(deadline + 3.0f)})});
    // The loss repeats every frame while the box is idle, with the time of that frame.
    clear_log();
    frame(deadline + 4.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0xF9, bits(deadline + 4.0f)})});
    box_idle = false;
    clear_log();
    frame(deadline + 5.0f);
    EXPECT_TRUE(ends().empty());
    box_idle = true;
}

// No carrier by the deadline: the loss with 0xFA stands. The failure step sees
// +0x90 set by the deadline in the frames after, but it detected nothing
// itself, so it neither queues 0x216 nor loses again with 0xF9.
TEST_F(Section32, DeadlineLossKeepsItsMessage) {
    past_cinematic();
    const float deadline = field_f32(0x120);
    frame(deadline + 1.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 2u);
    EXPECT_EQ(read_u16(mission::result_message), 0xFAu);
    EXPECT_F32_BITS(read_f32(m + MissionScript::end_time), deadline + 1.0f);
    for (float t : {deadline + 2.0f, deadline + 3.0f}) {
        clear_log();
        frame(t);
        EXPECT_EQ(read_u16(mission::result_message), 0xFAu) << t;
        EXPECT_F32_BITS(read_f32(m + MissionScript::end_time), deadline + 1.0f);
        EXPECT_TRUE(msgs().empty()) << t;
    }
    // A failure the step does detect afterwards is not a detection of its own either:
    // the deadline's loss came first.
    kill(dest);
    clear_log();
    frame(deadline + 4.0f);
    EXPECT_EQ(read_u16(mission::result_message), 0xFAu);
    EXPECT_TRUE(msgs().empty());
}

// The route of the carrier's order: the two words the route set-up takes from
// its caller's stack argument area (its fifth and sixth) are 0, whatever the
// stack held before.
TEST_F(Section32, CarrierRouteStackWordsAreZero) {
    static uint32_t words[2];
    static int calls;
    calls = 0;
    words[0] = words[1] = 0x5A5A5A5Au;
    struct Route {
        static void fn(uint8_t* rdram, CpuContext* ctx) {
            ++calls;
            words[0] = vesk::gc::arg_u32(rdram, ctx, 4);
            words[1] = vesk::gc::arg_u32(rdram, ctx, 5);
            vesk::gc::set_reg(ctx, vesk::reg::v0, vesk::gc::reg_u32(ctx, vesk::reg::a0));
        }
    };
    past_cinematic();
    const uint32_t c = made(20, 0x72, 1, -3000.0f, -3000.0f);
    for (uint32_t off : {0x50u, 0x60u, 0x5Cu}) write_u32(m + off, 1);
    write_f32(c + 0x160, 1.0f);
    // The frames' leftovers: every stack word around the script's frame is non-zero.
    for (uint32_t a = stack_top - 0x4000; a < stack_top; a += 4) write_u32(a, 0xDEADBEEFu);
    vesk::test::ScopedFunctionReplacement route(ovl1_func_8013310C, Route::fn);
    clear_log();
    frame(2.0f);
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(field(0x54), 1u);
}

// Failure by the destination or the builder, once detected.
TEST_F(Section32, DestinationOrBuilderLost) {
    for (bool builder_dies : {false, true}) {
        fresh();
        record_ends();
        past_cinematic();
        kill(builder_dies ? builder : dest);
        clear_log();
        frame(2.0f);
        EXPECT_TRUE(same_events(events({"clear_objectives", "message", "lost"}),
                                {text("clear_objectives", {}), msg(0x216)}));
        messages_shown();
        clear_log();
        frame(3.0f);
        EXPECT_EQ(events({"clear_objectives", "message"}).size(), 0u) << "detected once";
        EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0xF9, bits(3.0f)})});
    }
}

// Trigger 1 brings the first attacker; trigger 2 the repeating ones; a loaded
// carrier is sent to the destination with a route from its position.
TEST_F(Section32, CarrierRunAndArrival) {
    record_ends();
    past_cinematic();
    const uint32_t c = made(20, 0x72, 1, 1000.0f, 50.0f);
    clear_log();
    frame(2.0f);
    ASSERT_EQ(events({"spawn"}), std::vector<std::string>{text("spawn", {0x17D, 2, 1})});
    EXPECT_EQ(msgs(), std::vector<std::string>{msg(0x21A)});
    EXPECT_EQ(field(0x5C), 1u) << "the override saw the attacker";
    move(c, 2000.0f, 50.0f);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(events({"spawn"}), std::vector<std::string>{text("spawn", {0x17D, 2, 3})});
    EXPECT_F32_BITS(field_f32(0x108), static_cast<float>(3.0f + k(0x801FD17C)));
    clear_log();
    frame(field_f32(0x108) + 0.5f);
    EXPECT_EQ(events({"spawn"}), std::vector<std::string>{text("spawn", {0x17D, 2, 3})});
    // Loaded: sent along a new route, the order's last two words 0.
    write_f32(c + 0x160, 1.0f);
    clear_log();
    frame(30.0f);
    const auto route = events({"route_init"});
    ASSERT_EQ(route.size(), 1u);
    const uint32_t r = std::stoul(route[0].substr(11, route[0].find(' ', 11) - 11), nullptr, 16);
    EXPECT_EQ(route[0], text("route_init", {r, c + 0x80, dest + 0x80}));
    EXPECT_EQ(events({"order"}).back(), text("order", {c, 0, 5, handle(dest), r, 0, 0}));
    EXPECT_TRUE(same_events(events({"clear_objectives", "objective", "message", "target"}),
                            {text("clear_objectives", {}), text("objective", {0x163, 0xFFFFFF}), msg(0x214),
                             text("target", {handle(l7)})}));
    // Arrival: order 5 at the destination, the second unit along path 7.
    move(c, 3000.0f, 50.0f);
    clear_log();
    frame(31.0f);
    const uint32_t s = field(0x16C);
    ASSERT_NE(s, 0u);
    EXPECT_NE(s, handle(c));
    EXPECT_EQ(field(0x168), handle(c)) << "the second unit is not recorded as the carrier";
    EXPECT_TRUE(same_events(events({"order5", "order3c", "unhighlight", "highlight", "message"}),
                            {text("order5", {handle(c), handle(dest), 1}), text("order3c", {s, 7, 1}),
                             text("unhighlight", {handle(c)}), text("highlight", {s}), msg(0x217)}));
    // The carrier's periodic call and the path-6 attacker at the second unit, both due.
    ASSERT_LT(field_f32(0x104), field_f32(0x11C));
    clear_log();
    frame(field_f32(0x11C) + 0.5f);
    EXPECT_EQ(events({"slot8"}), std::vector<std::string>{text("slot8", {c, 0xC8})});
    const auto sp = events({"spawn"});
    ASSERT_FALSE(sp.empty());
    EXPECT_EQ(sp.back(), text("spawn", {0x17D, 2, 6}));
    const auto o4 = events({"order4"});
    ASSERT_FALSE(o4.empty());
    EXPECT_EQ(o4.back().substr(o4.back().rfind(' ', o4.back().size() - 3)), text("", {s, 1}));
    EXPECT_F32_BITS(field_f32(0x104), 2.0e6f);
    write_f32(m + 0x11C, 1.0e9f);
    // The goal; the win repeats while the box is idle.
    move(mission_test::resolved(s), 3000.0f, 90.0f);
    clear_log();
    frame(100.0f);
    EXPECT_TRUE(same_events(events({"clear_objectives", "objective", "slot8", "message", "won"}),
                            {text("clear_objectives", {}), text("objective", {0x164, 0x00FF00}),
                             text("slot8", {c, 0x3E8}), text("slot8", {mission_test::resolved(s), 0x3E8}),
                             msg(0x21B)}));
    messages_shown();
    clear_log();
    frame(101.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("won", {0xFB, bits(101.0f)})});
    clear_log();
    frame(102.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("won", {0xFB, bits(102.0f)})});
}

// A carrier that no longer resolves at step 8 is not read.
TEST_F(Section32, GoneCarrierIsNotSent) {
    past_cinematic();
    for (uint32_t off : {0x50u, 0x60u, 0x5Cu}) write_u32(m + off, 1);
    write_u32(m + 0x168, (0x999u << 9) | 50u); // no such object
    write_u32(m + 0x90, 1);                      // keep the failure quiet
    box_idle = false;
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(events({"route_init", "order"}).empty());
    EXPECT_EQ(field(0x54), 0u);
    box_idle = true;
}

// The path camera under the shot request: it reaches its route's end on a
// frame whose route the test lists in shots_done (done 1, no path), else it
// moves on (done 0).
void path_camera(uint8_t* rdram, CpuContext* ctx) {
    MissionWorld& w = mission_test::current();
    const uint32_t route = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    bool ended = false;
    for (const auto& [id, r] : w.routes) ended |= r == route && w.shots_done.count(id) != 0;
    w.record(text("path_camera", {route}));
    vesk::st_s32(rdram, CinematicShotState::at + CinematicShotState::done, ended ? 1 : 0);
    vesk::st_u32(rdram, CinematicShotState::at + CinematicShotState::path, ended ? 0 : route);
}

// The opening with the game's cinematics: start, skip test, end and the shot
// request are the game's own.
class Section32Cinematics : public Section32 {
protected:
    vesk::test::ScopedFunctionReplacement camera_{ovl1_func_801B8350, path_camera};
    Section32Cinematics() {
        for (TranslatedFunction f : {ovl1_func_801B2CA0, ovl1_func_801B2974, ovl1_func_801B2A80, ovl1_func_801B2C18})
            unfake(f);
    }
    void SetUp() override {
        write_u32(CameraRec::stack_index, 8); // no camera saved
        write_f32(cinematic::start_delay, 1.5f);
        write_f32(cinematic::skip_delay, 0.25f);
        write_u32(cinematic::player_control, 1);
        write_u32(CinematicShotState::at + CinematicShotState::done, 0);
        write_u16(engine::pad_data, 0);
        write_u16(engine::pad_previous, 0);
        Section32::SetUp();
    }
    uint32_t control() { return read_u32(cinematic::player_control); }
};

// A shot's subject destroyed while the camera travels (label 0x11 in the
// first, label 0x17 in the second): the shot ends as if its route were used
// up, and once the second is over the player has control again, with no skip.
// The second shot, when its subject stands, ends at its route's end.
TEST_F(Section32Cinematics, AShotEndsWhenItsSubjectIsDestroyed) {
    for (bool second : {false, true}) {
        SCOPED_TRACE(second ? "label 0x17 in the second shot" : "label 0x11 in the first shot");
        shots_done.clear();
        fresh();
        ASSERT_EQ(control(), 0u);
        clear_log();
        frame(2.0f);
        ASSERT_EQ(events({"path_camera"}), std::vector<std::string>{text("path_camera", {routes[9]})});
        if (second) {
            shots_done.insert(9);
            frame(3.0f);
            shots_done.clear();
            ASSERT_EQ(field(0x3C), 1u);
            destroy(l17);
        } else {
            destroy(l11);
        }
        for (float t = 4.0f; t < 20.0f; t += 1.0f) frame(t);
        EXPECT_EQ(field(0x34), 0u);
        // The second shot's route runs to its end, as it does with its subject there.
        if (!second) {
            EXPECT_EQ(field(0x3C), 1u);
        }
        shots_done.insert(0xA);
        for (float t = 20.0f; t < 25.0f; t += 1.0f) frame(t);
        EXPECT_EQ(field(0x3C), 0u);
        EXPECT_EQ(control(), 1u);
        EXPECT_EQ(read_u32(cinematic::running), 0u);
        EXPECT_TRUE(has(events({"objective"}), text("objective", {0x162, 0xFFFFFF})));
        EXPECT_EQ(field(0x1F8), 0u);
    }
}

} // namespace
