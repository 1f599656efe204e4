#include <cmath>

#include "craft_harness.h"

#include "records/audio.h"
#include "records/frontend.h"
#include "records/hud.h"

namespace crafttest {
namespace {

using vesk::Vec3;

class CraftDamageTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        fakes.record(ovl1_func_8016E350, "noted", 2);
        fakes.record(ovl1_func_8016F8A0, "difficulty", 2);
        fakes.record(ovl1_func_8015B890, "flash", 4);
        fakes.record(ovl1_func_8012401C, "rumble", 2);
        fakes.record(ovl1_func_801AB65C, "detach", 1);
        plant(0x8011B404, 2.0f);
        plant(0x8011B408, 4.0f);
        plant(0x8011B40C, 8.0f);
        plant(0x8011B434, 4.0f);
        plant(0x8011B438, 2.0f);
        plant(0x8011B43C, 3.0f);
        write_f32(Session::mission_factor, 0.5f);
        c = make_craft(1);
        write_f32(c + GameObj::hp_ratio, 0.5f);
        write_u32(c + GameObj::hp_max, 40);
        rec = 0x80478000;
        for (uint32_t i = 0; i < ContactEvent::size; i += 4) write_u32(rec + i, 0);
    }
    void amounts(uint16_t mask, std::initializer_list<int32_t> a) {
        write_u16(rec + ContactEvent::mask, mask);
        uint32_t i = 0;
        for (int32_t v : a) st_s32(rdram, rec + ContactEvent::amounts + 4 * i++, v);
    }
    uint32_t c = 0, rec = 0;
};

TEST_F(CraftDamageTest, NoRecordOrMaskZeroDoesNothing) {
    EXPECT_EQ(run(ovl1_func_8018521C, {c, 0}), 0u);
    EXPECT_TRUE(fakes.calls().empty());
    amounts(0, {5, 6, 7, 8});
    EXPECT_EQ(run(ovl1_func_8018521C, {c, rec}), 0u);
    EXPECT_TRUE(slot_calls().empty());
    amounts(0x3, {5, -9, 7, 8}); // a negative sum
    EXPECT_EQ(run(ovl1_func_8018521C, {c, rec}), 0u);
    EXPECT_TRUE(slot_calls().empty());
    amounts(0x5, {5, 100, 7, 100}); // kinds 0 and 2
    EXPECT_EQ(run(ovl1_func_8018521C, {c, rec}), 0u);
    ASSERT_EQ(slot_calls().size(), 1u);
    EXPECT_EQ(slot_calls()[0].substr(0, call_text("s8", {c, static_cast<uint32_t>(-12)}).size()),
              call_text("s8", {c, static_cast<uint32_t>(-12)}));
}

TEST_F(CraftDamageTest, PlayerFeedbackTable) {
    const uint32_t player = make_craft(2);
    write_u32(player + GameObj::team, 1);
    write_u32(ObjPool::player, player);
    struct C { bool is_player; uint32_t team; uint8_t mode; uint8_t driver; int32_t want; bool flash; bool rumble0; };
    const C cases[] = {
        {false, 1, 0, 0, 3, false, false}, // an ally: scaled, no flash, no rumble
        {false, 2, 0, 0, 7, false, false}, // another team: unscaled
        {true, 1, 0, 0, 3, true, true},    // the player
        {true, 1, 4, 0, 3, false, true},   // the player in game mode 4: rumble only
        {false, 2, 0, 2, 7, false, false}, // driven by controller 1
    };
    for (const C& q : cases) {
        const uint32_t o = q.is_player ? player : c;
        write_u32(o + GameObj::team, q.team);
        write_u8(Session::game_mode, q.mode);
        write_u8(o + GameObj::player_number, q.driver);
        write_f32(o + GameObj::hp_ratio, 0.5f);
        amounts(0x2, {0, 7, 0, 0});
        fakes.clear_calls();
        EXPECT_EQ(run(ovl1_func_8018521C, {o, rec}), 0u);
        const std::string s8 = call_text("s8", {o, static_cast<uint32_t>(-q.want)});
        ASSERT_EQ(slot_calls().size(), 1u);
        EXPECT_EQ(slot_calls()[0].substr(0, s8.size()), s8);
        const float a = static_cast<float>(q.want);
        std::vector<std::string> flash, rumble;
        if (q.flash) flash.push_back(call_text("flash", {FlashRec::at, vesk::f32_to_bits(2.0f * a), vesk::f32_to_bits(5.0f), 255}));
        if (q.rumble0) rumble.push_back(call_text("rumble", {0, vesk::f32_to_bits(-a / 4.0f)}));
        if (q.driver) rumble.push_back(call_text("rumble", {q.driver - 1u, vesk::f32_to_bits(-a / 8.0f)}));
        EXPECT_EQ(fakes.calls({"flash"}), flash) << q.is_player << int(q.mode);
        EXPECT_EQ(fakes.calls({"rumble"}), rumble) << q.is_player << int(q.mode);
    }
}

TEST_F(CraftDamageTest, RatioZeroSurvivesNegativeDies) {
    const uint32_t mounts = 0x80470000;
    for (uint32_t i = 0; i < WeaponSlotSet::size; i += 4) write_u32(mounts + i, 0);
    write_u32(mounts + WeaponSlotSet::weapons + 0, 0x80471000);
    write_u32(mounts + WeaponSlotSet::weapons + 12, 0x80471100);
    write_u32(mounts + WeaponSlotSet::weapons + 16, 0x80471200); // not fitted
    write_u32(mounts + WeaponSlotSet::fitted, 0x1 | 0x8);
    write_u32(c + GameObj::weapons, mounts);
    amounts(0x1, {10, 0, 0, 0});
    write_f32(c + GameObj::hp_ratio, 0.0f);
    EXPECT_EQ(run(ovl1_func_8018521C, {c, rec}), 0u);
    EXPECT_EQ(read_u32(node_at(1) + SceneNode::flags) & SceneNode::flag_destroyed, 0u);
    write_f32(c + GameObj::hp_ratio, -0.25f);
    EXPECT_EQ(run(ovl1_func_8018521C, {c, rec}), 1u);
    EXPECT_EQ(read_u32(node_at(1) + SceneNode::flags) & SceneNode::flag_destroyed, SceneNode::flag_destroyed);
    EXPECT_EQ(fakes.calls({"detach"}), (std::vector<std::string>{call_text("detach", {0x80471000}), call_text("detach", {0x80471100})}));
    EXPECT_EQ(read_u32(c + GameObj::weapons), 0u);
    EXPECT_EQ(heap().freed, std::vector<uint32_t>{mounts});
    EXPECT_EQ(read_u32(mounts + WeaponSlotSet::fitted), 0u);
    EXPECT_F32_BITS(read_f32(body_at(1) + CraftBody::burn_timer), 3.0f + 2.0f * -0.25f);
    // burning already: the timer shortens by 4 x amount / maximum, 1 again
    EXPECT_EQ(run(ovl1_func_8018521C, {c, rec}), 1u);
    EXPECT_F32_BITS(read_f32(body_at(1) + CraftBody::burn_timer), 2.5f - 4.0f * 10.0f / 40.0f);
    EXPECT_EQ(fakes.calls({"detach"}).size(), 2u);
    // node flag 0x20: never dead
    write_u32(node_at(1) + SceneNode::flags, 0x20);
    EXPECT_EQ(run(ovl1_func_8018521C, {c, rec}), 0u);
}

TEST_F(CraftDamageTest, KnockBackKinds51And52) {
    const float k[] = {2.0f, 1.5f, 0.5f, 1.0f, 0.0f, 0.75f, 0.5f, 1.0f, 0.0f}; // 410..430
    for (uint32_t i = 0; i < 9; ++i) plant(0x8011B410 + 4 * i, k[i]);
    plant(0x80028788, 1.0f); // the normalisation's numerator
    const uint32_t src = make_node(3, 0, 0, 51);
    vesk::st_vec3(rdram, src + SceneNode::position, {1.0f, 0.0f, -2.0f});
    vesk::st_vec3(rdram, src + SceneNode::local + 0x18, {0.0f, 0.6f, 0.8f});
    write_u32(rec + ContactEvent::source, src);
    write_f32(c + Craft::inverse_mass, 0.25f);
    vesk::st_vec3(rdram, c + GameObj::position, {4.0f, 1.0f, 3.0f});
    const Vec3 v0 = {0.5f, 0.25f, -1.0f}, w0 = {0.1f, 0.2f, 0.3f};
    struct C { int32_t kind; int32_t amount; };
    for (const C q : {C{51, 6}, C{51, 100}, C{52, 6}, C{53, 6}}) {
        st_s32(rdram, src + SceneNode::kind, q.kind);
        vesk::st_vec3(rdram, c + GameObj::velocity, v0);
        vesk::st_vec3(rdram, c + Craft::spin, w0);
        write_f32(c + GameObj::speed, 9.0f);
        amounts(0x1, {q.amount, 0, 0, 0});
        run(ovl1_func_8018521C, {c, rec});
        float fk = static_cast<float>(q.amount) * 0.25f;
        if (fk > 2.0f) fk = 2.0f;
        const Vec3 d = {4.0f - 1.0f, 1.0f - 0.0f, 3.0f - -2.0f};
        Vec3 v = v0, w = w0;
        float c1 = 0, c2 = 0, c3 = 0;
        if (q.kind == 51) {
            const float s = 1.5f * fk;
            const Vec3 imp = {0.0f * s, 0.6f * s, 0.8f * s};
            v = {v.x + imp.x, v.y + imp.y, v.z + imp.z};
            const Vec3 t = {d.y * imp.z - d.z * imp.y, d.z * imp.x - d.x * imp.z, d.x * imp.y - d.y * imp.x};
            w = {w.x + t.x * fk, w.y + t.y * fk, w.z + t.z * fk}; // identity rotation
            c1 = 0.5f, c2 = 1.0f, c3 = 0.0f;
        } else if (q.kind == 52) {
            const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const float s = fk * 0.75f;
            const Vec3 nd = {d.x * (1.0f / len), d.y * (1.0f / len), d.z * (1.0f / len)};
            v = {v.x + nd.x * s, v.y + nd.y * s, v.z + nd.z * s};
            c1 = 0.5f, c2 = 1.0f, c3 = 0.0f;
        }
        EXPECT_F32_BITS(read_f32(c + GameObj::vx), v.x) << q.kind;
        EXPECT_F32_BITS(read_f32(c + GameObj::vy), v.y) << q.kind;
        EXPECT_F32_BITS(read_f32(c + GameObj::vz), v.z) << q.kind;
        EXPECT_F32_BITS(read_f32(c + Craft::spin), w.x) << q.kind;
        EXPECT_F32_BITS(read_f32(c + Craft::spin + 4), w.y) << q.kind;
        EXPECT_F32_BITS(read_f32(c + Craft::spin + 8), w.z) << q.kind;
        if (q.kind == 53) {
            EXPECT_F32_BITS(read_f32(c + GameObj::speed), 9.0f); // no knock-back
        } else {
            const float sp = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            EXPECT_F32_BITS(read_f32(c + GameObj::speed), sp);
            EXPECT_F32_BITS(read_f32(c + GameObj::speed_derived), sp > c1 ? c2 / sp : c3);
        }
    }
}

TEST_F(CraftDamageTest, HitPointChangeLevels) {
    plant(0x8011B65C, 0.5f);
    plant(0x8011B660, 2.0f);
    plant(0x8011B664, 0.25f);
    plant(0x8011B668, 0.125f);
    fakes.record(ovl1_func_8016FA08, "hp", 2);
    struct C { float ratio; float level; };
    const C cases[] = {{1.0f, 2.0f}, {0.5f, 2.0f}, {0.3f, 0.125f + 0.3f * 0.5f}, {0.25f, 0.125f + 0.25f * 0.5f},
                       {0.1f, 0.1f + 0.5f}, {0.0f, 0.5f}, {-0.1f, 0.0f}};
    for (const C& q : cases) {
        write_f32(c + GameObj::hp_ratio, q.ratio);
        fakes.clear_calls();
        run(ovl1_func_8018710C, {c, static_cast<uint32_t>(-3)});
        EXPECT_EQ(fakes.calls({"hp"}), std::vector<std::string>{call_text("hp", {c, static_cast<uint32_t>(-3)})});
        const auto s = slot_calls();
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(heads(s), (std::vector<std::string>{call_text("s45", {c}), call_text("s44", {c})}));
        EXPECT_EQ(s[0].substr(0, call_text("s45", {c, vesk::f32_to_bits(q.ratio)}).size()),
                  call_text("s45", {c, vesk::f32_to_bits(q.ratio)}));
        EXPECT_EQ(s[1].substr(0, call_text("s44", {c, vesk::f32_to_bits(q.level)}).size()),
                  call_text("s44", {c, vesk::f32_to_bits(q.level)}))
            << q.ratio;
    }
}

// ---- crew ------------------------------------------------------------------------

uint32_t g_crew_obj = 0;
void fake_spawn(uint8_t*, CpuContext* ctx) {
    log(call_text("spawn", {arg(ctx, 0), arg(ctx, 1)}));
    ctx->r[vesk::reg::v0] = vesk::sext32(g_crew_obj);
}

class CraftCrewTest : public CraftTest {
protected:
    void SetUp() override {
        CraftTest::SetUp();
        const float k[] = {2.0f, 1.0f, 0.5f, 3.0f, 0.5f, 1.0f, 0.0f, 0.75f}; // 4A8..4C4
        for (uint32_t i = 0; i < 8; ++i) plant(0x8011B4A8 + 4 * i, k[i]);
        const float e[] = {1.5f, 2.0f, 0.0f, 0.5f, 0.25f}; // 4C8..4D8
        for (uint32_t i = 0; i < 5; ++i) plant(0x8011B4C8 + 4 * i, e[i]);
        c = make_craft(1);
        g_crew_obj = make_craft(2);
        fakes.replace(ovl1_func_80186624, fake_spawn);
        fakes.record(func_8003707C, "sound", 4);
        fakes.record(ovl1_func_8017026C, "apparent", 2);
        write_u16(c + GameObj::crew, 0x31);
        write_f32(c + Craft::tuning, 0.0f);
        vesk::st_vec3(rdram, c + GameObj::velocity, {1.0f, 2.0f, 3.0f});
        vesk::st_vec3(rdram, node_at(1) + SceneNode::local + 0x0C, {0.0f, 0.8f, 0.6f}); // up
        vesk::st_vec3(rdram, node_at(1) + SceneNode::local + 0x18, {0.0f, -0.6f, 0.8f}); // forward
        write_u32(c + GameObj::controller, 0x80479000);
        write_u32(0x80479000 + 4, craft_vtable); // the controller's delete is logged as s1
    }
    uint32_t c = 0;
};

TEST_F(CraftCrewTest, PlayersCrewAlwaysEjects) {
    write_u32(node_at(1) + SceneNode::flags, SceneNode::flag_player);
    write_u32(0x8010FFD0, 0x12345678);
    run(ovl1_func_80186784, {c});
    EXPECT_EQ(read_u32(0x8010FFD0), 0x12345678u); // no random drawn
    EXPECT_EQ(read_u16(c + GameObj::crew), 0u);
    EXPECT_EQ(read_u32(c + GameObj::controller), 0u);
    EXPECT_EQ(fakes.calls({"spawn"}), std::vector<std::string>{call_text("spawn", {c, 0x31})});
    EXPECT_F32_BITS(read_f32(g_crew_obj + GameObj::vy), 2.0f + 0.8f * 3.0f);
    EXPECT_F32_BITS(read_f32(g_crew_obj + GameObj::vz), 3.0f + 0.6f * 3.0f);
    const float sp = std::sqrt(1.0f + (2.0f + 0.8f * 3.0f) * (2.0f + 0.8f * 3.0f) + (3.0f + 0.6f * 3.0f) * (3.0f + 0.6f * 3.0f));
    EXPECT_F32_BITS(read_f32(g_crew_obj + GameObj::speed), sp);
    EXPECT_F32_BITS(read_f32(g_crew_obj + GameObj::speed_derived), 1.0f / sp);
    EXPECT_EQ(fakes.calls({"sound"}), std::vector<std::string>{call_text("sound", {g_crew_obj + GameObj::position, 0x7E, 0, 80})});
    // game mode 4: nobody
    write_u16(c + GameObj::crew, 0x31);
    write_u8(Session::game_mode, 4);
    fakes.clear_calls();
    run(ovl1_func_80186784, {c});
    EXPECT_TRUE(fakes.calls({"spawn"}).empty());
}

TEST_F(CraftCrewTest, OthersEjectByTheRandomTest) {
    // r = 2 x rand / 2 - 1 against 0.5 + 2 x tuning
    struct C { uint32_t seed; float tuning; };
    for (const C q : {C{1, 0.0f}, C{0x9000, 0.0f}, C{0xABCDEF, 0.0f}, C{0xABCDEF, 50000.0f}}) {
        write_u16(c + GameObj::crew, 0x31);
        write_f32(c + Craft::tuning, q.tuning);
        write_u32(0x8010FFD0, q.seed);
        fakes.clear_calls();
        run(ovl1_func_80186784, {c});
        const uint32_t seed = q.seed * 20077u + 12345u;
        const int32_t rnd = static_cast<int32_t>((seed >> 16) & 0x7FFF);
        const float r = static_cast<float>(2 * rnd) / 2.0f - 1.0f;
        const bool ejects = !(r > 0.5f + 2.0f * q.tuning);
        EXPECT_EQ(fakes.calls({"spawn"}).size(), ejects ? 1u : 0u) << q.seed;
        EXPECT_EQ(read_u16(c + GameObj::crew), 0u);
    }
    // no crew: only the controller goes
    write_u32(c + GameObj::controller, 0x80479000);
    fakes.clear_calls();
    run(ovl1_func_80186784, {c});
    EXPECT_EQ(heads(slot_calls()), std::vector<std::string>{call_text("s1", {0x80479000})});
    EXPECT_TRUE(fakes.calls({"spawn"}).empty());
}

TEST_F(CraftCrewTest, CrewExitLeavesTheCraftNeutral) {
    run(ovl1_func_801869CC, {c});
    EXPECT_EQ(read_u16(c + GameObj::crew), 0u);
    EXPECT_EQ(read_u32(c + GameObj::controller), 0u);
    EXPECT_EQ(fakes.calls({"apparent"}), std::vector<std::string>{call_text("apparent", {c, 0})});
    EXPECT_EQ(read_u32(g_crew_obj + Craft::linked), (11u << 9) | 1u);
    const float s = 2.0f * (1.5f + 4.0f);
    EXPECT_F32_BITS(read_f32(g_crew_obj + GameObj::vx), (s * 0.0f + 1.0f) + 2.0f * 0.0f);
    EXPECT_F32_BITS(read_f32(g_crew_obj + GameObj::vy), (s * -0.6f + 2.0f) + 2.0f * 0.8f);
    EXPECT_F32_BITS(read_f32(g_crew_obj + GameObj::vz), (s * 0.8f + 3.0f) + 2.0f * 0.6f);
    EXPECT_EQ(fakes.calls({"sound"}), std::vector<std::string>{call_text("sound", {g_crew_obj + GameObj::position, 0x27, 0, 80})});
    // a spawn that gives 0 writes nothing through it
    g_crew_obj = 0;
    write_u16(c + GameObj::crew, 0x31);
    fakes.clear_calls();
    run(ovl1_func_801869CC, {c});
    EXPECT_TRUE(fakes.calls({"sound"}).empty());
    EXPECT_EQ(fakes.calls({"apparent"}).size(), 1u);
}

// ---- destruction -------------------------------------------------------------------

TEST_F(CraftDamageTest, DestroyedCallOrder) {
    const uint32_t script = 0x80479800;
    write_u32(script + MissionScript::vtable, craft_vtable);
    write_u32(mission::level_script, script);
    fakes.record(ovl1_func_801699B0, "ring", 2);
    fakes.record(ovl1_func_80165090, "lift", 2);
    fakes.record(ovl1_func_80166B48, "timed", 4);
    fakes.record(ovl1_func_801654B0, "effect", 2);
    fakes.record(ovl1_func_80167B8C, "debris", 2);
    fakes.record(ovl1_func_80134138, "blocking", 2);
    fakes.record(ovl1_func_80177980, "salvage", 4);
    plant(0x8011B480, 2.0f);
    write_u8(read_u32(c + GameObj::class_info) + CraftClass::scrap_value, 9);
    run(ovl1_func_80185FB0, {c});
    EXPECT_EQ(heads(slot_calls())[0], call_text("s8", {script}));
    EXPECT_EQ(fakes.calls({"ring"}), std::vector<std::string>{call_text("ring", {VoiceRing::at, c})});
    std::vector<std::string> names;
    for (const std::string& l : fakes.calls()) names.push_back(l.substr(0, l.find(' ')));
    EXPECT_EQ(names, (std::vector<std::string>{"s8", "ring", "lift", "timed", "timed", "effect", "s35", "debris", "blocking",
                                               "salvage", "s7", "s4"}));
    EXPECT_EQ(read_u32(body_at(1) + CraftBody::flags) & 0x20, 0x20u);
    // campaign 3, category 0x2C, game mode 4: no salvage and no crew
    write_u8(0x8006A1D4, 3);
    write_u8(read_u32(c + GameObj::class_info) + ObjClassInfo::category, 0x2C);
    fakes.clear_calls();
    run(ovl1_func_80185FB0, {c});
    names.clear();
    for (const std::string& l : fakes.calls()) names.push_back(l.substr(0, l.find(' ')));
    EXPECT_EQ(names, (std::vector<std::string>{"s8", "ring", "lift", "timed", "timed", "effect", "debris", "s7", "s4"}));
    // the quiet variant: no script, crew or salvage; a small wreck shakes nothing
    plant(0x8011B490, 10.0f);
    fakes.clear_calls();
    run(ovl1_func_801862F0, {c});
    names.clear();
    for (const std::string& l : fakes.calls()) names.push_back(l.substr(0, l.find(' ')));
    EXPECT_EQ(names, (std::vector<std::string>{"ring", "effect", "debris", "s4"}));
}

} // namespace
} // namespace crafttest
