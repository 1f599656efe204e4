// Mission of section 45: a battle of up to four human players. Craft are
// placed at random points of the arena square and replaced when destroyed;
// twenty neutral objects come back after they vanish. Game kind 3 is two
// sides with escorts, every other kind a free-for-all with computer units.
// The end is always reported as won, with text 0, at the current game time.
#include "translated_functions.h"

#include "ingame/ai_virtual.h"
#include "missions/mission_kit.h"
#include "records/graphics.h"
#include "records/ingame.h"
#include "records/mission.h"
#include "records/missions.h"
#include "records/objects.h"
#include "records/session.h"

namespace {

using namespace mission_kit;

namespace f {
constexpr uint32_t craft = 0x34;   // players 1 to 4
constexpr uint32_t units = 0x44;   // ten computer units
constexpr uint32_t escorts1 = 0x54, escorts2 = 0x60; // kind 3: the same words as unit slots 4 to 9
constexpr uint32_t started = 0x6C, unread = 0x70, start_time = 0x74, next_orders = 0x78;
constexpr uint32_t point_used = 0x7C; // 8 x u8
constexpr uint32_t point_path = 0x84; // 8 x u16
constexpr uint32_t neutral = 0x94;    // 20 entries
constexpr uint32_t class_table = 0x868; // 18 x u16
} // namespace f

// A neutral-object entry.
namespace n {
constexpr uint32_t size = 0x14, count = 20;
constexpr uint32_t handle = 0x0, back_at = 0x4, delay = 0x8, class_id = 0xE, pending = 0x10;
} // namespace n

namespace d {
constexpr uint32_t escort_spread = 0x801FD158, order_period = 0x801FD15C;
constexpr uint32_t spawn_table = 0x801FEC24; // 12-byte entries: f32 x at +0, z at +8
} // namespace d

// Session::sub_mode of two sides with escorts.
namespace mp {
constexpr uint32_t two_sides = 3;
} // namespace mp

constexpr uint32_t unit_slots = 10;
constexpr uint16_t unit_classes[18] = {72, 121, 80, 95, 75, 125, 381, 405, 388, 395, 385, 411, 168, 175, 164, 169, 163, 179};
constexpr uint32_t player_handler_size = 112;
constexpr uint32_t slot_make_player = 5;
constexpr uint32_t script_created = 5, script_new_player = 6;

bool two_sides(uint8_t* rdram) { return ld_u8(rdram, Session::sub_mode) == mp::two_sides; }
uint32_t random(uint8_t* rdram, CpuContext* ctx) { return call_u32(rdram, ctx, func_800572CC, {}); }
uint32_t handle_or_0(uint8_t* rdram, uint32_t g) { return g == 0 ? 0 : mission_obj::handle_of(rdram, g); }
uint32_t mod(uint32_t r, uint32_t m) { return static_cast<uint32_t>(div32(r, m).hi); }
float arena(uint8_t* rdram, CpuContext* ctx, uint32_t base) {
    return static_cast<float>(static_cast<int32_t>(mod(random(rdram, ctx), 1100) + base));
}

// A craft or unit of the class at (x, ground, z): v0 of the creation, 0 when it fails.
uint32_t create_at(uint8_t* rdram, CpuContext* ctx, uint32_t info, uint32_t team, float x, float z) {
    StackFrame frame(ctx, 0x50);
    const uint32_t y = frame.at(0x10), xf = frame.at(0x18);
    call(rdram, ctx, ovl1_func_8012E2DC, {x, z, y, 0u});
    if (info == 0) return 0;
    for (uint32_t i = 0; i < 0x30; i += 4) st_u32(rdram, xf + i, ld_u32(rdram, ModelDraw::identity_xf + i));
    st_f32(rdram, xf + 0x24, x);
    st_u32(rdram, xf + 0x28, ld_u32(rdram, y));
    st_f32(rdram, xf + 0x2C, z);
    return call_u32(rdram, ctx, ovl1_func_8017BAD4, {info, xf, team, 0u, 0xFFFFFFFFu, 0u});
}

uint32_t script_slot(uint8_t* rdram, CpuContext* ctx, uint32_t k, uint32_t g) {
    return ai_virtual::object_slot(rdram, ctx, call_u32(rdram, ctx, ovl1_func_80132E30, {}), k, {g});
}

struct M : MissionView {
    uint32_t craft(uint32_t p) { return f::craft + 4 * (p - 1); }
    uint16_t h16(uint32_t addr) { return ld_u16(rdram, addr); }
    uint32_t path_of(uint32_t k) { return ld_u16(rdram, o + f::point_path + 2 * k); }
    uint32_t choose() { return call_u32(rdram, ctx, ovl44_func_801FE17C, {o}); }
    uint32_t unit_class() { return ld_u16(rdram, o + f::class_table + 2 * mod(random(rdram, ctx), 18)); }
    uint32_t count() {
        const uint32_t c = ld_u8(rdram, Session::unit_count);
        return c < unit_slots ? c : unit_slots; // the table has ten slots
    }
    uint32_t spawn_unit(uint32_t cls, uint32_t team, uint32_t point) {
        return handle_or_0(rdram, call_u32(rdram, ctx, ovl44_func_801FD3F4, {cls, team, point}));
    }
    void fill_table() {
        for (uint32_t i = 0; i < 18; ++i) st_u16(rdram, o + f::class_table + 2 * i, unit_classes[i]);
    }
    void reset() {
        for (uint32_t off = 0x34; off <= 0x50; off += 4) set(off, 0);
        for (uint32_t p = 0; p < 4; ++p) st_u16(rdram, Session::player_counts + 2 * p, 0);
        fill_table();
        set(f::started, 0);
        set(f::unread, 0);
    }
    void place(uint32_t p, uint32_t cls, uint32_t team);
    void neutral_pass(uint32_t zero_point);
    void set_up(uint32_t zero_point, uint32_t point);
    void escort_orders();
    void hunt();
    void script();
};

// A craft for player p at a free spawn point. Player 1's is made the player's
// object; every craft then joins the team given. No craft made: the handle stays 0.
void M::place(uint32_t p, uint32_t cls, uint32_t team) {
    const uint32_t k = choose();
    uint32_t g = 0;
    if (call_u32(rdram, ctx, ovl1_func_80133420, {path_of(k)}) != 0)
        g = call_u32(rdram, ctx, ovl44_func_801FD1D8, {cls, 1u, 0u, p});
    set(craft(p), handle_or_0(rdram, g));
    g = resolve(w(craft(p)));
    if (g == 0) return;
    if (p == 1) obj_virtual(rdram, ctx, g, slot_make_player);
    call(rdram, ctx, ovl1_func_80170274, {g, team});
}

void M::neutral_pass(uint32_t zero_point) {
    for (uint32_t i = 0; i < n::count; ++i) {
        const uint32_t e = o + f::neutral + n::size * i;
        const bool there = resolve(ld_u32(rdram, e + n::handle)) != 0;
        const bool pending = ld_u32(rdram, e + n::pending) != 0;
        if (there && !pending) continue;
        if (!there && !pending) {
            st_u32(rdram, e + n::pending, 1);
            st_f32(rdram, e + n::back_at, static_cast<float>(T + ld_f32(rdram, e + n::delay)));
        }
        const uint32_t cls = ld_u16(rdram, e + n::class_id);
        if (T > ld_f32(rdram, e + n::back_at) && cls != 0) {
            st_u32(rdram, e + n::handle, spawn_unit(cls, 0, zero_point));
            st_u32(rdram, e + n::pending, 0);
        }
    }
}

void M::set_up(uint32_t zero_point, uint32_t point) {
    // 1.
    set_t(f::next_orders, T);
    set(f::craft, call_u32(rdram, ctx, ovl1_func_801B40A0, {}));
    // 2.
    for (uint32_t i = 0; i < n::count; ++i) {
        const uint32_t e = o + f::neutral + n::size * i;
        const uint32_t cls = i < 10 ? 0x17 : 0x2E;
        st_u16(rdram, e + n::class_id, static_cast<uint16_t>(cls));
        st_u32(rdram, e + n::handle, spawn_unit(cls, 0, zero_point));
        st_u32(rdram, e + n::pending, 0);
    }
    // 3.
    call(rdram, ctx, ovl44_func_801FE7B8, {o});
    raise(f::started);
    set_t(f::start_time, T);
    // 4. The object the player had at the start gives way to his craft.
    call(rdram, ctx, ovl1_func_801B3EB8, {w(f::craft)});
    // 5.
    place(1, h16(Session::craft_codes), 1);
    const uint32_t playing = ld_u8(rdram, Session::player_mask);
    if (two_sides(rdram)) {
        // 6.
        for (uint32_t p = 2; p <= 4; ++p)
            if (playing & (1u << (p - 1))) place(p, h16(Session::craft_codes + 2), 2);
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t spawn = d::spawn_table + 12 * side;
            st_u32(rdram, point, ld_u32(rdram, spawn));
            st_f32(rdram, point + 4, 0.0f);
            st_u32(rdram, point + 8, ld_u32(rdram, spawn + 8));
            for (uint32_t i = 0; i < 3; ++i) {
                const uint32_t cls = h16((side == 0 ? Session::further_craft : (Session::further_craft + 6)) + 2 * i);
                set((side == 0 ? f::escorts1 : f::escorts2) + 4 * i, spawn_unit(cls, side + 1, point));
            }
        }
    } else {
        // 7.
        for (uint32_t p = 2; p <= 4; ++p)
            if (playing & (1u << (p - 1))) place(p, h16(Session::craft_codes + 2 * (p - 1)), p + 1);
        const uint32_t c = count();
        for (uint32_t i = 0; i < c; ++i) {
            const uint32_t cls = unit_class();
            const uint32_t k = choose();
            set(f::units + 4 * i, call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, 2u, path_of(k)}));
        }
    }
}

// Kind 3: each side's escorts are sent at their leader, at a fixed period.
void M::escort_orders() {
    if (!passed(f::next_orders)) return;
    if (alive(craft(1)))
        for (uint32_t i = 0; i < 3; ++i)
            if (alive(f::escorts1 + 4 * i)) order5(f::escorts1 + 4 * i, craft(1));
    if (alive(craft(2)))
        for (uint32_t i = 0; i < 3; ++i)
            if (alive(f::escorts2 + 4 * i)) order5(f::escorts2 + 4 * i, craft(2));
    later(f::next_orders, d::order_period);
}

// Free-for-all: a lost unit is replaced at once; one without a live prey hunts a random player.
void M::hunt() {
    StackFrame frame(ctx, 0x20);
    const uint32_t prey = frame.at(0x10);
    for (uint32_t i = 0; i < count(); ++i) {
        const uint32_t slot = f::units + 4 * i;
        if (!alive(slot)) {
            const uint32_t cls = unit_class();
            const uint32_t k = choose();
            set(slot, call_u32(rdram, ctx, ovl1_func_801B3F44, {cls, 2u, path_of(k)}));
            continue;
        }
        const uint32_t g = resolve(w(slot));
        if (g == 0) continue;
        if (ld_s32(rdram, g + GameObj::current_command) == 4 || ld_s32(rdram, g + GameObj::pending_command) == 4)
            continue;
        const uint32_t target = resolve(ld_u32(rdram, g + GameObj::target));
        if (target != 0) {
            st_u32(rdram, prey, handle_or_0(rdram, target));
            if (call_u32(rdram, ctx, ovl1_func_801B3E04, {prey}) != 0) continue;
        }
        const uint32_t t = w(craft(1 + mod(random(rdram, ctx), 4)));
        st_u32(rdram, g + GameObj::target, handle_or_0(rdram, resolve(t)));
        call(rdram, ctx, ovl1_func_801B3504, {w(slot), t, 1u});
    }
}

void M::script() {
    StackFrame frame(ctx, 0x30);
    const uint32_t zero_point = frame.at(0x10), point = frame.at(0x20);
    for (uint32_t i = 0; i < 12; i += 4) st_u32(rdram, zero_point + i, 0);
    if (!on(f::started)) {
        set_up(zero_point, point);
    } else if (two_sides(rdram)) {
        escort_orders();
    } else {
        hunt();
    }
    neutral_pass(zero_point);
}

} // namespace

// Player-craft spawner (class, team, -, player p): a craft at a random arena
// point on the ground, handed to the script's new-player entry and entered as
// player p's.
VESK_FUNC(ovl44_func_801FD1D8) {
    const uint32_t cls = reg_u32(ctx, a0), team = reg_u32(ctx, a1), p = reg_u32(ctx, a3);
    const float x = arena(rdram, ctx, 90);
    const float z = arena(rdram, ctx, 5190);
    if (two_sides(rdram)) {
        st_f32(rdram, d::spawn_table + 12 * (p - 1), x);
        st_f32(rdram, d::spawn_table + 12 * (p - 1) + 8, z);
    }
    // The class is looked up after the ground height.
    StackFrame frame(ctx, 0x20);
    const uint32_t y = frame.at(0x10);
    call(rdram, ctx, ovl1_func_8012E2DC, {x, z, y, 0u});
    const uint32_t info = call_u32(rdram, ctx, ovl1_func_8017BA04, {cls});
    if (info == 0) return ret_u32(ctx, 0);
    StackFrame xf_frame(ctx, 0x40);
    const uint32_t xf = xf_frame.at(0x10);
    for (uint32_t i = 0; i < 0x30; i += 4) st_u32(rdram, xf + i, ld_u32(rdram, ModelDraw::identity_xf + i));
    st_f32(rdram, xf + 0x24, x);
    st_u32(rdram, xf + 0x28, ld_u32(rdram, y));
    st_f32(rdram, xf + 0x2C, z);
    const uint32_t g = call_u32(rdram, ctx, ovl1_func_8017BAD4, {info, xf, team, 0u, 0xFFFFFFFFu, 0u});
    if (g == 0) return ret_u32(ctx, 0);
    script_slot(rdram, ctx, script_new_player, g);
    st_u8(rdram, g + GameObj::player_number, static_cast<uint8_t>(p));
    st_u32(rdram, ingame::player_entries + 4 * (p - 1), ld_u32(rdram, g + GameObj::entry));
    ret_u32(ctx, g);
}

// Unit spawner (class, team, point): at a random arena point; in kind 3 a unit
// of a side stands around the point instead and the script hears of it.
VESK_FUNC(ovl44_func_801FD3F4) {
    const uint32_t cls = reg_u32(ctx, a0), team = reg_u32(ctx, a1), point = reg_u32(ctx, a2);
    const uint32_t info = call_u32(rdram, ctx, ovl1_func_8017BA04, {cls});
    float x = arena(rdram, ctx, 90);
    float z = arena(rdram, ctx, 5190);
    const bool side = two_sides(rdram) && team != 0;
    if (side) {
        const float spread = ld_f32(rdram, d::escort_spread);
        x = static_cast<float>(static_cast<float>(ld_f32(rdram, point) +
                                                  static_cast<float>(static_cast<int32_t>(mod(random(rdram, ctx), 50)))) -
                               spread);
        z = static_cast<float>(static_cast<float>(ld_f32(rdram, point + 8) +
                                                  static_cast<float>(static_cast<int32_t>(mod(random(rdram, ctx), 50)))) -
                               spread);
    }
    const uint32_t g = create_at(rdram, ctx, info, team, x, z);
    if (g == 0) return ret_u32(ctx, 0);
    if (side) script_slot(rdram, ctx, script_created, g);
    ret_u32(ctx, g);
}

// Main script, once a frame after the base update.
VESK_FUNC(ovl44_func_801FD674) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.T = now(rdram);
    m.script();
}

// Spawn-point choice: a free point from a random start, the eight freed first when all are used.
VESK_FUNC(ovl44_func_801FE17C) {
    const uint32_t o = reg_u32(ctx, a0);
    bool all = true;
    for (uint32_t k = 0; k < 8; ++k)
        if (ld_u8(rdram, o + f::point_used + k) == 0) all = false;
    if (all)
        for (uint32_t k = 0; k < 8; ++k) st_u8(rdram, o + f::point_used + k, 0);
    uint32_t pick = mod(random(rdram, ctx), 8) + 1;
    while (ld_u8(rdram, o + f::point_used + pick - 1) != 0) {
        ++pick;
        if (pick == 9) pick = 1;
    }
    st_u8(rdram, o + f::point_used + pick - 1, 1);
    ret_u32(ctx, pick - 1);
}

// Destroyed-craft handler (entry +0x40): scores the loss, ends the game at the
// limit, and places a new craft for the player who lost his.
VESK_FUNC(ovl44_func_801FE254) {
    const uint32_t o = reg_u32(ctx, a0), c = reg_u32(ctx, a1);
    M m{{rdram, ctx, o}};
    m.T = now(rdram);
    const uint32_t p = ld_u8(rdram, c + GameObj::player_number);
    const uint32_t limit = ld_u8(rdram, Session::kill_limit);
    auto score = [&](uint32_t i) {
        const uint32_t a = Session::player_counts + 2 * i;
        const uint32_t v = static_cast<uint32_t>(ld_u16(rdram, a)) + 1;
        st_u16(rdram, a, static_cast<uint16_t>(v));
        return v;
    };
    auto won = [&] { call(rdram, ctx, ovl1_func_80131EC8, {m.T, 0u}); };
    if (two_sides(rdram)) {
        // A player-1 loss scores for side 2, every other loss for side 1.
        const bool first = p == 1;
        const uint32_t v = score(first ? 1 : 0);
        const uint32_t leader = first ? m.craft(1) : m.craft(2);
        const uint32_t escorts = first ? f::escorts1 : f::escorts2;
        bool gone = !m.alive(leader);
        for (uint32_t i = 0; gone && i < 3; ++i) gone = !m.alive(escorts + 4 * i);
        if (gone || v >= limit) won();
        if (p != 0) m.place(p, ld_u16(rdram, p == 1 ? Session::craft_codes : Session::craft_codes + 2), p == 1 ? 1 : p + 1);
        return;
    }
    if (p != 0) m.place(p, ld_u16(rdram, Session::craft_codes + 2 * (p - 1)), p == 1 ? 1 : p + 1);
    const uint32_t h = ld_u32(rdram, c + GameObj::attacker);
    if (h == 0) return; // nobody hit it; an absent player's word is 0 too
    for (uint32_t i = 0; i < 4; ++i) {
        if (m.w(f::craft + 4 * i) != h) continue;
        if (score(i) >= limit) won();
        return;
    }
}

// Spawn-point reset: all free, point k on path k + 1.
VESK_FUNC(ovl44_func_801FE7B8) {
    const uint32_t o = reg_u32(ctx, a0);
    for (uint32_t k = 0; k < 8; ++k) st_u8(rdram, o + f::point_used + k, 0);
    for (uint32_t k = 0; k < 8; ++k) st_u16(rdram, o + f::point_path + 2 * k, static_cast<uint16_t>(k + 1));
}

// Player-craft handler (entry +0x30): the display code of a new craft, then its player-control controller.
VESK_FUNC(ovl44_func_801FE814) {
    const uint32_t o = reg_u32(ctx, a0), c = reg_u32(ctx, a1);
    const uint32_t info = ld_u32(rdram, c + GameObj::class_info);
    if (ld_u16(rdram, c + GameObj::crew) == 0 && ld_u8(rdram, info + ObjClassInfo::pilots) != 0) {
        const int32_t kind = ld_s16(rdram, info + ObjClassInfo::param11);
        if (kind == 2) st_u16(rdram, c + GameObj::crew, 370);
        else if (kind == 1) st_u16(rdram, c + GameObj::crew, 1);
    }
    const uint32_t block = call_u32(rdram, ctx, func_8003C2A0, {player_handler_size});
    call(rdram, ctx, ovl1_func_8014B6A8, {block, o, c});
}

// Stream read: the resets, then the base's read.
VESK_FUNC(ovl44_func_801FE8B8) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    M m{{rdram, ctx, o}};
    m.reset();
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, stream}));
}

// The same resets; nothing calls it.
VESK_FUNC(ovl44_func_801FEA54) {
    M m{{rdram, ctx, reg_u32(ctx, a0)}};
    m.reset();
}

// Path spawner (class, team, path, player): a player craft when the path exists; its handle or 0. Nothing calls it.
VESK_FUNC(ovl44_func_801FEB28) {
    const uint32_t cls = reg_u32(ctx, a0), team = reg_u32(ctx, a1), path = reg_u32(ctx, a2), p = reg_u32(ctx, a3);
    if (call_u32(rdram, ctx, ovl1_func_80133420, {path}) == 0) return ret_u32(ctx, 0);
    const uint32_t g = call_u32(rdram, ctx, ovl44_func_801FD1D8, {cls, team, path, p});
    ret_u32(ctx, handle_or_0(rdram, g));
}
