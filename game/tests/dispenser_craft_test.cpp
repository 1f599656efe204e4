#include "object_fixture.h"

#include <bit>
#include <cmath>

namespace objtest {
namespace {

void same_slot(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, arg(ctx, 0)); }
uint32_t g_allied = 0;
void fake_allied(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, g_allied); }
uint32_t g_reads_ok = 0; // field reads that succeed before one fails
void fake_read(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("read", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)}));
    if (g_reads_ok == 0) return set_reg(ctx, v0, 0);
    --g_reads_ok;
    vesk::st_u32(rdram, arg(ctx, 1), 0x33);
    set_reg(ctx, v0, 1);
}

class DispenserTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        fakes.replace(ovl1_func_80187630, same_slot);
        cls = make_class(1);
        write_u32(cls + 0x15C, 3);
        d = place(3, 33, make_node(3), cls);
        run(ovl1_func_80181F1C, {d, node_at(3), cls});
    }
    uint32_t cls = 0, d = 0;
};

TEST_F(DispenserTest, ConstructRefillAndDestroy) {
    EXPECT_EQ(read_u32(d + GameObj::vtable), 0x8011AD94u);
    EXPECT_EQ(read_u32(d + 0x1A0), 0u);
    EXPECT_EQ(read_u32(d + 0x220), 3u);
    write_u32(d + 0x220, 0);
    write_u32(cls + 0x15C, 4);
    run(ovl1_func_80181DEC, {d});
    EXPECT_EQ(read_u32(d + 0x220), 4u);
    fakes.record(ovl1_func_80189BA4, "craft_dtor", 2);
    fakes.record(ovl1_func_801703C4, "release", 1);
    write_u32(d + GameObj::vtable, 0);
    run(ovl1_func_80181EC8, {d, 0});
    run(ovl1_func_80181EC8, {d, 1});
    EXPECT_EQ(read_u32(d + GameObj::vtable), 0x8011AD94u);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("craft_dtor", {d, 0}), call_text("craft_dtor", {d, 0}),
                                                       call_text("release", {d})}));
}

TEST_F(DispenserTest, ForwardsPassTheirArgumentsOn) {
    fakes.record(ovl1_func_80187300, "load2", 3, 7);
    fakes.record(ovl1_func_8018738C, "leave", 1, 8);
    fakes.record(ovl1_func_801873A8, "join", 2, 9);
    EXPECT_EQ(run(ovl1_func_80181DFC, {d, 0x801F0000, 5}), 7u);
    EXPECT_EQ(run(ovl1_func_80181E90, {d}), 8u);
    EXPECT_EQ(run(ovl1_func_80181EAC, {d, 2}), 9u);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("load2", {d, 0x801F0000, 5}), call_text("leave", {d}),
                                                       call_text("join", {d, 2})}));
}

TEST_F(DispenserTest, StateReadStopsAtTheFirstFailure) {
    const uint32_t stream = 0x801F2000;
    fakes.replace(ovl1_func_80198198, fake_read);
    fakes.replace(ovl1_func_80198260, fake_read);
    fakes.record(ovl1_func_80189B88, "craft_load", 2, 1);
    struct Case {
        uint32_t ok;
        uint32_t result;
        size_t calls;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{1, 0, 2}, Case{2, 1, 3}}) {
        SCOPED_TRACE(c.ok);
        fakes.clear_calls();
        write_u32(d + 0x220, 9);
        write_u32(d + 0x1A0, 2);
        g_reads_ok = c.ok;
        EXPECT_EQ(run(ovl1_func_80181E18, {d, stream}), c.result);
        const auto calls = fakes.calls();
        ASSERT_EQ(calls.size(), c.calls);
        EXPECT_EQ(calls[0], call_text("read", {stream, d + 0x220, 4}));
        if (c.calls > 1) { EXPECT_EQ(calls[1], call_text("read", {stream, d + 0x1A0, 4})); }
        if (c.calls > 2) { EXPECT_EQ(calls[2], call_text("craft_load", {d, stream})); }
        EXPECT_EQ(read_u32(d + 0x220), c.ok >= 1 ? 0x33u : 9u);
        EXPECT_EQ(read_u32(d + 0x1A0), c.ok >= 2 ? 0x33u : 2u);
    }
}

TEST_F(DispenserTest, ActionCodeForAPointedAtObject) {
    fakes.replace(ovl1_func_80170240, fake_allied);
    struct Case {
        const char* what;
        int32_t selected;
        int32_t word;
        bool self;
        uint8_t category;
        int32_t group;
        uint32_t allied;
        int32_t load;
        int32_t want;
    };
    const std::vector<Case> cases = {
        {"no selection", -1, 1, false, 0x15, 2, 0, 1, 0},
        {"selection past the table", 11, 1, false, 0x15, 2, 0, 1, 0},
        {"another command", 0, 2, false, 0x15, 2, 0, 1, 0},
        {"the craft itself", 0, 1, true, 0x15, 2, 0, 1, 0},
        {"category 0x16", 0, 1, false, 0x16, 2, 0, 1, 0},
        {"category 0x26", 4, 1, false, 0x26, 3, 0, 1, 0},
        {"group 3", 0, 1, false, 0x15, 3, 1, 0, 3},
        {"enemy, loaded", 0, 1, false, 0x15, 2, 0, 1, 4},
        {"enemy, empty", 0, 1, false, 0x15, 2, 0, 0, 0},
        {"ally of group 1", 0, 1, false, 0x15, 1, 1, 1, 5},
        {"ally of group 6", 10, 1, false, 0x15, 6, 1, 1, 5},
        {"other ally, loaded", 0, 1, false, 0x15, 2, 1, 2, 15},
        {"other ally, empty", 0, 1, false, 0x15, 2, 1, 0, 5},
    };
    const uint32_t tcls = make_class(2);
    const uint32_t t = place(5, 55, make_node(5), tcls);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_u32(d + GameObj::command_selected, static_cast<uint32_t>(c.selected));
        if (c.selected >= 0 && c.selected <= 10) write_u32(d + GameObj::commands + 4 * c.selected, c.word);
        write_u8(tcls + ObjClassInfo::category, c.category);
        write_u32(tcls + ObjClassInfo::group, static_cast<uint32_t>(c.group));
        write_u8(cls + ObjClassInfo::category, c.category);
        write_u32(cls + ObjClassInfo::group, static_cast<uint32_t>(c.group));
        g_allied = c.allied;
        write_u32(d + 0x220, static_cast<uint32_t>(c.load));
        EXPECT_EQ(static_cast<int32_t>(run(ovl1_func_80181CF4, {d, c.self ? d : t})), c.want);
    }
    write_u32(d + GameObj::command_selected, 0);
    write_u32(d + GameObj::commands, 1);
    EXPECT_EQ(run(ovl1_func_80181CF4, {d, 0}), 0u);
}

// The release, the sounds and the panel.

uint32_t g_made = 0;
std::vector<uint32_t> g_transform; // what the creation was handed at a1
void fake_create(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("create", {arg(ctx, 0), arg(ctx, 2), arg(ctx, 3), arg_u32(rdram, ctx, 4),
                             arg_u32(rdram, ctx, 5)}));
    g_transform.clear();
    for (uint32_t k = 0; k < 12; ++k) g_transform.push_back(vesk::ld_u32(rdram, arg(ctx, 1) + 4 * k));
    set_reg(ctx, v0, g_made);
}
void fake_sound(uint8_t* rdram, CpuContext* ctx) {
    log(call_text("sound", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3), arg_u32(rdram, ctx, 4),
                            arg_u32(rdram, ctx, 5), arg_u32(rdram, ctx, 6)}));
}
uint32_t g_answer = 0;
void answer(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, g_answer); }

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

class DispenserRunTest : public DispenserTest {
protected:
    void SetUp() override {
        DispenserTest::SetUp();
        g_made = 0;
        fakes.record(ovl1_func_80187BE0, "move", 2);
        fakes.replace(ovl1_func_801AF48C, fake_sound);
        fakes.replace(ovl1_func_8017BAD4, fake_create);
        fakes.record(ovl1_func_80132E30, "script", 0, 0x80449000);
        fakes.record(ovl1_func_8013A290, "controller", 2);
        fakes.record(ovl1_func_8016FCC0, "order", 3);
        write_u32(d + 0x1A8, body);
        write_u16(cls + 0x14A, 0x31);
        write_u16(cls + 0x14C, 0x32);
        write_u32(cls + 0x158, released);
        write_f32(0x8011AD7C, 0.25f);
        write_f32(0x8011AD90, 0.75f);
        write_u32(d + GameObj::team, 2);
    }
    uint32_t frame() {
        run(ovl1_func_80181590, {d, step});
        return read_u32(d + 0x1A0);
    }
    static constexpr uint32_t body = 0x801F3000, released = 0x80441A00, step = 0x3D088889;
};

TEST_F(DispenserRunTest, LoadOneTimelineOverFiveFrames) {
    write_u32(d + 0x220, 1);
    write_u32(body + 0xE0, 1);
    const std::string move = call_text("move", {d, step});
    const std::string open = call_text("sound", {d, 0x31, 0, 80, 0, bits(0.25f), 150});
    const std::string close = call_text("sound", {d, 0x32, 0, 80, 0, bits(0.75f), 150});
    struct Step {
        uint32_t phase, request, load;
        std::vector<std::string> calls;
    };
    const std::vector<Step> want = {
        {1, 0, 1, {open, move}},
        {1, 0, 0, {call_text("create", {released, 2, 0, 0xFFFFFFFF, 0}), move}},
        {2, 1, 0, {move}},
        {3, 0, 0, {close, move}},
        {0, 0, 0, {move}},
    };
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i + 1);
        fakes.clear_calls();
        EXPECT_EQ(frame(), want[i].phase);
        EXPECT_EQ(read_u32(body + 0xE0), want[i].request);
        EXPECT_EQ(read_u32(d + 0x220), want[i].load);
        EXPECT_EQ(fakes.calls(), want[i].calls);
    }
}

TEST_F(DispenserRunTest, LoadZeroOpensAndClosesWithoutReleasing) {
    write_u32(d + 0x220, 0);
    write_u32(body + 0xE0, 1);
    std::vector<uint32_t> phases;
    for (int i = 0; i < 4; ++i) phases.push_back(frame());
    EXPECT_EQ(phases, (std::vector<uint32_t>{1, 2, 3, 0}));
    EXPECT_TRUE(fakes.calls({"create"}).empty());
    EXPECT_EQ(fakes.calls({"sound"}).size(), 2u);
    EXPECT_EQ(fakes.calls({"move"}).size(), 4u);
    // a request raised in phase 3 waits for phase 0
    write_u32(d + 0x1A0, 3);
    write_u32(body + 0xE0, 1);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(read_u32(body + 0xE0), 1u);
    EXPECT_EQ(frame(), 1u);
    // any other phase changes nothing but still moves
    fakes.clear_calls();
    write_u32(d + 0x1A0, 7);
    write_u32(body + 0xE0, 1);
    EXPECT_EQ(frame(), 7u);
    EXPECT_EQ(read_u32(body + 0xE0), 1u);
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("move", {d, step})});
}

TEST_F(DispenserRunTest, ACraftWithoutABodyReadsNoRequest) {
    write_u32(d + 0x1A8, 0);
    write_u32(d + 0x220, 0);
    EXPECT_EQ(frame(), 0u);
    write_u32(d + 0x1A0, 1);
    EXPECT_EQ(frame(), 2u);
    EXPECT_EQ(frame(), 2u);
    EXPECT_EQ(fakes.calls({"move"}).size(), 3u);
}

TEST_F(DispenserRunTest, ReleaseFromTheRearWithTheCraftsVelocity) {
    // shape 5: box (-1, 0.5, -3)..(2, 1.5, 4), factor 0.5
    const uint32_t node = node_at(3), shape = 0x80068D00 + 0x20 * 5;
    write_u8(node + 0x01, 5);
    vesk::st_vec3(rdram, shape + 0x08, {-1.0f, 0.5f, -3.0f});
    vesk::st_vec3(rdram, shape + 0x14, {2.0f, 1.5f, 4.0f});
    write_f32(0x8011AD80, 0.5f);
    // node frame: a quarter turn about y, at (10, 20, 30)
    const float local[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 10, 20, 30};
    for (uint32_t k = 0; k < 12; ++k) write_f32(node + 0x18 + 4 * k, local[k]);
    vesk::st_vec3(rdram, 0x8011AD70, {1.0f, 2.0f, 3.0f});
    vesk::st_vec3(rdram, d + GameObj::velocity, {0.5f, 0.0f, 1.5f});
    write_f32(0x8011AD88, 9.0f);
    write_f32(0x8011AD8C, 0.125f);
    const uint32_t n = place(20, 120, make_node(20), class_at(4));
    const uint32_t target = place(21, 121, make_node(21), class_at(4));
    g_made = n;

    // rear point (0.5, 1, -3) -> (z + 10, y + 20, 30 - x); velocity (3, 2, -1) + craft's
    const float point[3] = {-3.0f + 10.0f, 1.0f + 20.0f, 30.0f - 0.5f};
    const float vel[3] = {3.0f + 0.5f, 2.0f + 0.0f, -1.0f + 1.5f};
    const float s = std::sqrt((vel[0] * vel[0] + vel[1] * vel[1]) + vel[2] * vel[2]);
    struct Case {
        const char* what;
        float threshold;
        float derived;
        int32_t command;
        bool live_target;
        bool ordered;
    };
    const std::vector<Case> cases = {
        {"below the threshold's speed", std::nextafter(s, 0.0f), 9.0f / s, 4, true, true},
        {"exactly at the threshold", s, 0.125f, 4, true, true},
        {"above it", s + 1.0f, 0.125f, 3, true, false},
        {"stale order target", 1.0f, 9.0f / s, 4, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakes.clear_calls();
        write_f32(0x8011AD84, c.threshold);
        write_u32(d + 0x1A0, 1);
        write_u32(d + 0x220, 2);
        write_u32(d + 0x30, static_cast<uint32_t>(c.command));
        write_u32(d + 0x34, c.live_target ? handle(target) : 0x12345);
        EXPECT_EQ(frame(), 1u);
        EXPECT_EQ(read_u32(d + 0x220), 1u);
        ASSERT_EQ(g_transform.size(), 12u);
        for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(g_transform[k], bits(local[k])) << k;
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(g_transform[9 + k], bits(point[k])) << k;
        for (uint32_t k = 0; k < 3; ++k) EXPECT_F32_BITS(read_f32(n + 0xA4 + 4 * k), vel[k]);
        EXPECT_F32_BITS(read_f32(n + 0x94), s);
        EXPECT_F32_BITS(read_f32(n + 0x98), c.derived);
        std::vector<std::string> want{call_text("create", {released, 2, 0, 0xFFFFFFFF, 0}),
                                      call_text("controller", {0x80449000, n})};
        if (c.ordered) want.push_back(call_text("order", {n, 4, target}));
        EXPECT_EQ(fakes.calls({"create", "controller", "order"}), want);
    }
    // the craft's node is untouched
    for (uint32_t k = 0; k < 12; ++k) EXPECT_F32_BITS(read_f32(node + 0x18 + 4 * k), local[k]);
}

TEST_F(DispenserRunTest, ACreationThatGivesNothingStillCountsDown) {
    write_u32(cls + 0x158, 0);
    write_u32(d + 0x1A0, 1);
    write_u32(d + 0x220, 1);
    write_u32(d + 0x30, 4);
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(read_u32(d + 0x220), 0u);
    EXPECT_EQ(fakes.calls({"create", "controller", "order"}),
              std::vector<std::string>{call_text("create", {0, 2, 0, 0xFFFFFFFF, 0})});
    EXPECT_EQ(frame(), 2u);
    EXPECT_EQ(frame(), 3u);
    EXPECT_EQ(frame(), 0u);
}

// The panel: which entries are enabled for a team's state.
class DispenserPanelTest : public DispenserTest {
protected:
    void SetUp() override {
        DispenserTest::SetUp();
        write_u32(d + GameObj::team, 2);
        write_u32(d + GameObj::team_rec, rec);
        for (uint32_t i = 0; i < 90; ++i) write_u32(rec + 4 * i, 0);
        yes_no = vtable_at(9);
        set_slot(yes_no, 28, host_at(1, answer));
    }
    uint32_t fill() {
        run(ovl1_func_801818F0, {d});
        return read_u32(d + GameObj::command_enable);
    }
    const uint32_t rec = TeamRec::of(2);
    uint32_t yes_no = 0;
};

TEST_F(DispenserPanelTest, WordsAndEnabledEntries) {
    const uint32_t group4 = make_class(5, 0x15, 4), group2 = make_class(6, 0x15, 2);
    const uint32_t unit0 = place(30, 130, make_node(30), group4);
    const uint32_t factory = place(31, 131, make_node(31), group2);
    const uint32_t slot1 = place(32, 132, make_node(32), group2, yes_no);
    struct Case {
        const char* what;
        bool team_rec;
        int32_t load;
        bool hurt, short_of_ammo;
        uint32_t unit0_class; // 0 = empty slot 0
        int32_t factory_marks; // -1 = empty slot 3
        std::vector<uint32_t> used;
        int32_t slot1_answer; // -1 = empty slot 1
        uint32_t want;        // bits 3..6 and 10
    };
    const uint32_t b3 = 1u << 3, b4 = 1u << 4, b5 = 1u << 5, b6 = 1u << 6, b10 = 1u << 10;
    const std::vector<Case> cases = {
        {"empty team", true, 0, true, true, 0, -1, {}, -1, 0},
        {"no TeamRec", false, 1, true, true, group4, 2, {62, 66, 71}, 1, b3},
        {"loaded", true, 1, false, false, 0, -1, {}, -1, b3},
        {"slot 0 of group 4", true, 0, false, false, group4, -1, {}, -1, b4},
        {"slot 0 of group 2", true, 0, false, false, group2, -1, {}, -1, 0},
        {"factory offers both", true, 0, true, true, 0, 2, {}, -1, b5 | b6},
        {"factory offers, nothing needed", true, 0, false, false, 0, 2, {}, -1, 0},
        {"factory without bit 1", true, 0, true, true, 0, 5, {}, -1, 0},
        {"repair unit in 60..64", true, 0, true, true, 0, -1, {64}, -1, b5},
        {"reload unit in 65..69", true, 0, true, true, 0, -1, {65}, -1, b6},
        {"slots 59 and 75 are outside", true, 0, true, true, 0, -1, {59, 75}, -1, 0},
        {"slot 1 answers yes", true, 0, false, false, 0, -1, {}, 1, b10},
        {"slot 1 answers no", true, 0, false, false, 0, -1, {}, 0, 0},
        {"slot 1 answers 2", true, 0, false, false, 0, -1, {}, 2, 0},
        {"unit in 70..74", true, 0, false, false, 0, -1, {70}, 0, b10},
        {"unit in 74 with an empty slot 1", true, 0, false, false, 0, -1, {74}, -1, b10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t i = 0; i < 90; ++i) write_u32(rec + 4 * i, 0);
        write_u32(d + GameObj::team_rec, c.team_rec ? rec : 0);
        write_u32(d + 0x220, static_cast<uint32_t>(c.load));
        write_u32(d + GameObj::hp, 50);
        write_u32(d + GameObj::hp_max, c.hurt ? 51 : 50);
        write_u32(d + GameObj::ammo, 7);
        write_u32(d + GameObj::ammo_max, c.short_of_ammo ? 8 : 7);
        if (c.unit0_class != 0) {
            write_u32(unit0 + GameObj::class_info, c.unit0_class);
            write_u32(rec, unit0);
        }
        if (c.factory_marks >= 0) {
            write_u32(factory + GameObj::command_enable, static_cast<uint32_t>(c.factory_marks));
            write_u32(rec + 12, factory);
        }
        for (uint32_t u : c.used) write_u32(rec + 4 * u, 0x80440000);
        if (c.slot1_answer >= 0) {
            g_answer = static_cast<uint32_t>(c.slot1_answer);
            write_u32(rec + 4, slot1);
        }
        write_u32(d + GameObj::command_enable, 0xFFFFF000u | (1u << 8));
        write_u32(d + GameObj::command_selected, 0xFFFFFFFF);
        EXPECT_EQ(fill(), 0xFFFFF000u | 0x7u | c.want);
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < 11; ++i) words.push_back(read_u32(d + GameObj::commands + 4 * i));
        EXPECT_EQ(words, (std::vector<uint32_t>{1, 2, 10, 14, 7, 5, 6, 0, 0, 0, 8}));
    }
}

TEST_F(DispenserPanelTest, SelectionStaysWhileItsWordStays) {
    write_u32(d + 0x220, 1);
    fill();
    write_u32(d + GameObj::command_selected, 3);
    write_u32(d + 0x220, 0);
    EXPECT_EQ(fill() & (1u << 3), 0u);
    EXPECT_EQ(read_u32(d + GameObj::commands + 12), 14u);
    EXPECT_EQ(read_u32(d + GameObj::command_selected), 3u);
    // a selection on an entry whose word changes is dropped
    write_u32(d + GameObj::commands + 28, 5);
    write_u32(d + GameObj::command_selected, 7);
    fill();
    EXPECT_EQ(read_u32(d + GameObj::command_selected), 0xFFFFFFFFu);
}

} // namespace
} // namespace objtest
