#include <string>
#include <vector>

#include "mission_world.h"

using mission_test::text;
using vesk::test::ScopedFunctionReplacement;

namespace {

void report(uint8_t*, CpuContext* ctx) {
    mission_test::current().record("report " + std::to_string(vesk::gc::reg_s32(ctx, vesk::reg::a0)) + " " +
                                 std::to_string(vesk::gc::reg_s32(ctx, vesk::reg::a1)));
}
void notice(uint8_t*, CpuContext*) { mission_test::current().record("notice"); }
void event(uint8_t*, CpuContext* ctx) {
    mission_test::current().record(text("event", {vesk::gc::reg_u32(ctx, vesk::reg::a0), vesk::gc::reg_u32(ctx, vesk::reg::a1)}));
}

class TeamRecordsTest : public mission_test::InterfaceWorld {
protected:
    TeamRecordsTest() {
        call(ovl1_func_801B46A0);
    }
    int32_t run(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        set_args(args);
        call(f);
        return result_s32();
    }
    void put(uint32_t r, int32_t scrap, int32_t scrap_limit, int32_t pilots, int32_t pilot_limit) {
        write_u32(r + TeamRec::scrap, static_cast<uint32_t>(scrap));
        write_u32(r + TeamRec::scrap_limit, static_cast<uint32_t>(scrap_limit));
        write_u32(r + TeamRec::pilots, static_cast<uint32_t>(pilots));
        write_u32(r + TeamRec::pilot_limit, static_cast<uint32_t>(pilot_limit));
    }
    int32_t s32(uint32_t a) { return static_cast<int32_t>(read_u32(a)); }
    ScopedFunctionReplacement r{ovl1_func_801B7A18, report}, n{ovl1_func_801697C4, notice},
        e{ovl1_func_801697CC, event};
};

TEST_F(TeamRecordsTest, TheResetAlliesEveryTeamWithItselfAndTeamZero) {
    for (uint32_t t = 0; t < 8; ++t) {
        const uint32_t rec = TeamRec::of(t);
        EXPECT_EQ(static_cast<uint32_t>(run(ovl1_func_801B4A40, {t})), rec);
        EXPECT_EQ(read_u32(rec + TeamRec::alliance), (1u << t) | 1u) << t;
        for (uint32_t u = 0; u < 8; ++u) {
            const bool allied = u == t || u == 0;
            EXPECT_EQ(run(ovl1_func_801B473C, {rec, u}), allied ? 1 : 0) << t << " " << u;
            EXPECT_EQ(run(ovl1_func_801B4724, {rec, u}), allied ? 0 : 1) << t << " " << u;
        }
    }
    EXPECT_EQ(run(ovl1_func_801B4724, {TeamRec::of(5), 0}), 0);
    const uint32_t rec = TeamRec::of(3);
    run(ovl1_func_801B4770, {rec, 6});
    EXPECT_EQ(read_u32(rec + TeamRec::alliance), 0x49u);
    run(ovl1_func_801B4754, {rec, 0});
    EXPECT_EQ(read_u32(rec + TeamRec::alliance), 0x48u);
}

TEST_F(TeamRecordsTest, ScrapChangesClampFromAboveOnly) {
    struct Case {
        int32_t scrap, limit, change;
        bool player;
        int32_t after;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {90, 100, 50, false, 100, {"report 2 10"}},
        {100, 100, -120, true, -20, {"report 2 -120"}},
        {30, 100, -30, true, 0, {"notice", "report 2 -30"}},
        {30, 100, -30, false, 0, {"report 2 -30"}},
        {0, 100, 0, true, 0, {"report 2 0"}},
    };
    const uint32_t rec = TeamRec::of(2);
    for (const Case& c : cases) {
        put(rec, c.scrap, c.limit, 0, 0);
        write_u32(ObjPool::player_team_rec, c.player ? rec : TeamRec::of(1));
        run(ovl1_func_801B4904, {rec, static_cast<uint32_t>(c.change)});
        EXPECT_EQ(s32(rec + TeamRec::scrap), c.after) << c.scrap << " " << c.change;
        EXPECT_EQ(take_calls(), c.calls) << c.scrap << " " << c.change;
        EXPECT_EQ(run(ovl1_func_801B48F8, {rec}), c.after);
    }
}

TEST_F(TeamRecordsTest, LoweringTheScrapLimitTakesTheScrapAlong) {
    const uint32_t rec = TeamRec::of(1);
    write_u32(ObjPool::player_team_rec, rec);
    put(rec, 40, 50, 0, 0);
    run(ovl1_func_801B485C, {rec, 30}); // raised: nothing else
    EXPECT_EQ(s32(rec + TeamRec::scrap_limit), 80);
    EXPECT_EQ(s32(rec + TeamRec::scrap), 40);
    EXPECT_TRUE(take_calls().empty());
    run(ovl1_func_801B485C, {rec, static_cast<uint32_t>(-80)});
    EXPECT_EQ(s32(rec + TeamRec::scrap_limit), 0);
    EXPECT_EQ(s32(rec + TeamRec::scrap), 0);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"notice", "report 1 -40"}));
    EXPECT_EQ(run(ovl1_func_801B4850, {rec}), 0);
}

TEST_F(TeamRecordsTest, PilotLimitAndPilots) {
    const uint32_t rec = TeamRec::of(1);
    write_u32(ObjPool::player_team_rec, rec);
    put(rec, 0, 0, 2, 2);
    run(ovl1_func_801B4794, {rec, 3}); // raising changes nothing else
    EXPECT_EQ(s32(rec + TeamRec::pilot_limit), 5);
    EXPECT_EQ(s32(rec + TeamRec::pilots), 2);
    EXPECT_TRUE(take_calls().empty());
    run(ovl1_func_801B4794, {rec, static_cast<uint32_t>(-5)});
    EXPECT_EQ(s32(rec + TeamRec::pilot_limit), 0);
    EXPECT_EQ(s32(rec + TeamRec::pilots), 0);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"event 801ca6f0 a"}));
    EXPECT_EQ(run(ovl1_func_801B4788, {rec}), 0);
    // Pilots: clamped to the limit; a loss to exactly 0 on the player's record pushes the event.
    put(rec, 0, 0, 1, 3);
    run(ovl1_func_801B47F4, {rec, 5});
    EXPECT_EQ(s32(rec + TeamRec::pilots), 3);
    run(ovl1_func_801B47F4, {rec, static_cast<uint32_t>(-3)});
    EXPECT_EQ(run(ovl1_func_801B47E8, {rec}), 0);
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"event 801ca6f0 a"}));
    run(ovl1_func_801B47F4, {rec, static_cast<uint32_t>(-2)});
    EXPECT_EQ(s32(rec + TeamRec::pilots), -2);
    EXPECT_TRUE(take_calls().empty());
    // Another team's record never pushes it.
    const uint32_t other = TeamRec::of(4);
    put(other, 0, 0, 2, 2);
    run(ovl1_func_801B4794, {other, static_cast<uint32_t>(-2)});
    EXPECT_EQ(s32(other + TeamRec::pilots), 0);
    EXPECT_TRUE(take_calls().empty());
}

TEST_F(TeamRecordsTest, SlotSearches) {
    const uint32_t rec = TeamRec::of(6);
    run(ovl1_func_801B4A28, {rec, 4, 0x801CABF8});
    run(ovl1_func_801B4A28, {rec, 5, 0x801CAE90});
    EXPECT_EQ(static_cast<uint32_t>(run(ovl1_func_801B4A14, {rec, 5})), 0x801CAE90u);
    struct Case {
        TranslatedFunction f;
        int32_t first, last, expect;
    };
    for (const Case& c : {Case{ovl1_func_801B49A4, 0, 89, 4}, Case{ovl1_func_801B49A4, 5, 9, 5},
                          Case{ovl1_func_801B49A4, 6, 89, -1}, Case{ovl1_func_801B49A4, 9, 4, -1},
                          Case{ovl1_func_801B49DC, 4, 9, 6}, Case{ovl1_func_801B49DC, 4, 5, -1},
                          Case{ovl1_func_801B49DC, 0, 3, 0}, Case{ovl1_func_801B49DC, 3, 2, -1}})
        EXPECT_EQ(run(c.f, {rec, static_cast<uint32_t>(c.first), static_cast<uint32_t>(c.last)}), c.expect)
            << c.first << " " << c.last;
    EXPECT_EQ(run(ovl1_func_801B4714, {}), 1);
    EXPECT_EQ(run(ovl1_func_801B4A38, {}), 1);
}

} // namespace
