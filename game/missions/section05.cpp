// Section 5's mission: hold the structure (label 17) against the waves along
// path 6, then, after a cinematic of the enemy's main force, bring the two
// escorts to label 24 and follow them; a closing cinematic with scripted
// destruction ends in the win.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

// Script fields: s32 flags, ObjHandle words and f32 times.
namespace f {
constexpr uint32_t attackers_sent = 0x34, wave1 = 0x3C, wave2 = 0x40, sent_6475 = 0x48, reinforced = 0x50,
                   onward = 0x54, escorts_going = 0x5C, escort_wave = 0x60, initialised = 0x64, defended = 0x6C,
                   escorts_arrived = 0x70, player_arrived = 0x74, retreating = 0x7C, retreat_told = 0x80,
                   structure_lost = 0x88, l14_lost = 0x8C, escort_lost = 0x90, closing_shots = 0x94, won = 0x98,
                   halted1 = 0x9C, halted2 = 0xA0, builder_halted = 0xA4, opened = 0xA8, retargeted = 0xAC,
                   retargeted_328 = 0xB0, failing = 0xB4, cine_started = 0xB8, cine_shot = 0xBC, cine_over = 0xC0,
                   cine_cleared = 0xC4, cine_extra = 0xC8, closing_released = 0xCC, shot_moved = 0xD0,
                   destroy1 = 0xD4, destroy2 = 0xD8, destroy3 = 0xDC, destroy5 = 0xE0, destroy4 = 0xE4,
                   destroy6 = 0xE8, destroy7 = 0xEC, four_defences = 0xF8, closing = 0xF4, reminded1 = 0x100,
                   reminded2 = 0x104, reported = 0x108, messages_read = 0x10C, messages_queued = 0x110;
constexpr uint32_t repair_time = 0x1EC, escort_wave_time = 0x1FC, retreat_time = 0x200, count_time = 0x204,
                   escorts_time = 0x208, wave1_time = 0x20C, wave2_time = 0x210, depart_time = 0x218,
                   win_time = 0x224, reinforce_time = 0x228, cine_end = 0x22C, extra_time = 0x230,
                   shot30_time = 0x234, structure_time = 0x238, step_time = 0x23C, defence_time = 0x240,
                   remind_time = 0x248, move_time = 0x24C;
constexpr uint32_t player = 0x2B4, builder = 0x2B8, l3 = 0x2BC, l13 = 0x2C0, l2 = 0x2C4, l28 = 0x2C8, l29 = 0x2CC;
[[maybe_unused]] constexpr uint32_t c72[] = {0x2D0, 0x2D4, 0x2D8, 0x2DC};
constexpr uint32_t l31 = 0x2E0, l32 = 0x2E4, l30 = 0x2E8, escort1 = 0x2EC, escort2 = 0x2F0, l26 = 0x2F8, l27 = 0x2FC;
constexpr uint32_t w1a = 0x310, w1b = 0x314, w2a = 0x31C, w2b = 0x320, w2c = 0x328;
constexpr uint32_t ew1 = 0x334, ew2 = 0x338, ew3 = 0x33C, late1 = 0x340, late2 = 0x344, late3 = 0x348,
                   late4 = 0x34C, late5 = 0x350;
constexpr uint32_t l6 = 0x358, l4 = 0x35C, l7 = 0x360, l5 = 0x364, l24 = 0x370, structure = 0x378, l14 = 0x37C,
                   l15 = 0x380, l16 = 0x384, r1 = 0x388, r2 = 0x38C, l34 = 0x390, l19 = 0x398, l22 = 0x39C,
                   l23 = 0x3A0, l18 = 0x3A4;
constexpr uint32_t u3a8 = 0x3A8, u3ac = 0x3AC, u3b0 = 0x3B0, u3b4 = 0x3B4, u3b8 = 0x3B8, u3c4 = 0x3C4,
                   u3c8 = 0x3C8, u3cc = 0x3CC, u3d0 = 0x3D0, u3d4 = 0x3D4, u3d8 = 0x3D8, u3dc = 0x3DC, l20 = 0x3E0,
                   u3e4 = 0x3E4;
constexpr uint32_t c7c = 0x3E8; // ten words
constexpr uint32_t shot_height = 0x570, count_a = 0x574, count_b = 0x578, shown = 0x57C, watchdog = 0x580,
                   loss_message = 0x584;
} // namespace f

// Blob constants.
namespace d {
constexpr uint32_t initial = 0x801FD158;
constexpr uint32_t points[] = {0x801FD15C, 0x801FD168, 0x801FD174, 0x801FD180}; // A to D
constexpr uint32_t wave1_on = 0x801FD190, wave2_on = 0x801FD194, count_on = 0x801FD198;
constexpr uint32_t wave1_off = 0x801FD1A0, wave2_off = 0x801FD1A4, count_off = 0x801FD1A8;
constexpr uint32_t repair_first = 0x801FD1AC, defence_first = 0x801FD1B0, repair_period = 0x801FD1B4,
                   builder_near = 0x801FD1B8, retreat27 = 0x801FD1BC, retreat26 = 0x801FD1C0,
                   defence_period = 0x801FD1C4, halt1 = 0x801FD1C8, halt2 = 0x801FD1CC, onward1 = 0x801FD1D0,
                   onward2 = 0x801FD1D4, count_period = 0x801FD1D8, count_radius = 0x801FD1DC;
constexpr uint32_t cine_end = 0x801FD1E0, cine_extra = 0x801FD1E4, escorts_start = 0x801FD1E8,
                   depart = 0x801FD1EC, escort_wave = 0x801FD1F0, escort_near = 0x801FD1F4,
                   player_near = 0x801FD1F8, remind1 = 0x801FD1FC, remind2 = 0x801FD200, remind3 = 0x801FD204,
                   late_below = 0x801FD208, player_at = 0x801FD20C, shot30 = 0x801FD214, release = 0x801FD218,
                   move_first = 0x801FD21C, near_l2 = 0x801FD220, structure_delay = 0x801FD224,
                   move_l2 = 0x801FD228, step3 = 0x801FD22C, move3 = 0x801FD230, near_l13 = 0x801FD234,
                   move_l13 = 0x801FD238, step5 = 0x801FD23C, near_3e4 = 0x801FD240, read_delay = 0x801FD244,
                   won_on = 0x801FD248, won_off = 0x801FD24C, ignored = 0x801FD250, structure_on = 0x801FD254,
                   structure_off = 0x801FD258, structure_held = 0x801FD25C, l14_delay = 0x801FD260,
                   escort_delay = 0x801FD264, l24_delay = 0x801FD268;
} // namespace d

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00, red = 0xFF0000;
constexpr uint32_t builder_wait = 0x10; // the builder's waiting command
constexpr int32_t big_damage = 20000;

struct Label {
    uint32_t label, field;
};
// The reset's order of label searches.
constexpr Label labels[] = {{12, f::builder}, {28, f::l28},  {29, f::l29},  {26, f::l26},  {27, f::l27},
                            {6, f::l6},       {4, f::l4},    {7, f::l7},    {5, f::l5},    {3, f::l3},
                            {17, f::structure}, {14, f::l14}, {15, f::l15}, {16, f::l16},  {24, f::l24},
                            {34, f::l34},     {19, f::l19},  {22, f::l22},  {23, f::l23},  {18, f::l18},
                            {13, f::l13},     {2, f::l2},    {20, f::l20},  {31, f::l31},  {32, f::l32},
                            {30, f::l30}};

// Handle words no label fills.
constexpr uint32_t created_handles[] = {
    f::player, 0x2D0, 0x2D4, 0x2D8, 0x2DC, f::escort1, f::escort2, f::w1a,   f::w1b,   f::w2a,   f::w2b,
    f::w2c,    f::ew1, f::ew2, f::ew3, f::late1,  f::late2,  f::late3, f::late4, f::late5, f::r1,    f::r2,
    f::u3a8,   f::u3ac, f::u3b0, f::u3b4, f::u3b8, f::u3c4, f::u3c8, f::u3cc,  f::u3d0,  f::u3d4,  f::u3d8,
    f::u3dc,   f::u3e4};

// The handler's slots in the order they are tried.
struct Slot {
    uint32_t field, cls;
};
constexpr Slot slots[] = {{0x3E8, 0x7C}, {0x3EC, 0x7C}, {0x3F0, 0x7C}, {0x3F4, 0x7C}, {0x3F8, 0x7C},
                          {0x3FC, 0x7C}, {0x400, 0x7C}, {0x404, 0x7C}, {0x2D0, 0x72}, {0x408, 0x7C},
                          {0x40C, 0x7C}, {0x2D4, 0x72}, {0x2D8, 0x72}, {0x2DC, 0x72}};

struct M : MissionView {


    int32_t count(uint32_t centre, float radius, int32_t team, uint32_t cls) {
        return call_s32(rdram, ctx, ovl1_func_801B2748, {w(centre), radius, team, cls});
    }
    uint32_t message(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    bool box_idle() { return call_u32(rdram, ctx, ovl1_func_801695B0, {}) != 0; }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    void marker(uint32_t off, uint32_t id) { call(rdram, ctx, ovl1_func_801B3A3C, {w(off), id}); }
    void create(uint32_t off, uint32_t cls, uint32_t team, uint32_t path) {
        set(off, call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path}));
    }
    void order2(uint32_t off, uint32_t prio) { call(rdram, ctx, ovl1_func_801B3248, {w(off), prio}); }
    void order3(uint32_t off, uint32_t path) { call(rdram, ctx, ovl1_func_801B348C, {w(off), path, 1u}); }
    void order3c(uint32_t off, uint32_t path) { call(rdram, ctx, ovl1_func_801B30C0, {w(off), path, 1u}); }
    void order3_to(uint32_t off, uint32_t target, uint32_t prio) {
        call(rdram, ctx, ovl1_func_801B3408, {w(off), w(target), prio});
    }
    void remove(uint32_t off) { call(rdram, ctx, ovl1_func_801B3EB8, {w(off)}); }
    void damage(uint32_t off, int32_t amount) {
        if (alive(off)) call(rdram, ctx, ovl1_func_801B2890, {w(off), amount});
    }
    void shot(uint32_t path, uint32_t height, uint32_t speed, uint32_t target) {
        call(rdram, ctx, ovl1_func_801B2C18, {path, height, speed, target});
    }
    void lose(uint32_t id, uint32_t delay) { call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, delay), id}); }
    // A virtual slot of the object a field names, when it resolves.
    void poke(uint32_t off, uint32_t slot, uint32_t v) {
        const uint32_t g = resolve(w(off));
        if (g != 0) obj_virtual(rdram, ctx, g, slot, {v});
    }

    void defence();
    void builder_work();
    void escort();
    void finale();
    void endings();
};

// Steps 1 to 18.
void M::defence() {
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));

    if (w(f::initialised) == 0) {
        call(rdram, ctx, ovl1_func_801B3638, {1u, 8u});
        call(rdram, ctx, ovl1_func_801B3710, {1u, 10u});
        highlight(f::structure);
        marker(f::structure, 306);
        // A level without the structure has no hit points to set.
        const uint32_t g = resolve(w(f::structure));
        if (g != 0) {
            const float x = static_cast<float>(ld_s32(rdram, g + GameObj::hp_max));
            obj_virtual(rdram, ctx, g, mission_obj::slot_poke, {static_cast<uint32_t>(trunc_to_s32(x * 2.0f))});
            obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {static_cast<uint32_t>(trunc_to_s32(x))});
        }
        highlight(f::l14);
        marker(f::l14, 123);
        order3(f::builder, 10);
        clear_objectives();
        objective(358, white);
        const uint32_t b = variant ? d::wave1_on : d::wave1_off;
        const uint32_t c = variant ? d::wave2_on : d::wave2_off;
        const uint32_t dd = variant ? d::count_on : d::count_off;
        later(f::wave1_time, b);
        later(f::wave2_time, c);
        later(f::reinforce_time, c);
        later(f::count_time, dd);
        later(f::repair_time, d::repair_first);
        later(f::defence_time, d::defence_first);
        set(f::initialised, 1);
    }

    // 3. Repairs until the closing destruction.
    if (alive(f::structure) && w(f::destroy1) == 0 && T > t(f::repair_time)) {
        poke(f::structure, mission_obj::slot_hit_points, 50);
        later(f::repair_time, d::repair_period);
    }

    if (w(f::opened) == 0) {
        set(f::shown, message(537));
        set(f::opened, 1);
    }

    // 5. The builder at the start of path 10.
    if (alive(f::builder) &&
        call_f32(rdram, ctx, ovl1_func_801B385C, {o + f::builder, 10u, 0u}) < k(d::builder_near) &&
        w(f::builder_halted) == 0) {
        order2(f::builder, 0);
        set(f::builder_halted, 1);
    }

    if (w(f::attackers_sent) == 0) {
        order4(f::l26, f::structure);
        order4(f::l27, f::structure);
        set(f::attackers_sent, 1);
    }

    // 7. One first attacker lost: the other retreats.
    if (w(f::retreating) == 0) {
        if (!alive(f::l26)) {
            order3c(f::l27, 4);
            later(f::retreat_time, d::retreat27);
            set(f::retreating, 1);
        } else if (!alive(f::l27)) {
            order3c(f::l26, 4);
            later(f::retreat_time, d::retreat26);
            set(f::retreating, 1);
        }
    }

    if (w(f::retreating) != 0 && T > t(f::retreat_time) && w(f::retreat_told) == 0) {
        message(variant ? 545 : 538);
        if (!variant) {
            clear_objectives();
            objective(359, white);
            objective(358, white);
        }
        set(f::retreat_told, 1);
        if (alive(f::builder) && variant) {
            call(rdram, ctx, ovl1_func_8016FD64, {resolve(w(f::builder)), builder_wait});
            set(f::watchdog, 0);
        }
    }

    // 9. Defences near the structure.
    if (w(f::four_defences) == 0 && alive(f::structure) && T > t(f::defence_time)) {
        later(f::defence_time, d::defence_period);
        set(f::count_a, static_cast<uint32_t>(count(f::structure, 200.0f, 1, 0x7C)));
        if (s(f::count_a) >= 4) {
            if (!variant) {
                clear_objectives();
                objective(359, green);
                objective(358, white);
            }
            set(f::four_defences, 1);
        }
    }

    if (variant && w(f::four_defences) == 0 && alive(f::builder) && w(f::retreat_told) != 0) builder_work();

    // 11. First wave.
    if (w(f::wave1) == 0 && T > t(f::wave1_time)) {
        create(f::w1a, 0x17D, 2, 6);
        create(f::w1b, 0x17D, 2, 6);
        order4(f::w1a, f::structure);
        order4(f::w1b, f::structure);
        set(f::wave1, 1);
    }

    if (w(f::retargeted) == 0 && w(f::wave1) != 0) {
        if (alive(f::l26)) order4(f::l26, f::l28);
        if (alive(f::l27)) order4(f::l27, f::l28);
        set(f::retargeted, 1);
    }

    // 13. Second wave.
    if (w(f::wave2) == 0 && T > t(f::wave2_time)) {
        create(f::w2a, 0x175, 2, 6);
        create(f::w2b, 0x195, 2, 6);
        create(f::w2c, 0x17D, 2, 6);
        for (uint32_t target : {f::builder, f::l15, f::l16})
            if (alive(target)) {
                order4(f::w2a, target);
                break;
            }
        order4(f::w2b, f::l14);
        set(f::wave2, 1);
    }

    // 14. With label 28 and 29 both gone, the order goes to the empty handle.
    if (w(f::retargeted_328) == 0 && w(f::wave2) != 0 && alive(f::w2c)) {
        if (alive(f::l28))
            order4(f::w2c, f::l28);
        else if (!alive(f::l29))
            order4(f::w2c, f::l29);
        set(f::retargeted_328, 1);
    }

    // 15. Reinforcements.
    if (w(f::reinforced) == 0 && T > t(f::reinforce_time)) {
        create(f::r1, 0x48, 1, 7);
        create(f::r2, 0x79, 1, 7);
        message(539);
        order3_to(f::r1, f::l14, 0);
        order3_to(f::r2, f::l14, 0);
        set(f::reinforced, 1);
    }

    if (w(f::reinforced) != 0) {
        const struct {
            uint32_t unit, halted, near;
        } halts[] = {{f::r1, f::halted1, d::halt1}, {f::r2, f::halted2, d::halt2}};
        for (const auto& h : halts)
            if (alive(h.unit) && alive(f::l14) && w(h.halted) == 0 && distance(h.unit, f::l14) < k(h.near)) {
                order2(h.unit, 0);
                set(h.halted, 1);
            }
    }

    if (w(f::reinforced) != 0 && w(f::onward) == 0) {
        if (distance(f::r1, f::player) < k(d::onward1)) {
            order3_to(f::r1, f::l14, 0);
            set(f::onward, 1);
        }
        if (w(f::onward) == 0 && distance(f::r2, f::player) < k(d::onward2)) {
            order3_to(f::r2, f::l14, 0);
            set(f::onward, 1);
        }
    }

    // 18. The defence ends once no attackers of the two classes are near the player.
    if (w(f::defended) == 0 && T > t(f::count_time)) {
        later(f::count_time, d::count_period);
        const float radius = k(d::count_radius);
        set(f::count_a, static_cast<uint32_t>(count(f::player, radius, 2, 0x195)));
        set(f::count_b, static_cast<uint32_t>(count(f::player, radius, 2, 0x17D)));
        if (s(f::count_a) == 0 && s(f::count_b) == 0) {
            set(f::shown, message(533));
            set(f::defended, 1);
        }
    }
}

// Step 10, with the flag set: the builder's watchdog and its production.
void M::builder_work() {
    const uint32_t g = resolve(w(f::builder));
    if (g == 0) return;
    if (ld_u32(rdram, g + GameObj::quiet_feedback) == 0) {
        if (ld_s32(rdram, g + GameObj::current_command) != static_cast<int32_t>(builder_wait) &&
            ld_s32(rdram, g + GameObj::pending_command) != static_cast<int32_t>(builder_wait)) {
            if (s(f::watchdog) < 60) {
                set(f::watchdog, w(f::watchdog) + 1);
            } else {
                call(rdram, ctx, ovl1_func_8016FD64, {g, builder_wait});
                set(f::watchdog, 0);
            }
        }
    } else {
        set(f::watchdog, 0);
    }
    if (obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 0) return;
    const bool busy = (ld_u32(rdram, g + GameObj::set_up) == 0 ||
                       obj_virtual(rdram, ctx, g, mission_obj::slot_state) == 1) &&
                      ld_u32(rdram, g + GameObj::building) != 0;
    if (busy) return;
    if (call_s32(rdram, ctx, ovl1_func_801B3614, {1u}) >= 6)
        call(rdram, ctx, ovl1_func_801B2D88, {w(f::builder), 0x7Cu, 1u});
}

// Steps 19 to 28: the first cinematic and the escort.
void M::escort() {
    if (w(f::cine_started) == 0 && w(f::defended) != 0) {
        call(rdram, ctx, ovl1_func_801B2CA0, {});
        later(f::cine_end, d::cine_end);
        later(f::extra_time, d::cine_extra);
        create(f::u3a8, 0x191, 2, 12);
        create(f::u3ac, 0x189, 2, 14);
        create(f::u3b0, 0x195, 2, 15);
        create(f::u3b4, 0x195, 2, 16);
        create(f::u3b8, 0x17D, 2, 17);
        create(f::u3d0, 0x171, 2, 21);
        create(f::u3d4, 0x171, 2, 22);
        create(f::u3d8, 0x171, 2, 21);
        create(f::u3dc, 0x171, 2, 22);
        order_f(f::u3a8);
        order3(f::u3ac, 15);
        order3(f::u3b0, 18);
        order3(f::u3b4, 13);
        order3(f::u3b8, 13);
        for (uint32_t u : {f::u3d0, f::u3d4, f::u3d8, f::u3dc}) order3(u, 23);
        set(f::cine_started, 1);
    }

    if (w(f::cine_started) != 0 && w(f::cine_over) == 0) {
        shot(11, 175, 850, w(f::u3a8));
        order_f(f::u3a8);
        set(f::cine_shot, 1);
    }

    if (w(f::cine_started) != 0 && w(f::cine_extra) == 0 && w(f::cine_over) == 0 && T > t(f::extra_time)) {
        create(f::u3c4, 0x17D, 2, 14);
        create(f::u3c8, 0x17D, 2, 14);
        order3(f::u3c4, 16);
        order3(f::u3c8, 17);
        set(f::cine_extra, 1);
    }

    // 22. The cinematic ends when skipped or on its time.
    if (w(f::cine_shot) != 0 && w(f::cine_over) == 0 && (cinematic_over() || T > t(f::cine_end))) {
        call(rdram, ctx, ovl1_func_801B2A80, {});
        call(rdram, ctx, ovl1_func_80169584, {w(f::shown)});
        create(f::escort1, 0x3E, 1, 19);
        create(f::escort2, 0x3E, 1, 20);
        later(f::escorts_time, d::escorts_start);
        later(f::depart_time, d::depart);
        unhighlight(f::structure);
        unhighlight(f::l14);
        highlight(f::escort1);
        marker(f::escort1, 124);
        highlight(f::escort2);
        marker(f::escort2, 125);
        highlight(f::l24);
        marker(f::l24, 127);
        clear_objectives();
        objective(363, green);
        if (!variant) objective(364, green);
        objective(360, white);
        set(f::cine_over, 1);
    }

    if (w(f::cine_over) != 0 && w(f::cine_cleared) == 0) {
        set(f::shown, message(534));
        for (uint32_t u : {f::u3a8, f::u3ac, f::u3b0, f::u3b4, f::u3b8, f::u3c4, f::u3c8, f::u3d0, f::u3d4, f::u3d8,
                           f::u3dc})
            if (alive(u)) remove(u);
        set(f::cine_cleared, 1);
    }

    if (w(f::cine_cleared) != 0) {
        if (w(f::escorts_going) == 0 && T > t(f::escorts_time)) {
            order3c(f::escort1, 5);
            order3c(f::escort2, 5);
            set(f::escorts_going, 1);
            later(f::escort_wave_time, d::escort_wave);
        }
        if (w(f::sent_6475) == 0 && T > t(f::depart_time)) {
            order3c(f::l6, 2);
            order3c(f::l4, 3);
            order3c(f::l7, 1);
            order3c(f::l5, 8);
            set(f::sent_6475, 1);
        }
        if (alive(f::l26)) order4(f::l26, f::escort1);
        if (alive(f::l27)) order4(f::l27, f::escort1);
        if (alive(f::w2c)) order4(f::w2c, f::escort2);
    }

    if (w(f::escorts_going) != 0 && T > t(f::escort_wave_time) && w(f::escort_wave) == 0) {
        message(540);
        create(f::ew1, 0x17D, 2, 6);
        create(f::ew2, 0x195, 2, 6);
        create(f::ew3, 0x195, 2, 6);
        order3(f::ew3, 8);
        order4(f::ew1, f::l14);
        order4(f::ew2, f::structure);
        set(f::escort_wave, 1);
    }

    // 26. Both escorts at label 24.
    if (w(f::cine_cleared) != 0 && w(f::failing) == 0 && w(f::escorts_arrived) == 0 &&
        distance(f::escort1, f::l24) < k(d::escort_near) && distance(f::escort2, f::l24) < k(d::escort_near)) {
        if (alive(f::escort1)) unhighlight(f::escort1);
        if (alive(f::escort2)) unhighlight(f::escort2);
        if (!(distance(f::player, f::l24) < k(d::player_near))) {
            message(536);
            clear_objectives();
            objective(365, green);
            objective(361, white);
        }
        for (uint32_t u : {f::late1, f::late2, f::late3}) {
            create(u, 0x195, 2, 6);
            order3(u, 8);
        }
        set(f::escorts_arrived, 1);
        later(f::remind_time, d::remind1);
    }

    if (w(f::player_arrived) == 0) {
        if (w(f::reminded1) == 0 && T > t(f::remind_time)) {
            later(f::remind_time, d::remind2);
            clear_objectives();
            objective(365, green);
            objective(361, white);
            message(536);
            set(f::reminded1, 1);
        }
        if (w(f::reminded1) != 0 && w(f::reminded2) == 0 && T > t(f::remind_time)) {
            later(f::remind_time, d::remind3);
            clear_objectives();
            objective(365, green);
            objective(361, white);
            message(536);
            set(f::reminded2, 1);
        }
        if (w(f::escorts_arrived) != 0 &&
            static_cast<float>(count(f::l3, 5000.0f, 2, 0x195)) < k(d::late_below)) {
            for (uint32_t u : {f::late4, f::late5}) {
                create(u, 0x195, 2, 6);
                order3(u, 8);
            }
        }
    }

    // The player at label 24 after the escorts meets the win; the closing
    // sequence follows, and the win is declared when its cut scene is over.
    if (w(f::escorts_arrived) != 0 && distance(f::player, f::l24) < k(d::player_at) && w(f::failing) == 0 &&
        w(f::player_arrived) == 0 && meet_win())
        set(f::player_arrived, 1);
}

// Steps 29 to 38: the closing sequence and its destruction.
void M::finale() {
    if (w(f::closing) == 0 && w(f::player_arrived) != 0) {
        set(f::messages_queued, 1);
        if (alive(f::builder)) remove(f::builder);
        later(f::shot30_time, d::shot30);
        later(f::extra_time, d::release);
        message(541);
        message(542);
        set(f::shown, message(543));
        create(f::u3a8, 0x195, 2, 25);
        create(f::u3ac, 0x195, 2, 26);
        create(f::u3b0, 0x195, 2, 27);
        call(rdram, ctx, ovl1_func_801B2CA0, {});
        set(f::closing, 1);
    }

    const uint32_t closing_units[] = {f::u3a8, f::u3ac, f::u3b0};
    if (w(f::closing) != 0) {
        if (w(f::shot_moved) == 0) {
            shot(9, w(f::shot_height), 3500, w(f::l13));
            set(f::closing_shots, 1);
            set(f::shot_height, static_cast<uint32_t>(s(f::shot_height) - 15));
        }
        if (w(f::closing_released) == 0) {
            if (!(T > t(f::extra_time))) {
                for (uint32_t u : closing_units)
                    if (alive(u)) order_f(u);
            } else {
                const uint32_t paths[] = {24, 28, 29};
                for (int i = 0; i < 3; ++i)
                    if (alive(closing_units[i])) order3(closing_units[i], paths[i]);
                set(f::closing_released, 1);
            }
        }
        // The attackers must reach their goals: topped up every frame.
        for (uint32_t u : closing_units)
            if (alive(u)) {
                poke(u, mission_obj::slot_hit_points, 10000);
                poke(u, mission_obj::slot_second_pool, 10000);
            }
        if (T > t(f::shot30_time) && w(f::won) == 0) {
            shot(30, 160, 90, w(f::u3a8));
            set(f::shot_moved, 1);
            later(f::move_time, d::move_first);
        }
    }

    // 31.
    if (w(f::shot_moved) != 0 && w(f::destroy1) == 0) {
        if (!(distance(f::u3a8, f::l2) < k(d::near_l2))) {
            if (T < t(f::move_time)) {
                order3_to(f::u3a8, f::l2, 1);
                later(f::move_time, d::move_l2);
            }
        } else {
            if (alive(f::structure) && alive(f::u3a8) && alive(f::u3ac)) {
                order4(f::u3a8, f::structure);
                order4(f::u3ac, f::structure);
            }
            damage(f::l14, big_damage);
            damage(f::l15, big_damage);
            damage(f::l16, big_damage);
            set(f::destroy1, 1);
            later(f::structure_time, d::structure_delay);
        }
    }

    if (w(f::destroy1) != 0 && w(f::destroy2) == 0 && T > t(f::structure_time)) {
        damage(f::structure, 25000);
        set(f::destroy2, 1);
    }

    if (w(f::destroy2) != 0 && w(f::destroy3) == 0) {
        if (alive(f::u3a8)) order3c(f::u3a8, 32);
        if (alive(f::u3ac)) order3c(f::u3ac, 6);
        if (alive(f::u3b0)) order3c(f::u3b0, 6);
        set(f::destroy3, 1);
        later(f::step_time, d::step3);
        later(f::move_time, d::move3);
    }

    if (w(f::destroy3) != 0 && w(f::destroy4) == 0 && T > t(f::step_time)) {
        damage(f::l19, big_damage);
        set(f::u3c4, call_u32(rdram, ctx, ovl1_func_801B4020, {0x195u, 2u, w(f::l13)}));
        if (alive(f::u3c4)) order3c(f::u3c4, 33);
        set(f::destroy4, 1);
    }

    // 35. While far from label 13 the step waits for the attacker.
    if (w(f::destroy3) != 0 && w(f::destroy5) == 0) {
        bool done = true;
        if (alive(f::u3a8)) {
            if (!(distance(f::u3a8, f::l13) < k(d::near_l13))) {
                if (T < t(f::move_time)) {
                    order3_to(f::u3a8, f::l13, 1);
                    later(f::move_time, d::move_l13);
                }
                done = false;
            } else {
                order3c(f::u3a8, 33);
                create(f::u3c8, 0x17D, 2, 31);
                create(f::u3cc, 0x17D, 2, 31);
                order3c(f::u3c8, 34);
                order3c(f::u3cc, 34);
                damage(f::l18, big_damage);
            }
        }
        if (done) {
            set(f::destroy5, 1);
            later(f::step_time, d::step5);
        }
    }

    if (w(f::destroy5) != 0 && w(f::destroy6) == 0 && T > t(f::step_time)) {
        for (uint32_t l : {f::l20, f::l34, f::l31, f::l32, f::l30}) damage(l, big_damage);
        if (alive(f::u3ac)) order3c(f::u3ac, 31);
        if (alive(f::u3c4)) order3c(f::u3c4, 6);
        create(f::u3e4, 0x15, 1, 35);
        set(f::destroy6, 1);
    }

    if (w(f::destroy6) != 0 && w(f::destroy7) == 0 && distance(f::u3a8, f::u3e4) < k(d::near_3e4)) {
        order4(f::u3a8, f::u3e4);
        set(f::destroy7, 1);
    }

    if (w(f::messages_queued) != 0 && w(f::messages_read) == 0 && box_idle()) {
        set(f::messages_read, 1);
        later(f::win_time, d::read_delay);
    }
}

// Steps 39 to 41: the win and every loss.
void M::endings() {
    if (w(f::closing_shots) != 0 && w(f::won) == 0 && (cinematic_over() || T > t(f::win_time))) {
        if (variant)
            call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::won_on), 425u});
        else
            call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::won_off), 259u});
        set(f::won, 1);
    }

    if (w(f::reminded2) != 0 && T > t(f::remind_time) && w(f::player_arrived) == 0 && w(f::failing) == 0) {
        lose(257, d::ignored);
        set(f::failing, 1);
    }

    // The first three losses share one report: only the first is reported.
    // Each is met where its message is queued.
    auto report_ready = [&] { return w(f::loss_message) == 0 || box_idle(); };
    if (w(f::structure_lost) == 0 && w(f::destroy1) == 0 && w(f::defended) == 0 && resolve(w(f::structure)) == 0 &&
        meet_loss()) {
        set(f::loss_message, message(530));
        clear_objectives();
        objective(363, red);
        if (!variant) objective(364, white);
        set(f::failing, 1);
        set(f::structure_lost, 1);
    }
    if (w(f::structure_lost) != 0 && w(f::reported) == 0 && report_ready()) {
        set(f::reported, 1);
        if (w(f::four_defences) != 0)
            lose(254, d::structure_held);
        else if (variant)
            lose(424, d::structure_on);
        else
            lose(253, d::structure_off);
    }
    if (w(f::l14_lost) == 0 && w(f::closing_released) == 0 && resolve(w(f::l14)) == 0 && w(f::defended) == 0 &&
        meet_loss()) {
        set(f::loss_message, message(531));
        clear_objectives();
        objective(363, red);
        if (!variant) objective(364, white);
        set(f::failing, 1);
        set(f::l14_lost, 1);
    }
    if (w(f::l14_lost) != 0 && w(f::reported) == 0 && report_ready()) {
        set(f::reported, 1);
        lose(255, d::l14_delay);
    }
    if (w(f::cine_over) != 0 && w(f::escort_lost) == 0 && (!alive(f::escort1) || !alive(f::escort2)) &&
        w(f::escorts_arrived) == 0 && meet_loss()) {
        set(f::loss_message, message(532));
        clear_objectives();
        objective(363, green);
        if (!variant) objective(364, green);
        objective(360, red);
        set(f::failing, 1);
        set(f::escort_lost, 1);
    }
    if (w(f::escort_lost) != 0 && w(f::reported) == 0 && report_ready()) {
        set(f::reported, 1);
        lose(256, d::escort_delay);
    }
    if (!alive(f::l24) && w(f::failing) == 0) {
        lose(392, d::l24_delay);
        set(f::failing, 1);
    }
}

} // namespace

// Reset.
VESK_FUNC(ovl4_func_801FD2E8) {
    M m{{rdram, ctx, reg_u32(ctx, a0), 0.0f, false}};
    for (uint32_t off = 0x34; off <= 0x110; off += 4) m.set(off, 0);
    m.set(f::shown, 0);
    m.set(f::loss_message, 0);
    for (uint32_t off : created_handles) m.set(off, 0);
    for (uint32_t i = 0; i < 10; ++i) m.set(f::c7c + 4 * i, 0);
    m.set(f::shot_height, 4000);
    m.set(f::count_a, 1);
    m.set(f::count_b, 1);
    const uint32_t v = ld_u32(rdram, d::initial);
    for (uint32_t off = 0x1F4; off <= 0x218; off += 4) m.set(off, v);
    for (uint32_t off = 0x224; off <= 0x248; off += 4) m.set(off, v);
    for (const Label& l : labels) m.set(l.field, call_u32(rdram, ctx, ovl1_func_801B4148, {l.label}));
}

// A new object: the first free slot of its class takes it.
VESK_FUNC(ovl4_func_801FD684) {
    const uint32_t o = reg_u32(ctx, a0), h = reg_u32(ctx, a1);
    for (size_t i = 0; i < sizeof slots / sizeof slots[0]; ++i) {
        const Slot& sl = slots[i];
        if (ld_u32(rdram, o + sl.field) != 0) continue;
        if (call_u32(rdram, ctx, ovl1_func_801B3E74, {h, sl.cls}) == 0) continue;
        st_u32(rdram, o + sl.field, h);
        if (i < 4 && ld_u8(rdram, mission_area::variant) != 0) {
            const uint32_t g = call_u32(rdram, ctx, ovl1_func_80170358, {h});
            call(rdram, ctx, ovl1_func_8016FC40, {g, 3u, d::points[i], 0u});
        }
        return;
    }
}

// One frame of the mission.
VESK_FUNC(ovl4_func_801FD97C) {
    M m{{rdram, ctx, reg_u32(ctx, a0), now(rdram), ld_u8(rdram, mission_area::variant) != 0}};
    m.defence();
    m.escort();
    m.finale();
    m.endings();
}
