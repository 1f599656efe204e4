// The section-40 mission: cinematic, V and the two sites, waves, the builder.
#include "mission_world.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;

using mission_test::fake_lost;
using mission_test::fake_won;
void fake_slot14(uint8_t*, CpuContext* ctx) {
    mission_test::current().record(
        text("slot14", {vesk::gc::reg_u32(ctx, vesk::reg::a0), vesk::gc::reg_u32(ctx, vesk::reg::a1)}));
}
uint32_t bits(float v) { return vesk::f32_to_bits(v); }

constexpr uint32_t start_routine = 0x801FD218, override_fn = 0x801FE518, twin_fn = 0x801FE668;

class Section40 : public MissionWorld {
protected:
    vesk::test::ScopedFunctionReplacement lost_{ovl1_func_80131EF8, fake_lost};
    vesk::test::ScopedFunctionReplacement won_{ovl1_func_80131EC8, fake_won};
    uint32_t m = 0, v = 0, site_a = 0, site_b = 0, builder = 0, post2 = 0, post3 = 0, w_obj = 0, g_obj = 0;
    uint32_t player = 0;
    std::vector<uint32_t> guards;

    void SetUp() override { fresh(); }
    void fresh(bool byte = false, bool first_frame = true) {
        reset_world();
        load_section(40);
        vesk::add_function_address(object_slot_fn + 8 * 14, fake_slot14);
        write_f32(0x801FD158, 31.0f);
        write_f32(0x801FD15C, 32.0f);
        write_f32(0x801FD160, 5.0f);   // cinematic limit
        write_f32(0x801FD164, 0.5f);   // player ratio for a class-0x2E build
        write_f32(0x801FD168, 0.25f);  // player +0x184 for a class-0x17 build
        write_f32(0x801FD16C, 100.0f); // V at G: slot 14
        write_f32(0x801FD170, 100.0f); // site A reached (at most)
        write_f32(0x801FD178, 110.0f); // site B reached
        write_f32(0x801FD180, 120.0f); // player near W
        write_f32(0x801FD184, 130.0f); // site near G
        write_f32(0x801FD188, 40.0f);  // order 7 at site B
        write_f32(0x801FD18C, 50.0f);  // order 7 at site A
        write_f32(0x801FD190, 200.0f); // all at G
        write_u8(mission_area::variant, byte ? 1 : 0);
        write_u32(ObjPool::objective_count, 0);
        write_u32(0x801FB630, 0);
        cinematic_over = false;
        shots_done.clear();
        linked.clear();
        slot28.clear();
        team(1, 0, 100, 0, 10);
        v = place(1, 4, 1, 0.0f, 0.0f);
        site_a = place(2, 0x18, 1, 1000.0f, 0.0f);
        site_b = place(3, 0x19, 1, -1000.0f, 0.0f);
        builder = place(4, 0x0E, 1, 0.0f, 5000.0f);
        post2 = place(5, 2, 1, 5000.0f, 5000.0f);
        post3 = place(6, 3, 1, 6000.0f, 6000.0f);
        w_obj = place(7, 0x2B, 1, 0.0f, -3000.0f);
        g_obj = place(8, 0x17, 1, 0.0f, 3000.0f);
        guards.clear();
        const uint16_t labels[4] = {0x0C, 0x0D, 0x16, 0x1F};
        for (uint32_t i = 0; i < 4; ++i) guards.push_back(place(10 + i, labels[i], 1, 8000.0f, 1000.0f * static_cast<float>(i)));
        player = place(20, 0, 1, -5000.0f, -5000.0f);
        set_player(player);
        m = create_mission();
        if (first_frame) frame(1.0f);
    }
    // The script's calls, without the base update's frees.
    std::vector<std::string> script_calls() {
        std::vector<std::string> out;
        for (const std::string& s : log)
            if (s.rfind("free ", 0) != 0) out.push_back(s);
        return out;
    }
    std::vector<std::string> ends() { return events({"lost", "won"}); }
    std::vector<std::string> objectives() { return events({"clear_objectives", "objective"}); }
    static std::string obj_text(uint32_t id, uint32_t colour = 0xFFFFFF) { return text("objective", {id, colour}); }
    static std::string cleared() { return text("clear_objectives", {}); }
    // g at distance d along x from the object o.
    void beside(uint32_t g, uint32_t o, float d) {
        move(g, read_f32(o + GameObj::position) + d, read_f32(o + GameObj::position + 8));
    }
    // The shot ends on frame 2; the phase-1 objective shows in that frame.
    void past_cinematic() {
        shots_done.insert(6);
        frame(2.0f);
        shots_done.clear();
    }
    // Straight to the final phase: both sites reached, phase 1 over.
    void sites_done() {
        set_field(0x44, 0);
        set_field(0x3C, 1);
        set_field(0x40, 1);
    }
    void all_at_g() {
        beside(v, g_obj, 10.0f);
        beside(site_a, g_obj, 20.0f);
        beside(site_b, g_obj, -20.0f);
    }
    std::vector<uint32_t> spawned(uint32_t first, uint32_t n) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(obj(first + i));
        return out;
    }
};

TEST_F(Section40, StartRoutineSetsItsWordsOnly) {
    dirty_heap = true;
    fresh(false, false);
    for (uint32_t off = 0x34; off < 0x1D0; off += 4) write_u32(m + off, 0x77u);
    clear_log();
    vesk::gc::call(rdram, &ctx, start_routine, {m});
    const std::pair<uint32_t, uint32_t> values[] = {
        {0x34, 0}, {0x38, 0}, {0x3C, 0}, {0x40, 0}, {0x44, 1}, {0x48, 0}, {0x4C, 1}, {0x50, 1},
        {0x54, 0}, {0x58, 0}, {0x5C, 0}, {0x60, 1}, {0x64, 0}, {0x68, 0}, {0x6C, 0}, {0x70, 0},
        {0x74, 0}, {0x78, 0}, {0x80, 0}, {0x84, 0}, {0x88, 0}, {0x8C, 0}, {0x90, 0}, {0x94, 0},
        {0x98, 1}, {0x9C, 1}, {0xA0, 0}, {0xA4, 1}, {0xE8, 0}, {0xEC, 0}, {0x170, 0}, {0x174, 0},
        {0x1BC, 0}, {0x1C0, 0}, {0x1C4, 0}};
    for (const auto& [off, val] : values) EXPECT_EQ(field(off), val) << std::hex << off;
    for (uint32_t off : {0x7Cu, 0xA8u, 0x11Cu, 0x12Cu, 0x13Cu, 0x1B8u}) EXPECT_EQ(field(off), 0x77u) << std::hex << off;
    EXPECT_F32_BITS(field_f32(0xE4), 31.0f);
    for (uint32_t off = 0xF0; off <= 0xFC; off += 4) EXPECT_F32_BITS(field_f32(off), 32.0f);
    const std::pair<uint32_t, uint32_t> handles[] = {
        {0x120, v},     {0x124, site_a}, {0x128, site_b}, {0x14C, builder}, {0x150, post2},    {0x154, post3},
        {0x158, w_obj}, {0x15C, g_obj},  {0x160, guards[0]}, {0x164, guards[1]}, {0x168, guards[2]}, {0x16C, guards[3]}};
    for (const auto& [off, g] : handles) EXPECT_EQ(field(off), handle(g)) << std::hex << off;
    EXPECT_TRUE(events({"stream_check"}).empty());
}

TEST_F(Section40, FirstFrameOpensTheCinematicAndSetsTheLevelUp) {
    for (bool byte : {false, true}) {
        fresh(byte, false);
        clear_log();
        frame(1.0f);
        std::vector<std::string> want = {
            text("message", {0x212}),
            text("cine_start", {}),
            text("shot", {6, 1200, 1500, handle(site_a)}),
            text("highlight", {handle(site_a)}),
            text("highlight", {handle(site_b)}),
            text("marker", {handle(site_a), 273}),
            text("marker", {handle(site_b), 273}),
            text("set_pilots", {1, 2}),
            text("set_scrap", {1, 8}),
            text("highlight", {handle(v)}),
            text("highlight", {handle(builder)}),
        };
        if (byte)
            for (uint32_t g : guards) want.push_back(text("order5", {handle(g), handle(v), 1}));
        for (uint32_t g : {post2, post3, w_obj, g_obj}) want.push_back(text("slot8", {g, 100}));
        want.push_back(text("slot8", {site_a, 1000}));
        want.push_back(text("slot8", {site_b, 1000}));
        if (byte) want.push_back(text("order3to", {handle(v), handle(site_a), 1}));
        EXPECT_TRUE(same_events(script_calls(), want)) << byte;
        EXPECT_EQ(read_u16(post2 + GameObj::objective_value), 274u);
        EXPECT_EQ(read_u16(post3 + GameObj::objective_value), 274u);
        EXPECT_EQ(read_u16(g_obj + GameObj::objective_value), 298u);
        EXPECT_EQ(read_u16(w_obj + GameObj::objective_value), 305u);
        EXPECT_EQ(read_u32(0x801FB630), 3u);
        EXPECT_F32_BITS(field_f32(0xF0), 6.0f);
        EXPECT_EQ(field(0x60), 1u);
        EXPECT_EQ(field(0x1B8), 0u);
    }
}

// The cinematic ends by the shot, by a skip, or once its limit is strictly past;
// the phase-1 objective follows in that frame.
TEST_F(Section40, CinematicEndsAndThePhaseObjectiveFollows) {
    enum How { shot, skip, limit, not_yet };
    for (How how : {shot, skip, limit, not_yet}) {
        fresh();
        float t = 2.0f;
        if (how == shot) shots_done.insert(6);
        if (how == skip) cinematic_over = true;
        if (how == limit) t = 6.5f;
        if (how == not_yet) t = 6.0f;
        clear_log();
        frame(t);
        const bool over = how != not_yet;
        EXPECT_EQ(field(0x64), over ? 1u : 0u) << how;
        EXPECT_EQ(field(0x60), over ? 0u : 1u) << how;
        // A skip also ends it a second time through the every-frame test.
        EXPECT_EQ(events({"cine_end"}).size(), how == skip ? 2u : over ? 1u : 0u) << how;
        if (over) {
            EXPECT_TRUE(same_events(objectives(), {cleared(), obj_text(0x1DC)})) << how;
        } else {
            EXPECT_TRUE(objectives().empty());
        }
    }
}

TEST_F(Section40, PeriodicSlotCallsSkipMissingObjects) {
    destroy(post3);
    kill(site_b);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"slot8"}), {text("slot8", {post2, 100}), text("slot8", {w_obj, 100}),
                                                text("slot8", {g_obj, 100}), text("slot8", {site_a, 1000})}));
}

// Site A's reach takes a distance equal to its radius; every other radius is strict.
TEST_F(Section40, SiteAAcceptsItsRadiusEveryOtherRadiusIsStrict) {
    // Site A in phase 1: exactly 100.
    past_cinematic();
    beside(v, site_a, 100.0f);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(field(0x3C), 1u);
    EXPECT_EQ(field(0x1B8), 1u);
    EXPECT_TRUE(same_events(objectives(), {cleared(), obj_text(0x1E2)}));
    // Site B in phase 1: exactly 110 is out, just inside is in.
    beside(v, site_b, 110.0f);
    frame(4.0f);
    EXPECT_EQ(field(0x40), 0u);
    beside(v, site_b, 109.9f);
    clear_log();
    frame(5.0f);
    EXPECT_EQ(field(0x40), 1u);
    EXPECT_EQ(field(0x1B8), 2u);
    EXPECT_TRUE(objectives().empty()) << "only the first site shows 0x1E2";

    struct Case {
        const char* what;
        std::function<void(float)> put; // at distance d
        float radius;
        std::function<bool()> fired;
    };
    const Case cases[] = {
        {"order 7 at site B", [&](float d) { set_field(0x44, 0); beside(v, site_b, d); },
         40.0f, [&] { return field(0x40) == 1; }},
        {"order 7 at site A", [&](float d) { set_field(0x44, 0); beside(v, site_a, d); },
         50.0f, [&] { return field(0x3C) == 1; }},
        {"player near W", [&](float d) { set_field(0x3C, 1); beside(player, w_obj, d); },
         120.0f, [&] { return field(0x84) == 1; }},
        {"site A near G", [&](float d) { beside(site_a, g_obj, d); }, 130.0f, [&] { return field(0x48) == 1; }},
        {"site B near G", [&](float d) { beside(site_b, g_obj, d); }, 130.0f, [&] { return field(0x48) == 1; }},
        {"all at G", [&](float d) { sites_done(); beside(v, g_obj, d); beside(site_a, g_obj, d); beside(site_b, g_obj, -d); },
         200.0f, [&] { return field(0x54) == 1; }},
        {"V at G", [&](float d) { set_field(0x94, 1); beside(v, g_obj, d); }, 100.0f,
         [&] { return field(0x90) == 1; }},
    };
    for (const Case& c : cases)
        for (float d : {c.radius, c.radius - 0.5f}) {
            fresh(std::string(c.what) == "V at G");
            past_cinematic();
            c.put(d);
            clear_log();
            frame(3.0f);
            EXPECT_EQ(c.fired(), d < c.radius) << c.what << " at " << d;
        }
}

TEST_F(Section40, ByteZeroOnlyStepThirteenOrdersVAndNothingIsBuilt) {
    past_cinematic();
    write_f32(player + GameObj::hp_ratio, 0.1f);
    write_f32(player + GameObj::ammo_ratio, 0.1f);
    slot28[builder] = 2;
    linked.insert(v);
    // V reaches site A in phase 1 (no order), then site A comes near G.
    beside(v, site_a, 90.0f);
    frame(3.0f);
    beside(site_a, g_obj, 100.0f);
    frame(4.0f);
    // Site B through step 13, then the both-sites objective.
    beside(v, site_b, 30.0f);
    frame(5.0f);
    frame(6.0f);
    const auto orders = events({"order3to", "order7", "build", "slot14", "order5"});
    EXPECT_TRUE(same_events(orders, {text("order7", {handle(v), handle(site_b), 1})}));
    EXPECT_TRUE(same_events(objectives(), {cleared(), obj_text(0x1DC), cleared(), obj_text(0x1E2), cleared(),
                                           obj_text(0x1DF), cleared(), obj_text(0x1E0)}));
    EXPECT_EQ(field(0x1C4), 0u);
    EXPECT_EQ(field(0x1C0), 0u);
}

TEST_F(Section40, ByteSetShowsObjective1E4AndStopsVAtG) {
    fresh(true);
    past_cinematic();
    beside(v, site_a, 90.0f);
    frame(3.0f);
    beside(site_a, g_obj, 100.0f);
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(same_events(objectives(), {cleared(), obj_text(0x1E4)}));
    EXPECT_EQ(field(0x94), 1u);
    EXPECT_EQ(field(0x50), 1u);
    // V's errands: to G on its link, stopped there, then to site B once the link clears.
    linked.insert(v);
    clear_log();
    frame(5.0f);
    EXPECT_TRUE(same_events(events({"order3to", "slot14"}), {text("order3to", {handle(v), handle(g_obj), 1})}));
    beside(v, g_obj, 50.0f);
    clear_log();
    frame(6.0f);
    EXPECT_TRUE(same_events(events({"order3to", "slot14"}), {text("slot14", {v, 4})}));
    EXPECT_EQ(field(0x90), 1u);
    linked.clear();
    clear_log();
    frame(7.0f);
    EXPECT_TRUE(same_events(events({"order3to", "slot14"}), {text("order3to", {handle(v), handle(site_b), 1})}));
    EXPECT_EQ(field(0x8C), 0u);
    EXPECT_EQ(field(0x90), 0u);
}

TEST_F(Section40, FirstSiteOrdersVAndHighlightsWWithTheByte) {
    fresh(true);
    past_cinematic();
    beside(v, site_b, 100.0f);
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(same_events(events({"order7", "highlight", "clear_objectives", "objective"}),
                            {cleared(), obj_text(0x1E2), text("order7", {handle(v), handle(site_b), 1})}));
    beside(v, site_a, 100.0f);
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(same_events(events({"order7", "highlight", "objective"}),
                            {text("order7", {handle(v), handle(site_a), 1})}))
        << "W is highlighted only when site A comes first";
    fresh(true);
    past_cinematic();
    beside(v, site_a, 100.0f);
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(same_events(events({"order7", "highlight"}),
                            {text("order7", {handle(v), handle(site_a), 1}), text("highlight", {handle(w_obj)})}));
}

TEST_F(Section40, BuilderSuppliesThePlayer) {
    struct Case {
        uint32_t answer, set_up, building;
        int32_t scrap;
        bool builds;
    } cases[] = {
        {0, 0, 0, 8, false}, {1, 0, 0, 8, true},  {1, 0, 0x500, 8, false}, {1, 1, 0x500, 8, false},
        {2, 1, 0x500, 8, true}, {1, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        fresh(true);
        slot28[builder] = c.answer;
        write_u32(builder + GameObj::set_up, c.set_up);
        write_u32(builder + GameObj::building, c.building);
        write_u32(TeamRec::of(1) + TeamRec::scrap, static_cast<uint32_t>(c.scrap));
        write_f32(player + GameObj::hp_ratio, 0.49f);
        clear_log();
        frame(2.0f);
        EXPECT_EQ(field(0x98), c.builds ? 0u : 1u) << c.answer << c.set_up << c.building << c.scrap;
        EXPECT_EQ(field(0x1C4), c.builds ? 0u : 1u);
        EXPECT_EQ(events({"build"}), c.builds ? std::vector<std::string>{text("build", {handle(builder), 0x2E, 1})}
                                              : std::vector<std::string>{});
    }
    // Both wanted: class 0x2E first, then 0x17; at the threshold itself nothing.
    fresh(true);
    slot28[builder] = 1;
    write_f32(player + GameObj::hp_ratio, 0.5f);
    write_f32(player + GameObj::ammo_ratio, 0.25f);
    frame(2.0f);
    EXPECT_EQ(field(0x1C4), 0u);
    EXPECT_EQ(field(0x1C0), 0u);
    write_f32(player + GameObj::hp_ratio, 0.4f);
    write_f32(player + GameObj::ammo_ratio, 0.2f);
    clear_log();
    frame(3.0f);
    frame(4.0f);
    frame(5.0f);
    EXPECT_TRUE(same_events(events({"build"}), {text("build", {handle(builder), 0x2E, 1}),
                                               text("build", {handle(builder), 0x17, 1})}));
    EXPECT_EQ(field(0x9C), 0u);
    // A recorded object of either kind alive: no request.
    fresh(true);
    slot28[builder] = 1;
    set_field(0x170, handle(post2));
    write_f32(player + GameObj::hp_ratio, 0.4f);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(events({"build"}).empty());
}

// The record step of the override and of its twin, with the settings byte only.
TEST_F(Section40, OverrideAndTwinRecordSupplyObjects) {
    struct Case {
        bool byte;
        uint16_t cls;
        bool slot_live;
        bool records;
    } cases[] = {
        {true, 0x17, false, true},  {true, 0x17, true, false}, {true, 0x2E, false, true},
        {true, 0x2E, true, false},  {true, 0x18, false, false}, {false, 0x17, false, false},
        {false, 0x2E, false, false},
    };
    for (bool twin : {false, true})
        for (const Case& c : cases) {
            fresh(c.byte);
            const uint32_t rec = c.cls == 0x17 ? 0x174 : 0x170, flag = c.cls == 0x17 ? 0x9C : 0x98;
            set_field(0x170, c.slot_live ? handle(post2) : 0);
            set_field(0x174, c.slot_live ? handle(post3) : 0);
            set_field(0x98, 0);
            set_field(0x9C, 0);
            ObjectSpec s;
            s.serial = 0x400;
            s.class_id = c.cls;
            const uint32_t g = object(30, s);
            clear_log();
            if (twin) vesk::gc::call(rdram, &ctx, twin_fn, {m, handle(g)});
            else vesk::gc::call(rdram, &ctx, override_fn, {m, g});
            const uint32_t before = c.slot_live ? handle(c.cls == 0x17 ? post3 : post2) : 0;
            EXPECT_EQ(field(rec), c.records ? handle(g) : before) << twin << " " << c.cls << " " << c.byte;
            EXPECT_EQ(field(flag), c.records ? 1u : 0u) << twin << " " << c.cls << " " << c.byte;
            EXPECT_EQ(events({"controller"}).size(), twin ? 0u : 1u) << "the base's handling only in the override";
        }
}

TEST_F(Section40, WavesCountAUnitThatChangedTeamAsGone) {
    past_cinematic();
    beside(v, site_a, 90.0f);
    frame(3.0f);
    beside(player, w_obj, 60.0f);
    uint32_t first = next_slot;
    clear_log();
    frame(4.0f);
    const auto wave = spawned(first, 4);
    std::vector<std::string> want = {text("spawn", {0x18B, 2, 7}), text("spawn", {0x18B, 2, 8}),
                                     text("spawn", {0x181, 2, 9}), text("spawn", {0x17D, 2, 0xA})};
    for (uint32_t g : wave) want.push_back(text("order4", {handle(g), handle(player), 1}));
    EXPECT_TRUE(same_events(events({"spawn", "order4"}), want));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(field(0x12C + 4 * i), handle(wave[i]));
    // Three gone, one on team 2 still: no second wave.
    kill(wave[0]);
    write_u32(wave[1] + GameObj::team, 1);
    destroy(wave[2]);
    clear_log();
    frame(5.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
    // The last one changes team: the second wave, and its objectives in that frame.
    write_u32(wave[3] + GameObj::team, 3);
    first = next_slot;
    clear_log();
    frame(6.0f);
    EXPECT_TRUE(same_events(events({"spawn", "order4", "clear_objectives", "objective"}),
                            {text("spawn", {0x181, 2, 0xB}), text("spawn", {0x17D, 2, 0xC}), cleared(),
                             obj_text(0x1E2, 0x00FF00), obj_text(0x1E5)}));
    EXPECT_EQ(field(0x134), handle(obj(first)));
    EXPECT_EQ(field(0x138), handle(obj(first + 1)));
    EXPECT_EQ(field(0x12C), 0u);
}

TEST_F(Section40, FinalWaveOrdersAndTheWin) {
    past_cinematic();
    sites_done();
    all_at_g();
    const uint32_t first = next_slot;
    clear_log();
    frame(3.0f);
    const auto wave = spawned(first, 4); // paths 0xD, 0xE, 0xF, 0xF
    EXPECT_TRUE(same_events(events({"spawn", "order4", "clear_objectives", "objective", "message"}),
                            {cleared(), obj_text(0x1E1), text("message", {0x213}), text("spawn", {0x181, 2, 0xD}),
                             text("spawn", {0x181, 2, 0xE}), text("spawn", {0x18B, 2, 0xF}),
                             text("spawn", {0x18B, 2, 0xF}), text("order4", {handle(wave[0]), handle(player), 1}),
                             text("order4", {handle(wave[2]), handle(builder), 1}),
                             text("order4", {handle(wave[1]), handle(builder), 1}),
                             text("order4", {handle(wave[3]), handle(player), 1})}));
    EXPECT_EQ(field(0x144), handle(wave[0]));
    EXPECT_EQ(field(0x148), handle(wave[1]));
    EXPECT_EQ(field(0x13C), handle(wave[2]));
    EXPECT_EQ(field(0x140), handle(wave[3]));
    EXPECT_EQ(field(0xA4), 0u);
    EXPECT_TRUE(ends().empty());
    // V lost now no longer loses.
    kill(v);
    for (uint32_t i = 0; i < 3; ++i) write_u32(wave[i] + GameObj::team, 1);
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(ends().empty());
    kill(wave[3]);
    clear_log();
    frame(5.0f);
    EXPECT_TRUE(same_events(ends(), {text("won", {0x170, bits(5.0f)})}));
    EXPECT_EQ(field(0x58), 1u);
}

TEST_F(Section40, FinalWaveWithoutPlayerOrBuilderGetsNoOrdersButMustGo) {
    for (bool no_player : {true, false}) {
        fresh();
        past_cinematic();
        sites_done();
        all_at_g();
        if (no_player) set_player(0);
        else kill(builder);
        const uint32_t first = next_slot;
        clear_log();
        frame(3.0f);
        EXPECT_EQ(events({"spawn"}).size(), 4u);
        EXPECT_TRUE(events({"order4"}).empty());
        EXPECT_TRUE(events({"won"}).empty()) << no_player;
        for (uint32_t g : spawned(first, 4)) kill(g);
        clear_log();
        frame(4.0f);
        EXPECT_EQ(events({"won"}), std::vector<std::string>{text("won", {0x170, bits(4.0f)})}) << no_player;
    }
}

// The builder's loss leaves +0x5C alone: the win is still called in the same
// frame (the won routine keeps the loss called first).
TEST_F(Section40, BuilderLossDoesNotBlockTheWinCallInTheSameFrame) {
    past_cinematic();
    set_field(0x54, 1);
    set_field(0x78, 1); // final wave made; its handles are 0
    set_field(0xA4, 0);
    kill(builder);
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x16E, bits(3.0f)}), text("won", {0x170, bits(3.0f)})}));
    EXPECT_EQ(field(0x5C), 0u);
}

TEST_F(Section40, SecondLossBlocksTheWin) {
    // V lost before the final phase.
    kill(v);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x16F, bits(2.0f)})}));
    EXPECT_EQ(field(0x5C), 1u);
    set_field(0x54, 1);
    set_field(0x78, 1);
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x16F, bits(3.0f)})}));
    // All four guards lost.
    fresh();
    for (uint32_t g : guards) kill(g);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x16F, bits(2.0f)})}));
    // After the win, losing the guards no longer loses.
    fresh();
    set_field(0x54, 1);
    set_field(0x78, 1);
    set_field(0xA4, 0);
    frame(2.0f);
    for (uint32_t g : guards) kill(g);
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(same_events(ends(), {text("won", {0x170, bits(3.0f)})}));
}

} // namespace
