// Mission of section 22: three convoy units (labels 23, 24, 25) are led along
// six route points to the last one (label 17) and the destination (label 28);
// a leg opens only while the player is near a live convoy unit, and the leg
// from route point 5 waits for five targets. Team-2 groups come on timers and
// triggers. One convoy unit lost loses; all three home wins.
#include "translated_functions.h"

#include "missions/mission_kit.h"
#include "records/mission.h"
#include "records/missions.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t wave1_cleared = 0x34, set_up = 0x38, convoy_home = 0x3C, msg539 = 0x40, convoy_lost = 0x44;
constexpr uint32_t wave1_made = 0x48, path4_made = 0x4C, path28_made = 0x50, path27_made = 0x54;
constexpr uint32_t path3_made = 0x58, path2_made = 0x5C, post_lost = 0x74, posts_made = 0x7C;
constexpr uint32_t highlighted = 0x8C, pair_made = 0x90, arrived = 0x9C; // A, B, C: +0x9C, +0xA0, +0xA4
constexpr uint32_t objectives_dirty = 0xA8, cine2_started = 0xAC, intro_done = 0xC0, cine2_done = 0xC4;
constexpr uint32_t reached = 0xC8;  // route points 1..6
constexpr uint32_t sent_on = 0xE0;  // from route points 1..6
constexpr uint32_t halted = 0xF8, targets_down = 0xFC;
constexpr uint32_t wave1_time = 0x198, pair_time = 0x1A0, highlight_time = 0x1A4, cine2_time = 0x1A8;
constexpr uint32_t player = 0x1E4, convoy = 0x204; // A, B, C
constexpr uint32_t wave1 = 0x210, groups = 0x218, groups_end = 0x2A4;
constexpr uint32_t path4 = 0x220, path28 = 0x230, path27 = 0x23C, path2 = 0x248, path3 = 0x264, cine = 0x27C;
constexpr uint32_t probe2 = 0x2A8, watched = 0x2F4, dest = 0x2E4, probe28 = 0x2E8, probe27 = 0x2EC;
constexpr uint32_t probe4 = 0x2F0, last_point = 0x2F8, posts = 0x314, retreat_list = 0x33C;
constexpr uint32_t pair = 0x354, pair_end = 0x358, post_probes = 0x35C, prey_second = 0x37C, prey_first = 0x380;
constexpr uint32_t route = 0x384, targets = 0x39C;
constexpr uint32_t msg530 = 0x558, msg534 = 0x55C, msg535 = 0x560;
constexpr uint32_t A = convoy, B = convoy + 4, C = convoy + 8;
} // namespace f

namespace d {
constexpr uint32_t cine2_init = 0x801FD158, wave1_init = 0x801FD15C, pair_init = 0x801FD160;
constexpr uint32_t highlight_init = 0x801FD164, wave1_delay = 0x801FD168;
constexpr uint32_t reach = 0x801FD17C; // 3 per route point: A, B, C
constexpr uint32_t near_unit = 0x801FD1C4; // A, B, C
constexpr uint32_t cine2_delay = 0x801FD1D4, probe4 = 0x801FD1DC, convoy13 = 0x801FD1E0, probe28 = 0x801FD1E4;
constexpr uint32_t convoy14_28 = 0x801FD1E8, highlight_delay = 0x801FD1EC, probe27 = 0x801FD1F0;
constexpr uint32_t convoy14_27 = 0x801FD1F4, dest = 0x801FD1F8, probe2 = 0x801FD1FC, watched = 0x801FD200;
constexpr uint32_t posts = 0x801FD204, post_probe = 0x801FD208, pair_delay = 0x801FD20C;
constexpr uint32_t pair_near = 0x801FD210, pair_near_b = 0x801FD214, pair_path2 = 0x801FD218;
constexpr uint32_t pair_path28 = 0x801FD21C, arrive = 0x801FD220; // A, B, C
} // namespace d

constexpr uint32_t white = 0xFFFFFF, green = 0x00FF00, red = 0xFF0000;

struct M : MissionView {
    bool mode = false;

    uint32_t label(uint32_t l) { return call_u32(rdram, ctx, ovl1_func_801B4148, {l}); }
    uint32_t say(uint32_t id) { return call_u32(rdram, ctx, ovl1_func_801695D0, {id}); }
    void cancel(uint32_t off) { call(rdram, ctx, ovl1_func_80169584, {w(off)}); }
    void objective(uint32_t id, uint32_t colour) {
        call(rdram, ctx, ovl1_func_8016103C, {objective_element, id, colour, eight});
    }
    float dist(uint32_t a, uint32_t b) { return call_f32(rdram, ctx, ovl1_func_801B39C0, {o + a, o + b}); }
    float path_dist(uint32_t a, uint32_t path) {
        return call_f32(rdram, ctx, ovl1_func_801B385C, {o + a, path, 0u});
    }
    bool near(float d, uint32_t radius) { return d < k(radius); }
    uint32_t create(uint32_t cls, uint32_t path) { return call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, 2u, path}); }
    int32_t team_of(uint32_t off) { return call_s32(rdram, ctx, ovl1_func_801B3D60, {w(off)}); }
    uint32_t nearest(uint32_t path) { return call_u32(rdram, ctx, ovl1_func_801B2264, {path, 1u}); }
    uint32_t hostile(uint32_t off) { return call_u32(rdram, ctx, ovl1_func_801B24D8, {w(off)}); }
    void order2(uint32_t off) { call(rdram, ctx, ovl1_func_801B3248, {w(off), 1u}); }
    void go_to(uint32_t off, uint32_t target) { call(rdram, ctx, ovl1_func_801B3408, {w(off), w(target), 1u}); }
    void go_path(uint32_t off, uint32_t path) { call(rdram, ctx, ovl1_func_801B348C, {w(off), path, 1u}); }
    void ctl(uint32_t off) { call(rdram, ctx, ovl1_func_801B355C, {w(off), 1u}); }
    void cine_start() { call(rdram, ctx, ovl1_func_801B2CA0, {}); }
    void cine_end() { call(rdram, ctx, ovl1_func_801B2A80, {}); }

    // Created in table order into consecutive handle fields.
    void group(uint32_t first, std::initializer_list<uint32_t> classes, uint32_t path) {
        uint32_t off = first;
        for (uint32_t cls : classes) {
            set(off, create(cls, path));
            off += 4;
        }
    }
    void path28_group() { group(f::path28, {0xA1, 0xA1, 0xAF}, 28); }
    void path28_usual_orders() {
        order4(f::path28, f::C);
        order4(f::path28 + 4, f::B);
        order5(f::path28 + 8, f::path28);
    }
    void path4_group() { group(f::path4, {0xA8, 0xA8, 0xA8, 0xAF}, 4); }
    void path2_large() { group(f::path2, {0xAF, 0xAF, 0xAF, 0xAF, 0xA8, 0xA8, 0xA8}, 2); }
    // Dead, or changed to another side.
    bool gone_from_team2(uint32_t off) { return !alive(off) || team_of(off) != 2; }
    bool wave1_gone() { return gone_from_team2(f::wave1) && gone_from_team2(f::wave1 + 4); }
    bool any_target_live() {
        for (uint32_t i = 0; i < 5; ++i)
            if (alive(f::targets + 4 * i)) return true;
        return false;
    }
    // The convoy near a path's point 0, A first.
    bool convoy_near_path(uint32_t path, uint32_t radius) {
        for (uint32_t i = 0; i < 3; ++i)
            if (near(path_dist(f::convoy + 4 * i, path), radius)) return true;
        return false;
    }
    void send_convoy(uint32_t target) {
        for (uint32_t i = 0; i < 3; ++i)
            if (alive(f::convoy + 4 * i)) go_to(f::convoy + 4 * i, target);
    }

    void init();
    void script();
    void set_up();
    void convoy_route();
    void objectives();
    void pair_watch();
};

void M::init() {
    for (uint32_t off = 0x34; off <= 0xFC; off += 4) set(off, 0);
    for (uint32_t off = 0x1E4; off <= 0x380; off += 4) set(off, 0);
    for (uint32_t off = 0x39C; off <= 0x3AC; off += 4) set(off, 0);
    for (uint32_t off = 0x558; off <= 0x574; off += 4) set(off, 0);
    set(f::wave1_time, ld_u32(rdram, d::wave1_init));
    set(f::pair_time, ld_u32(rdram, d::pair_init));
    set(f::highlight_time, ld_u32(rdram, d::highlight_init));
    set(f::cine2_time, ld_u32(rdram, d::cine2_init));
}

void M::set_up() {
    set(f::msg530, say(530));
    constexpr std::pair<uint32_t, uint32_t> finds[] = {{28, f::dest},  {2, 0x1E8},  {3, 0x1EC},  {6, 0x1F8},
                                                       {7, 0x1FC},     {5, 0x1F4},  {4, 0x1F0},  {18, 0x200},
                                                       {23, f::A},     {24, f::B},  {25, f::C}};
    for (auto [l, off] : finds) set(off, label(l));
    set(f::set_up, 1);
    later(f::wave1_time, d::wave1_delay);
    for (uint32_t id : {503u, 504u, 505u}) objective(id, white);
    cine_start();
    set(f::last_point, label(17));
    const uint32_t g = resolve(w(f::last_point));
    if (g != 0) st_u16(rdram, g + GameObj::objective_value, 127);
    for (uint32_t i = 0; i < 6; ++i) set(f::route + 4 * i, label(11 + i));
    for (uint32_t off : {f::A, f::B, f::C}) highlight(off);
    if (mode) {
        call(rdram, ctx, ovl1_func_801B3CF4, {w(f::last_point)});
        constexpr std::pair<uint32_t, uint32_t> escorts[] = {{0x1F4, f::A}, {0x1E8, f::A}, {0x1F0, f::B}, {0x1EC, f::B},
                                                             {0x200, f::C}, {0x1F8, f::C}, {0x1FC, f::C}};
        for (auto [e, unit] : escorts) order5(e, unit);
    }
}

void M::convoy_route() {
    for (uint32_t i = 0; i < 5; ++i) alive(f::targets + 4 * i);
    if (on(f::halted) && !on(f::targets_down) && !any_target_live()) set(f::targets_down, 1);
    for (uint32_t k = 0; k < 6; ++k) {
        if (on(f::reached + 4 * k)) continue;
        const uint32_t point = f::route + 4 * k;
        bool hit = false;
        for (uint32_t i = 0; i < 3 && !hit; ++i) {
            const uint32_t unit = f::convoy + 4 * i;
            hit = alive(unit) && near(dist(unit, point), d::reach + 12 * k + 4 * i);
        }
        if (!hit) continue;
        set(f::reached + 4 * k, 1);
        if (k == 4) {
            for (uint32_t off : {f::A, f::B, f::C}) order2(off);
            set(f::halted, 1);
            if (any_target_live()) say(550);
            for (uint32_t i = 0; i < 5; ++i) highlight(f::targets + 4 * i);
        }
    }
    bool close = false;
    for (uint32_t i = 0; i < 3 && !close; ++i) {
        const uint32_t unit = f::convoy + 4 * i;
        close = alive(unit) && near(dist(f::player, unit), d::near_unit + 4 * i);
    }
    if (!close) return;
    // Highest open leg first, one per frame.
    for (uint32_t k = 6; k-- > 0;) {
        if (!on(f::reached + 4 * k) || on(f::sent_on + 4 * k)) continue;
        if (k == 4 && !on(f::targets_down)) continue;
        send_convoy(k == 5 ? f::last_point : f::route + 4 * (k + 1));
        set(f::sent_on + 4 * k, 1);
        return;
    }
}

void M::objectives() {
    clear_objectives();
    constexpr uint32_t texts[3] = {503, 504, 505};
    for (uint32_t i = 0; i < 3; ++i)
        if (!alive(f::convoy + 4 * i)) objective(texts[i], red);
    for (uint32_t i = 0; i < 3; ++i)
        if (alive(f::convoy + 4 * i)) objective(texts[i], on(f::arrived + 4 * i) ? green : white);
    set(f::objectives_dirty, 0);
}

void M::pair_watch() {
    set(f::prey_first, hostile(f::pair));
    set(f::prey_second, hostile(f::pair_end));
    auto again = [&](uint32_t at) {
        if (alive(f::path28)) order4(f::path28, at);
        if (alive(f::path28 + 4)) order4(f::path28 + 4, at);
        if (alive(f::path28 + 8)) order5(f::path28 + 8, f::path28);
    };
    if (near(dist(f::prey_second, f::pair), d::pair_near) && !on(f::path28_made)) {
        path28_group();
        path28_usual_orders();
        set(f::path28_made, 1);
        again(f::prey_second);
    }
    // The same pair of objects measured, the group sent at the first unit's foe.
    if (near(dist(f::prey_second, f::pair), d::pair_near_b) && !on(f::path28_made)) {
        path28_group();
        order4(f::path28, f::prey_first);
        order4(f::path28 + 4, f::prey_first);
        order5(f::path28 + 8, f::path28);
        set(f::path28_made, 1);
        again(f::prey_first);
    }
    if ((near(path_dist(f::pair, 7), d::pair_path2) || near(path_dist(f::pair_end, 10), d::pair_path2)) &&
        !on(f::path2_made)) {
        path2_large();
        set(f::path2_made, 1);
        constexpr uint32_t at[7] = {f::A, f::A, f::B, f::B, f::C, f::C, f::A};
        for (uint32_t i = 0; i < 7; ++i) {
            order4(f::path2 + 4 * i, at[i]);
            ctl(f::path2 + 4 * i);
        }
    }
    if (near(path_dist(f::pair, 7), d::pair_path28) || near(path_dist(f::pair_end, 10), d::pair_path28)) {
        if (!on(f::path28_made)) {
            path28_group();
            path28_usual_orders();
            set(f::path28_made, 1);
        }
        if (alive(f::path28)) order4(f::path28, f::C);
        if (alive(f::path28 + 4)) order4(f::path28 + 4, f::B);
        if (alive(f::path28 + 8)) order5(f::path28 + 8, f::path28);
    }
}

void M::script() {
    T = now(rdram);
    mode = ld_u8(rdram, mission_area::variant) != 0;
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    // 2.
    if (!on(f::set_up)) set_up();
    // 3. The intro cinematic.
    if (!on(f::intro_done)) {
        call(rdram, ctx, ovl1_func_801B2C18, {29u, 500u, 200u, w(f::A)});
        if (idle() || cinematic_over()) {
            set(f::intro_done, 1);
            cine_end();
            cancel(f::msg530);
            say(532);
        }
    }
    // 4.
    if (mode) convoy_route();
    // 5.
    if (w(f::objectives_dirty) == 1) objectives();
    // 6. Wave 1.
    if (passed(f::wave1_time) && !on(f::wave1_made)) {
        group(f::wave1, {0xAF, 0xA8}, 1);
        order4(f::wave1, f::A);
        order4(f::wave1 + 4, f::C);
        ctl(f::wave1);
        ctl(f::wave1 + 4);
        set(f::wave1_made, 1);
    }
    // 7.
    if (on(f::wave1_made) && !on(f::wave1_cleared) && wave1_gone()) {
        say(533);
        set(f::wave1_cleared, 1);
        later(f::cine2_time, d::cine2_delay);
    }
    // 8. The second cinematic.
    if (wave1_gone() && !on(f::cine2_started) && on(f::wave1_made) && passed(f::cine2_time)) {
        set(f::msg534, say(534));
        set(f::msg535, say(535));
        set(f::cine2_started, 1);
        cine_start();
        for (uint32_t i = 0; i < 11; ++i) set(f::cine + 4 * i, create(0xAF, 15 + i));
    }
    // 9.
    if (!on(f::cine2_done) && on(f::cine2_started)) {
        call(rdram, ctx, ovl1_func_801B2C18, {26u, 1000u, 600u, w(f::cine)});
        if (idle() || cinematic_over()) {
            cine_end();
            cancel(f::msg534);
            cancel(f::msg535);
            say(536);
            order4(f::cine + 0x0C, f::C);
            order4(f::cine + 0x10, f::B);
            for (uint32_t i = 0; i < 11; ++i)
                if (i != 3 && i != 4) call(rdram, ctx, ovl1_func_801B3EB8, {w(f::cine + 4 * i)});
            set(f::cine2_done, 1);
            if (mode) send_convoy(f::route);
        }
    }
    // 10. The path-4 group, by a craft of any side.
    if (!on(f::path4_made)) {
        set(f::probe4, nearest(4));
        if (near(path_dist(f::probe4, 4), d::probe4)) {
            path4_group();
            order4(f::path4, f::C);
            order4(f::path4 + 4, f::A);
            order4(f::path4 + 8, f::C);
            order4(f::path4 + 12, f::B);
            for (uint32_t i = 0; i < 4; ++i) ctl(f::path4 + 4 * i);
            set(f::path4_made, 1);
        }
    }
    // 11. The path-4 group, by the convoy.
    if (convoy_near_path(13, d::convoy13) && !on(f::path4_made)) {
        path4_group();
        order4(f::path4, f::A);
        order4(f::path4 + 4, f::B);
        order4(f::path4 + 8, f::B);
        order4(f::path4 + 12, f::C);
        for (uint32_t i = 0; i < 4; ++i) ctl(f::path4 + 4 * i);
        set(f::path4_made, 1);
    }
    // 12.
    if (!on(f::path28_made)) {
        set(f::probe28, nearest(28));
        if (near(path_dist(f::probe28, 28), d::probe28) && team_of(f::probe28) == 1) {
            path28_group();
            ctl(f::path28 + 8);
            set(f::path28_made, 1);
        }
    }
    // 13. The path-28 group and the targets, by the convoy.
    if (!on(f::path28_made) && convoy_near_path(14, d::convoy14_28)) {
        path28_group();
        constexpr uint32_t kept[5] = {35, 37, 39, 40, 41};
        uint32_t n = 0;
        for (uint32_t path = 30; path <= 48; ++path) {
            const uint32_t h = create(0x12F, path);
            if (n < 5 && path == kept[n]) set(f::targets + 4 * n++, h);
        }
        later(f::highlight_time, d::highlight_delay);
        path28_usual_orders();
        ctl(f::path28 + 8);
        set(f::path28_made, 1);
    }
    // 14.
    if (passed(f::highlight_time) && !on(f::highlighted)) {
        highlight(f::path28);
        highlight(f::path28 + 4);
        say(540);
        highlight(f::path27);
        highlight(f::path27 + 4);
        set(f::highlighted, 1);
    }
    // 15. The path-27 group, by a craft of the player's side.
    if (!on(f::path27_made)) {
        set(f::probe27, nearest(27));
        if (near(path_dist(f::probe27, 27), d::probe27) && team_of(f::probe27) == 1) {
            group(f::path27, {0xA1, 0xAF, 0xAF}, 27);
            ctl(f::path27 + 8);
            set(f::path27_made, 1);
        }
    }
    // 16. The path-27 group, by the convoy.
    if (!on(f::path27_made) && convoy_near_path(14, d::convoy14_27)) {
        group(f::path27, {0xA1, 0xA1, 0xAF}, 27);
        order4(f::path27, f::A);
        order4(f::path27 + 4, f::B);
        order5(f::path27 + 8, f::path27);
        ctl(f::path27 + 8);
        set(f::path27_made, 1);
    }
    // 17. The small path-2 group.
    if (on(f::path27_made) && on(f::path28_made) && !on(f::path2_made) && !alive(f::path28) &&
        !alive(f::path28 + 4) && !alive(f::path27) && gone_from_team2(f::path27 + 4)) {
        group(f::path2, {0xAF, 0xAF, 0xAF, 0xAF}, 2);
        set(f::path2_made, 1);
        order4(f::path2, f::A);
        order4(f::path2 + 4, f::A);
        order4(f::path2 + 8, f::B);
        order4(f::path2 + 12, f::B);
    }
    // 18. The path-3 group.
    if (!on(f::path3_made) && (near(dist(f::player, f::dest), d::dest) || near(dist(f::A, f::dest), d::dest) ||
                               near(dist(f::B, f::dest), d::dest) || near(dist(f::C, f::dest), d::dest))) {
        group(f::path3, {0xA8, 0xA8, 0xA8}, 3);
        order4(f::path3, f::A);
        order4(f::path3 + 4, f::B);
        order4(f::path3 + 8, f::C);
        set(f::path3_made, 1);
    }
    // 19. The large path-2 group, by a craft of the player's side.
    if (!on(f::path2_made)) {
        set(f::probe2, nearest(2));
        if (near(path_dist(f::probe2, 2), d::probe2) && team_of(f::probe2) == 1) {
            path2_large();
            set(f::path2_made, 1);
        }
    }
    // Nothing fills these two fields: the distance is the one for two missing objects.
    if (!on(f::msg539) && near(dist(f::watched, f::retreat_list), d::watched)) {
        say(539);
        set(f::msg539, 1);
    }
    // 20. The posts.
    if ((near(path_dist(f::player, 7), d::posts) || near(path_dist(f::player, 10), d::posts)) &&
        !on(f::posts_made)) {
        set(f::posts_made, 1);
        for (uint32_t i = 0; i < 8; ++i) set(f::posts + 4 * i, create(0x1D, 5 + i));
        say(537);
    }
    // 21.
    if (w(f::posts_made) == 1) {
        for (uint32_t i = 0; i < 8; ++i) set(f::post_probes + 4 * i, nearest(5 + i));
        bool probed = false;
        for (uint32_t i = 0; i < 8 && !probed; ++i)
            probed = near(path_dist(f::post_probes + 4 * i, 5 + i), d::post_probe);
        if (probed && !on(f::path28_made)) {
            path28_group();
            path28_usual_orders();
            set(f::path28_made, 1);
        }
        bool lost = false;
        for (uint32_t i = 0; i < 8 && !lost; ++i) lost = !alive(f::posts + 4 * i);
        if (lost && !on(f::post_lost)) {
            set(f::post_lost, 1);
            later(f::pair_time, d::pair_delay);
            say(538);
        }
    }
    // 22. The class-0x17D pair.
    if (passed(f::pair_time) && !on(f::pair_made)) {
        set(f::pair, create(0x17D, 2));
        set(f::pair_end, create(0x17D, 2));
        set(f::pair_made, 1);
        go_path(f::pair, 7);
        go_path(f::pair_end, 10);
    }
    // 23.
    if (w(f::pair_made) == 1) pair_watch();
    // 24. A convoy unit lost.
    for (uint32_t off : {f::A, f::B, f::C})
        if (!alive(off) && !on(f::convoy_lost) && meet_loss()) {
            say(541);
            set(f::convoy_lost, 1);
            set(f::objectives_dirty, 1);
        }
    if (w(f::convoy_lost) == 1 && idle()) call(rdram, ctx, ovl1_func_80131EF8, {T, 400u});
    // 25. Arrivals.
    for (uint32_t i = 0; i < 3; ++i)
        if (near(dist(f::convoy + 4 * i, f::dest), d::arrive + 4 * i) && !on(f::arrived + 4 * i)) {
            say(545 + i);
            set(f::arrived + 4 * i, 1);
            set(f::objectives_dirty, 1);
        }
    // 26. Convoy home: every enemy still about pulls back.
    if (!on(f::convoy_home) && w(f::arrived) == 1 && w(f::arrived + 4) == 1 && w(f::arrived + 8) == 1 &&
        meet_win()) {
        set(f::convoy_home, 1);
        say(542);
        say(543);
        say(544);
        auto pull_back = [&](uint32_t from, uint32_t to) {
            for (uint32_t off = from; off <= to; off += 4)
                if (alive(off)) call(rdram, ctx, ovl1_func_801B30C0, {w(off), 2u, 1000u});
        };
        pull_back(f::groups, f::groups_end);
        pull_back(f::retreat_list, f::pair_end);
    }
    // 27. Only a win met first gets here.
    if (w(f::convoy_home) == 1 && idle()) call(rdram, ctx, ovl1_func_80131EC8, {T, 401u});
}

} // namespace

// Field initialiser, from the load override.
VESK_FUNC(ovl21_func_801FD2A8) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.init();
}

// Script, once per frame after the base update.
VESK_FUNC(ovl21_func_801FD590) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.script();
}
