#include <cmath>

#include "object_fixture.h"
#include "records/ingame.h"

namespace objtest {
namespace {

class BridgeTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        vt = logging_vtable(1);
        o = place(5, 7, make_node(1), make_class(1), vt);
        write_f32(0x80118D10, 1.0f);
        write_f32(0x80118D14, 0.001f);
        write_f32(0x80118DF4, 1.0e-6f);
        write_f32(0x80118DF8, 1.0f);
    }
    uint32_t vt = 0, o = 0;
};

TEST_F(BridgeTest, ForwardersAdjustThisAndGiveZeroWithoutAnObject) {
    set_slot(vt, 21, fake_fns + 0x8000 + 0x10 * 21, 0x10);
    set_args({node_at(1), 0xA1, 0xA2, 0xA3});
    call(ovl1_func_8016F4A8);
    run(ovl1_func_8016F4DC, {node_at(1), 0xD1, 0, 0});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("v21", {o + 0x10, 0xA1}), call_text("v22", {o, 0xD1})}));
    fakes.clear_calls();
    const uint32_t bare = make_node(2);
    ctx.r[vesk::reg::v0] = 0x55;
    EXPECT_EQ(run(ovl1_func_8016F4A8, {bare, 1, 2, 3}), 0u);
    ctx.r[vesk::reg::v0] = 0x55;
    EXPECT_EQ(run(ovl1_func_8016F4DC, {0, 1, 2, 3}), 0u);
    EXPECT_EQ(run(ovl1_func_8016F510, {node_at(1), 1, 2, 3}), 0u); // no controller
    const uint32_t c = 0x80433000;
    write_u32(c + 4, logging_vtable(2));
    write_u32(o + GameObj::controller, c);
    run(ovl1_func_8016F510, {node_at(1), 0xB1, 2, 3});
    run(ovl1_func_8016F55C, {bare});
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("v6", {c, 0xB1})});
}

TEST_F(BridgeTest, HandlesAndNodes) {
    EXPECT_EQ(run(ovl1_func_8016F3E8, {node_at(1)}), handle(o));
    EXPECT_EQ(run(ovl1_func_8016F3E8, {0}), 0u);
    EXPECT_EQ(run(ovl1_func_8016F3E8, {make_node(3)}), 0u);
    EXPECT_EQ(run(ovl1_func_8016F3C0, {handle(o)}), node_at(1));
    EXPECT_EQ(run(ovl1_func_8016F3C0, {handle(o) + 0x200}), 0u);
    const uint32_t t = place(9, 3, make_node(4), make_class(1));
    write_u32(o + GameObj::order + OrderRec::target, handle(t));
    EXPECT_EQ(run(ovl1_func_8016FA88, {o}), t);
}

TEST_F(BridgeTest, UpdatesAndTheDelayedUpdateAtMinusHalf) {
    write_f32(LevelTimer::step, 0.25f);
    run(ovl1_func_8016F55C, {node_at(1)});
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("v19", {o, 0x3E800000})});
    write_u32(node_at(1) + SceneNode::flags, SceneNode::flag_destroyed);
    run(ovl1_func_8016F55C, {node_at(1)});
    EXPECT_EQ(fakes.calls().size(), 1u);
    fakes.clear_calls();
    write_f32(o + GameObj::delay_timer, -0.5f);
    run(ovl1_func_8016ECCC, {node_at(1)}); // -0.25
    run(ovl1_func_8016ECCC, {node_at(1)}); // 0.0: not above
    EXPECT_TRUE(fakes.calls().empty());
    EXPECT_F32_BITS(read_f32(o + GameObj::delay_timer), 0.0f);
    write_f32(LevelTimer::step, 0.375f);
    run(ovl1_func_8016ECCC, {node_at(1)});
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("v18", {o, 0x3EC00000})});
    EXPECT_F32_BITS(read_f32(o + GameObj::delay_timer), 0.0f);
    run(ovl1_func_8016ECCC, {make_node(2)}); // no object: nothing
    EXPECT_EQ(fakes.calls().size(), 1u);
}

TEST_F(BridgeTest, MotionCopies) {
    for (uint32_t off = 0; off < 0x48; off += 4) write_u32(o + GameObj::motion + off, 0x100 + off);
    const uint32_t out = 0x80430000;
    run(ovl1_func_8016F634, {out, node_at(1)});
    for (uint32_t off = 0; off < 0x48; off += 4) EXPECT_EQ(read_u32(out + off), 0x100 + off);
    write_u32(out, 0x99);
    run(ovl1_func_8016F634, {out, make_node(2)});
    EXPECT_EQ(read_u32(out), 0x99u);
    const uint32_t v = 0x80430100, s = 0x80430200;
    run(ovl1_func_8016F688, {node_at(1), v, s});
    EXPECT_EQ(read_u32(v), read_u32(o + 0xA4));
    EXPECT_EQ(read_u32(v + 8), read_u32(o + 0xAC));
    EXPECT_EQ(read_u32(s), read_u32(o + 0x94));
    run(ovl1_func_8016F688, {0, v, s});
    EXPECT_EQ(read_u32(v), 0u);
    EXPECT_EQ(read_u32(s), 0u);
}

TEST_F(BridgeTest, CreationByKind) {
    fakes.record(ovl1_func_80173288, "generic", 1, 0x44);
    fakes.record(ovl1_func_801760D0, "family_a", 1, 0x22);
    EXPECT_EQ(run(ovl1_func_8016F6D0, {make_node(2, 0, 0, 4)}), 0x44u);
    EXPECT_EQ(run(ovl1_func_8016F6D0, {make_node(2, 0, 0, 7)}), 0x22u);
    EXPECT_EQ(run(ovl1_func_8016F6D0, {make_node(2, 0, 0, 8)}), 0u);
    EXPECT_EQ(fakes.calls().size(), 2u);
}

// slot 4 that takes the object out of the list, as a destructor would
void remove_and_unlist(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t obj = arg(ctx, 0);
    log(call_text("remove", {obj}));
    const uint32_t l = vesk::ld_u32(rdram, ObjPool::active_list);
    const uint32_t end = vesk::ld_u32(rdram, l + PtrVector::end);
    for (uint32_t p = vesk::ld_u32(rdram, l + PtrVector::begin); p < end; p += 4)
        if (vesk::ld_u32(rdram, p) == obj) {
            for (uint32_t q = p + 4; q < end; q += 4) vesk::st_u32(rdram, q - 4, vesk::ld_u32(rdram, q));
            vesk::st_u32(rdram, l + PtrVector::end, end - 4);
            break;
        }
}

TEST_F(BridgeTest, RemoveAllTakesEachListedObjectOnceLastFirst) {
    run(ovl1_func_8016F420, {}); // no list
    set_active({});
    run(ovl1_func_8016F420, {}); // empty list
    EXPECT_TRUE(fakes.calls().empty());
    const uint32_t b = place(6, 8, make_node(2), make_class(1), vt), c = place(7, 9, make_node(3), make_class(1), vt);
    set_active({o, b, c});
    run(ovl1_func_8016F420, {}); // removal leaves the list as it is
    EXPECT_EQ(heads(fakes.calls()), (std::vector<std::string>{call_text("v4", {c}), call_text("v4", {b}), call_text("v4", {o})}));
    fakes.clear_calls();
    set_slot(vt, 4, host_at(3, remove_and_unlist));
    run(ovl1_func_8016F420, {}); // and when it shrinks the list at once
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{call_text("remove", {c}), call_text("remove", {b}), call_text("remove", {o})}));
    EXPECT_TRUE(active().empty());
}

TEST_F(BridgeTest, SlerpOfQAndMinusQAndInPlace) {
    const uint32_t q = 0x80430000, mq = 0x80430010, out = 0x80430020;
    const float v[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    for (uint32_t i = 0; i < 4; ++i) {
        write_f32(q + 4 * i, v[i]);
        write_f32(mq + 4 * i, -v[i]);
    }
    set_args({out, q, mq, 0x3F000000});
    call(ovl1_func_8016EB08);
    EXPECT_EQ(result_u32(), out);
    // d = -1 flips to 1: one - d = 0 is not above the threshold, so the linear weights 0.5, 0.5 apply
    for (uint32_t i = 0; i < 4; ++i) EXPECT_F32_BITS(read_f32(out + 4 * i), 0.5f * v[i] + 0.5f * v[i]);
    // a quarter turn about z, in place into q0, by the sine weights
    const uint32_t a = 0x80430040, b = 0x80430050;
    const float qa[4] = {0, 0, 0, 1}, qb[4] = {0, 0, 0.70710677f, 0.70710677f};
    for (uint32_t i = 0; i < 4; ++i) {
        write_f32(a + 4 * i, qa[i]);
        write_f32(b + 4 * i, qb[i]);
    }
    set_args({a, a, b, 0x3F000000});
    call(ovl1_func_8016EB08);
    // reference: the routine's steps with the game's arc cosine and sine
    const float d = ((qa[0] * qb[0] + qa[1] * qb[1]) + qa[2] * qb[2]) + qa[3] * qb[3];
    const float ang = vesk::gc::call_f32(rdram, &ctx, func_80057440, {d});
    const float s = vesk::gc::call_f32(rdram, &ctx, func_8002C7E0, {ang});
    const float k0 = vesk::gc::call_f32(rdram, &ctx, func_8002C7E0, {(1.0f - 0.5f) * ang}) / s;
    const float k1 = vesk::gc::call_f32(rdram, &ctx, func_8002C7E0, {0.5f * ang}) / s;
    for (uint32_t i = 0; i < 4; ++i) EXPECT_F32_BITS(read_f32(a + 4 * i), k0 * qa[i] + k1 * qb[i]) << i;
    EXPECT_GT(read_f32(a + 8), 0.3f); // about sin(pi / 8)
    EXPECT_LT(read_f32(a + 8), 0.4f);
}

TEST_F(BridgeTest, NormaliseAndTheZeroQuaternion) {
    const uint32_t q = 0x80430000;
    vesk::st_vec4(rdram, q, {0.0f, 3.0f, 0.0f, 4.0f});
    run(ovl1_func_8016F5AC, {q});
    const float k = 1.0f / std::sqrt(25.0f);
    EXPECT_F32_BITS(read_f32(q + 4), 3.0f * k);
    EXPECT_F32_BITS(read_f32(q + 12), 4.0f * k);
    vesk::st_vec4(rdram, q, {0.0f, 0.0f, 0.0f, 0.0f});
    run(ovl1_func_8016F5AC, {q});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_F32_BITS(read_f32(q + 4 * i), 0.0f);
}

TEST_F(BridgeTest, PoolKeeperConstruction) {
    fakes.record(ovl1_func_8016C4C0, "item_base", 1);
    write_u32(ObjPoolKeeper::at + 0x20, 0x5);
    run(ovl1_func_8016F144, {});
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("item_base", {ObjPoolKeeper::at})});
    EXPECT_EQ(read_u32(ObjPoolKeeper::at + 0x24), ObjPoolKeeper::vtable);
    EXPECT_EQ(read_u32(ObjPoolKeeper::at + 0x20), 0x80000005u);
}

} // namespace
} // namespace objtest
