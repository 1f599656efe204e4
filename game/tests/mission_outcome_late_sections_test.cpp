// Missions of sections 17 to 35 where a player can meet a win and a loss
// before the level ends: one outcome is met (its message queued, its cut
// scene started, its delay begun), then the other while the first still
// waits to be declared, or the player's object is gone. With the game's
// message box (a queued message keeps it busy until shown) and the game's
// mission step (the player-gone loss), the level ends with the outcome met
// first.
#include <array>
#include <functional>

#include "mission_outcomes.h"

namespace {

using mission_test::MissionWorld;
using mission_test::OutcomeCase;
using mission_test::OutcomeWorld;
using mission_test::resolved;

class Late : public OutcomeWorld {
public:
    Late() : OutcomeWorld(false) {}
};

// What comes after the first outcome has been met.
enum class Then { other, gone };

// The rest of a play once the second event has happened: the frames while
// the first outcome's message plays, the messages over, the declaration, and
// a frame of the end delay after it.
void finish(OutcomeWorld& w, float t) {
    w.frame(t);
    w.frame(t + 0.25f);
    w.messages_shown();
    w.frame(t + 0.5f);
    mission_test::shown_then_told(w, w.first, t + 0.25f);
}

void second(OutcomeWorld& w, Then then, const std::function<void()>& other) {
    if (then == Then::gone) w.set_player(0);
    else other();
}

// Section 17 in a small world: far from every trigger.
void section17(OutcomeWorld& w, bool variant) {
    w.fresh(17);
    w.write_u8(mission_area::variant, variant ? 1 : 0);
    w.write_u32(0x8010FFD0, 7);
    w.constants(0x801FD160, 0x801FD1E4, 1000.0f); // nothing comes by itself
    for (uint32_t a : {0x801FD184u, 0x801FD188u, 0x801FD1BCu}) w.write_f32(a, 0.0f);
    for (uint32_t a : {0x801FD1B4u, 0x801FD1C0u, 0x801FD1CCu}) w.write_f32(a, 1.0f);
    w.constants(0x801FD18C, 0x801FD194, 3.0f); // loss delays
    w.write_f32(0x801FD1E0, 4.0f);
    w.write_f32(0x801FD1E4, 5.0f); // win delay
    w.team(1, 0, 100, 0, 10);
    w.team(2, 0, 100, 0, 100);
    w.set_player(w.put(1, 0, 1, 0, -50000));
    w.put(2, 13, 1, -20000, 0);
    if (variant) w.put(3, 30, 1, -21000, 0);
    w.put(4, 15, 3, 5000, 0);
    w.put(5, 18, 3, 20000, 0);
    w.put(6, 11, 3, -22000, 0);
    w.create_mission();
    w.frame(9.0f);
}
void scrap75(OutcomeWorld& w) { w.team(1, 75, 100, 1, 10); }

// 75 scrap (538 queued), then label 30 lost (variant) or label 13 lost.
void s17_win_then(OutcomeWorld& w, bool variant, Then then) {
    section17(w, variant);
    scrap75(w);
    w.frame(10.0f);
    second(w, then, [&] { w.kill(w.labelled[variant ? 30 : 13]); });
    finish(w, 11.0f);
}
void s17_variant_win(OutcomeWorld& w) { s17_win_then(w, true, Then::other); }
void s17_base_win(OutcomeWorld& w) { s17_win_then(w, false, Then::other); }
void s17_win_gone(OutcomeWorld& w) { s17_win_then(w, true, Then::gone); }
// 75 scrap (538 queued) while the label-18 reminder 539 comes every frame
// and the opening shot takes the box whenever it idles (both due again at once).
void s17_win_reminded(OutcomeWorld& w) {
    section17(w, false);
    w.write_f32(0x801FD1B0, 0.0f);
    w.write_f32(0x801FD1B8, 0.0f);
    w.set_field(0xF8, 0); // both due now
    w.set_field(0x100, 0);
    scrap75(w);
    w.frame(10.0f);
    mission_test::play_on_with_reminders(w, 10.5f, 16.0f, {539, 532});
}
// Label 13 lost (549 queued), then 75 scrap.
void s17_loss_first(OutcomeWorld& w) {
    section17(w, false);
    w.kill(w.labelled[13]);
    w.frame(10.0f);
    scrap75(w);
    finish(w, 11.0f);
}

// Section 18's variant: the opening over once its messages are.
void section18(OutcomeWorld& w) {
    w.fresh(18);
    w.write_u8(mission_area::variant, 1);
    w.write_u32(0x8010FFD0, 11);
    w.constants(0x801FD158, 0x801FD234, 1000.0f); // nothing comes by itself
    for (uint32_t a = 0x801FD184; a <= 0x801FD1D8; a += 4) w.write_f32(a, static_cast<float>(a & 0xFFF));
    for (uint32_t a : {0x801FD17Cu, 0x801FD1E0u, 0x801FD230u, 0x801FD234u}) w.write_f32(a, 2.0f);
    w.write_f32(0x801FD20C, 100.0f);
    w.team(1, 0, 100, 0, 10);
    w.team(2, 0, 100, 0, 100);
    w.set_player(w.put(1, 0, 1, 0, -50000));
    w.put(2, 13, 1, -20000, 0);
    w.put(3, 12, 1, -21000, 0);
    w.put(4, 6, 2, 20000, 0);
    w.put(5, 7, 2, 21000, 0);
    w.put(6, 30, 1, -22000, 0, 71);
    w.put(7, 14, 3, -23000, 0);
    w.put(8, 15, 3, -24000, 0);
    for (uint16_t l = 2; l <= 5; ++l) w.put(8 + l, l, 3, 1000.0f * l, 9000);
    w.create_mission();
    w.frame(10.0f);
    w.messages_shown();
    w.frame(10.5f); // the opening ends: the clock runs from 1200
}
void s18_targets(OutcomeWorld& w) {
    w.kill(w.labelled[6]);
    w.kill(w.labelled[7]);
}
// Both targets destroyed (543 queued); then label 12 lost, or the clock out.
void s18_win_then(OutcomeWorld& w, int which) {
    section18(w);
    s18_targets(w);
    w.frame(11.0f);
    if (which == 0) w.kill(w.labelled[12]);
    else if (which == 1) w.write_u32(MissionTimer::at + MissionTimer::value, 0);
    else w.set_player(0);
    finish(w, 12.0f);
}
void s18_win_gone(OutcomeWorld& w) { s18_win_then(w, 2); }
void s18_win_label12(OutcomeWorld& w) { s18_win_then(w, 0); }
void s18_win_clock(OutcomeWorld& w) { s18_win_then(w, 1); }
// Both targets destroyed (543 queued) while a wave and its message come every frame.
void s18_win_waves(OutcomeWorld& w) {
    section18(w);
    w.write_f32(0x801FD204, 0.25f);
    w.set_field(0x7C, 0); // the next wave due now
    s18_targets(w);
    w.frame(11.0f);
    mission_test::play_on_with_reminders(w, 11.5f, 16.0f, {533, 534, 535, 536, 537, 538});
}
// Label 13 lost (542 queued); then both targets destroyed.
void s18_loss_first(OutcomeWorld& w) {
    section18(w);
    w.kill(w.labelled[13]);
    w.frame(11.0f);
    s18_targets(w);
    finish(w, 12.0f);
}

// Section 19: the labels 20 to 22 win, label 2 and (variant) label 10 lose.
void section19(OutcomeWorld& w, bool variant) {
    w.fresh(19);
    w.write_u8(mission_area::variant, variant ? 1 : 0);
    w.team(1, 0, 100, 0, 10);
    uint32_t k = 1;
    for (uint16_t l : {2, 7, 8, 9, 23, 20, 21, 22, 18, 19, 10, 11, 12, 15, 16, 3, 4}) {
        w.put(k, l, 1, 1000.0f * static_cast<float>(k + 1), 0);
        ++k;
    }
    w.set_player(w.put(40, 0, 1, -5000.0f, 0));
    w.create_mission();
    w.frame(1.0f);
}
void s19_win(OutcomeWorld& w) {
    for (uint16_t l : {20, 21, 22}) w.destroy(w.labelled[l]);
}
// The labels 20 to 22 destroyed (533 queued, the closing cut scene); then label 10 or label 2 lost.
void s19_win_then(OutcomeWorld& w, bool variant, Then then) {
    section19(w, variant);
    s19_win(w);
    w.frame(2.0f);
    second(w, then, [&] { w.destroy(w.labelled[variant ? 10 : 2]); });
    finish(w, 3.0f);
}
void s19_variant_win(OutcomeWorld& w) { s19_win_then(w, true, Then::other); }
void s19_base_win(OutcomeWorld& w) { s19_win_then(w, false, Then::other); }
void s19_win_gone(OutcomeWorld& w) { s19_win_then(w, false, Then::gone); }
// Label 2 lost (534 queued); then the labels 20 to 22.
void s19_loss_first(OutcomeWorld& w) {
    section19(w, false);
    w.destroy(w.labelled[2]);
    w.frame(2.0f);
    s19_win(w);
    finish(w, 3.0f);
}

// Section 20: the four targets down, then home (the win) or the countdown away from it (a loss).
constexpr uint32_t clock20 = 0x801BFAA0;
void section20(OutcomeWorld& w) {
    w.fresh(20);
    w.constants(0x801FD158, 0x801FD218, 1.0e6f);
    w.constants(0x801FD190, 0x801FD1CC, 0.0f);
    for (uint32_t a = 0x801FD1F4; a <= 0x801FD208; a += 4)
        if (a != 0x801FD1FC) w.write_f32(a, 0.0f);
    w.write_f32(0x801FD200, 1.0e6f); // nobody is away from the home unit
    w.team(1, 0, 100, 0, 10);
    w.write_u32(clock20 + 0x30, 0);
    w.write_u32(clock20 + 0x1C, 0);
    uint32_t k = 1;
    for (uint16_t l : {4, 9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10, 0x12, 6, 7}) {
        w.put(k, l, 1, 5000.0f + 1000.0f * static_cast<float>(k + 1), 0);
        ++k;
    }
    w.set_player(w.put(40, 0, 1, -5000.0f, 0));
    w.create_mission();
    w.frame(1.0f);
    for (uint16_t l : {0xD, 0xE, 0xF, 0x10}) w.destroy(w.labelled[l]);
    w.frame(2.0f);
    w.messages_shown();
}
void s20_home(OutcomeWorld& w) { w.write_f32(0x801FD208, 1.0e6f); }
// Home (0x218 queued); then the home unit lost.
void s20_win_then(OutcomeWorld& w, Then then) {
    section20(w);
    s20_home(w);
    w.frame(3.0f);
    second(w, then, [&] { w.destroy(w.labelled[4]); });
    finish(w, 4.0f);
}
void s20_win_first(OutcomeWorld& w) { s20_win_then(w, Then::other); }
void s20_win_gone(OutcomeWorld& w) { s20_win_then(w, Then::gone); }
// The countdown over away from home (0x217 queued); then home.
void s20_loss_first(OutcomeWorld& w) {
    section20(w);
    w.write_f32(0x801FD200, 0.0f);
    w.write_u32(clock20 + 0x1C, 0);
    w.frame(3.0f);
    s20_home(w);
    finish(w, 4.0f);
}
// The countdown out away from home (0x217 queued) while the four reminders
// come every frame.
void s20_loss_reminded(OutcomeWorld& w) {
    section20(w);
    w.constants(0x801FD1E4, 0x801FD1F0, 0.0f);
    for (uint32_t k = 0; k < 4; ++k) w.set_field(0x1B0 + 4 * k, 0);
    w.write_f32(0x801FD200, 0.0f);
    w.write_u32(clock20 + 0x1C, 0);
    w.frame(3.0f);
    mission_test::play_on_with_reminders(w, 3.5f, 9.0f, {0x219, 0x21A, 0x21B, 0x21C});
}

// Section 21: labels 4, 5 and 6 down win; the builder (label 18) or the variant's task unit lose.
void section21(OutcomeWorld& w, bool variant) {
    w.fresh(21);
    w.write_u8(mission_area::variant, variant ? 1 : 0);
    w.constants(0x801FD158, 0x801FD23C, 0.0f);
    w.write_f32(0x801FD168, 1.0e6f); // wave times
    w.team(1, 0, 100, 0, 10);
    w.team(2, 0, 100, 0, 10);
    uint32_t k = 1;
    for (uint16_t l : {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 18, 19, 22, 23, 26}) {
        w.put(k, l, 1, 3000.0f + 1000.0f * static_cast<float>(k + 1), 0);
        ++k;
    }
    w.set_player(w.put(40, 0, 1, -5000.0f, 0));
    w.create_mission();
    w.frame(1.0f);
}
// The variant: label 4 down sends the task unit; labels 5 and 6 (539 queued); then the task unit lost.
void s21_variant_win_then(OutcomeWorld& w, Then then) {
    section21(w, true);
    w.destroy(w.labelled[4]);
    w.frame(2.0f);
    const uint32_t task = w.field(0x424);
    w.destroy(w.labelled[5]);
    w.destroy(w.labelled[6]);
    w.frame(3.0f);
    second(w, then, [&] { w.destroy(resolved(task)); });
    finish(w, 4.0f);
}
void s21_variant_win(OutcomeWorld& w) { s21_variant_win_then(w, Then::other); }
void s21_win_gone(OutcomeWorld& w) { s21_variant_win_then(w, Then::gone); }
// The builder lost (541, 542 queued), or the label-4 unit past the waypoint
// at path 16 (538, 540 queued); then labels 4, 5 and 6.
void s21_loss_then_win(OutcomeWorld& w, bool path16) {
    section21(w, false);
    if (path16) {
        w.set_field(0x100, 1); // the waypoint passed
        w.write_f32(0x801FD23C, 100.0f);
        w.path_distance[{16, 0}] = 5.0f;
    } else {
        w.destroy(w.labelled[18]);
    }
    w.frame(2.0f);
    for (uint16_t l : {4, 5, 6}) w.destroy(w.labelled[l]);
    finish(w, 3.0f);
}
void s21_loss_first(OutcomeWorld& w) { s21_loss_then_win(w, false); }
void s21_path16_first(OutcomeWorld& w) { s21_loss_then_win(w, true); }

// Section 22: the convoy (labels 23 to 25) to the destination (label 28).
void section22(OutcomeWorld& w) {
    w.fresh(22);
    w.next_slot = 40;
    w.constants(0x801FD158, 0x801FD228, 0.0f);
    w.write_f32(0x801FD160, 1.0e9f); // pair
    w.write_f32(0x801FD164, 1.0e9f); // highlight
    w.write_f32(0x801FD168, 1.0e9f); // wave 1
    w.write_f32(0x8011F210, 3.0e6f);
    w.write_f32(0x8011F214, 3.0e6f);
    for (uint32_t i = 0; i < 3; ++i) w.write_f32(0x801FD1C4 + 4 * i, 10.0f); // the player near a unit
    for (uint32_t i = 0; i < 3; ++i) w.write_f32(0x801FD220 + 4 * i, 100.0f); // arrival
    uint32_t k = 1;
    for (uint16_t l : {28, 2, 3, 4, 5, 6, 7, 18, 23, 24, 25, 17, 11, 12, 13, 14, 15, 16}) {
        w.put(k, l, 1, 1000.0f * static_cast<float>(k), 0);
        ++k;
    }
    w.set_player(w.put(30, 0, 1, -50000.0f, 0));
    w.create_mission();
    w.frame(1.0f);
}
void s22_arrive(OutcomeWorld& w, uint16_t label) {
    w.move(w.labelled[label], w.read_f32(w.labelled[28] + GameObj::position), 0);
}
// The convoy home (542 to 544 queued); then unit A lost.
void s22_win_then(OutcomeWorld& w, Then then) {
    section22(w);
    for (uint16_t l : {23, 24, 25}) s22_arrive(w, l);
    w.frame(2.0f);
    second(w, then, [&] { w.destroy(w.labelled[23]); });
    finish(w, 3.0f);
}
void s22_win(OutcomeWorld& w) { s22_win_then(w, Then::other); }
void s22_win_gone(OutcomeWorld& w) { s22_win_then(w, Then::gone); }
// Unit A arrives and is lost (541 queued); then the other two arrive.
void s22_loss_first(OutcomeWorld& w) {
    section22(w);
    s22_arrive(w, 23);
    w.frame(2.0f);
    w.destroy(w.labelled[23]);
    w.frame(3.0f);
    s22_arrive(w, 24);
    s22_arrive(w, 25);
    finish(w, 4.0f);
}

// Section 23 past its first frame, the time limit `limit` after it.
void section23(OutcomeWorld& w, float limit) {
    w.fresh(23);
    w.next_slot = 40;
    w.constants(0x801FD158, 0x801FD1BC, 0.0f);
    for (uint32_t a : {0x801FD164u, 0x801FD168u, 0x801FD16Cu, 0x801FD170u, 0x801FD174u}) w.write_f32(a, 1.0e9f);
    w.write_f32(0x801FD160, limit);
    w.write_f32(0x801FD194, 100.0f); // the exit
    w.write_f32(0x8011F210, 3.0e6f);
    w.write_f32(0x8011F214, 3.0e6f);
    uint32_t k = 1;
    for (uint16_t l : {4, 0x14, 0x12, 0x15, 0x13, 0x22, 0x11}) {
        w.put(k, l, 1, 1000.0f * static_cast<float>(k), 0);
        ++k;
    }
    w.set_player(w.put(30, 0, 1, -50000.0f, 0));
    w.create_mission();
    w.frame(1.0f);
}
// Label 4 down (phase 2), then the player at the exit.
void s23_exit(OutcomeWorld& w, float t) {
    w.destroy(w.labelled[4]);
    w.frame(t); // phase 2
    w.path_distance[{5, 0}] = 5.0f;
}
// The time limit passes (0x215 queued); then the exit.
void s23_loss_first(OutcomeWorld& w) {
    section23(w, 0.5f);
    w.frame(2.0f); // timed out
    s23_exit(w, 3.0f);
    finish(w, 4.0f);
}
// The player on path 8 before phase 2 (0x217 queued); then the exit.
void s23_path8_first(OutcomeWorld& w) {
    section23(w, 1.0e6f);
    w.write_f32(0x801FD19C, 100.0f);
    w.path_distance[{8, 0}] = 5.0f;
    w.frame(2.0f);
    s23_exit(w, 3.0f);
    finish(w, 4.0f);
}
// The exit (0x214 queued); then the player's object gone.
void s23_win_gone(OutcomeWorld& w) {
    section23(w, 1.0e6f);
    s23_exit(w, 2.0f);
    w.frame(3.0f);
    w.set_player(0);
    finish(w, 4.0f);
}

// Section 24: five convoy units on their way to the arrival point; none when the play lost its way.
std::array<uint32_t, 5> section24(OutcomeWorld& w) {
    w.fresh(24);
    w.route_distances();
    w.next_slot = 40;
    w.constants(0x801FD158, 0x801FD1AC, 0.0f);
    for (uint32_t a : {0x801FD158u, 0x801FD16Cu, 0x801FD170u, 0x801FD184u, 0x801FD17Cu, 0x801FD188u, 0x801FD18Cu,
                       0x801FD1A0u})
        w.write_f32(a, 1.0e9f);
    w.write_f32(0x8011F210, 3.0e6f);
    w.write_f32(0x801FD1A8, 100.0f); // arrival radius
    w.write_f32(0x801FD1A4, 2.0f);   // loss delay
    w.write_f32(0x801FD1AC, 5.0f);   // win delay
    w.team(1, 0, 1000, 0, 100);
    w.team(2, 0, 1000, 0, 100);
    w.put(1, 2, 1, 1000.0f, 0);
    w.set_player(w.put(30, 0, 1, -50000.0f, 0));
    w.make_path(7, {{8000.0f, 0.0f}}); // the arrival point
    w.create_mission();
    for (float t = 1.0f; t < 7.0f; t += 1.0f) w.frame(t); // five convoy units, one a frame
    std::array<uint32_t, 5> convoy{};
    for (uint32_t i = 0; i < 5; ++i) convoy[i] = resolved(w.field(0x16C + 4 * i));
    for (uint32_t g : convoy)
        if (g == 0) {
            ADD_FAILURE() << "a convoy unit missing";
            return {};
        }
    return convoy;
}
// Four arrive, which wins at once; then one of them destroyed.
void s24_win_first(OutcomeWorld& w) {
    const auto convoy = section24(w);
    if (convoy[0] == 0) return;
    for (uint32_t i : {0u, 1u, 3u, 4u}) w.move(convoy[i], 8000.0f, 10.0f);
    w.frame(7.0f); // won, ending at 12
    w.reached();
    w.destroy(convoy[0]);
    w.frame(8.0f);
    w.frame(9.0f);
    w.frame(10.0f);
}
// A convoy unit lost (0x214 queued); then four arrive, which would win at once.
void s24_loss_first(OutcomeWorld& w) {
    const auto convoy = section24(w);
    if (convoy[0] == 0) return;
    w.move(convoy[0], 8000.0f, 10.0f); // one arrives, then is lost
    w.frame(7.0f);
    w.destroy(convoy[0]);
    w.frame(8.0f);
    for (uint32_t i : {1u, 2u, 3u}) w.move(convoy[i], 8000.0f, 10.0f);
    finish(w, 9.0f);
}
// A convoy unit lost (0x214 queued); then the other four, one a frame.
void s24_losses(OutcomeWorld& w) {
    const auto convoy = section24(w);
    if (convoy[0] == 0) return;
    w.destroy(convoy[0]);
    w.frame(7.0f);
    uint32_t next = 1;
    mission_test::play_on_with_reminders(w, 7.5f, 12.0f, {0x214}, [&] {
        if (next < convoy.size()) w.destroy(convoy[next++]);
    });
}

// Section 25's variant: three waves, then the strike leader.
uint32_t section25(OutcomeWorld& w) {
    w.fresh(25);
    w.write_u8(mission_area::variant, 1);
    w.next_slot = 40;
    w.constants(0x801FD158, 0x801FD1A8, 0.0f);
    for (uint32_t a : {0x801FD158u, 0x801FD15Cu, 0x801FD16Cu, 0x801FD180u, 0x801FD190u}) w.write_f32(a, 1.0e9f);
    w.write_f32(0x801FD170, 1.0f); // the attack after the opening
    w.write_f32(0x801FD168, 2.0f); // the strike group
    w.write_f32(0x801FD194, 1.0f); // the waves
    w.write_f32(0x801FD198, 1.0f);
    w.write_f32(0x801FD178, 6.0f); // loss delay
    w.write_f32(0x801FD1A4, 5.0f); // win delay
    w.write_f32(0x8011F214, 3.0e6f);
    w.team(1, 0, 1000, 0, 100);
    w.team(2, 0, 1000, 0, 100);
    uint32_t k = 1;
    for (uint16_t l : {3, 4, 5, 13, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26, 27}) {
        const uint32_t g = w.put(k, l, 1, 100.0f * static_cast<float>(k), 7.0f * static_cast<float>(k));
        w.write_f32(g + GameObj::position + 4, 0.5f * static_cast<float>(k));
        ++k;
    }
    w.set_player(w.put(30, 0, 1, -50000.0f, 0));
    w.create_mission();
    w.frame(1.0f);
    w.messages_shown();
    w.cinematic_over = true; // the opening skipped
    w.frame(1.25f);
    w.cinematic_over = false;
    const uint32_t constructor = resolved(w.created(0x179, 60));
    w.frame(2.5f); // the attack: a class-0x7D unit
    w.frame(3.5f); // the strike group
    if (resolved(w.field(0x120)) == 0) {
        ADD_FAILURE() << "no strike group";
        return constructor;
    }
    w.kill(resolved(w.field(0x120)));
    w.frame(4.0f);
    for (float t : {5.5f, 6.75f, 8.0f}) w.frame(t); // three waves
    return constructor;
}
// The strike leader destroyed; nothing when the play did not get that far.
bool strike_leader_down(OutcomeWorld& w) {
    const uint32_t g = resolved(w.field(0x128));
    if (g == 0) {
        ADD_FAILURE() << "no strike leader";
        return false;
    }
    w.kill(g);
    return true;
}
// The strike leader destroyed (537 queued); then the constructor lost.
void s25_win_then(OutcomeWorld& w, Then then) {
    const uint32_t constructor = section25(w);
    if (!strike_leader_down(w)) return;
    w.frame(8.5f);
    second(w, then, [&] { w.destroy(constructor); });
    finish(w, 9.0f);
}
void s25_win(OutcomeWorld& w) { s25_win_then(w, Then::other); }
// The strike leader destroyed (537 queued) while the waves come every second.
void s25_win_waves(OutcomeWorld& w) {
    section25(w);
    if (!strike_leader_down(w)) return;
    w.frame(8.5f);
    mission_test::play_on_with_reminders(w, 9.0f, 16.0f, {534});
}
void s25_win_gone(OutcomeWorld& w) { s25_win_then(w, Then::gone); }
// Label 5 lost (536 queued); then the strike leader.
void s25_loss_first(OutcomeWorld& w) {
    section25(w);
    w.destroy(w.labelled[5]);
    w.frame(8.5f);
    if (!strike_leader_down(w)) return;
    finish(w, 9.0f);
}

// Section 26: its labelled units placed, past the first frame.
void section26(OutcomeWorld& w) {
    w.fresh(26);
    w.next_slot = 40;
    w.constants(0x801FD158, 0x801FD1C8, 0.0f);
    for (uint32_t a : {0x801FD158u, 0x801FD15Cu, 0x801FD170u, 0x801FD1C8u}) w.write_f32(a, 1.0e9f);
    for (uint32_t i = 0; i < 4; ++i) { // ambush delays large
        w.write_f32(0x801FD188 + 12 * i, 1.0e9f);
        w.write_f32(0x801FD18C + 12 * i, 1.0e9f);
    }
    w.write_f32(0x801FD1C0, 5.0f); // loss delay
    w.write_f32(0x8011F210, 3.0e6f);
    w.write_f32(0x8011F214, 3.0e6f);
    w.team(1, 0, 1000, 0, 100);
    uint32_t k = 1;
    for (uint16_t l : {7, 8, 9, 17, 18, 25, 27, 28, 29, 30, 31, 32, 33}) {
        w.put(k, l, 1, 1000.0f * static_cast<float>(k), 0);
        ++k;
    }
    w.set_player(w.put(30, 0, 1, -50000.0f, 0));
    w.create_mission();
    w.frame(1.0f);
}
// Label 32 destroyed (538 queued); then the player's object gone.
void s26_win_gone(OutcomeWorld& w) {
    section26(w);
    w.messages_shown();
    w.destroy(w.labelled[32]);
    w.frame(2.0f);
    w.set_player(0);
    finish(w, 3.0f);
}
// Label 7 lost; label 32 destroyed within the loss delay.
void s26_loss_first(OutcomeWorld& w) {
    section26(w);
    w.destroy(w.labelled[7]);
    w.frame(2.0f); // lost, ending at 7
    w.reached();
    w.destroy(w.labelled[32]);
    w.frame(3.0f);
    w.frame(4.0f);
}

// Sections 27 and 28: their labelled units in a row far from the player,
// past the first frame; the label-61 (27) or label-62 (28) unit destroyed wins.
void far_labels(OutcomeWorld& w, uint32_t section, std::initializer_list<uint16_t> labels) {
    w.fresh(section);
    w.next_slot = 40;
    w.team(1, 0, 100, 0, 20);
    w.team(2, 0, 100, 0, 100);
    uint32_t k = 1;
    for (uint16_t l : labels) {
        w.put(k, l, 1, 50000.0f + 10000.0f * static_cast<float>(k), 0);
        ++k;
    }
    w.set_player(w.put(30, 0, 1, -50000.0f, 0));
}
// The winning unit destroyed; then the player's object gone.
void win_then_gone(OutcomeWorld& w, uint16_t winning) {
    w.create_mission();
    w.frame(1.0f);
    w.messages_shown();
    w.destroy(w.labelled[winning]);
    w.frame(2.0f);
    w.set_player(0);
    finish(w, 3.0f);
}
void s27_win_gone(OutcomeWorld& w) {
    far_labels(w, 27, {34, 61, 35, 15, 8, 13, 52, 12, 20, 24, 58, 22, 23, 51, 9, 60, 10, 4, 63, 62, 64, 65, 67});
    w.constants(0x801FD158, 0x801FD2D8, 1.0e6f);
    w.write_f32(0x801FD2D0, 3.0f); // the win's delay
    win_then_gone(w, 61);
}
void s28_win_gone(OutcomeWorld& w) {
    far_labels(w, 28, {61, 62, 20, 21, 5, 12, 9, 4, 53, 22, 52, 47, 8, 51, 60, 56, 57, 58, 59, 2, 55, 54});
    w.constants(0x801FD160, 0x801FD218, 1.0e6f);
    win_then_gone(w, 62);
}

// Section 29: the escort to phase 8.
struct Escort {
    uint32_t lead, second, follower;
};
Escort section29(OutcomeWorld& w) {
    w.fresh(29);
    uint32_t i = 0;
    for (uint32_t a = 0x801FD158; a <= 0x801FD1C8; a += 4) w.write_f32(a, 1.0f + static_cast<float>(i++));
    w.write_f32(0x801FD244, 1.0f);
    w.write_f32(0x801FD268, 1.0f);
    w.write_f32(0x801FD180, 1000.0f);
    w.write_f32(0x801FD18C, 2000.0f);
    w.write_f32(0x801FD1AC, 3000.0f);
    w.write_f32(0x801FD19C, 100.0f); // squared distance
    w.write_f32(0x801FD1C8, 50.0f);
    w.write_f32(0x801FD26C, 60.0f);
    w.write_u32(0x801C0360, 0); // the radar page
    Escort e{w.put(1, 2, 1, 0.0f, 0.0f), w.put(2, 3, 1, 500.0f, 0.0f), w.put(3, 4, 1, 900.0f, 0.0f)};
    w.set_player(w.put(4, 0, 1, -100.0f, 0.0f));
    w.create_mission();
    w.frame(1.0f);
    w.frame(1.0f + w.read_f32(0x801FD184) + 0.5f); // phase 3
    w.write_u32(e.lead + 0x100, 1);                 // the lead's state word: phase 5
    w.frame(16.0f);
    w.write_u32(e.lead + 0x100, 2); // phase 6
    w.frame(17.0f);
    w.move(e.second, 0.0f, 0.0f); // the second unit at the lead: phases 7 and 8
    w.frame(18.0f);
    return e;
}
// The escort begins; the follower gone (0x21B queued); then the lead lost.
void s29_win_then(OutcomeWorld& w, Then then) {
    const Escort e = section29(w);
    w.write_u32(e.lead + GameObj::current_command, 3); // the lead on its way: the escort
    w.frame(19.0f);
    w.destroy(e.follower);
    w.frame(20.0f);
    second(w, then, [&] { w.kill(e.lead); });
    finish(w, 21.0f);
}
void s29_win(OutcomeWorld& w) { s29_win_then(w, Then::other); }
// The same while the phase-8 reminder comes every frame (its next time the
// deadline, which has passed).
void s29_win_reminded(OutcomeWorld& w) {
    const Escort e = section29(w);
    w.write_f32(0x801FD180, 0.0f);
    w.write_f32(0x801FD1AC, 0.0f);
    w.write_u32(e.lead + GameObj::current_command, 3);
    w.frame(19.0f);
    w.destroy(e.follower);
    w.frame(20.0f);
    mission_test::play_on_with_reminders(w, 20.5f, 26.0f, {0x219});
}
void s29_win_gone(OutcomeWorld& w) { s29_win_then(w, Then::gone); }
// The follower lost before the lead sets out: the decision meets the loss
// (0x21A), and then, in the same frame, the follower's absence the win.
void s29_loss_first(OutcomeWorld& w) {
    const Escort e = section29(w);
    w.destroy(e.follower);
    w.write_u32(e.lead + GameObj::current_command, 3);
    finish(w, 19.0f);
}

// Section 30 to its attacker, which goes for the class-0x72 unit (returned).
uint32_t section30(OutcomeWorld& w) {
    w.fresh(30);
    uint32_t i = 0;
    for (uint32_t a = 0x801FD158; a <= 0x801FD174; a += 4) w.write_f32(a, 1.0f + static_cast<float>(i++));
    w.write_f32(0x801FD158, 100.0f); // squared distance
    w.write_f32(0x801FD160, 5000.0f);
    w.write_f32(0x801FD174, 40.0f);
    w.write_f32(0x801FD1F0, 41.0f);
    w.team(1, 0, 100, 0, 10);
    w.make_path(1, {{0.0f, 0.0f}, {10.0f, 10.0f}});
    w.put(1, 3, 1, 0.0f, 0.0f);
    w.put(2, 4, 1, 500.0f, 0.0f);
    w.set_player(w.put(3, 0, 1, -100.0f, 0.0f));
    const uint32_t m = w.create_mission();
    w.frame(1.0f);
    MissionWorld::ObjectSpec s;
    s.serial = 0x330;
    s.class_id = 0x72;
    const uint32_t unit72 = w.object(30, s);
    w.tell_created(unit72);
    for (uint32_t off : {0x68u, 0x6Cu, 0x70u, 0x74u, 0x78u, 0x7Cu}) w.write_u32(m + off, 1); // the first objective done
    w.frame(2.0f);                                                                           // the attacker
    return unit72;
}
void s30_attacker_down(OutcomeWorld& w) {
    const uint32_t attacker = resolved(w.field(0x114));
    if (MissionWorld::present(attacker)) w.kill(attacker);
}
// The class-0x72 unit lost after the attacker came (0x21E queued); then the attacker dies.
void s30_loss_first(OutcomeWorld& w) {
    w.kill(section30(w));
    w.frame(3.0f);
    s30_attacker_down(w);
    finish(w, 4.0f);
}
// The attacker down (0x21F, 0x21B, 0x220 queued); then the class-0x72 unit
// lost, the guided unit (label 3) lost, or the player's object gone.
enum class After30 { unit72, guided, gone };
void s30_win_then(OutcomeWorld& w, After30 then) {
    const uint32_t unit72 = section30(w);
    s30_attacker_down(w);
    w.frame(3.0f);
    if (then == After30::unit72) w.kill(unit72);
    else if (then == After30::guided) w.destroy(w.labelled[3]);
    else w.set_player(0);
    finish(w, 4.0f);
}
void s30_win_unit72(OutcomeWorld& w) { s30_win_then(w, After30::unit72); }
void s30_win_guided(OutcomeWorld& w) { s30_win_then(w, After30::guided); }
void s30_win_gone(OutcomeWorld& w) { s30_win_then(w, After30::gone); }

// Section 31 at its fourth step: the objective units (labels 5 and 6) may be
// destroyed for the win (0x21E, 0x222 queued).
void section31(OutcomeWorld& w) {
    w.fresh(31);
    float v = 1.0f;
    for (uint32_t a = 0x801FD158; a <= 0x801FD17C; a += 4, v += 1.0f) w.write_f32(a, v);
    w.write_f32(0x801FD15C, 1000.0f); // the 0x217 reminder's next time
    w.write_f32(0x801FD174, 50.0f);
    w.team(1, 0, 100, 0, 10);
    const struct {
        uint16_t label;
        int32_t team;
        float x;
    } units[] = {{1, 1, 0.0f}, {5, 2, 1000.0f}, {6, 2, 2000.0f}, {4, 1, 100.0f}, {7, 2, 3000.0f}};
    uint32_t k = 1;
    for (const auto& u : units) w.put(k++, u.label, u.team, u.x, 0.0f);
    w.set_player(w.put(k, 0, 1, -100.0f, 0.0f));
    w.create_mission();
    w.frame(1.0f);
    for (uint32_t off : {0x40u, 0x44u, 0x54u, 0x58u, 0x80u}) w.set_field(off, 1);
    w.messages_shown();
}
void s31_targets(OutcomeWorld& w) {
    w.destroy(w.labelled[5]);
    w.destroy(w.labelled[6]);
}
// The objective units down; then the player's object gone.
void s31_win_gone(OutcomeWorld& w) {
    section31(w);
    s31_targets(w);
    w.frame(2.0f);
    w.set_player(0);
    finish(w, 3.0f);
}
// The objective units down while the practice reminder 0x217 comes every frame.
void s31_win_reminded(OutcomeWorld& w) {
    section31(w);
    w.write_f32(0x801FD15C, 0.0f);
    w.set_field(0xF4, 0); // the reminder due
    s31_targets(w);
    w.frame(2.0f);
    mission_test::play_on_with_reminders(w, 2.5f, 8.0f, {0x217});
}

// Section 32: past the opening, the carrier's run to the destination and the second unit's.
struct Run32 {
    uint32_t builder, second;
};
Run32 section32(OutcomeWorld& w) {
    w.fresh(32);
    uint32_t i = 0;
    for (uint32_t a = 0x801FD158; a <= 0x801FD1B0; a += 4) w.write_f32(a, 1.0f + static_cast<float>(i++));
    w.write_f32(0x801FD158, 77.0f);
    w.write_f32(0x801FD15C, 500.0f); // carrier deadline delay
    for (uint32_t a : {0x801FD174u, 0x801FD178u, 0x801FD184u, 0x801FD19Cu}) w.write_f32(a, 100.0f);
    w.write_f32(0x801FD1A0, 300.0f);
    w.write_f32(0x801FD1AC, 1.0e6f);
    w.write_f32(0x801FD198, 2.0e6f);
    w.write_f32(0x801FD1B0, 1.0e6f);
    w.write_u8(0x8006A1D0, 0);
    w.team(1, 0, 100, 0, 10);
    for (uint16_t p = 1; p <= 10; ++p) w.make_path(p, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    Run32 r{};
    r.builder = w.put(1, 6, 1, -5000.0f, 0.0f);
    w.put(2, 4, 2, 1000.0f, 0.0f);
    w.put(3, 5, 2, 2000.0f, 0.0f);
    w.put(4, 0xB, 1, 3000.0f, 0.0f);
    w.put(5, 8, 2, 0.0f, 5000.0f);
    w.put(6, 0x11, 2, 0.0f, 6000.0f);
    w.put(7, 0x17, 2, 0.0f, 7000.0f);
    w.put(8, 7, 2, 0.0f, 8000.0f);
    w.set_player(w.put(9, 0, 1, -100.0f, 0.0f));
    const uint32_t m = w.create_mission();
    w.frame(1.0f);
    w.cinematic_over = true; // the opening skipped
    w.frame(1.25f);
    w.frame(1.5f);
    w.cinematic_over = false;
    MissionWorld::ObjectSpec s;
    s.serial = 0x320;
    s.class_id = 0x72;
    s.x = 1000.0f;
    s.z = 50.0f;
    const uint32_t carrier = w.object(20, s);
    w.tell_created(carrier);
    w.frame(2.0f); // near trigger 1: the first attacker
    w.move(carrier, 2000.0f, 50.0f);
    w.frame(3.0f); // near trigger 2: the repeating ones
    w.write_f32(carrier + 0x160, 1.0f);
    w.frame(4.0f); // loaded: sent
    w.move(carrier, 3000.0f, 50.0f);
    w.frame(5.0f); // arrived: the second unit
    w.write_f32(m + 0x11C, 1.0e9f);
    w.write_f32(m + 0x104, 1.0e9f);
    r.second = resolved(w.field(0x16C));
    return r;
}
// The second unit at the destination (0x21B queued); then the builder lost.
void s32_win_then(OutcomeWorld& w, Then then) {
    const Run32 r = section32(w);
    w.move(r.second, 3000.0f, 90.0f);
    w.frame(6.0f);
    second(w, then, [&] { w.kill(r.builder); });
    finish(w, 7.0f);
}
void s32_win(OutcomeWorld& w) { s32_win_then(w, Then::other); }
void s32_win_gone(OutcomeWorld& w) { s32_win_then(w, Then::gone); }
// The builder lost (0x216 queued); then the second unit at the destination.
void s32_loss_first(OutcomeWorld& w) {
    const Run32 r = section32(w);
    w.kill(r.builder);
    w.frame(6.0f);
    w.move(r.second, 3000.0f, 90.0f);
    finish(w, 7.0f);
}

// Section 35 into its final phase (stage E, the start units gone, the
// cinematic skipped); the final group destroyed starts the win's delay (to 12).
void section35(OutcomeWorld& w, bool byte) {
    w.fresh(35);
    w.write_u8(mission_area::variant, byte ? 1 : 0);
    for (uint32_t i = 0; i < 9; ++i) w.write_f32(0x801FD15C + 4 * i, 100.0f + static_cast<float>(i));
    w.write_f32(0x801FD184, 0.5f);
    w.write_f32(0x801FD188, 0.25f);
    w.write_f32(0x801FD18C, 10.0f);
    for (uint32_t i = 0; i < 8; ++i) w.write_f32(0x801FD190 + 4 * i, 200.0f + 10.0f * static_cast<float>(i));
    w.write_f32(0x801FD1B0, 5.0f);
    w.write_f32(0x801FD1B8, 6.0f);
    w.write_f32(0x801FD1BC, 7.0f);
    w.write_f32(0x801FD1C0, 10000.0f);
    w.write_f32(0x801FD1CC, 8.0f);
    w.write_f32(0x801FD1D0, 9.0f); // the win's delay
    uint32_t k = 1;
    for (uint16_t l : {2, 3, 4, 5, 6, 7, 8, 9}) {
        w.put(k, l, 1, 100.0f * static_cast<float>(k + 1), 0.0f);
        ++k;
    }
    w.put(k++, 23, 1, 0.0f, 10.0f);
    w.set_player(w.put(k++, 0, 1, 0.0f, 0.0f));
    for (uint16_t p = 1; p <= 27; ++p) w.make_path(p, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    w.team(1, 0, 100, 0, 10);
    w.team(2, 0, 100, 0, 10);
    const uint32_t m = w.create_mission();
    w.created(0x96, 40); // the base
    w.created(0x11, 41);
    w.frame(1.0f);
    for (uint32_t off : {0x4Cu, 0x50u, 0x94u, 0x8Cu, 0x90u, 0x58u, 0x5Cu, 0x64u}) w.write_u32(m + off, 1);
    w.write_f32(m + 0x21C, 1.0e9f);
    w.destroy(resolved(w.field(0x2DC)));
    w.destroy(resolved(w.field(0x2E0)));
    w.cinematic_over = true;
    w.frame(2.0f);
    w.cinematic_over = false;
    w.messages_shown();
}
void s35_group(OutcomeWorld& w) {
    for (uint32_t off : {0x320u, 0x324u, 0x328u, 0x330u, 0x32Cu}) w.destroy(resolved(w.field(off)));
}
// The final group destroyed (with the byte: after the director's class-0x1B8
// unit came): the win's delay runs, `during` it happens, and the win comes at 12.5.
void s35_delay_then(OutcomeWorld& w, const std::function<void()>& during) {
    s35_group(w);
    w.frame(3.0f);
    during();
    w.frame(4.0f);
    w.frame(12.5f);
    w.reached();
    w.frame(13.0f);
}
void s35_win_factory(OutcomeWorld& w) {
    section35(w, false);
    s35_delay_then(w, [&] { w.destroy(w.labelled[23]); });
}
void s35_win_director(OutcomeWorld& w) {
    section35(w, true);
    const uint32_t second_unit = resolved(w.created(0x1B8, 42));
    w.frame(2.25f);
    s35_delay_then(w, [&] { w.destroy(second_unit); });
}
void s35_win_gone(OutcomeWorld& w) {
    section35(w, false);
    s35_delay_then(w, [&] { w.set_player(0); });
}
// The recorded unit lost in the win's delay: the win waits for a new one, so
// the player's object gone then loses.
void s35_base_lost_then_gone(OutcomeWorld& w) {
    section35(w, false);
    s35_group(w);
    w.frame(3.0f);
    w.destroy(resolved(w.field(0x2C4)));
    w.frame(4.0f);
    w.set_player(0);
    w.frame(5.0f); // lost
    w.reached();
    w.frame(12.5f);
    w.frame(13.0f);
}

const OutcomeCase cases[] = {
    {17, "variant: 75 scrap, then label 30 lost", true, 332, s17_variant_win},
    {17, "75 scrap, then label 13 lost", true, 332, s17_base_win},
    {17, "variant: 75 scrap, then the player's object gone", true, 332, s17_win_gone},
    {17, "label 13 lost, then 75 scrap", false, 331, s17_loss_first},
    {17, "75 scrap while the label-18 reminder and the opening shot come again", true, 332, s17_win_reminded},
    {18, "variant: both targets down, then label 12 lost", true, 336, s18_win_label12},
    {18, "variant: both targets down, then the clock out", true, 336, s18_win_clock},
    {18, "variant: label 13 lost, then both targets down", false, 335, s18_loss_first},
    {18, "variant: both targets down, then the player's object gone", true, 336, s18_win_gone},
    {18, "variant: both targets down while the waves come every frame", true, 336, s18_win_waves},
    {19, "variant: labels 20 to 22 down, then label 10 lost", true, 340, s19_variant_win},
    {19, "labels 20 to 22 down, then label 2 lost", true, 340, s19_base_win},
    {19, "labels 20 to 22 down, then the player's object gone", true, 340, s19_win_gone},
    {19, "label 2 lost, then labels 20 to 22 down", false, 339, s19_loss_first},
    {20, "home, then the home unit lost", true, 0x159, s20_win_first},
    {20, "the countdown out away from home, then home", false, 0x157, s20_loss_first},
    {20, "home, then the player's object gone", true, 0x159, s20_win_gone},
    {20, "the countdown out away from home while the four reminders come every frame", false, 0x157,
     s20_loss_reminded},
    {21, "variant: labels 4 to 6 down, then the task unit lost", true, 398, s21_variant_win},
    {21, "the builder lost, then labels 4 to 6 down", false, 397, s21_loss_first},
    {21, "past the waypoint at path 16, then labels 4 to 6 down", false, 396, s21_path16_first},
    {21, "variant: labels 4 to 6 down, then the player's object gone", true, 398, s21_win_gone},
    {22, "the convoy home, then unit A lost", true, 401, s22_win},
    {22, "the convoy home, then the player's object gone", true, 401, s22_win_gone},
    {22, "unit A lost, then the convoy home", false, 400, s22_loss_first},
    {23, "the time limit, then the exit in phase 2", false, 0x193, s23_loss_first},
    {23, "on path 8 before phase 2, then the exit in phase 2", false, 0x194, s23_path8_first},
    {23, "the exit in phase 2, then the player's object gone", true, 0x195, s23_win_gone},
    {24, "four arrived, then one of them destroyed", true, 0x198, s24_win_first},
    {24, "a convoy unit lost, then four arrived", false, 0x197, s24_loss_first},
    {24, "a convoy unit lost, then the other four, one a frame", false, 0x197, s24_losses},
    {25, "variant: the strike leader destroyed, then the constructor lost", true, 413, s25_win},
    {25, "variant: the strike leader destroyed, then the player's object gone", true, 413, s25_win_gone},
    {25, "variant: the strike leader destroyed while the waves go on every second", true, 413, s25_win_waves},
    {25, "variant: label 5 lost, then the strike leader destroyed", false, 411, s25_loss_first},
    {26, "label 32 destroyed, then the player's object gone", true, 416, s26_win_gone},
    {26, "label 7 lost, then label 32 destroyed", false, 415, s26_loss_first},
    {27, "label 61 destroyed, then the player's object gone", true, 420, s27_win_gone},
    {28, "label 62 destroyed, then the player's object gone", true, 422, s28_win_gone},
    {29, "the follower gone, then the lead lost", true, 0x1BB, s29_win},
    {29, "the follower gone, then the player's object gone", true, 0x1BB, s29_win_gone},
    {29, "the follower gone while the phase-8 reminder comes every frame", true, 0x1BB, s29_win_reminded},
    {29, "the follower lost before the lead sets out", false, 0x1BA, s29_loss_first},
    {30, "the class-0x72 unit lost, then the attacker", false, 0x1BD, s30_loss_first},
    {30, "the attacker down, then the class-0x72 unit lost", true, 0x1BF, s30_win_unit72},
    {30, "the attacker down, then the guided unit lost", true, 0x1BF, s30_win_guided},
    {30, "the attacker down, then the player's object gone", true, 0x1BF, s30_win_gone},
    {31, "the objective units down, then the player's object gone", true, 0x1C2, s31_win_gone},
    {31, "the objective units down while the practice reminder comes every frame", true, 0x1C2, s31_win_reminded},
    {32, "the second unit at the destination, then the builder lost", true, 0xFB, s32_win},
    {32, "the second unit at the destination, then the player's object gone", true, 0xFB, s32_win_gone},
    {32, "the builder lost, then the second unit at the destination", false, 0xF9, s32_loss_first},
    {35, "the final group down, then the label-23 unit lost in the win's delay", true, 0x161, s35_win_factory},
    {35, "with the byte: the final group down, then the director's unit lost", true, 0x161, s35_win_director},
    {35, "the final group down, then the player's object gone in the win's delay", true, 0x161, s35_win_gone},
    {35, "the final group down, the recorded unit lost in the delay, then the player's object gone", false,
     mission::player_gone_message, s35_base_lost_then_gone},
};

// Section 17's label-22 shot, due again whenever the box idles, paced by its
// message. Once the win is met the message is left out: the shot then starts
// no more while one runs, so a long one runs once and its end time stays, and
// a short one ends at its time before the next starts. The win still ends
// the level.
TEST_F(Late, Section17sLabel22ShotStartsNoMoreWhileOneRunsOnceTheWinIsMet) {
    write_u8(Session::demo, 0);
    struct Row {
        bool variant;
        float shot_time; // [0x801FD1AC]
        int starts;      // in the twelve frames after the win
        int ends;
    } rows[] = {{false, 1000.0f, 1, 0}, {true, 1000.0f, 1, 0}, {false, 2.0f, 2, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.variant ? "variant, " : "") << "a shot of " << r.shot_time << " s");
        section17(*this, r.variant);
        write_f32(0x801FD1B0, 0.0f); // due again at once after each start
        write_f32(0x801FD1AC, r.shot_time);
        set_field(0xF8, 0);
        scrap75(*this);
        frame(10.0f); // the win met: 538 waits for the box
        messages_shown();
        message_frames = 3;
        int starts = 0, ends = 0;
        float first_end = 0.0f;
        for (float t = 10.5f; t <= 16.0f; t += 0.5f) {
            clear_log();
            frame(t);
            for (const std::string& line : log) {
                if (line == mission_test::text("cine_start", {})) {
                    EXPECT_EQ(starts, ends) << "a shot started at " << t << " while one ran";
                    ++starts;
                    if (starts == 1) first_end = field_f32(0xF4);
                } else if (line == mission_test::text("cine_end", {})) {
                    ++ends;
                }
            }
            if (starts == 1 && ends == 0) {
                EXPECT_F32_BITS(field_f32(0xF4), first_end) << "at " << t;
            }
        }
        EXPECT_EQ(starts, r.starts);
        EXPECT_EQ(ends, r.ends);
        EXPECT_F32_BITS(first_end, 10.5f + r.shot_time);
        first = mission_test::told(rdram);
        mission_test::expect_first_outcome(rdram, &ctx, first, true, 332);
    }
}

TEST_F(Late, TheFirstOutcomeAPlayerMeetsEndsTheLevel) { play_all(std::begin(cases), std::end(cases)); }

} // namespace
