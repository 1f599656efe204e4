// Mission of section 11: a carried object (class 275) lies loose or is held
// by team 1 or by another team; bring it to the label-44 unit. Patrols, two
// cinematics, a team-2 group that comes for the object and nine endings; in
// the variant the label-44 unit builds escorts and a fetching unit.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t set_up = 0x34, reacted = 0x38, cine36 = 0x3C, phase1 = 0x4C, m531 = 0x50, m532 = 0x54;
constexpr uint32_t group = 0x58, reached44 = 0x60, patrol_sent[4] = {0x68, 0x6C, 0x70, 0x74};
constexpr uint32_t held1 = 0x94, held_other = 0x98, loose = 0x9C, order7 = 0xA0, order8 = 0xA4, ending = 0xA8;
constexpr uint32_t opening_over = 0xB0, cine36_over = 0xCC, pick_start = 0xD0, pick_over = 0xD4, answered44 = 0xD8;
constexpr uint32_t order2_19 = 0xDC, m544 = 0xE0, m545 = 0xE4, marched = 0xEC, m542 = 0xF0, near6 = 0xF4;
constexpr uint32_t at13 = 0xF8, m538a = 0xFC, opening_shot = 0x100, m538b = 0x104, place18 = 0x108;
constexpr uint32_t built13 = 0x10C, allow13 = 0x110, cmd18 = 0x114, near44 = 0x118, defended = 0x11C;
constexpr uint32_t order7_74 = 0x120, sent74 = 0x124, arm299 = 0x12C, arm300 = 0x130, arm301 = 0x134;
constexpr uint32_t skipped36 = 0x138, m530 = 0x13C, success = 0x140, failed = 0x144, reported = 0x148;
// Deadlines.
constexpr uint32_t t_first = 0x22C, t531 = 0x234, t532 = 0x238, t_group = 0x23C, t_meet = 0x244, t_cine36 = 0x248;
constexpr uint32_t t_count = 0x24C, patrol_time[4] = {0x250, 0x254, 0x258, 0x25C}, t_delivery = 0x260;
constexpr uint32_t t_keep = 0x264, t_opening = 0x26C, t_cine36_end = 0x280, t_pick = 0x284, t_answer = 0x288;
constexpr uint32_t t31 = 0x28C, t_near6 = 0x294, t_march = 0x298, t_supply = 0x29C;
// Handles.
constexpr uint32_t player = 0x314, carried = 0x318, l6 = 0x31C, l31 = 0x320, c13 = 0x324, l26 = 0x328;
constexpr uint32_t c383 = 0x32C, c74 = 0x330, l34 = 0x334, l13 = 0x338;
constexpr uint32_t l40 = 0x33C, l39 = 0x340, l38 = 0x344, l41 = 0x348, l37 = 0x34C, l36 = 0x350;
constexpr uint32_t l42 = 0x354, l43 = 0x358, l25 = 0x360, patrol[4] = {0x364, 0x368, 0x36C, 0x370};
constexpr uint32_t c381a = 0x374, c381b = 0x378, l44 = 0x39C, l19 = 0x3A0, l20 = 0x3A4, l21 = 0x3A8;
constexpr uint32_t l35 = 0x3B4, l18 = 0x3B8, holder = 0x3BC, escorts = 0x3C0; // ten words
constexpr uint32_t v13 = 0x3EC, c121[3] = {0x3F0, 0x3F4, 0x3F8}, v125 = 0x3FC;
constexpr uint32_t c23[2] = {0x400, 0x404}, c46[2] = {0x408, 0x40C};
// Counters.
constexpr uint32_t p36 = 0x4F0, ppick = 0x4F4, n11 = 0x500, n10 = 0x504, b121 = 0x508, b125 = 0x50C;
constexpr uint32_t countdown = 0x510, stall44 = 0x514, stall35 = 0x518, await23 = 0x51C, await46 = 0x520;
constexpr uint32_t kind = 0x528;
constexpr uint32_t record_end = 0x540; // the tail the allocator does not clear is never read
} // namespace f

namespace d {
constexpr uint32_t initial = 0x801FD15C, point_x = 0x801FD164, point_z = 0x801FD16C;
constexpr uint32_t first = 0x801FD170, meet = 0x801FD174;
constexpr uint32_t variant_times[4] = {0x801FD178, 0x801FD17C, 0x801FD180, 0x801FD184};
constexpr uint32_t plain_times[4] = {0x801FD188, 0x801FD18C, 0x801FD190, 0x801FD194};
constexpr uint32_t keep = 0x801FD198, answer = 0x801FD1A0, t31 = 0x801FD1A4, opening = 0x801FD1A8;
constexpr uint32_t ratio46 = 0x801FD1AC, ratio23 = 0x801FD1B0, delay11 = 0x801FD1B4, delay10 = 0x801FD1B8;
constexpr uint32_t lost301 = 0x801FD1BC, lost300 = 0x801FD1C0, lost299 = 0x801FD1C4, near44 = 0x801FD1C8;
constexpr uint32_t march = 0x801FD1CC, meet_period = 0x801FD1D0, meet_near = 0x801FD1D4, cine36 = 0x801FD1D8;
constexpr uint32_t keep_period = 0x801FD1DC, answer_period = 0x801FD1E0, cine36_len = 0x801FD1E4;
constexpr uint32_t near6_first = 0x801FD1E8, m542_next = 0x801FD1EC, near6_period = 0x801FD1F0;
constexpr uint32_t near6_dist[3] = {0x801FD1F4, 0x801FD1F8, 0x801FD1FC};
constexpr uint32_t patrol_first[4] = {0x801FD200, 0x801FD208, 0x801FD210, 0x801FD218};
constexpr uint32_t patrol_period[4] = {0x801FD204, 0x801FD20C, 0x801FD214, 0x801FD21C};
constexpr uint32_t group_period = 0x801FD220, group_far = 0x801FD224, delivery_first = 0x801FD228;
constexpr uint32_t pick = 0x801FD22C, pick_len = 0x801FD230, t31_period = 0x801FD234, near31a = 0x801FD238;
constexpr uint32_t near31b = 0x801FD23C, at13_period = 0x801FD240, at13_dist = 0x801FD244, lost297 = 0x801FD248;
constexpr uint32_t near25 = 0x801FD24C, count_period = 0x801FD250, delivery_period = 0x801FD254;
constexpr uint32_t delivered = 0x801FD258, won_delay = 0x801FD25C;
constexpr uint32_t lost_delay[4] = {0x801FD260, 0x801FD264, 0x801FD268, 0x801FD26C};
} // namespace d

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00, red = 0xFF0000;

struct M : MissionView {
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    void order2(uint32_t off, uint32_t prio) { call(rdram, ctx, ovl1_func_801B3248, {w(off), prio}); }
    void order_f(uint32_t off, uint32_t prio) { call(rdram, ctx, ovl1_func_801B32EC, {w(off), prio}); }
    void order4(uint32_t off, uint32_t target) { call(rdram, ctx, ovl1_func_801B3504, {w(off), target, 1u}); }
    void order5(uint32_t off, uint32_t target, uint32_t prio = 1) {
        call(rdram, ctx, ovl1_func_801B3338, {w(off), w(target), prio});
    }
    void order7(uint32_t off, uint32_t target) { call(rdram, ctx, ovl1_func_801B2F2C, {w(off), w(target), 1u}); }
    void hook(uint32_t k) { call(rdram, ctx, ovl1_func_801B35BC, {k}); }
    void target(uint32_t h) { call(rdram, ctx, ovl1_func_801B3CF4, {h}); }
    void shot(uint32_t path, uint32_t p1, uint32_t p2, uint32_t off) {
        call(rdram, ctx, ovl1_func_801B2C18, {path, p1, p2, w(off)});
    }
    bool cinematic_over() { return call_u32(rdram, ctx, ovl1_func_801B2974) != 0; }
    uint32_t slot28(uint32_t g) { return obj_virtual(rdram, ctx, g, mission_obj::slot_state); }
    bool producing(uint32_t g) {
        return ld_u32(rdram, g + GameObj::building) != 0 &&
               (ld_u32(rdram, g + GameObj::set_up) == 0 || slot28(g) == 1);
    }
    bool ready(uint32_t off) {
        const uint32_t g = resolve(w(off));
        return g != 0 && slot28(g) != 0 && !producing(g);
    }
    bool answers(uint32_t off) {
        const uint32_t g = resolve(w(off));
        return g != 0 && slot28(g) != 0;
    }
    bool none_alive(std::initializer_list<uint32_t> fields) {
        for (uint32_t off : fields)
            if (alive(off)) return false;
        return true;
    }
    // Stall check: a standing unit without the expected command for 61 passes is re-ordered.
    template <typename Renew>
    void stall(uint32_t off, uint32_t counter, int32_t command, Renew renew) {
        const uint32_t g = resolve(w(off));
        if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) return set(counter, 0);
        if (ld_s32(rdram, g + GameObj::current_command) == command ||
            ld_s32(rdram, g + GameObj::pending_command) == command)
            return;
        if (s(counter) < 60) return add(counter, 1);
        renew(g);
        set(counter, 0);
    }
    void lose_now(uint32_t id, uint32_t delay) {
        raise(f::ending);
        call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, delay), id});
    }
    // A loss met here is declared at 40 once the box is idle.
    void fail(uint32_t k, uint32_t text) {
        if (!meet_loss()) return;
        set(f::kind, k);
        message(text);
        raise(f::ending);
        raise(f::failed);
    }

    void init();
    void created(uint32_t h);
    void script();
    void holder_tracking();
    void set_up();
    void variant_steps();
    void group_of_team2();
};

constexpr struct {
    uint32_t label, field;
} labels[] = {{40, f::l40}, {39, f::l39}, {38, f::l38}, {41, f::l41}, {37, f::l37}, {36, f::l36}, {42, f::l42},
              {19, f::l19}, {20, f::l20}, {21, f::l21}, {18, f::l18}, {35, f::l35}, {43, f::l43}, {44, f::l44},
              {34, f::l34}, {25, f::l25}, {6, f::l6},   {31, f::l31}, {13, f::l13}, {26, f::l26}};

void M::init() {
    for (uint32_t off = 0x34; off < f::record_end; off += 4) set(off, 0);
    raise(f::arm300);
    set(f::p36, 950);
    set(f::ppick, 3000);
    set(f::countdown, 2);
    const uint32_t v = ld_u32(rdram, d::initial);
    for (uint32_t off : {f::t_first, f::t531, f::t532, f::t_group, f::t_meet, f::t_cine36, f::t_count,
                         f::patrol_time[0], f::patrol_time[1], f::patrol_time[2], f::patrol_time[3], f::t_delivery,
                         f::t_keep, f::t_opening, f::t_cine36_end, f::t_pick, f::t_answer, f::t31, f::t_near6,
                         f::t_march, f::t_supply})
        set(off, v);
    for (const auto& l : labels) set(l.field, call_u32(rdram, ctx, ovl1_func_801B4148, {l.label}));
}

void M::created(uint32_t h) {
    if (ld_u8(rdram, mission_area::variant) != 0) {
        if (is(h, 121)) {
            const int32_t n = s(f::b121);
            if (n >= 1 && n <= 3) {
                call(rdram, ctx, ovl1_func_801B3338, {h, w(f::l44), 1u});
                set(f::c121[n - 1], h);
            }
        } else if (!alive(f::c74) && is(h, 74)) {
            set(f::c74, h);
            set(f::order7_74, 0);
            raise(f::arm299);
        } else if (is(h, 125)) {
            call(rdram, ctx, ovl1_func_801B3338, {h, w(f::l44), 1u});
            set(f::v125, h);
        } else {
            const struct {
                uint32_t cls;
                const uint32_t* fields;
                uint32_t awaited;
            } supplies[] = {{23, f::c23, f::await23}, {46, f::c46, f::await46}};
            for (const auto& sp : supplies) {
                if (!is(h, sp.cls)) continue;
                for (uint32_t i = 0; i < 2; ++i)
                    if (!alive(sp.fields[i])) {
                        set(sp.fields[i], h);
                        call(rdram, ctx, ovl1_func_801B3AFC, {h});
                        break;
                    }
                if (s(sp.awaited) > 0) add(sp.awaited, -1);
                break;
            }
        }
    }
    const struct {
        uint32_t field, cls;
    } slots[] = {{0x364, 410}, {0x368, 410}, {0x36C, 410}, {0x370, 410}, {0x374, 381}, {0x378, 381},
                 {0x37C, 381}, {0x380, 381}, {0x384, 405}, {0x388, 405}, {0x38C, 403}, {0x390, 403},
                 {0x394, 403}, {0x3AC, 125}, {0x32C, 383}};
    for (const auto& sl : slots)
        if (w(sl.field) == 0 && is(h, sl.cls)) return set(sl.field, h);
    if (w(f::c13) == 0 && is(h, 13)) {
        set(f::c13, h);
        if (ld_u8(rdram, mission_area::variant) != 0) raise(f::arm301);
    }
}

// Step 1: loose, held by team 1, held by another team.
void M::holder_tracking() {
    if (on(f::loose) && alive(f::carried)) {
        set(f::holder, call_u32(rdram, ctx, ovl1_func_801B2D04, {w(f::carried)}));
        if (alive(f::holder)) {
            set(f::loose, 0);
            if (call_s32(rdram, ctx, ovl1_func_801B3D60, {w(f::holder)}) == 1) {
                raise(f::held1);
            } else {
                raise(f::held_other);
                set(f::holder, w(f::c383));
            }
        }
    }
    if (on(f::held1) && !alive(f::holder)) raise(f::loose), set(f::held1, 0);
    if (on(f::held_other) && !alive(f::c383)) raise(f::loose), set(f::held_other, 0);
    if (alive(f::carried)) {
        if (alive(f::c383) && on(f::loose) && !on(f::order7)) {
            order7(f::c383, f::carried);
            raise(f::order7);
        }
        if (on(f::held_other) && !on(f::order8)) {
            call(rdram, ctx, ovl1_func_801B2E00, {w(f::c383), 1u, 1u});
            raise(f::order8);
        }
    }
    if (!alive(f::c383)) set(f::order7, 0), set(f::order8, 0);
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0));
}

// Step 2.
void M::set_up() {
    st_f32(rdram, o + f::t_supply, T);
    call(rdram, ctx, ovl1_func_801B2CA0);
    order_f(f::l44, 1);
    call(rdram, ctx, ovl1_func_801B3638, {2u, 40u});
    call(rdram, ctx, ovl1_func_801B3710, {2u, 40u});
    for (uint32_t off : {f::l18, f::l19, f::l20, f::l21}) order5(off, f::l44);
    order5(f::l35, f::l18, 0);
    for (uint32_t off : {f::l40, f::l39, f::l38, f::l41, f::l37, f::l36}) order_f(off, 1);
    later(f::t_first, d::first);
    later(f::t_meet, d::meet);
    const uint32_t* times = variant ? d::variant_times : d::plain_times;
    const uint32_t fields[4] = {f::t531, f::t532, f::t_group, f::t_count};
    for (int i = 0; i < 4; ++i) later(fields[i], times[i]);
    later(f::t_keep, d::keep);
    later(f::t_answer, d::answer);
    later(f::t31, d::t31);
    later(f::t_opening, d::opening);
    if (w(f::l6) != 0)
        if (const uint32_t g = resolve(w(f::l6)); g != 0) st_u16(rdram, g + GameObj::objective_value, 302);
    raise(f::opening_shot);
    raise(f::set_up);
    if (variant) {
        if (const uint32_t g = resolve(w(f::l35)); g != 0) call(rdram, ctx, ovl1_func_8016FD64, {g, 16u});
        set(f::v13, call_u32(rdram, ctx, ovl1_func_801B4148, {13u}));
    }
}

// Steps 5 to 12.
void M::variant_steps() {
    // 5.
    for (uint32_t off : {f::c46[0], f::c46[1], f::c23[0], f::c23[1]}) alive(off);
    if (alive(f::player)) {
        const uint32_t pg = resolve(w(f::player));
        if (ld_f32(rdram, pg + GameObj::hp_ratio) < word(d::ratio46) && s(f::await46) == 0)
            for (uint32_t off : f::c46)
                if (!alive(off)) add(f::n10, 1), add(f::await46, 1);
        if (ld_f32(rdram, pg + GameObj::ammo_ratio) < word(d::ratio23) && s(f::await23) == 0)
            for (uint32_t off : f::c23)
                if (!alive(off)) add(f::n11, 1), add(f::await23, 1);
    }
    // 6.
    if (alive(f::l35)) {
        stall(f::l35, f::stall35, 16, [&](uint32_t g) { call(rdram, ctx, ovl1_func_8016FD64, {g, 16u}); });
        if (passed(f::t_supply)) {
            uint32_t command = 0, counter = 0, delay = 0;
            if (s(f::n11) > 0) command = 11, counter = f::n11, delay = d::delay11;
            else if (s(f::n10) > 0) command = 10, counter = f::n10, delay = d::delay10;
            if (command != 0 && ready(f::l35) && scrap() > 0) {
                if (alive(f::player))
                    call(rdram, ctx, ovl1_func_8016FC40,
                         {resolve(w(f::l35)), command, resolve(w(f::player)) + GameObj::position, 0u});
                later(f::t_supply, delay);
                add(counter, -1);
            }
        }
    }
    // 7.
    if (on(f::phase1) && alive(f::l44))
        stall(f::l44, f::stall44, 3, [&](uint32_t) { call(rdram, ctx, ovl1_func_801B3408, {w(f::l44), w(f::v13), 1u}); });
    // 8.
    if (!on(f::ending) && on(f::arm301) && !alive(f::c13)) lose_now(301, d::lost301);
    if (!on(f::ending) && on(f::arm300) && !alive(f::l18)) lose_now(300, d::lost300);
    if (!on(f::ending) && on(f::arm299) && !alive(f::c74)) lose_now(299, d::lost299);
    // 9.
    if (alive(f::c74)) {
        if (on(f::loose) && !on(f::held1) && !on(f::held_other) && !on(f::order7_74) && !alive(f::c383)) {
            order7(f::c74, f::carried);
            raise(f::order7_74);
            set(f::sent74, 0);
        }
        if (on(f::held1) && !on(f::sent74)) {
            raise(f::sent74);
            if (alive(f::l44)) order5(f::c74, f::l44);
        }
    }
    // 10.
    const uint32_t defenders[4] = {f::c121[0], f::c121[1], f::v125, f::c121[2]};
    if (alive(f::l44)) {
        if (distance(f::l44, f::carried) < word(d::near44) && !on(f::near44)) {
            raise(f::near44);
            const uint32_t h = call_u32(rdram, ctx, ovl1_func_801B2D04, {w(f::carried)});
            if (call_s32(rdram, ctx, ovl1_func_801B3D60, {h}) != 1)
                for (uint32_t off : defenders)
                    if (alive(off)) order4(off, h);
        }
        if (on(f::near44) && !on(f::defended) && on(f::loose) && !on(f::held1) && !on(f::held_other)) {
            for (uint32_t off : defenders)
                if (alive(off)) order5(off, f::carried);
            raise(f::defended);
        }
    }
    // 11.
    if (on(f::cmd18) && alive(f::l18)) {
        const uint32_t g = resolve(w(f::l18));
        if (!producing(g)) {
            call(rdram, ctx, ovl1_func_8016FCC0, {g, 18u, g});
            set(f::cmd18, 0);
            set(f::arm300, 0);
        }
    }
    if (alive(f::l18) && alive(f::l44) && answers(f::l44) && on(f::allow13)) {
        target(0);
        if (!on(f::built13)) {
            build(f::l18, 13);
            raise(f::place18);
            raise(f::built13);
        }
    }
    // 12.
    if (alive(f::l44)) {
        if (s(f::b121) < 3) {
            if (ready(f::l44) && scrap() >= 8 && pilots() > 0) {
                build(f::l44, 121);
                add(f::b121, 1);
            }
        } else if (!alive(f::c74)) {
            if (ready(f::l44) && scrap() >= 6 && pilots() > 0) {
                build(f::l44, 74);
                clear_objectives();
                objective(402, white);
                objective(401, white);
                set(f::arm301, 0);
            }
        } else if (s(f::b125) <= 0) {
            if (ready(f::l44) && scrap() >= 12 && pilots() > 0) {
                build(f::l44, 125);
                add(f::b125, 1);
            }
        }
    }
}

// Step 26.
void M::group_of_team2() {
    if (on(f::group) || !passed(f::t_group)) return;
    later(f::t_group, d::group_period);
    if (!(distance(f::player, f::l34) > word(d::group_far))) return;
    set(f::carried, call_u32(rdram, ctx, ovl1_func_801B4020, {275u, 3u, w(f::l34)}));
    auto spawn = [&](uint32_t cls, uint32_t path) { return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, 2u, path}); };
    set(f::c383, spawn(383, 8));
    const struct {
        uint32_t cls, path;
    } escorts[10] = {{381, 9}, {381, 9}, {381, 9}, {381, 10}, {405, 10}, {405, 10}, {405, 11}, {405, 11}, {373, 11}, {373, 11}};
    for (uint32_t i = 0; i < 10; ++i) set(f::escorts + 4 * i, spawn(escorts[i].cls, escorts[i].path));
    for (uint32_t i = 0; i < 10; ++i) order_f(f::escorts + 4 * i, 1);
    if (!on(f::phase1)) {
        clear_objectives();
        objective(399, red);
        if (!variant) objective(400, white);
        objective(401, white);
    }
    later(f::t_delivery, d::delivery_first);
    hook(13);
    raise(f::loose);
    raise(f::group);
}

void M::script() {
    T = mission_kit::now(rdram);
    variant = ld_u8(rdram, mission_area::variant) != 0;
    holder_tracking();
    if (!on(f::set_up)) set_up();
    // 3.
    if (on(f::place18) && alive(f::l18)) {
        StackFrame frame(ctx, 0x28);
        const uint32_t p = frame.at(0x18);
        const float x = word(d::point_x), z = word(d::point_z);
        st_vec3(rdram, p, {x, call_f32(rdram, ctx, ovl1_func_8012E09C, {x, z}), z});
        const uint32_t g = resolve(w(f::l18));
        call(rdram, ctx, ovl1_func_80183F8C, {g, p, p});
        call(rdram, ctx, ovl1_func_8016FC40, {g, 8u, p, 0u});
        set(f::place18, 0);
    }
    // 4.
    if (variant) variant_steps();
    // 13.
    if (on(f::opening_shot)) shot(12, 375, 750, f::l26);
    // 14.
    if (!on(f::opening_over) && (passed(f::t_opening) || cinematic_over())) {
        call(rdram, ctx, ovl1_func_801B2A80);
        set(f::opening_shot, 0);
        raise(f::opening_over);
    }
    // 15.
    if (cinematic_over() && on(f::cine36) && !on(f::cine36_over)) raise(f::skipped36);
    // 16.
    if (passed(f::t_first) && !on(f::m530)) {
        message(variant ? 549 : 530);
        clear_objectives();
        objective(398, white);
        raise(f::m530);
        later(f::t_march, d::march);
    }
    if (on(f::m530) && passed(f::t_march) && !on(f::marched) && idle()) {
        move_path(f::l44, 3);
        raise(f::marched);
    }
    // 17.
    if (on(f::marched) && passed(f::t_meet) && !on(f::reached44)) {
        later(f::t_meet, d::meet_period);
        if (alive(f::player) && distance(f::player, f::l44) < word(d::meet_near)) {
            call(rdram, ctx, ovl1_func_801B3638, {1u, 20u});
            call(rdram, ctx, ovl1_func_801B3710, {1u, 7u});
            if (!on(f::phase1)) {
                order2(f::l44, 1);
                order2(f::l35, 0);
                message(535);
                later(f::t_cine36, d::cine36);
            }
            raise(f::reached44);
        }
    }
    const std::initializer_list<uint32_t> six = {f::l40, f::l39, f::l38, f::l41, f::l37, f::l36};
    // 18.
    if (!on(f::phase1) && passed(f::t_keep)) {
        later(f::t_keep, d::keep_period);
        for (uint32_t off : six)
            if (alive(off)) order_f(off, 1);
    }
    // 19.
    if (passed(f::t_answer) && !on(f::answered44)) {
        later(f::t_answer, d::answer_period);
        if (alive(f::l44) && answers(f::l44)) raise(f::answered44);
    }
    if ((on(f::answered44) || alive(f::c13)) && !on(f::order2_19)) {
        for (uint32_t off : {f::l19, f::l20, f::l21}) order2(off, 0);
        raise(f::order2_19);
    }
    // 20. A cut scene whose subject is destroyed ends at once: the player gets control back.
    const bool l36_alive = alive(f::l36);
    if (l36_alive && on(f::reached44) && passed(f::t_cine36) && !on(f::cine36)) {
        call(rdram, ctx, ovl1_func_801B2CA0);
        raise(f::cine36);
        later(f::t_cine36_end, d::cine36_len);
    }
    if (on(f::cine36) && (!l36_alive || passed(f::t_cine36_end) || on(f::skipped36)) && !on(f::cine36_over)) {
        call(rdram, ctx, ovl1_func_801B2A80);
        clear_objectives();
        objective(398, green);
        objective(399, white);
        hook(11);
        raise(f::cine36_over);
        later(f::t_near6, d::near6_first);
    }
    if (on(f::cine36) && !on(f::cine36_over)) {
        shot(2, w(f::p36), 300, f::l36);
        add(f::p36, 90);
    }
    // 21.
    if (passed(f::t_near6) && !on(f::m542)) {
        later(f::t_near6, d::m542_next);
        message(542);
        raise(f::m542);
        if (variant) target(w(f::l6));
    }
    // 22.
    if (passed(f::t_near6) && !on(f::near6)) {
        later(f::t_near6, d::near6_period);
        const uint32_t near[3] = {f::l6, f::c381a, f::c381b};
        bool hit = false;
        for (int i = 0; i < 3 && !hit; ++i) hit = alive(near[i]) && distance(near[i], f::player) < word(d::near6_dist[i]);
        if (hit) {
            if (!on(f::phase1)) message(543);
            raise(f::near6);
        }
    }
    // 23.
    for (int i = 0; i < 4; ++i) {
        if (alive(f::patrol[i]) && !on(f::patrol_sent[i])) {
            move_path(f::patrol[i], 4 + static_cast<uint32_t>(i));
            raise(f::patrol_sent[i]);
            later(f::patrol_time[i], d::patrol_first[i]);
        }
        if (on(f::patrol_sent[i]) && passed(f::patrol_time[i])) {
            later(f::patrol_time[i], d::patrol_period[i]);
            if (alive(f::patrol[i])) order_f(f::patrol[i], 1);
        }
    }
    // 24.
    if (none_alive(six) && !on(f::phase1)) {
        message(variant ? 550 : 534);
        for (uint32_t off : {f::l19, f::l20, f::l21}) order2(off, 0);
        clear_objectives();
        objective(399, green);
        if (!variant) objective(400, white);
        objective(401, white);
        if (!on(f::group)) hook(12);
        raise(f::phase1);
        if (variant) {
            target(w(f::l6));
            if (alive(f::l44)) {
                move_path(f::l44, 16);
                raise(f::allow13);
                for (uint32_t off : {f::l18, f::l19, f::l20, f::l21})
                    if (alive(off)) order5(off, f::l44);
            }
        } else {
            order2(f::l44, 0);
            order_f(f::l18, 0);
        }
    }
    // 25.
    if (!on(f::m531) && passed(f::t531)) message(531), raise(f::m531);
    if (!on(f::m532) && passed(f::t532)) message(532), raise(f::m532);
    // 26.
    group_of_team2();
    // 27.
    if (on(f::group) && on(f::held_other) && !on(f::reacted)) {
        call(rdram, ctx, ovl1_func_801B3AFC, {w(f::carried)});
        call(rdram, ctx, ovl1_func_801B3A3C, {w(f::carried), 273u});
        move_path(f::c383, 1);
        for (uint32_t i = 0; i < 10; ++i) order5(f::escorts + 4 * i, f::c383);
        raise(f::reacted);
        later(f::t_pick, d::pick);
    }
    // 28.
    if (on(f::reacted) && !on(f::pick_start) && passed(f::t_pick)) {
        message(533);
        call(rdram, ctx, ovl1_func_801B2CA0);
        raise(f::pick_start);
        later(f::t_pick, d::pick_len);
    }
    if (on(f::pick_start) && !on(f::pick_over)) {
        shot(13, w(f::ppick), 1150, f::c383);
        add(f::ppick, -10);
    }
    if (on(f::pick_start) && !on(f::pick_over) && (passed(f::t_pick) || cinematic_over())) {
        call(rdram, ctx, ovl1_func_801B2A80);
        raise(f::pick_over);
    }
    // 29.
    if (alive(f::l31) && !on(f::m544) && passed(f::t31)) {
        later(f::t31, d::t31_period);
        if (distance(f::player, f::l31) < word(d::near31a)) message(544), raise(f::m544);
    }
    if (on(f::m544) && distance(f::player, f::l31) < word(d::near31b) && !on(f::m545)) {
        message(545);
        const uint32_t h = call_u32(rdram, ctx, ovl1_func_801B3F44, {29u, 1u, 14u});
        if (h != 0) call(rdram, ctx, ovl1_func_801B3A3C, {h, 273u});
        raise(f::m545);
    }
    // 30.
    if ((on(f::phase1) || on(f::group)) && !on(f::at13) && passed(f::t_answer)) {
        later(f::t_answer, d::at13_period);
        if (alive(f::l44) && answers(f::l44) && distance(f::l44, f::l13) < word(d::at13_dist)) {
            clear_objectives();
            objective(399, on(f::phase1) ? green : red);
            if (!variant) objective(400, green);
            objective(401, white);
            raise(f::at13);
        }
    }
    // 31.
    if (s(f::countdown) > 0) {
        add(f::countdown, -1);
    } else if (!alive(f::l42) && !alive(f::l43) && !on(f::m538a)) {
        message(538);
        raise(f::m538a);
    }
    // 32.
    if (none_alive({f::l19, f::l20, f::l21}) && !on(f::ending)) lose_now(297, d::lost297);
    // 33.
    if (on(f::reacted) && !alive(f::carried) && !on(f::ending)) fail(1, 536);
    // 34.
    if (on(f::held_other) && alive(f::l25) && distance(f::c383, f::l25) < word(d::near25) && !on(f::ending)) fail(2, 537);
    // 35.
    if (on(f::reacted) && passed(f::t_count) && !on(f::m538b)) {
        later(f::t_count, d::count_period);
        if (call_s32(rdram, ctx, ovl1_func_801B2748, {w(f::l34), 5000.0f, 2u, 0u}) == 0) message(538), raise(f::m538b);
    }
    // 36.
    if (alive(f::carried) && !on(f::held_other) && passed(f::t_delivery) && !on(f::ending)) {
        later(f::t_delivery, d::delivery_period);
        if (alive(f::l44) && distance(f::carried, f::l44) < word(d::delivered) && meet_win()) {
            message(539); // the win, declared at 37
            raise(f::success);
            raise(f::ending);
        }
    }
    // 37.
    if (on(f::success) && !on(f::reported) && idle()) {
        raise(f::reported);
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::won_delay), 302u});
    }
    // 38.
    if (s(f::countdown) == 0 && !alive(f::l44) && !on(f::ending)) fail(3, 541);
    // 39.
    if (!alive(f::l25) && !on(f::ending)) fail(4, 547);
    // 40.
    if (on(f::failed) && !on(f::reported) && idle()) {
        raise(f::reported);
        const uint32_t ids[4] = {294, 295, 296, 298};
        const int32_t k = s(f::kind);
        if (k >= 1 && k <= 4)
            call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, d::lost_delay[k - 1]), ids[k - 1]});
    }
}

} // namespace

// Field initialiser.
VESK_FUNC(ovl10_func_801FD3F0) { M{{rdram, ctx, reg_u32(ctx, a0)}}.init(); }

// Object-created work: a1 = the new object's handle.
VESK_FUNC(ovl10_func_801FD78C) { M{{rdram, ctx, reg_u32(ctx, a0)}}.created(reg_u32(ctx, a1)); }

// The script, once per frame after the base update.
VESK_FUNC(ovl10_func_801FDBB8) { M{{rdram, ctx, reg_u32(ctx, a0)}}.script(); }
