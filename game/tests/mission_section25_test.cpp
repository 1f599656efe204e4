// The section-25 mission: init, object-created work and script.
#include "mission_world.h"
#include "records/hud.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;
using Events = std::vector<std::string>;

std::vector<int32_t> g_draws;
void fake_random(uint8_t*, CpuContext* ctx) {
    int32_t v = 0;
    if (!g_draws.empty()) {
        v = g_draws.front();
        g_draws.erase(g_draws.begin());
    }
    vesk::gc::set_reg(ctx, vesk::reg::v0, static_cast<uint32_t>(v));
}
// Queuing a message keeps the box busy until the test lets it go, as the display state does.
bool g_box_follows = false;
void fake_message(uint8_t*, CpuContext* ctx) {
    mission_test::current().record(text("message", {vesk::gc::reg_u32(ctx, vesk::reg::a0)}));
    if (g_box_follows) mission_test::current().box_idle = false;
    vesk::gc::set_reg(ctx, vesk::reg::v0, 0xFFFFFFFFu);
}

constexpr uint16_t labels[] = {3, 4, 5, 13, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26, 27};

class Section25 : public MissionWorld {
protected:
    std::map<uint16_t, uint32_t> labelled;
    uint32_t m = 0, player = 0;
    vesk::test::ScopedFunctionReplacement random_{func_800572CC, fake_random};
    vesk::test::ScopedFunctionReplacement message_{ovl1_func_801695D0, fake_message};

    void SetUp() override { fresh(false); }
    void fresh(bool mode) {
        reset_world();
        slot28.clear();
        labelled.clear();
        g_draws.clear();
        g_box_follows = false;
        box_idle = true;
        cinematic_over = false;
        load_section(25);
        next_slot = 40;
        for (uint32_t a = 0x801FD158; a <= 0x801FD1A8; a += 4) write_f32(a, 0.0f);
        for (uint32_t a : {0x801FD158u, 0x801FD15Cu, 0x801FD168u, 0x801FD16Cu, 0x801FD170u, 0x801FD180u, 0x801FD190u,
                           0x801FD194u, 0x801FD198u})
            write_f32(a, 1.0e9f);
        write_f32(0x8011F214, 3.0e6f);
        write_u8(mission_area::variant, mode ? 1 : 0);
        write_u8(Session::demo, 0);
        write_u32(MissionTimer::at + MissionTimer::shown, 0);
        team(1, 0, 1000, 0, 100);
        team(2, 0, 1000, 0, 100);
        uint32_t k = 1;
        for (uint16_t l : labels) {
            labelled[l] = place(k, l, 1, 100.0f * k, 7.0f * k);
            write_f32(labelled[l] + GameObj::position + 4, 0.5f * k);
            ++k;
        }
        player = place(30, 0, 1, -50000.0f, 0);
        set_player(player);
    }
    void start() {
        m = create_mission();
        frame(1.0f);
    }
    uint32_t h(uint16_t l) { return handle(labelled.at(l)); }
    uint32_t g_of(uint32_t hd) { return mission_obj::slot_address(hd & 0x1FF); }
    uint32_t msg() { return read_u16(mission::result_message); }
    size_t count(const std::string& s) { return static_cast<size_t>(std::count(log.begin(), log.end(), s)); }
};

TEST_F(Section25, InitValues) {
    write_f32(0x801FD158, 2.0f);
    write_f32(0x801FD15C, 3.0f);
    dirty_heap = true;
    m = create_mission();
    for (uint32_t off : {0xC0u, 0xC4u, 0xC8u}) EXPECT_F32_BITS(field_f32(off), 3.0f);
    EXPECT_F32_BITS(field_f32(0xD0), 2.0f);
    EXPECT_EQ(field(0x12C), h(25));
    EXPECT_EQ(field(0x130), h(26));
    EXPECT_EQ(field(0x134), h(27));
    EXPECT_EQ(field(0x138), h(13));
    EXPECT_EQ(field(0x150), h(17));
    EXPECT_EQ(field(0x158), h(19));
    EXPECT_EQ(field(0x78), 1u);
    for (uint32_t off : {0x34u, 0x74u, 0x108u, 0x128u, 0x14Cu, 0x15Cu, 0x1A0u, 0x1ACu, 0x1B0u, 0x84u, 0x1B4u})
        EXPECT_EQ(field(off), 0u) << off;
}

TEST_F(Section25, Class48IntervalIsBasePlusRTimesStepPlusNow) {
    for (int32_t r = 0; r < 4; ++r) {
        fresh(false);
        write_f32(0x801FD16C, 0.0f); // first due after the opening frame
        write_f32(0x801FD188, 0.7f);
        write_f32(0x801FD18C, 3.1f);
        start(); // the opening ends at once: class48_time = 1
        g_draws = {0x7FFC + r};
        clear_log();
        frame(2.25f);
        const float want = static_cast<float>(static_cast<float>(3.1f + static_cast<float>(0.7f * static_cast<float>(r))) + 2.25f);
        EXPECT_F32_BITS(field_f32(0xC8), want) << r;
        EXPECT_EQ(events({"spawn"}), Events{text("spawn", {0x48, 2, 4})}) << r;
        // Not due again before then.
        clear_log();
        frame(want);
        EXPECT_TRUE(events({"spawn"}).empty()) << r;
    }
}

struct RebuildCase {
    const char* name;
    uint32_t gone_at_copy; // rows (bit r-1) whose object was gone when the positions were copied
    uint32_t gone;         // rows whose object is gone at the walk
    int32_t scrap;
    bool ready;
    uint32_t row;          // the row built on, 0 none
};

TEST_F(Section25, RebuildRowWalkAsATable) {
    constexpr uint16_t row_labels[6] = {20, 21, 22, 17, 18, 19};
    const RebuildCase cases[] = {
        {"all standing", 0, 0, 50, true, 0},
        {"row 1 gone", 0, 0x01, 4, true, 1},
        {"row 1 gone, short of scrap: the walk ends there", 0, 0x09, 3, true, 0},
        {"row 1 gone, constructor busy", 0, 0x01, 50, false, 0},
        {"row 2 short of scrap, row 3 standing", 0, 0x02, 3, true, 0},
        {"rows 2 and 4 gone", 0, 0x0A, 5, true, 2},
        {"rows 4 and 5 below six", 0, 0x18, 5, true, 0},
        {"row 4 gone, busy: the walk ends with it", 0, 0x18, 6, false, 0},
        {"row 5 gone", 0, 0x10, 6, true, 5},
        {"row 1 gone at the copy: never a site", 0x01, 0x01, 50, true, 0},
        {"row 1 gone at the copy, row 3 later", 0x01, 0x05, 50, true, 3},
        {"row 6 gone at the copy, row 6 only", 0x20, 0x20, 50, true, 0},
    };
    for (const RebuildCase& c : cases) {
        fresh(true);
        for (uint32_t r = 0; r < 6; ++r)
            if (c.gone_at_copy >> r & 1) destroy(labelled[row_labels[r]]);
        start(); // the opening ends, the positions are copied
        const uint32_t ctor = created(0x179, 60);
        ASSERT_EQ(field(0x14C), ctor);
        if (!c.ready) {
            write_u32(g_of(ctor) + GameObj::building, 1);
            write_u32(g_of(ctor) + GameObj::set_up, 0);
        }
        for (uint32_t r = 0; r < 6; ++r)
            if (c.gone >> r & 1) destroy(labelled[row_labels[r]]);
        team(1, c.scrap, 1000, 0, 100);
        clear_log();
        frame(2.0f);
        const auto builds = events({"build"});
        std::vector<std::string> want;
        if (c.row != 0) want.push_back(text("build", {ctor, c.row <= 3 ? 0x146u : 0x148u, 1}));
        // The walk runs before production: its build, if any, is the first.
        Events got;
        for (const std::string& s : builds)
            if (s.rfind(text("build", {ctor}) + " ", 0) == 0) got.push_back(s);
        EXPECT_TRUE(same_events(got, want)) << c.name;
        EXPECT_EQ(field(0x1AC), c.row) << c.name;
        EXPECT_EQ(field(0x6C), c.row != 0 ? 1u : 0u) << c.name;
        if (c.row == 0) continue;
        const uint32_t g = labelled[row_labels[c.row - 1]];
        for (uint32_t i = 0; i < 12; i += 4) EXPECT_EQ(field(0x218 + i), read_u32(g + GameObj::position + i)) << c.name;
        // The next frame places the constructor there, at the terrain's height.
        clear_log();
        frame(3.0f);
        const float x = read_f32(g + GameObj::position), z = read_f32(g + GameObj::position + 8);
        EXPECT_F32_BITS(field_f32(0x21C), mission_test::terrain_height(x, z)) << c.name;
        const uint32_t p = m + 0x218;
        EXPECT_TRUE(same_events(events({"transform", "point_order"}),
                                {text("transform", {g_of(ctor), p, p}),
                                 text("point_order", {g_of(ctor), 8, field(0x218), field(0x21C), field(0x220), 0})}))
            << c.name;
        EXPECT_EQ(field(0x6C), 0u);
    }
}

TEST_F(Section25, ClockAtZeroAndTargetDestroyedInOneFrameLoses) {
    for (int32_t clock : {0, 5}) {
        fresh(false);
        write_f32(0x801FD1A0, 4.0f);
        start();
        const uint32_t leader = place(60, 0, 2, 0, 0);
        set_field(0x128, handle(leader));
        set_field(0x44, 1);
        write_u32(MissionTimer::at + MissionTimer::value, static_cast<uint32_t>(clock));
        destroy(leader);
        box_idle = false;
        clear_log();
        frame(2.0f);
        if (clock == 0) {
            EXPECT_EQ(msg(), 412u);
            EXPECT_EQ(field(MissionScript::failed), 1u);
            EXPECT_F32_BITS(field_f32(MissionScript::end_time), static_cast<float>(2.0f + 4.0f));
            EXPECT_EQ(field(0x50), 0u);
            EXPECT_TRUE(events({"message"}).empty());
        } else {
            EXPECT_EQ(events({"message"}), Events{text("message", {537})});
            box_idle = true;
            frame(3.0f);
            EXPECT_EQ(msg(), 413u);
            EXPECT_EQ(field(MissionScript::failed), 0u);
        }
    }
}

TEST_F(Section25, ConstructorLostAfterTheWinChangesNothing) {
    fresh(true);
    write_f32(0x801FD178, 6.0f);
    start();
    const uint32_t ctor = created(0x179, 60);
    const uint32_t leader = place(61, 0, 2, 0, 0);
    set_field(0x128, handle(leader));
    set_field(0x44, 1);
    write_u32(MissionTimer::at + MissionTimer::value, static_cast<uint32_t>(100));
    destroy(leader);
    frame(2.0f); // destroyed, message 537; the box is idle: won
    EXPECT_EQ(msg(), 413u);
    const float end = field_f32(MissionScript::end_time);
    destroy(g_of(ctor));
    frame(3.0f); // the script's loss 410 comes after the win: the win stays
    EXPECT_EQ(msg(), 413u);
    EXPECT_EQ(field(MissionScript::failed), 0u);
    EXPECT_EQ(read_u8(Session::mission_result), 1u);
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), end);
    frame(4.0f);
    EXPECT_EQ(msg(), 413u);
}

TEST_F(Section25, OpeningEndsOnTheFirstIdleBoxAfter532) {
    g_box_follows = true;
    start();
    EXPECT_EQ(events({"message"}), Events{text("message", {530})});
    EXPECT_EQ(events({"shot"}), Events{text("shot", {8, 5000, 2500, h(16)})});
    frame(2.0f);
    EXPECT_EQ(field(0x34), 1u);
    box_idle = true; // 530 done
    clear_log();
    frame(3.0f);
    EXPECT_EQ(events({"message"}), Events{text("message", {532})});
    EXPECT_EQ(field(0x34), 1u);
    box_idle = true; // 532 done
    clear_log();
    frame(4.0f);
    EXPECT_EQ(field(0x34), 0u);
    EXPECT_TRUE(same_events(events({"order3to", "order4", "cine_end", "objective", "cancel"}),
                            {text("order3to", {h(5), h(3), 1}), text("order3to", {h(23), h(4), 1}),
                             text("order4", {field(0xF0), h(20), 1}), text("order4", {field(0xF4), h(21), 1}),
                             text("cine_end", {}), text("objective", {509, 0xFFFFFF}), text("cancel", {0xFFFFFFFFu})}));
    // A skip while 530 is still showing ends it and clears the box.
    fresh(false);
    g_box_follows = true;
    start();
    cinematic_over = true;
    clear_log();
    frame(2.0f);
    EXPECT_EQ(field(0x34), 0u);
    EXPECT_EQ(field(0x58), 0u);
    EXPECT_EQ(events({"cancel"}), Events{text("cancel", {0xFFFFFFFFu})});
    EXPECT_TRUE(events({"message"}).empty());
}

TEST_F(Section25, EachRaiderGoesAtItsSecondTargetOnce) {
    start();
    set_field(0x3C, 1);
    const uint32_t r0 = field(0xF0), r1 = field(0xF4);
    destroy(labelled[21]);
    clear_log();
    frame(2.0f);
    frame(3.0f);
    EXPECT_EQ(events({"order4"}), Events{text("order4", {r1, h(16), 1})});
    destroy(labelled[20]);
    clear_log();
    frame(4.0f);
    frame(5.0f);
    EXPECT_EQ(events({"order4"}), Events{text("order4", {r0, h(22), 1})});
}

struct FilingCase {
    const char* name;
    uint16_t cls;
    uint32_t build_slot;
    uint16_t gone; // label of the slot object destroyed, 0 none
    uint32_t field; // where the handle lands, 0 nowhere
    bool mode;
};

TEST_F(Section25, StructuresFileOnlyIntoTheNamedSlotAndClearIt) {
    const FilingCase cases[] = {
        {"0x146 into slot 2", 0x146, 2, 21, 0xFC, true},
        {"0x146 while slot 1 named, slot 2 gone", 0x146, 1, 21, 0, true},
        {"0x146 with no slot named", 0x146, 0, 20, 0, true},
        {"0x146 with slot 5 named", 0x146, 5, 18, 0, true},
        {"0x148 into slot 5", 0x148, 5, 18, 0x154, true},
        {"0x148 while slot 6 named, slot 4 gone", 0x148, 6, 17, 0, true},
        {"no mode byte", 0x146, 2, 21, 0, false},
    };
    for (const FilingCase& c : cases) {
        fresh(c.mode);
        start();
        if (c.gone != 0) destroy(labelled[c.gone]);
        set_field(0x1AC, c.build_slot);
        std::vector<uint32_t> before;
        for (uint32_t off = 0xF8; off <= 0x158; off += 4) before.push_back(field(off));
        const uint32_t hd = created(c.cls, 60);
        if (c.field != 0) {
            EXPECT_EQ(field(c.field), hd) << c.name;
        }
        for (uint32_t off = 0xF8; off <= 0x158; off += 4)
            if (off != c.field) {
                EXPECT_NE(field(off), hd) << c.name << " " << off;
            }
        EXPECT_EQ(field(0x1AC), c.mode ? 0u : c.build_slot) << c.name;
    }
}

TEST_F(Section25, DemoLosesWithText0AtTheStoredEndTime) {
    write_u8(Session::demo, 1);
    write_f32(0x801FD160, 42.5f);
    write_u16(mission::result_message, 0xFFFF);
    start();
    EXPECT_EQ(msg(), 0u);
    EXPECT_EQ(field(MissionScript::ending), 1u);
    EXPECT_EQ(field(MissionScript::failed), 1u);
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), 42.5f);
    EXPECT_EQ(read_u8(Session::mission_result), 0u) << "the demo leaves the result byte";
    EXPECT_EQ(events({"message"}).front(), text("message", {530})) << "the script runs on";
}

TEST_F(Section25, SameTraceFromAPatternedHeap) {
    std::vector<Events> runs;
    for (bool dirty : {false, true}) {
        fresh(true);
        dirty_heap = dirty;
        write_f32(0x801FD16C, 0.0f);
        team(1, 40, 1000, 4, 100);
        m = create_mission();
        g_draws = {1, 2, 3};
        for (float t : {1.0f, 2.0f, 3.0f}) frame(t);
        created(0x179, 60);
        destroy(labelled[20]);
        for (float t : {4.0f, 5.0f, 6.0f}) frame(t);
        runs.push_back(take_calls());
    }
    EXPECT_TRUE(same_events(runs[1], runs[0]));
}

} // namespace
