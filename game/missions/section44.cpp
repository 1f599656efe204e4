// Mission of section 44: a scored hunt. Ten pre-placed units (labels 10 to 19)
// are moved to team 2; each one the player takes out adds its points divided
// by the seconds since the start, and the last one adds a time bonus and wins.
// A small queue creates random units for team 1 after a delay.
#include "translated_functions.h"

#include "ingame/ai_virtual.h"
#include "missions/mission_kit.h"
#include "records/graphics.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/objects.h"
#include "records/session.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t player = 0x34, seen = 0x38, unit = 0x3C, set_up = 0x64, won = 0x68, done = 0x6C;
constexpr uint32_t fresh = 0x94, queue = 0x98, start = 0xD4;
} // namespace f

// A queue entry: {f32 x, y, z, u32 in use, f32 due time}.
namespace q {
constexpr uint32_t size = 20, entries = 3, in_use = 0x0C, due = 0x10;
} // namespace q

namespace d {
constexpr uint32_t points = 0x801FD158, bonus = 0x801FD180, end_delay = 0x801FD184, queue_delay = 0x801FD200;
} // namespace d

constexpr uint32_t transform_size = 0x30;
constexpr uint32_t units = 10;

struct M : MissionView {
    uint32_t unit(uint32_t i) { return f::unit + 4 * i; }
    uint32_t done(uint32_t i) { return f::done + 4 * i; }
    float get_score() { return ld_f32(rdram, Session::mission_score); }
    void set_score(float v) { st_f32(rdram, Session::mission_score, v); }
    void floor_score() {
        if (get_score() < 0.0f) set_score(0.0f);
    }
    float elapsed() { return static_cast<float>(T - t(f::start)); }
    void reset() {
        for (uint32_t off = 0x34; off <= 0x90; off += 4) set(off, 0);
        raise(f::fresh);
    }
    void set_up();
    void player_change();
    void script();
};

void M::set_up() {
    set_score(0.0f);
    raise(f::set_up);
    set_t(f::start, T);
    call(rdram, ctx, ovl43_func_801FE1D4, {o});
    call(rdram, ctx, ovl1_func_801B3710, {1u, 10u});
    for (uint32_t i = 0; i < units; ++i) set(unit(i), call_u32(rdram, ctx, ovl1_func_801B4148, {10u + i}));
    // A labelled object already destroyed gives no object: it keeps its team.
    for (uint32_t i = 0; i < units; ++i) {
        if (w(unit(i)) == 0) continue;
        const uint32_t g = resolve(w(unit(i)));
        if (g == 0) continue;
        call(rdram, ctx, ovl1_func_80170274, {g, 2u});
        call(rdram, ctx, ovl1_func_8017026C, {g, 2u});
    }
    // Units not there at the start score nothing.
    for (uint32_t i = 0; i < units; ++i)
        if (!alive(unit(i))) raise(done(i));
}

void M::player_change() {
    if (w(f::seen) == 0) {
        set(f::seen, w(f::player));
        return;
    }
    if (w(f::seen) == w(f::player) || !alive(f::player)) return;
    if (is(w(f::player), 1) || is(w(f::player), 0x172)) {
        floor_score();
    } else {
        for (uint32_t i = 0; i < units; ++i)
            if (alive(unit(i))) order4(unit(i), f::player);
    }
    set(f::seen, w(f::player));
}

void M::script() {
    // 1.
    set(f::player, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    // 2.
    if (!on(f::set_up)) set_up();
    // 3.
    call(rdram, ctx, ovl43_func_801FDFA0, {o});
    // 4.
    player_change();
    // 5. A unit destroyed or moved off team 2 scores over the time since the start.
    for (uint32_t i = 0; i < units; ++i) {
        if (on(done(i))) continue;
        bool gone = !alive(unit(i));
        if (!gone) {
            const uint32_t g = resolve(w(unit(i)));
            gone = g != 0 && ld_s32(rdram, g + GameObj::team) != 2;
        }
        if (!gone) continue;
        raise(done(i));
        raise(f::fresh);
        const float gained = static_cast<float>(k(d::points + 4 * i) / elapsed());
        set_score(static_cast<float>(get_score() + gained));
    }
    // 6. The next target on the list.
    if (on(f::fresh)) {
        set(f::fresh, 0);
        for (uint32_t i = 0; i < units; ++i)
            if (alive(unit(i))) {
                highlight(unit(i));
                break;
            }
    }
    // 7.
    for (uint32_t i = 0; i < units; ++i)
        if (!on(done(i))) return;
    if (on(f::won)) return;
    const float bonus = static_cast<float>(k(d::bonus) - elapsed());
    set_score(static_cast<float>(get_score() + bonus));
    floor_score();
    call(rdram, ctx, ovl1_func_80131EC8, {after(rdram, T, d::end_delay), 0u});
    raise(f::won);
}

} // namespace

// Main script, once a frame after the base update.
VESK_FUNC(ovl43_func_801FD208) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.script();
}

// Serves the creation queue: an entry whose time has come makes a random unit
// for team 1 at its position; a class or creation that fails ends the frame's serving.
VESK_FUNC(ovl43_func_801FDFA0) {
    const uint32_t o = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0x60);
    const uint32_t xf = frame.at(0x20);
    for (uint32_t j = 0; j < q::entries; ++j) {
        const uint32_t e = o + f::queue + q::size * j;
        if (ld_u32(rdram, e + q::in_use) == 0 || !(now(rdram) > ld_f32(rdram, e + q::due))) continue;
        st_u32(rdram, e + q::in_use, 0);
        const uint32_t r = call_u32(rdram, ctx, func_800572CC, {});
        const uint32_t cls = (r & 1) == 0 ? 0x17 : 0x2E;
        const uint32_t info = call_u32(rdram, ctx, ovl1_func_8017BA04, {cls});
        if (info == 0) return;
        for (uint32_t i = 0; i < transform_size; i += 4) st_u32(rdram, xf + i, ld_u32(rdram, ModelDraw::identity_xf + i));
        for (uint32_t i = 0; i < 12; i += 4) st_u32(rdram, xf + 0x24 + i, ld_u32(rdram, e + i));
        const uint32_t g = call_u32(rdram, ctx, ovl1_func_8017BAD4, {info, xf, 1u, 0u, 0xFFFFFFFFu, 0u});
        if (g == 0) return;
        // The current script hears of the object as of any other created one.
        ai_virtual::object_slot(rdram, ctx, call_u32(rdram, ctx, ovl1_func_80132E30, {}), 5, {g});
    }
}

// Queues a creation at (x, y, z) in the first free entry; v0 = 1, or 0 when all three are taken.
VESK_FUNC(ovl43_func_801FE15C) {
    const uint32_t o = reg_u32(ctx, a0);
    for (uint32_t j = 0; j < q::entries; ++j) {
        const uint32_t e = o + f::queue + q::size * j;
        if (ld_u32(rdram, e + q::in_use) != 0) continue;
        st_u32(rdram, e + 0, reg_u32(ctx, a1));
        st_u32(rdram, e + 4, reg_u32(ctx, a2));
        st_u32(rdram, e + 8, reg_u32(ctx, a3));
        st_u32(rdram, e + q::in_use, 1);
        st_f32(rdram, e + q::due, after(rdram, now(rdram), d::queue_delay));
        return ret_u32(ctx, 1);
    }
    ret_u32(ctx, 0);
}

// Empties the creation queue.
VESK_FUNC(ovl43_func_801FE1D4) {
    const uint32_t o = reg_u32(ctx, a0);
    for (uint32_t j = 0; j < q::entries; ++j) st_u32(rdram, o + f::queue + q::size * j + q::in_use, 0);
}

// Stream read: the resets, then the base's read.
VESK_FUNC(ovl43_func_801FE224) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    M m{{rdram, ctx, o}};
    m.reset();
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, stream}));
}

// The same resets; nothing calls it.
VESK_FUNC(ovl43_func_801FE35C) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.reset();
}
