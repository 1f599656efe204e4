#include "object_fixture.h"
#include "records/ingame.h"

namespace objtest {
namespace {

constexpr uint32_t game_mode = 0x800B93A8;

class HitTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        fakes.record(ovl1_func_80169830, "radio", 2);
        reset();
    }
    void reset() {
        fakes.clear_calls();
        for (uint32_t t = 0; t < 4; ++t) write_u32(TeamRec::of(t) + TeamRec::alliance, (1u << t) | 1u);
        victim = place(5, 7, make_node(1), make_class(1));
        attacker = place(9, 3, make_node(2), make_class(1));
        ally = place(10, 4, make_node(3), make_class(1));
        join(victim, 2);
        join(attacker, 3);
        join(ally, 2);
        write_f32(LevelTimer::game_time, 12.5f);
        for (uint32_t i = 0; i < 7; ++i) write_f32(victim + GameObj::hit_times + 4 * i, -1.0f);
    }
    void join(uint32_t o, uint32_t team) {
        write_u32(o + GameObj::team, team);
        write_u32(o + GameObj::team_rec, TeamRec::of(team));
    }
    void hit(uint32_t source, uint32_t second) {
        write_u32(rec, source);
        write_u32(rec + 4, second);
        run(ovl1_func_8016E350, {victim, rec});
    }
    // Which stamps (0..6 from +0x150) now hold the game time.
    std::vector<uint32_t> stamped() {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < 7; ++i)
            if (read_f32(victim + GameObj::hit_times + 4 * i) == 12.5f) v.push_back(i);
        return v;
    }
    static constexpr uint32_t rec = 0x80430000;
    uint32_t victim = 0, attacker = 0, ally = 0;
};

TEST_F(HitTest, HitTable) {
    struct Case {
        const char* what;
        uint32_t source, second;
        bool player, mode4, driven;
        std::vector<uint32_t> stamps;
        bool recorded, radio;
    } cases[] = {
        {"no source", 0, 0, false, false, false, {6}, false, false},
        {"direct enemy hit", 2, 2, false, false, false, {5}, false, false},
        {"direct hit by the player", 2, 2, true, false, false, {1, 5}, false, false},
        {"direct hit by an ally", 3, 3, false, false, false, {3}, false, false},
        {"enemy shot", 2, 7, false, false, false, {4}, true, true},
        {"player shot", 2, 7, true, false, false, {0, 4}, true, true},
        {"player-driven shot in game mode 4", 2, 7, false, true, true, {0, 4}, true, true},
        {"player-driven shot in another mode", 2, 7, false, false, true, {4}, true, true},
        {"ally shot", 3, 7, false, false, false, {2}, true, false},
    };
    for (const Case& c : cases) {
        reset();
        const uint32_t who = c.source == 3 ? ally : attacker;
        write_u32(ObjPool::player, c.player ? who : 0);
        write_u8(game_mode, c.mode4 ? 4 : 0);
        write_u8(who + GameObj::player_number, c.driven ? 2 : 0);
        write_u32(who + GameObj::apparent_team, 1);
        write_u32(victim + GameObj::hit_clear, 9);
        hit(c.source ? node_at(c.source) : 0, c.second ? node_at(c.second) : 0);
        EXPECT_EQ(stamped(), c.stamps) << c.what;
        EXPECT_EQ(read_u32(victim + GameObj::hit_clear), 0u) << c.what;
        EXPECT_EQ(read_u32(victim + GameObj::attacker), c.recorded ? handle(who) : 0u) << c.what;
        EXPECT_EQ(read_u32(who + GameObj::attacked), c.recorded ? handle(victim) : 0u) << c.what;
        EXPECT_EQ(read_u32(who + GameObj::apparent_team), c.recorded ? read_u32(who + GameObj::team) : 1u) << c.what;
        if (c.recorded) {
            EXPECT_F32_BITS(read_f32(who + GameObj::attack_time), 12.5f);
        }
        EXPECT_EQ(fakes.calls({"radio"}), c.radio ? std::vector<std::string>{call_text("radio", {0x801CA6F0, victim})}
                                                  : std::vector<std::string>{})
            << c.what;
    }
}

TEST_F(HitTest, PlayerDamageScalesByDifficulty) {
    struct Case {
        int32_t difficulty;
        uint32_t source;
        int32_t expect[4];
    } cases[] = {{0, 2, {15, 7, 30, 4}}, {2, 2, {7, 7, 15, 4}}, {1, 2, {10, 7, 20, 4}}, {3, 2, {15, 7, 30, 4}},
                 {0, 3, {10, 7, 20, 4}}, {0, 0, {10, 7, 20, 4}}};
    write_u32(ObjPool::player, attacker);
    for (const Case& c : cases) {
        st_s32(rdram, ingame::damage_scale, c.difficulty);
        write_u32(rec, c.source ? node_at(c.source) : 0);
        write_u16(rec + 8, 0x5);
        const int32_t amounts[4] = {10, 7, 20, 4};
        for (uint32_t i = 0; i < 4; ++i) st_s32(rdram, rec + 0xC + 4 * i, amounts[i]);
        run(ovl1_func_8016F8A0, {victim, rec});
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(static_cast<int32_t>(read_u32(rec + 0xC + 4 * i)), c.expect[i]) << c.difficulty << " " << i;
    }
    // amount * 3 wraps in 32 bits before the arithmetic shift
    st_s32(rdram, ingame::damage_scale, 0);
    write_u32(rec, node_at(2));
    write_u32(rec + 0xC, 0x40000000);
    write_u16(rec + 8, 1);
    run(ovl1_func_8016F8A0, {victim, rec});
    EXPECT_EQ(read_u32(rec + 0xC), 0xE0000000u); // 0xC0000000 >> 1, sign kept
    write_u32(ObjPool::player, 0);
    write_u32(rec + 0xC, 8);
    run(ovl1_func_8016F8A0, {victim, rec});
    EXPECT_EQ(read_u32(rec + 0xC), 8u);
}

TEST_F(HitTest, HitPointsAndAmmunition) {
    struct Case {
        const char* what;
        int32_t value, max, change;
        bool player, cheat, mode4;
        int32_t expect;
        float ratio;
    } cases[] = {
        {"capped at the maximum", 30, 50, 40, false, false, false, 50, 1.0f},
        {"no lower bound", 30, 50, -80, false, false, false, -50, -1.0f},
        {"cheat keeps the player's", 30, 50, -10, true, true, false, 30, -7.0f},
        {"not in game mode 4", 30, 50, -10, true, true, true, 20, 0.4f},
        {"cheat lets gains through", 30, 50, 5, true, true, false, 35, 0.7f},
        {"maximum 0 ignores all", 30, 0, 5, false, false, false, 30, -7.0f},
    };
    for (const Case& c : cases) {
        for (int resource = 0; resource < 2; ++resource) {
            const uint32_t value = resource ? GameObj::ammo : GameObj::hp, max = resource ? GameObj::ammo_max : GameObj::hp_max;
            const uint32_t ratio = resource ? GameObj::ammo_ratio : GameObj::hp_ratio;
            st_s32(rdram, victim + value, c.value);
            st_s32(rdram, victim + max, c.max);
            write_f32(victim + ratio, -7.0f);
            write_u32(ObjPool::player, c.player ? victim : 0);
            write_u8(resource ? 0x8006A1C1 : 0x8006A1C2, c.cheat ? 1 : 0);
            write_u8(resource ? 0x8006A1C2 : 0x8006A1C1, 0); // the other resource's cheat does not count
            write_u8(game_mode, c.mode4 ? 4 : 0);
            run(resource ? ovl1_func_8016F94C : ovl1_func_8016FA08, {victim, static_cast<uint32_t>(c.change)});
            EXPECT_EQ(static_cast<int32_t>(read_u32(victim + value)), c.expect) << c.what << " " << resource;
            EXPECT_F32_BITS(read_f32(victim + ratio), c.ratio);
        }
    }
    write_u32(ObjPool::player, victim);
    write_u8(0x8006A1C2, 1);
    write_u8(game_mode, 0);
    write_u32(victim + GameObj::hp_max, 50);
    run(ovl1_func_8016F9C4, {victim, 0}); // refused while the cheat holds
    EXPECT_EQ(read_u32(victim + GameObj::hp_max), 50u);
    run(ovl1_func_8016F9C4, {victim, 80});
    EXPECT_EQ(read_u32(victim + GameObj::hp_max), 80u);
    write_u8(game_mode, 4);
    run(ovl1_func_8016F9C4, {victim, 0});
    EXPECT_EQ(read_u32(victim + GameObj::hp_max), 0u);
}

} // namespace
} // namespace objtest
