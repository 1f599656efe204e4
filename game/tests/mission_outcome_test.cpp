// Missions where a player can meet a win and a loss before the level ends
// (during the end delay, or while a message holds the end): each is played in
// a small world (objects destroyed, the player's object moved, the clock run,
// a message playing) with the real won and lost routines, and the level ends
// with the outcome the player met first.
#include <functional>
#include <map>

#include "mission_outcomes.h"

namespace {

using mission_test::MissionWorld;
using mission_test::OutcomeCase;
using mission_test::OutcomeWorld;
using mission_test::resolved;
using Rep = vesk::test::ScopedFunctionReplacement;

uint32_t arg(CpuContext* ctx, int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); }

// Spawning on a path places the object at that path's spot (the origin when
// none is given) and tells the mission through its slot 5.
std::map<uint32_t, std::pair<float, float>> g_spawn_at;
void spawn_on_path(uint8_t* rdram, CpuContext* ctx) {
    MissionWorld& w = mission_test::current();
    auto it = g_spawn_at.find(arg(ctx, 2));
    const auto at = it == g_spawn_at.end() ? std::make_pair(0.0f, 0.0f) : it->second;
    const uint32_t g = w.spawn_object(arg(ctx, 0), arg(ctx, 1), at.first, at.second);
    const uint32_t m = vesk::ld_u32(rdram, mission::current);
    vesk::gc::call(rdram, ctx, vesk::ld_u32(rdram, vesk::ld_u32(rdram, m + MissionScript::vtable) + 8 * 5 + 4), {m, g});
    vesk::gc::ret_u32(ctx, mission_obj::handle_of(rdram, g));
}

class Outcomes : public OutcomeWorld {
public:
    Outcomes() : OutcomeWorld(true) {}
};

// Section 4's course and targets: the player drives up in the wrong vehicle,
// then switches to the label-70 vehicle at the start of the course.
void section4_world(OutcomeWorld& w, float first_reminder) {
    w.fresh(4);
    w.constants(0x801FD160, 0x801FD19C, 1.0f);
    w.write_f32(0x801FD160, first_reminder); // first reminder
    w.write_f32(0x801FD164, first_reminder); // reminders
    w.write_f32(0x801FD168, 0.75f);   // clock tick
    w.write_f32(0x801FD178, 5.0f);    // pause
    w.write_f32(0x801FD180, 0.5f);    // radius scale
    w.write_f32(0x801FD188, 400.0f);  // near target A (squared)
    w.write_f32(0x801FD18C, 3.0f);    // win delay
    w.write_f32(0x801FD190, 1000.0f); // failure time
    w.write_f32(0x801FD194, 200.0f);  // clock limit
    w.write_f32(0x801FD198, 4.0f);    // overrun delay
    w.write_f32(0x801FD19C, 6.0f);
    w.write_f32(0x801FD218, 10.0f); // course radius
    w.place(1, 0, 1, -500.0f, -500.0f);
    w.place(2, 70, 1, 900.0f, 900.0f);
    w.place(3, 60, 1, 2000.0f, 0.0f, 1, 3);
    w.place(4, 69, 1, 2100.0f, 0.0f, 1, 3);
    w.set_player(MissionWorld::obj(1));
    w.make_path(1, {{0.0f, 0.0f}, {100.0f, 0.0f}, {200.0f, 0.0f}});
    w.make_path(2, {{200.0f, 0.0f}, {300.0f, 0.0f}});
    w.make_path(3, {{300.0f, 0.0f}, {400.0f, 0.0f}, {500.0f, 0.0f}});
    w.make_path(4, {{1000.0f, 0.0f}, {1100.0f, 0.0f}});
    w.create_mission();
}

// Both targets destroyed in the right vehicle (543 queued, the win waits for
// it); then `after` meets a loss while 543 plays.
void section4_win_then(OutcomeWorld& w, void (*after)(OutcomeWorld&)) {
    section4_world(w, 100.0f);
    const uint32_t car = MissionWorld::obj(2);
    w.frame(1.0f);
    w.set_player(car);
    w.move(car, 0.0f, 0.0f);
    w.frame(2.0f);
    w.destroy(MissionWorld::obj(3));
    w.frame(3.0f);
    w.destroy(MissionWorld::obj(4));
    w.frame(4.0f); // the win met: 543 plays
    after(w);
    w.frame(5.0f);
    w.messages_shown();
    w.frame(6.0f); // won, ending at 9
    w.reached();
    w.frame(7.0f);
}
// The clock passes its limit while 543 plays.
void section4(OutcomeWorld& w) {
    section4_win_then(w, [](OutcomeWorld& o) { o.write_u32(MissionTimer::at + MissionTimer::value, 201); });
}
// The player's object is gone while 543 plays.
void section4_player_gone(OutcomeWorld& w) {
    section4_win_then(w, [](OutcomeWorld& o) { o.set_player(0); });
}
// On route 1 in the right vehicle, then off it while both targets are
// destroyed (543 queued): the route's warning would come every second.
void section4_win_off_route(OutcomeWorld& w) {
    section4_world(w, 100.0f);
    const uint32_t car = MissionWorld::obj(2);
    w.frame(1.0f);
    w.set_player(car);
    w.move(car, 0.0f, 0.0f);
    w.frame(2.0f); // the course begun
    w.move(car, 0.0f, 5000.0f);
    w.destroy(MissionWorld::obj(3));
    w.frame(3.0f);
    w.destroy(MissionWorld::obj(4));
    w.frame(4.0f); // the win met
    mission_test::play_on_with_reminders(w, 4.5f, 12.0f, {0x214});
}
// Five reminders before the start (545 queued, the loss waits for it); then
// both targets are destroyed while 545 plays.
void section4_loss_first(OutcomeWorld& w) {
    section4_world(w, 0.5f);
    for (float t = 1.0f; t <= 6.0f; t += 1.0f) w.frame(t); // the fifth reminder: the loss met
    w.destroy(MissionWorld::obj(3));
    w.frame(7.0f);
    w.destroy(MissionWorld::obj(4));
    w.frame(8.0f); // both targets gone
    w.messages_shown();
    w.frame(9.0f); // lost, ending at 15
    w.reached();
    w.frame(10.0f);
}

// Section 13's escort: the player, u2 (label 2), u3 (label 3) and u4 (label 4)
// set out for the destination (label 21).
void section13_world(OutcomeWorld& w) {
    w.fresh(13);
    float v = 1.0f;
    for (uint32_t a = 0x801FD158; a <= 0x801FD1B8; a += 4, v += 1.0f) w.write_f32(a, v);
    w.write_f32(0x801FD1C0, 1000.0f);
    w.write_f32(0x801FD1C4, 2000.0f);
    w.team(1, 0, 100, 0, 10);
    w.team(2, 0, 100, 0, 10);
    w.place(1, 0, 1, 0, 5000);
    w.place(2, 2, 1, 0, 1000);
    w.place(3, 3, 1, 0, 2000);
    w.place(4, 4, 1, 0, 3000);
    w.place(5, 5, 2, 9000, 0);
    w.place(6, 6, 2, 9000, 9000);
    w.place(7, 7, 2, -9000, 0);
    w.place(8, 10, 2, -9000, -9000);
    w.place(9, 11, 2, -8000, -9000);
    w.place(10, 16, 2, -7000, -9000);
    w.place(11, 17, 2, -6000, -9000);
    w.place(12, 27, 2, -5000, -9000);
    w.place(13, 21, 2, 500, 500);
    w.set_player(MissionWorld::obj(1));
    w.create_mission();
    w.frame(10.0f);
}
void section13_arrive(OutcomeWorld& w) {
    for (uint32_t k : {1u, 2u, 3u}) w.move(MissionWorld::obj(k), 500, 500);
}
// All three at the destination (543 queued); then `after` while 543 plays.
void section13_win_then(OutcomeWorld& w, void (*after)(OutcomeWorld&)) {
    section13_world(w);
    section13_arrive(w);
    w.frame(11.0f); // the win met
    after(w);
    w.frame(12.0f);
    w.messages_shown();
    w.frame(13.0f); // won, ending at 38
    w.reached();
    w.frame(14.0f);
}
void section13(OutcomeWorld& w) {
    section13_win_then(w, [](OutcomeWorld& o) { o.kill(MissionWorld::obj(2)); });
}
void section13_player_gone(OutcomeWorld& w) {
    section13_win_then(w, [](OutcomeWorld& o) { o.set_player(0); });
}
// All three at the destination (543 queued) while the departure (532), the
// change of sides (533 to 535) and the move to the destination (540) come
// again every frame, their stored times past.
void section13_win_re_armed(OutcomeWorld& w) {
    section13_world(w);
    for (uint32_t off : {0xDCu, 0xD8u, 0xCCu}) w.set_field(off, 0);
    w.set_field(0x3C, 1); // the episode over
    for (uint32_t a : {0x801FD178u, 0x801FD184u, 0x801FD1A0u}) w.write_f32(a, 0.0f);
    section13_arrive(w);
    w.frame(11.0f); // the win met
    mission_test::play_on_with_reminders(w, 11.5f, 20.0f, {532, 533, 534, 535, 540});
}
// u4 lost before its arrival (541, 542 queued); then all three at the destination.
void section13_loss_first(OutcomeWorld& w) {
    section13_world(w);
    w.kill(MissionWorld::obj(4));
    w.frame(11.0f); // the loss met
    section13_arrive(w);
    w.frame(12.0f);
    w.messages_shown();
    w.frame(13.0f); // lost
    w.reached();
    w.frame(14.0f);
}

// Section 7: the player reaches and holds the site, destroys the source, and
// the sweep then finds no enemy left (540, 541 queued, the win waits for them).
void section7_win_then(OutcomeWorld& w, void (*after)(OutcomeWorld&)) {
    w.fresh(7);
    float v = 1000.0f; // times far ahead, distances 0 (nothing is near)
    for (uint32_t a = 0x801FD158; a <= 0x801FD380; a += 4, v += 1.0f) w.write_f32(a, v);
    for (uint32_t a : {0x801FD30Cu, 0x801FD310u, 0x801FD314u, 0x801FD318u, 0x801FD31Cu, 0x801FD320u, 0x801FD328u,
                       0x801FD348u, 0x801FD34Cu, 0x801FD350u, 0x801FD354u, 0x801FD358u, 0x801FD360u, 0x801FD36Cu,
                       0x801FD370u, 0x801FD374u, 0x801FD378u, 0x801FD37Cu, 0x801FD1D4u, 0x801FD1D8u})
        w.write_f32(a, 0.0f);
    for (uint32_t k = 0; k < 23; ++k) {
        w.write_f32(0x801FD1E8 + 12 * k, 1.0e9f);
        w.write_f32(0x801FD1F0 + 12 * k, 0.0f);
    }
    w.write_f32(0x801FD31C, 500.0f); // text 531 within 500 of the site
    w.write_f32(0x801FD320, 100.0f); // the arrival within 100
    w.write_f32(0x801FD328, 50.0f);  // the wait ends within 50
    w.write_f32(0x801FD324, 2.0f);
    w.write_f32(0x801FD32C, 3.0f); // the hold
    w.team(1, 0, 100, 0, 20);
    w.team(2, 0, 100, 0, 20);
    const uint32_t player = w.place(1, 0, 1, 0, 0);
    w.place(2, 14, 1, 3000, 0, 0x20, 3);
    const uint32_t source = w.place(3, 8, 2, -5000, 0, 0x20, 3);
    w.place(4, 10, 1, 100, 0);
    w.place(5, 15, 1, 200, 0, 0x20, 3);
    w.set_player(player);
    w.message_frames = 1; // the messages on the way are shown at once
    w.create_mission();
    float t = 1.0f;
    w.frame(t);
    w.move(player, 2990.0f, 0.0f); // onto the site
    for (const float end = t + 6.0f; t < end;) w.frame(t += 1.0f / 30.0f);
    w.destroy(source);
    w.message_frames = 0; // from here every message waits for the test
    w.messages_shown();
    while (w.field(0x40) == 0 && t < 200.0f) {
        w.messages_shown();
        w.frame(t += 1.0f / 30.0f);
    }
    ASSERT_EQ(w.field(0x40), 1u); // the win met: 540 and 541 play
    after(w);
    w.frame(t += 1.0f / 30.0f);
    // Won once the box is idle (a frame's own reminders may hold it a little).
    for (int i = 0; i < 10 && w.read_u8(Session::mission_result) == 0; ++i) {
        w.messages_shown();
        w.frame(t += 1.0f / 30.0f);
    }
    w.reached();
    w.frame(t += 1.0f / 30.0f);
}
void section7(OutcomeWorld& w) {
    section7_win_then(w, [](OutcomeWorld& o) { o.destroy(MissionWorld::obj(4)); });
}
void section7_player_gone(OutcomeWorld& w) {
    section7_win_then(w, [](OutcomeWorld& o) { o.set_player(0); });
}

// The whole mission to the win: the player at label 24 after the escorts
// starts the closing cut scene and its messages; then `after` while they play.
void section5_win_then(OutcomeWorld& w, void (*after)(OutcomeWorld&)) {
    w.fresh(5);
    w.message_frames = 1; // the messages on the way are shown at once
    float v = 1000.0f;
    for (uint32_t a = 0x801FD158; a <= 0x801FD268; a += 4, v += 1.0f) w.write_f32(a, v);
    for (uint32_t a : {0x801FD15Cu, 0x801FD168u, 0x801FD174u, 0x801FD180u}) // points A to D
        for (uint32_t i = 0; i < 3; ++i) w.write_f32(a + 4 * i, static_cast<float>(a - 0x801FD158 + i));
    w.write_f32(0x801FD1A8, 1.0f); // the end-of-defence count
    w.write_f32(0x801FD1D8, 1.0f); // and its period
    w.write_f32(0x801FD1DC, 300.0f);
    w.write_f32(0x801FD1F4, 50.0f); // escorts at label 24
    w.write_f32(0x801FD1F8, 50.0f); // the player at label 24
    w.write_f32(0x801FD20C, 50.0f);
    w.write_f32(0x801FD208, 0.0f); // no late waves
    w.write_f32(0x801FD214, 1.0f); // the shot on path 30
    w.write_f32(0x801FD244, 1.0f); // after the closing messages
    w.write_f32(0x801FD24C, 9.0f); // win delay
    w.team(1, 0, 100, 0, 20);
    w.team(2, 0, 100, 0, 20);
    const uint32_t player = w.place(1, 0, 1, 0, 0);
    w.place(2, 12, 1, 100, 0);
    const uint32_t structure = w.place(3, 17, 1, 0, 100, 0x20, 3);
    w.write_u32(structure + GameObj::hp_max, 1000);
    w.place(4, 14, 1, 500, 0, 0x20, 3);
    w.place(5, 26, 2, 3000, 0);
    w.place(6, 27, 2, 3100, 0);
    w.place(7, 24, 1, -2000, 0, 0x20, 3);
    w.set_player(player);
    w.create_mission();
    w.frame(1.0f);
    w.frame(2.5f); // no attackers near: the defence is over
    w.cinematic_over = true;
    w.frame(3.0f);
    w.cinematic_over = false;
    w.move(w.resolve_field(0x2EC), -2000, 10); // the escorts at label 24
    w.move(w.resolve_field(0x2F0), -2000, -10);
    w.frame(4.0f);
    w.move(player, -2010, 0); // and the player
    w.message_frames = 0;
    w.frame(5.0f); // the win met: 541 to 543 and the cut scene
    after(w);
    w.frame(5.5f);
    w.messages_shown();
    w.frame(6.0f); // the messages read: the win at 7
    w.frame(7.1f); // won, ending at 16.1
    w.reached();
    w.frame(7.2f);
}
void section5(OutcomeWorld& w) {
    section5_win_then(w, [](OutcomeWorld& o) { o.destroy(MissionWorld::obj(7)); });
}
void section5_player_gone(OutcomeWorld& w) {
    section5_win_then(w, [](OutcomeWorld& o) { o.set_player(0); });
}

// The frames after a win was met with the player's object gone (or `after`
// done): its messages read, the declaration, one more frame.
void then_told(OutcomeWorld& w, float t, const std::function<void()>& after = {}) {
    if (after) after();
    else w.set_player(0);
    w.frame(t);
    mission_test::shown_then_told(w, w.first, t);
}

// Section 9: label 51 down starts the second phase, label 13 down then wins (542 queued).
void section9_win_gone(OutcomeWorld& w) {
    w.fresh(9);
    w.constants(0x801FD164, 0x801FD2A4, 1000.0f);
    w.write_f32(0x801FD28C, 0.5f); // the second phase after label 51
    w.team(1, 0, 100, 0, 50);
    w.team(2, 0, 100, 0, 50);
    w.set_player(w.put(1, 0, 1, 0, 0));
    w.put(2, 51, 2, 50000, 0, 0x20);
    w.put(3, 2, 1, -50000, 0, 0x20);
    w.put(4, 13, 2, 0, 50000, 0x20);
    w.create_mission();
    w.frame(1.0f);
    w.destroy(w.labelled[51]);
    w.frame(2.0f);
    w.frame(3.0f); // the second phase
    w.destroy(w.labelled[13]);
    w.frame(4.0f); // the win met
    then_told(w, 5.0f);
}

// Section 10's variant: its class-64 unit made, both targets down, then the
// player at label 64 (548, 556 queued); then the class-64 unit lost (its
// loss at once), or the player's object gone.
void section10_variant_win(OutcomeWorld& w, bool unit_lost) {
    w.fresh(10);
    w.write_u8(mission_area::variant, 1);
    w.constants(0x801FD158, 0x801FD2E4, 0.5f);
    w.write_f32(0x801FD158, 1000.0f);
    w.write_f32(0x801FD164, 1000.0f);
    w.write_f32(0x801FD168, 0.0f); // label-64 polling from the first frame
    w.write_f32(0x801FD2DC, 50.0f);
    w.write_f32(0x801FD2D4, 5.0f);
    w.team(1, 0, 100, 0, 10);
    w.team(2, 0, 100, 0, 100);
    const uint32_t player = w.put(1, 0, 1, 0, -20000);
    w.set_player(player);
    w.put(2, 45, 1, -5000, 0);
    w.put(3, 58, 2, 9000, 9000);
    w.put(4, 31, 2, 9000, -9000);
    w.put(5, 64, 1, 0, 3000);
    w.create_mission();
    w.frame(11.0f);
    w.created(64, 30);
    w.kill(w.labelled[58]);
    w.kill(w.labelled[31]);
    w.frame(12.0f); // the targets down
    w.move(player, 0, 3000);
    w.frame(13.0f); // the win met
    then_told(w, 14.0f, [&] {
        if (unit_lost) w.kill(mission_obj::slot_address(30));
        else w.set_player(0);
    });
}
void section10_variant_unit_lost(OutcomeWorld& w) { section10_variant_win(w, true); }
void section10_variant_gone(OutcomeWorld& w) { section10_variant_win(w, false); }

// Section 11: the carried object at label 44 at a delivery check (539 queued).
void section11_win_gone(OutcomeWorld& w) {
    w.fresh(11);
    w.constants(0x801FD15C, 0x801FD26C, 1000.0f);
    w.write_f32(0x801FD258, 100.0f); // delivered within 100
    w.team(1, 0, 100, 0, 10);
    w.team(2, 0, 100, 0, 100);
    w.set_player(w.put(1, 0, 1, 0, 0));
    w.put(2, 44, 1, 5000, 0);
    w.put(3, 25, 1, -5000, 0);
    w.put(4, 34, 3, 0, 50000);
    for (uint16_t l : {19, 20, 21}) w.put(4 + l - 18, l, 1, 7000.0f + 100.0f * l, 0);
    w.create_mission();
    w.frame(1.0f);
    w.set_field(0x318, w.handle(w.put(10, 0, 3, 5000, 10, 275))); // the carried object, loose at label 44
    w.set_field(0x260, 0); // a delivery check due
    w.frame(2.0f); // the win met
    then_told(w, 3.0f);
}

// Section 12: the key (label 59) held by the player and brought home (label 31; 531 queued).
void section12_win_gone(OutcomeWorld& w) {
    w.fresh(12);
    w.constants(0x801FD164, 0x801FD24C, 1000.0f);
    w.write_f32(0x801FD238, 50.0f); // delivered within 50
    w.team(1, 0, 100, 0, 10);
    w.team(2, 0, 100, 0, 100);
    const uint32_t player = w.put(1, 0, 1, 0, -20000);
    w.set_player(player);
    const uint32_t key = w.put(2, 59, 0, 0, 0);
    w.put(3, 38, 2, 50000, 0);
    w.put(4, 31, 1, -10000, 0);
    w.create_mission();
    w.frame(1.0f);
    w.write_u32(key + 0x28, player); // held by the player
    w.frame(2.0f);
    w.move(key, -10000, 10);
    w.frame(3.0f); // the win met
    then_told(w, 4.0f);
}

// Section 15: the goal (label 6) destroyed (533 queued).
void section15_win_gone(OutcomeWorld& w) {
    w.fresh(15);
    w.constants(0x801FD158, 0x801FD1E8, 1000.0f);
    w.write_f32(0x801FD1A8, 0.0f); // the goal's ratio never starts the reinforcement
    w.team(1, 0, 100, 0, 10);
    w.team(2, 0, 1000, 0, 100);
    w.set_player(w.put(1, 0, 1, 0, 5000));
    w.put(2, 6, 2, 9000, 0);
    w.put(3, 33, 1, 100, 100);
    w.create_mission();
    w.frame(1.0f);
    w.destroy(w.labelled[6]);
    w.frame(2.0f); // the win met
    then_told(w, 3.0f);
}

// Label 0x42 destroyed (lost); then the player drives to label 0x2A in the tank.
void section37(OutcomeWorld& w) {
    w.fresh(37);
    w.write_f32(0x801FD158, 10.0f);  // re-target delay
    w.write_f32(0x801FD15C, 2.0f);   // loss: missing
    w.write_f32(0x801FD160, 3.0f);   // loss: destroyed
    w.write_f32(0x801FD164, 100.0f); // wave radius
    w.write_f32(0x801FD168, 50.0f);  // stage-2 arrival
    w.write_f32(0x801FD16C, 1000.0f); // stage-3 departure
    w.write_f32(0x801FD170, 40.0f);  // win
    w.write_f32(0x801FD178, 1.5f);
    w.write_f32(0x801FD204, 2.5f);
    w.write_f32(0x801FD208, 6.0f);
    w.team(2, 0, 100, 0, 100);
    std::map<uint16_t, uint32_t> u;
    const std::pair<uint16_t, uint32_t> units[] = {{0x21, 1}, {0x2A, 2}, {0x26, 3},  {0x41, 4},  {0x42, 5},  {0x43, 6},
                                                   {0x44, 7}, {0x45, 8}, {0x46, 9}, {0x28, 10}, {0x27, 11}, {0x47, 12}};
    for (const auto& [label, slot] : units) {
        const bool near = label == 0x43; // near the first landmark
        u[label] = w.place(slot, label, 2, near ? 5300.0f : 5000.0f * static_cast<float>(slot), near ? 200.0f : 0.0f);
    }
    const uint32_t player = w.place(30, 0, 1, 5500.0f, 0.0f, 0x99);
    w.write_u32(w.read_u32(player + GameObj::class_info) + ObjClassInfo::group, 4);
    w.set_player(player);
    w.create_mission();
    w.frame(1.0f);
    w.write_u32(player + GameObj::class_info, w.class_record(0x1BD)); // into the tank
    w.frame(1.5f);
    w.destroy(u[0x42]);
    w.frame(2.0f); // lost, ending at 5
    w.reached();
    const uint32_t l2a = u[0x2A];
    w.move(player, w.read_f32(l2a + GameObj::position) + 39.0f, w.read_f32(l2a + GameObj::position + 8));
    w.frame(2.5f);
    w.frame(3.0f);
}

// Both units at the second destination while a message plays (won); unit A is lost.
void section39(OutcomeWorld& w) {
    w.fresh(39);
    w.write_f32(0x801FD158, 50.0f);  // escort trigger radius
    w.write_f32(0x801FD15C, 20.0f);  // re-target interval
    w.write_f32(0x801FD160, 100.0f); // first-destination radius
    w.write_f32(0x801FD164, 30.0f);  // stage-2 length
    for (uint32_t i = 0; i < 6; ++i) w.write_f32(0x801FD168 + 4 * i, 10.0f + static_cast<float>(i));
    w.write_f32(0x801FD180, 100.0f); // second-destination radius
    w.write_f32(0x801FD18C, 18.0f);
    w.write_f32(0x801FD208, 19.0f);
    w.team(1, 0, 100, 0, 10);
    const uint16_t labels[9] = {0x13, 0x14, 0x15, 0x16, 0x10, 0x0F, 3, 4, 5};
    uint32_t a = 0, b = 0;
    for (uint32_t i = 0; i < 9; ++i) {
        const uint16_t label = labels[i];
        const float x = label == 0x10 ? -300.0f : label == 0x0F ? -400.0f : -2000.0f - 10.0f * static_cast<float>(i);
        const uint32_t g = w.place(1 + i, label, label == 0x10 || label == 0x0F ? 1 : 2, x, 0.0f);
        if (label == 0x10) a = g;
        if (label == 0x0F) b = g;
    }
    w.place(20, 0x11, 1, 1000.0f, 0.0f);
    w.place(21, 0x12, 1, 5000.0f, 0.0f);
    w.set_player(w.place(22, 0, 1, -100.0f, 500.0f));
    w.create_mission();
    w.frame(1.0f);
    w.move(a, 950.0f, 0.0f); // both at the first destination
    w.move(b, 1060.0f, 0.0f);
    w.frame(2.0f);
    w.move(a, 4950.0f, 0.0f); // and at the second
    w.move(b, 5050.0f, 0.0f);
    w.write_u32(mission_area::message_playing, 1);
    w.frame(3.0f); // won, ending once the message is over
    w.reached();
    w.kill(a);
    w.frame(4.0f);
    w.frame(5.0f);
}

// The clock runs out after the last target; the rendezvous comes within the loss delay.
void section41(OutcomeWorld& w) {
    w.fresh(41);
    w.write_f32(0x801FD158, 1.0e6f); // the deadlines before they are set
    w.write_f32(0x801FD15C, 0.75f);  // the clock's first second
    w.write_f32(0x801FD164, 30.0f);
    w.write_f32(0x801FD168, 11.0f);
    w.write_f32(0x801FD16C, 12.0f);
    w.write_f32(0x801FD170, 13.0f); // the rendezvous after the last target
    w.write_f32(0x801FD174, 20.0f);
    w.write_f32(0x801FD178, 20.0f); // loss delay
    w.write_f32(0x801FD17C, 100.0f); // win radius
    uint32_t markers[4], targets[3];
    for (uint32_t i = 0; i < 4; ++i)
        markers[i] = w.place(1 + i, static_cast<uint16_t>(2 + i), 1, 1000.0f * static_cast<float>(i + 1), 3000.0f);
    const uint16_t tl[3] = {39, 6, 40};
    for (uint32_t i = 0; i < 3; ++i) targets[i] = w.place(5 + i, tl[i], 2, 2000.0f, 1000.0f * static_cast<float>(i));
    w.place(8, 38, 1, -500.0f, 0.0f);
    w.place(9, 37, 1, -600.0f, 0.0f);
    for (uint32_t i = 0; i < 3; ++i) w.place(10 + i, static_cast<uint16_t>(9 + i), 1, -700.0f, 100.0f * i);
    w.place(13, 7, 1, -800.0f, 0.0f);
    w.place(14, 8, 1, -900.0f, 0.0f);
    const uint16_t switched[7] = {15, 14, 12, 13, 16, 17, 18};
    for (uint32_t i = 0; i < 7; ++i) w.place(15 + i, switched[i], 1, -1000.0f, 100.0f * i);
    const uint32_t player = w.place(22, 0, 1, -3000.0f, 0.0f);
    w.set_player(player);
    w.create_mission();
    w.frame(1.0f);
    for (uint32_t g : targets) w.kill(g);
    w.frame(2.0f); // the rendezvous at 15
    w.write_u32(MissionTimer::at + MissionTimer::value, 0); // the clock has run out
    w.frame(3.0f); // lost, ending at 23
    w.reached();
    w.move(player, w.read_f32(markers[3] + GameObj::position) + 10.0f, w.read_f32(markers[3] + GameObj::position + 8));
    w.frame(16.0f);
    w.frame(16.5f);
}

// Won at home; then all eight escorts fall.
void section42(OutcomeWorld& w) {
    w.fresh(42);
    w.write_f32(0x801FD158, 10.0f);  // the cinematic's length
    w.write_f32(0x801FD15C, 3.0f);   // loss by the label-2 unit
    w.write_f32(0x801FD160, 500.0f); // highlighting
    w.write_f32(0x801FD164, 30.0f);  // orders to the eight units
    w.write_f32(0x801FD168, 100.0f); // win radius
    w.write_f32(0x801FD16C, 4.0f);   // loss by the eight units
    w.write_f32(0x801FD170, 6.0f);   // win delay
    w.write_f32(0x801FD180, 1.0e6f);
    w.write_f32(0x801FD200, 2.0e6f);
    const uint16_t escort_labels[8] = {13, 14, 60, 12, 15, 38, 37, 32};
    const uint16_t target_labels[7] = {29, 36, 31, 39, 30, 35, 41};
    uint32_t escorts[8], targets[7];
    w.place(1, 3, 2, 5000.0f, 5000.0f);
    w.place(2, 2, 1, 1000.0f, 0.0f); // home
    for (uint32_t i = 0; i < 8; ++i) escorts[i] = w.place(3 + i, escort_labels[i], 1, -500.0f, 50.0f * i);
    for (uint32_t i = 0; i < 7; ++i) targets[i] = w.place(11 + i, target_labels[i], 2, 3000.0f, 100.0f * i);
    const uint32_t player = w.place(20, 0, 1, 0.0f, 0.0f);
    w.set_player(player);
    w.create_mission();
    w.frame(1.0f);
    w.shots_done.insert(20); // the opening shot reaches its end
    w.frame(2.0f);
    w.shots_done.clear();
    for (uint32_t g : targets) w.kill(g);
    w.move(player, 1000.0f, 0.0f);
    w.frame(3.0f); // won, ending at 9
    w.reached();
    for (uint32_t g : escorts) w.kill(g);
    w.frame(4.0f);
    w.frame(5.0f);
}

// Three carriers reach the base; one is destroyed during the delay.
void section43(OutcomeWorld& w) {
    w.fresh(43);
    Rep spawn{ovl1_func_801B3F44, spawn_on_path};
    w.write_f32(0x801FD15C, 1.0e6f); // deadlines before they are set
    w.write_f32(0x801FD160, 50.0f);
    w.write_f32(0x801FD164, 100.0f);
    w.write_f32(0x801FD168, 5.0f);
    w.write_f32(0x801FD16C, 200.0f); // the kind-7 search
    w.write_f32(0x801FD174, 10.0f);
    w.write_f32(0x801FD178, 15.0f);
    w.write_f32(0x801FD17C, 100.0f); // arrival
    w.write_f32(0x801FD180, 2.0f);   // escort phase
    w.write_f32(0x801FD184, 300.0f); // area clearing
    for (uint32_t a : {0x801FD18Cu, 0x801FD190u, 0x801FD194u, 0x801FD198u}) w.write_f32(a, 1.0e5f);
    w.write_f32(0x801FD1A0, 8.0f);  // cinematic
    w.write_f32(0x801FD1A4, 50.0f); // win radius
    w.write_f32(0x801FD1A8, 7.0f);  // win delay
    w.write_f32(0x801FD22C, 150.0f);
    g_spawn_at.clear();
    g_spawn_at[16] = {-9000.0f, 0.0f}; // the base
    for (uint32_t p : {17u, 18u, 19u}) g_spawn_at[p] = {-8000.0f, 100.0f * p};
    w.place(1, 12, 1, -2000.0f, 0.0f);
    const uint32_t lead = w.place(2, 36, 1, 3000.0f, 0.0f);
    w.place(3, 4, 1, -3000.0f, 0.0f);
    w.place(4, 7, 1, -4000.0f, 0.0f);
    w.place(5, 6, 1, -4000.0f, 500.0f);
    w.place(6, 9, 1, -5000.0f, 0.0f);
    w.place(7, 25, 1, 4000.0f, 0.0f);
    w.place(8, 20, 1, -6000.0f, 0.0f);
    w.place(9, 45, 1, 5000.0f, 0.0f); // the meeting point
    w.place(10, 42, 1, -7000.0f, 0.0f);
    w.place(11, 41, 1, -7000.0f, 500.0f);
    w.set_player(w.place(20, 0, 1, -100.0f, -100.0f));
    w.create_mission();
    w.frame(1.0f);
    w.move(lead, 5050.0f, 0.0f); // at the meeting point
    w.frame(2.0f);
    w.frame(5.0f); // the escort phase: the base and three carriers
    uint32_t c[3];
    for (uint32_t i = 0; i < 3; ++i) c[i] = resolved(w.field(0x134 + 4 * i));
    w.move(c[0], -9000.0f, -10.0f);
    w.move(c[1], -9010.0f, 0.0f);
    w.move(c[2], -9000.0f, 10.0f);
    w.frame(6.0f); // won, ending at 13
    w.reached();
    w.kill(c[1]);
    w.frame(7.0f);
    w.frame(8.0f);
}

// The class's own checks behind its vtable entries +0x80 and +0x88: the player qualifies.
void qualifies(uint8_t*, CpuContext* ctx) { vesk::gc::ret_u32(ctx, 1); }
constexpr uint32_t own_check = 0x80480000;

// To the escape; the meeting unit lost while a message plays; then the player at the goal.
void section36(OutcomeWorld& w) {
    w.fresh(36);
    vesk::add_function_address(own_check, qualifies);
    for (uint32_t k : {16u, 17u}) {
        w.write_u16(0x801FD1A8 + 8 * k, 0);
        w.write_u32(0x801FD1A8 + 8 * k + 4, own_check);
    }
    w.write_f32(0x801FD164, 5.0f);   // intro
    w.write_f32(0x801FD188, 3.0f);   // join -> objective 0x1C8
    w.write_f32(0x801FD190, 4.0f);   // meeting -> objective 0x1CD
    w.write_f32(0x801FD198, 0.75f);  // the clock's first second
    w.write_f32(0x801FD168, 300.0f); // outposts: message, ambush
    w.write_f32(0x801FD16C, 100.0f);
    w.write_f32(0x801FD170, 310.0f);
    w.write_f32(0x801FD174, 110.0f);
    w.write_f32(0x801FD178, 320.0f);
    w.write_f32(0x801FD17C, 120.0f);
    w.write_f32(0x801FD180, 50.0f);  // label 22
    w.write_f32(0x801FD184, 60.0f);  // label 5
    w.write_f32(0x801FD18C, 70.0f);  // label 59
    w.write_f32(0x801FD19C, 200.0f); // loss: farther than
    w.write_f32(0x801FD1A0, 40.0f);  // win: nearer than
    std::map<uint16_t, uint32_t> u;
    const std::pair<uint16_t, uint32_t> units[] = {
        {36, 1},  {59, 2},  {5, 3},   {52, 4},  {22, 5},  {45, 6},  {46, 7},  {47, 8},  {48, 9},  {6, 10}, {23, 11},
        {51, 12}, {49, 13}, {15, 14}, {14, 15}, {27, 16}, {28, 17}, {29, 18}, {30, 19}, {32, 20}, {57, 21}};
    for (const auto& [label, slot] : units) u[label] = w.place(slot, label, 2, 5000.0f * static_cast<float>(slot), 0.0f);
    const uint32_t player = w.place(30, 0, 1, -20000.0f, 0.0f, 0x99);
    w.write_u32(w.read_u32(player + GameObj::class_info) + ObjClassInfo::group, 4);
    w.set_player(player);
    auto go = [&](uint16_t label, float dx) {
        w.move(player, w.read_f32(u[label] + GameObj::position) + dx, w.read_f32(u[label] + GameObj::position + 8));
    };
    auto away = [&] { w.move(player, -20000.0f, 0.0f); };
    w.create_mission();
    w.cinematic_over = true; // the intro skipped
    w.frame(1.0f);
    w.cinematic_over = false;
    go(22, 0.0f); // disguised
    w.frame(1.5f);
    away();
    w.kill(u[6]); // joined
    w.frame(2.0f);
    w.frame(5.5f);
    w.kill(u[52]);
    w.frame(6.0f);
    go(59, 10.0f); // the meeting
    w.frame(6.5f);
    away();
    w.frame(11.0f); // the escape
    w.write_u32(mission_area::message_playing, 1);
    w.kill(u[59]);
    w.frame(11.5f); // lost, ending once the message is over
    w.reached();
    go(36, 39.0f); // at the goal
    w.frame(12.0f);
    w.frame(12.5f);
}

// All at G: the final wave; the builder lost while a message plays; then the final wave gone.
void section40(OutcomeWorld& w) {
    w.fresh(40);
    w.write_f32(0x801FD158, 31.0f);
    w.write_f32(0x801FD15C, 32.0f);
    w.write_f32(0x801FD160, 5.0f);   // cinematic limit
    w.write_f32(0x801FD164, 0.5f);
    w.write_f32(0x801FD168, 0.25f);
    w.write_f32(0x801FD16C, 100.0f);
    w.write_f32(0x801FD170, 100.0f); // site A reached
    w.write_f32(0x801FD178, 110.0f); // site B reached
    w.write_f32(0x801FD180, 120.0f); // player near W
    w.write_f32(0x801FD184, 130.0f); // site near G
    w.write_f32(0x801FD188, 40.0f);
    w.write_f32(0x801FD18C, 50.0f);
    w.write_f32(0x801FD190, 200.0f); // all at G
    w.write_u32(0x801FB630, 0);
    w.team(1, 0, 100, 0, 10);
    const uint32_t v = w.place(1, 4, 1, 0.0f, 0.0f);
    const uint32_t site_a = w.place(2, 0x18, 1, 1000.0f, 0.0f);
    const uint32_t site_b = w.place(3, 0x19, 1, -1000.0f, 0.0f);
    const uint32_t builder = w.place(4, 0x0E, 1, 0.0f, 5000.0f);
    w.place(5, 2, 1, 5000.0f, 5000.0f);
    w.place(6, 3, 1, 6000.0f, 6000.0f);
    w.place(7, 0x2B, 1, 0.0f, -3000.0f);
    w.place(8, 0x17, 1, 0.0f, 3000.0f); // G
    const uint16_t guards[4] = {0x0C, 0x0D, 0x16, 0x1F};
    for (uint32_t i = 0; i < 4; ++i) w.place(10 + i, guards[i], 1, 8000.0f, 1000.0f * static_cast<float>(i));
    w.set_player(w.place(20, 0, 1, -5000.0f, -5000.0f));
    w.create_mission();
    w.frame(1.0f);
    w.shots_done.insert(6); // the opening shot ends
    w.frame(2.0f);
    w.shots_done.clear();
    w.move(v, 10.0f, 3000.0f); // V and both sites at G
    w.move(site_a, 20.0f, 3000.0f);
    w.move(site_b, -20.0f, 3000.0f);
    const uint32_t first = w.next_slot;
    w.frame(3.0f); // the final wave
    w.write_u32(mission_area::message_playing, 1);
    w.kill(builder);
    w.frame(4.0f); // lost, ending once the message is over
    w.reached();
    for (uint32_t i = 0; i < 4; ++i) w.kill(MissionWorld::obj(first + i));
    w.frame(4.5f);
    w.frame(5.0f);
}

const OutcomeCase cases[] = {
    {4, "targets down, then the clock past its limit while 543 plays", true, 246, section4},
    {4, "targets down, then the player's object gone while 543 plays", true, 246, section4_player_gone},
    {4, "five reminders, then both targets down while 545 plays", false, 245, section4_loss_first},
    {4, "both targets down off the course, its warning due every second", true, 246, section4_win_off_route},
    {5, "at label 24 after the escorts, then label 24 lost during the closing scene", true, 259, section5},
    {5, "at label 24 after the escorts, then the player's object gone", true, 259, section5_player_gone},
    {7, "no enemy left, then label 10 destroyed while 540 plays", true, 273, section7},
    {7, "no enemy left, then the player's object gone while 540 plays", true, 273, section7_player_gone},
    {9, "label 13 down in the second phase, then the player's object gone", true, 287, section9_win_gone},
    {10, "variant: at label 64 after the targets, then the class-64 unit lost", true, 292,
     section10_variant_unit_lost},
    {10, "variant: at label 64 after the targets, then the player's object gone", true, 292, section10_variant_gone},
    {11, "the carried object delivered, then the player's object gone", true, 302, section11_win_gone},
    {12, "the key brought home, then the player's object gone", true, 309, section12_win_gone},
    {13, "all at the destination, then u2 lost while 543 plays", true, 312, section13},
    {13, "all at the destination, then the player's object gone while 543 plays", true, 312, section13_player_gone},
    {13, "u4 lost before its arrival, then all at the destination while 541 plays", false, 311,
     section13_loss_first},
    {13, "all at the destination while the earlier steps come again every frame", true, 312, section13_win_re_armed},
    {15, "the goal destroyed, then the player's object gone", true, 321, section15_win_gone},
    {37, "label 0x42 destroyed, then at label 0x2A", false, 0x181, section37},
    {36, "the meeting unit lost while a message plays, then at the goal", false, 0x17F, section36},
    {39, "at the destination while a message plays, then unit A lost", true, 0x16C, section39},
    {40, "the builder lost while a message plays, then the final wave gone", false, 0x16E, section40},
    {41, "the clock out, then the rendezvous", false, 0x188, section41},
    {42, "won at home, then the eight escorts lost", true, 0x176, section42},
    {43, "three carriers at the base, then one destroyed", true, 0x17A, section43},
};

TEST_F(Outcomes, TheFirstOutcomeAPlayerMeetsEndsTheLevel) { play_all(std::begin(cases), std::end(cases)); }

} // namespace
