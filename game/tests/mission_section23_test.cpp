// The section-23 mission: init and script (time limit, first wave, strike pair, phase 2).
#include <cmath>
#include <limits>

#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;
using Events = std::vector<std::string>;

class Section23 : public MissionWorld {
protected:
    std::map<uint16_t, uint32_t> labelled;
    uint32_t m = 0, player = 0;

    void SetUp() override { fresh(false, true); }
    void fresh(bool mode, bool with_label4) {
        reset_world();
        slot28.clear();
        labelled.clear();
        load_section(23);
        next_slot = 40;
        for (uint32_t a = 0x801FD158; a <= 0x801FD1BC; a += 4) write_f32(a, 0.0f);
        for (uint32_t a : {0x801FD160u, 0x801FD164u, 0x801FD168u, 0x801FD16Cu, 0x801FD170u, 0x801FD174u})
            write_f32(a, 1.0e9f);
        write_f32(0x8011F210, 3.0e6f);
        write_f32(0x8011F214, 3.0e6f);
        write_u8(mission_area::variant, mode ? 1 : 0);
        uint32_t k = 1;
        for (uint16_t l : {4, 0x14, 0x12, 0x15, 0x13, 0x22, 0x11}) {
            if (l == 4 && !with_label4) continue;
            labelled[l] = place(k, l, 1, 1000.0f * k, 0);
            ++k;
        }
        player = place(30, 0, 1, -50000.0f, 0);
        set_player(player);
    }
    void start() {
        m = create_mission();
        frame(1.0f);
    }
    uint32_t h(uint16_t label) { return handle(labelled.at(label)); }
    uint32_t g_of(uint32_t hd) { return mission_obj::slot_address(hd & 0x1FF); }
    size_t count(const std::string& s) { return static_cast<size_t>(std::count(log.begin(), log.end(), s)); }
};

TEST_F(Section23, InitValues) {
    data_words({0x801FD158, 0x801FD15C}, 5.0f);
    dirty_heap = true;
    m = create_mission();
    EXPECT_F32_BITS(field_f32(0x108), 5.0f);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_F32_BITS(field_f32(0x10C + 4 * i), 6.0f);
    EXPECT_EQ(field(0x25C), 0x4E700000u);
    EXPECT_EQ(field(0x260), 0xA4000000u);
    EXPECT_EQ(field(0x264), 0x540BE400u);
    for (uint32_t off : {0x34u, 0x98u, 0x118u, 0x130u, 0x15Cu, 0x1B4u, 0x1B8u, 0x1BCu, 0x1C0u, 0x268u, 0x270u})
        EXPECT_EQ(field(off), 0u) << off;
}

struct WholeCase {
    float delay;
    uint32_t want;
};

TEST_F(Section23, WholeTimeTruncatesAndComparesAfterConversionBack) {
    // Start time 1: 1 + 1.9 = 2.9, 1 - 3.9 = -2.9 in single steps.
    const WholeCase cases[] = {{1.9f, 2u},
                               {-3.9f, static_cast<uint32_t>(-2)},
                               {std::numeric_limits<float>::quiet_NaN(), 0x80000000u},
                               {3.0e9f, 0x80000000u},
                               {-3.0e9f, 0x80000000u}};
    for (const WholeCase& c : cases) {
        fresh(false, true);
        write_f32(0x801FD164, c.delay);
        start();
        EXPECT_EQ(field(0x264), c.want) << c.delay;
    }
    // A due time of 2 (from 2.9): due at 2.5, not at 2.0.
    fresh(false, true);
    write_f32(0x801FD164, 1.9f);
    write_f32(0x801FD180, 1.0e9f);
    start();
    set_field(0x68, 1);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
    frame(2.5f);
    EXPECT_EQ(events({"spawn"}).size(), 5u);
    // The next due time: whole(2.5 + 1e9) as the console rounds and truncates.
    EXPECT_EQ(field(0x264), static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(2.5f + 1.0e9f))));
    // The most negative word is due at once.
    fresh(false, true);
    write_f32(0x801FD164, std::numeric_limits<float>::quiet_NaN());
    start();
    set_field(0x68, 1);
    clear_log();
    frame(1.0f);
    EXPECT_EQ(events({"spawn"}).size(), 5u);
}

TEST_F(Section23, BothStrikeSpotsInOneCheckKeepTheSecondPair) {
    write_f32(0x801FD174, 0.0f); // first check after 1
    write_f32(0x801FD1A0, 100.0f);
    write_f32(0x801FD1A4, 100.0f);
    write_f32(0x801FD1A8, 7.0f);
    path_distance[{0x2F, 0}] = 5.0f;
    path_distance[{0x31, 0}] = 5.0f;
    start();
    EXPECT_TRUE(events({"spawn"}).empty());
    clear_log();
    frame(2.0f);
    const auto spawned = events({"spawn"});
    ASSERT_EQ(spawned.size(), 4u);
    const uint32_t a1 = 40 | (0x500u << 9), a2 = 41 | (0x501u << 9), b1 = 42 | (0x502u << 9), b2 = 43 | (0x503u << 9);
    EXPECT_TRUE(same_events(events({"spawn", "message", "order3", "ctrl_flag"}),
                            {text("spawn", {0xA8, 2, 0x30}), text("spawn", {0xA8, 2, 0x30}), text("message", {0x21D}),
                             text("order3", {a1, 0x33, 1}), text("order3", {a2, 0x33, 1}), text("ctrl_flag", {a1, 0}),
                             text("ctrl_flag", {a2, 0}), text("spawn", {0xA8, 2, 0x32}), text("spawn", {0xA8, 2, 0x32}),
                             text("message", {0x21D}), text("order3", {b1, 0x34, 1}), text("order3", {b2, 0x34, 1}),
                             text("ctrl_flag", {b1, 0}), text("ctrl_flag", {b2, 0})}));
    EXPECT_EQ(field(0x1A8), b1);
    EXPECT_EQ(field(0x1AC), b2);
    EXPECT_EQ(field(0x98), 1u);
    EXPECT_EQ(field(0x25C), 9u); // whole(2 + 7)
    clear_log();
    frame(20.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
}

TEST_F(Section23, WaveUpkeepRenewsOrCreatesByTeamTwoSurvivors) {
    write_f32(0x801FD164, 0.0f);
    write_f32(0x801FD17C, 100.0f);
    path_distance[{0x2E, 0}] = 5.0f;
    start();
    std::vector<uint32_t> wave;
    for (uint32_t i = 0; i < 5; ++i) wave.push_back(field(0x130 + 4 * i));
    Events want = {text("message", {0x212})};
    for (uint32_t cls : {0x79u, 0x79u, 0x79u, 0x48u, 0x48u}) want.push_back(text("spawn", {cls, 2, 3}));
    for (uint32_t hd : wave) want.push_back(text("order4", {hd, handle(player), 1}));
    want.push_back(text("message", {0x21B}));
    EXPECT_TRUE(same_events(events({"spawn", "order4", "message"}), want));
    // One alive on team 2: orders, nothing created.
    for (uint32_t i = 1; i < 5; ++i) destroy(g_of(wave[i]));
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"spawn", "order4"}), {text("order4", {wave[0], handle(player), 1})}));
    // Alive but on team 1: its order, and all five again.
    write_u32(g_of(wave[0]) + GameObj::team, 1);
    clear_log();
    frame(3.0f);
    const auto ev = events({"spawn", "order4"});
    ASSERT_EQ(ev.size(), 6u);
    EXPECT_EQ(ev[0], text("order4", {wave[0], handle(player), 1}));
    for (uint32_t i = 1; i < 6; ++i) EXPECT_EQ(ev[i].rfind("spawn", 0), 0u);
    // None alive: five created, no orders.
    for (uint32_t i = 0; i < 5; ++i) destroy(g_of(field(0x130 + 4 * i)));
    destroy(g_of(wave[0]));
    clear_log();
    frame(4.0f);
    EXPECT_EQ(events({"spawn"}).size(), 5u);
    EXPECT_TRUE(events({"order4"}).empty());
}

TEST_F(Section23, MissingLabel4StartsPhaseTwoAtOnceAndEndsTheOpeningRules) {
    for (bool with4 : {true, false}) {
        fresh(false, with4);
        for (uint32_t a : {0x801FD160u, 0x801FD168u, 0x801FD16Cu, 0x801FD170u}) write_f32(a, 0.0f);
        write_f32(0x801FD19C, 100.0f); // path 8
        write_f32(0x801FD194, 100.0f); // exit
        path_distance[{8, 0}] = 5.0f;
        path_distance[{5, 0}] = 5.0f;
        box_idle = false;
        start();
        if (!with4) {
            EXPECT_EQ(field(0x6C), 1u);
            EXPECT_TRUE(same_events(events({"highlight", "spawn", "order3"}),
                                    {text("highlight", {h(0x22)}), text("spawn", {0x79, 2, 3}), text("spawn", {0x48, 2, 3}),
                                     text("spawn", {0x48, 2, 3}), text("spawn", {0x79, 2, 3}),
                                     text("order3", {field(0x160), 2, 1}), text("order3", {field(0x164), 1, 1}),
                                     text("order3", {field(0x168), 4, 1}), text("order3", {field(0x16C), 7, 1})}));
        }
        frame(2.0f);
        frame(3.0f);
        for (uint32_t id : {0x215u, 0x217u, 0x218u, 0x219u, 0x21Au})
            EXPECT_EQ(count(text("message", {id})), with4 ? 1u : 0u) << with4 << " " << id;
        EXPECT_EQ(count(text("message", {0x214})), with4 ? 0u : 1u) << with4;
        box_idle = true;
        frame(4.0f);
        EXPECT_EQ(read_u16(mission::result_message), with4 ? 0x194u : 0x195u) << with4;
        EXPECT_EQ(field(MissionScript::failed), with4 ? 1u : 0u);
    }
}

TEST_F(Section23, VariantFirstFrameWithAPlayerOnlyRecordsIt) {
    fresh(true, true);
    write_f32(0x801FD178, 100.0f);
    set_player(0);
    start();
    EXPECT_EQ(field(0x1C0), 0u);
    set_player(player);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(field(0x1C0), handle(player));
    EXPECT_TRUE(events({"order5"}).empty());
    clear_log();
    frame(3.0f); // escort_time still 0
    Events want;
    for (uint16_t l : {0x14, 0x12, 0x15, 0x13}) want.push_back(text("order5", {h(l), handle(player), 1}));
    EXPECT_TRUE(same_events(events({"order5"}), want));
    EXPECT_F32_BITS(field_f32(0x118), static_cast<float>(3.0f + 100.0f));
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(events({"order5"}).empty());
    // Without the mode byte: no squad orders, no target.
    fresh(false, true);
    start();
    frame(2.0f);
    frame(3.0f);
    EXPECT_TRUE(events({"order5", "target"}).empty());
}

TEST_F(Section23, SameTraceFromAPatternedHeap) {
    std::vector<Events> runs;
    for (bool dirty : {false, true}) {
        fresh(true, true);
        dirty_heap = dirty;
        write_f32(0x801FD164, 0.0f);
        write_f32(0x801FD17C, 100.0f);
        path_distance[{0x2E, 0}] = 5.0f;
        m = create_mission();
        for (float t : {1.0f, 2.0f, 3.0f}) frame(t);
        destroy(labelled[4]);
        for (float t : {4.0f, 5.0f}) frame(t);
        runs.push_back(take_calls());
    }
    EXPECT_TRUE(same_events(runs[1], runs[0]));
}

} // namespace
