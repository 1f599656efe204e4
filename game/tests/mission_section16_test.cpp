// The mission of section 16 in a small world.
#include "mission_world.h"

#include <algorithm>

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using vesk::test::call_text;
using Rep = vesk::test::ScopedFunctionReplacement;
using Lines = std::vector<std::string>;

uint32_t arg(CpuContext* ctx, int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); }
MissionWorld& W() { return *MissionWorld::current; }
using mission_test::resolved;
uint32_t g_hostile = 0;
void fake_cine_start(uint8_t*, CpuContext*) { W().log.push_back("cine_start"); }
void fake_cine_end(uint8_t*, CpuContext*) { W().log.push_back("cine_end"); }
void fake_shot(uint8_t*, CpuContext* ctx) {
    W().log.push_back(call_text("shot", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3)}));
}
void fake_skip(uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, 0); }
void fake_team(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t g = resolved(arg(ctx, 0));
    vesk::gc::set_reg(ctx, vesk::reg::v0, g ? vesk::ld_u32(rdram, g + GameObj::team) : 0);
}
void fake_hostile(uint8_t*, CpuContext* ctx) { vesk::gc::set_reg(ctx, vesk::reg::v0, g_hostile); }
void fake_order3to_c(uint8_t*, CpuContext* ctx) {
    W().log.push_back(call_text("order3to_c", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
}
void fake_add_pilots(uint8_t*, CpuContext* ctx) { W().log.push_back(call_text("add_pilots", {arg(ctx, 0), arg(ctx, 1)})); }
void fake_dismiss(uint8_t*, CpuContext* ctx) { W().log.push_back(call_text("dismiss", {arg(ctx, 0)})); }
// Removal takes the object out of the world.
void fake_remove(uint8_t*, CpuContext* ctx) {
    W().log.push_back(call_text("remove", {arg(ctx, 0)}));
    if (uint32_t g = resolved(arg(ctx, 0))) W().destroy(g);
}

class Section16 : public MissionWorld {
protected:
    Rep r1{ovl1_func_801B2CA0, fake_cine_start}, r2{ovl1_func_801B2A80, fake_cine_end};
    Rep r3{ovl1_func_801B2AE4, fake_shot}, r4{ovl1_func_801B2C18, fake_shot};
    Rep r5{ovl1_func_801B2974, fake_skip}, r6{ovl1_func_801B3D60, fake_team};
    Rep r7{ovl1_func_801B24D8, fake_hostile}, r8{ovl1_func_801B301C, fake_order3to_c};
    Rep r9{ovl1_func_801B375C, fake_add_pilots}, r10{ovl1_func_80169584, fake_dismiss};
    Rep r11{ovl1_func_801B3EB8, fake_remove};
    uint32_t player = 0, producer = 0, l21 = 0;
    uint32_t next_k = 40;

    void SetUp() override { build(false, 1000.0f); }
    void build(bool variant, float initial) {
        reset_world();
        message_frames = 1; // each message is shown by the next frame
        g_hostile = 0;
        next_k = 40;
        box_idle = true;
        write_u8(mission_area::variant, variant ? 1 : 0);
        write_u8(Session::demo, 0);
        write_u32(0x8010FFD0, 1);
        load_section(16);
        for (uint32_t a = 0x801FD158; a <= 0x801FD24C; a += 4) write_f32(a, 1.0f);
        write_f32(0x801FD158, initial);
        for (uint32_t a : {0x801FD174u, 0x801FD1A4u, 0x801FD1D4u, 0x801FD1D8u, 0x801FD1F8u, 0x801FD1FCu, 0x801FD218u,
                           0x801FD22Cu, 0x801FD238u})
            write_f32(a, 1.0e6f);
        for (uint32_t a : {0x801FD1A8u, 0x801FD1DCu, 0x801FD200u}) write_f32(a, 1000.0f); // group deadlines
        write_f32(0x801FD1AC, 0.0f); // no message 544
        team(1, 0, 100, 0, 10);
        team(2, 0, 100, 0, 100);
        player = place(1, 0, 1, 0, -50000);
        producer = place(2, 12, 1, -20000, 0);
        l21 = place(3, 21, 2, 20000, 0);
        set_player(player);
    }
    uint32_t g_of(uint32_t h) { return mission_obj::slot_address(h & 0x1FF); }
    void put(uint32_t g, float x, float z) {
        write_f32(g + GameObj::position, x);
        write_f32(g + GameObj::position + 8, z);
    }
    uint32_t created(uint16_t cls, int32_t team = 1, float x = 5000, float z = 5000) {
        const uint32_t g = place(next_k++, 0, team, x, z, cls);
        const uint32_t m = mission();
        vesk::gc::call(rdram, &ctx, read_u32(read_u32(m + MissionScript::vtable) + 8 * 5 + 4), {m, g});
        return handle(g);
    }
    // Set-up and the opening's two shots; group 1 is created at 14.5.
    void to_group1() {
        create_mission();
        frame(10.0f);
        frame(11.5f);
        frame(13.0f);
        frame(14.5f);
        ASSERT_EQ(field(0xAC), 1u);
    }
    bool said(uint32_t id) {
        const Lines m = events({"message"});
        return std::count(m.begin(), m.end(), call_text("message", {id})) != 0;
    }
};

TEST_F(Section16, GroupUnreachedAtItsDeadlineLosesAtOnce) {
    write_f32(0x801FD1A8, 5.0f);
    to_group1();
    frame(19.5f);
    EXPECT_EQ(read_u8(Session::mission_result), 0);
    frame(20.0f);
    EXPECT_EQ(read_u8(Session::mission_result), 2);
    EXPECT_EQ(read_u16(mission::result_message), 326);
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), 20.0f);
    EXPECT_EQ(field(0x6C), 1u);
}

TEST_F(Section16, ArrivingUnitsGoInTheWindowAndTheRestAtItsEnd) {
    write_f32(0x801FD1B8, 10.0f); // the window
    to_group1();
    const uint32_t c62 = created(62);
    const uint32_t obj = field(0x17C), u[] = {field(0x1B0), field(0x1B4), field(0x1B8)};
    put(g_of(obj), 0, 0);
    put(g_of(u[0]), 0, 0);
    put(g_of(u[1]), 500, 0);
    put(g_of(u[2]), 0, 500);
    put(g_of(c62), 0, 0);
    clear_log();
    frame(15.0f); // reached: the window ends after 25
    EXPECT_EQ(field(0x88), 1u);
    EXPECT_TRUE(said(538));
    EXPECT_EQ(events({"remove"}), Lines{call_text("remove", {u[0]})});
    EXPECT_EQ(events({"order3to_c"}).size(), 3u);
    clear_log();
    put(g_of(u[1]), 0.5f, 0);
    frame(20.0f);
    EXPECT_EQ(events({"remove"}), Lines{call_text("remove", {u[1]})});
    clear_log();
    frame(25.0f);
    EXPECT_TRUE(events({"remove"}).empty());
    frame(25.5f);
    EXPECT_EQ(events({"remove"}), (Lines{call_text("remove", {u[2]}), call_text("remove", {obj})}));
    EXPECT_TRUE(said(546));
}

TEST_F(Section16, NoCollectionWhileAnEndingIsPending) {
    to_group1();
    const uint32_t c62 = created(62);
    put(g_of(field(0x17C)), 0, 0);
    put(g_of(c62), 0, 0);
    put(g_of(c62), 9000, 9000);
    box_idle = false;
    write_u32(producer + GameObj::controller, 0); // the producer dies
    clear_log();
    frame(15.0f);
    EXPECT_TRUE(said(543));
    EXPECT_EQ(field(0x258), 4u);
    put(g_of(c62), 0, 0);
    clear_log();
    frame(16.0f);
    EXPECT_EQ(field(0x88), 0u);
    EXPECT_TRUE(events({"order3to", "remove"}).empty());
    write_u32(mission() + 0x258, 0);
    frame(17.0f);
    EXPECT_EQ(field(0x88), 1u);
}

// The producer dies while a collection or departure shot of group 1 runs: the
// loss is pending, no more is collected, and the shot still ends at its time.
TEST_F(Section16, AShotOfGroup1EndsWhileAnEndingIsPending) {
    for (bool departure : {false, true}) {
        SCOPED_TRACE(departure ? "departure shot" : "collection shot");
        build(false, 1000.0f);
        write_f32(0x801FD1BC, departure ? 1.0f : 5.0f);  // the collection shot's length
        write_f32(0x801FD1B8, departure ? 2.0f : 100.0f); // the collection window
        write_f32(0x801FD1D0, 5.0f);                     // the departure shot's length
        write_f32(0x801FD24C, 100.0f);                   // the loss ends the level late
        int open = 0;
        auto run = [&](float t) {
            clear_log();
            frame(t);
            for (const std::string& e : log) open += e == "cine_start" ? 1 : e == "cine_end" ? -1 : 0;
        };
        to_group1();
        open = 0;
        const uint32_t c62 = created(62);
        put(g_of(field(0x17C)), 0, 0);
        for (uint32_t off : {0x1B0u, 0x1B4u, 0x1B8u}) put(g_of(field(off)), 500, 0);
        put(g_of(c62), 0, 0);
        run(15.0f); // group 1 reached: the collection shot
        ASSERT_EQ(field(0x7C), 1u);
        if (departure) {
            run(16.5f);
            run(17.5f); // the window is over: the departure shot
            ASSERT_EQ(field(0x70), 1u);
        }
        EXPECT_EQ(open, 1);
        kill(producer);
        run(18.0f);
        ASSERT_EQ(field(0x258), 4u);
        EXPECT_TRUE(said(543));
        for (float t = 19.0f; t < 30.0f; t += 1.0f) run(t);
        EXPECT_EQ(open, 0);
        EXPECT_EQ(read_u16(mission::result_message), 325);
    }
}

TEST_F(Section16, RaidPathsBySeededRandomModThree) {
    const uint32_t want[3][2] = {{2, 5}, {3, 4}, {6, 3}};
    for (uint32_t residue = 0; residue < 3; ++residue) {
        uint32_t seed = 1;
        auto next = [](uint32_t s) { return ((s * 20077u + 12345u) >> 16) & 0x7FFF; };
        while (next(seed) % 3 != residue) ++seed;
        build(false, 20.0f);
        create_mission();
        frame(10.0f);
        write_u32(0x8010FFD0, seed);
        clear_log();
        frame(21.0f);
        Lines raids;
        for (const auto& e : events({"spawn"}))
            if (e.rfind(call_text("spawn", {261}), 0) == 0) raids.push_back(e);
        EXPECT_EQ(raids, (Lines{call_text("spawn", {261, 3, want[residue][0]}), call_text("spawn", {261, 3, want[residue][1]})}))
            << residue;
        EXPECT_EQ(read_u32(0x8010FFD0), seed * 20077u + 12345u);
    }
}

TEST_F(Section16, RaidCountEventsAndTheCountPastTheFifth) {
    build(false, 20.0f);
    create_mission();
    frame(10.0f);
    write_u32(mission() + 0x90, 1);
    struct Step {
        float t;
        uint32_t count;
        std::vector<uint32_t> messages;
    } steps[] = {{21, 1, {532}}, {22.5f, 2, {}},    {24, 3, {533, 534}}, {25.5f, 4, {535}},
                 {27, 5, {536}}, {27.5f, 6, {}},    {28, 7, {}}};
    for (const Step& s : steps) {
        clear_log();
        frame(s.t);
        EXPECT_EQ(field(0x240), s.count) << s.t;
        for (uint32_t id : {532u, 533u, 534u, 535u, 536u}) {
            const bool want = std::find(s.messages.begin(), s.messages.end(), id) != s.messages.end();
            EXPECT_EQ(said(id), want) << s.t << " " << id;
        }
        size_t raids = 0;
        for (const auto& e : events({"spawn"})) raids += e.rfind(call_text("spawn", {261}), 0) == 0;
        EXPECT_EQ(raids, s.count < 5 ? 2u : 0u) << s.t;
    }
}

TEST_F(Section16, ThirdRaidWalkMovesOnlyTeam2UnitsOfKind1Or6) {
    struct O {
        uint16_t cls;
        int32_t team, kind;
        bool moved, ordered;
    } objs[] = {{405, 2, 1, true, true}, {410, 2, 6, true, true}, {381, 2, 1, true, true}, {1, 2, 1, true, false},
                {405, 2, 4, false, false}, {381, 3, 1, false, false}};
    std::vector<uint32_t> gs;
    uint32_t k = 20;
    for (const O& o : objs) {
        ObjectSpec s;
        s.serial = 0x200 + k;
        s.class_id = o.cls;
        s.team = o.team;
        s.node_kind = o.kind;
        gs.push_back(object(k++, s));
    }
    list_null_entry();
    ObjectSpec s;
    s.serial = 0x300;
    s.team = 2;
    const uint32_t bare = object(k++, s);
    write_u32(bare + GameObj::node, 0);
    const uint32_t l48 = place(30, 48, 3, 0, 0);
    create_mission();
    frame(10.0f);
    write_u32(mission() + 0x240, 2);
    write_f32(mission() + 0x124, 0.0f);
    clear_log();
    frame(11.0f);
    EXPECT_TRUE(said(533) && said(534));
    Lines want_team{call_text("set_team", {l21, 0})}, want_orders; // label 21 is a team-2 unit too
    for (size_t i = 0; i < gs.size(); ++i) {
        if (objs[i].moved) want_team.push_back(call_text("set_team", {gs[i], 0}));
        if (objs[i].ordered) want_orders.push_back(call_text("order3c", {handle(gs[i]), 8, 1}));
    }
    want_team.push_back(call_text("set_team", {l21, 1}));
    EXPECT_TRUE(same_events(events({"set_team"}), want_team));
    EXPECT_TRUE(same_events(events({"order3c"}), want_orders));
    EXPECT_EQ(events({"remove"}), Lines{call_text("remove", {handle(l48)})});
}

TEST_F(Section16, AnImmediateLossStaysThroughALaterWin) {
    build(false, 20.0f);
    write_f32(0x801FD200, 2.0f); // the shared group deadline, last set by group 3
    create_mission();
    frame(10.0f);
    const uint32_t c62 = created(62);
    for (float t : {21.0f, 22.5f, 24.0f}) frame(t);
    EXPECT_EQ(read_u16(mission::result_message), 326);
    EXPECT_EQ(read_u8(Session::mission_result), 2);
    EXPECT_EQ(field(0x258), 0u); // the deadline's loss, not a pending one
    write_u32(mission() + 0x90, 1);
    for (float t : {25.5f, 27.0f}) frame(t);
    EXPECT_EQ(field(0x58), 1u);
    put(g_of(c62), 20000, 0);
    frame(28.0f);
    EXPECT_EQ(field(0x64), 1u);
    put(g_of(c62), -20000, 0);
    clear_log();
    frame(29.0f);
    EXPECT_FALSE(said(540)); // the loss met first: the approach is passed over
    EXPECT_EQ(read_u8(Session::mission_result), 2);
    EXPECT_EQ(read_u16(mission::result_message), 326);
    EXPECT_EQ(read_u32(mission() + MissionScript::failed), 1u);
}

// The variant: the class-87 unit lost is the variant's loss; the approach
// reached afterwards is passed over. The loss met first stays.
TEST_F(Section16, VariantClass87LossStaysThroughTheApproachWin) {
    build(true, 20.0f);
    create_mission();
    frame(10.0f);
    kill(g_of(created(87)));
    frame(21.0f);
    ASSERT_EQ(read_u16(mission::result_message), 323);
    const float end = read_f32(mission() + MissionScript::end_time);
    const uint32_t c62 = created(62);
    for (float t : {22.5f, 24.0f}) frame(t);
    write_u32(mission() + 0x90, 1); // group 3 reached
    for (float t : {25.5f, 27.0f}) frame(t);
    ASSERT_EQ(field(0x58), 1u);
    put(g_of(c62), 20000, 0); // at label 21
    frame(28.0f);
    ASSERT_EQ(field(0x64), 1u);
    put(g_of(c62), -20000, 0); // home
    clear_log();
    frame(29.0f);
    EXPECT_FALSE(said(540)) << "the loss met first: the approach is passed over";
    EXPECT_EQ(read_u16(mission::result_message), 323);
    EXPECT_EQ(read_u8(Session::mission_result), 2);
    EXPECT_EQ(read_u32(mission() + MissionScript::failed), 1u);
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), end);
}

// The first of the approach win (540) and a loss (the producer lost: 543;
// the class-62 unit lost after label 21: 541, 542; the player's object gone)
// a player meets stands, in either order, while its message plays; and a met
// outcome is declared while the label-21 reminder 539, or group 1 made again
// with its message 545, would come every frame.
TEST_F(Section16, TheApproachAndALossTheFirstMetStands) {
    enum class Loss { producer, c62, gone };
    enum class Again { none, m539, m545 }; // due every frame once the outcome is met
    const struct {
        const char* what;
        bool approach_first;
        Loss loss;
        Again again;
        uint8_t result;
        uint16_t message;
    } cases[] = {
        {"approach, then the producer lost", true, Loss::producer, Again::none, 1, 328},
        {"the producer lost, then the approach", false, Loss::producer, Again::none, 2, 325},
        {"approach, then the class-62 unit lost", true, Loss::c62, Again::none, 1, 328},
        {"approach, then the player's object gone", true, Loss::gone, Again::none, 1, 328},
        {"approach while 539 comes every frame", true, Loss::producer, Again::m539, 1, 328},
        {"the producer lost while 539 comes every frame", false, Loss::producer, Again::m539, 2, 325},
        {"approach while group 1 is made again every frame", true, Loss::producer, Again::m545, 1, 328},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        build(false, 20.0f);
        if (c.again == Again::m539) write_f32(0x801FD238, 0.0f); // 539's next time: past
        create_mission();
        frame(10.0f);
        const uint32_t c62 = created(62);
        for (float t : {21.0f, 22.5f, 24.0f}) frame(t);
        ASSERT_EQ(read_u8(Session::mission_result), 0);
        ASSERT_EQ(field(0x258), 0u);
        // Every group reached (no unit of one can be lost any more), five raids seen.
        for (uint32_t off : {0x88u, 0x8Cu, 0x90u}) write_u32(mission() + off, 1);
        write_u32(mission() + 0x240, 5);
        for (float t : {25.5f, 27.0f}) frame(t);
        ASSERT_EQ(field(0x58), 1u);
        ASSERT_EQ(field(0x258), 0u);
        put(g_of(c62), 20000, 0); // at label 21
        frame(28.0f);
        ASSERT_EQ(field(0x64), 1u);
        message_frames = 0; // from here every message waits for the test
        messages_shown();
        const auto approach = [&](float t) {
            put(g_of(c62), -20000, 0); // home at the producer
            clear_log();
            frame(t);
            EXPECT_EQ(said(540), c.approach_first);
        };
        const auto loss = [&](float t) {
            if (c.loss == Loss::producer) kill(producer);
            else if (c.loss == Loss::c62) kill(g_of(c62));
            else set_player(0);
            clear_log();
            frame(t);
            if (c.loss == Loss::producer) {
                EXPECT_EQ(said(543), !c.approach_first);
            }
            if (c.loss == Loss::c62) {
                EXPECT_FALSE(said(541));
            }
        };
        if (c.approach_first) {
            approach(29.0f);
            loss(30.0f);
        } else {
            loss(29.0f);
            approach(30.0f);
        }
        EXPECT_EQ(read_u8(Session::mission_result), 0); // its message still plays
        if (c.again != Again::none) {
            if (c.again == Again::m545) {
                write_f32(0x801FD1A4, 0.0f); // group 1's next time: past
                write_u32(mission() + 0x12C, 0);
            }
            // Each message now takes three frames to play: one every frame
            // would keep the box busy for ever.
            messages_shown();
            message_frames = 3;
            clear_log();
            for (float t = 31.0f; t < 37.0f; t += 0.5f) frame(t);
            EXPECT_FALSE(said(c.again == Again::m539 ? 539 : 545));
        } else {
            messages_shown();
            frame(31.0f);
        }
        EXPECT_EQ(read_u8(Session::mission_result), c.result);
        EXPECT_EQ(read_u16(mission::result_message), c.message);
        frame(40.0f);
        EXPECT_EQ(read_u8(Session::mission_result), c.result);
        EXPECT_EQ(read_u16(mission::result_message), c.message);
        EXPECT_EQ(read_u32(mission() + MissionScript::failed), c.result == 2 ? 1u : 0u);
    }
}

TEST_F(Section16, DemoLosesWithText0AtTheFixedEndTime) {
    write_f32(0x801FD174, 77.0f);
    write_u8(Session::demo, 1);
    create_mission();
    frame(10.0f);
    EXPECT_EQ(read_u16(mission::result_message), 0);
    EXPECT_EQ(read_u8(Session::mission_result), 0); // the demo leaves the byte
    EXPECT_EQ(read_u32(mission() + MissionScript::ending), 1u);
    EXPECT_F32_BITS(read_f32(mission() + MissionScript::end_time), 77.0f);
    write_u8(Session::demo, 0);
}

TEST_F(Section16, Class62Recording) {
    for (int variant = 0; variant < 2; ++variant) {
        build(variant != 0, 1000.0f);
        create_mission();
        frame(10.0f);
        const uint32_t a = created(62), b = created(62);
        EXPECT_EQ(field(0x1AC), variant ? a : b) << variant;
        if (!variant) {
            created(62, 2);
            EXPECT_EQ(field(0x1AC), b);
        } else {
            write_u32(g_of(a) + GameObj::controller, 0);
            const uint32_t c = created(62);
            EXPECT_EQ(field(0x1AC), c);
            EXPECT_EQ(field(0x9C), 1u);
        }
    }
}

TEST_F(Section16, FourthRaidCinematicByTheNearestHostile) {
    write_f32(0x801FD224, 300.0f);
    struct Case {
        bool hostile;
        float distance;
        uint32_t cinematic;
    } cases[] = {{false, 0, 1}, {true, 300.0f, 0}, {true, 299.0f, 0}, {true, 301.0f, 1}};
    for (const Case& c : cases) {
        build(false, 20.0f);
        write_f32(0x801FD224, 300.0f);
        const uint32_t h = place(20, 0, 3, 0, -50000 + c.distance);
        g_hostile = c.hostile ? handle(h) : 0;
        create_mission();
        frame(10.0f);
        write_u32(mission() + 0x240, 3);
        write_u32(mission() + 0x90, 1);
        frame(21.0f);
        EXPECT_EQ(field(0x240), 4u);
        EXPECT_EQ(field(0x40), c.cinematic) << c.distance;
    }
}

TEST_F(Section16, DirtyHeapGivesTheSameTrace) {
    Lines traces[2];
    for (int dirty = 0; dirty < 2; ++dirty) {
        build(false, 20.0f);
        dirty_heap = dirty != 0;
        create_mission();
        for (float t : {10.0f, 11.5f, 21.0f, 22.5f, 24.0f}) frame(t);
        traces[dirty] = log;
    }
    EXPECT_TRUE(same_events(traces[1], traces[0]));
}

} // namespace
