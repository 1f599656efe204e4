// The section-26 mission: load override with its set-up, object-created override,
// script, and the two twins nothing calls.
#include <cmath>

#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;
using Events = std::vector<std::string>;

// Distance to a point of a registered route, the index clamped to the route as
// the interface does; other paths as the harness answers. Every query is noted.
std::vector<std::pair<uint32_t, int32_t>> g_asked;
void fake_path_distance(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t h = vesk::ld_u32(rdram, vesk::gc::reg_u32(ctx, vesk::reg::a0));
    const uint32_t path = vesk::gc::reg_u32(ctx, vesk::reg::a1);
    const int32_t point = static_cast<int32_t>(vesk::gc::reg_u32(ctx, vesk::reg::a2));
    g_asked.push_back({path, point});
    vesk::set_f32(ctx, 0, mission_test::route_point_distance(rdram, h, path, point));
}

class Section26 : public MissionWorld {
protected:
    std::map<uint16_t, uint32_t> labelled;
    uint32_t m = 0, player = 0;
    vesk::test::ScopedFunctionReplacement paths_{ovl1_func_801B385C, fake_path_distance};

    void SetUp() override { fresh(false); }
    void fresh(bool mode, std::set<uint16_t> missing = {}) {
        reset_world();
        slot28.clear();
        labelled.clear();
        g_asked.clear();
        routes.clear();
        route_order.clear();
        paths_used = 0;
        load_section(26);
        next_slot = 40;
        for (uint32_t a = 0x801FD158; a <= 0x801FD1C8; a += 4) write_f32(a, 0.0f);
        for (uint32_t a : {0x801FD158u, 0x801FD15Cu, 0x801FD170u, 0x801FD1C8u}) write_f32(a, 1.0e9f);
        for (uint32_t i = 0; i < 4; ++i) { // ambush delays large
            write_f32(0x801FD188 + 12 * i, 1.0e9f);
            write_f32(0x801FD18C + 12 * i, 1.0e9f);
        }
        write_f32(0x8011F210, 3.0e6f);
        write_f32(0x8011F214, 3.0e6f);
        write_u8(mission_area::variant, mode ? 1 : 0);
        team(1, 0, 1000, 0, 100);
        uint32_t k = 1;
        for (uint16_t l : {7, 8, 9, 17, 18, 25, 27, 28, 29, 30, 31, 32, 33}) {
            if (missing.count(l) == 0) labelled[l] = place(k, l, 1, 1000.0f * k, 0);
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
    uint32_t msg() { return read_u16(mission::result_message); }
    size_t count(const std::string& s) { return static_cast<size_t>(std::count(log.begin(), log.end(), s)); }
};

TEST_F(Section26, LoadSetsItsFieldsAndTheTwinTakesItsHookTimeElsewhere) {
    write_f32(0x801FD1C8, 5.0f);
    write_f32(0x801FD244, 6.0f);
    dirty_heap = true;
    m = create_mission();
    EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), 1u);
    EXPECT_EQ(events({"stream_check"}).size(), 1u) << "the base load";
    EXPECT_F32_BITS(field_f32(0xD8), 5.0f);
    EXPECT_EQ(field(0x70), 1u);
    EXPECT_EQ(field(0x74), 1u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(field(0x124 + 4 * i), h(static_cast<uint16_t>(29 + i)));
    for (uint32_t off : {0x34u, 0x6Cu, 0x78u, 0x80u, 0xDCu, 0x138u, 0x13Cu, 0x18Cu, 0x190u, 0x194u, 0x198u, 0xC8u, 0x130u})
        EXPECT_EQ(field(off), 0u) << off;
    std::vector<uint32_t> loaded;
    for (uint32_t off = 0x20; off < 0x1A0; off += 4) loaded.push_back(field(off));
    // The twin on a patterned copy: the same words, hook time from 0x801FD244, no base load.
    const uint32_t twin = 0x80480000;
    for (uint32_t off = 0; off < 0x1A8; off += 4) write_u32(twin + off, off < 0x1A0 ? 0 : pattern);
    clear_log();
    vesk::gc::call(rdram, &ctx, ovl25_func_801FE578, {twin});
    EXPECT_TRUE(events({"stream_check"}).empty());
    EXPECT_F32_BITS(read_f32(twin + 0xD8), 6.0f);
    for (uint32_t off = 0x20; off < 0x1A0; off += 4) {
        if (off != 0xD8) {
            EXPECT_EQ(read_u32(twin + off), loaded[(off - 0x20) / 4]) << off;
        }
    }
}

TEST_F(Section26, OverrideAndTwinFileTheServiceUnits) {
    struct Case {
        uint16_t cls;
        bool mode;
        uint32_t field, allowed;
    } cases[] = {{0x14E, true, 0x138, 0x74}, {0x164, true, 0x13C, 0x70}, {0x14E, false, 0, 0}, {0x50, true, 0, 0}};
    for (const Case& c : cases)
        for (bool twin : {false, true}) {
            fresh(c.mode);
            start();
            if (c.allowed != 0) set_field(c.allowed, 0);
            const uint32_t g = place(60, 0, 1, 0, 0, c.cls), hd = handle(g);
            clear_log();
            if (twin) vesk::gc::call(rdram, &ctx, ovl25_func_801FE4D0, {m, hd});
            else vesk::gc::call(rdram, &ctx, ovl25_func_801FE370, {m, g});
            EXPECT_EQ(events({"controller"}).size(), twin ? 0u : 1u);
            if (c.field == 0) {
                EXPECT_TRUE(events({"highlight"}).empty()) << c.cls << twin;
                continue;
            }
            EXPECT_EQ(field(c.field), hd) << c.cls << twin;
            EXPECT_EQ(field(c.allowed), 1u) << c.cls << twin;
            EXPECT_EQ(events({"highlight"}), Events{text("highlight", {hd})}) << c.cls << twin;
            // Taken while the first one lives: nothing.
            const uint32_t g2 = place(61, 0, 1, 0, 0, c.cls);
            clear_log();
            vesk::gc::call(rdram, &ctx, ovl25_func_801FE4D0, {m, handle(g2)});
            EXPECT_EQ(field(c.field), hd);
            EXPECT_TRUE(events({"highlight"}).empty());
        }
}

TEST_F(Section26, AmbushesStepFromTheOldTimeOrRestartFromNow) {
    for (uint32_t i = 0; i < 4; ++i) {
        path_distance[{9 + i, 0}] = 5.0f;
        write_f32(0x801FD184 + 12 * i, 100.0f);
        write_f32(0x801FD188 + 12 * i, 10.0f * (i + 1)); // after a spawn
        write_f32(0x801FD18C + 12 * i, 3.0f + i);        // without one
    }
    start(); // all four due from the first frame: their times are 0
    auto spawns_on = [&](uint32_t path) {
        size_t n = 0;
        for (const std::string& s : events({"spawn"}))
            if (s == text("spawn", {0xAF, 2, path}) || s == text("spawn", {0xB2, 2, path})) ++n;
        return n;
    };
    for (uint32_t p = 9; p <= 12; ++p) EXPECT_EQ(spawns_on(p), 3u) << p;
    EXPECT_F32_BITS(field_f32(0xC8), 10.0f);                              // 0 + 10
    EXPECT_F32_BITS(field_f32(0xCC), 20.0f);                              // 0 + 20
    EXPECT_F32_BITS(field_f32(0xD0), static_cast<float>(1.0f + 30.0f));  // now + 30
    EXPECT_F32_BITS(field_f32(0xD4), static_cast<float>(1.0f + 40.0f));  // now + 40
    clear_log();
    frame(12.5f); // late for path 9
    EXPECT_EQ(spawns_on(9), 3u);
    EXPECT_F32_BITS(field_f32(0xC8), 20.0f);
    clear_log();
    frame(33.0f); // late for 9, 10 and 11
    EXPECT_F32_BITS(field_f32(0xC8), 30.0f);
    EXPECT_F32_BITS(field_f32(0xCC), 40.0f);
    EXPECT_F32_BITS(field_f32(0xD0), static_cast<float>(33.0f + 30.0f));
    // The player away: each time restarts from now without a spawn.
    path_distance.clear();
    clear_log();
    frame(100.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_F32_BITS(field_f32(0xC8 + 4 * i), static_cast<float>(100.0f + (3.0f + i))) << i;
}

TEST_F(Section26, TheWinRearmsWhileTheTargetStaysDestroyed) {
    start();
    destroy(labelled[32]);
    box_idle = false;
    clear_log();
    frame(2.0f);
    EXPECT_EQ(events({"message"}), Events{text("message", {538})});
    EXPECT_EQ(field(MissionScript::ending), 0u);
    box_idle = true;
    frame(3.0f);
    EXPECT_EQ(msg(), 416u);
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), 3.0f);
    EXPECT_EQ(field(0x34), 0u);
    clear_log();
    destroy(labelled[7]); // the loss the script calls after the win changes nothing
    frame(4.0f);          // queued again; the win waits for it
    EXPECT_EQ(events({"message"}), Events{text("message", {538})});
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), 3.0f);
    EXPECT_EQ(field(0x38), 0u) << "not tested while the win waits";
    messages_shown();
    frame(5.0f); // won again, then the label-7 loss called
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), 5.0f);
    EXPECT_EQ(field(MissionScript::failed), 0u);
    EXPECT_EQ(msg(), 416u);
    EXPECT_EQ(field(0x38), 1u) << "the loss was called";
}

// The win is called first in the frame; the label-7 loss after it changes nothing.
TEST_F(Section26, TheWinDecidesTheFrameOfALabel7Loss) {
    write_f32(0x801FD1C0, 2.0f);
    start();
    destroy(labelled[32]);
    destroy(labelled[7]);
    frame(2.0f);
    messages_shown(); // 538 over
    frame(2.5f);
    EXPECT_EQ(msg(), 416u);
    EXPECT_EQ(field(MissionScript::failed), 0u);
    EXPECT_EQ(read_u8(Session::mission_result), 1u);
    EXPECT_F32_BITS(field_f32(MissionScript::end_time), 2.5f);
    // While the win waits, label 7 is not tested.
    fresh(false);
    start();
    destroy(labelled[32]);
    box_idle = false;
    frame(2.0f);
    destroy(labelled[7]);
    frame(3.0f);
    EXPECT_EQ(field(0x38), 0u);
    EXPECT_EQ(field(MissionScript::ending), 0u);
}

TEST_F(Section26, PathWarningUsesPointOneAndAOnePointPathItsOnlyPoint) {
    // Path 1 has two points, the player near point 0 only; path 2 has one point near the player.
    make_path(1, {{-50000.0f, 0.0f}, {90000.0f, 0.0f}});
    make_path(2, {{-50000.0f, 5.0f}});
    make_path(3, {{90000.0f, 0.0f}, {90000.0f, 0.0f}});
    write_f32(0x801FD16C, 100.0f);
    start();
    std::vector<std::pair<uint32_t, int32_t>> warning;
    for (auto q : g_asked)
        if (q.first <= 3) warning.push_back(q);
    EXPECT_EQ(warning, (std::vector<std::pair<uint32_t, int32_t>>{{1, 1}, {2, 1}}));
    EXPECT_EQ(count(text("message", {531})), 1u);
    frame(2.0f);
    EXPECT_EQ(count(text("message", {531})), 1u) << "once";
    // Only path 1, with the player at its point 0: no warning.
    fresh(false);
    make_path(1, {{-50000.0f, 0.0f}, {90000.0f, 0.0f}});
    write_f32(0x801FD16C, 100.0f);
    start();
    EXPECT_EQ(count(text("message", {531})), 0u);
}

TEST_F(Section26, ServiceUnitGoesWhereThePlayerIsAndCountsOnlyGivenOrders) {
    fresh(true);
    write_f32(0x801FD164, 0.5f);
    write_f32(player + GameObj::ammo_ratio, 0.25f);
    const uint32_t s33 = labelled[33];
    start(); // the request is raised; label 33 not ready yet
    EXPECT_EQ(field(0x194), 1u);
    EXPECT_TRUE(events({"point_order"}).empty());
    clear_log();
    frame(2.0f);
    EXPECT_EQ(field(0x194), 1u) << "no order, no count";
    slot28[s33] = 1;
    move(player, 123.0f, -45.0f);
    write_f32(player + GameObj::position + 4, 6.0f);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(events({"point_order"}),
              Events{text("point_order", {s33, 0xB, vesk::f32_to_bits(123.0f), vesk::f32_to_bits(6.0f),
                                          vesk::f32_to_bits(-45.0f), 0})});
    EXPECT_EQ(field(0x194), 0u);
    EXPECT_EQ(field(0x74), 0u);
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(events({"point_order"}).empty()) << "no new request until a new unit is filed";
}

TEST_F(Section26, MendsMissingObjectsSkipTheirOrders) {
    // No label-7 object: its bare order is skipped, label 33 still gets its own.
    fresh(true, {7});
    start();
    EXPECT_EQ(events({"bare_order"}), Events{text("bare_order", {labelled[33], 0x10})});
    fresh(true, {7, 33});
    start();
    EXPECT_TRUE(events({"bare_order"}).empty());
    // A player gone while a request waits: no order, the request stays.
    fresh(true);
    const uint32_t s33 = labelled[33];
    slot28[s33] = 1;
    start();
    set_field(0x198, 1);
    destroy(player);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(events({"point_order"}).empty());
    EXPECT_EQ(field(0x198), 1u);
    EXPECT_EQ(field(0x70), 1u);
}

TEST_F(Section26, SameTraceFromAPatternedHeap) {
    std::vector<Events> runs;
    for (bool dirty : {false, true}) {
        fresh(true);
        dirty_heap = dirty;
        for (uint32_t i = 0; i < 4; ++i) path_distance[{9 + i, 0}] = 5.0f;
        write_f32(0x801FD184, 100.0f);
        write_f32(0x801FD19C, 100.0f);
        m = create_mission();
        for (float t : {1.0f, 2.0f, 3.0f}) frame(t);
        destroy(labelled[32]);
        for (float t : {4.0f, 5.0f}) frame(t);
        runs.push_back(take_calls());
    }
    EXPECT_TRUE(same_events(runs[1], runs[0]));
}

} // namespace
