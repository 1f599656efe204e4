#include "simple_object_harness.h"

#include <cmath>

namespace simpletest {
namespace {

using vesk::f32_to_bits;

// Slot 8 of the test vtable: hit points by a signed delta, the ratio recomputed.
void change_hp(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t o = arg(ctx, 0);
    const int32_t hp = vesk::ld_s32(rdram, o + GameObj::hp) + static_cast<int32_t>(arg(ctx, 1));
    vesk::st_s32(rdram, o + GameObj::hp, hp);
    vesk::st_f32(rdram, o + GameObj::hp_ratio,
                 static_cast<float>(hp) / static_cast<float>(vesk::ld_s32(rdram, o + GameObj::hp_max)));
    log(call_text("s8", {o, arg(ctx, 1)}));
}

class SimpleBaseTest : public SimpleObjectTest {
protected:
    void SetUp() override {
        SimpleObjectTest::SetUp();
        fakes.record(ovl1_func_8016E350, "hit", 2);
        fakes.record(ovl1_func_8012917C, "mark", 2);
        fakes.record(ovl1_func_801654B0, "effect", 5);
        fakes.record(ovl1_func_80167B8C, "debris", 4);
        o = make_simple(1);
        set_slot(craft_vtable, 8, host_at(40, change_hp));
        write_s32(o + GameObj::hp, 100);
        write_s32(o + GameObj::hp_max, 100);
        write_f32(o + GameObj::hp_ratio, 1.0f);
    }
    void write_s32(uint32_t at, int32_t v) { write_u32(at, static_cast<uint32_t>(v)); }
    uint32_t o = 0;
};

TEST_F(SimpleBaseTest, DamageTakesTheMaskedKindsAndZeroSurvives) {
    const uint32_t hit = 0x80490000;
    struct Case {
        uint16_t mask;
        int32_t hp_before, hp_after;
        uint32_t result;
    } cases[] = {
        {0x5, 100, 100 - (10 + 30), 0}, // kinds 0 and 2
        {0xF, 100, 0, 0},               // exactly 0: the ratio is 0, alive
        {0x1, 10, 0, 0},
        {0x1, 9, -1, 1},                // one more point destroys
    };
    const int32_t amounts[4] = {10, 20, 30, 40};
    for (const Case& c : cases) {
        fakes.clear_calls();
        write_u32(node_of(o) + SceneNode::flags, 0);
        write_s32(o + GameObj::hp, c.hp_before);
        write_u16(hit + SimpleHit::mask, c.mask);
        for (uint32_t k = 0; k < 4; ++k) write_s32(hit + SimpleHit::amounts + 4 * k, amounts[k]);
        EXPECT_EQ(run(ovl1_func_8019587C, {o, hit}), c.result) << c.mask;
        EXPECT_EQ(read_s32(o + GameObj::hp), c.hp_after);
        const std::vector<std::string> calls = fakes.calls({"hit", "s8", "s26"});
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0], call_text("hit", {o, hit}));
        EXPECT_EQ(calls.size(), c.result == 1 ? 3u : 2u);
    }
}

TEST_F(SimpleBaseTest, DamageIgnoredWithoutRecordDestroyedOrUndamageable) {
    const uint32_t hit = 0x80490000;
    write_u16(hit + SimpleHit::mask, 1);
    write_s32(hit + SimpleHit::amounts, 1000);
    EXPECT_EQ(run(ovl1_func_8019587C, {o, 0u}), 0u);
    write_u8(read_u32(o + GameObj::class_info) + ObjClassInfo::category, 0x0F);
    EXPECT_EQ(run(ovl1_func_8019587C, {o, hit}), 0u);
    write_u8(read_u32(o + GameObj::class_info) + ObjClassInfo::category, 0x20);
    write_u32(node_of(o) + SceneNode::flags, SceneNode::flag_destroyed);
    EXPECT_EQ(run(ovl1_func_8019587C, {o, hit}), 0u);
    EXPECT_TRUE(fakes.calls().empty());
    EXPECT_EQ(read_s32(o + GameObj::hp), 100);
}

TEST_F(SimpleBaseTest, DestroyedBlastBySizeDebrisAndRemoval) {
    write_f32(SimpleObj::big_radius, 2.0f);
    set3(o + GameObj::position, 1.0f, 2.0f, 3.0f);
    for (float radius : {1.5f, 2.5f}) {
        fakes.clear_calls();
        write_f32(entry_at(1) + WorldEntry::radius, radius);
        write_u32(body_of(o) + SimpleBody::flags, 0x4);
        run(ovl1_func_80195780, {o});
        const std::vector<std::string> want = {
            call_text("mark", {node_of(o), 0x200}),
            call_text("effect", {radius > 2.0f ? 0x1A7u : 2u, 0, f32_to_bits(1.0f), f32_to_bits(2.0f), f32_to_bits(3.0f)}),
            call_text("debris", {0x801C90F0, o + GameObj::position, o + GameObj::velocity, f32_to_bits(radius)}),
            call_text("s4", {o})};
        EXPECT_EQ(heads(fakes.calls()), heads(want));
        EXPECT_EQ(fakes.calls()[1], want[1]);
        EXPECT_EQ(fakes.calls()[2], want[2]);
        EXPECT_EQ(read_u32(body_of(o) + SimpleBody::flags), 0x24u);
    }
    // attached under another node: no entry, radius 0
    fakes.clear_calls();
    write_u32(o + GameObj::entry, 0);
    run(ovl1_func_80195780, {o});
    EXPECT_EQ(fakes.calls({"debris"}),
              std::vector<std::string>{call_text("debris", {0x801C90F0, o + GameObj::position, o + GameObj::velocity, 0})});
}

TEST_F(SimpleBaseTest, CraftTouchCallsTouchedOnlyWhileAlive) {
    const uint32_t rec = 0x80490100;
    for (int32_t kind : {1, 6}) {
        const uint32_t craft_node = make_node(5, 0, 0, kind);
        const uint32_t craft = GameObj::of(5);
        write_u32(craft_node + SceneNode::object, craft);
        set3(o + GameObj::velocity, 1.0f, -2.0f, 0.0f);
        fakes.clear_calls();
        write_u32(node_of(o) + SceneNode::flags, 0);
        run(ovl1_func_8019544C, {o, craft_node, rec});
        const std::vector<std::string> got = slot_calls();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].substr(0, call_text("s28", {o, craft}).size()), call_text("s28", {o, craft}));
        // a destroyed pickup is neither collected nor bounced
        fakes.clear_calls();
        write_u32(node_of(o) + SceneNode::flags, SceneNode::flag_destroyed);
        run(ovl1_func_8019544C, {o, craft_node, rec});
        EXPECT_TRUE(fakes.calls().empty());
        EXPECT_F32_BITS(read_f32(o + GameObj::velocity + 4), -2.0f);
    }
}

// v' = C*(C*v + d*n) + d*n, spin += (u x r) * K / |r|^2 with u = R^T * relative velocity.
TEST_F(SimpleBaseTest, BounceAppliesCTwiceAndSpin) {
    const uint32_t rec = 0x80490100;
    const float C = 0.75f, K = 0.3f;
    write_f32(SimpleObj::bounce_keep, C);
    write_f32(SimpleObj::bounce_spin, K);
    const float n[3] = {0.0f, 0.8f, 0.6f};
    const float v[3] = {1.25f, -3.5f, 0.5f};
    set3(rec + SimpleContact::normal, n[0], n[1], n[2]);
    set3(rec + SimpleContact::point, 1.0f, -1.0f, 2.0f);
    set3(rec + SimpleContact::relative, 0.5f, 2.0f, -1.0f);
    set3(entry_at(1) + WorldEntry::centre, 0.5f, 0.0f, 0.0f);
    set3(o + SimpleObj::spin, 0.1f, 0.2f, 0.3f);
    const uint32_t kind4 = make_node(6, 0, 0, 4);
    for (uint32_t other : {0u, kind4}) {
        set3(o + GameObj::velocity, v[0], v[1], v[2]);
        set3(o + SimpleObj::spin, 0.1f, 0.2f, 0.3f);
        run(ovl1_func_8019544C, {o, other, rec});
        const float d = -((v[0] * n[0] + v[1] * n[1]) + v[2] * n[2]);
        for (int i = 0; i < 3; ++i) {
            const float once = C * v[i] + d * n[i];
            EXPECT_F32_BITS(read_f32(o + GameObj::velocity + 4 * i), C * once + d * n[i]);
        }
        // identity rotation: u is the relative velocity
        const float r[3] = {0.5f, -1.0f, 2.0f}, u[3] = {0.5f, 2.0f, -1.0f};
        const float r2 = (r[0] * r[0] + r[1] * r[1]) + r[2] * r[2];
        const float x[3] = {u[1] * r[2] - u[2] * r[1], u[2] * r[0] - u[0] * r[2], u[0] * r[1] - u[1] * r[0]};
        const float w0[3] = {0.1f, 0.2f, 0.3f};
        for (int i = 0; i < 3; ++i) EXPECT_F32_BITS(read_f32(o + SimpleObj::spin + 4 * i), w0[i] + x[i] * K / r2);
    }
    // a contact at the local centre adds no spin
    set3(rec + SimpleContact::point, 0.5f, 0.0f, 0.0f);
    set3(o + SimpleObj::spin, 0.1f, 0.2f, 0.3f);
    run(ovl1_func_8019544C, {o, 0u, rec});
    EXPECT_F32_BITS(read_f32(o + SimpleObj::spin), 0.1f);
    EXPECT_F32_BITS(read_f32(o + SimpleObj::spin + 8), 0.3f);
}

TEST_F(SimpleBaseTest, CreationFallsBackToThePrototypeRecord) {
    fakes.record(ovl1_func_8017BA04, "class", 1, 0);
    const uint32_t proto = SimpleObj::prototype;
    // the prototype's create-object slot gives o
    const uint32_t pv = vtable_at(9);
    write_u32(proto + ObjClassInfo::vtable, pv);
    set_slot(pv, ObjClassInfo::slot_create_object,
             host_at(41, +[](uint8_t*, CpuContext* ctx) {
                 log(call_text("create", {arg(ctx, 0), arg(ctx, 1)}));
                 ctx->r[vesk::reg::v0] = vesk::sext32(GameObj::of(1));
             }));
    const uint32_t node = node_of(o);
    write_u16(node + SceneNode::class_id, 77);
    write_u32(node + SceneNode::flags, (5u << 16) | 0x8u);
    write_u32(body_of(o) + SimpleBody::owner, 0);
    EXPECT_EQ(run(ovl1_func_80195964, {node}), o);
    EXPECT_EQ(heads(fakes.calls()), heads({call_text("class", {77}), call_text("create", {proto, node}),
                                                       call_text("s2", {o})}));
    EXPECT_EQ(fakes.calls()[2].substr(0, call_text("s2", {o, 5}).size()), call_text("s2", {o, 5}));
    EXPECT_EQ(read_u32(body_of(o) + SimpleBody::owner), o);
    EXPECT_EQ(read_u32(node + SceneNode::object), o);
}

// With every pool slot taken the class's own create-object makes nothing:
// the creator answers 0 and leaves the node and its body as they were.
TEST_F(SimpleBaseTest, CreationWithTheObjectPoolFullGivesZero) {
    while (run(ovl1_func_8016D700, {SimpleObj::size}) != 0) {
    }
    const uint32_t cls = make_class(7, 0x20, 3);
    const uint32_t cv = vtable_at(7);
    write_u32(cls + ObjClassInfo::vtable, cv);
    set_slot(cv, ObjClassInfo::slot_create_object, host_at(42, ovl1_func_8017E134));
    fakes.record(ovl1_func_8017BA04, "class", 1, static_cast<int32_t>(cls));
    const uint32_t node = node_of(o);
    write_u32(node + SceneNode::object, 0);
    write_u32(node + SceneNode::flags, 5u << 16);
    write_u32(body_of(o) + SimpleBody::owner, 0);
    fakes.clear_calls();
    EXPECT_EQ(run(ovl1_func_80195964, {node}), 0u);
    EXPECT_EQ(read_u32(node + SceneNode::object), 0u);
    EXPECT_EQ(read_u32(body_of(o) + SimpleBody::owner), 0u);
    EXPECT_TRUE(slot_calls().empty()) << "no team joined";
}

TEST_F(SimpleBaseTest, BodyRecordCallbacks) {
    const uint32_t b = body_of(o);
    fakes.record(ovl1_func_8012A2C8, "free_body", 1);
    run(ovl1_func_801956B8, {b});
    const std::vector<std::string> got = fakes.calls();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].substr(0, call_text("s1", {o, 3}).size()), call_text("s1", {o, 3}));
    EXPECT_EQ(got[1], call_text("free_body", {b}));
    EXPECT_EQ(read_u32(b + SimpleBody::owner), 0u);
    fakes.clear_calls();
    run(ovl1_func_801956B8, {b});
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{call_text("free_body", {b})});
    fakes.clear_calls();
    run(ovl1_func_80195704, {node_of(o)});
    run(ovl1_func_80195758, {o});
    EXPECT_EQ(heads(slot_calls()), (std::vector<std::string>{call_text("s4", {o}), call_text("s26", {o})}));
}

} // namespace
} // namespace simpletest
