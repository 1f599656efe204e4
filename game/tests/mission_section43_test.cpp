// The section-43 mission: the lead unit to the meeting point, the waves, the
// area clearing, the three class-0xA2 units and the cinematic.
#include "mission_world.h"

#include <cmath>

#include "records/ingame.h"

namespace {

using mission_test::MissionWorld;
using mission_test::resolved;
using mission_test::same_events;
using mission_test::text;

using mission_test::fake_lost;
using mission_test::fake_won;
uint32_t bits(float v) { return vesk::f32_to_bits(v); }
std::string msg(uint32_t id) { return text("message", {id}); }

// Spawns at a position per path (the origin when none is given), told to the
// mission through its slot 5 as the creation does.
std::map<uint32_t, std::pair<float, float>> g_spawn_at;
void fake_spawn(uint8_t* rdram, CpuContext* ctx) {
    MissionWorld& w = mission_test::current();
    const uint32_t cls = vesk::gc::reg_u32(ctx, vesk::reg::a0), team = vesk::gc::reg_u32(ctx, vesk::reg::a1);
    const uint32_t path = vesk::gc::reg_u32(ctx, vesk::reg::a2);
    w.record(text("spawn", {cls, team, path}));
    auto it = g_spawn_at.find(path);
    const auto at = it == g_spawn_at.end() ? std::make_pair(0.0f, 0.0f) : it->second;
    const uint32_t g = w.spawn_object(cls, team, at.first, at.second);
    const uint32_t m = vesk::ld_u32(rdram, mission::current);
    const uint32_t fn = vesk::ld_u32(rdram, vesk::ld_u32(rdram, m + MissionScript::vtable) + 8 * 5 + 4);
    vesk::gc::call(rdram, ctx, fn, {m, g});
    vesk::gc::ret_u32(ctx, mission_obj::handle_of(rdram, g));
}

// The x/z distance, logged with the two handles.
void fake_distance(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t ha = vesk::ld_u32(rdram, vesk::gc::reg_u32(ctx, vesk::reg::a0));
    const uint32_t hb = vesk::ld_u32(rdram, vesk::gc::reg_u32(ctx, vesk::reg::a1));
    mission_test::current().record(text("distance", {ha, hb}));
    const uint32_t a = resolved(ha), b = resolved(hb);
    float d = 3.0e6f;
    if (a != 0 && b != 0) {
        const float dx = vesk::ld_f32(rdram, a + 0x80) - vesk::ld_f32(rdram, b + 0x80);
        const float dz = vesk::ld_f32(rdram, a + 0x88) - vesk::ld_f32(rdram, b + 0x88);
        d = std::sqrt(dx * dx + dz * dz);
    }
    vesk::set_f32(ctx, 0, d);
}

// Removal as an object's own removal does it: out of the active array, the
// rest closing up. The word freed at the old end is left holding a stray
// object, which a walk past the end would find.
uint32_t g_stray = 0;
void fake_remove(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t h = vesk::gc::reg_u32(ctx, vesk::reg::a0);
    mission_test::current().record(text("remove", {h}));
    const uint32_t g = resolved(h);
    if (g == 0) return;
    const uint32_t list = vesk::ld_u32(rdram, ObjPool::active_list);
    const uint32_t end = vesk::ld_u32(rdram, list + 8);
    for (uint32_t p = vesk::ld_u32(rdram, list + 4); p < end; p += 4) {
        if (vesk::ld_u32(rdram, p) != g) continue;
        for (uint32_t q = p + 4; q < end; q += 4) vesk::st_u32(rdram, q - 4, vesk::ld_u32(rdram, q));
        vesk::st_u32(rdram, end - 4, g_stray);
        vesk::st_u32(rdram, list + 8, end - 4);
        break;
    }
    vesk::st_u32(rdram, g + 0xD4, 0); // the slot no longer names it
}

class Section43 : public MissionWorld {
public:
    vesk::test::ScopedFunctionReplacement lost_{ovl1_func_80131EF8, fake_lost};
    vesk::test::ScopedFunctionReplacement won_{ovl1_func_80131EC8, fake_won};
    vesk::test::ScopedFunctionReplacement spawn_{ovl1_func_801B3F44, fake_spawn};
    uint32_t m = 0, player = 0, l12 = 0, lead = 0, l4 = 0, l7 = 0, l6 = 0, l9 = 0, second = 0, l20 = 0;
    uint32_t meeting = 0, l42 = 0, l41 = 0;

    void SetUp() override { fresh(); }
    void TearDown() override {
        write_u8(mission_area::variant, 0);
        g_spawn_at.clear();
    }
    void fresh(bool variant_on = false, bool start = true) {
        reset_world();
        load_section(43);
        g_spawn_at.clear();
        write_f32(0x801FD15C, 1.0e6f); // deadlines before they are set
        write_f32(0x801FD160, 50.0f);  // wave 2, first
        write_f32(0x801FD164, 100.0f); // wave 1 near the label-20 unit
        write_f32(0x801FD168, 5.0f);   // wave 2 after wave 1
        write_f32(0x801FD16C, 200.0f); // the kind-7 search
        write_f32(0x801FD174, 10.0f);  // lead unit, first
        write_f32(0x801FD178, 15.0f);  // lead unit, again
        write_f32(0x801FD17C, 100.0f); // arrival
        write_f32(0x801FD180, 2.0f);   // escort phase
        write_f32(0x801FD184, 300.0f); // area clearing
        for (uint32_t a : {0x801FD18Cu, 0x801FD190u, 0x801FD194u, 0x801FD198u}) write_f32(a, 1.0e5f);
        write_f32(0x801FD1A0, 8.0f);   // cinematic
        write_f32(0x801FD1A4, 50.0f);  // win
        write_f32(0x801FD1A8, 7.0f);   // win
        write_f32(0x801FD22C, 150.0f); // the uncalled clearing
        write_u8(mission_area::variant, variant_on ? 1 : 0);
        write_u32(ingame::damage_scale, 0);
        l12 = place(1, 12, 1, -2000.0f, 0.0f);
        lead = place(2, 36, 1, 3000.0f, 0.0f);
        l4 = place(3, 4, 1, -3000.0f, 0.0f);
        l7 = place(4, 7, 1, -4000.0f, 0.0f);
        l6 = place(5, 6, 1, -4000.0f, 500.0f);
        l9 = place(6, 9, 1, -5000.0f, 0.0f);
        second = place(7, 25, 1, 4000.0f, 0.0f);
        l20 = place(8, 20, 1, -6000.0f, 0.0f);
        meeting = place(9, 45, 1, 5000.0f, 0.0f);
        l42 = place(10, 42, 1, -7000.0f, 0.0f);
        l41 = place(11, 41, 1, -7000.0f, 500.0f);
        player = place(20, 0, 1, -100.0f, -100.0f);
        set_player(player);
        m = create_mission();
        if (start) frame(1.0f);
    }
    std::vector<std::string> ends() { return events({"lost", "won"}); }
    uint32_t kind7_record(uint16_t cls) {
        const uint32_t c = class_record(cls);
        write_u32(c + 0x1C, 7);
        return c;
    }
    // The lead unit at the meeting point (frame t), then the escort phase (frame t + 3).
    void to_escort_phase(float t) {
        move(lead, 5050.0f, 0.0f);
        frame(t);
        ASSERT_EQ(field(0x60), 1u);
        frame(t + 3.0f);
        ASSERT_EQ(field(0x54), 1u);
    }
};

TEST_F(Section43, StartRoutineResetsAndLooksUp) {
    fresh(false, false);
    for (uint32_t off : {0x38u, 0x54u, 0x58u, 0x5Cu, 0x60u, 0x64u, 0x68u, 0x6Cu, 0x70u, 0x74u, 0x78u, 0x7Cu, 0x80u,
                         0x84u, 0x88u, 0x8Cu, 0x90u, 0x98u, 0x9Cu, 0x124u, 0x218u, 0x21Cu})
        EXPECT_EQ(field(off), 0u) << std::hex << off;
    for (uint32_t off : {0xC4u, 0xC8u, 0xCCu, 0xD0u, 0xD4u, 0xD8u, 0xE8u}) EXPECT_F32_BITS(field_f32(off), 1.0e6f);
    const std::pair<uint32_t, uint32_t> want[] = {{0x234, l12},    {0x108, lead}, {0x120, l4},     {0x10C, l7},
                                                  {0x110, l6},     {0x128, l9},   {0x12C, second}, {0x140, l20},
                                                  {0x238, meeting}, {0x1B4, l42}, {0x1B0, l41}};
    for (const auto& [off, g] : want) EXPECT_EQ(field(off), handle(g)) << std::hex << off;
    EXPECT_EQ(events({"clear_objectives"}).size(), 1u);
    // Labels 21 and 22 pass through +0x140; without label 20 it keeps 0.
    reset_world();
    load_section(43);
    const uint32_t l22 = place(1, 22, 1, 0.0f, 0.0f);
    place(2, 21, 1, 0.0f, 0.0f);
    set_player(place(3, 0, 1, 0.0f, 0.0f));
    create_mission();
    EXPECT_NE(handle(l22), 0u);
    EXPECT_EQ(field(0x140), 0u);
}

TEST_F(Section43, FirstFrameSetsUpTheLevel) {
    for (bool variant_on : {false, true}) {
        fresh(variant_on, false);
        clear_log();
        frame(1.0f);
        std::vector<std::string> want = {text("set_pilots", {1, 2}),        text("add_scrap", {1, 1}),
                                         text("set_scrap", {1, 10}),        text("set_team", {l41, 2}),
                                         text("apparent", {l41, 2}),        text("set_team", {l42, 2}),
                                         text("apparent", {l42, 2}),        text("spawn", {0x48, 2, 5}),
                                         text("spawn", {0x48, 2, 6}),       text("order3to", {handle(second), handle(meeting), 1}),
                                         text("order4", {field(0x218), handle(l20), 1}),
                                         text("order4", {field(0x21C), handle(l20), 1}),
                                         text("clear_objectives", {}),      msg(0x212),
                                         text("objective", {0x1ED, 0xFFFFFF})};
        if (variant_on) {
            want.push_back(text("order5", {handle(l6), handle(second), 1}));
            want.push_back(text("order5", {handle(l7), handle(second), 1}));
        }
        want.push_back(text("highlight", {handle(l12)}));
        want.push_back(text("highlight", {handle(meeting)}));
        want.push_back(text("slot8", {meeting, 10000}));
        want.push_back(text("slot8", {l12, 10000}));
        want.push_back(text("slot8", {l12, 1000}));
        // Nothing of kind 7 near the meeting point: the lead unit goes, and the label-25 unit to label 9.
        want.push_back(text("order3to", {handle(lead), handle(meeting), 1}));
        want.push_back(text("order3to", {handle(second), handle(l9), 1}));
        EXPECT_TRUE(same_events(events({"set_pilots", "add_scrap", "set_scrap", "set_team", "apparent", "spawn",
                                        "order3to", "order4", "order5", "clear_objectives", "message", "objective",
                                        "highlight", "slot8", "lost"}),
                                want))
            << variant_on;
        EXPECT_EQ(read_u32(ingame::damage_scale), 3u);
        EXPECT_EQ(read_u16(l12 + 0xF8), 298u);
        EXPECT_EQ(read_u16(meeting + 0xF8), 302u);
        EXPECT_F32_BITS(field_f32(0xC8), 51.0f);
        EXPECT_F32_BITS(field_f32(0xEC), 11.0f);
        EXPECT_EQ(field(0x84), 1u);
        EXPECT_EQ(field(0x38), 1u);
        EXPECT_EQ(field(0x58), 1u);
    }
}

// The lead unit's death loses at once, before a replacement; a class-0x47
// unit made while +0x108 is empty becomes the lead unit.
TEST_F(Section43, LeadLostAtOnceAndAClass47UnitReplacesIt) {
    kill(lead);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x186, bits(2.0f)})}));
    EXPECT_EQ(field(0x108), 0u);
    EXPECT_EQ(field(0x9C), 1u);
    const uint32_t other72 = created(0x72, 40); // +0x12C is held: not taken
    EXPECT_EQ(field(0x12C), handle(second));
    EXPECT_EQ(field(0x108), 0u);
    const uint32_t h = created(0x47, 41);
    EXPECT_EQ(field(0x108), h);
    EXPECT_EQ(events({"controller"}).size(), 2u); // the base's handling for each
    // A second class-0x47 unit does not displace it; later losses are not reported again.
    created(0x47, 42);
    EXPECT_EQ(field(0x108), h);
    kill(l9);
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(ends().empty());
    EXPECT_NE(other72, 0u);
}

// Class 0x47 fills only an empty lead field; class 0x72 fills an empty label-25 field, also through the twin.
TEST_F(Section43, OverrideAndTwinRefillTheEmptyFields) {
    struct Case {
        uint16_t cls;
        bool lead_empty, second_empty;
        uint32_t filled; // 0x108, 0x12C or 0
    };
    const Case cases[] = {{0x47, true, true, 0x108},   {0x47, false, true, 0},     {0x72, true, true, 0x12C},
                          {0x72, true, false, 0},      {0x72, false, true, 0x12C}, {0x48, true, true, 0}};
    uint32_t k = 40;
    for (bool twin : {false, true})
        for (const Case& c : cases) {
            set_field(0x108, c.lead_empty ? 0 : 0x1111);
            set_field(0x12C, c.second_empty ? 0 : 0x2222);
            clear_log();
            uint32_t h;
            if (twin) {
                const uint32_t g = place(k++, 0, 2, 0.0f, 0.0f, c.cls);
                h = handle(g);
                vesk::gc::call(rdram, &ctx, 0x801FE6FCu, {m, h});
                EXPECT_TRUE(events({"controller"}).empty());
            } else {
                h = created(c.cls, k++);
                EXPECT_EQ(events({"controller"}).size(), 1u);
            }
            EXPECT_EQ(field(0x108), c.filled == 0x108 ? h : (c.lead_empty ? 0u : 0x1111u)) << c.cls << twin;
            EXPECT_EQ(field(0x12C), c.filled == 0x12C ? h : (c.second_empty ? 0u : 0x2222u)) << c.cls << twin;
        }
    // A failed creation (no object) changes nothing.
    set_field(0x108, 0);
    vesk::gc::call(rdram, &ctx, 0x801FE5CCu, {m, 0u});
    EXPECT_EQ(field(0x108), 0u);
}

// The kind-7 search: a unit of that kind near the meeting point holds the lead
// unit back; the walk passes over empty entries and stops at its first hit.
TEST_F(Section43, Kind7SearchHoldsTheLeadAndStopsAtItsFirstHit) {
    fresh(false, false);
    vesk::test::ScopedFunctionReplacement dist(ovl1_func_801B39C0, fake_distance);
    const uint32_t rec = kind7_record(0x3A);
    (void)rec;
    // After the mission's own objects: kind 7 far, empty, kind 7 near, kind 7 near.
    const uint32_t far7 = place(40, 0, 2, 5000.0f, 201.0f, 0x3A);
    list_null_entry();
    const uint32_t near7 = place(41, 0, 2, 5000.0f, 200.0f, 0x3A); // at the radius: near
    const uint32_t after7 = place(42, 0, 2, 5000.0f, 10.0f, 0x3A);
    const uint32_t other = place(43, 0, 2, 5000.0f, 0.0f, 0x55);   // near, not kind 7
    clear_log();
    frame(1.0f);
    const uint32_t mh = handle(meeting);
    std::vector<std::string> d;
    const std::string tail = text("", {mh});
    for (const std::string& s : events({"distance"}))
        if (s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0) d.push_back(s);
    EXPECT_TRUE(same_events(d, {text("distance", {handle(far7), mh}), text("distance", {handle(near7), mh})}));
    EXPECT_TRUE(events({"order3to"}).size() == 1u); // only the label-25 unit's first order
    EXPECT_EQ(field(0x58), 0u);
    // Moved away: the lead unit goes.
    for (uint32_t g : {near7, after7}) move(g, 0.0f, 0.0f);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"order3to"}), {text("order3to", {handle(lead), handle(meeting), 1}),
                                                    text("order3to", {handle(second), handle(l9), 1})}));
    EXPECT_EQ(field(0x58), 1u);
    EXPECT_NE(other, 0u);
}

// The uncalled search: radius a1 as an integer, centre handle a2.
TEST_F(Section43, SearchRoutineAnswersForKind7WithinTheRadius) {
    kind7_record(0x3A);
    const uint32_t centre = place(40, 0, 1, 100.0f, 100.0f);
    struct Case {
        float dx;
        uint16_t cls;
        int32_t radius;
        uint32_t want;
    };
    const Case cases[] = {{50.0f, 0x3A, 50, 1},  {50.0f, 0x3A, 49, 0}, {50.0f, 0x55, 100, 0},
                          {0.0f, 0x3A, 0, 1},    {10.0f, 0x3A, -5, 0}, {300.0f, 0x3A, 299, 0}};
    for (const Case& c : cases) {
        reset_world();
        load_section(43);
        kind7_record(0x3A);
        const uint32_t ce = place(40, 0, 1, 100.0f, 100.0f);
        list_null_entry();
        place(41, 0, 2, 100.0f + c.dx, 100.0f, c.cls);
        list_null_entry();
        vesk::gc::set_reg(&ctx, vesk::reg::v0, 7);
        vesk::gc::call(rdram, &ctx, 0x801FE864u, {m, static_cast<uint32_t>(c.radius), handle(ce)});
        EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), c.want) << c.dx << " " << c.radius << " " << c.cls;
    }
    EXPECT_NE(centre, 0u);
}

// The lead unit is sent again at each deadline until the escort phase; it arrives within the radius.
TEST_F(Section43, LeadResentThenArrives) {
    clear_log();
    frame(11.0f); // not strictly past 1 + 10
    EXPECT_TRUE(events({"order3to"}).empty());
    frame(11.5f);
    EXPECT_TRUE(same_events(events({"order3to"}), {text("order3to", {handle(lead), handle(meeting), 1})}));
    EXPECT_F32_BITS(field_f32(0xEC), 26.5f);
    move(lead, 5100.0f, 0.0f); // at the radius: not arrived
    clear_log();
    frame(12.0f);
    EXPECT_TRUE(events({"message"}).empty());
    move(lead, 5099.0f, 0.0f);
    frame(13.0f);
    EXPECT_TRUE(same_events(events({"message"}), {msg(0x214)}));
    EXPECT_F32_BITS(field_f32(0xE8), 15.0f);
    clear_log();
    frame(14.0f);
    EXPECT_TRUE(events({"message"}).empty());
}

// The escort phase: the area cleared, the class-0x09 unit, the three
// class-0xA2 units, wave 8 and the cinematic, in one frame.
TEST_F(Section43, EscortPhaseWaveEightAndTheCinematic) {
    g_spawn_at[16] = {-9000.0f, 0.0f};
    move(lead, 5050.0f, 0.0f);
    frame(2.0f);
    frame(4.0f); // not strictly past 2 + 2
    EXPECT_EQ(field(0x54), 0u);
    clear_log();
    frame(4.5f);
    const uint32_t base = field(0x124);
    ASSERT_NE(base, 0u);
    std::vector<std::string> want = {text("spawn", {9, 1, 16}), text("order3to", {handle(lead), handle(l9), 1})};
    const uint32_t c[3] = {field(0x134), field(0x138), field(0x13C)};
    for (uint32_t p = 17; p <= 19; ++p) want.push_back(text("spawn", {0xA2, 1, p}));
    for (uint32_t h : c) want.push_back(text("highlight", {h}));
    for (uint32_t h : c) want.push_back(text("order3to", {h, base, 1}));
    want.push_back(text("clear_objectives", {}));
    want.push_back(text("objective", {0x1F0, 0xFFFFFF}));
    const uint32_t w8[4] = {field(0x220), field(0x224), field(0x228), field(0x22C)};
    want.push_back(text("spawn", {0x104, 2, 9}));
    want.push_back(text("spawn", {0x105, 2, 10}));
    want.push_back(text("spawn", {0x104, 2, 11}));
    want.push_back(text("spawn", {0x105, 2, 12}));
    for (uint32_t i = 0; i < 3; ++i) want.push_back(text("order4", {w8[i], c[i], 1}));
    want.push_back(text("order4", {w8[3], handle(player), 1}));
    want.push_back(text("cine_start", {}));
    want.push_back(text("shot", {23, 1200, 1500, w8[2]}));
    EXPECT_TRUE(same_events(events({"spawn", "order3to", "highlight", "clear_objectives", "objective", "order4",
                                    "cine_start", "cine_end", "shot"}),
                            want));
    EXPECT_EQ(read_u16(meeting + 0xF8), 127u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(read_u16(resolved(c[i]) + 0xF8), 124u + i);
    EXPECT_F32_BITS(field_f32(0xC4), 12.5f);
    // The skip ends it (twice in that frame); the time limit then ends it again every frame.
    cinematic_over = true;
    clear_log();
    frame(5.0f);
    cinematic_over = false;
    EXPECT_TRUE(same_events(events({"cine_start", "cine_end", "shot", "spawn"}),
                            {text("shot", {23, 1200, 1500, w8[2]}), text("cine_end", {}), text("cine_end", {})}));
    EXPECT_EQ(field(0x8C), 1u);
    EXPECT_EQ(field(0x90), 0u);
    clear_log();
    frame(12.5f);
    EXPECT_TRUE(events({"cine_start", "cine_end", "shot"}).empty());
    frame(13.0f);
    frame(14.0f);
    EXPECT_TRUE(same_events(events({"cine_start", "cine_end", "shot"}), {text("cine_end", {}), text("cine_end", {})}));
}

// The area clearing spares exactly the player's object, the label-25 unit,
// the lead unit and the meeting point, whatever their team, over a list with
// empty entries and objects that leave it during the walk.
TEST_F(Section43, AreaClearingSparesExactlyFourAndNeverPassesTheEnd) {
    vesk::test::ScopedFunctionReplacement remove(ovl1_func_801B3EB8, fake_remove);
    g_spawn_at[16] = {-9000.0f, 0.0f};
    for (uint32_t p : {17u, 18u, 19u}) g_spawn_at[p] = {-9000.0f, 100.0f * p};
    // The spared four near the meeting point, on other teams.
    move(player, 5010.0f, 10.0f);
    move(second, 4990.0f, 0.0f);
    write_u32(second + 0xE8, 2);
    write_u32(meeting + 0xE8, 3);
    write_u32(lead + 0xE8, 2);
    g_stray = place(60, 0, 2, 5000.0f, 5.0f);
    // Adjacent near objects, empty entries, far ones, one at the radius.
    std::vector<uint32_t> near;
    near.push_back(place(40, 0, 2, 5100.0f, 0.0f));
    near.push_back(place(41, 0, 1, 5000.0f, 100.0f));
    list_null_entry();
    place(42, 0, 2, 5301.0f, 0.0f); // just outside
    near.push_back(place(43, 0, 3, 5300.0f, 0.0f)); // at the radius
    list_null_entry();
    list_null_entry();
    near.push_back(place(44, 0, 2, 4800.0f, -100.0f));
    near.push_back(place(45, 0, 2, 5000.0f, -50.0f)); // the last entry
    // Remove the stray from the list (it only stands past the end).
    std::vector<uint32_t> entries;
    const uint32_t list = read_u32(ObjPool::active_list);
    for (uint32_t p = read_u32(list + 4); p < read_u32(list + 8); p += 4)
        if (read_u32(p) != g_stray) entries.push_back(read_u32(p));
    set_active(entries);
    std::vector<std::string> want;
    for (uint32_t g : near) want.push_back(text("remove", {handle(g)}));
    clear_log();
    to_escort_phase(2.0f);
    EXPECT_TRUE(same_events(events({"remove"}), want));
    for (uint32_t g : {player, second, lead, meeting}) EXPECT_NE(resolved(handle(g)), 0u);
    EXPECT_NE(resolved(handle(g_stray)), 0u);
    // The list closed up: the spared four and the far objects remain, no empty gap was invented.
    uint32_t n = 0;
    for (uint32_t p = read_u32(list + 4); p < read_u32(list + 8); p += 4)
        for (uint32_t g : near) n += read_u32(p) == g;
    EXPECT_EQ(n, 0u);
}

// The uncalled clearing: its own radius, the centre given, the same three spared fields.
TEST_F(Section43, ClearingRoutineUsesItsOwnRadiusAndSparesTheCentre) {
    vesk::test::ScopedFunctionReplacement remove(ovl1_func_801B3EB8, fake_remove);
    g_stray = place(60, 0, 2, 0.0f, 0.0f);
    const uint32_t centre = place(40, 0, 2, -9000.0f, -9000.0f);
    move(player, -9000.0f, -8900.0f);
    move(second, -8900.0f, -9000.0f);
    move(lead, -9100.0f, -9000.0f);
    const uint32_t a = place(41, 0, 1, -9000.0f, -8850.0f); // at 150
    list_null_entry();
    const uint32_t b = place(42, 0, 3, -9000.0f, -9100.0f);
    place(43, 0, 2, -9000.0f, -8849.0f); // outside
    const uint32_t c = place(44, 0, 2, -9149.0f, -9000.0f);
    std::vector<uint32_t> entries;
    const uint32_t list = read_u32(ObjPool::active_list);
    for (uint32_t p = read_u32(list + 4); p < read_u32(list + 8); p += 4)
        if (read_u32(p) != g_stray) entries.push_back(read_u32(p));
    set_active(entries);
    set_field(0x100, handle(player));
    const std::vector<std::string> want = {text("remove", {handle(a)}), text("remove", {handle(b)}),
                                           text("remove", {handle(c)})};
    clear_log();
    vesk::gc::call(rdram, &ctx, 0x801FE768u, {m, handle(centre)});
    EXPECT_TRUE(same_events(events({"remove"}), want));
}

// The win needs all three class-0xA2 units near the class-0x09 unit in one frame.
TEST_F(Section43, WinNeedsAllThreeNearInOneFrame) {
    g_spawn_at[16] = {-9000.0f, 0.0f};
    for (uint32_t p : {17u, 18u, 19u}) g_spawn_at[p] = {-8000.0f, 100.0f * p};
    to_escort_phase(2.0f);
    const uint32_t base = resolved(field(0x124));
    uint32_t c[3];
    for (uint32_t i = 0; i < 3; ++i) c[i] = resolved(field(0x134 + 4 * i));
    clear_log();
    // Two near, one at the radius plus a little: no win; each in turn near on separate frames: still none.
    move(c[0], -9000.0f, 50.0f); // at the radius: near
    move(c[1], -9010.0f, 0.0f);
    move(c[2], -9000.0f, 51.0f);
    frame(6.0f);
    EXPECT_TRUE(ends().empty());
    move(c[0], -8000.0f, 0.0f);
    move(c[2], -9000.0f, 10.0f);
    frame(7.0f);
    EXPECT_TRUE(ends().empty());
    move(c[0], -9000.0f, -10.0f);
    frame(8.0f);
    frame(9.0f);
    EXPECT_TRUE(same_events(ends(), {text("won", {0x17A, bits(8.0f + 7.0f)})}));
    EXPECT_NE(base, 0u);
}

// Losses after the escort phase, each with its message at the current time; only the first is reported.
TEST_F(Section43, LossesOfTheEscortPhase) {
    struct Case {
        const char* name;
        uint32_t field; // the unit that falls
        uint32_t message;
    };
    const Case cases[] = {{"first class 0xA2", 0x134, 0x183}, {"second class 0xA2", 0x138, 0x183},
                          {"third class 0xA2", 0x13C, 0x183}, {"class 0x09", 0x124, 0x184},
                          {"label 9", 0x128, 0x185}};
    for (const Case& c : cases) {
        fresh();
        g_spawn_at[16] = {-9000.0f, 0.0f};
        for (uint32_t p : {17u, 18u, 19u}) g_spawn_at[p] = {-8000.0f, 100.0f * p};
        to_escort_phase(2.0f);
        clear_log();
        kill(resolved(field(c.field)));
        frame(6.0f);
        // Every other loss in the next frame: not reported.
        for (uint32_t off : {0x134u, 0x138u, 0x13Cu, 0x124u, 0x128u})
            if (const uint32_t g = resolved(field(off)); g != 0) kill(g);
        frame(7.0f);
        EXPECT_TRUE(same_events(ends(), {text("lost", {c.message, bits(6.0f)})})) << c.name;
    }
    // Before the escort phase the class-0x09 unit is not missed; label 25 is missed only with the byte.
    fresh();
    kill(second);
    frame(2.0f);
    EXPECT_TRUE(ends().empty());
    fresh(true);
    kill(second);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x187, bits(2.0f)})}));
}

// Waves 1 to 7 on their deadlines; the never-assigned +0x144, +0x148, +0x1EC
// and +0x114 make their orders fall back or do nothing.
TEST_F(Section43, WavesAndTheNeverAssignedFields) {
    for (uint32_t a : {0x801FD18Cu, 0x801FD190u, 0x801FD194u, 0x801FD198u}) write_f32(a, 3.0f);
    // Wave 1 near the label-20 unit: the second one suffices.
    g_spawn_at.clear();
    const uint32_t w1b = resolved(field(0x21C));
    move(w1b, -6000.0f, 99.0f);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"empty", "message"}), {text("empty", {43}), msg(0x213)}));
    EXPECT_F32_BITS(field_f32(0xC8), 7.0f);
    // Waves 2 and 3 share the deadline; the label-20 unit is gone, so the
    // class-0x79 unit from path 8 has no target (+0x144 is empty), and the
    // never-filled +0x1EC is ordered at the player's object (+0x148 is empty).
    kill(l20);
    clear_log();
    frame(7.5f);
    const uint32_t ph = handle(player);
    EXPECT_TRUE(same_events(events({"spawn", "order4"}),
                            {text("spawn", {0x181, 2, 36}), text("spawn", {0x181, 2, 37}), text("spawn", {0x181, 2, 38}),
                             text("order4", {field(0x168), ph, 1}), text("order4", {field(0x16C), ph, 1}),
                             text("order4", {field(0x170), handle(l9), 1}), text("spawn", {0x7D, 2, 5}),
                             text("spawn", {0x7D, 2, 6}), text("spawn", {0x79, 2, 5}), text("spawn", {0x79, 2, 8}),
                             text("order4", {field(0x1D0), handle(l20), 1}), text("order4", {field(0x1D4), handle(l4), 1}),
                             text("order4", {field(0x1B8), handle(l4), 1}), text("order4", {0, ph, 1})}));
    EXPECT_EQ(field(0x144), 0u);
    EXPECT_EQ(field(0x1EC), 0u);
    EXPECT_F32_BITS(field_f32(0xD0), 10.5f);
    // Wave 4: its second unit at the player's object (+0x114 is empty).
    clear_log();
    frame(11.0f);
    EXPECT_TRUE(same_events(events({"spawn", "order4", "order3to"}),
                            {text("spawn", {0x17D, 2, 1}), text("spawn", {0x181, 2, 3}),
                             text("order4", {field(0x14C), handle(second), 1}), text("order4", {field(0x15C), ph, 1})}));
    // Wave 5, then 6, then 7, each to the label-12 unit.
    clear_log();
    frame(14.5f);
    // The lead unit's second order comes first (its deadline 11.5 + 15 is past).
    EXPECT_TRUE(same_events(events({"spawn", "order4", "order3to"}),
                            {text("order3to", {handle(lead), handle(meeting), 1}), text("spawn", {0x181, 2, 1}),
                             text("spawn", {0x181, 2, 2}),
                             text("order3to", {field(0x17C), handle(l12), 1}),
                             text("order3to", {field(0x180), handle(l12), 1})}));
    clear_log();
    frame(18.0f);
    std::vector<std::string> w6 = {text("spawn", {0x181, 2, 24}), text("spawn", {0x17D, 2, 25}),
                                   text("spawn", {0x17D, 2, 28}), text("spawn", {0x17D, 2, 29})};
    for (uint32_t off : {0x198u, 0x19Cu, 0x1A8u, 0x1ACu}) w6.push_back(text("order3to", {field(off), handle(l12), 1}));
    w6.push_back(text("order4", {field(0x198), ph, 1}));
    w6.push_back(text("order4", {field(0x19C), ph, 1}));
    w6.push_back(text("order4", {field(0x198), handle(l9), 1}));
    w6.push_back(text("order4", {field(0x1AC), handle(l9), 1}));
    EXPECT_TRUE(same_events(events({"spawn", "order4", "order3to"}), w6));
    clear_log();
    frame(21.5f);
    EXPECT_TRUE(same_events(events({"spawn", "order4", "order3to"}),
                            {text("spawn", {0x79, 2, 30}), text("spawn", {0x79, 2, 31}),
                             text("order3to", {field(0x200), handle(l12), 1}),
                             text("order3to", {field(0x204), handle(l12), 1})}));
    clear_log();
    frame(30.0f);
    EXPECT_TRUE(events({"spawn"}).empty());
}

} // namespace
