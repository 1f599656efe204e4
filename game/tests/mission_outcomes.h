#pragma once
// Plays where a player meets a win and a loss before the level ends, on the
// mission world: one world per play (fresh), the outcome the player was told
// when it came (reached), and the level's end as the base reports it.
#include <iterator>
#include <map>
#include <optional>

#include "mission_world.h"
#include "records/hud.h"
#include "records/ingame.h"

namespace mission_test {

// Distance to a point of a registered route (the index clamped to the route);
// other paths as the harness answers.
inline void route_distance(uint8_t* rdram, CpuContext* ctx) {
    auto arg = [&](int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); };
    vesk::set_f32(ctx, 0, route_point_distance(rdram, vesk::ld_u32(rdram, arg(0)), arg(1), static_cast<int32_t>(arg(2))));
}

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
    bool reached_ = false;
    uint8_t first_result = 0;
    uint16_t first_message = 0;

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
        reached_ = false;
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
    void reached() {
        reached_ = true;
        first_result = read_u8(Session::mission_result);
        first_message = read_u16(mission::result_message);
    }
    // The level's end as the next frame's base update sees it, long after every end time.
    uint32_t reported() {
        write_u32(mission_area::message_playing, 0);
        write_u32(ingame::running, 1);
        write_u32(ingame::level_result, 7);
        write_f32(LevelTimer::game_time, 1.0e9f);
        vesk::gc::call(rdram, &ctx, ovl1_func_8013262C, {mission()});
        EXPECT_EQ(read_u32(ingame::running), 0u);
        return read_u32(ingame::level_result);
    }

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

// Each play ends the level with the outcome met first: what the player was
// told when it came, and what stands once the other outcome was met after it.
inline void play_all(OutcomeWorld& w, const OutcomeCase* begin, const OutcomeCase* end) {
    w.write_u8(Session::demo, 0);
    for (const OutcomeCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(testing::Message() << "section " << c->section << ": " << c->what);
        c->play(w);
        EXPECT_TRUE(w.reached_);
        if (!w.reached_) continue;
        EXPECT_EQ(w.first_result, c->won ? 1 : 2);
        EXPECT_EQ(w.first_message, c->message);
        EXPECT_EQ(w.field(MissionScript::ending), 1u);
        EXPECT_EQ(w.read_u8(Session::mission_result), c->won ? 1 : 2);
        EXPECT_EQ(w.read_u16(mission::result_message), c->message);
        EXPECT_EQ(w.field(MissionScript::failed), c->won ? 0u : 1u);
        EXPECT_EQ(w.reported(), c->won ? 1u : 0u);
    }
}

} // namespace mission_test
