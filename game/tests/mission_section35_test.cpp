// The section-35 mission: base building around the label-23 production unit,
// in both modes of the settings byte, and its production director.
#include "mission_world.h"

#include <memory>

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;
using vesk::test::ScopedFunctionReplacement;

using mission_test::fake_lost;
using mission_test::fake_won;
uint32_t bits(float v) { return vesk::f32_to_bits(v); }

class Section35 : public MissionWorld {
protected:
    std::unique_ptr<ScopedFunctionReplacement> lost_, won_;
    uint32_t m = 0, player = 0, factory = 0;
    std::map<uint16_t, uint32_t> g; // label -> GameObj
    uint32_t next = 40;             // pool slot of the next created unit

    void SetUp() override {
        lost_ = std::make_unique<ScopedFunctionReplacement>(ovl1_func_80131EF8, fake_lost);
        won_ = std::make_unique<ScopedFunctionReplacement>(ovl1_func_80131EC8, fake_won);
        fresh();
    }
    void fresh(bool byte = false, bool run = true) {
        reset_world();
        g.clear();
        slot28.clear();
        next = 40;
        load_section(35);
        write_u8(mission_area::variant, byte ? 1 : 0);
        for (uint32_t i = 0; i < 9; ++i) write_f32(0x801FD15C + 4 * i, 100.0f + static_cast<float>(i));
        write_f32(0x801FD184, 0.5f);
        write_f32(0x801FD188, 0.25f);
        write_f32(0x801FD18C, 10.0f);
        for (uint32_t i = 0; i < 8; ++i) write_f32(0x801FD190 + 4 * i, 200.0f + 10.0f * static_cast<float>(i));
        write_f32(0x801FD1B0, 5.0f);
        write_f32(0x801FD1B8, 6.0f);
        write_f32(0x801FD1BC, 7.0f);
        write_f32(0x801FD1C0, 10000.0f);
        write_f32(0x801FD1CC, 8.0f);
        write_f32(0x801FD1D0, 9.0f);
        uint32_t k = 1;
        for (uint16_t l : {2, 3, 4, 5, 6, 7, 8, 9}) g[l] = place(k, l, 1, 100.0f * k, 0.0f), ++k;
        factory = g[23] = place(k++, 23, 1, 0.0f, 10.0f);
        player = place(k++, 0, 1, 0.0f, 0.0f);
        set_player(player);
        for (uint16_t p = 1; p <= 27; ++p) make_path(p, {{0.0f, 0.0f}, {1.0f, 1.0f}});
        team(1, 0, 100, 0, 10);
        team(2, 0, 100, 0, 10);
        m = create_mission();
        if (run) frame(1.0f);
    }
    uint32_t h(uint16_t label) { return handle(g[label]); }
    uint32_t p() { return handle(player); }
    std::vector<std::string> ends() { return events({"lost", "won"}); }
    static std::string msg(uint32_t id) { return text("message", {id}); }
    // A new team-1 object of the class, reported through the object-created entry.
    uint32_t make(uint16_t cls) { return created(cls, next++); }
    uint32_t obj_of(uint32_t hd) { return mission_test::resolved(hd); }
    std::vector<std::string> builds_of(uint32_t hd) {
        std::vector<std::string> out;
        const std::string pre = text("build", {hd});
        for (const std::string& s : events({"build"}))
            if (s.rfind(pre + " ", 0) == 0) out.push_back(s);
        return out;
    }
    std::vector<std::string> spawns() { return events({"spawn"}); }
};

// Start routine: markers on labels 2 to 5 without a highlight, the labelled
// units, and the initial words over a patterned heap.
TEST_F(Section35, StartRoutine) {
    reset_world();
    load_section(35);
    uint32_t k = 1;
    for (uint16_t l : {2, 3, 4, 5, 7, 8, 23}) g[l] = place(k++, l, 1, 0.0f, 0.0f);
    dirty_heap = true;
    m = create_mission();
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(field(0x348 + 4 * i), h(static_cast<uint16_t>(2 + i)));
        EXPECT_EQ(read_u16(g[static_cast<uint16_t>(2 + i)] + GameObj::objective_value), 302 + i);
        EXPECT_EQ(read_u32(g[static_cast<uint16_t>(2 + i)] + GameObj::objective), 0u);
    }
    EXPECT_EQ(field(0x290), h(23));
    EXPECT_EQ(field(0x364), h(8));
    EXPECT_EQ(field(0x368), h(7));
    EXPECT_EQ(field(0x10C), 1u);
    EXPECT_EQ(field(0x110), 1u);
    for (uint32_t off : {0x3Cu, 0x9Cu, 0xE0u, 0xF8u, 0x118u, 0x220u, 0x230u, 0x234u, 0x244u, 0x298u, 0x2C4u, 0x360u,
                         0x37Cu, 0x384u, 0x460u, 0x474u})
        EXPECT_EQ(field(off), 0u) << std::hex << off;
    // The allocator's clear leaves the last 8 bytes: the builder's z is not reset.
    EXPECT_EQ(field(0x4A0), MissionWorld::pattern);
    EXPECT_EQ(events({"clear_objectives"}).size(), 1u);
}

// A level without the marker units: nothing to mark, no fault.
TEST_F(Section35, StartWithoutMarkerUnits) {
    reset_world();
    load_section(35);
    set_player(place(1, 0, 1, 0.0f, 0.0f));
    create_mission();
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(field(0x348 + 4 * i), 0u);
    frame(1.0f);
    EXPECT_EQ(field(0x3C), 1u);
}

// First frame in both modes of the byte.
TEST_F(Section35, FirstFrameInBothModes) {
    for (bool byte : {false, true}) {
        fresh(byte, false);
        clear_log();
        frame(1.0f);
        EXPECT_EQ(read_u32(ingame::damage_scale), 3u);
        std::vector<std::string> want = {msg(0x212),
                                         text("set_pilots", {1, 5}),
                                         text("set_scrap", {1, 10}),
                                         text("set_scrap", {2, 20}),
                                         text("target", {h(5)}),
                                         text("clear_objectives", {}),
                                         text("objective", {byte ? 0x1C4u : 0x1BAu, 0xFFFFFF}),
                                         text("spawn", {0x148, 2, 1}),
                                         text("spawn", {0x148, 2, 2}),
                                         text("spawn", {0x191, 2, 3})};
        if (byte) {
            want.push_back(text("order3to", {h(23), h(9), 1}));
            want.push_back(text("order5", {h(8), p(), 1}));
            want.push_back(text("order5", {h(7), p(), 1}));
        }
        want.push_back(text("highlight", {h(23)}));
        auto got = events({"message", "set_pilots", "set_scrap", "target", "clear_objectives", "objective", "spawn",
                           "order3to", "order5", "highlight"});
        got.resize(std::min(got.size(), want.size()));
        EXPECT_TRUE(same_events(got, want)) << byte;
        EXPECT_EQ(field(0x358), byte ? h(9) : 0u);
        EXPECT_EQ(field(0x35C), byte ? h(6) : 0u);
        EXPECT_EQ(field(0x2DC) != 0 && field(0x2E0) != 0 && field(0x2C8) != 0, true);
        clear_log();
        frame(2.0f);
        EXPECT_TRUE(events({"message", "set_pilots", "highlight"}).empty()) << byte;
    }
}

// The record rules: 0xAD refilled only after a death; 0xAF, 0xA3, 0xB2, 0x1B8,
// 0x11 and 0x96/5 only into a 0 slot. The byte at 0: no orders.
TEST_F(Section35, RecordRules) {
    struct Step {
        uint16_t cls;
        uint32_t slot; // the field that takes it, 0 for none
        bool kill_first = false; // destroy the unit in that slot first
    };
    const Step steps[] = {
        {0xAD, 0x29C}, {0xAD, 0x2A0}, {0xAD, 0},          {0xAD, 0x2A0, true}, {0xAF, 0x2A4}, {0xAF, 0x2A8},
        {0xAF, 0x2AC}, {0xAF, 0},     {0xA3, 0x2B0},      {0xA3, 0},           {0xB2, 0x2B4}, {0xB2, 0x2B8},
        {0xB2, 0x2BC}, {0xB2, 0},     {0x1B8, 0x298},     {0x1B8, 0},          {0x11, 0x2C0}, {0x11, 0},
        {0x96, 0x2C4}, {5, 0},        {0x1B6, 0},         {0xE, 0},
    };
    const uint32_t watched[] = {0x298, 0x29C, 0x2A0, 0x2A4, 0x2A8, 0x2AC, 0x2B0, 0x2B4, 0x2B8, 0x2BC, 0x2C0, 0x2C4, 0x360};
    for (const Step& st : steps) {
        if (st.kill_first) destroy(obj_of(field(st.slot)));
        std::map<uint32_t, uint32_t> before;
        for (uint32_t off : watched) before[off] = field(off);
        clear_log();
        const uint32_t hd = make(st.cls);
        for (uint32_t off : watched)
            EXPECT_EQ(field(off), off == st.slot ? hd : before[off]) << std::hex << "class " << st.cls << " field " << off;
        EXPECT_TRUE(events({"order3to", "order5", "point_order"}).empty()) << std::hex << st.cls;
    }
    // A dead class-0xAF unit holds its slot until an alive test clears it.
    const uint32_t old = field(0x2A4);
    destroy(obj_of(old));
    make(0xAF);
    EXPECT_EQ(field(0x2A4), old);
    frame(2.0f);
    EXPECT_EQ(field(0x2A4), 0u);
    const uint32_t again = make(0xAF);
    EXPECT_EQ(field(0x2A4), again);
    EXPECT_EQ(field(0xDC), 0u);
    EXPECT_EQ(field(0xF0), 0u);
}

// With the byte set the director reacts to what is created.
TEST_F(Section35, ReactionsWithTheByte) {
    fresh(true);
    clear_log();
    const uint32_t s = make(0x1B8);
    EXPECT_EQ(field(0x298), s);
    EXPECT_EQ(field(0xDC), 1u);
    EXPECT_EQ(events({"order3to"}), std::vector<std::string>{text("order3to", {s, h(6), 1})});
    // The class-0xB2 units go to the blob's three points.
    for (uint32_t i = 0; i < 3; ++i) {
        clear_log();
        const uint32_t b = make(0xB2);
        const uint32_t o = obj_of(b);
        EXPECT_EQ(events({"point_order"}),
                  std::vector<std::string>{text("point_order", {o, 3, bits(100.0f + 3 * i), bits(101.0f + 3 * i),
                                                                bits(102.0f + 3 * i), 0})});
    }
    // Escorts: three class 0xAF into +0x36C.., a fourth still ordered; one class 0xA3.
    for (uint32_t i = 0; i < 4; ++i) {
        clear_log();
        const uint32_t e = make(0xAF);
        if (i < 3) { EXPECT_EQ(field(0x36C + 4 * i), e); }
        EXPECT_EQ(events({"order5"}), std::vector<std::string>{text("order5", {e, p(), 1})}) << i;
    }
    clear_log();
    const uint32_t a3 = make(0xA3);
    EXPECT_EQ(field(0x378), a3);
    EXPECT_EQ(events({"order5"}), std::vector<std::string>{text("order5", {a3, p(), 1})});
    clear_log();
    make(0xA3);
    EXPECT_EQ(field(0x378), a3);
    EXPECT_TRUE(events({"order5"}).empty());
    // The builder; its structures clear the busy flag.
    const uint32_t b = make(0x1B6);
    EXPECT_EQ(field(0x360), b);
    EXPECT_EQ(field(0xF0), 1u);
    for (uint16_t cls : {0xE, 0x11, 5}) {
        set_field(0xF8, 1);
        make(cls);
        EXPECT_EQ(field(0xF8), 0u) << cls;
    }
    // A class-0x96 unit clears it only as the one it records (+0x2C4 is taken).
    set_field(0xF8, 1);
    make(0x96);
    EXPECT_EQ(field(0xF8), 1u);
    // Support units, each only while its slot holds no living unit.
    set_field(0x10C, 0);
    set_field(0x110, 0);
    const uint32_t s17 = make(0x17);
    const uint32_t s2e = make(0x2E);
    EXPECT_EQ(field(0x384), s17);
    EXPECT_EQ(field(0x380), s2e);
    EXPECT_EQ(field(0x110), 1u);
    EXPECT_EQ(field(0x10C), 1u);
    make(0x17);
    EXPECT_EQ(field(0x384), s17);
}

// Stage B without a class-0x1B8 unit brings the paths 7/8/9 wave in the same frame.
TEST_F(Section35, Step14WaveAtOnceWhenStageBBegins) {
    fresh(false, false);
    make(0x11); // keeps step 17 quiet
    frame(1.0f);
    EXPECT_EQ(field(0x5C), 0u);
    make(0xAD);
    make(0xAD);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(field(0x40), 1u);
    EXPECT_TRUE(same_events(spawns(), {text("spawn", {0x17D, 2, 4}), text("spawn", {0x17D, 2, 4})}));
    write_u32(TeamRec::of(1) + TeamRec::scrap, 20);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(field(0x44), 1u);
    EXPECT_TRUE(same_events(spawns(), {text("spawn", {0x17D, 2, 7}), text("spawn", {0x17D, 2, 8}),
                                       text("spawn", {0x17D, 2, 9})}));
    EXPECT_TRUE(same_events(events({"order3"}), {text("order3", {field(0x2F4), 25, 1}), text("order3", {field(0x2F8), 25, 1}),
                                                 text("order3", {field(0x2FC), 25, 1})}));
    EXPECT_EQ(field(0x5C), 1u);
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(spawns().empty());
}

// With the byte at 0 the stages lead the objectives, each turning green as the next begins.
TEST_F(Section35, StagesLeadTheObjectives) {
    fresh(false, false);
    make(0x11); // keeps step 17 quiet
    frame(1.0f);
    auto objectives = [&] { return events({"clear_objectives", "objective"}); };
    auto obj = [](uint32_t id, uint32_t c) { return text("objective", {id, c}); };
    const std::string clear = text("clear_objectives", {});
    const uint32_t W = 0xFFFFFF, G = 0x00FF00;
    // The production unit ready.
    slot28[factory] = 1;
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"target", "clear_objectives", "objective"}),
                            {text("target", {0}), clear, obj(0x1BA, G), obj(0x1BB, W)}));
    EXPECT_EQ(field_f32(0x234), 7.0f);
    // A.
    make(0xAD);
    make(0xAD);
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(same_events(objectives(), {clear, obj(0x1BA, G), obj(0x1BB, G), obj(0x1BC, W)}));
    EXPECT_TRUE(same_events(events({"order3"}), {text("order3", {field(0x30C), 24, 1}), text("order3", {field(0x310), 24, 1})}));
    // B, and with no class-0x1B8 unit the paths 7/8/9 wave.
    write_u32(TeamRec::of(1) + TeamRec::scrap, 20);
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(same_events(objectives(), {clear, obj(0x1BD, W)}));
    EXPECT_EQ(spawns().size(), 3u);
    // C.
    make(0x1B8);
    clear_log();
    frame(5.0f);
    EXPECT_TRUE(same_events(objectives(), {clear, obj(0x1BD, G), obj(0x1BE, W)}));
    EXPECT_TRUE(same_events(spawns(), {text("spawn", {0x17D, 2, 4}), text("spawn", {0x17D, 2, 4})}));
    EXPECT_EQ(field(0x64), 1u);
    // D.
    for (uint16_t c : {0xAF, 0xAF, 0xAF, 0xA3}) make(c);
    clear_log();
    frame(6.0f);
    EXPECT_TRUE(same_events(objectives(), {clear, obj(0x1BD, G), obj(0x1BE, G), obj(0x1BF, W)}));
    EXPECT_TRUE(same_events(spawns(), {text("spawn", {0x193, 2, 10}), text("spawn", {0x193, 2, 11}),
                                       text("spawn", {0x17D, 2, 12}), text("spawn", {0x17D, 2, 13}),
                                       text("spawn", {0x146, 2, 14}), text("spawn", {0x146, 2, 15})}));
    EXPECT_TRUE(events({"order3"}).empty());
    EXPECT_EQ(events({"set_scrap"}), std::vector<std::string>{text("set_scrap", {2, 20})});
    EXPECT_EQ(field_f32(0x218), 12.0f);
    // E.
    for (int i = 0; i < 3; ++i) make(0xB2);
    clear_log();
    frame(7.0f);
    EXPECT_TRUE(same_events(objectives(), {clear, obj(0x1BD, G), obj(0x1BE, G), obj(0x1BF, G)}));
    EXPECT_TRUE(same_events(spawns(), {text("spawn", {0x17D, 2, 16}), text("spawn", {0x17D, 2, 17})}));
    EXPECT_TRUE(same_events(events({"order3"}), {text("order3", {field(0x300), 26, 1}), text("order3", {field(0x304), 26, 1})}));
    EXPECT_EQ(field_f32(0x21C), 14.0f);
    // Until F the three start units get slot 8 with 10000 every frame.
    clear_log();
    frame(14.0f);
    std::vector<std::string> pokes;
    for (uint32_t off : {0x2C8u, 0x2DCu, 0x2E0u}) pokes.push_back(text("slot8", {obj_of(field(off)), 10000}));
    EXPECT_TRUE(same_events(events({"slot8"}), pokes));
    // F.
    clear_log();
    frame(14.5f);
    EXPECT_TRUE(same_events(events({"message", "set_scrap", "clear_objectives", "objective", "highlight"}),
                            {msg(0x213), text("set_scrap", {2, 50}), clear, obj(0x1BE, G), obj(0x1BF, G), obj(0x1C3, W),
                             text("highlight", {field(0x2C8)}), text("highlight", {field(0x2DC)}),
                             text("highlight", {field(0x2E0)})}));
    clear_log();
    frame(15.0f);
    EXPECT_TRUE(events({"slot8"}).empty());
    // The start units gone: +0x90, and the final phase.
    for (uint32_t off : {0x2C8u, 0x2DCu, 0x2E0u}) destroy(obj_of(field(off)));
    clear_log();
    frame(16.0f);
    EXPECT_EQ(field(0x90), 1u);
    EXPECT_EQ(field(0x54), 1u);
    EXPECT_EQ(field(0x70), 1u);
    const auto ob = objectives();
    ASSERT_GE(ob.size(), 2u);
    EXPECT_TRUE(same_events({ob[0], ob[1]}, {clear, obj(0x1C1, W)}));
    EXPECT_TRUE(same_events(spawns(), {text("spawn", {0x17D, 2, 5}), text("spawn", {0x17D, 2, 6}),
                                       text("spawn", {0x7D, 2, 19}), text("spawn", {0x7D, 2, 20}),
                                       text("spawn", {0x7D, 2, 21}), text("spawn", {0x79, 2, 22}),
                                       text("spawn", {0x79, 2, 4})}));
}

// +0x218 is the heap's 0 before stage D: with no class-0xB2 and no class-0x11
// unit alive the wave of step 17 comes on the first frame.
TEST_F(Section35, Step17OnTheFirstFrame) {
    enum Keep { nothing, class11, classB2 };
    for (Keep keep : {nothing, class11, classB2}) {
        fresh(false, false);
        EXPECT_EQ(field(0x218), 0u);
        if (keep == class11) make(0x11);
        if (keep == classB2) make(0xB2);
        clear_log();
        frame(1.0f);
        std::vector<std::string> waves;
        for (const std::string& s : spawns())
            if (s.rfind(text("spawn", {0x17D}), 0) == 0) waves.push_back(s);
        if (keep == nothing) {
            EXPECT_TRUE(same_events(waves, {text("spawn", {0x17D, 2, 7}), text("spawn", {0x17D, 2, 8}),
                                            text("spawn", {0x17D, 2, 9})}));
            EXPECT_EQ(field(0x5C), 1u);
        } else {
            EXPECT_TRUE(waves.empty()) << keep;
            EXPECT_EQ(field(0x5C), 0u);
        }
    }
}

// Into the final phase: stage E set, both class-0x148 start units gone.
class Section35Final : public Section35 {
protected:
    uint32_t base = 0;
    void to_final(bool skip_cinematic, bool byte = false) {
        fresh(byte, false);
        base = make(0x96);
        make(0x11);
        frame(1.0f);
        for (uint32_t off : {0x4Cu, 0x50u, 0x94u, 0x8Cu, 0x90u, 0x58u, 0x5Cu, 0x64u}) set_field(off, 1);
        write_f32(m + 0x21C, 1.0e9f);
        destroy(obj_of(field(0x2DC)));
        destroy(obj_of(field(0x2E0)));
        cinematic_over = skip_cinematic;
        clear_log();
        frame(2.0f);
        cinematic_over = false;
    }
};

TEST_F(Section35Final, FinalPhaseCreatesTheGroupAndStartsTheCinematic) {
    to_final(false);
    EXPECT_TRUE(same_events(spawns(), {text("spawn", {0x7D, 2, 19}), text("spawn", {0x7D, 2, 20}),
                                       text("spawn", {0x7D, 2, 21}), text("spawn", {0x79, 2, 22}),
                                       text("spawn", {0x79, 2, 4})}));
    EXPECT_EQ(field(0x70), 1u);
    EXPECT_EQ(field(0x74), 1u);
    EXPECT_EQ(field_f32(0x23C), 10.0f);
    EXPECT_TRUE(same_events(events({"message", "cine_start", "shot"}),
                            {msg(0x214), text("cine_start", {}), text("shot", {23, 1200, 1500, field(0x324)})}));
}

// The cinematic ends once, by shot, skip or time-out, with objective 0x1C2 each time.
TEST_F(Section35Final, CinematicEndsOnce) {
    enum Way { shot, skip, timeout };
    for (Way way : {shot, skip, timeout}) {
        to_final(false);
        if (way == shot) shots_done.insert(23);
        if (way == skip) cinematic_over = true;
        clear_log();
        frame(way == timeout ? 10.5f : 3.0f);
        EXPECT_TRUE(same_events(events({"cine_end", "clear_objectives", "objective"}),
                                {text("cine_end", {}), text("clear_objectives", {}), text("objective", {0x1C2, 0xFFFFFF})}))
            << way;
        EXPECT_EQ(field(0x7C), 1u);
        EXPECT_EQ(field(0x74), 0u);
        shots_done.clear();
        cinematic_over = false;
        clear_log();
        frame(11.0f);
        frame(12.0f);
        EXPECT_TRUE(events({"cine_end", "cine_start", "shot", "objective"}).empty()) << way;
    }
    // A subject gone while the shot runs: a new class-0x7D unit on path 4.
    to_final(false);
    destroy(obj_of(field(0x324)));
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(same_events(spawns(), {text("spawn", {0x7D, 2, 4})}));
    EXPECT_EQ(events({"shot"}), std::vector<std::string>{text("shot", {23, 1200, 1500, field(0x324)})});
}

// Final group: a class-0x79 unit on another team counts as gone; then the win after the delay.
TEST_F(Section35Final, Class79ThatChangedTeamCountsAsGone) {
    enum Fate { stays, destroyed, switched };
    struct Case {
        Fate a, b;
        bool done;
    };
    const Case cases[] = {{stays, destroyed, false}, {destroyed, stays, false}, {switched, destroyed, true},
                          {destroyed, switched, true}, {switched, switched, true}, {destroyed, destroyed, true}};
    for (const Case& c : cases) {
        to_final(true);
        for (uint32_t off : {0x320u, 0x324u, 0x328u}) destroy(obj_of(field(off)));
        const uint32_t offs[2] = {0x330, 0x32C};
        const Fate fates[2] = {c.a, c.b};
        for (int i = 0; i < 2; ++i) {
            const uint32_t o = obj_of(field(offs[i]));
            if (fates[i] == destroyed) destroy(o);
            if (fates[i] == switched) write_u32(o + GameObj::team, 1);
        }
        clear_log();
        frame(3.0f);
        EXPECT_EQ(field(0x11C), c.done ? 1u : 0u) << c.a << c.b;
        if (!c.done) continue;
        EXPECT_EQ(field_f32(0x224), 12.0f);
        frame(12.0f);
        EXPECT_TRUE(ends().empty());
        clear_log();
        frame(12.5f);
        EXPECT_EQ(ends(), std::vector<std::string>{text("won", {0x161, bits(12.5f)})});
        clear_log();
        frame(13.0f);
        EXPECT_TRUE(ends().empty());
    }
    // Without the class-0x96/5 unit: objective 0x1C1 (with the byte 0 it comes from step 20, not here).
    to_final(true);
    destroy(obj_of(base));
    for (uint32_t off : {0x320u, 0x324u, 0x328u, 0x330u, 0x32Cu}) destroy(obj_of(field(off)));
    frame(3.0f);
    EXPECT_EQ(field(0x114), 1u);
    EXPECT_EQ(field(0x11C), 0u);
}

// With the byte, the director's losses have a guard of their own (+0xE0), not
// the mission's (+0x118): a director loss while a message holds the end, then
// the final group gone and the win's time come. The loss declared first stays.
TEST_F(Section35Final, ADirectorLossStaysThroughTheLaterWin) {
    lost_.reset(); // the real routines
    won_.reset();
    to_final(true, true);
    const uint32_t second = make(0x1B8);
    frame(2.25f);
    write_u32(mission_area::message_playing, 1);
    destroy(obj_of(second));
    frame(2.5f);
    ASSERT_EQ(read_u16(mission::result_message), 0x15Eu);
    for (uint32_t off : {0x320u, 0x324u, 0x328u, 0x330u, 0x32Cu}) destroy(obj_of(field(off)));
    frame(3.0f);
    ASSERT_EQ(field(0x11C), 1u) << "the win's delay runs";
    frame(12.5f);
    EXPECT_EQ(field(0x118), 1u) << "the win was met";
    EXPECT_EQ(read_u16(mission::result_message), 0x15Eu);
    EXPECT_EQ(read_u8(Session::mission_result), 2u);
    EXPECT_EQ(field(MissionScript::failed), 1u);
    write_u32(mission_area::message_playing, 0);
}

// The mission's own losses: the label-23 unit destroyed, or the player too far before stage F.
TEST_F(Section35, LossesOfTheMission) {
    destroy(factory);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x17D, bits(2.0f)})});
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(ends().empty());
    fresh();
    move(player, 20000.0f, 0.0f);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x17C, bits(2.0f)})});
    EXPECT_EQ(field(0x118), 1u);
    // After stage F the distance no longer loses.
    fresh();
    set_field(0x8C, 1);
    move(player, 20000.0f, 0.0f);
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(ends().empty());
}

// The director's guard (+0xE0) and the mission's (+0x118) both report; the
// later call decides the result.
TEST_F(Section35, TwoGuardsBothReportTheLaterDeciding) {
    for (bool real : {false, true}) {
        if (real) {
            lost_.reset();
            won_.reset();
        }
        fresh(true);
        const uint32_t s = make(0x1B8);
        destroy(obj_of(s));
        move(player, 20000.0f, 0.0f);
        clear_log();
        frame(2.0f);
        EXPECT_EQ(field(0xE0), 1u);
        EXPECT_EQ(field(0x118), 1u);
        if (!real) {
            EXPECT_TRUE(same_events(ends(), {text("lost", {0x15E, bits(2.0f)}), text("lost", {0x17C, bits(2.0f)})}));
        } else {
            EXPECT_EQ(read_u16(mission::result_message), 0x17Cu);
            EXPECT_EQ(read_u8(Session::mission_result), 2u);
            EXPECT_EQ(field(MissionScript::ending), 1u);
        }
    }
}

// The builder-placement step: terrain height, transform, command 8 toward the point.
TEST_F(Section35, BuilderPlacement) {
    fresh(true);
    const uint32_t b = make(0x1B6);
    write_f32(m + 0x498, 40.0f);
    write_f32(m + 0x4A0, 60.0f);
    set_field(0xF4, 1);
    set_field(0xF8, 1);
    clear_log();
    frame(2.0f);
    const float y = mission_test::terrain_height(40.0f, 60.0f);
    EXPECT_EQ(field(0x49C), bits(y));
    EXPECT_TRUE(same_events(events({"transform", "point_order"}),
                            {text("transform", {obj_of(b), m + 0x498, m + 0x498}),
                             text("point_order", {obj_of(b), 8, bits(40.0f), bits(y), bits(60.0f), 0})}));
    EXPECT_EQ(field(0xF4), 0u);
}

// ---- The production director (byte set) ----

class Section35Director : public Section35 {
protected:
    void SetUp() override {
        Section35::SetUp();
        fresh(true);
        slot28[factory] = 1; // ready, and idle with nothing being built
        write_u32(TeamRec::of(1) + TeamRec::scrap, 50);
        write_u32(TeamRec::of(1) + TeamRec::pilots, 5);
    }
};

// One rule per frame: while rule a holds, rule f waits.
TEST_F(Section35Director, OneRulePerFrame) {
    clear_log();
    frame(2.0f);
    EXPECT_EQ(builds_of(h(23)), std::vector<std::string>{text("build", {h(23), 0xAD, 1})});
    make(0xAD);
    make(0xAD);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(builds_of(h(23)), std::vector<std::string>{text("build", {h(23), 0x1B6, 1})});
    EXPECT_EQ(field(0xEC), 1u);
    // Stages A and B came in frame 3: rule d.
    clear_log();
    frame(4.0f);
    EXPECT_EQ(builds_of(h(23)), std::vector<std::string>{text("build", {h(23), 0x1B8, 1})});
}

// Readiness and idleness: entry +0xE0 answering 0 builds nothing and tries no later rule.
TEST_F(Section35Director, ReadyThenIdle) {
    struct Case {
        uint32_t e0, set_up, building;
        bool builds;
    };
    const Case cases[] = {{0, 0, 0, false}, {1, 0, 0, true},  {1, 0, 7, false},
                          {1, 1, 7, false}, {2, 1, 7, true}, {2, 0, 7, false}};
    for (const Case& c : cases) {
        fresh(true);
        write_u32(TeamRec::of(1) + TeamRec::scrap, 50);
        write_u32(TeamRec::of(1) + TeamRec::pilots, 5);
        slot28[factory] = c.e0;
        write_u32(factory + GameObj::set_up, c.set_up);
        write_u32(factory + GameObj::building, c.building);
        clear_log();
        frame(2.0f);
        EXPECT_EQ(builds_of(h(23)).size(), c.builds ? 1u : 0u) << c.e0 << " " << c.set_up << " " << c.building;
        if (c.builds) { EXPECT_EQ(builds_of(h(23))[0], text("build", {h(23), 0xAD, 1})); }
    }
}

// Rule a tops up: 4 scrap only below 4, one pilot only at 0, before its own scrap test.
TEST_F(Section35Director, RuleATopsUpBeforeItsScrapTest) {
    struct Case {
        int32_t scrap, limit, pilots;
        bool add_scrap, add_pilot, builds;
    };
    const Case cases[] = {{2, 100, 0, true, true, true},  {3, 100, 2, true, false, true},
                          {4, 100, 0, false, true, true}, {9, 100, 3, false, false, true},
                          {0, 2, 1, true, false, false}};
    for (const Case& c : cases) {
        fresh(true);
        slot28[factory] = 1;
        team(1, c.scrap, c.limit, c.pilots, 10);
        clear_log();
        frame(2.0f);
        std::vector<std::string> want;
        if (c.add_scrap) want.push_back(text("add_scrap", {1, 4}));
        if (c.add_pilot) want.push_back(text("add_pilots", {1, 1}));
        if (c.builds) want.push_back(text("build", {h(23), 0xAD, 1}));
        EXPECT_TRUE(same_events(events({"add_scrap", "add_pilots", "build"}), want)) << c.scrap << " " << c.pilots;
        EXPECT_TRUE(ends().empty());
    }
}

// Requests, the class-0x1B8 order and the three class-0xB2 units, in rule order;
// without pilots rules b to d still build and rule e loses instead.
TEST_F(Section35Director, RulesBToE) {
    for (int32_t pilots : {5, 0}) {
        fresh(true);
        slot28[factory] = 1;
        team(1, 50, 100, pilots, pilots);
        make(0xAD);
        make(0xAD);
        set_field(0x46C, 1);
        set_field(0x468, 1);
        set_field(0x40, 1);
        set_field(0x44, 1);
        set_field(0x4C, 1);
        std::vector<uint32_t> want = {0x2E, 0x17, 0x1B8};
        if (pilots > 0) want.insert(want.end(), {0xB2, 0xB2, 0xB2, 0x1B6});
        float t = 2.0f;
        std::vector<std::string> got, want_text;
        for (uint32_t cls : want) want_text.push_back(text("build", {h(23), cls, 1}));
        clear_log();
        for (int i = 0; i < 8; ++i) {
            frame(t);
            t += 1.0f;
        }
        EXPECT_TRUE(same_events(builds_of(h(23)), want_text)) << pilots;
        EXPECT_EQ(field(0x46C), 0u);
        EXPECT_EQ(field(0x10C), 0u);
        EXPECT_EQ(field(0x110), 0u);
        EXPECT_EQ(field(0x464), pilots > 0 ? 3u : 0u);
        if (pilots == 0) {
            EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x160, bits(5.0f)})});
        } else {
            EXPECT_TRUE(ends().empty());
        }
    }
}

// Without pilots the first pilot test (rule e or the class-0x1B8 unit's) loses
// with 0x160; the other rules and the builder never test the pilots.
TEST_F(Section35Director, NoPilotsLosesOnlyAtThePilotTests) {
    // Rule f and the builder's rule a with no pilots: builds, no loss.
    make(0xAD);
    make(0xAD);
    const uint32_t b = make(0x1B6);
    team(1, 50, 100, 0, 0);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(builds_of(h(23)), std::vector<std::string>{text("build", {h(23), 0x1B6, 1})});
    EXPECT_EQ(builds_of(b), std::vector<std::string>{text("build", {b, 0xE, 1})});
    EXPECT_TRUE(ends().empty());
    // Rule e (stages A and B came in frame 2; rule d done).
    set_field(0x4C, 1);
    set_field(0xEC, 1);
    set_field(0xE4, 1);
    clear_log();
    frame(3.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x160, bits(3.0f)})});
    EXPECT_TRUE(builds_of(h(23)).empty());
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(ends().empty()) << "guarded by +0xE0";
    // The class-0x1B8 unit's first step.
    fresh(true);
    slot28[factory] = 1;
    make(0xAD);
    make(0xAD);
    set_field(0xEC, 1);
    const uint32_t s = make(0x1B8);
    slot28[obj_of(s)] = 1;
    team(1, 50, 100, 0, 0);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x160, bits(2.0f)})});
    EXPECT_TRUE(builds_of(s).empty());
}

// The class-0x1B8 unit builds three class 0xAF, then one class 0xA3.
TEST_F(Section35Director, SecondUnitProgramme) {
    make(0xAD);
    make(0xAD);
    set_field(0xEC, 1);
    const uint32_t s = make(0x1B8);
    slot28[obj_of(s)] = 1;
    write_u32(obj_of(s) + GameObj::pending_command, 3); // keeps the watchdog quiet
    std::vector<std::string> got;
    for (int i = 0; i < 6; ++i) {
        clear_log();
        frame(2.0f + i);
        for (const std::string& e : builds_of(s)) got.push_back(e);
    }
    EXPECT_TRUE(same_events(got, {text("build", {s, 0xAF, 1}), text("build", {s, 0xAF, 1}),
                                  text("build", {s, 0xAF, 1}), text("build", {s, 0xA3, 1})}));
}

// A builder that is not idle keeps its rule pending; its structure clears the busy flag.
TEST_F(Section35Director, BuilderNotIdleKeepsItsRulePending) {
    const uint32_t b = make(0x1B6);
    const uint32_t bo = obj_of(b);
    write_u32(bo + GameObj::building, 9);
    for (float t : {2.0f, 3.0f, 4.0f}) {
        clear_log();
        frame(t);
        EXPECT_TRUE(builds_of(b).empty()) << t;
    }
    write_u32(bo + GameObj::building, 0);
    clear_log();
    frame(5.0f);
    EXPECT_EQ(builds_of(b), std::vector<std::string>{text("build", {b, 0xE, 1})});
    EXPECT_EQ(field(0x498), bits(200.0f));
    EXPECT_EQ(field(0x4A0), bits(210.0f));
    EXPECT_EQ(field(0xFC), 1u);
    EXPECT_EQ(field(0xF8), 1u);
    // Next frame the placement; the rules wait for the structure.
    clear_log();
    frame(6.0f);
    EXPECT_EQ(events({"point_order"}).size(), 1u);
    EXPECT_TRUE(builds_of(b).empty());
    clear_log();
    frame(7.0f);
    EXPECT_TRUE(builds_of(b).empty());
    make(0xE);
    clear_log();
    frame(8.0f);
    EXPECT_EQ(builds_of(b), std::vector<std::string>{text("build", {b, 0x11, 1})});
    EXPECT_EQ(field(0x498), bits(220.0f));
    // Rule d waits for stage E.
    set_field(0x100, 1);
    set_field(0x104, 1);
    set_field(0xF8, 0);
    set_field(0xF4, 0);
    clear_log();
    frame(9.0f);
    EXPECT_TRUE(builds_of(b).empty());
    set_field(0x50, 1);
    clear_log();
    frame(10.0f);
    EXPECT_EQ(builds_of(b), std::vector<std::string>{text("build", {b, 5, 1})});
}

// Escorts: the first frame notes the player; then the interval; at once on a player change.
TEST_F(Section35Director, EscortsOrderedAgainOnAPlayerChange) {
    EXPECT_EQ(field(0x37C), p());
    clear_log();
    frame(2.0f);
    EXPECT_TRUE(same_events(events({"order5"}), {text("order5", {h(8), p(), 1}), text("order5", {h(7), p(), 1})}));
    EXPECT_EQ(field_f32(0x244), 12.0f);
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(events({"order5"}).empty());
    const uint32_t other = place(39, 0, 1, 0.0f, 5.0f);
    set_player(other);
    clear_log();
    frame(4.0f);
    EXPECT_TRUE(same_events(events({"order5"}), {text("order5", {h(8), handle(other), 1}),
                                                 text("order5", {h(7), handle(other), 1})}));
    EXPECT_EQ(field(0x37C), handle(other));
    clear_log();
    frame(13.5f);
    EXPECT_TRUE(events({"order5"}).empty());
    frame(14.5f);
    EXPECT_EQ(events({"order5"}).size(), 2u);
}

// The watchdog counts frames without a move order and sends the unit again on the 61st.
TEST_F(Section35Director, WatchdogOnThe61stCountedFrame) {
    write_u32(factory + GameObj::pending_command, 0); // the first frame's order 3 is gone
    float t = 2.0f;
    for (int i = 0; i < 60; ++i) {
        clear_log();
        frame(t);
        t += 0.1f;
        EXPECT_TRUE(events({"order3to"}).empty()) << i;
    }
    EXPECT_EQ(field(0x470), 60u);
    clear_log();
    frame(t);
    EXPECT_EQ(events({"order3to"}), std::vector<std::string>{text("order3to", {h(23), h(9), 1})});
    EXPECT_EQ(field(0x470), 0u);
    // Word +0x1A0 resets the count; a current order 3 stops it.
    write_u32(factory + GameObj::pending_command, 0);
    frame(t + 1.0f);
    frame(t + 2.0f);
    EXPECT_EQ(field(0x470), 2u);
    write_u32(factory + GameObj::quiet_feedback, 1);
    frame(t + 3.0f);
    EXPECT_EQ(field(0x470), 0u);
    write_u32(factory + GameObj::quiet_feedback, 0);
    write_u32(factory + GameObj::current_command, 3);
    frame(t + 4.0f);
    EXPECT_EQ(field(0x470), 0u);
}

// Support requests once the player's ratios fall below the thresholds.
TEST_F(Section35Director, SupportRequests) {
    make(0xAD);
    make(0xAD);
    set_field(0xEC, 1);
    set_field(0xE4, 1);
    write_f32(player + GameObj::hp_ratio, 0.4f);
    clear_log();
    frame(2.0f);
    EXPECT_EQ(field(0x46C), 0u) << "consumed by rule b in the same frame";
    EXPECT_EQ(builds_of(h(23)), std::vector<std::string>{text("build", {h(23), 0x2E, 1})});
    EXPECT_EQ(field(0x10C), 0u);
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(builds_of(h(23)).empty()) << "no second request before the unit exists";
    write_f32(player + GameObj::ammo_ratio, 0.2f);
    clear_log();
    frame(4.0f);
    EXPECT_EQ(builds_of(h(23)), std::vector<std::string>{text("build", {h(23), 0x17, 1})});
}

// Losses 0x15E and 0x15F of the director, once through +0xE0.
TEST_F(Section35Director, DirectorLosses) {
    const uint32_t b = make(0x1B6);
    destroy(obj_of(b));
    clear_log();
    frame(2.0f);
    EXPECT_EQ(ends(), std::vector<std::string>{text("lost", {0x15F, bits(2.0f)})});
    clear_log();
    frame(3.0f);
    EXPECT_TRUE(ends().empty());
}

} // namespace
