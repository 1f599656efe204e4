// Aim pointer: no player changes nothing; the search's scores, far limit,
// radius exception, ties and objectives; camera modes that clear the aim; the
// reticle choice and sprite; the four-player reset; the ground ray and
// indicator; forgetting a removed target.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hud_harness.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/mission_interface.h"
#include "records/missions.h"
#include "records/objects.h"
#include "records/scene.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace {

using vesk::test::ScopedFunctionReplacement;
using A = AimPointer;

constexpr uint32_t S = A::at, P = 0x80510000, PNODE = 0x80511000, WS = 0x80512000, objs = 0x80520000;
constexpr uint32_t grid_nodes = 0x80540000, heads = 0x80541000, VT = 0x80570000;

std::vector<uint32_t> g_handles;
std::vector<std::string> g_log;
uint32_t g_search = 0, g_ray = 0, g_hit = 0;
uint32_t a(CpuContext* c, int i) { return vesk::gc::reg_u32(c, vesk::reg::a0 + i); }
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}
void fake_query(uint8_t* rdram, CpuContext* c) {
    const uint32_t cur = vesk::ld_u32(rdram, static_cast<uint32_t>(c->r[vesk::reg::sp]) + 0x10);
    using G = GridQueryCursor;
    for (uint32_t o = 0; o < G::size; o += 4) vesk::st_u32(rdram, cur + o, 0);
    vesk::st_u32(rdram, cur + G::columns, 1);
    vesk::st_u32(rdram, cur + G::nodes, grid_nodes);
    vesk::st_u32(rdram, cur + G::heads, heads);
    vesk::st_s32(rdram, cur + G::next, g_handles.empty() ? -1 : 0);
    vesk::st_s32(rdram, heads, -1);
    for (size_t i = 0; i < g_handles.size(); ++i) {
        vesk::st_u32(rdram, grid_nodes + 8 * i, g_handles[i]);
        vesk::st_s32(rdram, grid_nodes + 8 * i + 4, i + 1 < g_handles.size() ? static_cast<int32_t>(i + 1) : -1);
    }
}
void fake_handle(uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, a(c, 0)); }
void fake_search(uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, g_search); }
void fake_ray(uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, g_ray); }
void code_obj(uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, 5); (void)c; }
void code_ground(uint8_t*, CpuContext* c) { vesk::gc::set_reg(c, vesk::reg::v0, 3); }
void target_obj(uint8_t*, CpuContext* c) { g_log.push_back("target A object " + std::to_string(a(c, 1)) + " " + hex(a(c, 2))); }
void target_ground(uint8_t*, CpuContext* c) { g_log.push_back("target A ground " + std::to_string(a(c, 1)) + " " + hex(a(c, 2))); }
void world(uint8_t*, CpuContext*) {}
void attach(uint8_t* rdram, CpuContext* c) {
    for (int i = 0; i < 3; ++i) vesk::st_f32(rdram, a(c, 0) + 0x24 + 4 * i, 10.0f + i);
}
void shown(uint8_t*, CpuContext* c) { g_log.push_back("shown " + std::to_string(static_cast<int32_t>(a(c, 0)))); }
void sprite(uint8_t* rdram, CpuContext* c) {
    g_log.push_back("sprite " + std::to_string(a(c, 0)) + " " + std::to_string(a(c, 1)) + " " + std::to_string(a(c, 2)) + " " +
                    std::to_string(a(c, 3)) + " " +
                    std::to_string(vesk::ld_s32(rdram, static_cast<uint32_t>(c->r[vesk::reg::sp]) + 0x10)));
}
void viewport(uint8_t* rdram, CpuContext* c) {
    const int32_t r[4] = {16, 16, 301, 221};
    for (int i = 0; i < 4; ++i) vesk::st_s32(rdram, a(c, 0) + 4 * i, r[i]);
}
void nothing(uint8_t*, CpuContext*) {}
void terrain(uint8_t* rdram, CpuContext* c) {
    if (g_hit) vesk::st_f32(rdram, a(c, 2), 4.0f);
    vesk::gc::set_reg(c, vesk::reg::v0, g_hit);
}

class Aim : public hud_test::Harness {
protected:
    ScopedFunctionReplacement q_{ovl1_func_801B1ECC, fake_query}, h_{ovl1_func_80170358, fake_handle},
        w_{ovl1_func_8012948C, world}, at_{ovl1_func_80126350, attach}, to_{ovl1_func_801601B4, target_obj},
        tg_{ovl1_func_80160220, target_ground}, co_{ovl1_func_80164510, code_obj}, cg_{ovl1_func_8016465C, code_ground},
        sh_{ovl1_func_80162894, shown}, sp_{ovl1_func_801BA52C, sprite}, vp_{ovl1_func_801BBF10, viewport},
        sc_{ovl1_func_801BBC54, nothing}, t_{ovl1_func_8012D140, terrain};
    uint32_t n = 0;

    void SetUp() override {
        g_handles.clear(), g_log.clear(), g_search = 0, g_ray = 0, g_hit = 0;
        for (uint32_t i = 0; i < 12; ++i) write_f32(S + A::aim + 4 * i, i == 0 || i == 4 || i == 8 ? 1.0f : 0.0f);
        write_f32(0x80118A98, 1.0f), write_f32(0x80118A9C, 10.0f), write_f32(0x80118AA0, 100.0f);
        write_f32(0x80118AA4, 1.0f), write_f32(0x80118AA8, 0.01f), write_f32(0x80118AAC, 1.0f);
        write_f32(0x80118AB0, 1.0f), write_f32(0x80118AB4, 0.01f), write_f32(0x80118AB8, 0.5f);
        write_u32(ObjPool::player, P);
        write_u32(P + GameObj::node, PNODE);
        write_u32(P + GameObj::weapons, 0);
        write_u32(P + GameObj::controls, 0x80513000);
        write_u32(ingame::camera_mode, 0);
        write_u32(ObjPool::objective_count, 0);
        write_u32(ObjPool::grid, 0x80560000);
    }
    uint32_t object(float x, float y, float z, float radius = 0.5f, bool grid = true) {
        const uint32_t o = objs + 0x200 * n, node = objs + 0x200 * n + 0x100;
        ++n;
        write_f32(o + GameObj::x, x), write_f32(o + GameObj::y, y), write_f32(o + GameObj::z, z);
        write_u32(o + GameObj::node, node), write_u32(o + GameObj::entry, 0), write_u32(o + GameObj::dying, 0);
        write_f32(node + 0x70, radius);
        if (grid) g_handles.push_back(o);
        return o;
    }
    void objective(uint32_t o) {
        const uint32_t i = read_u32(ObjPool::objective_count);
        write_u32(ObjPool::objectives + 4 * i, o);
        write_u32(ObjPool::objective_count, i + 1);
    }
    uint32_t search(uint32_t filter = 0) {
        vesk::gc::call(rdram, &ctx, ovl1_func_8016A710, {S, filter});
        return result_u32();
    }
    void update() { vesk::gc::call(rdram, &ctx, ovl1_func_80169E5C, {S, 0u}); }
};

TEST_F(Aim, NoPlayerChangesNothing) {
    write_u32(ObjPool::player, 0);
    for (uint32_t o = 0x28; o < 0xB4; o += 4) write_u32(S + o, 0xC0C0C0C0u);
    update();
    for (uint32_t o = 0x28; o < 0xB4; o += 4) ASSERT_EQ(read_u32(S + o), 0xC0C0C0C0u) << o;
    EXPECT_EQ(search(), 0u);
    // A destroyed player node stops the update as well.
    write_u32(ObjPool::player, P);
    write_u32(PNODE + SceneNode::flags, 0x200);
    update();
    EXPECT_EQ(read_u32(S + A::reticle), 0xC0C0C0C0u);
}

TEST_F(Aim, ScoresFarLimitAndObjectives) {
    const uint32_t ahead = object(0.0f, 0.0f, 50.0f);
    object(0.0f, 0.0f, -1.0f); // behind: never
    EXPECT_EQ(search(), ahead);
    // Straight ahead scores the base to the 32nd power; a farther grid object is rejected.
    SetUp(), n = 0;
    object(0.0f, 0.0f, 101.0f);
    EXPECT_EQ(search(), 0u);
    // As a highlighted objective it is kept at any distance, though its base (0.5) scores lower.
    const uint32_t far_objective = object(0.0f, 0.0f, 500.0f, 0.5f, false);
    objective(far_objective);
    objective(P); // the player itself is passed over
    EXPECT_EQ(search(), far_objective);
    // A grid candidate straight ahead (1^32) beats it; ties keep the first found.
    const uint32_t first = object(0.0f, 0.0f, 20.0f), second = object(0.0f, 0.0f, 30.0f);
    EXPECT_EQ(search(), first);
    (void)second;
    // A dying object is no target.
    write_u32(first + GameObj::dying, 1);
    EXPECT_EQ(search(), second);
}

TEST_F(Aim, WithinTheScaledRadiusTheConeIsSkipped) {
    const uint32_t wide = object(3.0f, 0.0f, 10.0f, 4.0f); // R = 9 within 16
    EXPECT_EQ(search(), wide);
    write_f32(objs + 0x100 + 0x70, 2.0f); // R = 9 > 4 and > 0.01 * 109
    EXPECT_EQ(search(), 0u);
    // The world entry's radius is preferred to the node's.
    write_u32(wide + GameObj::entry, 0x80570000);
    write_f32(0x80570000 + WorldEntry::radius, 3.0f);
    EXPECT_EQ(search(), wide);
}

uint32_t g_filter_answer = 1;
void filter_entry(uint8_t*, CpuContext* c) {
    g_log.push_back("filter " + hex(a(c, 1)));
    vesk::gc::set_reg(c, vesk::reg::v0, g_filter_answer);
}

TEST_F(Aim, TheFilterObjectDecides) {
    constexpr uint32_t F = 0x80580000, vt = 0x80581000;
    vesk::add_function_address(0x807B0078, filter_entry);
    write_u32(F + GameObj::vtable, vt), write_u16(vt + 0x78, 0), write_u32(vt + 0x7C, 0x807B0078);
    const uint32_t o = object(0.0f, 0.0f, 10.0f);
    g_filter_answer = 0;
    EXPECT_EQ(search(F), 0u);
    g_filter_answer = 1;
    EXPECT_EQ(search(F), o);
    EXPECT_EQ(g_log, (std::vector<std::string>{"filter " + hex(o), "filter " + hex(o)}));
}

TEST_F(Aim, UpdatePublishesTargetOrGround) {
    ScopedFunctionReplacement s{ovl1_func_8016A710, fake_search}, r{ovl1_func_8016ABC0, fake_ray};
    g_search = 0x80590000;
    update();
    EXPECT_EQ(read_u32(S + A::target), 0x80590000u);
    EXPECT_EQ(read_u32(S + A::ground_ptr), 0u);
    EXPECT_EQ(read_u32(S + A::code), 5u);
    EXPECT_F32_BITS(read_f32(S + A::aim_position), 10.0f); // the attachment point
    g_search = 0, g_ray = S + A::ground;
    update();
    EXPECT_EQ(read_u32(S + A::target), 0u);
    EXPECT_EQ(read_u32(S + A::ground_ptr), S + A::ground);
    EXPECT_EQ(read_u32(S + A::code), 3u);
    g_ray = 0;
    update();
    EXPECT_EQ(read_u32(S + A::code), 0u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"target A object 5 80590000", "target A ground 3 " + hex(S + A::ground),
                                               "target A ground 0 0"}));
    // Camera mode 3: target and ground cleared, code and target A untouched.
    g_log.clear(), g_search = 0x80590000;
    write_u32(S + A::code, 9);
    for (int32_t mode : {3, 4, 8}) {
        write_u32(ingame::camera_mode, static_cast<uint32_t>(mode));
        write_u32(S + A::target, 1), write_u32(S + A::ground_ptr, 1);
        update();
        EXPECT_EQ(read_u32(S + A::target), 0u) << mode;
        EXPECT_EQ(read_u32(S + A::ground_ptr), 0u) << mode;
        EXPECT_EQ(read_u32(S + A::code), 9u) << mode;
    }
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Aim, ReticleOfTheFirstSlotInBothMasks) {
    ScopedFunctionReplacement s{ovl1_func_8016A710, fake_search}, r{ovl1_func_8016ABC0, fake_ray};
    write_u32(S + A::default_reticle, 2);
    write_u32(P + GameObj::weapons, WS);
    for (uint32_t k = 0; k < 5; ++k) {
        const uint32_t w = 0x805A0000 + 0x100 * k;
        write_u32(WS + 0x18 + 4 * k, w);
        write_u32(w, w + 0x80);
        write_u32(w + 0x78, 10 + k);
        write_u16(w + 0x80 + 0x10, static_cast<uint16_t>(200 + k));
        write_u32(w + 0x80 + 0x18, 0x300 + k);
    }
    write_u32(WS + 0x2C, 0b11010); // fitted 1, 3, 4
    write_u32(WS + 0x30, 0b11001); // active 0, 3, 4
    update();
    EXPECT_EQ(read_u32(S + A::reticle), 13u);
    EXPECT_EQ(read_u32(S + A::weapon_word), 0x303u);
    EXPECT_EQ(g_log.back(), "shown 203");
    // Slot 3 without a reticle kind: slot 4.
    write_u32(0x805A0300 + 0x78, 0);
    update();
    EXPECT_EQ(read_u32(S + A::reticle), 14u);
    // None qualifies: the default, and the shown weapon stays.
    write_u32(WS + 0x30, 0b00001);
    g_log.clear();
    update();
    EXPECT_EQ(read_u32(S + A::reticle), 2u);
    EXPECT_EQ(read_u32(S + A::weapon_word), 0u);
    for (auto& l : g_log) EXPECT_NE(l.rfind("shown", 0), 0u);
}

TEST_F(Aim, ReticleSprites) {
    write_u32(0x801BD13C, 1);
    write_f32(ingame::main_view + 0x04, 120.0f), write_f32(ingame::main_view + 0x0C, 100.0f);
    write_f32(0x80118A94, 10.0f);
    // Level aim and camera: identities with the camera 5 back, so Q = (0, 0, 10 - 5) ... y 0: h = 120.
    for (uint32_t i = 0; i < 12; ++i) {
        write_f32(S + A::level_aim + 4 * i, i == 0 || i == 4 || i == 8 ? 1.0f : 0.0f);
        write_f32(0x801BD184 + 4 * i, i == 0 || i == 4 || i == 8 ? 1.0f : 0.0f);
    }
    write_f32(S + A::level_aim + 0x28, 2.0f); // y 2: h = 120 + 2 * 100 / 10
    write_u8(0x80118B38 + 7, 12), write_u8(0x80118B38 + 8, 0xFF), write_u8(0x80118B38 + 101, 3);
    struct Case { int32_t kind; uint32_t sprite; bool clears; };
    const Case cases[] = {{7, 12, false}, {8, 0, false}, {101, 47, false}, {0, 0, true}};
    for (const Case& c : cases) {
        g_log.clear();
        write_u8(0x80118B38, 0);
        write_u32(S + A::reticle, static_cast<uint32_t>(c.kind));
        vesk::gc::call(rdram, &ctx, ovl1_func_8016A410, {S});
        const std::string want = "sprite " + std::to_string(c.sprite) + " 158 118 16 140";
        EXPECT_EQ(g_log.back(), want) << c.kind;
        EXPECT_EQ(g_log.front() == "shown -1", c.clears) << c.kind;
    }
    // Not from the cockpit, or not aiming: no reticle.
    g_log.clear();
    write_u32(0x801BD13C, 0);
    vesk::gc::call(rdram, &ctx, ovl1_func_8016A410, {S});
    write_u32(0x801BD13C, 1), write_u32(ingame::camera_mode, 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8016A410, {S});
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Aim, GroundRayAndIndicator) {
    for (uint32_t i = 0; i < 3; ++i) write_f32(S + A::aim_position + 4 * i, 1.0f + i), write_f32(S + A::ground + 4 * i, -7.0f);
    write_f32(S + A::aim_forward, 0.5f), write_f32(S + A::aim_forward + 4, -1.0f), write_f32(S + A::aim_forward + 8, 2.0f);
    g_hit = 0;
    vesk::gc::call(rdram, &ctx, ovl1_func_8016ABC0, {S});
    EXPECT_EQ(result_u32(), 0u);
    EXPECT_F32_BITS(read_f32(S + A::ground), -7.0f);
    g_hit = 1;
    vesk::gc::call(rdram, &ctx, ovl1_func_8016ABC0, {S});
    EXPECT_EQ(result_u32(), S + A::ground);
    EXPECT_F32_BITS(read_f32(S + A::ground), 4.0f * 0.5f + 1.0f);
    EXPECT_F32_BITS(read_f32(S + A::ground + 4), 4.0f * -1.0f + 2.0f);
    EXPECT_F32_BITS(read_f32(S + A::ground + 8), 2.0f * 4.0f + 3.0f);
    // Indicator.
    write_u32(S + A::ground_ptr, S + A::ground), write_u32(S + A::code, 3);
    write_u32(0x801C08C8, 0);
    vesk::gc::call(rdram, &ctx, ovl1_func_8016A0B8, {S, 0u});
    EXPECT_EQ(read_u32(0x800B8C80), 1u);
    EXPECT_EQ(read_u32(0x801C08C8), 300u);
    write_u32(S + A::code, 0);
    vesk::gc::call(rdram, &ctx, ovl1_func_8016A0B8, {S, 0u});
    EXPECT_EQ(read_u32(0x800B8C80), 0u);
    write_u32(S + A::code, 3), write_u32(ingame::camera_mode, 3);
    vesk::gc::call(rdram, &ctx, ovl1_func_8016A0B8, {S, 0u});
    EXPECT_EQ(read_u32(0x800B8C80), 0u);
}

TEST_F(Aim, ResetForgetAndSetUp) {
    // Four players with no object of the current player: identities.
    write_u8(0x800B93AB, 4);
    write_u32(0x801BC6F0, 1);
    reset_pool();
    for (uint32_t i = 0; i < 12; ++i) write_f32(0x80058738 + 4 * i, 200.0f + i);
    vesk::gc::call(rdram, &ctx, ovl1_func_80169CB0, {S}); // before any object is built: no list at all
    EXPECT_F32_BITS(read_f32(S + A::aim + 44), 211.0f);
    level_object(2, recording_vtable(VT));
    const LevelObject other = level_object(1, VT, true); // player number 1
    level_object(2, VT);
    for (uint32_t i = 0; i < 12; ++i) write_f32(0x80058738 + 4 * i, 100.0f + i);
    write_u32(S + A::target, 5), write_u32(S + A::ground_ptr, 5);
    vesk::gc::call(rdram, &ctx, ovl1_func_80169CB0, {S});
    EXPECT_EQ(read_u32(S + A::target), 0u);
    EXPECT_EQ(read_u32(S + A::ground_ptr), 0u);
    EXPECT_F32_BITS(read_f32(S + A::aim + 44), 111.0f);
    EXPECT_F32_BITS(read_f32(S + A::level_aim), 100.0f);
    // Its object found: the aim from its node.
    write_f32(other.node + SceneNode::local + 4, 7.0f);
    write_u8(other.object + GameObj::player_number, 2);
    vesk::gc::call(rdram, &ctx, ovl1_func_80169CB0, {S});
    EXPECT_F32_BITS(read_f32(S + A::aim_position), 10.0f);
    EXPECT_F32_BITS(read_f32(S + A::aim + 4), 7.0f);
    // Forget.
    const uint32_t t = object(0.0f, 0.0f, 1.0f);
    write_u32(t + GameObj::entry, 0x805C0000);
    write_u32(S + A::target, t);
    vesk::gc::call(rdram, &ctx, ovl1_func_8016AC84, {S, 0x805C1000u});
    EXPECT_EQ(read_u32(S + A::target), t);
    vesk::gc::call(rdram, &ctx, ovl1_func_8016AC84, {S, 0x805C0000u});
    EXPECT_EQ(read_u32(S + A::target), 0u);
    // Set-up resolves three zeros.
    write_u32(S + A::default_reticle, 9), write_u32(S + A::setup_b, 9), write_u32(S + A::setup_c, 9);
    vesk::gc::call(rdram, &ctx, ovl1_func_8016ACAC, {S});
    EXPECT_EQ(read_u32(S + A::default_reticle) | read_u32(S + A::setup_b) | read_u32(S + A::setup_c), 0u);
    // Construction.
    ScopedFunctionReplacement base{ovl1_func_8016C4C0, nothing};
    call(ovl1_func_8016AB88);
    EXPECT_EQ(read_u32(S + UpdateItem::vtable), A::vtable_address);
}

} // namespace
