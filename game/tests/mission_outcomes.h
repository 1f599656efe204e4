#pragma once
// Plays where a player meets a win and a loss before the level ends, on the
// mission world with the real won and lost routines: what the player was told
// when the first outcome was declared still holds once the other one has been
// met, and the level's end reports it.
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "mission_world.h"
#include "records/hud.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/session.h"

namespace mission_test {

// What the player was told when the first outcome was declared.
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

// The first outcome, as the player was told it, stands after the play: the
// level ends with it.
inline void expect_first_outcome(uint8_t* rdram, CpuContext* ctx, const Told& first, bool won, uint16_t message) {
    EXPECT_TRUE(first.seen) << "no outcome declared where the first was due";
    if (!first.seen) return;
    EXPECT_EQ(first.result, won ? 1 : 2);
    EXPECT_EQ(first.message, message);
    const uint32_t script = vesk::ld_u32(rdram, mission::current);
    EXPECT_EQ(vesk::ld_u32(rdram, script + MissionScript::ending), 1u);
    // The other outcome met afterwards changes nothing the player is told.
    EXPECT_EQ(vesk::ld_u8(rdram, Session::mission_result), won ? 1 : 2);
    EXPECT_EQ(vesk::ld_u16(rdram, mission::result_message), message);
    EXPECT_EQ(vesk::ld_u32(rdram, script + MissionScript::failed), won ? 0u : 1u);
    EXPECT_EQ(reported_result(rdram, ctx), won ? 1u : 0u);
}

// A row of a section's own fixture: `play` runs the world past both outcomes
// and takes what the player was told when the first was declared.
struct OutcomeRow {
    const char* what;
    bool won; // the outcome met first
    uint16_t message;
    std::function<void()> play;
};

// Plays each row (a fresh world each) and checks that the first outcome stands.
inline void expect_first_outcomes(uint8_t* rdram, CpuContext* ctx, Told& first, const OutcomeRow* begin,
                                  const OutcomeRow* end) {
    vesk::st_u8(rdram, Session::demo, 0);
    for (const OutcomeRow* r = begin; r != end; ++r) {
        SCOPED_TRACE(r->what);
        first = {};
        r->play();
        expect_first_outcome(rdram, ctx, first, r->won, r->message);
    }
}

// Distance to a point of a registered route (the index clamped to the route);
// other paths as the harness answers.
inline void route_distance(uint8_t* rdram, CpuContext* ctx) {
    auto arg = [&](int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); };
    vesk::set_f32(ctx, 0, route_point_distance(rdram, vesk::ld_u32(rdram, arg(0)), arg(1), static_cast<int32_t>(arg(2))));
}

struct OutcomeCase;

class OutcomeWorld : public MissionWorld {
public:
    // The plays reach memory as a test body does.
    using MissionWorld::read_f32;
    using MissionWorld::read_u16;
    using MissionWorld::read_u32;
    using MissionWorld::read_u8;
    using MissionWorld::write_f32;
    using MissionWorld::write_u16;
    using MissionWorld::write_u32;
    using MissionWorld::write_u8;

    // Route distances measured from the routes for every play (else only
    // for the plays that ask, until the next fresh world).
    explicit OutcomeWorld(bool routes_always) : routes_always_(routes_always) {}

    std::map<uint16_t, uint32_t> labelled;

    // What the player was told when the first outcome came.
    Told first;

    void fresh(uint32_t section) {
        reset_world();
        distances_.reset();
        if (routes_always_) route_distances();
        labelled.clear();
        message_frames = 0;
        cinematic_over = false;
        shots_done.clear();
        slot28.clear();
        path_distance.clear();
        routes.clear();
        route_order.clear();
        paths_used = 0;
        first = {};
        write_u8(mission_area::variant, 0);
        write_u32(mission_area::message_playing, 0);
        write_u32(ingame::damage_scale, 0);
        write_u32(ObjPool::objective_count, 0);
        for (uint32_t i = 0; i < 8; ++i) write_u32(MissionTimer::at + 0x18 + 4 * i, 0);
        write_f32(LevelTimer::game_time, 0.0f);
        write_f32(0x8011F210, 1.0e9f); // what no longer resolves is far away
        write_f32(0x8011F214, 1.0e9f);
        load_section(section);
        messages_shown();
    }
    void route_distances() {
        if (!distances_) distances_.emplace(ovl1_func_801B385C, route_distance);
    }
    // A labelled object, found again by its label.
    uint32_t put(uint32_t k, uint16_t label, int32_t team_no, float x, float z, uint16_t cls = 1) {
        const uint32_t g = place(k, label, team_no, x, z, cls);
        if (label != 0) labelled[label] = g;
        return g;
    }
    void constants(uint32_t from, uint32_t to, float v) {
        for (uint32_t a = from; a <= to; a += 4) write_f32(a, v);
    }
    // The object-created notification, as the creation gives it.
    void tell_created(uint32_t g) {
        const uint32_t m = mission();
        vesk::gc::call(rdram, &ctx, read_u32(read_u32(m + MissionScript::vtable) + 8 * 5 + 4), {m, g});
    }
    void reached() { first = told(rdram); }
    uint32_t reported() { return reported_result(rdram, &ctx); }
    // Plays each case (a fresh world each) and checks that the first outcome stands.
    void play_all(const OutcomeCase* begin, const OutcomeCase* end);

private:
    bool routes_always_;
    std::optional<vesk::test::ScopedFunctionReplacement> distances_;
};

struct OutcomeCase {
    uint32_t section;
    const char* what;
    bool won; // the outcome met first
    uint16_t message;
    void (*play)(OutcomeWorld&);
};

inline void OutcomeWorld::play_all(const OutcomeCase* begin, const OutcomeCase* end) {
    write_u8(Session::demo, 0);
    for (const OutcomeCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(testing::Message() << "section " << c->section << ": " << c->what);
        c->play(*this);
        expect_first_outcome(rdram, &ctx, first, c->won, c->message);
    }
}

// The level goes on in half-second frames from t to `until` (`before` runs
// ahead of each), each message holding the box for three of them, and what
// the player was told is taken at the end. None of `ids` is queued meanwhile:
// a reminder that kept coming after an outcome was met would hold that
// outcome's declaration for as long as it repeats, and a faster one for ever.
inline void play_on_with_reminders(MissionWorld& w, Told& first, float t, float until,
                                   std::initializer_list<uint32_t> ids, const std::function<void()>& before = {}) {
    w.messages_shown(); // what the meeting queued is read
    w.message_frames = 3;
    w.clear_log();
    for (; t <= until; t += 0.5f) {
        if (before) before();
        w.frame(t);
    }
    for (uint32_t id : ids)
        EXPECT_FALSE(MissionWorld::has(w.log, text("message", {id}))) << "message " << id << " queued again";
    first = told(w.memory());
}
inline void play_on_with_reminders(OutcomeWorld& w, float t, float until, std::initializer_list<uint32_t> ids,
                                   const std::function<void()>& before = {}) {
    play_on_with_reminders(w, w.first, t, until, ids, before);
}

} // namespace mission_test
