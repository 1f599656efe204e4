#include "craft_harness.h"

#include "main/math_common.h"
#include "records/depots.h"

#include <cstdio>

namespace crafttest {
namespace {

using G = GunEmplacement;
using namespace rotation_fakes;

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}

constexpr uint32_t site_list = 0x801F7070;
constexpr uint32_t site_elems = 0x80490000;

// Terrain: height 3 and normal (0, 1, 0) everywhere.
void fake_terrain(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t h = arg(ctx, 2), n = arg(ctx, 3);
    if (h != 0) st_f32(rdram, h, 3.0f);
    if (n != 0) st_vec3(rdram, n, {0.0f, 1.0f, 0.0f});
    vesk::set_f32(ctx, 0, 3.0f);
}
// Handles are object addresses in these tests; 0 resolves to nothing.
void fake_resolve(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = vesk::sext32(arg(ctx, 0)); }
// Allied when the site's team equals the asked team.
void fake_allied(uint8_t* rdram, CpuContext* ctx) {
    ctx->r[vesk::reg::v0] = ld_u32(rdram, arg(ctx, 0) + GameObj::team) == arg(ctx, 1) ? 1 : 0;
}

void fake_three(uint8_t* rdram, CpuContext* ctx) {
    for (uint32_t i = 0; i < 9; ++i) st_f32(rdram, arg(ctx, 0) + 4 * i, (i % 4) == 0 ? 1.0f : 0.0f);
}
class EmplacementTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        c = make_craft(1);
        body = read_u32(c + Craft::body);
        node = read_u32(c + GameObj::node);
        cls = read_u32(c + GameObj::class_info);
        for (uint32_t i = 0; i < 4; ++i) write_f32(cls + G::class_values + 4 * i, 2.0f + i);
        identity(node + SceneNode::local);
        write_vec3(node + SceneNode::position, 5.0f, 9.0f, 7.0f);
        write_u32(site_list + PtrVector::begin, site_elems);
        write_u32(site_list + PtrVector::end, site_elems);
        fakes.replace(ovl1_func_8012E2DC, fake_terrain);
        fakes.record(ovl1_func_801859BC, "tail", 2);
        fakes.replace(func_800322C8, fake_rot);
        fakes.replace(func_80032358, fake_rot);
        fakes.replace(func_800320D0, fake_three);
        fakes.replace(func_80031860, fake_inverse);
        fakes.replace(func_80031750, fake_normalise);
        for (uint32_t a = 0x8011C530; a <= 0x8011C544; a += 4) write_f32(a, 1.0f);
        write_f32(0x8011C538, 0.0f);
        write_f32(0x8011C53C, 0.5f);
    }
    void identity(uint32_t t) {
        for (uint32_t i = 0; i < 12; ++i) write_f32(t + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
    }
    void write_vec3(uint32_t at, float x, float y, float z) {
        write_f32(at, x);
        write_f32(at + 4, y);
        write_f32(at + 8, z);
    }
    // A part node (kind 0x41) with its letter, identity transform, no links.
    uint32_t part(uint32_t i, char letter) {
        const uint32_t n = node_at(i);
        for (uint32_t off = 0; off < 0x80; off += 4) write_u32(n + off, 0);
        write_u32(n + SceneNode::kind, G::part_kind);
        write_u8(n + G::part_letter, static_cast<uint8_t>(letter));
        identity(n + SceneNode::local);
        return n;
    }
    void write_s32(uint32_t at, int32_t v) { write_u32(at, static_cast<uint32_t>(v)); }
    void frame(float dt) { run(ovl1_func_80190264, {c, vesk::f32_to_bits(dt)}); }
    uint32_t c = 0, body = 0, node = 0, cls = 0;
};

TEST_F(EmplacementTest, ConstructorPlacesOnTerrainAndFindsParts) {
    fakes.record(ovl1_func_80184120, "base", 3);
    fakes.record(func_800319A0, "axes", 1);
    // root -> a ('Y', child 'x'), then siblings 'X', 'q', 'x', 'x', 'X' (the fifth barrel)
    const uint32_t a = part(10, 'Y'), ax = part(11, 'x');
    write_u32(a + SceneNode::first_child, ax);
    const uint32_t chain[] = {part(12, 'X'), part(13, 'q'), part(14, 'x'), part(15, 'x'), part(16, 'X')};
    write_u32(a + SceneNode::next_sibling, chain[0]);
    for (int i = 0; i < 4; ++i) write_u32(chain[i] + SceneNode::next_sibling, chain[i + 1]);
    write_u32(node + SceneNode::first_child, a);
    write_u32(c + G::site, 77);
    EXPECT_EQ(run(ovl1_func_8018FC20, {c, node, cls}), c);
    EXPECT_EQ(read_u32(c + GameObj::vtable), G::vtable_address);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_f32(c + G::turn_rate + 4 * i), 2.0f + i);
    EXPECT_EQ(read_f32(node + SceneNode::position), 5.0f);
    EXPECT_EQ(read_f32(node + SceneNode::position + 4), 3.0f);
    EXPECT_EQ(read_f32(node + SceneNode::position + 8), 7.0f);
    EXPECT_EQ(fakes.calls({"axes"}), std::vector<std::string>{"axes " + hex(node + SceneNode::local)});
    EXPECT_EQ(read_u32(c + G::turret), a);
    EXPECT_EQ(read_s32(c + G::barrel_count), 4);
    const uint32_t want[] = {ax, chain[0], chain[2], chain[3]};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(c + G::barrels + 4 * i), want[i]) << i;
    EXPECT_EQ(read_s32(c + GameObj::order + OrderRec::priority), 1);
    EXPECT_EQ(read_s32(c + GameObj::order + OrderRec::command), 0xF);
    EXPECT_EQ(read_u32(c + GameObj::order + OrderRec::target), 0u);
    EXPECT_EQ(read_u32(c + G::site), 0u);
    EXPECT_EQ(read_f32(c + G::last_turn), 0.0f);
}

TEST_F(EmplacementTest, NeverMovesAndStaysOnTheGround) {
    write_vec3(c + GameObj::velocity, 1.0f, 2.0f, 3.0f);
    write_f32(c + GameObj::speed, 4.0f);
    write_vec3(c + 0xBC, 5.0f, 6.0f, 7.0f);
    for (int i = 0; i < 2; ++i) {
        frame(0.5f);
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(read_f32(c + GameObj::velocity + 4 * k), 0.0f);
            EXPECT_EQ(read_f32(c + 0xBC + 4 * k), 0.0f);
        }
        EXPECT_EQ(read_f32(c + GameObj::speed), 0.0f);
        EXPECT_EQ(read_f32(node + SceneNode::position + 4), 3.0f);
        write_f32(node + SceneNode::position + 4, 8.0f);
    }
    EXPECT_EQ(fakes.calls({"tail"}).size(), 2u);
}

// The turret turn: the root turns by r*dt, its children turn back only with a turret part.
TEST_F(EmplacementTest, TurretTurnWithAndWithoutTurretPart) {
    for (bool with_turret : {false, true}) {
        SCOPED_TRACE(with_turret);
        identity(node + SceneNode::local);
        const uint32_t child = part(20, 'q');
        write_u32(node + SceneNode::first_child, child);
        const uint32_t turret = part(21, 'Y');
        write_u32(child + SceneNode::first_child, turret);
        write_u32(c + G::turret, with_turret ? turret : 0);
        write_s32(c + G::barrel_count, 0);
        write_f32(c + G::turn_rate, 2.0f);
        write_f32(c + G::last_turn, 0.25f);
        write_f32(body + CraftBody::steering, -0.5f); // r = 1
        for (uint32_t k = 0; k < 6; ++k) write_f32(c + 0xB0 + 4 * k, 0.0f);
        write_f32(c + G::damping, 0.0f);
        frame(0.5f);
        EXPECT_EQ(read_f32(c + G::last_turn), 1.0f);
        EXPECT_EQ(read_f32(c + 0xCC), (1.0f - 0.25f) * (1.0f / 0.5f)); // torque y
        // reference: Y = rotation about Y by 0.5 and its inverse, by the game's routines
        const uint32_t Y = 0x80498000, Yi = 0x80498040;
        write_rot(rdram, Y, 0.5f);
        write_rot(rdram, Yi, -0.5f);
        for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(read_f32(node + SceneNode::local + 4 * k), read_f32(Y + 4 * k)) << k;
        for (uint32_t k = 0; k < 9; ++k) {
            const float want_child = with_turret ? read_f32(Yi + 4 * k) : ((k == 0 || k == 4 || k == 8) ? 1.0f : 0.0f);
            const float want_turret = with_turret ? read_f32(Y + 4 * k) : ((k == 0 || k == 4 || k == 8) ? 1.0f : 0.0f);
            EXPECT_EQ(read_f32(child + SceneNode::local + 4 * k), want_child) << k;
            EXPECT_EQ(read_f32(turret + SceneNode::local + 4 * k), want_turret) << k;
        }
    }
}

// Barrels pitch by e = -s R1.y + c R1.z, scaled by dt and the rate constant, in order.
TEST_F(EmplacementTest, BarrelsServoToTheAskedElevation) {
    fakes.replace(func_80032720, fake_sincos);
    write_f32(0x8011C540, 2.0f);
    write_f32(0x8011C544, 3.0f);
    write_f32(body + CraftBody::pitch, 0.25f);
    const uint32_t b0 = part(40, 'X'), b1 = part(41, 'X');
    // b1 pitched already: R1 = (0, 0.5, 0.75)
    write_f32(b1 + SceneNode::local + 0x10, 0.5f);
    write_f32(b1 + SceneNode::local + 0x14, 0.75f);
    write_u32(c + G::barrels, b0);
    write_u32(c + G::barrels + 4, b1);
    write_s32(c + G::barrel_count, 2);
    frame(0.5f);
    EXPECT_EQ(fakes.calls({"sincos"}), std::vector<std::string>{"sincos " + std::to_string(0.5f)});
    const float e0 = gmath::neg(0.6f) * 1.0f + 0.8f * 0.0f;
    const float e1 = gmath::neg(0.6f) * 0.5f + 0.8f * 0.75f;
    EXPECT_F32_BITS(read_f32(b0 + SceneNode::local + 8), (e0 * 0.5f) * 3.0f);
    // rotation (1,0,a)... then B: row 0 = (1, 0, 0) + a * row 2 of B
    EXPECT_F32_BITS(read_f32(b1 + SceneNode::local + 8), 0.0f + ((e1 * 0.5f) * 3.0f) * 1.0f);
    EXPECT_EQ(read_f32(b0 + SceneNode::local + 0x10), 1.0f);
}

TEST_F(EmplacementTest, SupplySiteSearch) {
    fakes.replace(ovl1_func_80170358, fake_resolve);
    fakes.replace(ovl1_func_8017020C, fake_allied);
    write_vec3(c + GameObj::position, 0.0f, 0.0f, 0.0f);
    write_u32(c + GameObj::team, 1);
    auto site = [&](uint32_t i, uint32_t team, float x, uint32_t serial) {
        const uint32_t s = make_craft(i);
        write_u32(s + GameObj::team, team);
        write_vec3(s + GameObj::position, x, 0.0f, 0.0f);
        write_f32(read_u32(s + GameObj::class_info) + depot_obj::provider_radius, 10.0f);
        write_u32(s + GameObj::serial, serial);
        write_u32(s + GameObj::slot, i);
        return s;
    };
    const uint32_t far_ally = site(2, 1, 9.0f, 5), near_ally = site(3, 1, 1.0f, 6), enemy = site(4, 2, 1.0f, 7);
    const uint32_t out_of_range = site(5, 1, 10.0f, 8), zero_serial = site(6, 1, 2.0f, 0);
    struct Row { uint32_t kept; std::vector<uint32_t> list; uint32_t want; };
    const Row rows[] = {
        {far_ally, {near_ally}, far_ally},              // the kept site inside its radius stays
        {enemy, {near_ally}, enemy},                    // kept even when no longer allied
        {out_of_range, {near_ally}, (6u << 9) | 3u},    // left its reach: the first allied site
        {0, {enemy, out_of_range, near_ally}, (6u << 9) | 3u},
        {0, {zero_serial, near_ally}, 0},               // serial 0 ends the search with none
        {0, {enemy}, 0},
        {0, {}, 0},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(n++);
        write_u32(c + G::site, r.kept);
        for (size_t i = 0; i < r.list.size(); ++i) write_u32(site_elems + 4 * static_cast<uint32_t>(i), r.list[i]);
        write_u32(site_list + PtrVector::end, site_elems + 4 * static_cast<uint32_t>(r.list.size()));
        EXPECT_EQ(run(ovl1_func_801906D8, {c}), r.want);
    }
}

TEST_F(EmplacementTest, ResupplyFillsAmmunition) {
    fakes.replace(ovl1_func_80170358, fake_resolve);
    fakes.replace(ovl1_func_8017020C, fake_allied);
    write_s32(c + GameObj::ammo, 3);
    write_s32(c + GameObj::ammo_max, 40);
    frame(0.5f);
    EXPECT_EQ(read_s32(c + GameObj::ammo), 3);
    EXPECT_EQ(run(ovl1_func_801909C8, {c}), 0u);
    const uint32_t s = make_craft(2);
    write_f32(read_u32(s + GameObj::class_info) + depot_obj::provider_radius, 1.0e6f);
    write_u32(s + GameObj::serial, 9);
    write_u32(s + GameObj::slot, 2);
    write_u32(site_elems, s);
    write_u32(site_list + PtrVector::end, site_elems + 4);
    frame(0.5f);
    EXPECT_EQ(read_s32(c + GameObj::ammo), 40);
    EXPECT_EQ(read_u32(c + G::site), (9u << 9) | 2u);
    EXPECT_EQ(run(ovl1_func_801909C8, {c}), 1u);
}

// Mounts: identity with barrels, pitched by the second input without; unused mounts untouched.
TEST_F(EmplacementTest, MountPose) {
    const uint32_t set = 0x80499000, w0 = 0x80499100, w1 = 0x80499200;
    const uint32_t n0 = part(30, 'm'), n1 = part(31, 'm');
    for (uint32_t k = 0; k < 12; ++k) { write_f32(n0 + SceneNode::local + 4 * k, 7.0f); write_f32(n1 + SceneNode::local + 4 * k, 7.0f); }
    for (uint32_t off = 0; off < WeaponSlotSet::size; off += 4) write_u32(set + off, 0);
    write_u32(w0 + 8, n0);
    write_u32(w1 + 8, n1);
    write_u32(set + WeaponSlotSet::weapons, w0);
    write_u32(set + WeaponSlotSet::weapons + 4, w1);
    write_u32(set + WeaponSlotSet::fitted, 1u | 4u); // slot 1 not used, slot 2 used without a record
    write_u32(c + GameObj::weapons, set);
    write_f32(0x8011C530, 0.5f);
    write_f32(body + CraftBody::pitch, 0.5f);
    write_f32(node + SceneNode::local + 0x1C, 0.125f); // R2.y
    const uint32_t ref = 0x80498000;
    struct Row { int32_t barrels; uint32_t flags; float angle; };
    const Row rows[] = {{2, 0, 0.0f}, {0, 0, -0.25f}, {0, SceneNode::flag_player, -(0.25f - 0.125f)}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.barrels);
        write_s32(c + G::barrel_count, r.barrels);
        write_u32(node + SceneNode::flags, r.flags);
        for (uint32_t k = 0; k < 12; ++k) write_f32(n0 + SceneNode::local + 4 * k, 7.0f);
        run(ovl1_func_8018FDF8, {c, 0});
        if (r.barrels > 0) for (uint32_t k = 0; k < 12; ++k) write_u32(ref + 4 * k, read_u32(0x80058738 + 4 * k));
        else write_rot(rdram, ref, r.angle);
        for (uint32_t k = 0; k < 9; ++k) EXPECT_F32_BITS(read_f32(n0 + SceneNode::local + 4 * k), read_f32(ref + 4 * k)) << k;
        for (uint32_t k = 9; k < 12; ++k) EXPECT_EQ(read_f32(n0 + SceneNode::local + 4 * k), 7.0f);
        for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(read_f32(n1 + SceneNode::local + 4 * k), 7.0f);
    }
}

TEST_F(EmplacementTest, CommandListTuningAndSmallVirtuals) {
    write_s32(c + GameObj::command_selected, 3);
    write_u32(c + GameObj::commands + 12, 5);
    write_u32(c + GameObj::command_enable, 0xFFFF);
    run(ovl1_func_80190000, {c});
    EXPECT_EQ(read_u32(c + GameObj::commands), 1u);
    for (uint32_t i = 1; i <= 10; ++i) EXPECT_EQ(read_u32(c + GameObj::commands + 4 * i), 0u);
    EXPECT_EQ(read_u32(c + GameObj::command_enable), 0xF801u);
    EXPECT_EQ(read_s32(c + GameObj::command_selected), -1);

    write_f32(c + G::spare, 9.0f);
    run(ovl1_func_801908A4, {c, vesk::f32_to_bits(1.5f)});
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(read_f32(c + G::turn_rate + 4 * i), 1.5f * (2.0f + i));
    EXPECT_EQ(read_f32(c + G::spare), 9.0f);

    for (TranslatedFunction fn : {ovl1_func_80190878, ovl1_func_80190880, ovl1_func_80190888, ovl1_func_801909D4}) {
        EXPECT_EQ(run(fn, {c}), 0u);
    }
    vesk::set_f32(&ctx, 0, 5.0f);
    run(ovl1_func_80190890, {c});
    EXPECT_EQ(result_f32(), 0.0f);
    run(ovl1_func_8019089C, {c});
}

TEST_F(EmplacementTest, Destructor) {
    fakes.record(ovl1_func_80184460, "base", 2);
    fakes.record(ovl1_func_801703C4, "release", 1);
    run(ovl1_func_801909DC, {c, 0});
    run(ovl1_func_801909DC, {c, 1});
    const auto got = fakes.calls({"base", "release"});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].rfind("base", 0), 0u);
    EXPECT_EQ(got[1].rfind("base", 0), 0u);
    EXPECT_EQ(got[2].rfind("release", 0), 0u);
}

} // namespace
} // namespace crafttest
