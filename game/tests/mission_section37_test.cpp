// The section-37 mission: the landmark chase and its two vtable checks.
#include "mission_world.h"

#include "records/ingame.h"

namespace {

using mission_test::MissionWorld;
using mission_test::same_events;
using mission_test::text;

using mission_test::fake_lost;
using mission_test::fake_won;
uint32_t bits(float v) { return vesk::f32_to_bits(v); }

constexpr uint16_t player_class = 0x99, tank = 0x1BD;

struct Unit {
    uint16_t label;
    uint32_t slot;
};
constexpr Unit units[] = {{0x21, 1}, {0x2A, 2}, {0x26, 3},  {0x41, 4},  {0x42, 5},  {0x43, 6},
                          {0x44, 7}, {0x45, 8}, {0x46, 9}, {0x28, 10}, {0x27, 11}, {0x47, 12}};
// The order-5 units in the order the script sends them.
constexpr uint16_t order5_labels[6] = {0x47, 0x27, 0x28, 0x44, 0x45, 0x46};

class Section37 : public MissionWorld {
protected:
    vesk::test::ScopedFunctionReplacement lost_{ovl1_func_80131EF8, fake_lost};
    vesk::test::ScopedFunctionReplacement won_{ovl1_func_80131EC8, fake_won};
    uint32_t m = 0, player = 0;
    std::map<uint16_t, uint32_t> u;
    float now = 1.0f;

    void SetUp() override { fresh(); }
    // The first frame is left to each test.
    void fresh(bool settings = false, std::set<uint16_t> missing = {}) {
        reset_world();
        load_section(37);
        write_f32(0x801FD158, 10.0f); // re-target delay
        write_f32(0x801FD15C, 2.0f);  // loss: missing
        write_f32(0x801FD160, 3.0f);  // loss: destroyed
        write_f32(0x801FD164, 100.0f); // wave radius
        write_f32(0x801FD168, 50.0f);  // stage-2 arrival
        write_f32(0x801FD16C, 1000.0f); // stage-3 departure
        write_f32(0x801FD170, 40.0f);  // win
        write_f32(0x801FD178, 1.5f);
        write_f32(0x801FD204, 2.5f);
        write_f32(0x801FD208, 6.0f);
        write_u8(mission_area::variant, settings ? 1 : 0);
        team(2, 0, 100, 0, 100);
        u.clear();
        for (const Unit& x : units)
            if (!missing.count(x.label)) {
                // The label-0x43 object stands near the first landmark.
                const bool near = x.label == 0x43;
                u[x.label] = place(x.slot, x.label, 2, near ? 5300.0f : 5000.0f * static_cast<float>(x.slot),
                                   near ? 200.0f : 0.0f);
            }
        player = place(30, 0, 1, 5500.0f, 0.0f, player_class);
        write_u32(read_u32(player + GameObj::class_info) + ObjClassInfo::group, 4);
        set_player(player);
        m = create_mission();
        now = 1.0f;
    }
    void first() { frame(now); }
    void step(float dt = 0.5f) {
        now += dt;
        frame(now);
    }
    uint32_t h(uint16_t label) { return handle(u.at(label)); }
    void go(uint16_t label, float dx = 0.0f) {
        const uint32_t g = u.at(label);
        move(player, read_f32(g + GameObj::position) + dx, read_f32(g + GameObj::position + 8));
    }
    void in_tank() { write_u32(player + GameObj::class_info, class_record(tank)); }
    std::vector<std::string> ends() { return events({"lost", "won"}); }
    static std::string msg(uint32_t id) { return text("message", {id}); }
    static std::string objective(uint32_t id, uint32_t colour) { return text("objective", {id, colour}); }
    std::vector<std::string> order5s() {
        std::vector<std::string> v;
        for (uint16_t l : order5_labels) v.push_back(text("order5", {h(l), handle(player), 1}));
        return v;
    }
};

// The stream read and its twin: the same resets, each with its own copy of the float.
TEST_F(Section37, StreamReadAndTwinResets) {
    reset_world();
    load_section(37);
    write_f32(0x801FD178, 1.5f);
    write_f32(0x801FD204, 2.5f);
    set_player(place(30, 0, 1, 0.0f, 0.0f));
    dirty_heap = true;
    const uint32_t zeroed[] = {0x108, 0x10C, 0x110, 0x124, 0xF8, 0xF0, 0x118, 0x11C, 0x120, 0x104, 0xFC, 0x100,
                               0xEC,  0xD8,  0xDC,  0xF4,  0xE0, 0x128, 0x130, 0x374, 0x2E4, 0x304, 0x254, 0x12C};
    for (uint32_t twin : {0u, 1u}) {
        if (twin == 0) {
            m = create_mission();
        } else {
            for (uint32_t off = 0x34; off < 0x4D8; off += 4) write_u32(m + off, 0x5000 + off);
            clear_log();
            vesk::gc::call(rdram, &ctx, 0x801FDFD0u, {m, reader});
            EXPECT_TRUE(events({"stream_check"}).empty());
            EXPECT_EQ(field(0x34), 0x5034u) << "only the listed words";
        }
        EXPECT_EQ(field(0xD4), 25u);
        for (uint32_t off : zeroed) EXPECT_EQ(field(off), 0u) << std::hex << off;
        for (uint32_t off : {0x248u, 0x24Cu, 0x250u}) EXPECT_F32_BITS(field_f32(off), twin ? 2.5f : 1.5f);
    }
}

// The first frame's start block.
TEST_F(Section37, StartBlock) {
    for (bool settings : {false, true}) {
        fresh(settings);
        write_u32(ingame::damage_scale, 0);
        clear_log();
        first();
        std::vector<std::string> want = {text("marker", {h(0x21), 302}), text("marker", {h(0x2A), 325}),
                                         text("set_scrap", {2, 25}),     "clear_objectives",
                                         text("highlight", {h(0x21)}),   msg(0x212),
                                         objective(0x1D1, 0xFFFFFF)};
        std::vector<uint32_t> made;
        for (uint32_t path : {0x18, 0x19, 0x14, 0x15, 0x16, 0x17}) want.push_back(text("spawn", {0x17D, 2, path}));
        for (uint32_t i = 0; i < 6; ++i) {
            made.push_back(field(0x308 + 4 * i));
            ASSERT_NE(made.back(), 0u);
        }
        const uint32_t paths[3] = {0xC, 0xA, 0xB};
        for (uint32_t i = 0; i < 6; ++i) want.push_back(text("order3f", {made[i], paths[i / 2], 1}));
        if (settings)
            for (const std::string& s : order5s()) want.push_back(s);
        want.push_back(text("order", {u.at(0x26), 1, 0x13, h(0x26), 0, 0, 0}));
        want.push_back(text("order", {u.at(0x41), 1, 0x13, h(0x26), 0, 0, 0}));
        want.push_back(text("apparent", {u.at(0x43), 1}));
        want.push_back(text("apparent", {u.at(0x42), 1}));
        EXPECT_TRUE(same_events(events({"marker", "set_scrap", "clear_objectives", "highlight", "message",
                                        "objective", "spawn", "order3f", "order5", "order", "apparent"}),
                                want))
            << settings;
        EXPECT_EQ(read_u32(ingame::damage_scale), 3u);
        EXPECT_EQ(read_u16(u.at(0x21) + GameObj::objective_value), 302u);
        EXPECT_EQ(read_u16(u.at(0x2A) + GameObj::objective_value), 325u);
        EXPECT_EQ(field(0x124), 1u);
        const std::pair<uint32_t, uint16_t> handles[] = {{0x36C, 0x21}, {0x370, 0x2A}, {0x2FC, 0x26}, {0x300, 0x41},
                                                         {0x2E4, 0x42}, {0x304, 0x43}, {0x378, 0x44}, {0x37C, 0x45},
                                                         {0x380, 0x46}, {0x2DC, 0x28}, {0x2D8, 0x27}, {0x2E0, 0x47}};
        for (auto [off, label] : handles) EXPECT_EQ(field(off), h(label)) << std::hex << off;
        clear_log();
        step();
        EXPECT_TRUE(events({"spawn", "marker", "set_scrap", "order3f", "apparent"}).empty());
    }
}

// The label-0x26 pair's order needs the label-0x26 unit alive and a label-0x41 handle.
TEST_F(Section37, PairOrderNeedsBoth) {
    fresh(false, {0x41});
    clear_log();
    first();
    EXPECT_TRUE(events({"order"}).empty());
    fresh();
    kill(u.at(0x26));
    clear_log();
    first();
    EXPECT_TRUE(events({"order"}).empty());
}

// Every frame: slot 10 with 100 on a kind-4 player, slot 8 with 100 on both landmarks.
TEST_F(Section37, SlotCallsEveryFrame) {
    first();
    for (int kind : {4, 2}) {
        write_u32(read_u32(player + GameObj::class_info) + ObjClassInfo::group, static_cast<uint32_t>(kind));
        clear_log();
        step();
        std::vector<std::string> want;
        if (kind == 4) want.push_back(text("slot10", {player, 100}));
        want.push_back(text("slot8", {u.at(0x21), 100}));
        want.push_back(text("slot8", {u.at(0x2A), 100}));
        EXPECT_TRUE(same_events(events({"slot8", "slot10"}), want)) << kind;
    }
    destroy(u.at(0x2A));
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"slot8", "slot10"}), {text("slot8", {u.at(0x21), 100})}));
}

// Labels 0x43 and 0x42 held on order 2 unless the current or pending order is 2.
TEST_F(Section37, HeldOnOrderTwo) {
    first();
    const uint32_t a = u.at(0x43), b = u.at(0x42);
    struct Case {
        int32_t current_a, pending_a, current_b, pending_b;
        bool order_a, order_b;
    };
    const Case cases[] = {{0, 0, 0, 0, true, true}, {2, 0, 0, 2, false, false}, {0, 2, 3, 3, false, true},
                          {3, 3, 2, 7, true, false}};
    for (const Case& c : cases) {
        write_u32(a + GameObj::current_command, static_cast<uint32_t>(c.current_a));
        write_u32(a + GameObj::pending_command, static_cast<uint32_t>(c.pending_a));
        write_u32(b + GameObj::current_command, static_cast<uint32_t>(c.current_b));
        write_u32(b + GameObj::pending_command, static_cast<uint32_t>(c.pending_b));
        clear_log();
        step();
        std::vector<std::string> want;
        if (c.order_a) want.push_back(text("order2", {h(0x43), 1}));
        if (c.order_b) want.push_back(text("order2", {h(0x42), 1}));
        EXPECT_TRUE(same_events(events({"order2"}), want));
    }
}

// No label-0x42 object: lost on the first frame with the first delay, once.
TEST_F(Section37, NoKeepObjectLosesOnTheFirstFrame) {
    fresh(false, {0x42});
    clear_log();
    first();
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x181, bits(static_cast<float>(1.0f + 2.0f))})}));
    EXPECT_EQ(field(0x12C), 1u);
    for (int i = 0; i < 3; ++i) {
        clear_log();
        step();
        EXPECT_TRUE(ends().empty());
    }
}

// The label-0x42 object destroyed: the first frame that finds it gone reports, once.
TEST_F(Section37, KeepObjectDestroyedReportsOnce) {
    first();
    step();
    EXPECT_TRUE(ends().empty());
    destroy(u.at(0x42));
    clear_log();
    step();
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x181, bits(static_cast<float>(now + 3.0f))})}));
    EXPECT_EQ(field(0x2E4), 0u);
    for (int i = 0; i < 3; ++i) {
        clear_log();
        step();
        EXPECT_TRUE(ends().empty());
    }
}

// The win test runs last, unguarded: it is called after a loss of the same
// frame and after a pending one, and repeats. The won routine keeps the loss
// declared first (the outcome table plays this with the real routines).
TEST_F(Section37, TheWinIsCalledAfterALoss) {
    first();
    in_tank();
    step();
    ASSERT_EQ(field(0x11C), 1u);
    destroy(u.at(0x42));
    go(0x2A, 39.0f);
    clear_log();
    step();
    EXPECT_TRUE(same_events(ends(), {text("lost", {0x181, bits(static_cast<float>(now + 3.0f))}),
                                     text("won", {0x165, bits(now)})}));
    for (int i = 0; i < 2; ++i) {
        clear_log();
        step();
        EXPECT_TRUE(same_events(ends(), {text("won", {0x165, bits(now)})}));
    }
    // Without stage 4 the landmark wins nothing; at the radius neither.
    fresh();
    first();
    go(0x2A, 10.0f);
    step();
    EXPECT_TRUE(ends().empty());
    in_tank();
    go(0x2A, 40.0f);
    step();
    EXPECT_TRUE(ends().empty());
}

// With the settings byte at 0 the six order-5 units get no orders at all.
TEST_F(Section37, SettingsByteZeroGivesNoOrderFive) {
    first();
    for (int i = 0; i < 3; ++i) step(20.0f);
    const uint32_t other = place(31, 0, 1, 5600.0f, 0.0f, player_class);
    set_player(other);
    step();
    step(20.0f);
    EXPECT_TRUE(events({"order5"}).empty());
    EXPECT_EQ(field(0x374), 0u);
}

// The re-target time starts at 0: the frame after the player handle was first
// remembered re-targets; later on a new player or after the delay.
TEST_F(Section37, RetargetTimeStartsAtZero) {
    fresh(true);
    first();
    EXPECT_EQ(field(0x374), handle(player));
    EXPECT_EQ(events({"order5"}), order5s()) << "the start block's orders only";
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"order5"}), order5s()));
    EXPECT_F32_BITS(field_f32(0x254), static_cast<float>(now + 10.0f));
    const float retarget = field_f32(0x254);
    clear_log();
    step();
    EXPECT_TRUE(events({"order5"}).empty());
    // The delay passed, strictly.
    now = retarget;
    clear_log();
    frame(now);
    EXPECT_TRUE(events({"order5"}).empty());
    clear_log();
    step(0.25f);
    EXPECT_TRUE(same_events(events({"order5"}), order5s()));
    // A new player: at once; dead units are skipped.
    kill(u.at(0x27));
    const uint32_t other = place(31, 0, 1, 5600.0f, 0.0f, player_class);
    set_player(other);
    player = other;
    clear_log();
    step();
    std::vector<std::string> want;
    for (uint16_t l : order5_labels)
        if (l != 0x27) want.push_back(text("order5", {h(l), handle(other), 1}));
    EXPECT_TRUE(same_events(events({"order5"}), want));
    EXPECT_EQ(field(0x374), handle(other));
    // No player: nothing, and the remembered handle stays.
    set_player(0);
    clear_log();
    step(30.0f);
    EXPECT_TRUE(events({"order5"}).empty());
    EXPECT_EQ(field(0x374), handle(other));
}

// The wave, once, the first time the player comes near the first landmark.
TEST_F(Section37, WaveOnce) {
    first();
    go(0x21, 99.0f);
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"spawn"}), {text("spawn", {0x181, 2, 1}), text("spawn", {0x181, 2, 2}),
                                                text("spawn", {0x17D, 2, 3}), text("spawn", {0x17D, 2, 4}),
                                                text("spawn", {0x18B, 2, 5}), text("spawn", {0x18B, 2, 6})}));
    std::vector<std::string> want;
    for (uint32_t i = 0; i < 6; ++i) want.push_back(text("order4", {field(0x320 + 4 * i), handle(player), 1}));
    EXPECT_TRUE(same_events(events({"order4"}), want));
    // +0x328 and +0x32C hold the class-0x181 units (after the six escorts of the start).
    EXPECT_EQ(field(0x328), handle(mission_obj::slot_address(106)));
    EXPECT_EQ(field(0x320), handle(mission_obj::slot_address(108)));
    EXPECT_EQ(field(0x330), handle(mission_obj::slot_address(110)));
    clear_log();
    step();
    go(0x21, 500.0f);
    step();
    go(0x21);
    step();
    EXPECT_TRUE(events({"spawn"}).empty());
}

// Stage 2 at the label-0x43 object: its two slot calls, the objective and three
// class-0x12F units; without the object at once, with neither.
TEST_F(Section37, StageTwo) {
    first();
    go(0x43, 51.0f);
    clear_log();
    step();
    EXPECT_EQ(field(0xFC), 0u);
    go(0x43, 50.0f);
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"slot8", "slot9", "clear_objectives", "message", "objective", "spawn"}),
                            {text("slot8", {u.at(0x21), 100}), text("slot8", {u.at(0x2A), 100}),
                             text("slot8", {u.at(0x43), static_cast<uint32_t>(-48000)}), text("slot9", {u.at(0x43), 1}),
                             "clear_objectives", msg(0x213), objective(0x1D3, 0xFFFFFF), text("spawn", {0x12F, 1, 0x1A}),
                             text("spawn", {0x12F, 1, 0x1A}), text("spawn", {0x12F, 1, 0x1A})}));
    EXPECT_EQ(field(0xFC), 1u);
    for (bool destroyed : {false, true}) {
        fresh(false, destroyed ? std::set<uint16_t>{} : std::set<uint16_t>{0x43});
        if (destroyed) destroy(u.at(0x43));
        clear_log();
        first();
        EXPECT_TRUE(events({"slot9"}).empty()) << destroyed;
        EXPECT_EQ(events({"slot8"}).size(), 2u) << "the landmarks only";
        EXPECT_TRUE(same_events(events({"message", "objective"}), {msg(0x212), objective(0x1D1, 0xFFFFFF), msg(0x213),
                                                                   objective(0x1D3, 0xFFFFFF)}));
        for (const std::string& e : events({"spawn"})) EXPECT_EQ(e.rfind("spawn 12f", 0), std::string::npos) << e;
        EXPECT_EQ(field(0xFC), 1u);
    }
}

// Stage 3 after stage 2, once the player is far enough from the first landmark.
TEST_F(Section37, StageThree) {
    first();
    go(0x43);
    step();
    ASSERT_EQ(field(0xFC), 1u);
    go(0x21, 999.0f);
    clear_log();
    step();
    EXPECT_EQ(field(0x104), 0u);
    go(0x21, 1000.0f);
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"clear_objectives", "message", "objective", "highlight", "unhighlight"}),
                            {"clear_objectives", msg(0x214), objective(0x1D3, 0x00FF00), objective(0x1D4, 0xFFFFFF),
                             text("highlight", {h(0x42)}), text("unhighlight", {h(0x21)})}));
    EXPECT_EQ(field(0x104), 1u);
    clear_log();
    step();
    EXPECT_TRUE(events({"objective"}).empty());
}

// Stage 4 may come before stages 2 and 3; stage 3 then still moves the highlight.
TEST_F(Section37, StageFourBeforeTwoAndThree) {
    first();
    in_tank();
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"clear_objectives", "message", "objective", "highlight", "unhighlight"}),
                            {"clear_objectives", msg(0x215), objective(0x1D5, 0xFFFFFF), text("highlight", {h(0x2A)}),
                             text("unhighlight", {h(0x42)})}));
    EXPECT_EQ(field(0x11C), 1u);
    go(0x43);
    step();
    EXPECT_EQ(field(0xFC), 1u);
    go(0x21, 2000.0f);
    clear_log();
    step();
    EXPECT_TRUE(same_events(events({"highlight", "unhighlight"}),
                            {text("highlight", {h(0x42)}), text("unhighlight", {h(0x21)})}));
    EXPECT_EQ(read_u32(u.at(0x42) + GameObj::objective), 1u);
    clear_log();
    step();
    EXPECT_TRUE(events({"highlight", "objective"}).empty()) << "stage 4 once";
}

// The class-0x1BD check, called by address.
TEST_F(Section37, TankCheck) {
    struct Case {
        uint32_t latch, weapon_latch;
        bool player_obj;
        uint16_t entry_type, code;
        uint32_t want, latched;
    };
    const Case cases[] = {
        {1, 0, false, 0, 0, 1, 1},       {0, 1, true, tank, 1, 1, 1},   {0, 1, true, tank, 59, 1, 1},
        {0, 1, true, tank, 370, 1, 1},   {0, 1, true, tank, 368, 1, 1}, {0, 1, true, tank, 2, 0, 0},
        {0, 0, true, tank, 1, 0, 0},     {0, 2, true, tank, 1, 0, 0},   {0, 1, true, 0x1BC, 1, 0, 0},
        {0, 1, false, tank, 1, 0, 0},
    };
    first();
    const uint32_t cls = read_u32(player + GameObj::class_info);
    for (const Case& c : cases) {
        set_field(0xF0, c.latch);
        set_field(0xF8, c.weapon_latch);
        set_field(0x250, 0);
        write_u16(cls + ObjClassInfo::entry_type, c.entry_type);
        write_u16(player + GameObj::crew, c.code);
        set_player(c.player_obj ? player : 0);
        write_f32(LevelTimer::game_time, 4.25f);
        vesk::gc::set_reg(&ctx, vesk::reg::v0, 7);
        vesk::gc::call(rdram, &ctx, 0x801FE050u, {m});
        EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), c.want) << c.code;
        EXPECT_EQ(field(0xF0), c.latched);
        if (c.latch == 0 && c.want == 1) EXPECT_F32_BITS(field_f32(0x250), static_cast<float>(4.25f + 6.0f));
        else EXPECT_EQ(field(0x250), 0u);
    }
}

// The weapon check, called by address.
TEST_F(Section37, WeaponCheck) {
    const uint32_t mounts = 0x80482000, weapon = 0x80482100, rec = 0x80482200;
    struct Case {
        uint32_t started;
        bool player_obj;
        int32_t kind;
        bool keep_counts;
        uint32_t mask, entry;
        uint8_t byte;
        uint32_t want;
    };
    const Case cases[] = {
        {0, true, 4, false, 0x2, weapon, 63, 1}, {2, false, 4, false, 0x2, weapon, 63, 1},
        {1, false, 4, false, 0x2, weapon, 63, 0}, {1, true, 6, false, 0x2, weapon, 63, 4},
        {1, true, 4, true, 0x2, weapon, 63, 0},  {1, true, 4, false, 0x1, weapon, 63, 0},
        {1, true, 4, false, 0x2, 0, 63, 0},      {1, true, 4, false, 0x2, weapon, 64, 0},
        {1, true, 4, false, 0x2, weapon, 63, 1}, {1, true, 4, false, 0x1E, weapon, 63, 1},
    };
    first();
    const uint32_t cls = read_u32(player + GameObj::class_info);
    write_u32(player + GameObj::weapons, mounts);
    write_u32(weapon, rec);
    const uint32_t keep = u.at(0x42);
    for (const Case& c : cases) {
        set_field(0x124, c.started);
        set_field(0xF8, 0);
        set_field(0x2E4, handle(keep));
        write_u32(cls + ObjClassInfo::group, static_cast<uint32_t>(c.kind));
        write_u16(keep + GameObj::crew, c.keep_counts ? 1 : 0);
        write_u32(mounts + WeaponSlotSet::fitted, c.mask);
        write_u32(mounts + WeaponSlotSet::weapons + 4, c.entry);
        write_u8(rec + 4, c.byte);
        set_player(c.player_obj ? player : 0);
        vesk::gc::set_reg(&ctx, vesk::reg::v0, 7);
        vesk::gc::call(rdram, &ctx, 0x801FE0DCu, {m});
        EXPECT_EQ(vesk::gc::reg_u32(&ctx, vesk::reg::v0), c.want) << c.started << " " << c.kind << " " << c.mask;
        EXPECT_EQ(field(0xF8), c.want == 1 && c.started == 1 ? 1u : 0u);
    }
}

} // namespace
