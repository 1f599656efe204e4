// Mission of section 18: destroy the objects of labels 6 and 7 before the
// mission clock runs out while the label-13 unit survives; team 1's waves of
// seven kinds come at random. The variant runs team 1's production.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/hud.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t pair1 = 0x34, set_up = 0x38, wave_cine = 0x3C, success = 0x40, failure = 0x44, opening = 0x48;
constexpr uint32_t place_builder = 0x4C, awaiting = 0x50, win_wait = 0x54, loss_wait = 0x58, reported = 0x5C;
constexpr uint32_t wave_time = 0x7C, wave_cine_end = 0x80, wave_check = 0x84, unit261_time = 0x88;
constexpr uint32_t pair2_time = 0x8C, interval = 0x90, opening_end = 0x94, pair260_time = 0x98, escort_time = 0xA0;
constexpr uint32_t target1 = 0xCC, target2 = 0xD0, subject = 0xDC, l13 = 0xE0, l12 = 0xE4, l18 = 0xF8, l17 = 0xFC;
constexpr uint32_t l27 = 0x104, l28 = 0x108, l29 = 0x10C, l2 = 0x110, l3 = 0x114, l4 = 0x118, l5 = 0x11C;
constexpr uint32_t l14 = 0x120, l15 = 0x124, l31 = 0x128, c114a = 0x12C, c114b = 0x130, builder = 0x134;
constexpr uint32_t player = 0x174, last_player = 0x178;
constexpr uint32_t escorts[] = {0x164, 0x168, 0x16C, 0x170};
constexpr uint32_t kind = 0x1D4, waves = 0x1D8, idle13 = 0x1DC, idle12 = 0x1E0, point = 0x1F4;
} // namespace f

// The builder's list: field, class, the scrap it needs, the point's x (z follows).
struct Row {
    uint32_t field, cls;
    int32_t scrap;
    uint32_t x;
};
constexpr Row builder_list[] = {
    {0x160, 6, 11, 0x801FD184},  {0x15C, 16, 9, 0x801FD18C},  {0x138, 14, 8, 0x801FD194}, {0x13C, 17, 10, 0x801FD19C},
    {0x140, 17, 10, 0x801FD1A4}, {0x144, 14, 8, 0x801FD1AC},  {0x148, 17, 10, 0x801FD1B4}, {0x14C, 17, 10, 0x801FD1BC},
    {0x150, 14, 8, 0x801FD1C4},  {0x154, 17, 10, 0x801FD1CC}, {0x158, 17, 10, 0x801FD1D4}};

// The waves: the text and the units (class on path); kind 5 repeats its text.
struct Wave {
    uint32_t text;
    uint32_t units[3][2];
    int count;
};
constexpr Wave wave_kinds[] = {{533, {{381, 2}, {383, 8}}, 2},  {534, {{403, 3}, {381, 11}}, 2},
                               {535, {{403, 2}, {410, 8}}, 2},  {536, {{381, 10}}, 1},
                               {537, {{405, 9}, {405, 10}, {405, 11}}, 3}, {537, {{405, 10}, {405, 11}}, 2},
                               {538, {{411, 2}}, 1}};

constexpr uint32_t clock_layers[] = {0, 2, 1, 7, 3};

struct M : MissionView {
    void set(uint32_t off, uint32_t v = 1) { st_u32(rdram, o + off, v); }
    void clr(uint32_t off) { st_u32(rdram, o + off, 0); }
    bool past(uint32_t off) { return T > ld_f32(rdram, o + off); }
    void deadline(uint32_t off, uint32_t delay) { st_f32(rdram, o + off, after(rdram, T, delay)); }
    void copy(uint32_t off, uint32_t addr) { st_u32(rdram, o + off, ld_u32(rdram, addr)); }
    float c(uint32_t addr) { return ld_f32(rdram, addr); }
    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    int32_t random() { return call_s32(rdram, ctx, func_800572CC); }
    void to_object(uint32_t h, uint32_t target, uint32_t prio = 1) {
        call(rdram, ctx, ovl1_func_801B3408, {h, target, prio});
    }
    void order4(uint32_t h, uint32_t target) { call(rdram, ctx, ovl1_func_801B3504, {h, target, 1u}); }
    uint32_t spawn(uint32_t cls, uint32_t team, uint32_t path) {
        return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, team, path});
    }
    uint32_t spawn_at(uint32_t cls, uint32_t at) { return call_u32(rdram, ctx, ovl1_func_801B4020, {cls, 2u, w(at)}); }
    void lost(uint32_t delay, uint32_t text) { call(rdram, ctx, ovl1_func_80131EF8, {after(rdram, T, delay), text}); }
    bool skipped() { return call_u32(rdram, ctx, ovl1_func_801B2974) != 0; }
    uint32_t slot28(uint32_t g) { return obj_virtual(rdram, ctx, g, mission_obj::slot_state); }
    bool producing(uint32_t g) {
        if (ld_u32(rdram, g + GameObj::building) == 0) return false;
        return !(ld_u32(rdram, g + GameObj::set_up) != 0 && slot28(g) != 1);
    }
    bool ready(uint32_t off) {
        const uint32_t g = resolve(w(off));
        return g != 0 && slot28(g) != 0 && !producing(g);
    }
    // The first dead field takes h.
    bool fill(std::initializer_list<uint32_t> fields, uint32_t h) {
        for (uint32_t off : fields)
            if (!alive(off)) {
                set(off, h);
                return true;
            }
        return false;
    }

    void init();
    void on_created(uint32_t h);
    void script();
    void set_up();
    void variant_steps();
    void production();
    void idle_watch(uint32_t unit, uint32_t counter, uint32_t goal);
};

void M::init() {
    for (uint32_t off = 0x34; off < 0x200; off += 4) clr(off);
    for (uint32_t off : {f::wave_cine_end, f::wave_check, f::opening_end, f::pair260_time}) copy(off, 0x801FD158);
    copy(f::unit261_time, 0x801FD15C);
    copy(f::interval, 0x801FD160);
    copy(f::pair2_time, 0x801FD164);
    set(f::l14, label(14));
    set(f::l15, label(15));
    set(f::l31, label(31));
    set(f::builder, label(30));
}

void M::on_created(uint32_t h) {
    if (call_s32(rdram, ctx, ovl1_func_801B3D60, {h}) == 1) {
        if (is(h, 405) || is(h, 410) || is(h, 381) || is(h, 411)) {
            const uint32_t target = (random() & 1) != 0 ? w(f::target2) : w(f::target1);
            call(rdram, ctx, ovl1_func_801B3504, {h, target, 0u});
            set(f::subject, h);
        } else if (is(h, 403) || is(h, 383)) {
            to_object(h, (random() & 1) != 0 ? w(f::target2) : w(f::target1), 0);
            set(f::subject, h);
        }
    }
    if (!variant) return;
    if (is(h, 114)) {
        fill({f::c114a, f::c114b}, h);
    } else if (is(h, 71)) {
        if (!alive(f::builder)) {
            set(f::builder, h);
            clr(f::place_builder);
            clr(f::awaiting);
        }
    } else if (is(h, 14)) {
        fill({0x138, 0x144, 0x150}, h);
        clr(f::awaiting);
    } else if (is(h, 17)) {
        fill({0x13C, 0x140, 0x148, 0x14C, 0x154, 0x158}, h);
        clr(f::awaiting);
    } else if (is(h, 6)) {
        fill({0x160}, h);
        clr(f::awaiting);
    } else if (is(h, 16)) {
        fill({0x15C}, h);
        clr(f::awaiting);
    } else if (is(h, 121)) {
        if (fill({f::escorts[0], f::escorts[1], f::escorts[2], f::escorts[3]}, h))
            call(rdram, ctx, ovl1_func_801B3338, {h, w(f::player), 1u});
    }
}

// Step 2. The markers are written only on objects that resolve.
void M::set_up() {
    message(531);
    message(532);
    deadline(f::wave_time, 0x801FD168);
    set(f::l13, label(13));
    set(f::kind, static_cast<uint32_t>(random() % 2 + 1));
    set(f::set_up);
    set(f::target1, label(6));
    set(f::target2, label(7));
    call(rdram, ctx, ovl1_func_801B3638, {1u, 50u});
    call(rdram, ctx, ovl1_func_801B35BC, {23u});
    call(rdram, ctx, ovl1_func_80161090, {objective_element});
    call(rdram, ctx, ovl1_func_8016103C, {objective_element, 430u, 0xFFFFFFu, eight});
    deadline(f::unit261_time, 0x801FD16C);
    deadline(f::pair260_time, 0x801FD170);
    set(f::l18, label(18));
    set(f::l17, label(17));
    for (const auto& m : {std::pair<uint32_t, uint16_t>{f::l18, 116}, std::pair<uint32_t, uint16_t>{f::l17, 315}}) {
        if (w(m.first) == 0) continue;
        const uint32_t g = resolve(w(m.first));
        if (g != 0) st_u16(rdram, g + GameObj::objective_value, m.second);
    }
    const std::pair<uint32_t, uint32_t> labels[] = {{f::l2, 2},   {f::l3, 3},   {f::l4, 4},  {f::l5, 5},
                                                    {f::l27, 27}, {f::l28, 28}, {f::l29, 29}};
    for (const auto& l : labels) set(l.first, label(l.second));
    for (uint32_t off : {f::l27, f::l28, f::l29})
        if (w(off) != 0) call(rdram, ctx, ovl1_func_801B32EC, {w(off), 1u});
    set(f::l12, label(12));
    set(f::opening);
    deadline(f::opening_end, 0x801FD174);
    call(rdram, ctx, ovl1_func_801B2CA0);
    if (variant) {
        call(rdram, ctx, ovl1_func_801B3CF4, {w(f::l17)});
        to_object(w(f::l13), w(f::l14));
        to_object(w(f::l12), w(f::l15));
        deadline(f::escort_time, 0x801FD178);
        call(rdram, ctx, ovl1_func_801B3EB8, {w(f::l31)});
    }
    call(rdram, ctx, ovl1_func_801B3AFC, {w(f::l13)});
    const uint32_t made[][3] = {{6, 12, 0x160},  {16, 13, 0x15C}, {14, 14, 0x138}, {14, 17, 0x144},
                                {14, 20, 0x150}, {17, 15, 0x13C}, {17, 16, 0x140}, {17, 18, 0x148},
                                {17, 19, 0x14C}, {17, 21, 0x154}, {17, 22, 0x158}};
    for (const auto& m : made) set(m[2], spawn(m[0], 1, m[1]));
}

void M::idle_watch(uint32_t unit, uint32_t counter, uint32_t goal) {
    if (!alive(unit)) return;
    const uint32_t g = resolve(w(unit));
    if (ld_u32(rdram, g + GameObj::quiet_feedback) != 0) {
        clr(counter);
    } else if (ld_s32(rdram, g + GameObj::current_command) != 3 &&
               ld_s32(rdram, g + GameObj::pending_command) != 3) {
        if (s(counter) >= 60) {
            to_object(w(unit), w(goal));
            clr(counter);
        } else {
            set(counter, static_cast<uint32_t>(s(counter) + 1));
        }
    }
}

// Step 4.5: the first case that applies.
void M::production() {
    if (!alive(f::l13)) return;
    if (!alive(f::c114a) || !alive(f::c114b)) {
        if (!ready(f::l13)) return;
        if (scrap() < 4) call(rdram, ctx, ovl1_func_801B3684, {1u, 4u});
        if (pilots() == 0) call(rdram, ctx, ovl1_func_801B375C, {1u, 1u});
        if (scrap() >= 4 && pilots() >= 1) build(f::l13, 114);
        return;
    }
    if (!alive(f::builder)) {
        if (ready(f::l13) && scrap() >= 12 && pilots() >= 1) build(f::l13, 71);
        return;
    }
    if (!alive(f::l12)) return;
    bool gap = false;
    for (uint32_t off : f::escorts)
        if (!alive(off)) {
            gap = true;
            break;
        }
    if (gap) {
        if (ready(f::l12) && scrap() >= 12 && pilots() >= 1) build(f::l12, 121);
        return;
    }
    if (w(f::place_builder) != 0 || w(f::awaiting) != 0) return;
    // A short class-14 field holds the rest of the list; the others pass on.
    for (const Row& r : builder_list) {
        if (alive(r.field)) continue;
        if (r.cls != 14 && scrap() < r.scrap) continue;
        const bool go = !producing(resolve(w(f::builder))) && (r.cls != 14 || scrap() >= 8);
        if (go) {
            build(f::builder, r.cls);
            copy(f::point, r.x);
            copy(f::point + 8, r.x + 4);
            clr(f::point + 4);
            set(f::awaiting);
            set(f::place_builder);
        }
        break;
    }
}

// Step 4.
void M::variant_steps() {
    idle_watch(f::l13, f::idle13, f::l14);
    idle_watch(f::l12, f::idle12, f::l15);
    if (w(f::failure) == 0 && !alive(f::l12)) {
        set(f::failure);
        lost(0x801FD17C, 335);
    }
    if (w(f::last_player) == 0) {
        set(f::last_player, w(f::player));
    } else if (alive(f::player) && (w(f::last_player) != w(f::player) || past(f::escort_time))) {
        for (uint32_t off : f::escorts)
            if (alive(off)) call(rdram, ctx, ovl1_func_801B3338, {w(off), w(f::player), 1u});
        set(f::last_player, w(f::player));
        deadline(f::escort_time, 0x801FD180);
    }
    production();
}

void M::script() {
    T = now(rdram);
    variant = ld_u8(rdram, mission_area::variant) != 0;
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0));
    // 2.
    if (w(f::set_up) == 0) set_up();
    // 3.
    if (w(f::place_builder) != 0 && alive(f::builder)) {
        const float y =
            call_f32(rdram, ctx, ovl1_func_8012E09C, {ld_f32(rdram, o + f::point), ld_f32(rdram, o + f::point + 8)});
        st_f32(rdram, o + f::point + 4, y);
        const uint32_t g = resolve(w(f::builder));
        call(rdram, ctx, ovl1_func_80183F8C, {g, o + f::point, o + f::point});
        call(rdram, ctx, ovl1_func_8016FC40, {g, 8u, o + f::point, 0u});
        clr(f::place_builder);
    }
    // 4.
    if (variant) variant_steps();
    // 5.
    if (w(f::opening) != 0) {
        call(rdram, ctx, ovl1_func_801B2C18, {1u, 4000u, 500u, w(f::target2)});
        if (skipped() || past(f::opening_end) || idle()) {
            clr(f::opening);
            call(rdram, ctx, ovl1_func_801B2A80);
            st_u32(rdram, MissionTimer::at + MissionTimer::left, ld_u32(rdram, 0x801FD1DC));
            st_s32(rdram, MissionTimer::at + MissionTimer::value, 1200);
            st_s32(rdram, MissionTimer::at + MissionTimer::threshold1, 240);
            st_s32(rdram, MissionTimer::at + MissionTimer::threshold2, 60);
            st_s32(rdram, MissionTimer::at + MissionTimer::down, 1);
            st_s32(rdram, MissionTimer::at + MissionTimer::running, 1);
            if (ld_u32(rdram, MissionTimer::at + MissionTimer::shown) == 0) {
                st_u32(rdram, MissionTimer::at + MissionTimer::shown, 1);
                for (uint32_t layer : clock_layers) call(rdram, ctx, ovl1_func_80163B0C, {MissionTimer::at, layer, 0u});
            }
        }
    }
    // 6.
    // A win met first keeps the clock's loss from taking the report.
    if (w(f::opening) == 0 && ld_s32(rdram, MissionTimer::at + MissionTimer::value) <= 0 && w(f::reported) == 0 &&
        meet_loss()) {
        set(f::reported);
        lost(0x801FD1E0, 335);
    }
    // 7. The count has no upper bound.
    if (past(f::wave_time)) {
        set(f::waves, add32(w(f::waves), 1));
        if (s(f::waves) < 5) {
            const int32_t k = s(f::kind);
            if (k >= 1 && k <= 7) {
                const Wave& wave = wave_kinds[k - 1];
                // The waves come on silently once an outcome is met, whose
                // declaration waits for an idle box.
                const bool say = !outcome_met();
                if (say) message(wave.text);
                for (int i = 0; i < wave.count; ++i) {
                    if (k == 5 && i == 1 && say) message(537);
                    spawn(wave.units[i][0], 1, wave.units[i][1]);
                }
            }
            deadline(f::wave_time, 0x801FD204);
            deadline(f::wave_check, 0x801FD208);
            set(f::kind, static_cast<uint32_t>(random() % 7 + 1));
        }
    }
    // 8.
    if (past(f::wave_check)) {
        StackFrame frame(ctx, 0x20);
        const uint32_t hostile = frame.at(0x18);
        st_u32(rdram, hostile, 0);
        if (alive(f::player)) st_u32(rdram, hostile, call_u32(rdram, ctx, ovl1_func_801B24D8, {w(f::player)}));
        if (call_f32(rdram, ctx, ovl1_func_801B39C0, {o + f::player, hostile}) > c(0x801FD20C)) {
            set(f::wave_cine);
            deadline(f::wave_cine_end, 0x801FD210);
            call(rdram, ctx, ovl1_func_801B2CA0);
        }
        copy(f::wave_check, 0x801FD214);
    }
    // 9.
    if (w(f::wave_cine) != 0) {
        call(rdram, ctx, ovl1_func_801B2AE4, {w(f::subject), 0u, 2000u, 3000u, w(f::subject)});
        if (past(f::wave_cine_end) || skipped()) {
            clr(f::wave_cine);
            call(rdram, ctx, ovl1_func_801B2A80);
            copy(f::wave_cine_end, 0x801FD218);
        }
    }
    // 10. The interval may end one step below its floor.
    if (past(f::unit261_time)) {
        spawn_at(261, f::target2);
        const float iv = ld_f32(rdram, o + f::interval);
        st_f32(rdram, o + f::unit261_time, static_cast<float>(T + iv));
        if (iv > c(0x801FD21C)) st_f32(rdram, o + f::interval, static_cast<float>(iv - c(0x801FD220)));
    }
    // 11. Timed from the class-261 deadline of this pass.
    if (past(f::pair260_time)) {
        call(rdram, ctx, ovl1_func_801B348C, {spawn(260, 2, 6), 4u, 1u});
        call(rdram, ctx, ovl1_func_801B348C, {spawn(260, 2, 7), 5u, 1u});
        st_f32(rdram, o + f::pair260_time,
               static_cast<float>(ld_f32(rdram, o + f::unit261_time) + c(0x801FD224)));
    }
    // 12.
    if (w(f::success) == 0 && w(f::failure) == 0 && w(f::pair1) == 0 && alive(f::l12) &&
        ((!alive(f::l2) && !alive(f::l3)) || (!alive(f::l4) && !alive(f::l5)) || !alive(f::target1) ||
         !alive(f::target2))) {
        for (int i = 0; i < 2; ++i) order4(spawn_at(261, f::target2), w(f::l12));
        set(f::pair1);
        deadline(f::pair2_time, 0x801FD228);
    }
    // 13.
    if (past(f::pair2_time) && alive(f::l13)) {
        for (int i = 0; i < 2; ++i) order4(spawn_at(261, f::target2), w(f::l13));
        copy(f::pair2_time, 0x801FD22C);
    }
    // 14. The first outcome met stands: a pending loss holds the win back.
    if (w(f::success) == 0 && !alive(f::target1) && !alive(f::target2) && meet_win()) {
        message(543);
        set(f::success);
        set(f::win_wait);
    }
    if (w(f::win_wait) != 0 && w(f::reported) == 0 && idle()) {
        set(f::reported);
        call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, 0x801FD230), 336u});
    }
    // 15.
    if (w(f::failure) == 0 && !alive(f::l13) && meet_loss()) {
        message(542);
        set(f::failure);
        set(f::loss_wait);
    }
    if (w(f::loss_wait) != 0 && w(f::reported) == 0 && idle()) {
        set(f::reported);
        lost(0x801FD234, 335);
    }
}

} // namespace

// Field initialiser.
VESK_FUNC(ovl17_func_801FD2B8) { M{{rdram, ctx, reg_u32(ctx, a0)}}.init(); }

// Object-created work: a1 = the new object's handle.
VESK_FUNC(ovl17_func_801FD3D0) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.variant = ld_u8(rdram, mission_area::variant) != 0;
    m.on_created(reg_u32(ctx, a1));
}

// The script, once per frame after the base update.
VESK_FUNC(ovl17_func_801FD7AC) { M{{rdram, ctx, reg_u32(ctx, a0)}}.script(); }
