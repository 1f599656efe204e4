#include "craft_harness.h"

#include "main/math_common.h"
#include "records/pilot_on_foot.h"

namespace crafttest {
namespace {

using P = PilotOnFoot;
using vesk::f32_to_bits;

// Rotations without the trig tables: angle a gives rows (1,0,0), (0,1,a), (0,-a,1), position 0; the angle logged.
void write_xrot(uint8_t* rdram, uint32_t t, float a) {
    const float m[12] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, a, 0.0f, gmath::neg(a), 1.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 12; ++i) st_f32(rdram, t + 4 * i, m[i]);
}
void fake_xrot(uint8_t* rdram, CpuContext* ctx) {
    log("xrot " + std::to_string(vesk::bits_to_f32(arg(ctx, 1))));
    write_xrot(rdram, arg(ctx, 0), vesk::bits_to_f32(arg(ctx, 1)));
}

class PilotClassTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        cls = make_class(3, 0x2E, 4);
        const Walker w = walker(2, cls, craft_vtable, body_at(2), P::block_a);
        o = w.object, node = w.node, body = w.body;
        for (uint32_t i = 0; i < 39; ++i) write_f32(cls + P::class_block_a + 4 * i, 100.0f + static_cast<float>(i));
    }
    uint32_t cls = 0, o = 0, node = 0, body = 0;
};

TEST_F(PilotClassTest, ConstructorCopiesTheThreeBlocks) {
    fakes.record(ovl1_func_80184120, "craft", 3);
    write_u32(o + P::pose, 3);
    write_u32(o + P::step_half, 1);
    for (uint32_t i = 0; i < 39; ++i) write_f32(cls + P::class_block_a + 4 * i, 0.5f * static_cast<float>(i));
    write_f32(cls + P::class_block_c + 13 * 4, 77.0f); // past block C: not copied
    EXPECT_EQ(run(ovl1_func_80193E18, {o, node, cls}), o);
    EXPECT_EQ(fakes.calls({"craft"}), std::vector<std::string>{call_text("craft", {o, node, cls})});
    EXPECT_EQ(read_u32(o + GameObj::vtable), P::vtable_address);
    EXPECT_EQ(read_u32(o + P::pose), 0u);
    EXPECT_EQ(read_u32(o + P::step_half), 0u);
    const uint32_t blocks[3][2] = {{P::block_a, P::class_block_a}, {P::block_b, P::class_block_b}, {P::block_c, P::class_block_c}};
    for (const auto& b : blocks)
        for (uint32_t i = 0; i < 13; ++i) EXPECT_EQ(read_u32(o + b[0] + 4 * i), read_u32(cls + b[1] + 4 * i)) << b[0] << " " << i;
    EXPECT_NE(read_f32(o + P::block_c + 13 * 4), 77.0f);
}

TEST_F(PilotClassTest, DestructorLoadAndTheSpareOperation) {
    fakes.record(ovl1_func_80184460, "craft_dtor", 2);
    fakes.record(ovl1_func_801703C4, "delete", 1);
    fakes.record(ovl1_func_8018733C, "craft_load", 2, 1);
    write_u32(o + GameObj::vtable, 0);
    run(ovl1_func_80193DC4, {o, 0});
    EXPECT_EQ(read_u32(o + GameObj::vtable), P::vtable_address);
    run(ovl1_func_80193DC4, {o, 1});
    EXPECT_EQ(run(ovl1_func_80193B88, {o, 0x80300000}), 1u);
    fakes.set_result("craft_load", 0);
    EXPECT_EQ(run(ovl1_func_80193B88, {o, 0x80300000}), 0u);
    EXPECT_EQ(fakes.calls({"craft_dtor", "delete", "craft_load"}),
              (std::vector<std::string>{call_text("craft_dtor", {o, 0}), call_text("craft_dtor", {o, 0}), call_text("delete", {o}),
                                        call_text("craft_load", {o, 0x80300000}), call_text("craft_load", {o, 0x80300000})}));
    EXPECT_EQ(run(ovl1_func_80193F1C, {o}), 0u);
}

// k times the class words b0, b1 and b5..b12 of the two ground blocks; the lean terms and the air block stay.
TEST_F(PilotClassTest, HitPointEffectLevel) {
    for (uint32_t i = 0; i < 39; ++i) write_f32(o + P::block_a + 4 * i, -1.0f);
    for (float k : {0.5f, 1.0f}) {
        SCOPED_TRACE(k);
        run(ovl1_func_80193CC8, {o, f32_to_bits(k)});
        for (uint32_t b = 0; b < 3; ++b) {
            for (uint32_t i = 0; i < 13; ++i) {
                const uint32_t w = 13 * b + i;
                const bool scaled = b < 2 && (i < 2 || i > 4);
                const float want = scaled ? k * (100.0f + static_cast<float>(w)) : -1.0f;
                EXPECT_F32_BITS(read_f32(o + P::block_a + 4 * w), want) << b << " " << i;
            }
        }
    }
}

// Mounts pitch by -(c * pitch input), the player's pilot also by its forward tilt.
TEST_F(PilotClassTest, MountPose) {
    fakes.replace(func_80032358, fake_xrot);
    const uint32_t set = 0x80499000, w0 = 0x80499100, w1 = 0x80499200;
    const uint32_t n0 = node_at(30), n1 = node_at(31);
    for (uint32_t off = 0; off < WeaponSlotSet::size; off += 4) write_u32(set + off, 0);
    write_u32(w0 + 8, n0);
    write_u32(w1 + 8, n1);
    write_u32(set + WeaponSlotSet::weapons, w0);
    write_u32(set + WeaponSlotSet::weapons + 4, w1); // used bit clear: kept
    write_u32(set + WeaponSlotSet::fitted, 0x1u | 0x4u); // slot 2 used without a record
    write_u32(o + GameObj::weapons, set);
    write_f32(0x8011CA80, 0.5f);
    write_f32(body + CraftBody::pitch, 0.5f);
    write_f32(node + SceneNode::local + 0x1C, 0.125f); // R2.y
    struct Row { uint32_t flags; float angle; };
    const Row rows[] = {{0, gmath::neg(0.5f * 0.5f)}, {SceneNode::flag_player, gmath::neg(0.5f * 0.5f - 0.125f)}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flags);
        write_u32(node + SceneNode::flags, r.flags);
        for (uint32_t k = 0; k < 12; ++k) write_f32(n0 + SceneNode::local + 4 * k, 7.0f), write_f32(n1 + SceneNode::local + 4 * k, 7.0f);
        fakes.clear_calls();
        run(ovl1_func_80193BA4, {o, f32_to_bits(0.25f)});
        EXPECT_EQ(fakes.calls({"xrot"}), std::vector<std::string>{"xrot " + std::to_string(r.angle)});
        const uint32_t ref = 0x80498000;
        write_xrot(rdram, ref, r.angle);
        for (uint32_t k = 0; k < 9; ++k) EXPECT_F32_BITS(read_f32(n0 + SceneNode::local + 4 * k), read_f32(ref + 4 * k)) << k;
        for (uint32_t k = 9; k < 12; ++k) EXPECT_EQ(read_f32(n0 + SceneNode::local + 4 * k), 7.0f);
        for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(read_f32(n1 + SceneNode::local + 4 * k), 7.0f);
    }
    // without a weapon system nothing is posed
    write_u32(o + GameObj::weapons, 0);
    run(ovl1_func_80193BA4, {o, 0});
}

TEST_F(PilotClassTest, CommandListIsTheDrivenCraftsPanel) {
    const uint32_t team = TeamRec::of(0);
    for (uint32_t i = 0; i < TeamRec::size; i += 4) write_u32(team + i, 0);
    write_u32(o + GameObj::team_rec, team);
    const uint32_t u = make_craft(4);
    struct C { bool weapons; uint32_t slot; uint32_t want_mask; };
    const C cases[] = {
        {true, 0, 0x00F},   // entry 3 with a weapon system
        {false, 0, 0x007},
        {false, 0x3C, 0x027}, // a repair unit anywhere in the team: entry 5
        {false, 0x41, 0x047}, // a rearm unit: entry 6
        {false, 0x48, 0x407}, // a carrier slot: entry 10
    };
    for (const C& q : cases) {
        SCOPED_TRACE(q.slot);
        for (uint32_t i = 0; i < TeamRec::slot_count; ++i) write_u32(team + 4 * i, 0);
        if (q.slot) write_u32(team + 4 * q.slot, u);
        write_u32(o + GameObj::weapons, q.weapons ? 0x80470000 : 0);
        write_u32(o + GameObj::hp, 5), write_u32(o + GameObj::hp_max, 10);
        write_u32(o + GameObj::ammo, 3), write_u32(o + GameObj::ammo_max, 4);
        write_u32(o + GameObj::command_selected, 0xFFFFFFFF);
        write_u32(o + GameObj::command_enable, 0xFFFF);
        run(ovl1_func_80193784, {o});
        const uint32_t codes[11] = {1, 2, 0xA, 0xE, 7, 5, 6, 0, 0, 0, 8};
        for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(read_u32(o + GameObj::commands + 4 * i), codes[i]) << i;
        EXPECT_EQ(read_u32(o + GameObj::command_enable), q.want_mask | 0xF800);
    }
}

} // namespace
} // namespace crafttest
