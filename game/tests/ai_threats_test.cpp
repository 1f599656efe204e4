#include <set>
#include <string>
#include <vector>

#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

using ai_test::hex;
using Lines = std::vector<std::string>;

namespace {

[[maybe_unused]] constexpr uint32_t grid_at = 0x804F0000, p_at = 0x80470700, entry_at = 0x80470900;

class AiThreatTest : public ai_test::AiHarness {
protected:
    void SetUp() override {
        fake(ovl1_func_80170240, "allied", 2, [this](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, allies.count(vesk::gc::reg_u32(c, vesk::reg::a1)) ? 1 : 0);
        });
        fake(ovl1_func_8017020C, "allied_team", 2, [this](uint8_t*, CpuContext* c) {
            vesk::gc::set_reg(c, vesk::reg::v0, ally_teams.count(vesk::gc::reg_s32(c, vesk::reg::a1)) ? 1 : 0);
        });
        fake(ovl1_func_801B3E04, "alive", 1, {}, 1);
        fake(ovl1_func_80170358, "resolve", 1, [](uint8_t* r, CpuContext* c) {
            const uint32_t h = vesk::gc::reg_u32(c, vesk::reg::a0);
            const uint32_t o = GameObj::of(h & 0x1FF);
            vesk::gc::set_reg(c, vesk::reg::v0, h != 0 && vesk::ld_u32(r, o + GameObj::serial) == (h >> 9) ? o : 0);
        });
        grid_query(ovl1_func_801B1ECC, 4);
        for (uint32_t i = 0; i < 6; ++i) {
            unit(i, 10 + i, 2);
            const uint32_t n = scene_node(i, GameObj::of(i), 4);
            for (uint32_t k = 0; k < 3; ++k) write_f32(n + 0x18 + 16 * k, 1.0f); // identity rotation
            write_f32(n + 0x70, 0.5f);
        }
        u = GameObj::of(0);
        write_u32(u + GameObj::team, 1);
        write_f32(0x8011091C, 1.0f);
        set_time(50.0f);
    }
    void place(uint32_t o, float x, float y, float z) {
        write_f32(o + GameObj::x, x);
        write_f32(o + GameObj::y, y);
        write_f32(o + GameObj::z, z);
    }
    void set_kind(uint32_t o, int32_t k) { write_u32(read_u32(o + GameObj::node) + 0x54, static_cast<uint32_t>(k)); }
    uint32_t handle_of(uint32_t o) { return (read_u32(o + GameObj::serial) << 9) | read_u32(o + GameObj::slot); }
    void in_grid(std::initializer_list<uint32_t> os, uint32_t word) {
        std::vector<uint32_t> hs;
        for (uint32_t o : os) hs.push_back(handle_of(o));
        grid(grid_at, 1, 1, {{0, 0, hs}});
        write_u32(word, grid_at);
    }
    uint32_t line_of_fire(float range2, float cone) {
        return vesk::gc::call_u32(rdram, &ctx, ovl1_func_801339E0, {u, vesk::f32_to_bits(range2), vesk::f32_to_bits(cone)});
    }
    uint32_t survey(TranslatedFunction f, float r2) {
        write_f32(p_at, r2);
        return vesk::gc::call_u32(rdram, &ctx, f, {u, p_at});
    }
    std::set<uint32_t> allies;
    std::set<int32_t> ally_teams;
    uint32_t u = 0;
};

TEST_F(AiThreatTest, LineOfFireFindsAnAllyOnTheAxis) {
    const uint32_t o = GameObj::of(1);
    allies = {o};
    in_grid({o}, ObjPool::grid);
    struct Case {
        float x, z, radius;
        uint32_t expected;
    };
    // Cone factor 0 leaves the scaled sphere alone; range 100 -> r = 10.
    for (const Case& c : {Case{0.0f, 5.0f, 0.1f, 1}, Case{0.0f, 10.0f, 0.1f, 1}, Case{0.0f, 10.5f, 1.0f, 0},
                          Case{0.4f, 0.0f, 0.5f, 1}, Case{0.6f, 0.0f, 0.5f, 0}, Case{0.0f, -0.01f, 5.0f, 0}}) {
        place(o, c.x, 0.0f, c.z);
        write_f32(read_u32(o + GameObj::node) + 0x70, c.radius);
        EXPECT_EQ(line_of_fire(100.0f, 0.0f), c.expected) << c.x << " " << c.z;
    }
    // A non-zero cone finds an ally on the axis whatever its size.
    place(o, 0.0f, 0.0f, 7.0f);
    write_f32(read_u32(o + GameObj::node) + 0x70, 0.0f);
    EXPECT_EQ(line_of_fire(100.0f, 0.3f), 1u);
    // Beside the axis: inside the cone of sine 0.3 or not.
    place(o, 1.0f, 0.0f, 7.0f); // (49 + 1) * 0.09 = 4.5 > 1
    EXPECT_EQ(line_of_fire(100.0f, 0.3f), 1u);
    place(o, 3.0f, 0.0f, 7.0f); // (49 + 9) * 0.09 = 5.22 < 9
    EXPECT_EQ(line_of_fire(100.0f, 0.3f), 0u);
}

TEST_F(AiThreatTest, LineOfFireIgnoresHostilesAndUncontrolledCraft) {
    const uint32_t hostile = GameObj::of(1), craft = GameObj::of(2);
    place(hostile, 0, 0, 5);
    place(craft, 0, 0, 4);
    set_kind(craft, 1);
    allies = {craft};
    in_grid({hostile, craft}, ObjPool::grid);
    EXPECT_EQ(line_of_fire(100.0f, 0.3f), 0u);
    write_u32(craft + GameObj::controller, 0x80471000);
    EXPECT_EQ(line_of_fire(100.0f, 0.3f), 1u);
    EXPECT_EQ(line_of_fire(0.0f, 0.3f), 0u); // out of range
}

TEST_F(AiThreatTest, TheVictimsTimeTable) {
    const uint32_t o = GameObj::of(1);
    allies = {o};
    in_grid({o}, ObjPool::grid);
    write_u32(u + GameObj::attacked, handle_of(o));
    // t1 = 1, t2 = 2, t3 = 3; factors 0.9 (dt < t1), t1 itself, 0.5 and 0.25.
    write_f32(0x801108E4, 1.0f);
    write_f32(0x801108E8, 0.9f);
    write_f32(0x801108EC, 2.0f);
    write_f32(0x801108F0, 3.0f);
    write_f32(0x801108F8, 0.5f);
    write_f32(0x801108F4, 0.25f);
    // An ally at (x, 0, 4) with radius 0: found when (16 + x^2) * (0.5 m)^2 > x^2.
    struct Case {
        float dt, m;
    };
    for (const Case& c : {Case{0.5f, 0.9f}, Case{1.0f, 1.0f}, Case{2.5f, 0.5f}, Case{3.0f, 0.25f}, Case{9.0f, 0.25f}}) {
        write_f32(u + GameObj::attack_time, 50.0f - c.dt);
        write_f32(read_u32(o + GameObj::node) + 0x70, 0.0f);
        for (float x : {0.5f, 1.0f, 1.5f, 2.0f, 2.5f}) {
            place(o, x, 0.0f, 4.0f);
            const float cone = 0.5f * c.m;
            const bool expected = (4.0f * 4.0f + x * x) * (cone * cone) > x * x;
            EXPECT_EQ(line_of_fire(100.0f, 0.5f), expected ? 1u : 0u) << c.dt << " " << x;
        }
    }
}

TEST_F(AiThreatTest, SurveyPrefersACraft) {
    const uint32_t k4 = GameObj::of(1), craft = GameObj::of(2);
    place(k4, 1, 0, 0);
    place(craft, 5, 0, 0);
    set_kind(craft, 6);
    write_u32(u + GameObj::attacker, handle_of(k4)); // it just hit the unit
    in_grid({k4, craft}, level_settings::object_grid);
    EXPECT_EQ(survey(ovl1_func_80134214, 100.0f), craft);
    EXPECT_EQ(read_f32(p_at), 25.0f);
    in_grid({k4}, level_settings::object_grid);
    EXPECT_EQ(survey(ovl1_func_80134214, 100.0f), k4);
    EXPECT_EQ(read_f32(p_at), 1.0f);
    // Nothing eligible: 0 and the radius written back.
    write_u32(u + GameObj::attacker, 0);
    EXPECT_EQ(survey(ovl1_func_80134214, 100.0f), 0u);
    EXPECT_EQ(read_f32(p_at), 100.0f);
    // A null unit writes nothing.
    write_f32(p_at, 7.0f);
    EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, ovl1_func_80134214, {0u, p_at}), 0u);
    EXPECT_EQ(read_f32(p_at), 7.0f);
}

TEST_F(AiThreatTest, SurveySkipsAlliesByApparentTeam) {
    const uint32_t craft = GameObj::of(2);
    set_kind(craft, 1);
    place(craft, 2, 0, 0);
    write_u32(craft + GameObj::apparent_team, 5);
    ally_teams = {5};
    in_grid({craft}, level_settings::object_grid);
    EXPECT_EQ(survey(ovl1_func_80134214, 100.0f), 0u);
    ally_teams = {};
    EXPECT_EQ(survey(ovl1_func_80134214, 100.0f), craft);
}

TEST_F(AiThreatTest, ObjectGridSurveyCountsCategoriesAsCraft) {
    const uint32_t o = GameObj::of(1);
    place(o, 2, 0, 0);
    set_kind(o, 2);
    in_grid({o}, ObjPool::grid);
    for (uint8_t category : {6, 7, 8, 27, 86, 9}) {
        write_u8(class_record(1) + ObjClassInfo::category, category);
        EXPECT_EQ(survey(ovl1_func_801345FC, 100.0f), category == 9 ? 0u : o) << int(category);
    }
}

TEST_F(AiThreatTest, KindFourEligibility) {
    const uint32_t o = GameObj::of(1), victim = GameObj::of(2);
    place(o, 0, 0, 3);
    in_grid({o}, level_settings::object_grid);
    write_f32(0x80110998, 2.0f);
    write_f32(0x8011099C, 16.0f);
    EXPECT_EQ(survey(ovl1_func_80134214, 100.0f), 0u);
    // It hit one of the unit's allies a moment ago.
    write_u32(o + GameObj::attacked, handle_of(victim));
    write_u32(victim + GameObj::team, 7);
    ally_teams = {7};
    write_f32(o + GameObj::attack_time, 48.0f);
    EXPECT_EQ(survey(ovl1_func_80134214, 100.0f), o);
    write_f32(o + GameObj::attack_time, 47.5f);
    EXPECT_EQ(survey(ovl1_func_80134214, 100.0f), 0u);
    // Close in front with role bit 0x80.
    const uint32_t record = 0x80471200;
    write_u32(read_u32(o + GameObj::node) + 0x5C, record);
    write_u32(record + 0x104, 0x80);
    EXPECT_EQ(survey(ovl1_func_80134214, 100.0f), o);
    place(o, 0, 0, -3); // behind
    EXPECT_EQ(survey(ovl1_func_80134214, 100.0f), 0u);
}

TEST_F(AiThreatTest, WeaponRating) {
    const uint32_t o = GameObj::of(1), ws = 0x80471300, w = 0x80471400, q = 0x80471500;
    write_f32(0x801109AC, 2.0f);
    auto rating = [&] { return vesk::gc::call_f32(rdram, &ctx, ovl1_func_801350C8, {o}); };
    EXPECT_EQ(rating(), 0.0f); // no weapon record
    write_u32(o + GameObj::weapons, ws);
    EXPECT_EQ(rating(), 2.0f); // no used slot
    write_u32(ws + 0x18 + 4 * 2, w);
    write_u32(w + 4, q);
    for (uint32_t k = 0; k < 4; ++k) write_u32(q + 0x30 + 4 * k, 3 + k);
    EXPECT_EQ(rating(), 2.0f); // slot 2 not fitted
    write_u32(ws + 0x2C, 1u << 2);
    EXPECT_EQ(rating(), 18.0f);
    set_kind(o, 2);
    EXPECT_EQ(rating(), 0.0f);
    EXPECT_EQ(vesk::gc::call_f32(rdram, &ctx, ovl1_func_801350C8, {0u}), 0.0f);
}

} // namespace
