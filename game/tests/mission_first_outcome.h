#pragma once
// Rows where a player meets a win and a loss before the level ends, played in
// a mission world with the real won and lost routines: what the player was
// told when the first outcome was declared still holds once the other one has
// been met, and the level's end reports it.

#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "mission_world.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/session.h"

namespace mission_test {

// A row: `play` runs the world past both outcomes and takes what the player
// was told in the frame the first one was declared (told(), shown_then_told()).
struct OutcomeRow {
    const char* what;
    bool won; // the outcome met first
    uint16_t message;
    std::function<void()> play;
};

struct Told {
    bool seen = false;
    uint8_t result = 0; // 1 won, 2 lost
    uint16_t message = 0;
};

inline Told told(uint8_t* rdram) {
    return {true, vesk::ld_u8(rdram, Session::mission_result), vesk::ld_u16(rdram, mission::result_message)};
}

// The level's end as a later frame's base update sees it, long after every end
// time: the level result it reports (1 won, 0 lost).
inline uint32_t reported_result(uint8_t* rdram, CpuContext* ctx) {
    vesk::st_u32(rdram, mission_area::message_playing, 0);
    vesk::st_u32(rdram, ingame::running, 1);
    vesk::st_u32(rdram, ingame::level_result, 7);
    vesk::st_f32(rdram, LevelTimer::game_time, 1.0e9f);
    vesk::gc::call(rdram, ctx, ovl1_func_8013262C, {vesk::ld_u32(rdram, mission::current)});
    EXPECT_EQ(vesk::ld_u32(rdram, ingame::running), 0u) << "the level did not end";
    return vesk::ld_u32(rdram, ingame::level_result);
}

// The box shows what was queued; the frame after declares what waited for it
// and what the player is told then is taken; one more frame is played.
inline void shown_then_told(MissionWorld& w, Told& first, float t) {
    w.messages_shown();
    w.frame(t += 0.5f);
    first = told(w.memory());
    w.frame(t += 0.5f);
}

// Plays each row (a fresh world each) and checks that the first outcome stands.
inline void expect_first_outcomes(uint8_t* rdram, CpuContext* ctx, Told& first, const OutcomeRow* begin,
                                  const OutcomeRow* end) {
    vesk::st_u8(rdram, Session::demo, 0);
    for (const OutcomeRow* r = begin; r != end; ++r) {
        SCOPED_TRACE(r->what);
        first = {};
        r->play();
        EXPECT_TRUE(first.seen) << "no outcome declared where the first was due";
        if (!first.seen) continue;
        EXPECT_EQ(first.result, r->won ? 1 : 2);
        EXPECT_EQ(first.message, r->message);
        // The other outcome met afterwards changes nothing the player is told.
        EXPECT_EQ(vesk::ld_u8(rdram, Session::mission_result), r->won ? 1 : 2);
        EXPECT_EQ(vesk::ld_u16(rdram, mission::result_message), r->message);
        EXPECT_EQ(vesk::ld_u32(rdram, vesk::ld_u32(rdram, mission::current) + MissionScript::failed),
                  r->won ? 0u : 1u);
        EXPECT_EQ(reported_result(rdram, ctx), r->won ? 1u : 0u);
    }
}

} // namespace mission_test
