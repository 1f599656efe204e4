// Mission of section 40: after the opening cinematic the unit V (label 4)
// visits site A (label 0x18) and site B (label 0x19), the sites come near the
// goal G (label 0x17), and a final wave has to be beaten. The builder (label
// 0x0E) must survive, and so must one of four guard units. With the settings
// byte set the script also drives V and has the builder supply the player.
#include <utility>

#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/ingame.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t started = 0x34, at_a = 0x3C, at_b = 0x40, phase1 = 0x44, phase2 = 0x48, show_phase1 = 0x4C;
constexpr uint32_t show_both = 0x50, final_phase = 0x54, won = 0x58, lost = 0x5C, cine_running = 0x60;
constexpr uint32_t cine_over = 0x64, final_gone = 0x68, cine_started = 0x6C, second_shown = 0x70;
constexpr uint32_t final_made = 0x78, second_made = 0x80, first_made = 0x84, v_first_order = 0x88;
constexpr uint32_t v_to_g = 0x8C, v_was_at_g = 0x90, v_stop = 0x94, may_2e = 0x98, may_17 = 0x9C;
constexpr uint32_t v_loss = 0xA4, cine_limit = 0xF0, player = 0x11C, v = 0x120, site_a = 0x124, site_b = 0x128;
constexpr uint32_t first_wave = 0x12C, final_wave = 0x13C, builder = 0x14C, post2 = 0x150, post3 = 0x154;
constexpr uint32_t w_obj = 0x158, g_obj = 0x15C, guards = 0x160, rec_2e = 0x170, rec_17 = 0x174;
constexpr uint32_t sites = 0x1B8, want_17 = 0x1C0, want_2e = 0x1C4;
} // namespace f

namespace d {
constexpr uint32_t first_initial = 0x801FD158, limits_initial = 0x801FD15C, cine_limit = 0x801FD160;
constexpr uint32_t low_ratio = 0x801FD164, low_second = 0x801FD168, v_at_g = 0x801FD16C;
constexpr uint32_t site_a_reach = 0x801FD170, site_b_reach = 0x801FD178, near_w = 0x801FD180;
constexpr uint32_t site_near_g = 0x801FD184, site_b_order = 0x801FD188, site_a_order = 0x801FD18C;
constexpr uint32_t all_at_g = 0x801FD190;
} // namespace d

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00;
constexpr uint32_t heavy = 0x18B, medium = 0x181, light = 0x17D;
constexpr uint32_t slot_stop = 14; // V's halt, a1 = 4

struct M : MissionView {
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    void objective(uint32_t id, uint32_t colour = white) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    bool byte() { return ld_u8(rdram, mission_area::variant) != 0; }
    uint32_t spawn(uint32_t cls, uint32_t path) { return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, 2u, path}); }
    void order3_to(uint32_t off, uint32_t target) {
        call(rdram, ctx, ovl1_func_801B3408, {w(off), w(target), 1u});
    }
    void order7(uint32_t off, uint32_t target) { call(rdram, ctx, ovl1_func_801B2F2C, {w(off), w(target), 1u}); }
    void end_cinematic() { call(rdram, ctx, ovl1_func_801B2A80, {}); }
    bool skipped() { return call_u32(rdram, ctx, ovl1_func_801B2974, {}) == 1; }
    bool linked(uint32_t off) { return call_u32(rdram, ctx, ovl1_func_801B2D5C, {w(off)}) == 1; }
    // Written into the object itself when it resolves.
    void marker(uint32_t off, uint16_t val) {
        const uint32_t g = resolve(w(off));
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, val);
    }
    void poke(uint32_t off, uint32_t val) {
        if (w(off) == 0) return;
        const uint32_t g = resolve(w(off));
        if (g != 0) obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {val});
    }
    bool near(uint32_t a, uint32_t b, uint32_t radius) { return distance(a, b) < k(radius); }
    bool one_site() { return on(f::at_a) != on(f::at_b); }
    // A unit that left team 2 counts as gone.
    bool on_team2(uint32_t off) {
        if (!alive(off)) return false;
        const uint32_t g = resolve(w(off));
        return g != 0 && ld_s32(rdram, g + GameObj::team) == 2;
    }
    bool any_on_team2(std::initializer_list<uint32_t> offs) {
        for (uint32_t off : offs)
            if (on_team2(off)) return true;
        return false;
    }
    void initialise();
    void record(uint32_t h);
    void supply();
    void script();
};

void M::initialise() {
    const std::pair<uint32_t, uint32_t> values[] = {
        {0x34, 0}, {0x38, 0}, {0x3C, 0}, {0x40, 0}, {0x44, 1}, {0x48, 0}, {0x4C, 1}, {0x50, 1},
        {0x54, 0}, {0x58, 0}, {0x5C, 0}, {0x60, 1}, {0x64, 0}, {0x68, 0}, {0x6C, 0}, {0x70, 0},
        {0x74, 0}, {0x78, 0}, {0x80, 0}, {0x84, 0}, {0x88, 0}, {0x8C, 0}, {0x90, 0}, {0x94, 0},
        {0x98, 1}, {0x9C, 1}, {0xA0, 0}, {0xA4, 1}, {0xE8, 0}, {0xEC, 0}, {0x170, 0}, {0x174, 0},
        {0x1BC, 0}, {0x1C0, 0}, {0x1C4, 0}};
    for (const auto& [off, v] : values) set(off, v);
    set(0xE4, ld_u32(rdram, d::first_initial));
    for (uint32_t off = 0xF0; off <= 0xFC; off += 4) set(off, ld_u32(rdram, d::limits_initial));
    const std::pair<uint32_t, uint32_t> lookups[] = {
        {f::site_a, 0x18}, {f::site_b, 0x19}, {f::builder, 0x0E}, {f::v, 4},       {f::post2, 2},
        {f::post3, 3},     {f::w_obj, 0x2B},  {f::g_obj, 0x17},   {0x160, 0x0C},   {0x164, 0x0D},
        {0x168, 0x16},     {0x16C, 0x1F}};
    for (const auto& [off, l] : lookups) set(off, label(l));
}

// With the settings byte, a new supply object of the builder's kinds takes a free record slot.
void M::record(uint32_t h) {
    if (!byte()) return;
    if (is(h, 0x17)) {
        if (!alive(f::rec_17)) {
            set(f::rec_17, h);
            raise(f::may_17);
        }
    } else if (is(h, 0x2E)) {
        if (!alive(f::rec_2e)) {
            set(f::rec_2e, h);
            raise(f::may_2e);
        }
    }
}

// Step 7: V's errands and the builder's supplies.
void M::supply() {
    if (alive(f::player)) {
        const bool live_2e = alive(f::rec_2e), live_17 = alive(f::rec_17);
        const uint32_t p = resolve(w(f::player));
        if (p != 0) {
            if (ld_f32(rdram, p + GameObj::hp_ratio) < k(d::low_ratio) && !live_2e && on(f::may_2e))
                set(f::want_2e, 1);
            if (ld_f32(rdram, p + GameObj::ammo_ratio) < k(d::low_second) && !live_17 && on(f::may_17))
                set(f::want_17, 1);
        }
    }
    if (linked(f::v) && !on(f::v_to_g)) {
        raise(f::v_to_g);
        order3_to(f::v, f::g_obj);
    }
    if (on(f::v_was_at_g) && !linked(f::v)) {
        set(f::v_was_at_g, 0);
        order3_to(f::v, f::site_b);
        set(f::v_to_g, 0);
    }
    if (!on(f::v_first_order)) {
        raise(f::v_first_order);
        order3_to(f::v, f::site_a);
        set(f::v_to_g, 0);
    }
    if (on(f::v_stop) && near(f::v, f::g_obj, d::v_at_g)) {
        set(f::v_stop, 0);
        const uint32_t g = resolve(w(f::v));
        if (g != 0) obj_virtual(rdram, ctx, g, slot_stop, {4u});
        raise(f::v_was_at_g);
    }
    if (alive(f::builder)) {
        uint32_t cls = 0, flag = 0, counter = 0;
        if (s(f::want_2e) > 0) {
            cls = 0x2E;
            flag = f::may_2e;
            counter = f::want_2e;
        } else if (s(f::want_17) > 0) {
            cls = 0x17;
            flag = f::may_17;
            counter = f::want_17;
        }
        const uint32_t b = cls != 0 ? resolve(w(f::builder)) : 0;
        // Ready, and either done with its set-up or idle, and scrap to spend.
        if (b != 0 && obj_virtual(rdram, ctx, b, mission_obj::slot_state) != 0 &&
            ((ld_u32(rdram, b + GameObj::set_up) != 0 && obj_virtual(rdram, ctx, b, mission_obj::slot_state) != 1) ||
             ld_u32(rdram, b + GameObj::building) == 0) &&
            scrap() > 0) {
            build(f::builder, cls);
            set(flag, 0);
            add(counter, -1);
        }
    }
}

void M::script() {
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    // 2.
    if (!on(f::cine_started) && !on(f::cine_over)) {
        message(0x212);
        later(f::cine_limit, d::cine_limit);
        call(rdram, ctx, ovl1_func_801B2CA0, {});
        raise(f::cine_running);
        raise(f::cine_started);
    }
    // 3.
    if (w(f::cine_running) == 1 &&
        (call_u32(rdram, ctx, ovl1_func_801B2C18, {6u, 1200u, 1500u, w(f::site_a)}) != 0 || skipped() ||
         passed(f::cine_limit))) {
        set(f::cine_running, 0);
        raise(f::cine_over);
        end_cinematic();
    }
    // 4. The skip test again, in every frame.
    if (skipped()) {
        end_cinematic();
        set(f::cine_running, 0);
        raise(f::cine_over);
    }
    // 5.
    if (!on(f::started)) {
        highlight(f::site_a);
        highlight(f::site_b);
        call(rdram, ctx, ovl1_func_801B3A3C, {w(f::site_a), 273u});
        call(rdram, ctx, ovl1_func_801B3A3C, {w(f::site_b), 273u});
        call(rdram, ctx, ovl1_func_801B3710, {1u, 2u});
        st_u32(rdram, ingame::damage_scale, 3);
        call(rdram, ctx, ovl1_func_801B3638, {1u, 8u});
        marker(f::post2, 274);
        marker(f::post3, 274);
        marker(f::g_obj, 298);
        marker(f::w_obj, 305);
        raise(f::started);
        highlight(f::v);
        highlight(f::builder);
        if (byte())
            for (uint32_t i = 0; i < 4; ++i) order5(f::guards + 4 * i, f::v);
        set(f::sites, 0);
    }
    // 6.
    poke(f::post2, 100);
    poke(f::post3, 100);
    poke(f::w_obj, 100);
    poke(f::g_obj, 100);
    for (uint32_t off : {f::site_a, f::site_b})
        if (alive(off)) {
            const uint32_t g = resolve(w(off));
            if (g != 0) obj_virtual(rdram, ctx, g, mission_obj::slot_hit_points, {1000u});
        }
    // 7.
    if (byte()) supply();
    // 8. Phase 1: the sites in any order. Site A's reach takes its radius itself.
    if (w(f::cine_over) == 1 && w(f::phase1) == 1) {
        if (w(f::show_phase1) == 1) {
            clear_objectives();
            objective(byte() ? 0x1E4 : 0x1DC);
            set(f::show_phase1, 0);
        }
        if (alive(f::v) && distance(f::v, f::site_a) <= k(d::site_a_reach) && !on(f::at_a)) {
            const bool first = w(f::sites) == 0;
            if (first) {
                clear_objectives();
                objective(0x1E2);
            }
            if (byte()) order7(f::v, f::site_a);
            raise(f::at_a);
            if (first && byte()) highlight(f::w_obj);
            add(f::sites, 1);
        }
        if (alive(f::v) && near(f::v, f::site_b, d::site_b_reach) && !on(f::at_b)) {
            if (w(f::sites) == 0) {
                clear_objectives();
                objective(0x1E2);
            }
            if (byte()) order7(f::v, f::site_b);
            raise(f::at_b);
            add(f::sites, 1);
        }
    }
    // 9. First wave, while one site is reached and the player comes near W.
    if (!on(f::first_made) && one_site() && near(f::player, f::w_obj, d::near_w)) {
        if (byte()) unhighlight(f::w_obj);
        set(f::first_wave, spawn(heavy, 7));
        set(f::first_wave + 4, spawn(heavy, 8));
        set(f::first_wave + 8, spawn(medium, 9));
        set(f::first_wave + 12, spawn(light, 0xA));
        for (uint32_t i = 0; i < 4; ++i) order4(f::first_wave + 4 * i, f::player);
        raise(f::first_made);
    }
    // 10.
    if (!on(f::second_made) && w(f::first_made) == 1 &&
        !any_on_team2({f::first_wave, f::first_wave + 4, f::first_wave + 8, f::first_wave + 12})) {
        raise(f::second_made);
        set(f::first_wave + 8, spawn(medium, 0xB));
        set(f::first_wave + 12, spawn(light, 0xC));
    }
    // 11.
    if (w(f::second_made) == 1 && !on(f::second_shown) && one_site()) {
        clear_objectives();
        objective(0x1E2, green);
        objective(0x1E5);
        raise(f::second_shown);
    }
    // 12.
    if (w(f::phase2) == 1) {
        if (w(f::at_a) == 1 && w(f::at_b) == 1 && w(f::show_both) == 1) {
            set(f::show_both, 0);
            if (!byte()) {
                clear_objectives();
                objective(0x1E0);
            }
        }
    } else if (w(f::phase1) == 1 &&
               (near(f::site_a, f::g_obj, d::site_near_g) || near(f::site_b, f::g_obj, d::site_near_g))) {
        clear_objectives();
        if (byte()) {
            objective(0x1E4);
            raise(f::v_stop);
        } else {
            objective(0x1DF);
        }
        set(f::phase1, 0);
        raise(f::phase2);
    }
    // 13. In every phase.
    if (alive(f::v) && near(f::v, f::site_b, d::site_b_order) && !on(f::at_b)) {
        order7(f::v, f::site_b);
        raise(f::at_b);
    }
    if (alive(f::v) && near(f::v, f::site_a, d::site_a_order) && !on(f::at_a)) {
        order7(f::v, f::site_a);
        raise(f::at_a);
    }
    // 14.
    if (near(f::v, f::g_obj, d::all_at_g) && near(f::site_a, f::g_obj, d::all_at_g) &&
        near(f::site_b, f::g_obj, d::all_at_g)) {
        set(f::phase1, 0);
        set(f::phase2, 0);
        raise(f::final_phase);
        set(f::v_loss, 0);
    }
    // 15. Two at the player, two at the builder, when both still stand.
    if (w(f::final_phase) == 1 && !on(f::final_made)) {
        clear_objectives();
        objective(0x1E1);
        message(0x213);
        set(f::final_wave + 8, spawn(medium, 0xD));
        set(f::final_wave + 12, spawn(medium, 0xE));
        set(f::final_wave, spawn(heavy, 0xF));
        set(f::final_wave + 4, spawn(heavy, 0xF));
        if (alive(f::player) && alive(f::builder)) {
            order4(f::final_wave + 8, f::player);
            order4(f::final_wave, f::builder);
            order4(f::final_wave + 12, f::builder);
            order4(f::final_wave + 4, f::player);
        }
        raise(f::final_made);
    }
    // 16.
    if (w(f::final_made) == 1 &&
        !any_on_team2({f::final_wave, f::final_wave + 4, f::final_wave + 8, f::final_wave + 12}))
        raise(f::final_gone);
    // 17. Reported again every frame, and it leaves the win free.
    if (!alive(f::builder)) call(rdram, ctx, ovl1_func_80131EF8, {T, 0x16Eu});
    // 18.
    if ((on(f::v_loss) && !alive(f::v)) ||
        (!alive(f::guards) && !alive(f::guards + 4) && !alive(f::guards + 8) && !alive(f::guards + 12) &&
         !on(f::won))) {
        call(rdram, ctx, ovl1_func_80131EF8, {T, 0x16Fu});
        raise(f::lost);
    }
    // 19.
    if (w(f::final_phase) == 1 && !on(f::lost) && w(f::final_gone) == 1) {
        raise(f::won);
        call(rdram, ctx, ovl1_func_80131EC8, {T, 0x170u});
    }
}

} // namespace

// Start routine of the stream read: the initial values and the labelled objects.
VESK_FUNC(ovl39_func_801FD218) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.initialise();
}

// Main script, once a frame after the base update.
VESK_FUNC(ovl39_func_801FD38C) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.script();
}

// Object created (a1 = the new GameObj): record it, then the base's handling.
VESK_FUNC(ovl39_func_801FE518) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    if (g == 0) return; // a failed creation: no object to look at
    M m{{rdram, ctx, o}};
    m.record(mission_obj::handle_of(rdram, g));
    call(rdram, ctx, ovl1_func_80132CC0, {o, g});
}

// The same record from a handle (a1), without the base's handling; nothing calls it.
VESK_FUNC(ovl39_func_801FE668) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.record(reg_u32(ctx, a1));
}
