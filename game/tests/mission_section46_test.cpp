// The section-46 mission: the multi-player checkpoint race.
#include "mission_world.h"

#include <deque>
#include <memory>

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;
using vesk::test::ScopedFunctionReplacement;
namespace gc = vesk::gc;
using namespace vesk::reg;

constexpr uint32_t delay_k = 0x801FD168, scale_k = 0x801FD16C, pass_k = 0x801FD170, end_k = 0x801FD174;
constexpr uint32_t next_words = 0x801FE3DC, checkpoints = 0x801FE3EC, past_table = 0x801FE414;
constexpr uint32_t players_byte = 0x800B93B2, laps_byte = 0x800B93B5, classes = 0x800B93B6, counters = 0x800B93CA;
constexpr uint32_t world_entries = 0x801BD82C;
constexpr uint32_t template_xf = 0x80058738;
constexpr uint32_t ring = 0x80480000; // the path registry's nodes
constexpr float large = 3.0e6f;       // what the distance gives for a missing object
constexpr float R = 1000.0f, pass_distance = 10.0f, end_time = 2.5f;

std::deque<uint32_t> draws;
std::set<uint32_t> unknown_classes;
bool creation_fails = false;

MissionWorld& W() { return mission_test::current(); }
uint32_t arg(CpuContext* ctx, int i) { return gc::reg_u32(ctx, a0 + i); }
uint32_t bits(float v) { return vesk::f32_to_bits(v); }

using mission_test::fake_won;
void fake_random(uint8_t*, CpuContext* ctx) {
    uint32_t v = 0;
    if (!draws.empty()) {
        v = draws.front();
        draws.pop_front();
    }
    W().record(text("random", {v}));
    gc::set_reg(ctx, v0, v);
}
void fake_class_info(uint8_t*, CpuContext* ctx) {
    const uint32_t id = arg(ctx, 0) & 0xFFFF;
    W().record(text("class", {id}));
    gc::set_reg(ctx, v0, unknown_classes.count(id) ? 0 : W().class_record(static_cast<uint16_t>(id)));
}
// The new object stands where the transform says; its rotation words are logged.
void fake_make(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t info = arg(ctx, 0), xf = arg(ctx, 1), team = arg(ctx, 2);
    const vesk::Vec3 p = vesk::ld_vec3(rdram, xf + 0x24);
    W().record(text("make", {vesk::ld_u16(rdram, info + 0x26), team, bits(p.x), bits(p.y), bits(p.z), arg(ctx, 3),
                             gc::arg_u32(rdram, ctx, 4), gc::arg_u32(rdram, ctx, 5)}));
    for (uint32_t i = 0; i < 0x24; i += 4)
        EXPECT_EQ(vesk::ld_u32(rdram, xf + i), vesk::ld_u32(rdram, template_xf + i)) << "rotation word " << i;
    if (creation_fails) {
        gc::set_reg(ctx, v0, 0);
        return;
    }
    const uint32_t g = W().spawn_object(vesk::ld_u16(rdram, info + 0x26), team, p.x, p.z);
    vesk::st_f32(rdram, g + 0x84, p.y);
    vesk::st_u32(rdram, g + 0x68, 0xE0000000u | (g & 0xFFFF));
    vesk::st_u32(rdram, g + 0x70, info);
    gc::set_reg(ctx, v0, g);
}
void fake_player_control(uint8_t*, CpuContext* ctx) { W().record(text("player_control", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)})); }
void fake_make_player(uint8_t*, CpuContext* ctx) { W().record(text("slot5", {arg(ctx, 0)})); }

class Section46 : public MissionWorld {
protected:
    std::unique_ptr<ScopedFunctionReplacement> won_ = std::make_unique<ScopedFunctionReplacement>(ovl1_func_80131EC8, fake_won);
    ScopedFunctionReplacement random_{func_800572CC, fake_random};
    ScopedFunctionReplacement class_{ovl1_func_8017BA04, fake_class_info};
    ScopedFunctionReplacement make_{ovl1_func_8017BAD4, fake_make};
    ScopedFunctionReplacement control_{ovl1_func_8014B6A8, fake_player_control};
    uint32_t m = 0, start_obj = 0;
    std::vector<uint32_t> cps; // checkpoint objects

    void SetUp() override {
        draws.clear();
        unknown_classes.clear();
        creation_fails = false;
    }
    // A level: spawn paths 1 to 4 far off, checkpoints with the given labels
    // 100 apart on the x axis, the players of the mask with classes 0x50 + p.
    void level(std::vector<uint16_t> labels, uint8_t mask = 0x0F, uint8_t laps = 2, bool spawn_paths = true) {
        reset_world();
        load_section(46);
        vesk::add_function_address(object_slot_fn + 8 * 5, fake_make_player);
        const auto& r = mission_test::row_of(46);
        write_u32(r.vtable + 8 * 6 + 4, 0x801FE074u); // new player craft
        write_u32(r.vtable + 8 * 8 + 4, 0x801FDD68u); // craft destroyed
        write_f32(delay_k, 4.0f);
        write_f32(scale_k, R);
        write_f32(pass_k, pass_distance);
        write_f32(end_k, end_time);
        for (uint32_t i = 0; i < 0x30; i += 4) write_u32(template_xf + i, 0x3F000000u + i);
        write_u8(players_byte, mask);
        write_u8(laps_byte, laps);
        for (uint32_t p = 1; p <= 4; ++p) write_u16(classes + 2 * (p - 1), static_cast<uint16_t>(0x50 + p));
        routes.clear();
        route_order.clear();
        paths_used = 0;
        if (spawn_paths)
            for (uint16_t id = 1; id <= 4; ++id) make_path(id, {{5000.0f + 100.0f * id, 7000.0f}, {0.0f, 0.0f}});
        register_paths();
        cps.clear();
        uint32_t k = 1;
        for (uint16_t l : labels) {
            cps.push_back(place(k, l, 0, 100.0f * static_cast<float>(k), 0.0f));
            ++k;
        }
        start_obj = place(40, 0, 1, 0.0f, 0.0f);
        set_player(start_obj);
        m = create_mission();
    }
    // The path registry's ring over the registered routes, in order.
    void register_paths() {
        const uint32_t s = ring;
        const uint32_t n = static_cast<uint32_t>(route_order.size());
        auto node = [&](uint32_t i) { return i == 0 ? s : ring + 12 * i; };
        for (uint32_t i = 0; i <= n; ++i) {
            write_u32(node(i), node(i == n ? 0 : i + 1));
            write_u32(node(i) + 4, node(i == 0 ? n : i - 1));
            write_u32(node(i) + 8, i == 0 ? 0 : route_order[i - 1]);
        }
        write_u32(mission::path_registry + 4, s);
    }
    uint32_t craft(uint32_t p) { return field(0x34 + 4 * (p - 1)); }
    uint32_t craft_obj(uint32_t p) { return mission_test::resolved(craft(p)); }
    int32_t passes(uint32_t p) { return static_cast<int32_t>(field(0x838 + 4 * (p - 1))); }
    int32_t next(uint32_t p) { return static_cast<int32_t>(read_u32(next_words + 4 * (p - 1))); }
    uint16_t counter(uint32_t p) { return read_u16(counters + 2 * (p - 1)); }
    void at_checkpoint(uint32_t p, uint32_t i) { move(craft_obj(p), 100.0f * static_cast<float>(i + 1), 0.0f); }
    void far_off(uint32_t p) { move(craft_obj(p), -9000.0f, 0.0f); }
    // The destruction code's call of entry +0x40 on the mission object.
    void destroyed(uint32_t g) {
        gc::call(rdram, &ctx, read_u32(read_u32(m + 4) + 8 * 8 + 4), {m, g});
    }
};

// Progress as the script forms it: single steps, truncation, wrapping sum.
// The whole progress: ((R - d) / R) * R truncated, plus 5000 a pass.
int32_t progress_of(float d, int32_t passes) {
    const float v = static_cast<float>(static_cast<float>(static_cast<float>(R - d) / R) * R);
    return static_cast<int32_t>(static_cast<uint32_t>(vesk::trunc_to_s32(v)) + 5000u * static_cast<uint32_t>(passes));
}
// Positions of four values, by a naive count: only the players in the mask can be ahead.
std::vector<uint16_t> positions(std::vector<int32_t> v, uint32_t players) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i < 4; ++i) {
        uint16_t n = 1;
        for (size_t j = 0; j < 4; ++j) n += (players >> j & 1) && v[j] > v[i] ? 1 : 0;
        out.push_back(n);
    }
    return out;
}

TEST_F(Section46, StreamReadAndTwinResetTheirWords) {
    for (bool dirty : {false, true}) {
        dirty_heap = dirty;
        for (uint32_t i = 0; i < 4; ++i) {
            write_u16(counters + 2 * i, 77);
            write_u32(next_words + 4 * i, 5);
        }
        level({10});
        for (uint32_t off : {0x34u, 0x38u, 0x3Cu, 0x40u, 0x44u, 0x48u, 0x4Cu, 0x838u, 0x83Cu, 0x840u, 0x844u})
            EXPECT_EQ(field(off), 0u) << std::hex << off;
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(read_u16(counters + 2 * i), 0u);
            EXPECT_EQ(read_u32(next_words + 4 * i), 0u);
        }
        const uint16_t ids[18] = {72, 121, 80, 95, 75, 125, 381, 405, 388, 395, 385, 411, 168, 175, 164, 169, 163, 179};
        for (uint32_t i = 0; i < 18; ++i) EXPECT_EQ(read_u16(m + 0x848 + 2 * i), ids[i]) << i;
        // The twin: the same words, no base read.
        for (uint32_t off = 0x34; off < 0x50; off += 4) write_u32(m + off, 9);
        write_u32(m + 0x838, 9);
        write_u16(m + 0x848, 1);
        write_u32(next_words, 3);
        clear_log();
        gc::call(rdram, &ctx, 0x801FE1CCu, {m, reader});
        EXPECT_TRUE(events({"stream_check"}).empty());
        for (uint32_t off = 0x34; off < 0x50; off += 4) EXPECT_EQ(field(off), 0u) << std::hex << off;
        EXPECT_EQ(field(0x838), 0u);
        EXPECT_EQ(read_u16(m + 0x848), 72u);
        EXPECT_EQ(read_u32(next_words), 0u);
    }
}

// Set-up: the start object removed, spawn points drawn, each craft made on
// its path's first point on the ground, announced, recorded and switched.
TEST_F(Section46, SetUpPlacesThePlayersOfTheMask) {
    level({10, 11}, 0x0B); // players 1, 2 and 4
    draws = {2, 0, 7};      // points 2, 0 and 3 (7 mod 4)
    clear_log();
    frame(1.0f);
    EXPECT_EQ(field(0x44), 1u);
    EXPECT_F32_BITS(field_f32(0x50), 1.0f);
    auto y = [](uint16_t id) { return bits(mission_test::terrain_height(5000.0f + 100.0f * id, 7000.0f)); };
    auto x = [](uint16_t id) { return bits(5000.0f + 100.0f * id); };
    std::vector<std::string> want = {text("remove", {handle(start_obj)})};
    const uint32_t point[4] = {2, 0, 0, 3};
    std::vector<std::string> controls;
    for (uint32_t p : {1u, 2u, 4u}) {
        const uint16_t path = static_cast<uint16_t>(point[p - 1] + 1);
        const uint32_t g = craft_obj(p);
        ASSERT_NE(g, 0u) << p;
        want.push_back(text("random", {p == 1 ? 2u : p == 2 ? 0u : 7u}));
        want.push_back(text("class", {0x50 + p}));
        want.push_back(text("make", {0x50 + p, 1, x(path), y(path), bits(7000.0f), 0, 0xFFFFFFFF, 0}));
        if (p == 1) want.push_back(text("slot5", {g}));
        want.push_back(text("set_team", {g, p == 1 ? 1 : p + 1}));
        controls.push_back(text("", {m, g}));
        EXPECT_EQ(read_u8(g + 0x66), p);
        EXPECT_EQ(read_u32(world_entries + 4 * (p - 1)), read_u32(g + 0x68));
    }
    EXPECT_TRUE(same_events(events({"remove", "random", "class", "make", "slot5", "set_team"}), want));
    // Each new craft gets the player-control controller before it is switched.
    const auto got = events({"player_control", "set_team"});
    ASSERT_EQ(got.size(), 6u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[2 * i].rfind("player_control", 0), 0u) << got[2 * i];
        EXPECT_TRUE(got[2 * i].size() > controls[i].size() &&
                    got[2 * i].compare(got[2 * i].size() - controls[i].size(), controls[i].size(), controls[i]) == 0)
            << got[2 * i] << " vs" << controls[i];
    }
    EXPECT_EQ(craft(3), 0u);
    EXPECT_EQ(read_u32(world_entries + 8), 0u);
    // Checkpoints highlighted in label order.
    EXPECT_TRUE(same_events(events({"highlight"}), {text("highlight", {handle(cps[0])}), text("highlight", {handle(cps[1])})}));
}

// The course is the unbroken run of labels from 10; the lookup still fills all ten words.
TEST_F(Section46, CourseIsTheUnbrokenRunFromLabelTen) {
    level({10, 11, 13});
    frame(1.0f);
    EXPECT_EQ(field(0x834), 2u);
    EXPECT_EQ(read_u32(checkpoints), handle(cps[0]));
    EXPECT_EQ(read_u32(checkpoints + 4), handle(cps[1]));
    EXPECT_EQ(read_u32(checkpoints + 8), 0u);
    EXPECT_EQ(read_u32(checkpoints + 12), handle(cps[2]));
    EXPECT_EQ(events({"highlight"}).size(), 2u);
    // Ten labels: ten checkpoints.
    level({10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    frame(1.0f);
    EXPECT_EQ(field(0x834), 10u);
}

// Without label 10: no checkpoint, nobody passes, a replacement goes to a spawn path, no finish.
TEST_F(Section46, NoLabelTenMeansNoCourse) {
    level({11, 12}, 0x01, 0);
    frame(1.0f);
    EXPECT_EQ(field(0x834), 0u);
    EXPECT_TRUE(events({"highlight"}).empty());
    move(craft_obj(1), 100.0f, 0.0f); // on the label-11 object, which the lookup still found
    EXPECT_EQ(read_u32(checkpoints + 4), handle(cps[0]));
    for (int i = 2; i < 6; ++i) frame(static_cast<float>(i));
    EXPECT_EQ(passes(1), 0);
    EXPECT_EQ(field(0x48), 0u);
    EXPECT_TRUE(events({"won"}).empty());
    const uint32_t old = craft_obj(1);
    clear_log();
    destroyed(old);
    EXPECT_EQ(events({"random"}).size(), 1u) << "a spawn point is drawn";
    EXPECT_NE(craft(1), 0u);
    EXPECT_NE(craft_obj(1), old);
}

// Passing, the lap wrap and the finish; with 0 laps the first pass finishes.
TEST_F(Section46, PassesWrapAtTheLapEndUnlessTheRaceIsComplete) {
    level({10, 11, 12}, 0x01, 2);
    frame(1.0f);
    float t = 2.0f;
    for (int32_t pass = 1; pass <= 6; ++pass) {
        const uint32_t i = static_cast<uint32_t>((pass - 1) % 3);
        at_checkpoint(1, i);
        clear_log();
        frame(t);
        t += 1.0f;
        EXPECT_EQ(passes(1), pass);
        const int32_t want_next = pass == 6 ? 3 : pass % 3;
        EXPECT_EQ(next(1), want_next) << pass;
        EXPECT_EQ(field(0x48), pass == 6 ? 1u : 0u) << pass;
        EXPECT_EQ(events({"won"}).size(), pass == 6 ? 1u : 0u);
        // Staying there does not pass again (the next checkpoint is elsewhere).
        frame(t);
        t += 1.0f;
        EXPECT_EQ(passes(1), pass);
    }
    level({10, 11}, 0x01, 0);
    frame(1.0f);
    at_checkpoint(1, 0);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(passes(1), 1);
    EXPECT_EQ(next(1), 1);
    EXPECT_EQ(events({"won"}), std::vector<std::string>{text("won", {0x801FD158, bits(end_time)})});
}

// Won once, with the blob's end time itself and the blob address as text id;
// through the real call the result text reads 0xD158.
TEST_F(Section46, WonOnceWithTheBlobEndTimeAndTextId) {
    level({10}, 0x03, 1);
    frame(1.0f);
    at_checkpoint(1, 0);
    at_checkpoint(2, 0);
    clear_log();
    frame(7.0f);
    EXPECT_EQ(passes(1), 1);
    EXPECT_EQ(passes(2), 1);
    EXPECT_EQ(events({"won"}), std::vector<std::string>{text("won", {0x801FD158, bits(end_time)})});
    EXPECT_EQ(field(0x4C), 1u);
    clear_log();
    frame(8.0f);
    EXPECT_TRUE(events({"won"}).empty());
    // The real won call.
    won_.reset();
    level({10}, 0x01, 1);
    frame(1.0f);
    at_checkpoint(1, 0);
    frame(9.0f);
    EXPECT_EQ(read_u16(0x8006A1F6), 0xD158u);
    EXPECT_EQ(read_u8(0x8006A1D5), 1u);
    EXPECT_EQ(field(0x14), 1u);
    EXPECT_F32_BITS(field_f32(0x18), end_time);
}

// The results screen reads the text id as s16: 0xD158 lies outside the text
// bank and lays out nothing.
TEST_F(Section46, ResultTextOutsideTheBankDrawsNothing) {
    constexpr uint32_t params = 0x80490000;
    write_u16(params, 20);
    write_u8(params + 2, 0);
    write_u8(params + 3, 4);
    write_u8(params + 4, 0);
    struct Q {
        static void fn(uint8_t*, CpuContext*) { W().record("line"); }
    };
    ScopedFunctionReplacement q(ovl0_func_8012B330, Q::fn);
    for (uint32_t id : {0xFFFFD158u, 0xD158u}) {
        clear_log();
        gc::call(rdram, &ctx, ovl0_func_8012AF40, {id, 70u, 50u, 0u, params, 0u});
        EXPECT_EQ(gc::reg_u32(&ctx, v0), 0xFFu) << std::hex << id;
        EXPECT_TRUE(events({"line"}).empty());
    }
}

// Progress: ((R - d) / R) * R truncated plus 5000 a pass. Positions rank the
// whole value, past the 65536 a 16-bit counter holds (from the 14th pass on);
// equal values share, absent players rank with 0, a craft beyond R of its next
// checkpoint has a negative part.
TEST_F(Section46, PositionsRankTheWholeProgress) {
    level({10, 11}, 0x07, 20);
    frame(1.0f);
    struct Case {
        int32_t passes[3];
        float dx[3];           // from each player's next checkpoint (index 0)
        uint16_t want[4];      // by hand: the values in the comments
    };
    const Case cases[] = {
        {{0, 0, 0}, {30.0f, 30.0f, 500.0f}, {1, 1, 3, 4}},     // 970, 970, 500, 0
        {{13, 14, 1}, {600.0f, 600.0f, 20.5f}, {2, 1, 3, 4}},  // 65400, 70400, 5979, 0
        {{15, 2, 2}, {700.0f, 11.0f, 11.0f}, {1, 2, 2, 4}},    // 75300, 10989, 10989, 0
        {{0, 3, 0}, {2000.0f, 900.0f, 12.75f}, {3, 1, 2, 3}},  // -1000, 15100, 987, absent: never ahead
        {{27, 40, 14}, {100.0f, 999.0f, 10.5f}, {2, 1, 3, 4}}, // 135900, 200001, 70989, 0
    };
    float t = 2.0f;
    for (const Case& c : cases) {
        for (uint32_t p = 1; p <= 3; ++p) {
            write_u32(m + 0x838 + 4 * (p - 1), static_cast<uint32_t>(c.passes[p - 1]));
            write_u32(next_words + 4 * (p - 1), 0);
            move(craft_obj(p), 100.0f + c.dx[p - 1], 0.0f);
        }
        frame(t);
        t += 1.0f;
        for (uint32_t p = 1; p <= 4; ++p)
            EXPECT_EQ(counter(p), c.want[p - 1]) << "player " << p << " case " << c.passes[0];
    }
    EXPECT_EQ(progress_of(600.0f, 14), 70400);
    EXPECT_EQ(progress_of(600.0f, 13), 65400);
    EXPECT_EQ(progress_of(2000.0f, 0), -1000);
}

// A craft that does not resolve is measured with the large distance and cannot pass.
TEST_F(Section46, UnresolvedCraftMeasuresFarAndCannotPass) {
    level({10, 11}, 0x03, 2);
    frame(1.0f);
    at_checkpoint(1, 0);
    at_checkpoint(2, 0);
    destroy(craft_obj(2)); // no replacement: the handler is not told
    write_u32(m + 0x83C, 3);
    frame(2.0f);
    EXPECT_EQ(passes(1), 1);
    EXPECT_EQ(passes(2), 3);
    EXPECT_EQ(next(2), 0);
    // Player 2's progress was formed from the large distance before the ranking.
    const int32_t p1 = progress_of(100.0f, 1), p2 = progress_of(large, 3);
    const auto want = positions({p1, p2, 0, 0}, 0x03);
    EXPECT_EQ(counter(1), want[0]);
    EXPECT_EQ(counter(2), want[1]);
}

// After the finishing pass of a ten-checkpoint course the index stays at 10;
// the finisher is measured against an empty word, never the word past the table.
TEST_F(Section46, TenCheckpointFinisherMeasuresAnEmptyWord) {
    level({10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 0x03, 1);
    frame(1.0f);
    // A word past the table that would name the finisher's own craft.
    write_u32(past_table, craft(1));
    float t = 2.0f;
    for (uint32_t i = 0; i < 10; ++i) {
        at_checkpoint(1, i);
        frame(t);
        t += 1.0f;
    }
    EXPECT_EQ(passes(1), 10);
    EXPECT_EQ(next(1), 10);
    EXPECT_EQ(field(0x48), 1u);
    // Player 2 sits 40 from his first checkpoint.
    move(craft_obj(2), 60.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        frame(t);
        t += 1.0f;
        EXPECT_EQ(passes(1), 10);
        EXPECT_EQ(next(1), 10);
        const auto want = positions({progress_of(large, 10), progress_of(40.0f, 0), 0, 0}, 0x03);
        EXPECT_EQ(counter(1), want[0]);
        EXPECT_EQ(counter(2), want[1]);
    }
    EXPECT_EQ(read_u32(past_table), craft(1));
}

// Fewer than ten checkpoints: the finisher's index names the empty word after the course.
TEST_F(Section46, ShortCourseFinisherMeasuresTheWordAfterTheCourse) {
    level({10, 11}, 0x03, 1);
    frame(1.0f);
    at_checkpoint(1, 0);
    frame(2.0f);
    at_checkpoint(1, 1);
    frame(3.0f);
    EXPECT_EQ(next(1), 2);
    EXPECT_EQ(field(0x48), 1u);
    // Player 2 sits 100 from his next checkpoint at progress 900; the finisher's
    // 2 passes with the large distance rank by their whole (negative) progress.
    move(craft_obj(2), 200.0f, 0.0f);
    frame(4.0f);
    const auto want = positions({progress_of(large, 2), progress_of(100.0f, 0), 0, 0}, 0x03);
    EXPECT_EQ(counter(1), want[0]);
    EXPECT_EQ(counter(2), want[1]);
}

// A destroyed craft returns at the last passed checkpoint ((passes - 1) mod count).
TEST_F(Section46, DestroyedCraftReturnsAtTheLastPassedCheckpoint) {
    level({10, 11, 12}, 0x0F, 3);
    frame(1.0f);
    struct Case {
        uint32_t player;
        int32_t passes;
        uint32_t checkpoint;
    };
    for (const Case c : {Case{1, 1, 0}, Case{2, 3, 2}, Case{3, 4, 0}, Case{4, 8, 1}}) {
        write_u32(m + 0x838 + 4 * (c.player - 1), static_cast<uint32_t>(c.passes));
        const uint32_t old = craft_obj(c.player);
        clear_log();
        destroyed(old);
        const uint32_t g = craft_obj(c.player);
        ASSERT_NE(g, 0u);
        EXPECT_NE(g, old);
        const uint32_t cp = cps[c.checkpoint];
        EXPECT_TRUE(events({"random"}).empty());
        std::vector<std::string> want = {text("class", {0x50 + c.player}),
                                         text("make", {0x50 + c.player, 1, read_u32(cp + 0x80), read_u32(cp + 0x84),
                                                       read_u32(cp + 0x88), 0, 0xFFFFFFFF, 0})};
        if (c.player == 1) want.push_back(text("slot5", {g}));
        want.push_back(text("set_team", {g, c.player == 1 ? 1 : c.player + 1}));
        EXPECT_TRUE(same_events(events({"class", "make", "slot5", "set_team"}), want)) << c.player;
        EXPECT_EQ(events({"player_control"}).size(), 1u);
        EXPECT_EQ(read_u8(g + 0x66), c.player);
        EXPECT_EQ(read_u32(world_entries + 4 * (c.player - 1)), read_u32(g + 0x68));
    }
}

// None passed, or the checkpoint gone (mend): a spawn path instead. No player number: nothing.
TEST_F(Section46, DestroyedCraftAtASpawnPathWhenNoneOrTheCheckpointIsGone) {
    level({10, 11}, 0x03, 3);
    frame(1.0f);
    for (int variant = 0; variant < 2; ++variant) {
        if (variant == 1) {
            write_u32(m + 0x83C, 2); // last passed: checkpoint 1, now gone
            destroy(cps[1]);
        }
        const uint32_t old = craft_obj(2);
        draws = {1};
        clear_log();
        destroyed(old);
        const uint32_t g = craft_obj(2);
        ASSERT_NE(g, 0u);
        EXPECT_EQ(events({"random"}).size(), 1u) << variant;
        const auto made = events({"make"});
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(read_f32(g + 0x88), 7000.0f) << "on a spawn path's first point";
        EXPECT_TRUE(same_events(events({"set_team"}), {text("set_team", {g, 3})}));
    }
    const uint32_t lone = spawn_object(0x60, 1, 0.0f, 0.0f);
    clear_log();
    destroyed(lone);
    EXPECT_TRUE(log.empty());
}

// Mend: a placement that made no craft (no spawn path, unknown class, failed
// creation) switches nothing and keeps the handle 0.
TEST_F(Section46, PlacementWithoutACraftSwitchesNothing) {
    for (int variant = 0; variant < 3; ++variant) {
        SetUp();
        level({10}, 0x03, 1, variant != 0);
        if (variant == 1) unknown_classes = {0x51, 0x52};
        if (variant == 2) creation_fails = true;
        clear_log();
        frame(1.0f);
        EXPECT_EQ(craft(1), 0u) << variant;
        EXPECT_EQ(craft(2), 0u) << variant;
        EXPECT_TRUE(events({"slot5", "set_team", "player_control"}).empty()) << variant;
        EXPECT_EQ(events({"random"}).size(), 2u);
        // Destroyed later with no checkpoint passed: the same.
        const uint32_t g = spawn_object(0x51, 1, 0.0f, 0.0f);
        write_u8(g + 0x66, 1);
        clear_log();
        destroyed(g);
        EXPECT_EQ(craft(1), 0u);
        EXPECT_TRUE(events({"slot5", "set_team"}).empty());
    }
    // A checkpoint replacement whose creation fails.
    SetUp();
    level({10}, 0x01, 3);
    frame(1.0f);
    write_u32(m + 0x838, 1);
    const uint32_t old = craft_obj(1);
    creation_fails = true;
    clear_log();
    destroyed(old);
    EXPECT_EQ(craft(1), 0u);
    EXPECT_EQ(events({"make"}).size(), 1u);
    EXPECT_TRUE(events({"slot5", "set_team"}).empty());
}

// Spawn points: the reset, one free point whatever the draw, all used frees them, 4 wraps to 1.
TEST_F(Section46, SpawnPointChoice) {
    level({10}, 0x01);
    auto choose = [&](uint32_t draw) {
        draws = {draw};
        gc::call(rdram, &ctx, 0x801FDC90u, {m});
        return gc::reg_u32(&ctx, v0);
    };
    gc::call(rdram, &ctx, 0x801FE038u, {m});
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(read_u8(m + 0x54 + k), 0u);
        EXPECT_EQ(read_u16(m + 0x58 + 2 * k), k + 1);
    }
    // Exactly one free: found from every start.
    for (uint32_t free = 0; free < 4; ++free)
        for (uint32_t draw = 0; draw < 8; ++draw) {
            for (uint32_t k = 0; k < 4; ++k) write_u8(m + 0x54 + k, k == free ? 0 : 1);
            EXPECT_EQ(choose(draw), free) << free << " " << draw;
            EXPECT_EQ(read_u8(m + 0x54 + free), 1u);
        }
    // All used: cleared first, then the draw's point.
    for (uint32_t k = 0; k < 4; ++k) write_u8(m + 0x54 + k, 1);
    EXPECT_EQ(choose(32767), 3u); // 32767 mod 4 = 3
    EXPECT_EQ(read_u8(m + 0x54), 0u);
    EXPECT_EQ(read_u8(m + 0x57), 1u);
    // Point 3 used: n = 4 steps to 5, which wraps to 1 (point 0).
    EXPECT_EQ(choose(3), 0u);
}

// Cleared blocks: the path-object entries get path ids and the delay but read
// class 0, so no path object is ever created; a walk of more paths stops at 100.
TEST_F(Section46, PathObjectsAreNeverCreated) {
    for (bool dirty : {false, true}) {
        SetUp();
        dirty_heap = dirty;
        level({10}, 0x01);
        make_path(0, {{1.0f, 1.0f}}); // no id: skipped
        for (uint16_t id = 20; id < 130; ++id) make_path(id, {{1.0f, 1.0f}});
        register_paths();
        clear_log();
        frame(1.0f);
        EXPECT_EQ(field(0x830), 100u);
        for (uint32_t i = 0; i < 100; ++i) {
            const uint32_t e = m + 0x60 + 0x14 * i;
            EXPECT_EQ(read_u16(e + 0xC), i < 4 ? i + 1 : i - 4 + 20) << i;
            EXPECT_F32_BITS(read_f32(e + 0x8), 4.0f);
            EXPECT_EQ(read_u16(e + 0xE), 0u);
        }
        frame(6.0f);
        frame(11.0f);
        // Only player 1's craft was ever made.
        EXPECT_EQ(events({"make"}).size(), 1u) << dirty;
        EXPECT_EQ(read_u32(m + 0x60 + 0x10), 1u) << "pending, with nothing to make";
        EXPECT_F32_BITS(read_f32(m + 0x60 + 0x4), static_cast<float>(1.0f + 4.0f));
    }
}

// The path-object pass, with class ids written into the table: a missing
// object comes back after its delay at its path on team 0.
TEST_F(Section46, PathObjectPassWithAClass) {
    level({10}, 0x01);
    frame(1.0f);
    write_u16(m + 0x60 + 0xE, 0x17); // entry 0: path 1
    clear_log();
    frame(2.0f); // pending since frame 1, due at 5
    EXPECT_TRUE(events({"make"}).empty());
    frame(5.0f);
    EXPECT_TRUE(events({"make"}).empty()) << "strictly after";
    frame(5.5f);
    const auto made = events({"make"});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0], text("make", {0x17, 0, bits(5100.0f), bits(mission_test::terrain_height(5100.0f, 7000.0f)),
                                      bits(7000.0f), 0, 0xFFFFFFFF, 0}));
    const uint32_t g = mission_test::resolved(field(0x60));
    ASSERT_NE(g, 0u);
    EXPECT_EQ(read_u8(g + 0x66), 0u) << "not a player craft";
    EXPECT_EQ(field(0x70), 0u);
    EXPECT_TRUE(events({"player_control"}).empty());
    clear_log();
    frame(7.0f);
    EXPECT_TRUE(events({"make"}).empty());
}

// The player-craft handler: display code by the class record, then the controller.
TEST_F(Section46, PlayerCraftHandlerDisplayCodeAndController) {
    level({10}, 0x01);
    struct Case {
        uint16_t code;
        uint8_t flag;
        int16_t kind;
        uint16_t want;
    };
    for (const Case c : {Case{0, 1, 2, 370}, Case{0, 1, 1, 1}, Case{0, 1, 3, 0}, Case{0, 0, 2, 0}, Case{5, 1, 2, 5}}) {
        const uint32_t g = spawn_object(0x77, 1, 0.0f, 0.0f);
        const uint32_t info = read_u32(g + 0x70);
        write_u8(info + 0x2A, c.flag);
        write_u16(info + 0x44, static_cast<uint16_t>(c.kind));
        write_u16(g + 0x64, c.code);
        const uint32_t block = next_block;
        clear_log();
        gc::call(rdram, &ctx, 0x801FE074u, {m, g});
        EXPECT_EQ(read_u16(g + 0x64), c.want) << c.kind;
        EXPECT_EQ(log, std::vector<std::string>{text("player_control", {block, m, g})});
    }
}

// The point spawner nothing calls: at the point itself, announced and recorded.
TEST_F(Section46, PointSpawnerReturnsTheCraft) {
    level({10}, 0x01);
    constexpr uint32_t pt = 0x804A0000;
    write_f32(pt, 11.0f);
    write_f32(pt + 4, 22.0f);
    write_f32(pt + 8, 33.0f);
    clear_log();
    gc::call(rdram, &ctx, 0x801FE2BCu, {0x61u, 4u, pt, 3u});
    const uint32_t g = gc::reg_u32(&ctx, v0);
    ASSERT_NE(g, 0u);
    EXPECT_TRUE(same_events(events({"class", "make"}),
                            {text("class", {0x61}), text("make", {0x61, 4, bits(11.0f), bits(22.0f), bits(33.0f), 0, 0xFFFFFFFF, 0})}));
    EXPECT_EQ(events({"player_control"}).size(), 1u);
    EXPECT_EQ(read_u8(g + 0x66), 3u);
    EXPECT_EQ(read_u32(world_entries + 8), read_u32(g + 0x68));
    unknown_classes = {0x62};
    gc::call(rdram, &ctx, 0x801FE2BCu, {0x62u, 4u, pt, 3u});
    EXPECT_EQ(gc::reg_u32(&ctx, v0), 0u);
    // The path spawners answer 0 for a missing path.
    gc::call(rdram, &ctx, 0x801FD1F0u, {0x61u, 1u, 99u, 1u});
    EXPECT_EQ(gc::reg_u32(&ctx, v0), 0u);
    gc::call(rdram, &ctx, 0x801FD3A8u, {0x61u, 0u, 99u});
    EXPECT_EQ(gc::reg_u32(&ctx, v0), 0u);
}

} // namespace
