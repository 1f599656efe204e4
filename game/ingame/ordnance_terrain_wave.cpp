// Terrain-wave ordnance: a shot that crawls along the ground pushing a
// travelling bump into the height grid, hurting and pushing what is near;
// every height change is taken out again, so the ground comes back exactly.
#include "ingame/ordnance_common.h"

#include "records/mission_interface.h"
#include "records/terrain.h"

namespace {

using namespace ordnance;

constexpr uint32_t record_vtable = 0x8011DD14, object_vtable = 0x8011DCD4, prototype_at = 0x801FAC30;
constexpr uint32_t object_size = 0xA0, buffer_bytes = 0xC8;
struct Wave {
    static constexpr uint32_t radius = 0x8C;    // s32 window half-size in cells
    static constexpr uint32_t amplitude = 0x90; // f32
    static constexpr uint32_t column = 0x94;    // s32 centre cell x of the applied window
    static constexpr uint32_t row = 0x98;       // s32 centre cell z
    static constexpr uint32_t deltas = 0x9C;    // u32 s16 per window cell
    static constexpr int32_t most_radius = 5;   // what the 200-byte buffer holds
};
constexpr uint32_t fade_time = 0x8011DC70, fall_rate = 0x8011DC74, growth_rate = 0x8011DC78, cap = 0x8011DC7C,
                   to_cell = 0x8011DC80, to_cell_launch = 0x8011DD30, to_world = 0x8011DC84, bump_distance = 0x8011DC88,
                   bump_height = 0x8011DC8C, bump_exponent = 0x8011DC90, longest_step = 0x8011DC94, reach = 0x8011DCA4,
                   ahead = 0x8011DCA8, falloff = 0x8011DCAC, lift = 0x8011DCB0, spin_scale = 0x8011DCB4,
                   spin_random_xz = 0x8011DCB8, spin_random_y = 0x8011DCBC, push_scale = 0x8011DCC0,
                   push_random_y = 0x8011DCC4, slow_factor = 0x8011DCC8, slow_speed = 0x8011DCCC,
                   speed_numerator = 0x8011DCD0, speed_numerator_launch = 0x8011DD2C;
constexpr float search_radius = 95.0f;

// The height cell of column x, row z; the shared default cell outside the grid.
uint32_t cell_at(uint8_t* rdram, int32_t x, int32_t z) {
    const uint32_t dx = static_cast<uint32_t>(x) - ld_u32(rdram, TerrainGrid::at + TerrainGrid::fine_x);
    const uint32_t dz = static_cast<uint32_t>(z) - ld_u32(rdram, TerrainGrid::at + TerrainGrid::fine_z);
    if ((dx | dz) >= 0x200) return terrain::default_cell;
    const uint32_t s = ld_u32(rdram, TerrainGrid::at + TerrainGrid::shift) & 31,
                   t = ld_u8(rdram, TerrainGrid::at + TerrainGrid::row_shift + 3) & 31;
    return ld_u32(rdram, TerrainGrid::at + TerrainGrid::cells) + 2 * ((dx >> s) + ((dz >> s) << t));
}

int32_t radius_of(uint8_t* rdram, uint32_t o) {
    const int32_t r = ld_s32(rdram, o + Wave::radius);
    return r < 0 ? 0 : r > Wave::most_radius ? Wave::most_radius : r;
}

// Takes the recorded bump of the stored centre back out of the terrain.
void remove_bump(uint8_t* rdram, uint32_t o) {
    const int32_t r = radius_of(rdram, o);
    const int32_t cx = ld_s32(rdram, o + Wave::column), cz = ld_s32(rdram, o + Wave::row);
    const uint32_t buf = ld_u32(rdram, o + Wave::deltas);
    uint32_t k = 0;
    for (int32_t z = cz - (r - 1); z <= cz + r; ++z)
        for (int32_t x = cx - (r - 1); x <= cx + r; ++x, ++k) {
            const uint32_t c = cell_at(rdram, x, z);
            const uint32_t v = ld_u16(rdram, c);
            const int32_t d = ld_s16(rdram, buf + 2 * k);
            st_u16(rdram, c, static_cast<uint16_t>(((v & 0xFFF) - static_cast<uint32_t>(d)) + (v & 0xF000)));
        }
}

uint32_t to_unsigned(float f) {
    if (f >= 2147483648.0f) return static_cast<uint32_t>(trunc_to_s32(f - 2147483648.0f)) + 0x80000000u;
    return static_cast<uint32_t>(trunc_to_s32(f));
}

float random_entry(uint8_t* rdram, uint32_t i, uint32_t k) { return ld_f32(rdram, RandomProfile::table + 4 * ((i + k) & 0xFF)); }

// A mobile object pushed and spun by the wave of strength g.
void push(uint8_t* rdram, CpuContext* ctx, uint32_t obj, float g, V3 f) {
    const uint32_t node = ld_u32(rdram, obj + GameObj::node);
    StackFrame frame(ctx, 0x40);
    const uint32_t n_at = frame.at(0x18), v_at = frame.at(0x24), k_at = frame.at(0x30);
    call(rdram, ctx, ovl1_func_8012E1BC,
         {n_at, ld_u32(rdram, node + SceneNode::position), ld_u32(rdram, node + SceneNode::position + 8)});
    const V3 n = load(rdram, n_at);
    store(rdram, v_at, {n.x + f.x, (n.y + f.y) + ld_f32(rdram, lift), n.z + f.z});
    normalise(rdram, ctx, v_at);
    const V3 v = load(rdram, v_at);
    store(rdram, k_at, gmath::cross(n, scale(v, g * ld_f32(rdram, spin_scale))));
    call(rdram, ctx, func_800316D4, {k_at, k_at, node + SceneNode::local});
    V3 k = load(rdram, k_at);
    const uint32_t i = ld_u32(rdram, RandomProfile::index);
    const float sxz = ld_f32(rdram, spin_random_xz), sy = ld_f32(rdram, spin_random_y);
    const float pxz = ld_f32(rdram, push_scale), py = ld_f32(rdram, push_random_y);
    k.x = k.x + (g * random_entry(rdram, i, 1)) * sxz;
    k.y = k.y + (g * random_entry(rdram, i, 2)) * sy;
    k.z = k.z + (g * random_entry(rdram, i, 3)) * sxz;
    const uint32_t spin = obj + GameObj::velocity + 12;
    store(rdram, spin, add(load(rdram, spin), k));
    V3 m = scale(v, g * pxz);
    m.x = m.x + (g * random_entry(rdram, i, 4)) * pxz;
    m.y = m.y + (g * random_entry(rdram, i, 5)) * py;
    m.z = m.z + (g * random_entry(rdram, i, 6)) * pxz;
    st_u32(rdram, RandomProfile::index, (i + 6) & 0xFF);
    const V3 vel = add(load(rdram, obj + GameObj::velocity), m);
    store(rdram, obj + GameObj::velocity, vel);
    const float speed = length(rdram, ctx, vel);
    st_f32(rdram, obj + GameObj::speed, speed);
    st_f32(rdram, obj + GameObj::speed_derived,
           speed > ld_f32(rdram, slow_speed) ? ld_f32(rdram, speed_numerator) / speed : ld_f32(rdram, slow_factor));
}

// A ground-fixed object seated again on the deformed ground, and its position from the node.
void reseat(uint8_t* rdram, CpuContext* ctx, uint32_t obj) {
    const uint32_t node = ld_u32(rdram, obj + GameObj::node);
    StackFrame frame(ctx, 0x80);
    const uint32_t copy = frame.at(0x18), h_at = frame.at(0x48), n_at = frame.at(0x4C), fwd = frame.at(0x58),
                   world = frame.at(0x18);
    for (uint32_t i = 0; i < 0x30; i += 4) copy_word(rdram, copy + i, node + SceneNode::local + i);
    const V3 p = load(rdram, copy + 0x24);
    const float h = call_f32(rdram, ctx, ovl1_func_8012E2DC, {p.x, p.z, h_at, n_at});
    store(rdram, fwd, load(rdram, copy + 0x18));
    call(rdram, ctx, func_800319A0, {copy, n_at, fwd});
    store(rdram, copy + 0x24, {p.x, h, p.z});
    for (uint32_t i = 0; i < 0x30; i += 4) copy_word(rdram, node + SceneNode::local + i, copy + i);
    const uint32_t e = ld_u32(rdram, obj + GameObj::entry);
    if (e != 0) {
        call(rdram, ctx, func_8003190C, {obj + GameObj::position, e + WorldEntry::centre, node + SceneNode::local});
    } else {
        call(rdram, ctx, ovl1_func_8012948C, {world, node, 0u});
        call(rdram, ctx, func_8003190C, {obj + GameObj::position, node + SceneNode::centre, world});
    }
}

} // namespace

// Update (a1 frame time as bits): the amplitude, the bump moved with the shot, the objects near it.
VESK_FUNC(ovl1_func_801A13E0) {
    const uint32_t o = reg_u32(ctx, a0);
    float t = reg_f32_bits(ctx, a1);
    const uint32_t node = node_of(rdram, o), rec = record_of(rdram, o);
    const float life = ld_f32(rdram, o + Ordnance::life);
    if (t > life) t = life;
    float amp = ld_f32(rdram, o + Wave::amplitude);
    if (life <= 0.0f) {
        set_flags(rdram, node, SceneNode::flag_destroyed);
    } else if (life < ld_f32(rdram, fade_time)) {
        amp = amp - t * ld_f32(rdram, fall_rate);
        if (amp < 0.0f) amp = 0.0f;
    } else {
        amp = amp + t * ld_f32(rdram, growth_rate);
        if (amp > ld_f32(rdram, cap)) amp = ld_f32(rdram, cap);
    }
    st_f32(rdram, o + Wave::amplitude, amp);
    remove_bump(rdram, o);

    StackFrame frame(ctx, 0x80);
    const uint32_t h_at = frame.at(0x18), n_at = frame.at(0x1C), fwd = frame.at(0x28), event = frame.at(0x34);
    const V3 f0 = row(rdram, node, 2);
    V3 p = add(position(rdram, node), scale(f0, t * ld_f32(rdram, rec + OrdnanceClass::speed)));
    p.y = call_f32(rdram, ctx, ovl1_func_8012E2DC, {p.x, p.z, h_at, n_at});
    store(rdram, fwd, f0);
    call(rdram, ctx, func_800319A0, {node + SceneNode::local, n_at, fwd});
    store(rdram, node + SceneNode::position, p);
    const float cell_scale = ld_f32(rdram, to_cell);
    const int32_t cx = trunc_to_s32(p.x * cell_scale), cz = trunc_to_s32(p.z * cell_scale);
    st_s32(rdram, o + Wave::column, cx);
    st_s32(rdram, o + Wave::row, cz);

    const float h = ld_f32(rdram, bump_height) * amp;
    const float kw = ld_f32(rdram, to_world), kd = ld_f32(rdram, bump_distance), ke = ld_f32(rdram, bump_exponent);
    const int32_t r = radius_of(rdram, o);
    const uint32_t buf = ld_u32(rdram, o + Wave::deltas);
    uint32_t k = 0;
    for (int32_t z = cz - (r - 1); z <= cz + r; ++z)
        for (int32_t x = cx - (r - 1); x <= cx + r; ++x, ++k) {
            const float u = (static_cast<float>(x) * kw - p.x) * kd;
            const float v = (static_cast<float>(z) * kw - p.z) * kd;
            const float e = call_f32(rdram, ctx, func_800578F0, {ke * (v * v + u * u)});
            const int32_t d = trunc_to_s32(h * e);
            st_s16(rdram, buf + 2 * k, static_cast<int16_t>(d));
            const uint32_t c = cell_at(rdram, x, z);
            const uint32_t val = ld_u16(rdram, c);
            st_u16(rdram, c, static_cast<uint16_t>(((val & 0xFFF) + static_cast<uint32_t>(d)) + (val & 0xF000)));
        }

    const float longest = ld_f32(rdram, longest_step);
    const float s = t > longest ? longest : t;
    const V3 fwd_row = row(rdram, node, 2), up = row(rdram, node, 1);
    const uint32_t grid = ld_u32(rdram, ObjPool::grid);
    if (grid != 0) {
        const uint32_t cursor = frame.at(0x50);
        call(rdram, ctx, ovl1_func_801B1ECC, {grid, bits(p.x), bits(p.z), bits(search_radius), cursor});
        uint32_t hd = 0;
        while (grid_cursor_next(rdram, cursor, hd)) {
            const uint32_t g = call_u32(rdram, ctx, ovl1_func_80170358, {hd});
            if (g == 0) continue;
            const V3 d = sub(p, load(rdram, g + GameObj::position));
            const uint32_t e = ld_u32(rdram, g + GameObj::entry);
            const float rad = e != 0 ? ld_f32(rdram, e + WorldEntry::radius)
                                     : ld_f32(rdram, ld_u32(rdram, g + GameObj::node) + SceneNode::radius);
            const float rr = rad + ld_f32(rdram, reach);
            if (dot(d, d) > rr * rr) continue;
            const V3 q = add(d, scale(fwd_row, ld_f32(rdram, ahead)));
            const V3 w = add(q, scale(up, 2.0f * dot(q, up)));
            const float strength = (s * amp) * call_f32(rdram, ctx, func_800578F0, {ld_f32(rdram, falloff) * dot(w, w)});
            const int32_t group = ld_s32(rdram, ld_u32(rdram, g + GameObj::class_info) + ObjClassInfo::group);
            const bool mobile = group == 1 || group == 3 || group == 6;
            const bool fixed = group == 2 || group == 5 || group == 7 || group == 10;
            if (!mobile && !fixed) continue;
            for (uint32_t i = 0; i < ContactEvent::size; i += 4) copy_word(rdram, event + i, o + Ordnance::contact + i);
            for (uint32_t i = 0; i < 4; ++i) {
                const uint32_t at = event + ContactEvent::amounts + 4 * i;
                st_u32(rdram, at, to_unsigned(static_cast<float>(ld_u32(rdram, at)) * strength));
            }
            game_object_call(rdram, ctx, g, 22, {event, n_at});
            if (mobile)
                push(rdram, ctx, g, strength, fwd_row);
            else
                reseat(rdram, ctx, g);
        }
    }
    st_f32(rdram, o + Ordnance::life, ld_f32(rdram, o + Ordnance::life) - t);
}

// Static initialiser and finaliser of the prototype.
VESK_FUNC(ovl1_func_801A2274) { call(rdram, ctx, ovl1_func_801A2660, {prototype_at}); }
VESK_FUNC(ovl1_func_801A22C8) {
    st_u32(rdram, prototype_at + OrdnanceClass::vtable, record_vtable);
    call(rdram, ctx, ovl1_func_801A09E0, {prototype_at, 2u});
}

// Retire: the last bump out, then the base retire.
VESK_FUNC(ovl1_func_801A22F8) {
    const uint32_t o = reg_u32(ctx, a0);
    remove_bump(rdram, o);
    call(rdram, ctx, ovl1_func_8019FA74, {o});
}

// Launch: along the ground at the class speed, nothing recorded yet.
VESK_FUNC(ovl1_func_801A23E8) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019F7F4, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    const uint32_t node = node_of(rdram, o), rec = record_of(rdram, o);
    const float speed = ld_f32(rdram, rec + OrdnanceClass::speed);
    store(rdram, o + Ordnance::velocity, scale(row(rdram, node, 2), speed));
    st_f32(rdram, o + Wave::amplitude, 0.0f);
    st_f32(rdram, o + Ordnance::speed, speed);
    st_f32(rdram, o + Projectile::time_factor, ld_f32(rdram, speed_numerator_launch) / speed);
    const float k = ld_f32(rdram, to_cell_launch);
    const V3 p = position(rdram, node);
    st_s32(rdram, o + Wave::column, trunc_to_s32(p.x * k));
    st_s32(rdram, o + Wave::row, trunc_to_s32(p.z * k));
    const int32_t r = radius_of(rdram, o);
    const uint32_t buf = ld_u32(rdram, o + Wave::deltas);
    for (int32_t i = 0; i < 4 * r * r; ++i) st_u16(rdram, buf + 2 * static_cast<uint32_t>(i), 0);
}

// Object destructor (a1 flags): the delta buffer freed.
VESK_FUNC(ovl1_func_801A24CC) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + Ordnance::vtable, object_vtable);
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, o + Wave::deltas)});
    call(rdram, ctx, ovl1_func_8019FCDC, {o, flags});
}

// Object constructor (a0 object, a1 node, a2 record).
VESK_FUNC(ovl1_func_801A2518) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019FD30, {o, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, o + Ordnance::vtable, object_vtable);
    st_s32(rdram, o + Wave::radius, 5);
    st_u32(rdram, o + Wave::deltas, call_u32(rdram, ctx, func_8003C2A0, {buffer_bytes}));
    ret_u32(ctx, o);
}

// Record slot 2 (a0 record, a1 node) and slot 1 (a0 prototype, a1 class id).
VESK_FUNC(ovl1_func_801A2560) {
    const uint32_t r = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {object_size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A2518, {o, node, r}));
}
VESK_FUNC(ovl1_func_801A25A4) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {OrdnanceClass::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801A2628, {r, p, id}));
}

// Record destructor, constructor from parameters and prototype constructor.
VESK_FUNC(ovl1_func_801A2604) {
    const uint32_t r = reg_u32(ctx, a0);
    st_u32(rdram, r + OrdnanceClass::vtable, record_vtable);
    call(rdram, ctx, ovl1_func_801A09E0, {r, reg_u32(ctx, a1)});
}
VESK_FUNC(ovl1_func_801A2628) {
    const uint32_t r = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801A0194, {r, reg_u32(ctx, a1), reg_u32(ctx, a2)});
    st_u32(rdram, r + OrdnanceClass::vtable, record_vtable);
    ret_u32(ctx, r);
}
VESK_FUNC(ovl1_func_801A2660) {
    const uint32_t p = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8019FF10, {p});
    st_u32(rdram, p + OrdnanceClass::vtable, record_vtable);
    st_u8(rdram, p + OrdnanceClass::category, 0x3E);
    st_u16(rdram, p + OrdnanceClass::key, 0x21);
    st_s32(rdram, p + OrdnanceClass::damage, 0);
    st_s32(rdram, p + OrdnanceClass::damage + 12, 200);
    ret_u32(ctx, p);
}
