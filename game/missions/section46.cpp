// Mission of section 46: a checkpoint race of up to four players. The
// checkpoints are the objects labelled 10 onward; a player passes his next one
// when his craft comes near it, the course repeats for the session's laps, and
// the race positions go to the session's four counters every frame. A
// destroyed craft comes back at the last checkpoint its player passed.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "missions/mission_kit.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/objects.h"
#include "records/session.h"
#include "records/weapons.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t craft = 0x34;        // 4 x ObjHandle, player p at + 4 (p - 1)
constexpr uint32_t started = 0x44, finished = 0x48, reported = 0x4C, set_up_time = 0x50;
constexpr uint32_t spawn_used = 0x54;   // 4 x u8
constexpr uint32_t spawn_path = 0x58;   // 4 x u16
constexpr uint32_t path_objects = 0x60; // 100 entries of 0x14 bytes
constexpr uint32_t path_object_count = 0x830, checkpoint_count = 0x834;
constexpr uint32_t passes = 0x838;      // 4 x s32
constexpr uint32_t unit_classes = 0x848; // 18 x u16
} // namespace f

// A path-object entry.
namespace po {
constexpr uint32_t handle = 0x0, due = 0x4, delay = 0x8, path = 0xC, cls = 0xE, pending = 0x10;
[[maybe_unused]] constexpr uint32_t size = 0x14, most = 100;
} // namespace po

namespace d {
constexpr uint32_t win_text = 0x801FD158; // handed on as the won call's text id
constexpr uint32_t delay = 0x801FD168, scale = 0x801FD16C, pass_distance = 0x801FD170, end_time = 0x801FD174;
constexpr uint32_t next_checkpoint = 0x801FE3DC; // 4 x s32
constexpr uint32_t checkpoints = 0x801FE3EC;     // 10 x ObjHandle, label 10 + i
constexpr uint32_t checkpoint_slots = 10;
} // namespace d

constexpr uint32_t first_label = 10;
constexpr uint32_t progress_per_pass = 5000;
constexpr uint32_t obj_player_number = 0x66; // u8
constexpr uint32_t obj_entry = 0x68;         // u32 WorldEntry
constexpr uint32_t slot_make_player = 5;
constexpr uint32_t script_new_craft = 6;     // entry +0x30 of the script's table
constexpr uint32_t controller_size = 112;
constexpr uint16_t unit_class_ids[18] = {72, 121, 80, 95, 75, 125, 381, 405, 388, 395,
                                         385, 411, 168, 175, 164, 169, 163, 179};

// A craft of class c for team t at (x, y, z) from the transform template; 0 when
// the class is unknown or the creation fails. Player craft (p != 0) are announced
// to the script and recorded for their player.
uint32_t make_craft(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t t, float x, float y, float z, uint32_t p,
                    bool player) {
    const uint32_t info = call_u32(rdram, ctx, ovl1_func_8017BA04, {c});
    if (info == 0) return 0;
    StackFrame frame(ctx, 0x48);
    const uint32_t xf = frame.at(0x18);
    for (uint32_t i = 0; i < 0x30; i += 4) st_u32(rdram, xf + i, ld_u32(rdram, ModelDraw::identity_xf + i));
    st_vec3(rdram, xf + 0x24, vesk::Vec3{x, y, z});
    const uint32_t obj = call_u32(rdram, ctx, ovl1_func_8017BAD4, {info, xf, t, 0u, 0xFFFFFFFFu, 0u});
    if (obj == 0 || !player) return obj;
    const uint32_t script = call_u32(rdram, ctx, ovl1_func_80132E30, {});
    objects::virtual_call(rdram, ctx, script, MissionScript::vtable, script_new_craft, {obj});
    st_u8(rdram, obj + obj_player_number, static_cast<uint8_t>(p));
    st_u32(rdram, ingame::player_entries + 4 * (p - 1), ld_u32(rdram, obj + obj_entry));
    return obj;
}

// The first point of the path, on the ground: a craft there, or 0 when the path is missing.
uint32_t make_on_path(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t t, uint32_t path_id, uint32_t p,
                      bool player) {
    const uint32_t path = call_u32(rdram, ctx, ovl1_func_80133420, {path_id});
    if (path == 0) return 0;
    const uint32_t pts = ld_u32(rdram, path + PathRec::points);
    const float x = ld_f32(rdram, pts + PathRec::x), z = ld_f32(rdram, pts + PathRec::z);
    StackFrame frame(ctx, 0x20);
    const uint32_t height = frame.at(0x18);
    call(rdram, ctx, ovl1_func_8012E2DC, {x, z, height, 0u});
    const uint32_t obj = make_craft(rdram, ctx, c, t, x, ld_f32(rdram, height), z, p, player);
    return obj == 0 ? 0 : mission_obj::handle_of(rdram, obj);
}

struct M : MissionView {
    uint32_t craft_field(uint32_t p) { return f::craft + 4 * (p - 1); }
    uint32_t craft_class(uint32_t p) { return ld_u16(rdram, Session::craft_codes + 2 * (p - 1)); }
    uint32_t entry(uint32_t i) { return f::path_objects + po::size * i; }
    uint32_t next_field(uint32_t i) { return d::next_checkpoint + 4 * i; }

    // The new craft becomes player 1's object on team 1; the others join team p + 1.
    // A placement that made no craft leaves the handle 0 and switches nothing.
    void take_over(uint32_t p) {
        const uint32_t obj = resolve(w(craft_field(p)));
        if (obj == 0) return;
        if (p == 1) {
            obj_virtual(rdram, ctx, obj, slot_make_player);
            call(rdram, ctx, ovl1_func_80170274, {obj, 1u});
        } else {
            call(rdram, ctx, ovl1_func_80170274, {obj, p + 1});
        }
    }
    void place_at_spawn(uint32_t p) {
        const uint32_t k = call_u32(rdram, ctx, ovl45_func_801FDC90, {o});
        const uint32_t path = ld_u16(rdram, o + f::spawn_path + 2 * k);
        set(craft_field(p), call_u32(rdram, ctx, ovl45_func_801FD1F0, {craft_class(p), 1u, path, p}));
        take_over(p);
    }
    void reset() {
        for (uint32_t p = 1; p <= 4; ++p) set(craft_field(p), 0);
        for (uint32_t i = 0; i < 4; ++i) st_u16(rdram, Session::player_counts + 2 * i, 0);
        for (uint32_t i = 0; i < 4; ++i) st_u32(rdram, next_field(i), 0);
        for (uint32_t i = 0; i < 18; ++i) st_u16(rdram, o + f::unit_classes + 2 * i, unit_class_ids[i]);
        for (uint32_t i = 0; i < 4; ++i) set(f::passes + 4 * i, 0);
        set(f::started, 0);
        set(f::finished, 0);
        set(f::reported, 0);
    }
    void set_up();
    void path_object_pass();
    // Distance of player i's craft to his next checkpoint; an index past the
    // table measures as an empty checkpoint word.
    float to_next(uint32_t i) {
        const int32_t next = ld_s32(rdram, next_field(i));
        if (next >= 0 && static_cast<uint32_t>(next) < d::checkpoint_slots)
            return call_f32(rdram, ctx, ovl1_func_801B39C0, {o + craft_field(i + 1), d::checkpoints + 4 * static_cast<uint32_t>(next)});
        StackFrame frame(ctx, 0x20);
        const uint32_t empty = frame.at(0x18);
        st_u32(rdram, empty, 0);
        return call_f32(rdram, ctx, ovl1_func_801B39C0, {o + craft_field(i + 1), empty});
    }
    void script();
};

void M::set_up() {
    set(craft_field(1), call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    // One entry per registered path with an id, at most 100.
    set(f::path_object_count, 0);
    const uint32_t sentinel = ld_u32(rdram, mission::path_registry + RingList::sentinel);
    for (uint32_t n = ld_u32(rdram, sentinel + RingNode::next); n != sentinel && s(f::path_object_count) < 100;
         n = ld_u32(rdram, n + RingNode::next)) {
        const uint16_t id = ld_u16(rdram, ld_u32(rdram, n + RingNode::value) + PathRec::id);
        if (id == 0) continue;
        const uint32_t e = entry(w(f::path_object_count));
        st_u16(rdram, o + e + po::path, id);
        set_t(e + po::delay, k(d::delay));
        add(f::path_object_count, 1);
    }
    for (int32_t i = 0; i < s(f::path_object_count); ++i) {
        const uint32_t e = entry(static_cast<uint32_t>(i));
        const uint32_t cls = ld_u16(rdram, o + e + po::cls);
        if (cls == 0) continue;
        set(e + po::handle, call_u32(rdram, ctx, ovl45_func_801FD3A8, {cls, 0u, ld_u16(rdram, o + e + po::path)}));
        set(e + po::pending, 0);
    }
    call(rdram, ctx, ovl45_func_801FE038, {o});
    call(rdram, ctx, ovl45_func_801FDBD4, {});
    // The course: the unbroken run of labels from 10.
    set(f::checkpoint_count, 0);
    while (s(f::checkpoint_count) < 10) {
        const uint32_t h = ld_u32(rdram, d::checkpoints + 4 * w(f::checkpoint_count));
        if (h == 0) break;
        call(rdram, ctx, ovl1_func_801B3AFC, {h});
        add(f::checkpoint_count, 1);
    }
    raise(f::started);
    set_t(f::set_up_time, T);
    call(rdram, ctx, ovl1_func_801B3EB8, {w(craft_field(1))});
    place_at_spawn(1);
    const uint32_t players = ld_u8(rdram, Session::player_mask);
    for (uint32_t p = 2; p <= 4; ++p)
        if (players & (1u << (p - 1))) place_at_spawn(p);
}

void M::path_object_pass() {
    for (int32_t i = 0; i < s(f::path_object_count); ++i) {
        const uint32_t e = entry(static_cast<uint32_t>(i));
        const uint32_t obj = resolve(w(e + po::handle));
        if (obj != 0 && w(e + po::pending) == 0) continue;
        if (obj == 0 && w(e + po::pending) == 0) {
            set(e + po::pending, 1);
            set_t(e + po::due, static_cast<float>(T + t(e + po::delay)));
        }
        if (T > t(e + po::due) && ld_u16(rdram, o + e + po::cls) != 0) {
            set(e + po::handle, call_u32(rdram, ctx, ovl45_func_801FD3A8,
                                         {static_cast<uint32_t>(ld_u16(rdram, o + e + po::cls)), 0u,
                                          static_cast<uint32_t>(ld_u16(rdram, o + e + po::path))}));
            set(e + po::pending, 0);
        }
    }
}

void M::script() {
    const uint32_t laps = ld_u8(rdram, Session::laps);
    if (!on(f::started)) set_up();
    path_object_pass();
    const uint32_t players = ld_u8(rdram, Session::player_mask);
    const float R = k(d::scale);
    // The whole progress ranks: 5000 a pass outgrows the 16-bit counters from the 14th pass.
    int32_t progress[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(players & (1u << i))) continue;
        const uint32_t pass_field = f::passes + 4 * i;
        if (to_next(i) < k(d::pass_distance)) {
            st_u32(rdram, next_field(i), ld_u32(rdram, next_field(i)) + 1);
            add(pass_field, 1);
            if (s(pass_field) >= static_cast<int32_t>(mul32(laps, w(f::checkpoint_count)))) {
                raise(f::finished);
            } else if (ld_s32(rdram, next_field(i)) >= s(f::checkpoint_count)) {
                st_u32(rdram, next_field(i), 0);
            }
        }
        const float dist = to_next(i);
        const float ahead = static_cast<float>(static_cast<float>(static_cast<float>(R - dist) / R) * R);
        const uint32_t whole = add32(static_cast<uint32_t>(trunc_to_s32(ahead)), mul32(progress_per_pass, w(pass_field)));
        progress[i] = static_cast<int32_t>(whole);
        st_u16(rdram, Session::player_counts + 2 * i, static_cast<uint16_t>(whole));
    }
    for (uint32_t i = 0; i < 4; ++i)
        if (!(players & (1u << i))) st_u16(rdram, Session::player_counts + 2 * i, 0);
    // Race positions: 1 + the number of players strictly ahead. An absent player
    // (progress 0) is never ahead: a present one may be behind 0 before a pass.
    uint16_t position[4];
    for (uint32_t i = 0; i < 4; ++i) {
        position[i] = 1;
        for (uint32_t j = 0; j < 4; ++j)
            if ((players & (1u << j)) && progress[j] > progress[i]) ++position[i];
    }
    for (uint32_t i = 0; i < 4; ++i) st_u16(rdram, Session::player_counts + 2 * i, position[i]);
    if (on(f::finished) && !on(f::reported)) {
        call(rdram, ctx, ovl1_func_80131EC8, {k(d::end_time), d::win_text});
        raise(f::reported);
    }
}

} // namespace

// Player-craft path spawner: (class, team, path id, player) -> the craft's handle or 0.
VESK_FUNC(ovl45_func_801FD1F0) {
    ret_u32(ctx, make_on_path(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2),
                              reg_u32(ctx, a3), true));
}

// Object path spawner: (class, team, path id) -> the object's handle or 0.
VESK_FUNC(ovl45_func_801FD3A8) {
    ret_u32(ctx, make_on_path(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2), 0, false));
}

// Main script, once a frame after the base update.
VESK_FUNC(ovl45_func_801FD500) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.script();
}

// Stream read: the resets, then the base's read.
VESK_FUNC(ovl45_func_801FDAD0) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    M m{{rdram, ctx, o}};
    m.reset();
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, stream}));
}

// Checkpoint lookup: word i = the object labelled 10 + i, 0 when there is none.
VESK_FUNC(ovl45_func_801FDBD4) {
    for (uint32_t i = 0; i < d::checkpoint_slots; ++i) st_u32(rdram, d::checkpoints + 4 * i, 0);
    for (uint32_t i = 0; i < d::checkpoint_slots; ++i)
        st_u32(rdram, d::checkpoints + 4 * i, call_u32(rdram, ctx, ovl1_func_801B4148, {first_label + i}));
}

// Spawn-point choice: a free point from a random start; all four used frees them first.
VESK_FUNC(ovl45_func_801FDC90) {
    const uint32_t o = reg_u32(ctx, a0);
    bool all = true;
    for (uint32_t k = 0; k < 4; ++k)
        if (ld_u8(rdram, o + f::spawn_used + k) == 0) all = false;
    if (all)
        for (uint32_t k = 0; k < 4; ++k) st_u8(rdram, o + f::spawn_used + k, 0);
    int32_t n = static_cast<int32_t>(div32(call_u32(rdram, ctx, func_800572CC, {}), 4).hi) + 1;
    while (ld_u8(rdram, o + f::spawn_used + static_cast<uint32_t>(n - 1)) != 0) {
        ++n;
        if (n == 5) n = 1;
    }
    st_u8(rdram, o + f::spawn_used + static_cast<uint32_t>(n - 1), 1);
    ret_s32(ctx, n - 1);
}

// Destroyed craft: its player gets a new one at the last checkpoint he passed,
// or at a spawn path when he passed none or that checkpoint is gone.
VESK_FUNC(ovl45_func_801FDD68) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    const uint32_t p = ld_u8(rdram, reg_u32(ctx, a1) + obj_player_number);
    if (p == 0) return;
    const int32_t n = m.s(f::passes + 4 * (p - 1)) - 1;
    uint32_t at = 0;
    if (n >= 0) {
        const uint32_t idx = static_cast<uint32_t>(div32(static_cast<uint32_t>(n), m.w(f::checkpoint_count)).hi);
        if (idx < d::checkpoint_slots) at = m.resolve(ld_u32(rdram, d::checkpoints + 4 * idx));
    }
    if (at == 0) {
        m.place_at_spawn(p);
        return;
    }
    const vesk::Vec3 pos = ld_vec3(rdram, at + GameObj::position);
    const uint32_t obj = make_craft(rdram, ctx, m.craft_class(p), 1, pos.x, pos.y, pos.z, p, true);
    m.set(m.craft_field(p), obj == 0 ? 0 : mission_obj::handle_of(rdram, obj));
    m.take_over(p);
}

// Spawn-point reset: all free, point k on path k + 1.
VESK_FUNC(ovl45_func_801FE038) {
    const uint32_t o = reg_u32(ctx, a0);
    for (uint32_t k = 0; k < 4; ++k) {
        st_u8(rdram, o + f::spawn_used + k, 0);
        st_u16(rdram, o + f::spawn_path + 2 * k, static_cast<uint16_t>(k + 1));
    }
}

// A new player craft: its display code from the class record, then the
// player-control controller.
VESK_FUNC(ovl45_func_801FE074) {
    const uint32_t script = reg_u32(ctx, a0), c = reg_u32(ctx, a1);
    const uint32_t info = ld_u32(rdram, c + GameObj::class_info);
    if (ld_u16(rdram, c + GameObj::crew) == 0 && ld_u8(rdram, info + ObjClassInfo::pilots) != 0) {
        const int16_t kind = ld_s16(rdram, info + ObjClassInfo::param11);
        if (kind == 2) st_u16(rdram, c + GameObj::crew, 370);
        else if (kind == 1) st_u16(rdram, c + GameObj::crew, 1);
    }
    const uint32_t block = call_u32(rdram, ctx, func_8003C2A0, {controller_size});
    call(rdram, ctx, ovl1_func_8014B6A8, {block, script, c});
}

// The same resets as the stream read; nothing calls it.
VESK_FUNC(ovl45_func_801FE1CC) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.reset();
}

// Point spawner for player craft: (class, team, point, player) -> the craft or 0; nothing calls it.
VESK_FUNC(ovl45_func_801FE2BC) {
    const vesk::Vec3 pt = ld_vec3(rdram, reg_u32(ctx, a2));
    ret_u32(ctx, make_craft(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), pt.x, pt.y, pt.z, reg_u32(ctx, a3), true));
}
