#include <deque>

#include "object_fixture.h"

namespace objtest {
namespace {

constexpr uint32_t stream_at = 0x80600000, stream = 0x80431000;
std::deque<uint32_t> g_made; // objects the creation fake hands out
uint8_t* g_rdram;

void fake_lookup(uint8_t*, CpuContext* ctx) {
    log(call_text("lookup", {arg(ctx, 0)}));
    ctx->r[vesk::reg::v0] = arg(ctx, 0) == 99 ? 0 : vesk::sext32(class_at(1));
}
void fake_create(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t sp = static_cast<uint32_t>(ctx->r[vesk::reg::sp]);
    const uint32_t xf = arg(ctx, 1);
    log(call_text("create", {arg(ctx, 0), arg(ctx, 2), arg(ctx, 3), vesk::ld_u32(rdram, sp + 0x10), vesk::ld_u32(rdram, sp + 0x14),
                             vesk::ld_u32(rdram, xf + 0x2C)}));
    uint32_t o = 0;
    if (!g_made.empty()) o = g_made.front(), g_made.pop_front();
    if (o != 0) // the node takes the transform, as the real creation does
        for (uint32_t off = 0; off < 0x30; off += 4)
            vesk::st_u32(rdram, vesk::ld_u32(rdram, o + GameObj::node) + SceneNode::local + off, vesk::ld_u32(rdram, xf + off));
    ctx->r[vesk::reg::v0] = vesk::sext32(o);
}
// Stored serials 40 and 41 name live objects.
void fake_live_handle(uint8_t*, CpuContext* ctx) {
    const uint32_t h = arg(ctx, 0);
    ctx->r[vesk::reg::v0] = (h >> 9) == 40 ? vesk::sext32((40u << 9) | 3u) : (h >> 9) == 41 ? vesk::sext32((41u << 9) | 4u) : 0;
}
void fix_up_fails(uint8_t*, CpuContext* ctx) {
    log(call_text("fix_up_fails", {arg(ctx, 0)}));
    ctx->r[vesk::reg::v0] = 0;
}
void fix_up_ok(uint8_t*, CpuContext* ctx) {
    log(call_text("fix_up", {arg(ctx, 0)}));
    ctx->r[vesk::reg::v0] = 1;
}

class ObjectListLoadTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_made.clear();
        g_rdram = rdram;
        use_stream_fakes(fakes);
        write_f32(0x80028788, 1.0f);
        write_f32(0x80118D0C, 0.5f);
        vt = logging_vtable(1);
    }
    // A record's head fields: class, sequence, three unused floats, team, label, player flag, reference, transform.
    static void record(LevelStream& s, uint16_t cls, int16_t seq, int32_t team, uint16_t label, int32_t player, int32_t ref) {
        s.u16(cls).u16(static_cast<uint16_t>(seq)).vec3(9, 9, 9).s32(team).u16(label).s32(player).s32(ref);
        s.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 5.0f, 6.0f, 7.5f});
    }
    uint32_t made(uint32_t slot) {
        const uint32_t o = place(slot, 100 + slot, make_node(slot), class_at(1), vt);
        write_u32(o + GameObj::entry, entry_at(slot));
        g_made.push_back(o);
        return o;
    }
    uint32_t vt = 0;
};

TEST_F(ObjectListLoadTest, ObjectListCreatesEveryRecordAndTheLaterPlayerWins) {
    fakes.replace(ovl1_func_8017BA04, fake_lookup);
    fakes.replace(ovl1_func_8017BAD4, fake_create);
    fakes.record(ovl1_func_80197B04, "reference", 3);
    fakes.record(ovl1_func_8012808C, "focus", 1);
    const uint32_t a = made(10), b = made(11);
    LevelStream s;
    s.s32(2);
    record(s, 7, -3, 2, 0x41, 1, 0x500);
    record(s, 8, 4, 1, 0x42, 1, 0x501);
    s.write(rdram, stream_at);
    EXPECT_EQ(run(ovl1_func_8016E49C, {stream}), 1u);
    const uint32_t z = vesk::f32_to_bits(7.0f); // 7.5 less the lift
    EXPECT_EQ(fakes.calls({"create"}), (std::vector<std::string>{call_text("create", {class_at(1), 2, 1, 0xFFFFFFFD, 0x41, z}),
                                                                  call_text("create", {class_at(1), 1, 1, 4, 0x42, z})}));
    EXPECT_EQ(heads(fakes.calls({"v23"})), (std::vector<std::string>{call_text("v23", {a}), call_text("v23", {b})}));
    EXPECT_EQ(read_u32(ObjPool::player), b);
    EXPECT_EQ(fakes.calls({"focus"}), (std::vector<std::string>{call_text("focus", {entry_at(10)}), call_text("focus", {entry_at(11)})}));
    const auto refs = fakes.calls({"reference"});
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_NE(refs[1].find(" 501 "), std::string::npos) << refs[1];
    // the node's matrix rebuilt around its old position, and the object placed from it
    EXPECT_F32_BITS(read_f32(node_at(11) + SceneNode::position), 5.0f);
    EXPECT_F32_BITS(read_f32(node_at(11) + SceneNode::position + 8), 7.0f);
    EXPECT_F32_BITS(read_f32(b + GameObj::position), 5.0f);
}

TEST_F(ObjectListLoadTest, AnUnresolvedClassOrNoObjectStopsTheList) {
    fakes.replace(ovl1_func_8017BA04, fake_lookup);
    fakes.replace(ovl1_func_8017BAD4, fake_create);
    fakes.record(ovl1_func_80197B04, "reference", 3);
    LevelStream s;
    s.s32(3);
    record(s, 99, 1, 1, 1, 0, 1);
    record(s, 7, 1, 1, 1, 0, 2);
    s.write(rdram, stream_at);
    EXPECT_EQ(run(ovl1_func_8016E49C, {stream}), 0u);
    EXPECT_TRUE(fakes.calls({"create"}).empty());
    fakes.clear_calls();
    LevelStream t;
    t.s32(2);
    record(t, 7, 1, 1, 1, 0, 1); // no object comes back
    record(t, 7, 1, 1, 1, 0, 2);
    t.write(rdram, stream_at);
    EXPECT_EQ(run(ovl1_func_8016E49C, {stream}), 0u);
    EXPECT_EQ(fakes.calls({"create"}).size(), 1u);
    EXPECT_TRUE(fakes.calls({"reference", "v23"}).empty());
}

class StateTest : public ObjectListLoadTest {
protected:
    void SetUp() override {
        ObjectListLoadTest::SetUp();
        fakes.record(ovl1_func_801B473C, "allied", 2, 1);
        o = made(12);
        for (uint32_t off = 0; off < 0x48; off += 4) write_u32(o + GameObj::motion + off, 0x77);
    }
    // A whole state block.
    static LevelStream block(int32_t objective, int32_t controlled) {
        LevelStream s;
        s.f32(1.5f).vec3(1, 2, 3);
        for (int i = 0; i < 6; ++i) s.f32(3.0f);
        for (int i = 0; i < 3; ++i) s.vec3(4, 4, 4);
        s.s32(0x321);                                                               // serial
        s.field(std::vector<uint8_t>(32, 'x')).s32(objective).s32(1).s32(0x6).s32(0xE); // group 2
        s.f32(0.5f).s32(25).s32(50).f32(0.25f).s32(3).s32(12);                      // group 3
        s.s32(2).s32(7).s32((40 << 9) | 1).s32(0).s32(0x55).s32(controlled);       // order and controller flag
        s.s32(0).s32(1).u16(0x2A).s32(3);                                          // group 5
        return s;
    }
    uint32_t load(const LevelStream& s) {
        s.write(rdram, stream_at);
        return run(ovl1_func_8016E764, {o, stream});
    }
    uint32_t o = 0;
};

TEST_F(StateTest, TheMotionBlockLoadsAsZeroAndTheFieldsLand) {
    EXPECT_EQ(load(block(0, 1)), 1u);
    for (uint32_t off = 0; off < 0x48; off += 4) EXPECT_EQ(read_u32(o + GameObj::motion + off), 0u) << off;
    EXPECT_F32_BITS(read_f32(o + GameObj::display_timer), 1.5f);
    EXPECT_F32_BITS(read_f32(o + GameObj::position + 8), 3.0f);
    EXPECT_EQ(read_u32(o + GameObj::serial), 0x321u);
    EXPECT_EQ(read_u32(o + GameObj::seen_now), 0x6u);
    EXPECT_EQ(read_u32(o + GameObj::seen_ever), 0xEu);
    EXPECT_EQ(read_u32(o + GameObj::hp), 25u);
    EXPECT_EQ(read_u32(o + GameObj::ammo_max), 12u);
    EXPECT_EQ(read_u32(o + GameObj::pending + OrderRec::command), 7u);
    EXPECT_EQ(read_u32(o + GameObj::pending + OrderRec::argument), 0x55u);
    EXPECT_EQ(read_u32(o + GameObj::controller), 1u);
    EXPECT_EQ(read_u16(o + GameObj::crew), 0x2Au);
    EXPECT_EQ(read_u32(o + GameObj::apparent_team), 3u);
    EXPECT_EQ(read_u32(o + GameObj::state_word), 1u);
    EXPECT_EQ(read_u32(LevelStream::cursor), stream_at + static_cast<uint32_t>(block(0, 1).size()));
}

TEST_F(StateTest, NoControllerMeansNoCrew) {
    load(block(0, 0));
    EXPECT_EQ(read_u32(o + GameObj::controller), 0u);
    EXPECT_EQ(read_u16(o + GameObj::crew), 0u);
}

TEST_F(StateTest, AnObjectiveIsNotListedTwice) {
    load(block(1, 1));
    EXPECT_EQ(read_u32(ObjPool::objective_count), 1u);
    EXPECT_EQ(read_u32(ObjPool::objectives), o);
    load(block(2, 1));
    EXPECT_EQ(read_u32(ObjPool::objective_count), 1u);
    EXPECT_EQ(read_u32(o + GameObj::objective), 2u);
    load(block(0, 1));
    EXPECT_EQ(read_u32(ObjPool::objective_count), 0u);
    EXPECT_EQ(read_u32(o + GameObj::objective), 0u);
}

TEST_F(StateTest, AThirteenthObjectiveIsNotStored) {
    for (uint32_t i = 0; i < 12; ++i) write_u32(ObjPool::objectives + 4 * i, GameObj::of(40 + i));
    write_u32(ObjPool::objective_count, 12);
    const uint32_t after = ObjPool::objectives + 4 * 12;
    const uint32_t w = read_u32(after);
    load(block(1, 1));
    EXPECT_EQ(read_u32(ObjPool::objective_count), 12u);
    EXPECT_EQ(read_u32(after), w);
    EXPECT_EQ(read_u32(o + GameObj::objective), 1u);
}

TEST_F(StateTest, RelationCodeFromTheTeam) {
    write_u32(ObjPool::player_team, 1);
    write_u32(ObjPool::player_team_rec, TeamRec::of(1));
    struct Case {
        int32_t team, slot, kind, code;
        size_t asks;
    } cases[] = {{0, 2, 1, 2, 0}, {1, 2, 1, 4, 0}, {3, 2, 1, 6, 1}, {2, -1, 3, 0, 0}};
    for (const Case& c : cases) {
        fakes.clear_calls();
        st_s32(rdram, o + GameObj::team, c.team);
        st_s32(rdram, o + GameObj::team_slot, c.slot);
        st_s32(rdram, node_at(12) + SceneNode::kind, c.kind);
        load(block(0, 1));
        EXPECT_EQ(static_cast<int32_t>(read_u32(o + GameObj::relation)), c.code) << c.team;
        EXPECT_EQ(static_cast<int32_t>(read_u32(o + GameObj::relation_dead)), c.code + 1) << c.team;
        EXPECT_EQ(fakes.calls({"allied"}).size(), c.asks) << c.team;
    }
}

TEST_F(ObjectListLoadTest, FixUpAndControllerSetUp) {
    fakes.replace(ovl1_func_80197F80, fake_live_handle);
    fakes.record(ovl1_func_80132E30, "script", 0, 0x801BE000);
    fakes.record(ovl1_func_8014B6A8, "player_control", 3);
    fakes.record(ovl1_func_8013A290, "ai_controller", 2);
    const uint32_t a = made(10), b = made(11), c = made(12);
    write_u32(a + GameObj::order + OrderRec::target, (40u << 9) | 9u);
    write_u32(a + GameObj::pending + OrderRec::target, (77u << 9) | 9u); // no object carries serial 77
    EXPECT_EQ(run(ovl1_func_8016F78C, {a}), 1u);
    EXPECT_EQ(read_u32(a + GameObj::order + OrderRec::target), (40u << 9) | 3u);
    EXPECT_EQ(read_u32(a + GameObj::pending + OrderRec::target), 0u);
    set_active({a, b, c});
    write_u32(ObjPool::player, a);
    write_u32(a + GameObj::controller, 1);
    write_u32(b + GameObj::controller, 1);
    write_u32(c + GameObj::controller, 1);
    set_slot(vt, 24, host_at(1, fix_up_ok));
    const uint32_t vt2 = logging_vtable(2);
    set_slot(vt2, 24, host_at(2, fix_up_fails));
    write_u32(b + GameObj::vtable, vt2);
    EXPECT_EQ(run(ovl1_func_8016F7CC, {}), 0u);
    EXPECT_EQ(fakes.calls({"player_control", "ai_controller", "fix_up", "fix_up_fails"}),
              (std::vector<std::string>{call_text("player_control", {heap().allocated.back().first, 0x801BE000, a}),
                                        call_text("fix_up", {a}), call_text("ai_controller", {0x801BE000, b}),
                                        call_text("fix_up_fails", {b})}));
    EXPECT_EQ(read_u32(c + GameObj::controller), 1u); // not reached
    EXPECT_EQ(read_u32(a + GameObj::controller), 0u);
}

} // namespace
} // namespace objtest
