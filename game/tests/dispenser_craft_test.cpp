#include "object_fixture.h"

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
        if (c.calls > 1) EXPECT_EQ(calls[1], call_text("read", {stream, d + 0x1A0, 4}));
        if (c.calls > 2) EXPECT_EQ(calls[2], call_text("craft_load", {d, stream}));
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

} // namespace
} // namespace objtest
