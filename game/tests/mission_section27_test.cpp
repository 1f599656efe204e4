// The section-27 mission: init, object-created work, the pick-up message
// step, and the script's opening, pick-up, captures, factory and ending.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;
using Strings = std::vector<std::string>;

uint32_t arg(CpuContext* ctx, int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); }
MissionWorld& world() { return mission_test::current(); }
void fake_shown(uint8_t*, CpuContext* ctx) { world().record(text("shown", {arg(ctx, 0), arg(ctx, 1)})); }
void fake_order8(uint8_t*, CpuContext* ctx) { world().record(text("order8", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)})); }
void fake_order19(uint8_t*, CpuContext* ctx) {
    world().record(text("order19", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
}
// Removal takes the object out of play, as the game's does.
void fake_remove(uint8_t*, CpuContext* ctx) {
    world().record(text("remove", {arg(ctx, 0)}));
    const uint32_t g = mission_test::resolved(arg(ctx, 0));
    if (g != 0) world().destroy(g);
}

constexpr uint32_t W = 0xFFFFFF, G = 0x00FF00;
constexpr uint32_t r200 = 0x43480000; // 200.0f

// Data-head words that are radii, health ratios or "far" limits; the rest are delays.
constexpr uint32_t radii[] = {0x801FD16C, 0x801FD170, 0x801FD178, 0x801FD184, 0x801FD188, 0x801FD18C, 0x801FD190,
                              0x801FD194, 0x801FD198, 0x801FD1B4, 0x801FD1C0, 0x801FD1D0, 0x801FD1DC, 0x801FD1E8,
                              0x801FD224, 0x801FD240, 0x801FD244, 0x801FD260, 0x801FD264, 0x801FD280, 0x801FD290,
                              0x801FD2BC, 0x801FD2CC};
constexpr uint32_t far_limits[] = {0x801FD1B0, 0x801FD288, 0x801FD28C, 0x801FD2A8};

class Section27 : public MissionWorld {
protected:
    std::map<uint16_t, uint32_t> labelled;
    uint32_t m = 0;
    uint32_t next_unit_slot = 70;
    vesk::test::ScopedFunctionReplacement shown_{ovl1_func_801B3C60, fake_shown};
    vesk::test::ScopedFunctionReplacement order8_{ovl1_func_801B2E00, fake_order8};
    vesk::test::ScopedFunctionReplacement order19_{ovl1_func_801B2F84, fake_order19};
    vesk::test::ScopedFunctionReplacement remove_{ovl1_func_801B3EB8, fake_remove};

    void SetUp() override {
        load_section(27);
        next_slot = 40;
        for (uint32_t a = 0x801FD158; a <= 0x801FD2D8; a += 4) write_f32(a, 1.0e6f);
        for (uint32_t a : radii) write_f32(a, 0.0f);
        for (uint32_t a : far_limits) write_f32(a, 1.0e9f);
        team(1, 0, 100, 0, 20);
        team(2, 0, 100, 0, 100);
    }
    void fresh() {
        reset_world();
        labelled.clear();
        load_section(27);
        next_slot = 40;
        next_unit_slot = 70;
    }
    uint32_t place_label(uint32_t k, uint16_t label, float x, float z = 0, uint16_t cls = 1) {
        ObjectSpec s;
        s.serial = 0x40 + k;
        s.label = label;
        s.class_id = cls;
        s.x = x;
        s.z = z;
        const uint32_t g = object(k, s);
        labelled[label] = g;
        return g;
    }
    // Labels spread 10000 apart along x; the player far off.
    void level(const std::vector<uint16_t>& without = {}) {
        uint32_t k = 1;
        for (uint16_t l : {34, 61, 35, 15, 8, 13, 52, 12, 20, 24, 58, 22, 23, 51, 9, 60, 10, 4, 63, 62, 64, 65, 67}) {
            if (std::find(without.begin(), without.end(), l) == without.end())
                place_label(k, l, 10000.0f * k, 0, l == 67 ? 17 : l == 10 ? 21 : 1);
            ++k;
        }
        set_player(place_label(30, 0, -50000.0f));
    }
    void start() {
        m = create_mission();
        frame(1.0f);
    }
    uint32_t h(uint16_t label) { return handle(labelled.at(label)); }
    uint32_t hp() { return handle(labelled.at(0)); }
    uint32_t g_of(uint32_t hd) { return mission_obj::slot_address(hd & 0x1FF); }
    uint32_t unit(uint16_t cls, int32_t team = 1, float x = 0, float z = 0) {
        ObjectSpec s;
        s.serial = 0x300 + next_unit_slot;
        s.class_id = cls;
        s.team = team;
        s.x = x;
        s.z = z;
        return handle(object(next_unit_slot++, s));
    }
    void hand(uint32_t hd) { vesk::gc::call(rdram, &ctx, ovl26_func_801FD520, {m, hd}); }
    uint32_t msg() { return read_u16(mission::result_message); }
    void mode() { write_u8(mission_area::variant, 1); }
    float T(uint32_t off) { return field_f32(off); }
};

// ---- Object, init and ending ----

TEST_F(Section27, InitLabelsAndStartValues) {
    write_f32(0x801FD158, 77.0f);
    level();
    m = create_mission();
    const std::pair<uint16_t, uint32_t> labels[] = {
        {34, 0x474}, {61, 0x484}, {35, 0x4C4}, {15, 0x4C8}, {8, 0x4B4},  {13, 0x4B8}, {52, 0x4BC}, {12, 0x4E0},
        {20, 0x468}, {24, 0x478}, {58, 0x47C}, {22, 0x480}, {23, 0x4C0}, {51, 0x494}, {9, 0x498},  {60, 0x540},
        {10, 0x4B0}, {4, 0x574},  {63, 0x578}, {62, 0x57C}, {64, 0x46C}, {65, 0x470}, {67, 0x4AC}};
    for (auto [l, off] : labels) EXPECT_EQ(read_u32(m + off), h(l)) << l;
    for (uint32_t off : {0x6D8u, 0x6E0u}) EXPECT_EQ(read_u32(m + off), 10u);
    for (uint32_t off : {0x174u, 0x188u}) EXPECT_EQ(read_u32(m + off), 1u);
    EXPECT_F32_BITS(read_f32(m + 0x350), 77.0f);
    EXPECT_TRUE(events({"message", "spawn", "spawn_at", "highlight"}).empty());
}

TEST_F(Section27, FirstFrame) {
    level();
    start();
    const Strings want = {text("set_pilots", {1, 8}),    text("set_scrap", {2, 40}),    text("set_pilots", {2, 40}),
                          text("highlight", {h(35)}),    text("marker", {h(35), 323}),  text("message", {530}),
                          text("clear_objectives", {}),  text("objective", {513, W}),   text("orderF", {h(65), 1}),
                          text("orderF", {h(60), 1}),    text("orderF", {h(63), 1}),    text("orderF", {h(62), 1}),
                          text("shown", {h(58), 2}),     text("shown", {h(22), 2}),     text("shown", {h(64), 2}),
                          text("build", {h(60), 17, 1})};
    EXPECT_TRUE(same_events(events({"set_pilots", "set_scrap", "highlight", "marker", "message", "clear_objectives",
                                    "objective", "orderF", "shown", "build", "order5"}),
                            want));
    EXPECT_EQ(field(0x34), 1u);
    EXPECT_EQ(events({"slot8"}), Strings{text("slot8", {labelled[12], 1000})});
}

TEST_F(Section27, ModeFirstFrameOrdersThePickUpUnitAndTheRenewalOnlyRecords) {
    mode();
    level();
    start();
    EXPECT_EQ(events({"message"}).front(), text("message", {558}));
    EXPECT_EQ(events({"order5"}), Strings{text("order5", {h(34), hp(), 1})});
    EXPECT_EQ(field(0x590), hp());
    EXPECT_F32_BITS(T(0x3CC), 0.0f);
    clear_log();
    frame(2.0f); // due: the renewal
    EXPECT_EQ(events({"order5"}), Strings{text("order5", {h(34), hp(), 1})});
    EXPECT_F32_BITS(T(0x3CC), static_cast<float>(2.0f + 1.0e6f));
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(events({"order5"}).empty());
    // A new player object renews at once.
    set_player(place_label(31, 0, -60000.0f));
    clear_log();
    frame(4.0f);
    EXPECT_EQ(events({"order5"}), Strings{text("order5", {h(34), hp(), 1})});
}

TEST_F(Section27, HandlerSlotsAsATable) {
    const std::vector<std::pair<uint16_t, std::vector<uint32_t>>> rows = {
        {173, {0x48C, 0x490}}, {168, {0x50C, 0x510}}, {175, {0x51C, 0x520}},        {164, {0x524, 0x528}},
        {179, {0x52C}},        {178, {0x530, 0x534}}, {17, {0x4AC, 0x49C, 0x4A0}}, {21, {0x4B0, 0x4CC, 0x4D0}},
    };
    place_label(1, 65, 0); // builder B stands
    m = create_mission();
    auto snapshot = [&] {
        std::vector<uint32_t> v;
        for (uint32_t off = 0x20; off < 0x71C; off += 4) v.push_back(read_u32(m + off));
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
        EXPECT_EQ(snapshot(), full) << cls << " with its slots taken";
    }
    // After the table: class 393 while builder B stands, class 166 while +0x488 is free.
    const uint32_t a393 = unit(393), b393 = unit(393), a166 = unit(166), b166 = unit(166);
    hand(a393);
    hand(b393);
    EXPECT_EQ(field(0x56C), a393);
    hand(a166);
    hand(b166);
    EXPECT_EQ(field(0x488), a166);
    kill(g_of(a166));
    const uint32_t c166 = unit(166);
    hand(c166);
    EXPECT_EQ(field(0x488), c166);
    const std::vector<uint32_t> all = snapshot();
    hand(unit(405)); // mode byte clear: nothing
    hand(unit(999));
    hand(0);
    EXPECT_EQ(snapshot(), all);
    EXPECT_TRUE(events({"order5"}).empty());
    // Without builder B a class 393 object is not filed.
    fresh();
    m = create_mission();
    hand(unit(393));
    EXPECT_EQ(read_u32(m + 0x56C), 0u);
}

TEST_F(Section27, ModeClass405And381AreOrderedAtThePlayerStoredOrNot) {
    mode();
    level();
    start();
    const uint32_t p = field(0x460);
    const uint32_t a = unit(405), b = unit(405), c = unit(405);
    for (uint32_t u : {a, b, c}) hand(u);
    EXPECT_EQ(field(0x594), a);
    EXPECT_EQ(field(0x598), b);
    const uint32_t x = unit(381), y = unit(381), z = unit(381);
    clear_log();
    for (uint32_t u : {x, y, z}) hand(u);
    EXPECT_EQ(field(0x59C), x);
    EXPECT_EQ(field(0x5A0), y);
    EXPECT_EQ(events({"order5"}),
              (Strings{text("order5", {x, p, 1}), text("order5", {y, p, 1}), text("order5", {z, p, 1})}));
    // A unit of a class that has both: order 5, then its slot.
    const uint32_t k = unit(173);
    clear_log();
    hand(k);
    EXPECT_TRUE(events({"order5"}).empty());
    EXPECT_EQ(field(0x48C), k);
    // The third class-405 unit went nowhere else.
    for (uint32_t off = 0x20; off < 0x71C; off += 4) {
        if (off != 0x594 && off != 0x598) {
            EXPECT_NE(field(off), c) << std::hex << off;
        }
    }
}

TEST_F(Section27, PickUpMessageStep) {
    level();
    m = create_mission();
    for (int i = 0; i < 5; ++i) vesk::gc::call(rdram, &ctx, ovl26_func_8020145C, {m});
    EXPECT_EQ(events({"message"}), (Strings{text("message", {531}), text("message", {532}), text("message", {533})}));
    EXPECT_EQ(read_u32(m + 0x704), 3u);
}

struct EndCase {
    const char* name;
    bool variant;
    bool target_gone, pilots_lost, pickup_gone, reinforced, a_captured;
    uint32_t message, kind, result;
};

TEST_F(Section27, EndingTriggersInOrderAndTheReport) {
    const EndCase cases[] = {
        {"target and pilots: the win", false, true, true, false, false, false, 542, 1, 420},
        {"pilots", false, false, true, false, false, false, 541, 2, 418},
        {"pilots and pick-up unit", false, false, true, true, false, false, 541, 2, 418},
        {"pick-up unit before a capture", false, false, false, true, false, false, 546, 4, 419},
        {"pick-up unit after capture A", false, false, false, true, false, true, 0, 0, 0},
        {"variant: pick-up unit before the reinforcements", true, false, false, true, false, true, 546, 3, 419},
        {"variant: pick-up unit, reinforced, no capture", true, false, false, true, true, false, 546, 4, 419},
        {"variant: reinforced and captured", true, false, false, true, true, true, 0, 0, 0},
    };
    for (const EndCase& c : cases) {
        fresh();
        write_u8(mission_area::variant, c.variant ? 1 : 0);
        level();
        start();
        if (c.target_gone) destroy(labelled[61]);
        if (c.pickup_gone) destroy(labelled[34]);
        if (c.pilots_lost)
            for (uint32_t off : {0xC4u, 0xC8u, 0xCCu}) write_u32(m + off, 1);
        if (c.reinforced) {
            write_u32(m + 0xE0, 1);
            write_u32(m + 0x19C, 1); // message 551 given
        }
        if (c.a_captured) write_u32(m + 0x40, 1);
        clear_log();
        frame(2.0f);
        const Strings ends = events({"message"});
        if (c.message == 0) {
            EXPECT_TRUE(ends.empty()) << c.name;
            EXPECT_EQ(field(0xDC), 0u) << c.name;
            continue;
        }
        EXPECT_EQ(ends, Strings{text("message", {c.message})}) << c.name;
        EXPECT_EQ(field(0x6FC), c.kind) << c.name;
        EXPECT_EQ(field(0x700), 0xFFFFFFFFu) << c.name;
        EXPECT_EQ(field(MissionScript::ending), 0u) << c.name << ": reported a frame later";
        messages_shown();
        frame(3.0f);
        EXPECT_EQ(msg(), c.result) << c.name;
        EXPECT_EQ(field(MissionScript::failed), c.kind == 1 ? 0u : 1u) << c.name;
        const uint32_t delay = c.kind == 1 ? 0x801FD2D0 : c.kind == 2 ? 0x801FD2D4 : 0x801FD2D8;
        EXPECT_F32_BITS(field_f32(MissionScript::end_time), static_cast<float>(3.0f + read_f32(delay))) << c.name;
        // Decided once.
        clear_log();
        frame(4.0f);
        EXPECT_TRUE(events({"message"}).empty()) << c.name;
    }
}

TEST_F(Section27, TheReportWaitsForAnIdleMessageBox) {
    write_f32(0x801FD2D0, 3.0f);
    level();
    start();
    destroy(labelled[61]);
    box_idle = false;
    for (float t = 2.0f; t < 40.0f; t += 1.0f) frame(t);
    EXPECT_EQ(field(0x6FC), 1u);
    EXPECT_EQ(field(0x1BC), 0u);
    EXPECT_EQ(field(MissionScript::ending), 0u);
    box_idle = true;
    frame(40.0f);
    EXPECT_EQ(field(0x1BC), 1u);
    EXPECT_EQ(msg(), 420u);
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), 43.0f);
    frame(41.0f);
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), 43.0f) << "reported once";
}

TEST_F(Section27, MissingLabelsFireAtOnce) {
    level({61});
    start();
    EXPECT_EQ(events({"message"}).back(), text("message", {542}));
    EXPECT_EQ(field(0x6FC), 1u);
    fresh();
    level({35});
    start();
    EXPECT_EQ(events({"cine_start"}).size(), 1u);
    EXPECT_EQ(field(0x68), 1u);
    EXPECT_EQ(events({"shot_of"}), Strings{text("shot_of", {h(8), static_cast<uint32_t>(-1500), 1000,
                                                           static_cast<uint32_t>(-5000), h(12)})});
}

// ---- Opening and pick-up ----

// Label 35 gone at the start: pilots in frame 2, each arrives within 100 of the pick-up unit.
class Section27Pilots : public Section27 {
protected:
    void SetUp() override {
        Section27::SetUp();
        write_f32(0x801FD1A4, 0.5f); // pilots appear
        for (uint32_t a : {0x801FD1D0u, 0x801FD1DCu, 0x801FD1E8u}) write_f32(a, 100.0f);
        for (uint32_t a : {0x801FD1D4u, 0x801FD1E0u, 0x801FD1ECu}) write_f32(a, 5.0f);
    }
    void walk_in() {
        level({35});
        start();
        frame(2.0f);
        ASSERT_EQ(field(0x4C), 1u);
    }
    uint32_t pilot(uint32_t i) { return g_of(field(0x4D4 + 4 * i)); }
    void to_pickup(uint32_t i) {
        move(pilot(i), read_f32(labelled[34] + GameObj::position) + 10.0f, 0);
    }
};

TEST_F(Section27Pilots, PilotsAppearAndWalkToThePickUpUnit) {
    level({35});
    start();
    clear_log();
    frame(2.0f);
    uint32_t p[3];
    for (uint32_t i = 0; i < 3; ++i) p[i] = field(0x4D4 + 4 * i);
    EXPECT_TRUE(same_events(events({"spawn", "ctrl_flag", "order19"}),
                            {text("spawn", {369, 1, 1}), text("spawn", {369, 1, 2}), text("spawn", {369, 1, 3}),
                             text("ctrl_flag", {p[0], 0}), text("ctrl_flag", {p[1], 0}), text("ctrl_flag", {p[2], 0}),
                             text("order19", {p[0], h(34), 1}), text("order19", {p[1], h(34), 1}),
                             text("order19", {p[2], h(34), 1})}));
}

TEST_F(Section27Pilots, APilotThatDiesAfterArrivingIsStillPickedUp) {
    walk_in();
    to_pickup(0);
    frame(3.0f);
    EXPECT_EQ(field(0x6C), 1u);
    EXPECT_F32_BITS(T(0x354), 8.0f);
    kill(pilot(0));
    clear_log();
    for (float t : {4.0f, 5.0f, 8.0f}) frame(t);
    EXPECT_EQ(field(0xC4), 0u) << "not lost";
    EXPECT_EQ(field(0xB8), 0u);
    frame(8.5f);
    EXPECT_EQ(field(0xB8), 1u);
    EXPECT_EQ(field(0x100), 1u);
    EXPECT_TRUE(same_events(events({"remove", "add_pilots", "message"}),
                            {text("add_pilots", {1, 1}), text("message", {531})}));
}

TEST_F(Section27Pilots, APilotGoneBeforeArrivingIsLostThatFrame) {
    walk_in();
    destroy(pilot(1));
    frame(3.0f);
    EXPECT_EQ(field(0xC8), 1u);
    EXPECT_EQ(field(0x70), 0u);
    frame(4.0f);
    EXPECT_EQ(field(0x70), 0u);
    EXPECT_EQ(field(0xC8), 1u);
    EXPECT_EQ(field(MissionScript::ending), 0u) << "no loss without the mode byte";
}

TEST_F(Section27Pilots, ModeLosesAtOnceOnAPilotLost) {
    mode();
    write_f32(0x801FD1C8, 6.0f);
    walk_in();
    destroy(pilot(1));
    frame(3.0f);
    EXPECT_EQ(field(0xDC), 1u);
    EXPECT_EQ(field(MissionScript::failed), 1u);
    EXPECT_EQ(msg(), 418u);
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), 9.0f);
    // The pick-up unit went to pilot 1 in frame 2.
    destroy(pilot(2));
    frame(4.0f);
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), 9.0f) << "decided once";
}

struct ResultCase {
    std::vector<int> picked; // pilots 1..3
    uint32_t flag, message, timers;
};

TEST_F(Section27, PickUpResultsAsATable) {
    const ResultCase cases[] = {
        {{1, 2, 3}, 0x78, 534, 0x801FD1F4}, {{1, 2}, 0x7C, 535, 0x801FD200}, {{1, 3}, 0x7C, 535, 0x801FD200},
        {{2, 3}, 0x7C, 535, 0x801FD200},    {{2}, 0x80, 536, 0x801FD20C},    {{3}, 0x80, 536, 0x801FD20C},
    };
    for (const ResultCase& c : cases) {
        fresh();
        level();
        data_words({0x801FD1F4, 0x801FD1F8, 0x801FD1FC, 0x801FD200, 0x801FD204, 0x801FD208, 0x801FD20C, 0x801FD210,
                    0x801FD214},
                   10.0f, 10.0f);
        start();
        write_u32(m + 0x4C, 1);
        write_u32(m + 0x118, 1); // keep S27 out
        for (int i : c.picked) {
            write_u32(m + 0x6C + 4 * (i - 1), 1);
            write_u32(m + 0xB8 + 4 * (i - 1), 1);
        }
        clear_log();
        frame(2.0f);
        EXPECT_EQ(events({"message"}), Strings{text("message", {c.message})}) << c.message;
        EXPECT_EQ(field(c.flag), 1u);
        EXPECT_EQ(field(0xD0), 1u);
        const float t0 = read_f32(c.timers), t1 = read_f32(c.timers + 4), t2 = read_f32(c.timers + 8);
        EXPECT_F32_BITS(T(0x37C), static_cast<float>(2.0f + t0));
        EXPECT_F32_BITS(T(0x3B8), static_cast<float>(2.0f + t0));
        EXPECT_F32_BITS(T(0x3B0), static_cast<float>(2.0f + t1));
        EXPECT_F32_BITS(T(0x3B4), static_cast<float>(2.0f + t2));
        clear_log();
        frame(3.0f);
        EXPECT_TRUE(events({"message"}).empty()) << "announced once";
    }
    // A pilot still waiting for its pick-up: no result yet.
    fresh();
    level();
    start();
    write_u32(m + 0x4C, 1);
    for (uint32_t i = 0; i < 3; ++i) write_u32(m + 0x6C + 4 * i, 1);
    for (uint32_t i = 0; i < 2; ++i) write_u32(m + 0xB8 + 4 * i, 1);
    write_f32(m + 0x35C, 100.0f);
    frame(2.0f);
    EXPECT_EQ(field(0xD0), 0u);
    // No pilot picked: no result; the ending decides.
    fresh();
    level();
    start();
    write_u32(m + 0x4C, 1);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(field(0xD0), 0u);
    EXPECT_EQ(events({"message"}), Strings{text("message", {541})});
}

TEST_F(Section27Pilots, HeadCountWithNoTeam2NearRemovesTheWalkingPilots) {
    for (bool variant : {false, true}) {
        fresh();
        write_u8(mission_area::variant, variant ? 1 : 0);
        write_f32(0x801FD1D4, 0.5f); // pilot 1 picked up soon after its arrival
        write_f32(0x801FD1D8, 0.5f); // the count soon after
        walk_in();
        to_pickup(0);
        frame(3.0f); // arrival
        frame(4.0f); // pick-up
        ASSERT_EQ(field(0xB8), 1u);
        const uint32_t p2 = field(0x4D8), p3 = field(0x4DC);
        clear_log();
        frame(5.0f); // the count
        EXPECT_TRUE(same_events(events({"count_near", "remove"}),
                                {text("count_near", {h(34), r200, 2, 0}), text("remove", {p2}), text("remove", {p3})}));
        EXPECT_EQ(field(0x6D8), 0u);
        clear_log();
        frame(6.0f);
        EXPECT_EQ(field(0xC8), 1u);
        EXPECT_EQ(field(0xCC), 1u);
        if (variant) {
            EXPECT_EQ(msg(), 418u);
            EXPECT_EQ(field(MissionScript::failed), 1u);
        } else {
            EXPECT_EQ(field(MissionScript::ending), 0u);
            EXPECT_EQ(events({"message"}), Strings{text("message", {536})}) << "one pilot picked up";
        }
    }
    // A team-2 object within 200.0: counted, nothing removed.
    fresh();
    write_f32(0x801FD1D4, 0.5f);
    write_f32(0x801FD1D8, 0.5f);
    walk_in();
    to_pickup(0);
    unit(1, 2, read_f32(labelled[34] + GameObj::position) + 200.0f, 0);
    unit(1, 2, read_f32(labelled[34] + GameObj::position) - 150.0f, 0);
    frame(3.0f);
    frame(4.0f);
    clear_log();
    frame(5.0f);
    EXPECT_TRUE(events({"remove"}).empty());
    EXPECT_EQ(field(0x6D8), 2u);
}

TEST_F(Section27, Message540AlsoWithAnObjectGone) {
    write_f32(0x801FD1A8, 0.5f); // the first shot ends in frame 2
    write_f32(0x801FD1B0, 1.0e6f);
    for (int gone : {0, 34, 12}) {
        fresh();
        level({35});
        start();
        if (gone != 0) destroy(labelled[static_cast<uint16_t>(gone)]);
        clear_log();
        frame(2.0f);
        EXPECT_EQ(field(0x54), 1u);
        EXPECT_EQ(field(0x114), 1u);
        EXPECT_EQ(std::count(log.begin(), log.end(), text("message", {540})), gone != 0 ? 1 : 0) << gone;
    }
}

TEST_F(Section27, NoAlertByDamageOnceTheFirstCinematicHasStarted) {
    write_f32(0x801FD190, 0.5f);
    for (bool started : {false, true}) {
        fresh();
        level(started ? std::vector<uint16_t>{35} : std::vector<uint16_t>{});
        start();
        write_f32(labelled[61] + GameObj::hp_ratio, 0.25f);
        clear_log();
        frame(2.0f);
        EXPECT_EQ(field(0xF8), started ? 0u : 1u) << started;
        EXPECT_EQ(events({"spawn"}).size(), started ? 0u : 1u) << started;
    }
}

struct ProduceCase {
    const char* name;
    bool b_alive;
    uint32_t made405;
    bool b_ready, a_ready;
    int32_t scrap;
    uint16_t builder, cls; // 0: nothing
};

TEST_F(Section27, ModeProductionTurnsToBuilderAOnlyOnceBIsGoneOrHasOrderedTwo) {
    const ProduceCase cases[] = {
        {"B first", true, 0, true, true, 20, 65, 405},
        {"B's second", true, 1, true, true, 20, 65, 405},
        {"B done: A", true, 2, true, true, 20, 64, 381},
        {"B gone: A", false, 0, true, true, 20, 64, 381},
        {"B not ready: nobody", true, 1, false, true, 20, 0, 0},
        {"B short of scrap: nobody", true, 0, true, true, 7, 0, 0},
        {"A builds with 6", false, 0, true, true, 6, 64, 381},
        {"A short with 5", false, 0, true, true, 5, 0, 0},
    };
    for (const ProduceCase& c : cases) {
        fresh();
        mode();
        level();
        start();
        write_u32(m + 0xE0, 1);
        write_u32(m + 0x6E8, c.made405);
        if (!c.b_alive) destroy(labelled[65]);
        slot28[labelled[65]] = c.b_ready ? 1 : 0;
        slot28[labelled[64]] = c.a_ready ? 1 : 0;
        team(1, c.scrap, 100, 3, 20);
        clear_log();
        frame(2.0f);
        const Strings b = events({"build"});
        if (c.builder == 0) {
            EXPECT_TRUE(b.empty()) << c.name;
        } else {
            EXPECT_EQ(b, Strings{text("build", {h(c.builder), c.cls, 1})}) << c.name;
            EXPECT_EQ(field(c.builder == 65 ? 0x6E8 : 0x6EC), (c.builder == 65 ? c.made405 : 0) + 1) << c.name;
        }
    }
    // Producing already: B waits for its unit, and A gets nothing meanwhile.
    fresh();
    mode();
    level();
    start();
    write_u32(m + 0xE0, 1);
    slot28[labelled[65]] = 1;
    slot28[labelled[64]] = 1;
    team(1, 50, 100, 3, 20);
    write_u32(labelled[65] + GameObj::building, 0x80500000);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(events({"build"}).empty());
    // Set up, and slot 28 answering other than 1: not busy.
    write_u32(labelled[65] + GameObj::set_up, 1);
    slot28[labelled[65]] = 2;
    frame(3.0f);
    EXPECT_EQ(events({"build"}), Strings{text("build", {h(65), 405, 1})});
}

// ---- Captures, reinforcements and factory ----

// After the pick-up result: the pick-up unit near both builders and the site.
class Section27Captures : public Section27 {
protected:
    void SetUp() override {
        Section27::SetUp();
        for (uint32_t a : {0x801FD224u, 0x801FD244u, 0x801FD264u}) write_f32(a, 1.0e9f);
        data_words({0x801FD22C, 0x801FD230, 0x801FD234, 0x801FD238, 0x801FD23C}, 0.5f, 0.01f);
        data_words({0x801FD24C, 0x801FD250, 0x801FD254, 0x801FD258, 0x801FD25C}, 0.6f, 0.01f);
        data_words({0x801FD26C, 0x801FD270, 0x801FD274, 0x801FD278, 0x801FD27C}, 0.7f, 0.01f);
        write_f32(0x801FD228, 5.0f);
        write_f32(0x801FD248, 6.0f);
        write_f32(0x801FD268, 7.0f);
    }
    void result(uint32_t flag) {
        level();
        start();
        team(1, 0, 100, 3, 20);
        for (uint32_t off : {0xD0u, 0x118u, 0x1ACu}) write_u32(m + off, 1);
        write_u32(m + flag, 1);
        for (uint32_t off : {0x3B0u, 0x3B4u, 0x3B8u}) write_f32(m + off, 1.0e6f);
    }
    void due(uint32_t timer) { write_f32(m + timer, 0.0f); }
};

struct BudgetCase {
    uint32_t result;                    // +0x78, +0x7C or +0x80
    std::vector<uint32_t> set_before;   // budget flags already used
    uint32_t flag;                      // set by the run, 0 none
    uint32_t rule;                      // 0..4
};

TEST_F(Section27Captures, PilotBudgetAsATable) {
    const BudgetCase cases[] = {
        {0x78, {}, 0xD4, 0},          {0x78, {0xD4}, 0xD8, 3}, {0x78, {0xD4, 0xD8}, 0x84, 4},
        {0x7C, {}, 0xD8, 1},          {0x7C, {0xD8}, 0x84, 4}, {0x80, {}, 0x84, 2},
        {0x80, {0x84}, 0, 0},         {0x78, {0xD4, 0xD8, 0x84}, 0, 0},
    };
    struct Which {
        uint32_t cine, timer, recheck, delays;
        uint16_t builder; // 0: the third run
    };
    const Which runs[3] = {{0x38, 0x3B0, 0x801FD228, 0x801FD22C, 64},
                           {0x8C, 0x3B4, 0x801FD248, 0x801FD24C, 65},
                           {0xA0, 0x3B8, 0x801FD268, 0x801FD26C, 0}};
    for (const Which& r : runs)
        for (const BudgetCase& c : cases) {
            fresh();
            result(c.result);
            for (uint32_t off : c.set_before) write_u32(m + off, 1);
            if (r.builder == 0) write_u32(m + 0x9C, 1), write_u32(m + 0xB4, 1);
            due(r.timer);
            clear_log();
            frame(2.0f);
            const std::string tag = std::to_string(r.cine) + "/" + std::to_string(c.flag) + "/" + std::to_string(c.rule);
            EXPECT_F32_BITS(T(r.timer), static_cast<float>(2.0f + read_f32(r.recheck))) << tag;
            if (r.builder != 0) {
                EXPECT_EQ(events({"unhighlight"}), Strings{text("unhighlight", {h(r.builder)})}) << tag;
            }
            if (c.flag == 0) {
                EXPECT_EQ(field(r.cine), 0u) << tag;
                EXPECT_TRUE(events({"cine_start", "order2"}).empty()) << tag;
                continue;
            }
            EXPECT_EQ(field(r.cine), 1u) << tag;
            EXPECT_EQ(field(c.flag), 1u) << tag;
            EXPECT_TRUE(same_events(events({"cine_start", "order2"}), {text("cine_start", {}), text("order2", {h(34), 0})}))
                << tag;
            EXPECT_F32_BITS(T(0x340), static_cast<float>(2.0f + read_f32(r.delays + 4 * c.rule))) << tag;
        }
}

TEST_F(Section27Captures, WithOnePilotOnlyTheFirstRunIsMade) {
    result(0x80);
    due(0x3B4);
    frame(2.0f);
    EXPECT_EQ(field(0x8C), 1u) << "B's run";
    EXPECT_EQ(field(0x84), 1u);
    due(0x3B0);
    clear_log();
    frame(2.5f);
    EXPECT_EQ(field(0x38), 0u);
    EXPECT_EQ(events({"unhighlight"}), Strings{text("unhighlight", {h(64)})});
    EXPECT_F32_BITS(T(0x3B0), 7.5f);
    EXPECT_TRUE(events({"cine_start"}).empty());
    write_u32(m + 0x9C, 1); // as if B were captured
    write_u32(m + 0xB4, 1);
    due(0x3B8);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(field(0xA0), 0u);
    EXPECT_F32_BITS(T(0x3B8), 10.0f);
    EXPECT_TRUE(events({"cine_start"}).empty());
}

TEST_F(Section27Captures, CaptureOfBuilderACompletesWhenThePilotIsGone) {
    for (bool skip : {false, true}) {
        fresh();
        result(0x78);
        due(0x3B0);
        frame(2.0f); // run starts, pilot at 2.5
        EXPECT_EQ(events({"shot_of"}).back(),
                  text("shot_of", {h(64), static_cast<uint32_t>(-4000), 1000, 2000, h(64)}));
        clear_log();
        frame(3.0f);
        const uint32_t pilot = field(0x570);
        ASSERT_NE(pilot, 0u);
        EXPECT_TRUE(same_events(events({"spawn_at", "order3s", "add_pilots"}),
                                {text("spawn_at", {369, 1, h(34)}), text("order3s", {pilot, h(64), 1}),
                                 text("add_pilots", {1, static_cast<uint32_t>(-1)})}));
        if (skip) cinematic_over = true;
        else kill(g_of(pilot));
        clear_log();
        frame(4.0f);
        const uint32_t temp = field(0x464), now_a = field(0x46C);
        ASSERT_NE(temp, 0u);
        ASSERT_NE(now_a, h(64));
        Strings want = {text("cine_end", {})};
        if (skip) want.push_back(text("remove", {pilot}));
        for (const std::string& s :
             {text("spawn_at", {390, 0, h(64)}), text("orderF", {temp, 1}), text("remove", {h(64)}),
              text("spawn_at", {400, 1, temp}), text("remove", {temp}), text("clear_objectives", {}),
              text("objective", {521, W}), text("message", {557}), text("add_scrap", {1, 20}), text("empty", {29}),
              text("shown", {h(58), 2}), text("shown", {h(22), 2}), text("shown", {now_a, 2})})
            want.push_back(s);
        EXPECT_TRUE(same_events(events({"cine_end", "remove", "spawn_at", "orderF", "clear_objectives", "objective",
                                        "message", "add_scrap", "empty", "shown"}),
                                want))
            << skip;
        EXPECT_EQ(field(0x40), 1u);
        EXPECT_EQ(read_u16(read_u32(g_of(now_a) + GameObj::class_info) + ObjClassInfo::class_id), 400u);
        EXPECT_EQ(read_u32(g_of(now_a) + GameObj::team), 1u);
        cinematic_over = false;
    }
}

TEST_F(Section27Captures, BuilderAGoneBeforeItsPilot) {
    result(0x78);
    due(0x3B0);
    frame(2.0f);
    destroy(labelled[64]);
    clear_log();
    frame(3.0f);
    const uint32_t pilot = field(0x570);
    EXPECT_NE(pilot, 0u) << "sent all the same";
    EXPECT_EQ(events({"order3s"}), Strings{text("order3s", {pilot, h(64), 1})});
    kill(g_of(pilot));
    clear_log();
    frame(4.0f);
    EXPECT_EQ(field(0x40), 1u);
    EXPECT_EQ(field(0x46C), 0u) << "no replacement";
    EXPECT_EQ(events({"cine_end"}).size(), 1u);
    EXPECT_EQ(events({"message"}), Strings{text("message", {557})});
}

TEST_F(Section27Captures, BuilderBGoneBeforeItsPilotStillEndsTheCinematic) {
    result(0x78);
    due(0x3B4);
    frame(2.0f); // pilot at 2.6
    EXPECT_EQ(events({"shot_of"}).back(),
              text("shot_of", {h(65), static_cast<uint32_t>(-3000), 1000, 4000, h(65)}));
    destroy(labelled[65]);
    clear_log();
    frame(3.0f);
    const uint32_t pilot = field(0x570);
    ASSERT_NE(pilot, 0u) << "sent all the same";
    EXPECT_EQ(field(0x94), 1u);
    clear_log();
    frame(4.0f);
    EXPECT_EQ(field(0x9C), 0u) << "the pilot still stands";
    cinematic_over = true;
    clear_log();
    frame(5.0f);
    EXPECT_EQ(field(0x9C), 1u);
    EXPECT_EQ(field(0x470), 0u) << "no replacement";
    EXPECT_EQ(events({"cine_end"}).size(), 1u);
    EXPECT_TRUE(same_events(events({"highlight", "message", "objective"}),
                            {text("highlight", {h(15)}), text("message", {544}), text("objective", {516, G}),
                             text("objective", {514, W}), text("objective", {517, G}), text("objective", {518, W})}));
    EXPECT_EQ(field(0xB4), 1u);
}

TEST_F(Section27Captures, CaptureOfBuilderBReplacesIt) {
    result(0x78);
    due(0x3B4);
    write_u32(m + 0x104, 1);
    write_u32(m + 0x40, 1); // A captured before
    frame(2.0f);
    frame(3.0f);
    const uint32_t pilot = field(0x570);
    kill(g_of(pilot));
    clear_log();
    frame(4.0f);
    const uint32_t temp = field(0x464), now_b = field(0x470);
    EXPECT_TRUE(same_events(events({"spawn_at", "orderF", "remove", "add_scrap", "cine_end", "message", "objective"}),
                            {text("spawn_at", {390, 0, h(65)}), text("orderF", {temp, 1}), text("remove", {h(65)}),
                             text("spawn_at", {392, 1, temp}), text("remove", {temp}), text("add_scrap", {1, 20}),
                             text("cine_end", {}), text("message", {539})}));
    EXPECT_EQ(read_u16(read_u32(g_of(now_b) + GameObj::class_info) + ObjClassInfo::class_id), 392u);
}

TEST_F(Section27Captures, A393ObjectAfterCaptureALocksOutCaptureB) {
    for (int c = 0; c < 3; ++c) {
        fresh();
        result(0x78);
        if (c != 1) write_u32(m + 0x40, 1); // A captured
        if (c == 2) destroy(labelled[65]);
        hand(unit(393));
        frame(2.0f);
        EXPECT_EQ(field(0x190), c == 0 ? 1u : 0u) << c;
        due(0x3B4);
        clear_log();
        frame(3.0f);
        if (c == 0) {
            EXPECT_TRUE(events({"unhighlight", "cine_start", "shot_of"}).empty());
            EXPECT_EQ(field(0x8C), 0u);
        } else if (c == 1) {
            EXPECT_EQ(field(0x190), 0u) << "no lock-out before A's capture";
            EXPECT_EQ(field(0x8C), 1u);
        } else {
            EXPECT_EQ(field(0x56C), 0u) << "not filed without builder B";
        }
    }
}

TEST_F(Section27Captures, ThirdRunAlongPath24) {
    result(0x78);
    write_u32(m + 0xD4, 1);
    write_u32(m + 0xD8, 1);
    write_u32(m + 0x9C, 1);
    write_u32(m + 0xB4, 1);
    write_u32(m + 0x40, 1);
    due(0x3B8);
    frame(2.0f);
    EXPECT_EQ(events({"shot_of"}).back(), text("shot_of", {h(15), 1000, 1000, 8000, h(15)}));
    frame(3.0f);
    const uint32_t pilot = field(0x570);
    EXPECT_EQ(events({"order3c"}).back(), text("order3c", {pilot, 24, 1}));
    kill(g_of(pilot));
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(same_events(events({"objective", "cine_end", "message"}),
                            {text("objective", {521, W}), text("objective", {517, G}), text("objective", {519, G}),
                             text("cine_end", {}), text("message", {537})}));
    EXPECT_EQ(field(0xB0), 1u);
}

TEST_F(Section27Captures, RallyOnlyWithLabel51) {
    for (bool l51 : {true, false}) {
        fresh();
        result(0x78);
        uint32_t u[6];
        const uint32_t offs[6] = {0x48C, 0x490, 0x530, 0x534, 0x50C, 0x510};
        for (uint32_t i = 0; i < 6; ++i) write_u32(m + offs[i], u[i] = unit(1, 2));
        if (!l51) destroy(labelled[51]);
        write_u32(m + 0x104, 1);
        write_u32(m + 0x10C, 1); // path 14 done
        clear_log();
        frame(2.0f);
        Strings want;
        if (l51)
            want = {text("order3to", {u[0], h(51), 1}), text("order3to", {u[1], h(51), 1}),
                    text("order3", {u[2], 15, 1}),      text("order3", {u[3], 16, 1}),
                    text("order3to", {u[4], h(51), 0}), text("order3to", {u[5], h(51), 0})};
        for (const std::string& s : {text("empty", {30}), text("shown", {h(58), 2}), text("shown", {h(22), 2}),
                                     text("shown", {h(64), 2}), text("orderF", {h(60), 1})})
            want.push_back(s);
        EXPECT_TRUE(same_events(events({"order3to", "order3", "empty", "shown", "orderF"}), want)) << l51;
        EXPECT_EQ(field(0x120), 1u);
    }
}

TEST_F(Section27, NewFactoryDoesNotWaitForTheFirst) {
    write_f32(0x801FD2B8, 0.5f);
    write_f32(0x801FD2BC, 1.0e9f);
    level();
    start();
    const uint32_t nf = field(0x540);
    EXPECT_NE(nf, h(60));
    EXPECT_EQ(field(0x15C), 1u);
    EXPECT_EQ(field(0x158), 0u);
    EXPECT_TRUE(same_events(events({"spawn", "orderF", "build", "remove"}),
                            {text("orderF", {h(65), 1}), text("orderF", {h(60), 1}), text("orderF", {h(63), 1}),
                             text("orderF", {h(62), 1}), text("build", {h(60), 17, 1}), text("spawn", {65, 2, 21}),
                             text("orderF", {nf, 1}), text("build", {nf, 3, 1})}));
    EXPECT_NE(mission_test::resolved(h(60)), 0u) << "the first factory stands";
}

TEST_F(Section27, NewFactoryLoopsReArmWhenTheLatestUnitIsFiled) {
    write_f32(0x801FD2B0, 0.5f);
    level({10});
    start();
    write_u32(mission() + 0x15C, 1);
    const uint32_t fac = field(0x540);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(events({"build", "order8"}), Strings{text("build", {fac, 21, 1})});
    clear_log();
    frame(3.0f);
    EXPECT_EQ(events({"build", "order8"}), Strings{text("order8", {fac, 23, 1})});
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(events({"build", "order8"}).empty()) << "waiting for the unit";
    // The factory's unit is filed: the loop re-arms and waits while it stands.
    const uint32_t u21 = unit(21, 2);
    hand(u21);
    EXPECT_EQ(field(0x4B0), u21);
    frame(5.0f);
    EXPECT_EQ(field(0x170), 0u);
    EXPECT_EQ(field(0x178), 0u);
    clear_log();
    frame(6.0f);
    EXPECT_TRUE(events({"build"}).empty());
    kill(g_of(u21));
    clear_log();
    frame(7.0f);
    EXPECT_EQ(events({"build"}), Strings{text("build", {fac, 21, 1})});
    // The class-17 loop waits for the class-21 loop.
    kill(labelled[67]);
    clear_log();
    frame(8.0f);
    EXPECT_TRUE(events({"build"}).empty());
    frame(8.5f); // order 8 along 23
    hand(unit(21, 2));
    frame(9.0f); // re-armed: class 17 next
    EXPECT_EQ(events({"build"}), Strings{text("build", {fac, 17, 1})});
}

} // namespace
