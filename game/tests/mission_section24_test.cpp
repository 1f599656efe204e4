// The section-24 mission: init, script, object-created override and its twin.
#include "mission_world.h"
#include "records/hud.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;
using Events = std::vector<std::string>;

// Path distances per object for path 7 (the arrival point); other paths as the harness answers.
std::map<uint32_t, float> g_at7;
void fake_path_distance(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t h = vesk::ld_u32(rdram, vesk::gc::reg_u32(ctx, vesk::reg::a0));
    const uint32_t path = vesk::gc::reg_u32(ctx, vesk::reg::a1), point = vesk::gc::reg_u32(ctx, vesk::reg::a2);
    MissionWorld& w = mission_test::current();
    float d = vesk::ld_f32(rdram, 0x8011F210);
    if (mission_test::resolved(h) != 0) {
        if (path == 7) {
            auto it = g_at7.find(h);
            if (it != g_at7.end()) d = it->second;
        } else {
            auto it = w.path_distance.find({path, point});
            if (it != w.path_distance.end()) d = it->second;
        }
    }
    vesk::set_f32(ctx, 0, d);
}

class Section24 : public MissionWorld {
protected:
    uint32_t m = 0, player = 0, producer = 0;
    vesk::test::ScopedFunctionReplacement at7_{ovl1_func_801B385C, fake_path_distance};

    void SetUp() override { fresh(false); }
    void fresh(bool mode) {
        reset_world();
        slot28.clear();
        g_at7.clear();
        load_section(24);
        next_slot = 40;
        for (uint32_t a = 0x801FD158; a <= 0x801FD1AC; a += 4) write_f32(a, 0.0f);
        for (uint32_t a : {0x801FD158u, 0x801FD168u, 0x801FD16Cu, 0x801FD170u, 0x801FD184u, 0x801FD17Cu,
                           0x801FD188u, 0x801FD18Cu, 0x801FD1A0u})
            write_f32(a, 1.0e9f);
        write_f32(0x8011F210, 3.0e6f);
        write_f32(0x801FD1A8, 100.0f); // arrival radius
        write_u8(mission_area::variant, mode ? 1 : 0);
        write_u32(MissionTimer::at + MissionTimer::shown, 0);
        team(1, 0, 1000, 0, 100);
        team(2, 0, 1000, 0, 100);
        producer = place(1, 2, 1, 1000.0f, 0);
        player = place(30, 0, 1, -50000.0f, 0);
        set_player(player);
    }
    void start() {
        m = create_mission();
        frame(1.0f);
    }
    // Five convoy units, one a frame from frame 2.
    void convoy() {
        write_f32(0x801FD168, 0.0f);
        write_f32(0x801FD180, 0.0f);
        start();
        for (float t = 2.0f; t < 7.0f; t += 1.0f) frame(t);
        ASSERT_EQ(field(0x23C), 5u);
    }
    uint32_t unit(uint32_t i) { return field(0x16C + 4 * i); }
    uint32_t g_of(uint32_t hd) { return mission_obj::slot_address(hd & 0x1FF); }
    uint32_t msg() { return read_u16(mission::result_message); }
    size_t count(const std::string& s) { return static_cast<size_t>(std::count(log.begin(), log.end(), s)); }
};

TEST_F(Section24, InitAndStart) {
    write_f32(0x801FD158, 3.0f);
    write_f32(0x801FD174, 0.25f);
    dirty_heap = true;
    m = create_mission();
    for (uint32_t off : {0x134u, 0x138u, 0x13Cu, 0x140u, 0x148u}) EXPECT_F32_BITS(field_f32(off), 3.0f) << off;
    EXPECT_EQ(field(0x238), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(field(0x58 + 4 * i), 1u);
        EXPECT_EQ(field(0x80 + 4 * i), 0u);
        EXPECT_EQ(field(0x16C + 4 * i), 0u);
    }
    EXPECT_EQ(field(0x1C0), handle(producer));
    clear_log();
    frame(1.0f);
    EXPECT_TRUE(same_events(events({"spawn", "add_scrap", "set_pilots", "objective", "message", "show"}),
                            {text("spawn", {0x40, 2, 2}), text("spawn", {0x152, 1, 8}), text("add_scrap", {1, 50}),
                             text("set_pilots", {1, 30}), text("set_pilots", {2, 30}), text("objective", {0x1FC, 0xFFFFFF}),
                             text("message", {0x212}), text("show", {MissionTimer::at, 0, 0}),
                             text("show", {MissionTimer::at, 2, 0}), text("show", {MissionTimer::at, 1, 0}),
                             text("show", {MissionTimer::at, 7, 0}), text("show", {MissionTimer::at, 3, 0}),
                             text("spawn", {0x11, 2, 0xB}), text("spawn", {0x11, 2, 0xC}), text("spawn", {0xA, 2, 0xE}),
                             text("spawn", {0xA, 2, 0xD})}));
    EXPECT_EQ(read_u32(MissionTimer::at + MissionTimer::value), 420u);
    EXPECT_EQ(read_u32(MissionTimer::at + MissionTimer::threshold1), 300u);
    EXPECT_EQ(read_u32(MissionTimer::at + MissionTimer::down), 1u);
    EXPECT_EQ(read_u32(MissionTimer::at + MissionTimer::running), 1u);
    EXPECT_F32_BITS(read_f32(MissionTimer::at + MissionTimer::left), 0.25f);
    EXPECT_EQ(read_u16(g_of(field(0x194)) + GameObj::objective_value), 0x12Bu);
}

TEST_F(Section24, ConvoyStopsTheClockAndFilesFiveUnits) {
    write_u32(MissionTimer::at + MissionTimer::shown, 1);
    write_f32(0x801FD168, 0.0f);
    write_f32(0x801FD180, 0.0f);
    start();
    clear_log();
    frame(2.0f);
    const uint32_t u = unit(0);
    ASSERT_NE(u, 0u);
    EXPECT_TRUE(same_events(events({"message", "hide", "spawn", "order3", "highlight"}),
                            {text("message", {0x213}), text("hide", {MissionTimer::at, 0}), text("hide", {MissionTimer::at, 2}),
                             text("hide", {MissionTimer::at, 1}), text("hide", {MissionTimer::at, 7}),
                             text("hide", {MissionTimer::at, 3}), text("spawn", {0x17F, 1, 1}), text("order3", {u, 4, 1}),
                             text("highlight", {u})}));
    EXPECT_EQ(read_u32(MissionTimer::at + MissionTimer::running), 0u);
    for (float t = 3.0f; t < 7.0f; t += 1.0f) frame(t);
    EXPECT_EQ(field(0x23C), 5u);
    EXPECT_F32_BITS(field_f32(0x138), 1.0e9f); // full: the absolute time
    EXPECT_EQ(count(text("message", {0x213})), 1u);
}

TEST_F(Section24, FourArrivalsWinCountedOncePerEntry) {
    write_f32(0x801FD1AC, 5.0f);
    convoy();
    g_at7[unit(0)] = 1.0f;
    g_at7[unit(3)] = 1.0f;
    frame(7.0f);
    frame(8.0f);
    EXPECT_EQ(field(0x244), 2u);
    EXPECT_EQ(field(MissionScript::ending), 0u);
    g_at7[unit(1)] = 1.0f;
    frame(9.0f);
    EXPECT_EQ(field(0x244), 3u);
    g_at7[unit(4)] = 150.0f; // not within the radius
    frame(10.0f);
    EXPECT_EQ(field(MissionScript::ending), 0u);
    g_at7[unit(4)] = 1.0f;
    frame(11.0f);
    EXPECT_EQ(field(0x244), 4u);
    EXPECT_EQ(msg(), 0x198u);
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), static_cast<float>(11.0f + 5.0f));
    // The fifth arrival does not call again.
    g_at7[unit(2)] = 1.0f;
    frame(12.0f);
    EXPECT_EQ(field(0x244), 5u);
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), static_cast<float>(11.0f + 5.0f));
}

// Arrivals counted in one frame can pass four: the win still comes, once.
TEST_F(Section24, SeveralArrivalsInOneFrameWin) {
    struct Case {
        uint32_t first, then; // units arriving in a first frame, then together in the next
    };
    for (Case c : {Case{3, 2}, Case{0, 5}, Case{2, 3}}) {
        fresh(false);
        write_f32(0x801FD1AC, 5.0f);
        convoy();
        for (uint32_t j = 0; j < c.first; ++j) g_at7[unit(j)] = 1.0f;
        frame(7.0f);
        EXPECT_EQ(field(0x244), c.first);
        EXPECT_EQ(field(MissionScript::ending), 0u) << c.first;
        for (uint32_t j = c.first; j < c.first + c.then; ++j) g_at7[unit(j)] = 1.0f;
        clear_log();
        frame(8.0f);
        EXPECT_EQ(field(0x244), c.first + c.then);
        EXPECT_EQ(field(MissionScript::ending), 1u) << c.first;
        EXPECT_EQ(field(MissionScript::failed), 0u) << c.first;
        EXPECT_EQ(msg(), 0x198u) << c.first;
        EXPECT_F32_BITS(field_f32(MissionScript::end_time), static_cast<float>(8.0f + 5.0f));
        frame(9.0f);
        EXPECT_F32_BITS(field_f32(MissionScript::end_time), static_cast<float>(8.0f + 5.0f)) << "won once";
    }
}

TEST_F(Section24, ALostConvoyUnitLosesExceptTheThird) {
    for (uint32_t i = 0; i < 5; ++i) {
        fresh(false);
        write_f32(0x801FD1A4, 2.0f);
        convoy();
        for (uint32_t j = 0; j < 3; ++j) g_at7[unit(j)] = 1.0f; // three arrived: no win
        frame(7.0f);
        const uint32_t gone = unit(i);
        destroy(g_of(gone));
        clear_log();
        frame(8.0f);
        messages_shown(); // 0x214 over
        frame(9.0f);
        EXPECT_EQ(unit(i), 0u) << i;
        EXPECT_EQ(count(text("message", {0x214})), i == 2 ? 0u : 1u) << i;
        EXPECT_EQ(field(0xB4), i == 2 ? 0u : 1u) << i;
        EXPECT_EQ(field(0x58 + 4 * i), i == 2 ? 1u : 0u) << i;
        EXPECT_EQ(msg(), i == 2 ? 0u : 0x197u) << i;
        // Noticed in frame 8 after the loss step: the loss comes in frame 9.
        if (i != 2) {
            EXPECT_F32_BITS(field_f32(MissionScript::end_time), static_cast<float>(9.0f + 2.0f)) << i;
        }
    }
}

TEST_F(Section24, SixthUnitIsOrderedNotFiledAndOneFromElsewhereIsFiled) {
    start();
    const uint32_t early = created(0x17F, 60); // from elsewhere, before the script's own
    EXPECT_EQ(unit(0), early);
    const uint32_t enemy = handle(place(61, 0, 2, 0, 0, 0x17F));
    clear_log();
    vesk::gc::call(rdram, &ctx, ovl23_func_801FE3F0, {m, enemy});
    EXPECT_TRUE(log.empty()) << "team 2: not the convoy";
    write_f32(0x801FD168, 0.0f);
    write_f32(0x801FD180, 0.0f);
    write_f32(0x801FD184, 0.0f);
    set_field(0x138, 0);
    for (float t = 2.0f; t < 8.0f; t += 1.0f) frame(t);
    EXPECT_EQ(field(0x23C), 5u);
    const uint32_t sixth = handle(mission_obj::slot_address(next_slot - 1));
    for (uint32_t i = 0; i < 5; ++i) EXPECT_NE(unit(i), sixth);
    EXPECT_EQ(count(text("order3", {sixth, 4, 1})), 1u);
}

struct FilingCase {
    const char* name;
    uint16_t cls;
    int32_t team;
    bool mode;
    uint32_t field; // where the handle lands, 0 nowhere
    std::vector<std::string> (*orders)(uint32_t h, uint32_t player);
};

TEST_F(Section24, OverrideAndTwinFileAlikeOnlyTheOverrideEndsInTheBase) {
    const FilingCase cases[] = {
        {"convoy unit", 0x17F, 1, false, 0x16C, [](uint32_t h, uint32_t) { return Events{text("order3", {h, 4, 1})}; }},
        {"enemy of the convoy class", 0x17F, 2, true, 0, [](uint32_t, uint32_t) { return Events{}; }},
        {"worker, variant", 0x1C0, 1, true, 0x1DC, [](uint32_t, uint32_t) { return Events{text("bare_order", {0, 0x10})}; }},
        {"worker, no variant", 0x1C0, 1, false, 0, [](uint32_t, uint32_t) { return Events{}; }},
        {"escort, variant", 0x17D, 1, true, 0x1C4, [](uint32_t h, uint32_t p) { return Events{text("order5", {h, p, 1})}; }},
        {"other class", 0x50, 1, true, 0, [](uint32_t, uint32_t) { return Events{}; }},
    };
    for (const FilingCase& c : cases) {
        std::vector<std::vector<uint32_t>> state;
        std::vector<Events> calls;
        for (bool twin : {false, true}) {
            fresh(c.mode);
            start();
            const uint32_t g = place(60, 0, c.team, 0, 0, c.cls);
            const uint32_t hd = handle(g);
            clear_log();
            if (twin) vesk::gc::call(rdram, &ctx, ovl23_func_801FE3F0, {m, hd});
            else vesk::gc::call(rdram, &ctx, ovl23_func_801FE0B8, {m, g});
            if (c.field != 0) {
                EXPECT_EQ(field(c.field), hd) << c.name << twin;
            }
            Events want = c.orders(hd, handle(player));
            for (std::string& s : want)
                if (s.rfind("bare_order", 0) == 0) s = text("bare_order", {g, 0x10});
            EXPECT_TRUE(same_events(events({"order3", "order5", "bare_order"}), want)) << c.name << twin;
            EXPECT_EQ(events({"controller"}).size(), twin ? 0u : 1u) << c.name << twin;
            std::vector<uint32_t> words;
            for (uint32_t off = 0x20; off < 0x270; off += 4) words.push_back(field(off));
            state.push_back(words);
        }
        EXPECT_EQ(state[0], state[1]) << c.name;
    }
}

struct ReadyCase {
    uint32_t slot28, building, set_up;
    bool builds;
};

TEST_F(Section24, ProducerReadyAndBusyTable) {
    const ReadyCase cases[] = {
        {0, 0, 0, false}, {0, 7, 1, false}, {1, 0, 0, true},  {1, 0, 1, true},  {1, 7, 0, false},
        {1, 7, 1, false}, {2, 0, 0, true},  {2, 7, 0, false}, {2, 7, 1, true},
    };
    for (const ReadyCase& c : cases) {
        fresh(true);
        team(1, 10, 1000, 0, 100);
        slot28[producer] = c.slot28;
        write_u32(producer + GameObj::building, c.building);
        write_u32(producer + GameObj::set_up, c.set_up);
        start();
        EXPECT_EQ(events({"build"}).size(), c.builds ? 1u : 0u) << c.slot28 << c.building << c.set_up;
        if (c.builds) {
            EXPECT_EQ(events({"build"})[0], text("build", {handle(producer), 0x1C0, 1}));
        }
    }
    // Not enough scrap, or no mode byte: nothing.
    fresh(true);
    start();
    team(1, 6, 1000, 0, 100);
    slot28[producer] = 1;
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(events({"build"}).empty());
    fresh(false);
    slot28[producer] = 1;
    start();
    frame(2.0f);
    EXPECT_TRUE(events({"build"}).empty());
}

TEST_F(Section24, BuildingGoesWorkerSecondEscortsThenWorkerTasks) {
    fresh(true);
    team(1, 100, 1000, 5, 100);
    slot28[producer] = 1;
    start();
    for (float t = 2.0f; t < 7.0f; t += 1.0f) frame(t);
    const uint32_t p = handle(producer);
    EXPECT_TRUE(same_events(events({"build"}), {text("build", {p, 0x1C0, 1}), text("build", {p, 0x193, 1}),
                                               text("build", {p, 0x17D, 1}), text("build", {p, 0x17D, 1}),
                                               text("build", {p, 0x17D, 1}), text("build", {p, 0x17D, 1})}));
    // The worker comes; the player at path 9 enables its tasks: three 0xB, then three 0xA.
    const uint32_t wk = created(0x1C0, 61);
    EXPECT_EQ(field(0x1DC), wk);
    slot28[g_of(wk)] = 1;
    path_distance[{9, 0}] = 5.0f;
    write_f32(0x801FD198, 100.0f);
    clear_log();
    for (float t = 7.0f; t < 15.0f; t += 1.0f) frame(t);
    const auto orders = events({"point_order"});
    ASSERT_EQ(orders.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(orders[i], text("point_order", {g_of(wk), i < 3 ? 0xBu : 0xAu, 0, 0, 0, 0})) << i;
}

TEST_F(Section24, GroupClearedBeforeTheGroupExists) {
    dirty_heap = true;
    write_f32(0x801FD190, 100.0f);
    path_distance[{6, 0}] = 5.0f;
    start();
    EXPECT_TRUE(same_events(events({"spawn", "message"}),
                            {text("spawn", {0x40, 2, 2}), text("spawn", {0x152, 1, 8}), text("message", {0x212}),
                             text("spawn", {0x11, 2, 0xB}), text("spawn", {0x11, 2, 0xC}), text("spawn", {0xA, 2, 0xE}),
                             text("spawn", {0xA, 2, 0xD}), text("spawn", {0x50, 2, 3}), text("spawn", {0x7C, 2, 3}),
                             text("spawn", {0x72, 2, 3}), text("spawn", {0x6D, 2, 3}), text("message", {0x216})}));
    EXPECT_EQ(field(0x44), 1u);
}

TEST_F(Section24, AmbushWaitsForTheThirdConvoyUnit) {
    write_f32(0x801FD158, 0.0f); // ambush due at once
    write_f32(0x801FD168, 0.0f);
    write_f32(0x801FD180, 0.0f);
    start();
    frame(2.0f);
    frame(3.0f); // two convoy units
    EXPECT_TRUE(events({"spawn 5f"}).empty());
    clear_log();
    frame(4.0f); // the third comes in step 5, before the ambush's step
    const uint32_t third = unit(2);
    ASSERT_NE(third, 0u);
    std::vector<uint32_t> a;
    for (uint32_t i = 0; i < 4; ++i) a.push_back(field(0x1B0 + 4 * i));
    Events want = {text("spawn", {0x17F, 1, 1}), text("order3", {third, 4, 1})};
    for (uint32_t i = 0; i < 4; ++i) want.push_back(text("spawn", {0x5F, 2, 0xF}));
    for (uint32_t hd : a) want.push_back(text("order3", {hd, 6, 1}));
    EXPECT_TRUE(same_events(events({"spawn", "order3"}), want));
    EXPECT_EQ(field(0x34), 1u);
    EXPECT_F32_BITS(field_f32(0x148), 1.0e9f);
    clear_log();
    frame(5.0f);
    EXPECT_TRUE(events({"spawn 5f"}).empty());
}

TEST_F(Section24, VariantReadsUnwrittenFieldsAsZero) {
    fresh(true);
    dirty_heap = true;
    write_f32(0x801FD178, 50.0f);
    start();
    EXPECT_EQ(field(0x1D8), handle(player)) << "the first renewal takes the player";
    const uint32_t e = created(0x17D, 60);
    EXPECT_EQ(field(0x1C4), e);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(events({"order5"}), Events{text("order5", {e, handle(player), 1})});
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(events({"order5"}).empty());
}

} // namespace
