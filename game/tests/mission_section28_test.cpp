// The section-28 mission: init, object-created work and script.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;
using Strings = std::vector<std::string>;

// The generator, scripted: answers in turn and counts the draws.
std::vector<int32_t> g_draws;
uint32_t g_drawn = 0;
void fake_random(uint8_t*, CpuContext* ctx) {
    const int32_t v = g_drawn < g_draws.size() ? g_draws[g_drawn] : 0;
    ++g_drawn;
    vesk::gc::set_reg(ctx, vesk::reg::v0, static_cast<uint32_t>(v));
}
uint32_t arg(CpuContext* ctx, int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); }
void fake_shown(uint8_t*, CpuContext* ctx) {
    mission_test::current().record(text("shown", {arg(ctx, 0), arg(ctx, 1)}));
}
void fake_won(uint8_t*, CpuContext* ctx) { mission_test::current().record(text("won", {arg(ctx, 1)})); }
void fake_lost(uint8_t*, CpuContext* ctx) { mission_test::current().record(text("lost", {arg(ctx, 1)})); }
// Path creation that fails for one class.
uint32_t g_refused = 0;
void fake_spawn_refusing(uint8_t* rdram, CpuContext* ctx) {
    MissionWorld& w = mission_test::current();
    w.record(text("spawn", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
    if (arg(ctx, 0) == g_refused) {
        vesk::gc::set_reg(ctx, vesk::reg::v0, 0);
        return;
    }
    const uint32_t g = w.spawn_object(arg(ctx, 0), arg(ctx, 1), 0, 0);
    const uint32_t m = w.mission();
    vesk::gc::call(rdram, ctx, vesk::ld_u32(rdram, vesk::ld_u32(rdram, m + MissionScript::vtable) + 8 * 5 + 4), {m, g});
    vesk::gc::set_reg(ctx, vesk::reg::v0, w.handle(g));
}

constexpr uint32_t W = 0xFFFFFF;

class Section28 : public MissionWorld {
protected:
    std::map<uint16_t, uint32_t> labelled;
    uint32_t m = 0;
    uint32_t next_fixture_slot = 60;
    vesk::test::ScopedFunctionReplacement random_{func_800572CC, fake_random};
    vesk::test::ScopedFunctionReplacement shown_{ovl1_func_801B3C60, fake_shown};

    void SetUp() override {
        g_draws.clear();
        g_drawn = 0;
        load_section(28);
        next_slot = 30;
        for (uint32_t a = 0x801FD160; a <= 0x801FD218; a += 4) write_f32(a, 1.0e6f);
        for (uint32_t i = 0; i < 8; ++i) {
            write_f32(0x801FD16C + 8 * i, 100.0f * (i + 1));
            write_f32(0x801FD170 + 8 * i, 10.0f * (i + 1));
        }
        write_f32(0x801FD204, 0.0f); // health thresholds: never below
        write_f32(0x801FD210, 0.0f);
        team(1, 0, 100, 0, 20);
        team(2, 0, 100, 0, 100);
    }
    uint32_t place_label(uint32_t k, uint16_t label, float x, float z = 0) {
        ObjectSpec s;
        s.serial = 0x40 + k;
        s.label = label;
        s.x = x;
        s.z = z;
        const uint32_t g = object(k, s);
        labelled[label] = g;
        return g;
    }
    void level() {
        uint32_t k = 1;
        for (uint16_t l : {61, 62, 20, 21, 5, 12, 9, 4, 53, 22, 52, 47, 8, 51, 60, 56, 57, 58, 59, 2, 55, 54}) {
            place_label(k, l, 50000.0f + 1000.0f * k);
            ++k;
        }
        set_player(place_label(25, 0, -5000.0f));
    }
    void start() {
        m = create_mission();
        frame(1.0f);
    }
    // A second world in one test.
    void fresh() {
        reset_world();
        labelled.clear();
        load_section(28);
        next_slot = 30;
        next_fixture_slot = 60;
    }
    uint32_t h(uint16_t label) { return handle(labelled.at(label)); }
    uint32_t g_of(uint32_t hd) { return mission_obj::slot_address(hd & 0x1FF); }
    // A new object of the class, not yet reported to the mission.
    uint32_t unit(uint16_t cls, float x = 0, float z = 0) {
        ObjectSpec s;
        s.serial = 0x200 + next_fixture_slot;
        s.class_id = cls;
        s.x = x;
        s.z = z;
        return handle(object(next_fixture_slot++, s));
    }
    void hand(uint32_t hd) { vesk::gc::call(rdram, &ctx, ovl27_func_801FD880, {m, hd}); }
    uint32_t msg() { return read_u16(mission::result_message); }
    void mode() { write_u8(mission_area::variant, 1); }
};

TEST_F(Section28, InitSetsTheEscortCheckAndTheLabels) {
    write_f32(0x801FD160, 7.5f);
    level();
    m = create_mission();
    EXPECT_F32_BITS(read_f32(m + 0x43C), 7.5f);
    const std::pair<uint16_t, uint32_t> labels[] = {
        {61, 0x4E4}, {62, 0x4E8}, {20, 0x4F4}, {21, 0x4F8}, {5, 0x50C},  {12, 0x510}, {9, 0x514},  {4, 0x518},
        {53, 0x51C}, {22, 0x520}, {52, 0x524}, {47, 0x528}, {8, 0x52C},  {51, 0x4CC}, {60, 0x4D0}, {56, 0x5CC},
        {57, 0x5D0}, {58, 0x5D4}, {59, 0x5D8}, {2, 0x530},  {55, 0x608}, {54, 0x60C}};
    for (auto [l, off] : labels) EXPECT_EQ(read_u32(m + off), h(l)) << l;
    EXPECT_TRUE(events({"message", "spawn", "spawn_at", "highlight"}).empty()) << "the init only looks up";
}

TEST_F(Section28, FirstFrame) {
    level();
    start();
    const Strings want = {
        text("set_scrap", {1, 25}),  text("set_scrap", {2, 40}),      text("set_pilots", {1, 10}),
        text("set_pilots", {2, 60}), text("message", {530}),          text("clear_objectives", {}),
        text("objective", {522, W}), text("spawn", {172, 2, 8}),      text("spawn", {172, 2, 8}),
        text("spawn", {172, 2, 8}),  text("spawn", {167, 2, 8}),      text("highlight", {h(62)}),
        text("highlight", {h(20)}),  text("spawn", {177, 2, 17}),     text("spawn", {177, 2, 18}),
        text("spawn", {177, 2, 19}), text("spawn", {177, 2, 21}),     text("spawn", {177, 2, 22}),
        text("spawn", {177, 2, 23}), text("spawn", {21, 2, 3}),       text("spawn", {17, 2, 4}),
        text("spawn", {13, 2, 13}),  text("spawn", {21, 2, 9}),       text("spawn", {17, 2, 7})};
    EXPECT_TRUE(same_events(events({"set_scrap", "set_pilots", "message", "clear_objectives", "objective", "spawn",
                                    "highlight", "order3to"}),
                            want));
    EXPECT_EQ(read_u16(labelled[51] + GameObj::objective_value), 300u);
    EXPECT_EQ(read_u16(labelled[60] + GameObj::objective_value), 267u);
    // S2 ran before S3: the label-62 object kept up in frame 1.
    EXPECT_EQ(events({"slot8"}), Strings{text("slot8", {labelled[62], 200})});
    EXPECT_EQ(field(0x50), 1u);
    EXPECT_F32_BITS(field_f32(0x448), 1.0f);
    // The start units filed by the handler.
    EXPECT_NE(field(0x5B4), 0u);
    for (uint32_t off : {0x4FCu, 0x500u, 0x504u, 0x508u, 0x56Cu, 0x570u, 0x564u, 0x568u, 0x584u})
        EXPECT_NE(field(off), 0u) << std::hex << off;
}

// The handler's first pass: each class fills its rows in table order; a full
// row set leaves the object unfiled; a row holding a dead handle is skipped.
TEST_F(Section28, HandlerRowsAsATable) {
    const std::vector<std::pair<uint16_t, std::vector<uint32_t>>> rows = {
        {177, {0x4FC, 0x500, 0x504, 0x508}},
        {167, {0x5B4, 0x5B8}},
        {66, {0x4DC, 0x4E0}},
        {17, {0x564, 0x568, 0x574, 0x578, 0x58C}},
        {21, {0x56C, 0x570, 0x57C, 0x580, 0x590}},
        {13, {0x584, 0x588}},
        {329, {0x594, 0x598}},
        {163, {0x540}},
        {160, {0x548}},
        {311, {0x59C, 0x5A0, 0x5A4, 0x5A8, 0x5AC, 0x5B0}},
        {179, {0x5BC}},
    };
    level();
    m = create_mission();
    auto snapshot = [&] {
        std::vector<uint32_t> v;
        for (uint32_t off = 0x20; off < 0x810; off += 4) v.push_back(read_u32(m + off));
        return v;
    };
    for (const auto& [cls, slots] : rows) {
        for (uint32_t want : slots) {
            const uint32_t u = unit(cls);
            std::vector<uint32_t> before = snapshot();
            hand(u);
            before[(want - 0x20) / 4] = u;
            EXPECT_EQ(snapshot(), before) << cls << " into " << std::hex << want;
        }
        const std::vector<uint32_t> full = snapshot();
        hand(unit(cls));
        EXPECT_EQ(snapshot(), full) << cls << " all rows taken";
    }
    const std::vector<uint32_t> all = snapshot();
    hand(unit(999));
    hand(0);
    EXPECT_EQ(snapshot(), all);
    // A dead handle that nothing has cleared still holds its row.
    fresh();
    level();
    m = create_mission();
    const uint32_t dead = unit(177);
    destroy(g_of(dead));
    write_u32(m + 0x4FC, dead);
    const uint32_t u = unit(177);
    hand(u);
    EXPECT_EQ(read_u32(m + 0x4FC), dead);
    EXPECT_EQ(read_u32(m + 0x500), u);
}

struct ModeCase {
    uint16_t cls;
    std::vector<uint32_t> live, dead; // fields holding a live or a dead handle before
    uint32_t into;                     // the field that takes the object, 0 none
    uint32_t open_after, waits_after;  // +0x1FC, +0x1F8
};

TEST_F(Section28, ModePassByClass) {
    const ModeCase cases[] = {
        {403, {}, {}, 0x610, 1, 1},
        {403, {0x610}, {}, 0x614, 1, 1},
        {403, {0x610, 0x614}, {}, 0, 1, 1},
        {403, {0x614}, {0x610}, 0x610, 1, 1},
        {437, {}, {}, 0x618, 0, 0},
        {437, {0x618}, {}, 0, 1, 1},
        {437, {}, {0x618}, 0x618, 0, 0},
        {326, {}, {}, 0x624, 0, 1},
        {326, {0x624}, {}, 0x628, 0, 1},
        {326, {0x624, 0x628}, {}, 0x62C, 0, 1},
        {326, {0x624, 0x628, 0x62C}, {}, 0, 0, 1},
        {328, {0x630}, {}, 0x634, 0, 1},
        {328, {0x630, 0x634, 0x638}, {}, 0, 0, 1},
        {316, {}, {}, 0x61C, 0, 1},
        {316, {0x61C}, {}, 0, 0, 1},
        {327, {}, {}, 0x620, 0, 1},
        {327, {0x620}, {}, 0, 0, 1},
        {311, {}, {}, 0x63C, 1, 1},
        {311, {0x63C}, {}, 0, 1, 1},
    };
    for (const ModeCase& c : cases) {
        fresh();
        mode();
        level();
        m = create_mission();
        for (uint32_t off : c.live) write_u32(m + off, unit(1));
        for (uint32_t off : c.dead) {
            const uint32_t d = unit(1);
            destroy(g_of(d));
            write_u32(m + off, d);
        }
        write_u32(m + 0x1FC, 1);
        write_u32(m + 0x1F8, 1);
        std::map<uint32_t, uint32_t> before;
        for (uint32_t off = 0x610; off <= 0x63C; off += 4) before[off] = read_u32(m + off);
        const uint32_t u = unit(c.cls);
        hand(u);
        for (uint32_t off = 0x610; off <= 0x63C; off += 4) {
            const bool dead = std::find(c.dead.begin(), c.dead.end(), off) != c.dead.end();
            const uint32_t want = off == c.into ? u : dead ? 0u : before[off];
            EXPECT_EQ(read_u32(m + off), want) << c.cls << " field " << std::hex << off;
        }
        EXPECT_EQ(read_u32(m + 0x1FC), c.open_after) << c.cls;
        EXPECT_EQ(read_u32(m + 0x1F8), c.waits_after) << c.cls;
    }
}

TEST_F(Section28, ModeClass311TakesBothItsRows) {
    mode();
    level();
    m = create_mission();
    const uint32_t u = unit(311);
    hand(u);
    EXPECT_EQ(read_u32(m + 0x59C), u);
    EXPECT_EQ(read_u32(m + 0x63C), u);
    // Without the mode byte only the escort row.
    write_u8(mission_area::variant, 0);
    const uint32_t v = unit(311);
    hand(v);
    EXPECT_EQ(read_u32(m + 0x5A0), v);
    EXPECT_EQ(read_u32(m + 0x63C), u);
}

struct DrawCase {
    int32_t k1, s, k2;
    uint32_t cls1, cls2;
    bool at62;
};

TEST_F(Section28, PhaseOneReinforcementsThreeDrawsSharedSide) {
    const DrawCase cases[] = {
        {0, 1, 2, 175, 167, true},
        {4, 0, 5, 164, 167, false},
        {2, 3, 0x7FFF, 167, 164, true},
        {1, 2, 1, 164, 164, false},
    };
    for (const DrawCase& c : cases) {
        fresh();
        level();
        write_f32(0x801FD1AC, 5.0f);
        start();
        g_draws = {c.k1, c.s, c.k2};
        g_drawn = 0;
        clear_log();
        frame(2.0f);
        EXPECT_EQ(g_drawn, 3u);
        const uint32_t path = c.at62 ? 20 : 25;
        auto made = [&](uint32_t cls) {
            return c.at62 ? text("spawn_at", {cls, 2, h(62)}) : text("spawn", {cls, 2, 24});
        };
        EXPECT_TRUE(same_events(events({"spawn", "spawn_at", "order3"}),
                                {made(c.cls1), text("order3", {field(0x640), path, 1}), made(c.cls2),
                                 text("order3", {field(0x644), path, 1})}))
            << c.k1 << " " << c.s << " " << c.k2;
        EXPECT_F32_BITS(field_f32(0x448), 7.0f);
        // Both fields filled: still three draws each period, nothing made.
        g_drawn = 0;
        clear_log();
        frame(3.0f);
        EXPECT_EQ(g_drawn, 0u) << "not due";
        frame(7.5f);
        EXPECT_EQ(g_drawn, 3u);
        EXPECT_TRUE(events({"spawn", "spawn_at"}).empty());
    }
    // One field gone: only that one is refilled; the second one takes the third draw.
    destroy(g_of(field(0x640)));
    g_draws = {1, 0, 2};
    g_drawn = 0;
    clear_log();
    frame(13.0f);
    EXPECT_EQ(g_drawn, 3u);
    EXPECT_EQ(events({"spawn", "spawn_at"}), Strings{text("spawn", {164, 2, 24})});
    g_draws = {1, 0, 2};
    g_drawn = 0;
    destroy(g_of(field(0x644)));
    clear_log();
    frame(19.0f);
    EXPECT_EQ(events({"spawn", "spawn_at"}), Strings{text("spawn", {167, 2, 24})});
}

TEST_F(Section28, PhaseTwoStartsOnAnEmptyGuardCountAndFilesTheClass311UnitTwice) {
    mode();
    level();
    write_f32(0x801FD168, 0.5f);
    write_f32(0x801FD1B4, 100.0f);
    // The start's guards stand at the paths, far from the label-62 object.
    start();
    clear_log();
    frame(2.0f); // the count: class 17 finds none
    EXPECT_EQ(field(0x58), 1u);
    EXPECT_EQ(field(0x50), 0u);
    const auto counts = events({"count_near"});
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0], text("count_near", {h(62), 0x42C80000, 2, 17}));
    EXPECT_EQ(counts[1], text("count_near", {h(62), 0x42C80000, 2, 21}));
    const uint32_t u = field(0x5A0);
    ASSERT_NE(u, 0u);
    EXPECT_EQ(field(0x59C), u) << "the handler filed it first";
    EXPECT_EQ(field(0x63C), u);
    EXPECT_EQ(events({"spawn_at"}).front(), text("spawn_at", {311, 1, h(9)}));
    // One unit, two escort slots: two escort orders and the phase message 545.
    EXPECT_EQ(std::count(log.begin(), log.end(), text("order5", {u, field(0x5E4), 1})), 2);
    EXPECT_EQ(events({"message"}), (Strings{text("message", {545}), text("message", {534}), text("message", {547})}));
    EXPECT_EQ(field(0x194), 1u) << "no 536 after 545";
}

TEST_F(Section28, FactoryWatchdogOnThe61stIdleFrame) {
    mode();
    level();
    start(); // factory A got its order 3 in frame 1: not idle
    const uint32_t fa = labelled[20];
    write_u32(fa + GameObj::pending_command, 0);
    float t = 2.0f;
    auto idle_frames = [&](int n) {
        int orders = 0;
        for (int i = 0; i < n; ++i) {
            clear_log();
            frame(t);
            t += 1.0f;
            orders += static_cast<int>(std::count(log.begin(), log.end(), text("order3to", {h(20), h(55), 1})));
        }
        return orders;
    };
    EXPECT_EQ(idle_frames(60), 0);
    EXPECT_EQ(field(0x7C0), 60u);
    EXPECT_EQ(idle_frames(1), 1);
    EXPECT_EQ(field(0x7C0), 0u);
    write_u32(fa + GameObj::pending_command, 0);
    EXPECT_EQ(idle_frames(30), 0);
    // A current command 3 holds the counter; +0x1A0 resets it.
    write_u32(fa + GameObj::current_command, 3);
    EXPECT_EQ(idle_frames(5), 0);
    EXPECT_EQ(field(0x7C0), 30u);
    write_u32(fa + GameObj::current_command, 0);
    write_u32(fa + GameObj::quiet_feedback, 1);
    EXPECT_EQ(idle_frames(1), 0);
    EXPECT_EQ(field(0x7C0), 0u);
    write_u32(fa + GameObj::quiet_feedback, 0);
    EXPECT_EQ(idle_frames(60), 0);
    EXPECT_EQ(idle_frames(1), 1);
    // Factory B's own counter: its order 3 of frame 1 is still pending.
    EXPECT_EQ(field(0x7C4), 0u);
}

struct SiteCase {
    const char* name;
    std::vector<uint32_t> filled;
    int32_t scrap;
    bool busy;
    int site; // 1..8 built, 0 none
};

TEST_F(Section28, BuildSiteWalkAsATable) {
    constexpr uint32_t site_class[9] = {0, 316, 327, 326, 328, 326, 328, 326, 328};
    const SiteCase cases[] = {
        {"plenty", {}, 20, false, 1},
        {"site 1 short passes on", {}, 10, false, 2},
        {"only the 326 site", {}, 8, false, 3},
        {"326 short stops", {0x61C, 0x620}, 7, false, 0},
        {"326 busy stops", {0x61C, 0x620}, 20, true, 0},
        {"busy at site 1 stops", {}, 20, true, 0},
        {"short 327 and 328 pass on to site 5", {0x61C, 0x624}, 8, false, 5},
        {"site 8 short ends", {0x61C, 0x620, 0x624, 0x630, 0x628, 0x634, 0x62C}, 9, false, 0},
        {"site 8", {0x61C, 0x620, 0x624, 0x630, 0x628, 0x634, 0x62C}, 10, false, 8},
        {"all built", {0x61C, 0x620, 0x624, 0x630, 0x628, 0x634, 0x62C, 0x638}, 20, false, 0},
    };
    for (const SiteCase& c : cases) {
        fresh();
        mode();
        level();
        start();
        const uint32_t ch = unit(437, 5.0f, 6.0f);
        hand(ch);
        ASSERT_EQ(field(0x618), ch);
        for (uint32_t off : c.filled) write_u32(m + off, unit(1));
        team(1, c.scrap, 100, 5, 20);
        if (c.busy) write_u32(g_of(ch) + GameObj::building, 0x80500000);
        clear_log();
        frame(2.0f);
        const Strings builds = events({"build"});
        if (c.site == 0) {
            EXPECT_TRUE(builds.empty()) << c.name;
            EXPECT_EQ(field(0x1FC), 0u) << c.name;
            continue;
        }
        EXPECT_EQ(builds, Strings{text("build", {ch, site_class[c.site], 1})}) << c.name;
        EXPECT_EQ(field(0x1FC), 1u) << c.name;
        EXPECT_EQ(field(0x1F8), 1u) << c.name;
        const float x = 100.0f * c.site, z = 10.0f * c.site;
        EXPECT_F32_BITS(field_f32(0x808), x) << c.name;
        EXPECT_F32_BITS(field_f32(0x810), z) << c.name;
        // Next frame the constructor goes there, at the terrain height.
        clear_log();
        frame(3.0f);
        const float y = mission_test::terrain_height(x, z);
        EXPECT_F32_BITS(field_f32(0x80C), y) << c.name;
        const uint32_t site = m + 0x808;
        EXPECT_TRUE(same_events(events({"transform", "point_order", "build"}),
                                {text("transform", {g_of(ch), site, site}),
                                 text("point_order", {g_of(ch), 8, vesk::f32_to_bits(x), vesk::f32_to_bits(y),
                                                      vesk::f32_to_bits(z), 0})}))
            << c.name;
        EXPECT_EQ(field(0x1F8), 0u) << c.name;
    }
}

TEST_F(Section28, NoFurtherBuildUntilAWatchedClassOrANewConstructor) {
    mode();
    level();
    start();
    const uint32_t ch = unit(437);
    hand(ch);
    team(1, 50, 100, 5, 20);
    frame(2.0f);
    ASSERT_EQ(events({"build"}), Strings{text("build", {ch, 316, 1})});
    for (float t : {3.0f, 4.0f, 5.0f}) {
        clear_log();
        frame(t);
        EXPECT_TRUE(events({"build"}).empty()) << t;
    }
    // The site's object comes into play: the walk goes on.
    hand(unit(316));
    EXPECT_EQ(field(0x1FC), 0u);
    clear_log();
    frame(6.0f);
    EXPECT_EQ(events({"build"}), Strings{text("build", {ch, 327, 1})});
    clear_log();
    frame(7.0f);
    frame(8.0f);
    EXPECT_TRUE(events({"build"}).empty());
    // An unwatched class clears nothing.
    hand(unit(999));
    frame(9.0f);
    EXPECT_TRUE(events({"build"}).empty());
    // A new constructor.
    kill(g_of(ch));
    const uint32_t ch2 = unit(437);
    hand(ch2);
    EXPECT_EQ(field(0x618), ch2);
    clear_log();
    frame(10.0f);
    EXPECT_EQ(events({"build"}), Strings{text("build", {ch2, 327, 1})});
}

TEST_F(Section28, FailedClass405CreationTurnsTheEscortAtOnce) {
    g_refused = 405;
    vesk::test::ScopedFunctionReplacement refuse(ovl1_func_801B3F44, fake_spawn_refusing);
    level();
    write_f32(0x801FD168, 0.5f);
    write_f32(0x801FD1B4, 100.0f);
    for (uint32_t a = 0x801FD1D0; a <= 0x801FD214; a += 4) write_f32(a, 0.0f); // every unit step due at once
    start();
    const uint32_t esc = unit(311);
    hand(esc);
    ASSERT_EQ(field(0x59C), esc);
    clear_log();
    frame(2.0f); // phase 2
    EXPECT_EQ(field(0x58), 1u);
    EXPECT_EQ(field(0x15C), 1u);
    EXPECT_EQ(field(0x5E4), 0u);
    EXPECT_EQ(std::count(log.begin(), log.end(), text("spawn", {405, 1, 16})), 1);
    const uint32_t tc = field(0x5E8);
    ASSERT_NE(tc, 0u);
    EXPECT_TRUE(same_events(events({"message", "spawn_at", "ctrl_flag", "remove", "order4", "order5", "highlight",
                                    "marker", "damage", "slot8"}),
                            {text("message", {545}), text("order5", {0, h(4), 1}), text("spawn_at", {310, 2, esc}),
                             text("ctrl_flag", {tc, 1}),
                             text("remove", {esc}), text("message", {534})}));
    EXPECT_EQ(field(0x1DC), 1u);
    // Never created again; S14 to S23 stay quiet.
    for (float t : {3.0f, 4.0f, 5.0f}) {
        clear_log();
        frame(t);
        EXPECT_TRUE(events({"spawn", "highlight", "marker", "order4", "order5", "damage", "slot8", "message"}).empty())
            << t;
    }
    for (uint32_t off : {0x19Cu, 0x160u, 0x1CCu, 0x1D0u, 0x1D4u, 0x198u}) EXPECT_EQ(field(off), 0u) << std::hex << off;
    destroy(labelled[62]);
    clear_log();
    frame(6.0f);
    EXPECT_EQ(events({"message"}), Strings{text("message", {543})});
    EXPECT_EQ(events({"order3to"}), Strings{text("order3to", {tc, h(12), 1})});
    messages_shown(); // 543 over
    frame(7.0f);
    EXPECT_EQ(msg(), 422u);
    g_refused = 0;
}

TEST_F(Section28, Label62LostInPhaseOneEndsTheLevel) {
    level();
    write_f32(0x801FD168, 0.5f);
    write_f32(0x801FD218, 4.0f);
    start();
    destroy(labelled[62]);
    box_idle = false;
    clear_log();
    frame(2.0f);
    EXPECT_EQ(events({"message"}), Strings{text("message", {543})});
    EXPECT_EQ(field(0x134), 1u);
    EXPECT_EQ(field(0x7C8), 0xFFFFFFFFu);
    EXPECT_EQ(field(0x7CC), 0u);
    EXPECT_EQ(field(MissionScript::ending), 0u) << "not while the box is busy";
    for (float t : {3.0f, 4.0f}) frame(t);
    EXPECT_EQ(field(0x58), 0u) << "no phase 2 without the object";
    EXPECT_TRUE(events({"count_near"}).empty());
    box_idle = true;
    frame(5.0f);
    EXPECT_EQ(msg(), 422u);
    EXPECT_EQ(field(MissionScript::failed), 0u);
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), 9.0f);
}

TEST_F(Section28, WinDeclaredOnceAndNeverALoss) {
    vesk::test::ScopedFunctionReplacement won(ovl1_func_80131EC8, fake_won);
    vesk::test::ScopedFunctionReplacement lost(ovl1_func_80131EF8, fake_lost);
    mode();
    level();
    write_f32(0x801FD168, 0.5f);
    write_f32(0x801FD1B4, 100.0f);
    for (uint32_t a = 0x801FD1D0; a <= 0x801FD214; a += 4) write_f32(a, 0.0f);
    write_f32(0x801FD1DC, 1.0e9f); // the player is near the unit
    write_f32(0x801FD20C, 1.0e9f);
    write_f32(0x801FD210, 2.0f);   // low health at once
    start();
    hand(unit(311));
    for (float t = 2.0f; t < 8.0f; t += 1.0f) frame(t);
    EXPECT_EQ(field(0x198), 1u) << "the unit got its fatal damage";
    destroy(g_of(field(0x5E4)));
    for (uint32_t off = 0x59C; off <= 0x5B0; off += 4)
        if (field(off) != 0) destroy(g_of(field(off)));
    destroy(labelled[4]);
    destroy(labelled[20]);
    frame(8.0f);
    box_idle = false;
    destroy(labelled[62]);
    clear_log();
    frame(9.0f);
    EXPECT_EQ(events({"message"}), Strings{text("message", {543})});
    for (float t : {10.0f, 11.0f}) frame(t);
    EXPECT_TRUE(events({"won"}).empty());
    box_idle = true;
    for (float t : {12.0f, 13.0f, 14.0f}) frame(t);
    EXPECT_EQ(events({"won"}), Strings{text("won", {422})});
    EXPECT_TRUE(events({"lost"}).empty());
}

TEST_F(Section28, ClosingMessagesWithTheUnitStanding) {
    level();
    write_f32(0x801FD168, 0.5f);
    write_f32(0x801FD1B4, 100.0f);
    start();
    frame(2.0f);
    ASSERT_NE(field(0x5E4), 0u);
    destroy(labelled[62]);
    box_idle = false;
    clear_log();
    frame(3.0f);
    EXPECT_EQ(events({"message"}), (Strings{text("message", {533}), text("message", {537})}));
    EXPECT_EQ(field(0x7CC), 0xFFFFFFFFu);
    frame(4.0f);
    EXPECT_EQ(field(MissionScript::ending), 0u);
    box_idle = true;
    frame(5.0f);
    EXPECT_EQ(msg(), 422u);
}

// The class 405 unit's last attacker word is 0 until something hits it; with
// the player's object gone the player's handle is 0 too, and still nobody hit it.
TEST_F(Section28, AnUnhitUnitIsNotHitByAnAbsentPlayer) {
    level();
    write_f32(0x801FD168, 0.5f);
    write_f32(0x801FD1B4, 100.0f);
    write_f32(0x801FD1FC, 0.5f); // the unit kept up every frame
    start();
    frame(2.0f);
    const uint32_t u = g_of(field(0x5E4));
    ASSERT_NE(u, 0u);
    ASSERT_EQ(read_u32(u + GameObj::attacker), 0u);
    const uint32_t player = read_u32(ObjPool::player);
    set_player(0);
    clear_log();
    frame(3.0f);
    frame(4.0f);
    EXPECT_TRUE(events({"message 224", "order4"}).empty()) << "no 548, no order at the player";
    EXPECT_EQ(std::count(log.begin(), log.end(), text("slot8", {u, 300})), 2) << "still kept up";
    // The player back and hitting the unit: that is a hit.
    set_player(player);
    write_u32(u + GameObj::attacker, handle(player));
    clear_log();
    frame(5.0f);
    EXPECT_EQ(events({"message"}), Strings{text("message", {548})});
    EXPECT_EQ(events({"order4"}), Strings{text("order4", {field(0x5E4), handle(player), 1})});
    clear_log();
    frame(6.0f);
    EXPECT_EQ(std::count(log.begin(), log.end(), text("slot8", {u, 300})), 0) << "no longer kept up";
}

TEST_F(Section28, SameTraceFromAPatternedHeap) {
    std::vector<Strings> runs;
    for (bool dirty : {false, true}) {
        fresh();
        mode();
        g_drawn = 0;
        dirty_heap = dirty;
        level();
        write_f32(0x801FD1AC, 1.0f);
        m = create_mission();
        if (dirty) {
            EXPECT_EQ(read_u32(m + 0x810), MissionWorld::pattern);
        }
        frame(1.0f);
        hand(unit(437));
        team(1, 50, 100, 5, 20);
        for (float t : {2.0f, 3.0f, 4.0f, 5.0f}) frame(t);
        runs.push_back(take_calls());
    }
    EXPECT_TRUE(same_events(runs[1], runs[0]));
}

} // namespace
