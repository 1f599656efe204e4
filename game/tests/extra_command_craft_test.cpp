#include "craft_harness.h"

#include "records/mission.h"

namespace crafttest {
namespace {

constexpr uint32_t vtable_address = 0x8011CA90;

class ExtraCommandTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        c = make_craft(1);
        node = read_u32(c + GameObj::node);
        cls = read_u32(c + GameObj::class_info);
    }
    uint32_t c = 0, node = 0, cls = 0;
};

TEST_F(ExtraCommandTest, ConstructorAndDestructorAreTheDrivenCrafts) {
    fakes.record(ovl1_func_80187630, "driven", 3);
    fakes.record(ovl1_func_80189BA4, "driven_dtor", 2);
    fakes.record(ovl1_func_801703C4, "delete", 1);
    EXPECT_EQ(run(ovl1_func_80194048, {c, node, cls}), c);
    EXPECT_EQ(read_u32(c + GameObj::vtable), vtable_address);
    run(ovl1_func_8019407C, {c, 0});
    run(ovl1_func_8019407C, {c, 1});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("driven", {c, node, cls}), call_text("driven_dtor", {c, 0}),
                                                       call_text("driven_dtor", {c, 0}), call_text("delete", {c})}));
}

// Entries 7..9 after the driven craft's list, each enabled; a selection the entry no longer holds is dropped.
TEST_F(ExtraCommandTest, CommandListAddsThreeEntries) {
    fakes.record(ovl1_func_801877DC, "driven_list", 1);
    struct C { int32_t sel; uint32_t held; int32_t want_sel; };
    const C cases[] = {{7, 0, -1}, {8, 0x10, 8}, {9, 0x11, 9}, {9, 0x10, -1}, {3, 0, 3}, {-1, 0, -1}};
    for (const C& q : cases) {
        SCOPED_TRACE(q.sel);
        for (uint32_t i = 0; i < 11; ++i) write_u32(c + GameObj::commands + 4 * i, 0);
        if (q.sel >= 7) write_u32(c + GameObj::commands + 4 * static_cast<uint32_t>(q.sel), q.held);
        write_u32(c + GameObj::command_enable, 0x407);
        write_u32(c + GameObj::command_selected, static_cast<uint32_t>(q.sel));
        fakes.clear_calls();
        run(ovl1_func_80193F30, {c});
        EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("driven_list", {c})});
        EXPECT_EQ(read_u32(c + GameObj::commands + 28), 0x0Du);
        EXPECT_EQ(read_u32(c + GameObj::commands + 32), 0x10u);
        EXPECT_EQ(read_u32(c + GameObj::commands + 36), 0x11u);
        EXPECT_EQ(read_u32(c + GameObj::command_enable), 0x787u);
        EXPECT_EQ(read_s32(c + GameObj::command_selected), q.want_sel);
    }
}

// The whole list with the driven craft's own fill: entries 0..6 and 10 as it leaves them.
TEST_F(ExtraCommandTest, CommandListOverTheDrivenFill) {
    write_u32(c + GameObj::team_rec, 0);
    write_u32(c + GameObj::weapons, 0x80470000);
    write_u32(c + GameObj::command_selected, 0xFFFFFFFF);
    run(ovl1_func_80193F30, {c});
    const uint32_t codes[11] = {1, 2, 0xA, 0xE, 7, 5, 6, 0xD, 0x10, 0x11, 8};
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(read_u32(c + GameObj::commands + 4 * i), codes[i]) << i;
    EXPECT_EQ(read_u32(c + GameObj::command_enable) & 0x7FF, 0x38Fu);
}

TEST_F(ExtraCommandTest, RequestHandler) {
    fakes.record(ovl1_func_8016FD64, "bare", 2);
    fakes.record(ovl1_func_8016FCC0, "aimed", 3);
    const uint32_t player = make_craft(2);
    write_u32(ObjPool::player, player);
    struct R { uint32_t req; uint32_t want; std::vector<std::string> orders; };
    const R rows[] = {
        {0x0D, 1, {call_text("bare", {c, 0x14})}},
        {0x10, 1, {call_text("aimed", {c, 6, player})}},
        {0x11, 0, {}},                                   // offered, but it queues nothing
        {2, 0, {call_text("aimed", {c, 5, player})}},    // the craft base's requests
        {5, 0, {call_text("bare", {c, 10})}},
    };
    for (const R& r : rows) {
        SCOPED_TRACE(r.req);
        fakes.clear_calls();
        ctx.r[vesk::reg::v0] = 0;
        const uint32_t got = run(ovl1_func_80193FF0, {c, r.req});
        if (r.want != 0) {
            EXPECT_EQ(got, r.want);
        }
        EXPECT_EQ(fakes.calls({"bare", "aimed"}), r.orders);
    }
}

} // namespace
} // namespace crafttest
