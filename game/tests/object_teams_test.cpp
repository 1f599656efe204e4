#include "object_fixture.h"

namespace objtest {
namespace {

constexpr uint32_t game_mode = 0x800B93A8;

class TeamTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        fakes.record(ovl1_func_80160538, "untrack", 2);
        vt = logging_vtable(1);
        // the real join and leave in slots 2 and 3, as the base vtable has them
        vesk::add_function_address(0x801700C4, ovl1_func_801700C4);
        vesk::add_function_address(0x80170064, ovl1_func_80170064);
        set_slot(vt, 2, 0x801700C4);
        set_slot(vt, 3, 0x80170064);
        for (uint32_t t = 0; t < 4; ++t) write_u32(TeamRec::of(t) + TeamRec::alliance, (1u << t) | 1u);
        ranged = make_class(1);
        st_s32(rdram, ranged + ObjClassInfo::slot_first, 15);
        st_s32(rdram, ranged + ObjClassInfo::slot_last, 24);
        plain = make_class(2);
    }
    uint32_t object(uint32_t slot, uint32_t cls, int32_t kind = 1) {
        const uint32_t o = place(slot, 100 + slot, make_node(slot, 0, 0, kind), cls, vt);
        st_s32(rdram, o + GameObj::team, -1);
        st_s32(rdram, o + GameObj::team_slot, -1);
        write_u32(o + GameObj::team_rec, 0);
        return o;
    }
    void join(uint32_t o, int32_t team) { run(ovl1_func_801700C4, {o, static_cast<uint32_t>(team)}); }
    int32_t s32(uint32_t a) { return static_cast<int32_t>(read_u32(a)); }
    uint32_t vt = 0, ranged = 0, plain = 0;
};

TEST_F(TeamTest, TheEleventhUnitOfARangeGetsNoSlot) {
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t o = object(10 + i, ranged);
        join(o, 2);
        EXPECT_EQ(s32(o + GameObj::team_slot), static_cast<int32_t>(15 + i));
        EXPECT_EQ(read_u32(TeamRec::of(2) + 4 * (15 + i)), o);
    }
    const uint32_t eleventh = object(30, ranged);
    write_u32(node_at(30) + SceneNode::flags, 0x170001);
    join(eleventh, 2);
    EXPECT_EQ(s32(eleventh + GameObj::team_slot), -1);
    EXPECT_EQ(s32(eleventh + GameObj::team), 2);
    EXPECT_EQ(read_u32(eleventh + GameObj::team_rec), TeamRec::of(2));
    EXPECT_EQ(read_u32(node_at(30) + SceneNode::flags), 0x120001u);
    EXPECT_EQ(read_u32(eleventh + GameObj::command_selected), 0u);
    EXPECT_EQ(heads(fakes.calls({"v25"})).size(), 11u);
    const uint32_t none = object(31, plain);
    join(none, 2);
    EXPECT_EQ(s32(none + GameObj::team_slot), -1);
}

TEST_F(TeamTest, ThePlayerTakesSlotZero) {
    const uint32_t before = object(10, ranged);
    write_u32(TeamRec::of(1), before);
    const uint32_t p = object(11, ranged);
    write_u32(ObjPool::player, p);
    join(p, 1);
    EXPECT_EQ(s32(p + GameObj::team_slot), 0);
    EXPECT_EQ(read_u32(TeamRec::of(1)), p);
}

TEST_F(TeamTest, SwitchingFreesTheOldSlotFirstAndGameMode4SkipsTheHook) {
    const uint32_t o = object(10, ranged);
    join(o, 1);
    const uint32_t other = object(11, ranged);
    join(other, 2);
    EXPECT_EQ(s32(other + GameObj::team_slot), 15);
    fakes.clear_calls();
    write_u8(game_mode, 4);
    run(ovl1_func_80170274, {other, 1}); // team 1's slot 15 is taken: 16
    EXPECT_EQ(s32(other + GameObj::team_slot), 16);
    EXPECT_EQ(read_u32(TeamRec::of(2) + 4 * 15), 0u);
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("untrack", {0x801BFB08, other})});
    write_u8(game_mode, 0);
    run(ovl1_func_80170274, {o, 1}); // leaving frees 15, which the rejoin takes again
    EXPECT_EQ(s32(o + GameObj::team_slot), 15);
}

TEST_F(TeamTest, TeamsPastTheFourRecordsWriteNothingPastThem) {
    const uint32_t o = object(10, ranged);
    const uint32_t after = TeamRec::of(4);
    for (uint32_t off = 0; off < 0x200; off += 4) write_u32(after + off, 0x5A5A5A5A);
    join(o, 6);
    EXPECT_EQ(s32(o + GameObj::team), 6);
    EXPECT_EQ(read_u32(o + GameObj::team_rec), 0u);
    EXPECT_EQ(s32(o + GameObj::team_slot), -1);
    EXPECT_EQ(read_u32(node_at(10) + SceneNode::flags), 6u << 16);
    for (uint32_t off = 0; off < 0x200; off += 4) EXPECT_EQ(read_u32(after + off), 0x5A5A5A5Au);
    EXPECT_EQ(run(ovl1_func_801701AC, {o, 2}), 0u);
}

TEST_F(TeamTest, DefaultMasksAreAsymmetric) {
    const uint32_t t2 = object(10, plain), t0 = object(11, plain), loose = object(12, plain);
    join(t2, 2);
    join(t0, 0);
    struct Case {
        TranslatedFunction f;
        uint32_t o, arg, expect;
        const char* what;
    } cases[] = {
        {ovl1_func_8017020C, t2, 0, 1, "team 2 counts team 0 as allied"},
        {ovl1_func_801701AC, t2, 0, 0, "so not hostile"},
        {ovl1_func_801701AC, t0, 2, 1, "team 0 finds team 2 hostile"},
        {ovl1_func_8017020C, t0, 2, 0, "and not allied"},
        {ovl1_func_801701AC, t2, 0xFFFFFFFF, 0, "team -1 is neither"},
        {ovl1_func_8017020C, t2, 0xFFFFFFFF, 0, "team -1 is neither"},
        {ovl1_func_801701AC, loose, 2, 0, "no TeamRec asks nothing"},
        {ovl1_func_801701E0, t0, t2, 1, "two objects"},
        {ovl1_func_80170240, t2, t0, 1, "two objects"},
        {ovl1_func_801701E0, t0, loose, 0, "an object without team"},
        {ovl1_func_80170240, t0, loose, 0, "an object without team"},
        {ovl1_func_801701E0, t0, 0, 0, "no object"},
        {ovl1_func_80170240, t0, 0, 0, "no object"},
        {ovl1_func_8017020C, t2, 34, 1, "bit 34 is bit 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.f, {c.o, c.arg}), c.expect) << c.what;
}

TEST_F(TeamTest, RelationCodes) {
    write_u32(ObjPool::player_team, 1);
    write_u32(ObjPool::player_team_rec, TeamRec::of(1));
    write_u32(TeamRec::of(1) + TeamRec::alliance, 0x2 | 0x1 | 0x8);
    struct Case {
        int32_t team;
        int32_t kind;
        int32_t code;
    } cases[] = {{0, 1, 2}, {1, 1, 4}, {3, 1, 6}, {2, 1, 8}, {2, 3, 8}};
    uint32_t i = 0;
    for (const Case& c : cases) {
        const uint32_t o = object(10 + i, ranged, c.kind);
        join(o, c.team);
        EXPECT_EQ(s32(o + GameObj::relation), c.code) << c.team;
        EXPECT_EQ(s32(o + GameObj::relation_dead), c.code + 1) << c.team;
        ++i;
    }
    // a slotless object on a kind-3 node
    const uint32_t o = object(40, plain, 3);
    run(ovl1_func_8016FFAC, {o});
    EXPECT_EQ(s32(o + GameObj::relation), 0);
    // the draw pass reads the destroyed code once the node is flagged
    const uint32_t mine = object(41, plain);
    join(mine, 1);
    EXPECT_EQ(run(ovl1_func_8017043C, {node_at(41)}), 4u);
    write_u32(node_at(41) + SceneNode::flags, read_u32(node_at(41) + SceneNode::flags) | SceneNode::flag_destroyed);
    EXPECT_EQ(run(ovl1_func_8017043C, {node_at(41)}), 5u);
    EXPECT_EQ(run(ovl1_func_8017043C, {make_node(50)}), 0u); // a node without object
}

TEST_F(TeamTest, DroppingTheControllerRejoinsTheNodesTeam) {
    const uint32_t o = object(10, ranged);
    join(o, 1);
    write_u32(node_at(10) + SceneNode::flags, 3u << 16);
    const uint32_t c = 0x80433000;
    write_u32(c + 4, logging_vtable(2));
    run(ovl1_func_8016FFA4, {o, c});
    EXPECT_EQ(read_u32(o + GameObj::controller), c);
    fakes.clear_calls();
    run(ovl1_func_8016FF28, {o});
    EXPECT_EQ(read_u32(o + GameObj::controller), 0u);
    EXPECT_EQ(s32(o + GameObj::team), 3);
    EXPECT_EQ(read_u32(TeamRec::of(1) + 4 * 15), 0u);
    EXPECT_EQ(read_u32(TeamRec::of(3) + 4 * 15), o);
    EXPECT_EQ(fakes.calls({"v1"}), std::vector<std::string>{call_text("v1", {c, 3})});
    run(ovl1_func_8017026C, {o, 2});
    EXPECT_EQ(read_u32(o + GameObj::apparent_team), 2u);
    run(ovl1_func_801702CC, {o, 9});
    EXPECT_EQ(read_u32(o + GameObj::team_slot), 9u);
}

} // namespace
} // namespace objtest
