// Mission of section 17: hold out against the class-261 attackers until team
// 1's scrap reaches 75 while the label-13 unit survives. The variant runs
// team 1's production and adds losses on the label-30 unit and its builds.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t met = 0x34, win_chosen = 0x3C, set_up = 0x40, arrived = 0x44, loss_chosen = 0x50;
constexpr uint32_t cine22 = 0x54, cine18 = 0x58, has27 = 0x64, two13 = 0x68, near29 = 0x6C;
constexpr uint32_t place30 = 0x70, may_build13 = 0x74, cmd18_62 = 0x78, cmd18_24 = 0x7C, arm30 = 0x80;
constexpr uint32_t arm13a = 0x84, arm13b = 0x88;
constexpr uint32_t milestone[] = {0x8C, 0x90, 0x94, 0x98};
constexpr uint32_t ambush = 0x9C, may46 = 0xA0, may23 = 0xA4, win_wait = 0xA8, loss_wait = 0xAC, reported = 0xB0;
constexpr uint32_t shot22_end = 0xF4, cine22_time = 0xF8, attacker_time = 0xFC, reminder = 0x100, shot18_end = 0x108;
constexpr uint32_t pair1_time = 0x110, pair2_time = 0x114, idle_time = 0x11C, follow_time = 0x120;
constexpr uint32_t l29 = 0x154, player = 0x158, c114a = 0x15C, c114b = 0x160, new114 = 0x174, l24 = 0x178;
constexpr uint32_t pair_a = 0x180, pair_b = 0x184;
constexpr uint32_t l13 = 0x1A0, l15 = 0x1A4, l18 = 0x1A8, l16 = 0x1AC, l14 = 0x1B0, l17 = 0x1B4, l21 = 0x1B8;
constexpr uint32_t l22 = 0x1BC, l23 = 0x1C0, target = 0x1C4, attackers = 0x1C8;
constexpr uint32_t last_player = 0x358, l30 = 0x35C, l11 = 0x360, c62 = 0x364, c13a = 0x368, c13b = 0x36C;
constexpr uint32_t c46 = 0x370, c23 = 0x374;
constexpr uint32_t attacker_count = 0x580, count13 = 0x584, countdown = 0x588, stall = 0x58C, req46 = 0x590;
constexpr uint32_t req23 = 0x594, point = 0x5A8;
} // namespace f

constexpr uint32_t white = 0xFFFFFF, green = 0xFF00;

struct M : MissionView {
    void set(uint32_t off, uint32_t v = 1) { st_u32(rdram, o + off, v); }
    void clr(uint32_t off) { st_u32(rdram, o + off, 0); }
    bool past(uint32_t off) { return T > ld_f32(rdram, o + off); }
    void deadline(uint32_t off, uint32_t delay) { st_f32(rdram, o + off, after(rdram, T, delay)); }
    void copy(uint32_t off, uint32_t addr) { st_u32(rdram, o + off, ld_u32(rdram, addr)); }
    float c(uint32_t addr) { return ld_f32(rdram, addr); }
    float dist(uint32_t a, uint32_t b) { return call_f32(rdram, ctx, ovl1_func_801B39C0, {o + a, o + b}); }
    void order3(uint32_t off, uint32_t p, uint32_t prio = 1) { call(rdram, ctx, ovl1_func_801B348C, {w(off), p, prio}); }
    void to_object(uint32_t off, uint32_t t) { call(rdram, ctx, ovl1_func_801B3408, {w(off), w(t), 1u}); }
    void order4(uint32_t h, uint32_t target) { call(rdram, ctx, ovl1_func_801B3504, {h, target, 1u}); }
    void order5(uint32_t off, uint32_t t) { call(rdram, ctx, ovl1_func_801B3338, {w(off), w(t), 1u}); }
    uint32_t spawn(uint32_t cls, uint32_t team, uint32_t path) {
        return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path});
    }
    void lost(uint32_t delay, uint32_t text) { call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, delay), text}); }
    void objectives() { call(rdram, ctx, ovl16_func_801FD504, {o}); }
    void player_target(uint32_t off) { call(rdram, ctx, ovl1_func_801B3CF4, {w(off)}); }
    uint32_t slot28(uint32_t g) { return obj_virtual(rdram, ctx, g, mission_obj::slot_state); }
    bool producing(uint32_t g) {
        if (ld_u32(rdram, g + GameObj::building) == 0) return false;
        return !(ld_u32(rdram, g + GameObj::set_up) != 0 && slot28(g) != 1);
    }
    bool ready(uint32_t off) {
        const uint32_t g = resolve(w(off));
        return g != 0 && slot28(g) != 0 && !producing(g);
    }

    void init();
    void on_created(uint32_t h);
    void update_objectives();
    void script();
    void set_up();
    void variant_steps();
    void production();
};

void M::init() {
    for (uint32_t off = 0x34; off < 0x5B0; off += 4) clr(off); // the heap's tail is written before it is read
    set(f::may_build13);
    set(f::arm30);
    set(f::may46);
    set(f::may23);
    set(f::countdown, 2);
}

void M::on_created(uint32_t h) {
    if (call_s32(rdram, ctx, ovl1_func_801B3D60, {h}) == 1) {
        if (is(h, 114)) {
            set(f::target, h);
        } else if (is(h, 13)) {
            set(f::count13, add32(w(f::count13), 1));
            if (variant) {
                set(f::may_build13);
                if (w(f::c13a) == 0) set(f::c13a, h), set(f::arm13a);
                else if (w(f::c13b) == 0) set(f::c13b, h), set(f::arm13b);
            }
        }
    }
    if (!variant) return;
    if (is(h, 114)) {
        if (!alive(f::c114a)) {
            set(f::c114a, h);
            if (alive(f::l22)) call(rdram, ctx, ovl1_func_801B3338, {w(f::l22), h, 1u});
        } else if (!alive(f::c114b)) {
            set(f::c114b, h);
            if (alive(f::l23)) call(rdram, ctx, ovl1_func_801B3338, {w(f::l23), h, 1u});
        }
    } else if (is(h, 23)) {
        if (!alive(f::c23)) set(f::c23, h), set(f::may23);
    } else if (is(h, 46)) {
        if (!alive(f::c46)) set(f::c46, h), set(f::may46);
    }
}

void M::update_objectives() {
    call(rdram, ctx, ovl1_func_80161090, {objective_element});
    auto add = [&](uint32_t id, bool done) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, done ? green : white, eight});
    };
    add(426, w(f::arrived) != 0);
    add(427, w(f::met) != 0);
    if (!variant) add(428, w(f::two13) != 0);
    add(429, false);
}

// Step 2. The markers are written only on objects that resolve.
void M::set_up() {
    call(rdram, ctx, ovl1_func_801B3684, {1u, 10u});
    objectives();
    auto label = [&](uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); };
    set(f::has27, label(27) != 0 ? 1 : 0);
    const std::pair<uint32_t, uint32_t> labels[] = {{29, f::l29}, {13, f::l13}, {15, f::l15}, {18, f::l18},
                                                    {16, f::l16}, {14, f::l14}, {17, f::l17}, {21, f::l21},
                                                    {22, f::l22}, {23, f::l23}, {24, f::l24}};
    for (const auto& l : labels) set(l.second, label(l.first));
    deadline(f::reminder, 0x801FD160);
    deadline(f::pair1_time, 0x801FD168);
    deadline(f::pair2_time, 0x801FD16C);
    deadline(f::idle_time, 0x801FD170);
    const std::pair<uint32_t, uint16_t> markers[] = {{f::l15, 286}, {f::l18, 287}, {f::l16, 288},
                                                     {f::l14, 116}, {f::l17, 101}, {f::l21, 290}};
    for (const auto& m : markers) {
        if (w(m.first) == 0) continue;
        const uint32_t g = resolve(w(m.first));
        if (g == 0) continue;
        st_u16(rdram, g + GameObj::objective_value, m.second);
        if (m.first == f::l17) call(rdram, ctx, ovl1_func_801B3AFC, {w(f::l17)});
    }
    for (uint32_t off : {f::l22, f::l23, f::l24}) order3(off, 3, 0);
    message(531);
    set(f::set_up);
    set(f::target, w(f::l13));
    deadline(f::cine22_time, 0x801FD174);
    deadline(f::attacker_time, 0x801FD17C);
    if (w(f::l21) != 0) player_target(f::l21);
    if (variant) {
        set(f::l30, label(30));
        order5(f::l13, f::player);
        order5(f::l30, f::player);
        set(f::l11, label(11));
        deadline(f::follow_time, 0x801FD180);
    }
    call(rdram, ctx, ovl1_func_801B3AFC, {w(f::l13)});
}

// Step 10: the first branch that applies; a builder not ready ends it.
void M::production() {
    if ((!alive(f::c114a) || !alive(f::c114b)) && alive(f::l13)) {
        if (!ready(f::l13)) return;
        if (scrap() < 4) call(rdram, ctx, ovl1_func_801B3684, {1u, 4u});
        if (pilots() == 0) call(rdram, ctx, ovl1_func_801B375C, {1u, 1u});
        if (scrap() >= 4 && pilots() > 0) build(f::l13, 114);
    } else if (s(f::req46) > 0 && alive(f::l13)) {
        if (ready(f::l13) && scrap() > 0) {
            build(f::l13, 46);
            clr(f::may46);
            set(f::req46, static_cast<uint32_t>(s(f::req46) - 1));
        }
    } else if (s(f::req23) > 0 && alive(f::l13)) {
        if (ready(f::l13) && scrap() > 0) {
            build(f::l13, 23);
            clr(f::may23);
            set(f::req23, static_cast<uint32_t>(s(f::req23) - 1));
        }
    } else if (alive(f::l30) && w(f::met) != 0 && s(f::count13) < 2 && w(f::may_build13) != 0 &&
               !producing(resolve(w(f::l30))) && scrap() >= 4) {
        build(f::l30, 13);
        set(f::place30);
        clr(f::may_build13);
        const bool first = s(f::count13) == 0;
        copy(f::point, first ? 0x801FD19C : 0x801FD1A4);
        copy(f::point + 8, first ? 0x801FD1A0 : 0x801FD1A8);
        clr(f::point + 4);
    }
}

// Steps 5 to 11.
void M::variant_steps() {
    // 5.
    if (alive(f::player)) {
        alive(f::c46);
        alive(f::c23);
        const uint32_t g = resolve(w(f::player));
        if (ld_f32(rdram, g + GameObj::hp_ratio) < c(0x801FD184) && w(f::c46) == 0 && w(f::may46) != 0)
            set(f::req46);
        if (ld_f32(rdram, g + GameObj::ammo_ratio) < c(0x801FD188) && w(f::c23) == 0 && w(f::may23) != 0)
            set(f::req23);
    }
    // 6.
    if (alive(f::l13) && w(f::met) != 0) {
        const uint32_t g = resolve(w(f::l13));
        if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) {
            clr(f::stall);
        } else if (ld_s32(rdram, g + GameObj::current_command) != 3 &&
                   ld_s32(rdram, g + GameObj::pending_command) != 3) {
            if (s(f::stall) < 60) {
                set(f::stall, static_cast<uint32_t>(s(f::stall) + 1));
            } else {
                to_object(f::l13, f::l11);
                clr(f::stall);
            }
        }
    }
    // 7. Several milestones can come in one pass.
    static constexpr int32_t levels[] = {15, 30, 45, 60};
    for (int i = 0; i < 4; ++i)
        if (scrap() >= levels[i] && w(f::milestone[i]) == 0) {
            set(f::milestone[i]);
            message(544 + static_cast<uint32_t>(i));
        }
    // 8.
    if (w(f::loss_chosen) == 0) {
        if (s(f::countdown) > 0) {
            set(f::countdown, static_cast<uint32_t>(s(f::countdown) - 1));
        } else if (w(f::arm30) != 0 && !alive(f::l30)) {
            set(f::loss_chosen);
            lost(0x801FD18C, 331);
        }
    }
    if (w(f::loss_chosen) == 0 && w(f::arm13b) != 0 && !alive(f::c13b)) {
        set(f::loss_chosen);
        lost(0x801FD190, 330);
    }
    if (w(f::loss_chosen) == 0 && w(f::arm13a) != 0 && !alive(f::c13a)) {
        set(f::loss_chosen);
        lost(0x801FD194, 330);
    }
    // 9.
    if (w(f::last_player) == 0) {
        set(f::last_player, w(f::player));
    } else if (alive(f::player) && (w(f::last_player) != w(f::player) || past(f::follow_time))) {
        if (w(f::met) == 0) {
            for (uint32_t off : {f::l13, f::l30})
                if (alive(off)) order5(off, f::player);
            if (w(f::arrived) != 0)
                for (uint32_t off : {f::l22, f::l23, f::l24})
                    if (alive(off)) order5(off, f::player);
        }
        set(f::last_player, w(f::player));
        deadline(f::follow_time, 0x801FD198);
    }
    // 10.
    production();
    // 11.
    const std::pair<uint32_t, uint32_t> aimed[] = {{f::c62, f::cmd18_62}, {f::l24, f::cmd18_24}};
    for (const auto& a : aimed)
        if (alive(a.first) && alive(f::l13) && w(a.second) == 0 && slot28(resolve(w(f::l13))) != 0) {
            const uint32_t g = resolve(w(a.first));
            call(rdram, ctx, ovl1_func_8016FCC0, {g, 18u, g});
            set(a.second);
        }
}

void M::script() {
    T = now(rdram);
    variant = ld_u8(rdram, mission_area::variant) != 0;
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0));
    // 2.
    if (w(f::set_up) == 0) set_up();
    // 3.
    if (w(f::place30) != 0 && alive(f::l30)) {
        const float y = call_f32(rdram, ctx, ovl1_func_8012E09C, {ld_f32(rdram, o + f::point), ld_f32(rdram, o + f::point + 8)});
        st_f32(rdram, o + f::point + 4, y);
        const uint32_t g = resolve(w(f::l30));
        call(rdram, ctx, ovl1_func_80183F8C, {g, o + f::point, o + f::point});
        call(rdram, ctx, ovl1_func_8016FC40, {g, 8u, o + f::point, 0u});
        clr(f::place30);
    }
    // 4 to 11.
    if (variant) variant_steps();
    // 12. Its message takes the box, so it comes at most once a message.
    // Once an outcome is met the message is left out (the outcome waits for
    // an idle box), and its shot paces it instead: no new shot while one runs.
    const bool quiet = outcome_met();
    if (idle() && past(f::cine22_time) && !(quiet && w(f::cine22) != 0)) {
        if (!quiet) message(variant ? 548 : 532);
        call(rdram, ctx, ovl1_func_801B2CA0);
        set(f::cine22);
        copy(f::cine22_time, 0x801FD1B0);
        deadline(f::shot22_end, 0x801FD1AC);
    }
    // 13.
    if (w(f::cine22) != 0) {
        call(rdram, ctx, ovl1_func_801B2AE4, {w(f::l22), 800u, 600u, 1200u, w(f::l22)});
        if (past(f::shot22_end) || call_u32(rdram, ctx, ovl1_func_801B2974) != 0) {
            clr(f::cine22);
            call(rdram, ctx, ovl1_func_801B2A80);
        }
    }
    // 14.
    if (w(f::arrived) == 0 &&
        (dist(f::l21, f::l22) < c(0x801FD1B4) || dist(f::l14, f::l22) < c(0x801FD1B4))) {
        set(f::arrived);
        message(533);
        objectives();
        if (variant) {
            player_target(f::l18);
            for (uint32_t off : {f::l22, f::l23, f::l24}) order5(off, f::player);
        }
    }
    // 15.
    if (w(f::met) == 0 && past(f::reminder)) {
        player_target(f::l18);
        if (!outcome_met()) message(539); // a met outcome waits for an idle box
        copy(f::reminder, 0x801FD1B8);
    }
    // 16.
    if (w(f::near29) != 0 && w(f::ambush) == 0 && alive(f::l29) &&
        ld_f32(rdram, resolve(w(f::l29)) + GameObj::hp_ratio) < c(0x801FD1BC)) {
        set(f::ambush);
        for (uint32_t path : {13u, 14u, 15u, 16u}) order4(spawn(261, 2, path), w(f::player));
    }
    // 17.
    if (w(f::met) == 0 && dist(f::l18, f::player) < c(0x801FD1C0)) {
        message(543);
        set(f::new114, spawn(114, 1, 4));
        set(f::c62, spawn(62, 1, 5));
        spawn(124, 1, 6);
        set(f::met);
        deadline(f::shot18_end, 0x801FD1C4);
        objectives();
        set(f::cine18);
        call(rdram, ctx, ovl1_func_801B2CA0);
        if (variant && alive(f::l13)) {
            to_object(f::l13, f::l11);
            set(f::c114a, w(f::new114));
            if (alive(f::l22)) order5(f::l22, f::c114a);
        }
    }
    // 18.
    if (w(f::cine18) != 0) call(rdram, ctx, ovl1_func_801B2C18, {7u, 1000u, 0u, w(f::new114)});
    // 19.
    if (w(f::met) != 0 && (past(f::shot18_end) || call_u32(rdram, ctx, ovl1_func_801B2974) != 0)) {
        clr(f::cine18);
        copy(f::shot18_end, 0x801FD1C8);
        call(rdram, ctx, ovl1_func_801B2A80);
    }
    // 20.
    if (w(f::near29) == 0 && dist(f::player, f::l29) < c(0x801FD1CC)) {
        set(f::near29);
        message(540);
        message(541);
    }
    // 21. At most 50.
    if (past(f::attacker_time) && s(f::attacker_count) <= 49) {
        const int32_t r = call_s32(rdram, ctx, func_800572CC);
        const uint32_t h = spawn(261, 2, (r & 1) != 0 ? 1 : 2);
        order4(h, w(f::target));
        deadline(f::attacker_time, 0x801FD1D0);
        st_u32(rdram, o + f::attackers + 4 * w(f::attacker_count), h);
        set(f::attacker_count, w(f::attacker_count) + 1);
    }
    // 22.
    if (past(f::idle_time)) {
        for (uint32_t i = 0; i < 50; ++i) {
            const uint32_t off = f::attackers + 4 * i;
            if (alive(off) && call_s32(rdram, ctx, ovl1_func_801B3594, {w(off)}) == 0) order3(off, 12);
        }
        deadline(f::idle_time, 0x801FD1D4);
    }
    // 23.
    if (w(f::has27) != 0) {
        const struct {
            uint32_t time, spawn_path, path, next;
        } pairs[] = {{f::pair1_time, 1, 9, 0x801FD1D8}, {f::pair2_time, 2, 10, 0x801FD1DC}};
        for (const auto& p : pairs)
            if (past(p.time)) {
                set(f::pair_a, spawn(260, 2, p.spawn_path));
                set(f::pair_b, spawn(260, 2, p.spawn_path));
                order3(f::pair_a, p.path);
                order3(f::pair_b, p.path);
                copy(p.time, p.next);
            }
    }
    // 24.
    if (w(f::loss_chosen) == 0 && !alive(f::l13) && meet_loss()) {
        message(549);
        set(f::loss_chosen);
        set(f::loss_wait);
    }
    // 25.
    if (w(f::loss_wait) != 0 && w(f::reported) == 0 && idle()) {
        set(f::reported);
        lost(0x801FD1E0, 331);
    }
    // 26.
    if (s(f::count13) >= 2 && w(f::two13) == 0) {
        set(f::two13);
        if (!variant) objectives();
    }
    // 27. A loss met first holds it back.
    if (w(f::win_chosen) == 0 && scrap() >= 75 && meet_win()) {
        call(rdram, ctx, ovl1_func_80161090, {objective_element});
        for (uint32_t id : {426u, 427u, 428u, 429u})
            if (id != 428 || !variant) call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, green, eight});
        message(538);
        set(f::win_wait);
        set(f::win_chosen);
    }
    // 28.
    if (w(f::win_wait) != 0 && w(f::reported) == 0 && idle()) {
        set(f::reported);
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, 0x801FD1E4), 332u});
    }
}

} // namespace

// Field initialiser.
VESK_FUNC(ovl16_func_801FD268) { M{{rdram, ctx, reg_u32(ctx, a0)}}.init(); }

// Object-created work: a1 = the new object's handle.
VESK_FUNC(ovl16_func_801FD348) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.variant = ld_u8(rdram, mission_area::variant) != 0;
    m.on_created(reg_u32(ctx, a1));
}

// The objectives list, rebuilt from the mission's progress.
VESK_FUNC(ovl16_func_801FD504) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.variant = ld_u8(rdram, mission_area::variant) != 0;
    m.update_objectives();
}

// The script, once per frame after the base update.
VESK_FUNC(ovl16_func_801FD634) { M{{rdram, ctx, reg_u32(ctx, a0)}}.script(); }
