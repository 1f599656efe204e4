#include "factory_craft_fixture.h"

namespace objtest {
namespace {

uint32_t g_allied = 0;
void fake_allied(uint8_t*, CpuContext* ctx) { set_reg(ctx, v0, g_allied); }

class FactoryTest : public ProductionCraftTest {
protected:
    void SetUp() override {
        ProductionCraftTest::SetUp();
        cls = make_class(1, 0x0B);
        write_u32(cls + 0x194, lists);
        for (uint32_t i = 0; i < 36; ++i) write_u32(lists + 4 * i, 0);
        f = build(ovl1_func_801834BC, cls);
        write_u32(f + GameObj::vtable, answering);
    }
    void list(std::initializer_list<uint32_t> w) {
        uint32_t i = 0;
        for (uint32_t v : w) write_u32(cls + 0x168 + 4 * i++, v);
        for (; i < 9; ++i) write_u32(cls + 0x168 + 4 * i, 0);
    }
    uint32_t fill(int32_t phase, int32_t page = 0) {
        write_u32(f + 0x1A0, static_cast<uint32_t>(phase));
        write_u32(f + 0x288, static_cast<uint32_t>(page));
        run(ovl1_func_80181F70, {f});
        return read_u32(f + GameObj::command_enable);
    }
    static constexpr uint32_t lists = 0x80447000;
    uint32_t cls = 0, f = 0;
};

TEST_F(FactoryTest, ConstructorFindsTheCategory9And23Classes) {
    const uint32_t a = buildable(10, 1, 0, 9), b = buildable(11, 1, 0, 23), c = buildable(12, 1, 0, 9);
    const uint32_t other = buildable(13, 1, 0, 0x15);
    list({0, a, other, b, 0, c});
    write_u32(f + 0x280, 0xDEAD);
    write_u32(f + 0x284, 0xDEAD);
    write_u32(f + 0x288, 3);
    write_u32(f + GameObj::vtable, 0);
    run(ovl1_func_801834BC, {f, node_at(3), cls});
    EXPECT_EQ(read_u32(f + GameObj::vtable), 0x8011AFB4u);
    EXPECT_EQ(read_u32(f + 0x280), c); // the later category-9 class
    EXPECT_EQ(read_u32(f + 0x284), b);
    EXPECT_EQ(read_u32(f + 0x288), 0u);
    EXPECT_EQ(read_u32(f + 0x28C), lists);
    EXPECT_EQ(run(ovl1_func_8018355C, {f}), c);
    EXPECT_EQ(run(ovl1_func_80183550, {f}), b);
    // a list with neither
    list({other});
    run(ovl1_func_801834BC, {f, node_at(3), cls});
    EXPECT_EQ(read_u32(f + 0x280), 0u);
    EXPECT_EQ(read_u32(f + 0x284), 0u);

    fakes.record(ovl1_func_8018D4D8, "production_dtor", 2);
    fakes.record(ovl1_func_801703C4, "release", 1);
    write_u32(f + GameObj::vtable, 0);
    run(ovl1_func_80183468, {f, 0});
    run(ovl1_func_80183468, {f, 1});
    EXPECT_EQ(read_u32(f + GameObj::vtable), 0x8011AFB4u);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("production_dtor", {f, 0}),
                                                       call_text("production_dtor", {f, 0}), call_text("release", {f})}));
    write_u32(f + GameObj::command_selected, 5);
    write_u32(f + 0x288, 2);
    run(ovl1_func_8018345C, {f});
    EXPECT_EQ(read_u32(f + GameObj::command_selected), 0u);
    EXPECT_EQ(read_u32(f + 0x288), 0u);
}

TEST_F(FactoryTest, PhasePanels) {
    const uint32_t a = buildable(10, 1), b = buildable(11, 1), c = buildable(12, 1);
    list({a, b, c, a, b, c, a, b, c});
    write_u32(f + GameObj::command_selected, 0xFFFFFFFF);
    struct Case {
        int32_t phase;
        std::vector<uint32_t> words;
        uint32_t marks;
    };
    const uint32_t keep = 0xABCDE000u; // bits above the table stay
    const std::vector<Case> cases = {
        {0, {1, 2, 10, 11, 0, 0, 0, 0, 0, 0, 8}, 0xF},
        {1, {0, a, b, c, a, b, 0x12, 0x13, 0x14, 0x15, 3}, 0},
        {3, {0, a, b, c, a, b, 0x12, 0x13, 0x14, 0x15, 3}, 0},
        {2, {0, a, b, c, a, b, 0x12, 0x13, 0x14, 0x15, 3}, 0x7FE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.phase);
        write_u32(f + GameObj::command_enable, keep | 0x7FF);
        EXPECT_EQ(fill(k.phase), keep | k.marks);
        EXPECT_EQ(words(f), k.words);
    }
    // phase 3 writes entries 7..9 with list words before the page buttons: a selection there goes
    for (int32_t phase : {1, 3}) {
        SCOPED_TRACE(phase);
        write_u32(f + GameObj::command_selected, 8);
        fill(phase);
        EXPECT_EQ(static_cast<int32_t>(read_u32(f + GameObj::command_selected)), phase == 1 ? 8 : -1);
    }
    // any other phase changes nothing
    for (uint32_t i = 0; i < 11; ++i) write_u32(f + GameObj::commands + 4 * i, 0x50 + i);
    write_u32(f + GameObj::command_enable, 0x123);
    EXPECT_EQ(fill(4), 0x123u);
    EXPECT_EQ(read_u32(f + GameObj::commands + 40), 0x5Au);
    // phase 2 with a page past 4 writes only entry 0
    EXPECT_EQ(fill(2, 5), 0x122u);
    EXPECT_EQ(read_u32(f + GameObj::commands), 0u);
    EXPECT_EQ(read_u32(f + GameObj::commands + 4), 0x51u);
    EXPECT_EQ(fill(2, -1), 0x122u);
}

TEST_F(FactoryTest, AClassPageWithoutListsOffersNoClass) {
    write_u32(f + 0x28C, 0); // the class record had no arena block for its lists
    for (int32_t page = 1; page <= 4; ++page) {
        fill(2, page);
        EXPECT_EQ(words(f), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x16})) << page;
    }
}

TEST_F(FactoryTest, ClassEntriesFollowTheAvailabilityTest) {
    write_u32(f + GameObj::vtable, answering);
    struct Case {
        const char* what;
        uint8_t scrap, pilots;
        int32_t first, last;
        std::vector<uint32_t> used;
        int32_t busy_word, busy_mode;
        uint32_t answer;
        bool team_rec;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"affordable", 10, 2, -1, -1, {}, 0, 1, 0, true, true},
        {"one scrap short", 11, 0, -1, -1, {}, 0, 1, 0, true, false},
        {"one pilot short", 0, 3, -1, -1, {}, 0, 1, 0, true, false},
        {"first -1 needs no slot", 0, 0, -1, 40, {}, 0, 1, 0, true, true},
        {"last -1 needs no slot", 0, 0, 40, -1, {}, 0, 1, 0, true, true},
        {"range with a free slot", 0, 0, 40, 42, {40, 41}, 0, 1, 0, true, true},
        {"range all used", 0, 0, 40, 42, {40, 41, 42}, 0, 1, 0, true, false},
        {"busy, mode 1, craft answers 1", 0, 0, -1, -1, {}, 1, 1, 1, true, false},
        {"busy, mode 1, craft answers 0", 0, 0, -1, -1, {}, 1, 1, 0, true, true},
        {"busy, mode 0", 0, 0, -1, -1, {}, 1, 0, 0, true, false},
        {"not busy, mode 0", 0, 0, -1, -1, {}, 0, 0, 0, true, true},
        {"no TeamRec", 0, 0, -1, -1, {}, 0, 1, 0, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (uint32_t i = 0; i < 90; ++i) write_u32(rec + 4 * i, 0);
        for (uint32_t u : k.used) write_u32(rec + 4 * u, 0x80440000);
        const uint32_t c = buildable(10, k.scrap, k.pilots, 0x15, k.first, k.last);
        list({0, c});
        write_u32(f + 0x234, static_cast<uint32_t>(k.busy_word));
        write_u32(f + 0x23C, static_cast<uint32_t>(k.busy_mode));
        g_busy_answer = k.answer;
        write_u32(f + GameObj::team_rec, k.team_rec ? rec : 0);
        const uint32_t marks = fill(2);
        EXPECT_EQ(words(f), (std::vector<uint32_t>{0, 0, c, 0, 0, 0, 0x12, 0x13, 0x14, 0x15, 3}));
        // a 0 word is never enabled; the page buttons always are
        EXPECT_EQ(marks, (k.enabled ? 1u << 2 : 0u) | 0x7C0u);
    }
}

TEST_F(FactoryTest, PageZeroWithAnUnaffordableClassAndABusyCraft) {
    const uint32_t cheap = buildable(10, 3), dear = buildable(11, 11);
    list({cheap, cheap, dear, cheap, cheap, cheap});
    EXPECT_EQ(fill(2), 0x7FEu & ~(1u << 3));
    EXPECT_EQ(read_u32(f + GameObj::commands + 12), dear);
    // busy and the craft answering 1 to slot 28: every class off, the buttons on
    write_u32(f + GameObj::vtable, answering);
    g_busy_answer = 1;
    write_u32(f + 0x234, 1);
    EXPECT_EQ(fill(2), 0x7C0u);
}

TEST_F(FactoryTest, RequestsTurnPagesPassCommandsOnAndQueueClasses) {
    fakes.record(ovl1_func_8018D1DC, "production_request", 2, 0x77);
    fakes.record(ovl1_func_8016FB2C, "queue", 3);
    for (uint32_t i = 0; i < 36; ++i) write_u32(lists + 4 * i, i % 9 == 4 ? 0 : buildable(20 + i, 1));
    EXPECT_EQ(run(ovl1_func_80183074, {f, 0x13}), 0u);
    EXPECT_EQ(read_u32(f + 0x288), 2u);
    EXPECT_EQ(fill(2, read_u32(f + 0x288)), 0x7FEu & ~(1u << 5));
    std::vector<uint32_t> want;
    want.push_back(0);
    for (uint32_t i = 9; i < 18; ++i) want.push_back(read_u32(lists + 4 * i));
    want.push_back(0x16);
    EXPECT_EQ(words(f), want);
    for (uint32_t r = 0x12; r <= 0x15; ++r) {
        run(ovl1_func_80183074, {f, r});
        EXPECT_EQ(read_u32(f + 0x288), r - 0x11);
    }
    EXPECT_EQ(run(ovl1_func_80183074, {f, 0x16}), 0u);
    EXPECT_EQ(read_u32(f + 0x288), 0u);
    EXPECT_TRUE(fakes.calls().empty());
    // commands go to the production craft, whose answer comes back
    for (uint32_t r : {0x0Bu, 3u, 0u, 23u, 0xFFFFFFE9u /* -23 */}) {
        fakes.clear_calls();
        EXPECT_EQ(run(ovl1_func_80183074, {f, r}), 0x77u);
        EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("production_request", {f, r})});
    }
    // a class: the build order, and the selection on the first entry showing it
    fill(2, 1);
    const uint32_t shown = read_u32(lists + 4 * 2);
    write_u32(f + GameObj::commands + 4 * 7, shown);
    fakes.clear_calls();
    EXPECT_EQ(run(ovl1_func_80183074, {f, shown}), 0u);
    EXPECT_EQ(read_u32(f + GameObj::command_selected), 3u);
    const uint32_t hidden = buildable(90, 1);
    EXPECT_EQ(run(ovl1_func_80183074, {f, hidden}), 0u);
    EXPECT_EQ(read_u32(f + GameObj::command_selected), 0xFFFFFFFFu);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("queue", {f, 0x15, shown}),
                                                       call_text("queue", {f, 0x15, hidden})}));
    // 24 and -24 are class words, not commands
    fakes.clear_calls();
    run(ovl1_func_80183074, {f, 24});
    run(ovl1_func_80183074, {f, 0xFFFFFFE8});
    EXPECT_EQ(fakes.calls({"production_request"}).size(), 0u);
}

TEST_F(FactoryTest, EntrySixIsWrittenTwice) {
    const uint32_t a = buildable(10, 1);
    list({a, a, a, a, a, a});
    fill(2);
    EXPECT_EQ(read_u32(f + GameObj::commands + 24), 0x12u);
    // the selection on entry 6 goes although the entry ends with the word it had
    write_u32(f + GameObj::command_selected, 6);
    fill(2);
    EXPECT_EQ(read_u32(f + GameObj::command_selected), 0xFFFFFFFFu);
    // on a class page entry 6 is written once: an unchanged word keeps the selection
    fill(2, 1);
    write_u32(f + GameObj::command_selected, 6);
    fill(2, 1);
    EXPECT_EQ(read_u32(f + GameObj::command_selected), 6u);
}

TEST_F(FactoryTest, ActionCodes) {
    fakes.replace(ovl1_func_80170240, fake_allied);
    const uint32_t tcls = make_class(5);
    const uint32_t t = place(5, 55, make_node(5), tcls);
    struct Case {
        const char* what;
        int32_t selected;
        uint32_t word; // 0x100 + c: a class of category c
        bool self;
        uint8_t category;
        int32_t group;
        uint32_t served;
        uint32_t allied;
        int32_t object_action, ground_action;
    };
    const std::vector<Case> cases = {
        {"no selection", -1, 1, false, 0x15, 4, 0, 1, 0, 0},
        {"selection 11", 11, 1, false, 0x15, 4, 0, 1, 0, 0},
        {"word 0", 0, 0, false, 0x15, 4, 0, 1, 0, 0},
        {"word 9", 0, 9, false, 0x15, 4, 0, 1, 0, 0},
        {"word 1 at itself", 0, 1, true, 0x15, 4, 0, 1, 0, 3},
        {"word 1 at a free category 0x16", 0, 1, false, 0x16, 4, 0, 1, 3, 3},
        {"word 1 at a served category 0x16", 0, 1, false, 0x16, 4, 1, 1, 0, 3},
        {"word 1 at category 0x26", 0, 1, false, 0x26, 3, 0, 1, 0, 3},
        {"word 1 at group 3", 0, 1, false, 0x15, 3, 0, 0, 3, 3},
        {"word 1 at group 2", 0, 1, false, 0x15, 2, 0, 1, 0, 3},
        {"word 1 at an allied group 4", 0, 1, false, 0x15, 4, 0, 1, 5, 3},
        {"word 1 at a hostile group 4", 10, 1, false, 0x15, 4, 0, 0, 0, 3},
        {"command 23", 0, 23, false, 0x15, 4, 0, 1, 0, 0},
        {"class of category 9", 0, 0x109, false, 0x15, 4, 0, 1, 11, 11},
        {"class of category 15", 0, 0x10F, false, 0x15, 4, 0, 1, 13, 13},
        {"class of category 19", 0, 0x113, false, 0x15, 4, 0, 1, 14, 14},
        {"class of category 20", 0, 0x114, false, 0x15, 4, 0, 1, 0, 0},
        {"class of category 23", 0, 0x117, false, 0x15, 4, 0, 1, 10, 10},
        {"class of category 49", 0, 0x131, false, 0x15, 4, 0, 1, 12, 12},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        uint32_t w = k.word;
        if (w >= 0x100) w = make_class(6, static_cast<uint8_t>(w - 0x100));
        write_u32(f + GameObj::command_selected, static_cast<uint32_t>(k.selected));
        for (uint32_t i = 0; i < 11; ++i) write_u32(f + GameObj::commands + 4 * i, w);
        write_u8(tcls + ObjClassInfo::category, k.category);
        write_u32(tcls + ObjClassInfo::group, static_cast<uint32_t>(k.group));
        write_u32(t + 0x1B4, k.served);
        g_allied = k.allied;
        EXPECT_EQ(static_cast<int32_t>(run(ovl1_func_80183158, {f, k.self ? f : t})), k.object_action);
        EXPECT_EQ(static_cast<int32_t>(run(ovl1_func_80183394, {f})), k.ground_action);
    }
    write_u32(f + GameObj::command_selected, 0);
    write_u32(f + GameObj::commands, 1);
    EXPECT_EQ(run(ovl1_func_80183158, {f, 0}), 0u);
}

// The launch: guards first, scrap charged last.
class FactoryLaunchTest : public FactoryTest {
protected:
    void SetUp() override {
        FactoryTest::SetUp();
        fakes.record(ovl1_func_801A7734, "point", 2);
        fakes.record(ovl1_func_801A772C, "class", 2);
        fakes.record(ovl1_func_801B4904, "scrap", 2);
        weapon_vt = logging_vtable(7);
        write_u32(weapon + 0x80, weapon_vt);
        write_u32(f + GameObj::weapons, set);
        write_u32(set + 0x18, weapon);
        write_u32(set + 0x2C, 1);
        write_u32(set + 0x34, 1);
        c = buildable(10, 10);
    }
    static constexpr uint32_t set = 0x80448000, weapon = 0x80448100, point = 0x80448200;
    uint32_t weapon_vt = 0, c = 0;
};

TEST_F(FactoryLaunchTest, GuardsLaunchNothing) {
    struct Case {
        const char* what;
        uint32_t point, klass, set, snapshot, fitted, scrap;
        bool team_rec;
    };
    const std::vector<Case> cases = {
        {"no point", 0, 1, set, 1, 1, 10, true},
        {"no class", point, 0, set, 1, 1, 10, true},
        {"no slot set", point, 1, 0, 1, 1, 10, true},
        {"no snapshot of the mask", point, 1, set, 0, 1, 10, true},
        {"slot 0 not fitted", point, 1, set, 2, 2, 10, true},
        {"one scrap short", point, 1, set, 1, 1, 9, true},
        {"no TeamRec", point, 1, set, 1, 1, 10, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fakes.clear_calls();
        write_u32(f + GameObj::weapons, k.set);
        write_u32(set + 0x34, k.snapshot);
        write_u32(set + 0x2C, k.fitted);
        write_u32(rec + TeamRec::scrap, k.scrap);
        write_u32(f + GameObj::team_rec, k.team_rec ? rec : 0);
        write_u32(f + GameObj::command_selected, 4);
        EXPECT_EQ(run(ovl1_func_8018328C, {f, k.klass != 0 ? c : 0, k.point}), 0u);
        EXPECT_TRUE(fakes.calls().empty());
        EXPECT_EQ(read_u32(f + GameObj::command_selected), 4u);
        EXPECT_EQ(read_u32(node_at(3) + 0x04), 0u);
    }
}

TEST_F(FactoryLaunchTest, LaunchHandsPointAndClassThenCharges) {
    write_u32(f + GameObj::command_selected, 4);
    write_u32(node_at(3) + 0x04, 0x11223344);
    EXPECT_EQ(run(ovl1_func_8018328C, {f, c, point}), 1u);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("point", {weapon, point}),
                                                       call_text("class", {weapon, c}), call_text("v2", {weapon, c}),
                                                       call_text("scrap", {rec, 0xFFFFFFF6})}));
    EXPECT_EQ(read_u8(node_at(3) + 0x04), 0x48);
    EXPECT_EQ(read_u8(node_at(3) + 0x05), 5);
    EXPECT_EQ(read_u16(node_at(3) + 0x06), 0);
    EXPECT_EQ(read_u32(f + GameObj::command_selected), 0u);
}

} // namespace
} // namespace objtest
