#include "object_fixture.h"

namespace objtest {
namespace {

class PlayerTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        fakes.record(ovl1_func_8012808C, "focus", 1);
        fakes.record(ovl1_func_80132E30, "script", 0, 0x801BE000);
        fakes.record(ovl1_func_8014B6A8, "player_control", 3);
        vt = logging_vtable(1);
        write_u32(ObjPool::player_team, 1);
    }
    uint32_t vt = 0;
};

TEST_F(PlayerTest, SwitchCarriesALiveTargetOnly) {
    const uint32_t old = place(5, 7, make_node(1), make_class(1), vt);
    const uint32_t n = place(6, 8, make_node(2), make_class(1), vt);
    const uint32_t target = place(9, 3, make_node(3), make_class(1));
    const uint32_t c = 0x80433000;
    write_u32(c + 4, logging_vtable(2));
    write_u32(n + GameObj::controller, c);
    write_u32(n + GameObj::entry, entry_at(2));
    write_u32(ObjPool::player, old);
    write_u32(old + GameObj::target, handle(target));
    write_u32(n + GameObj::target, 0x1234);
    run(ovl1_func_8016E224, {n});
    EXPECT_EQ(read_u32(ObjPool::player), n);
    EXPECT_EQ(read_u32(n + GameObj::target), handle(target));
    EXPECT_EQ(read_u32(n + GameObj::controller), 0u);
    const uint32_t block = heap().allocated.back().first;
    EXPECT_EQ(heap().allocated.back().second, 0x70u);
    EXPECT_EQ(heads(fakes.calls()), (std::vector<std::string>{call_text("v1", {c}), call_text("v3", {n}),
                                                              call_text("focus", {entry_at(2)}), call_text("v6", {old}),
                                                              call_text("v2", {n}), "script",
                                                              call_text("player_control", {block})}));
    EXPECT_EQ(fakes.calls({"v2", "player_control"}),
              (std::vector<std::string>{call_text("v2", {n, 1}), call_text("player_control", {block, 0x801BE000, n})}));
    // a removed target stays behind
    const uint32_t next = place(7, 9, make_node(4), make_class(1), vt);
    write_u32(next + GameObj::target, 0x77);
    write_u32(ObjPool::in_use_of(9), 0);
    write_u32(node_at(3) + SceneNode::flags, SceneNode::flag_destroyed);
    run(ovl1_func_8016E224, {next});
    EXPECT_EQ(read_u32(next + GameObj::target), 0x77u);
}

TEST_F(PlayerTest, SwitchWithoutAPlayerOnlyInstallsTheNewOne) {
    const uint32_t n = place(6, 8, make_node(2), make_class(1), vt);
    run(ovl1_func_8016E224, {n});
    EXPECT_EQ(read_u32(ObjPool::player), n);
    EXPECT_TRUE(fakes.calls({"v6"}).empty());
}

TEST_F(PlayerTest, LocalPlayerLookupTakesTheLastListed) {
    const uint32_t a = place(5, 7, make_node(1), make_class(1)), b = place(6, 8, make_node(2), make_class(1));
    const uint32_t c = place(7, 9, make_node(3), make_class(1));
    write_u8(a + GameObj::player_number, 2);
    write_u8(b + GameObj::player_number, 1);
    write_u8(c + GameObj::player_number, 2);
    EXPECT_EQ(run(ovl1_func_8016F748, {}), 0u); // no list yet
    set_active({a, b, c});
    write_u32(0x801BC6F0, 1);
    EXPECT_EQ(run(ovl1_func_8016F748, {}), c);
    write_u32(0x801BC6F0, 0);
    EXPECT_EQ(run(ovl1_func_8016F748, {}), b);
    write_u32(0x801BC6F0, 3);
    EXPECT_EQ(run(ovl1_func_8016F748, {}), 0u);
    EXPECT_EQ(run(ovl1_func_8016F18C, {}), 1u);
}

TEST_F(PlayerTest, TargetNodeOfANode) {
    const uint32_t o = place(5, 7, make_node(1), make_class(1)), t = place(9, 3, make_node(3), make_class(1));
    write_u32(o + GameObj::target, handle(t));
    EXPECT_EQ(run(ovl1_func_8016F19C, {node_at(1)}), node_at(3));
    write_u32(ObjPool::in_use_of(9), 0);
    EXPECT_EQ(run(ovl1_func_8016F19C, {node_at(1)}), 0u);
    EXPECT_EQ(run(ovl1_func_8016F19C, {make_node(8)}), 0u);
    EXPECT_EQ(run(ovl1_func_8016F19C, {0}), 0u);
}

} // namespace
} // namespace objtest
