#include "mission_world.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace mission_test {

using vesk::test::call_text;
namespace gc = vesk::gc;
using namespace vesk::reg;

const mission_frames::Row& row_of(uint32_t section) {
    for (const auto& r : mission_frames::rows)
        if (r.section == section) return r;
    ADD_FAILURE() << "no frame row for section " << section;
    return mission_frames::rows[0];
}

namespace {

// Fakes of the functions no written mission calls yet stay for the next ones.
#pragma GCC diagnostic ignored "-Wunused-function"

MissionWorld& W() { return *MissionWorld::current; }
uint8_t* R() { return W().memory(); }
uint32_t arg(CpuContext* ctx, int i) { return gc::reg_u32(ctx, a0 + i); }
void logn(CpuContext* ctx, const char* name, int n) {
    switch (n) {
    case 0: W().log.push_back(call_text(name, {})); break;
    case 1: W().log.push_back(call_text(name, {arg(ctx, 0)})); break;
    case 2: W().log.push_back(call_text(name, {arg(ctx, 0), arg(ctx, 1)})); break;
    case 3: W().log.push_back(call_text(name, {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2)})); break;
    default: W().log.push_back(call_text(name, {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3)})); break;
    }
}

uint32_t resolve(uint32_t h) {
    if (h == 0) return 0;
    const uint32_t k = h & 0x1FF;
    if (k >= GameObj::count) return 0;
    const uint32_t g = mission_obj::slot_address(k);
    if (vesk::ld_u32(R(), g + GameObj::serial) != (h >> 9)) return 0;
    const uint32_t node = vesk::ld_u32(R(), g + GameObj::node);
    if (node == 0 || (vesk::ld_u32(R(), node + SceneNode::flags) & SceneNode::flag_destroyed) != 0) return 0;
    return g;
}

float xz_distance(uint32_t g1, uint32_t g2) {
    const float dx = vesk::ld_f32(R(), g1 + GameObj::position) - vesk::ld_f32(R(), g2 + GameObj::position);
    const float dz =
        vesk::ld_f32(R(), g1 + GameObj::position + 8) - vesk::ld_f32(R(), g2 + GameObj::position + 8);
    return std::sqrt(dx * dx + dz * dz);
}

void write_order(uint32_t h, int32_t prio, int32_t cmd, uint32_t target, uint32_t path) {
    const uint32_t g = resolve(h);
    if (g == 0) return;
    const uint32_t p = g + GameObj::pending;
    vesk::st_s32(R(), p + OrderRec::priority, prio);
    vesk::st_s32(R(), p + OrderRec::command, cmd);
    vesk::st_u32(R(), p + OrderRec::target, target);
    vesk::st_u32(R(), p + OrderRec::path, path);
    vesk::st_u32(R(), p + OrderRec::param, 0);
}

// Calls slot k of the console object o through its vtable at vt_off.
void slot_call(CpuContext* ctx, uint32_t o, uint32_t vt_off, uint32_t k, std::initializer_list<uint32_t> rest) {
    const uint32_t e = vesk::ld_u32(R(), o + vt_off) + 8 * k;
    const uint32_t self = o + static_cast<uint32_t>(static_cast<int32_t>(vesk::ld_s16(R(), e)));
    const uint32_t fn = vesk::ld_u32(R(), e + 4);
    if (rest.size() == 0) gc::call(R(), ctx, fn, {self});
    else gc::call(R(), ctx, fn, {self, rest.begin()[0]});
}

// Heap.
void fake_alloc(uint8_t* rdram, CpuContext* ctx) {
    MissionWorld& w = W();
    uint32_t size = arg(ctx, 0);
    if (size == 0) size = 1;
    const uint32_t rounded = (size + 7) & ~7u;
    const uint32_t b = w.next_block;
    for (uint32_t i = 0; i < rounded; i += 4) vesk::st_u32(rdram, b + i, w.dirty_heap ? MissionWorld::pattern : 0);
    for (uint32_t i = 0; i < (rounded >> 4) * 16; i += 4) vesk::st_u32(rdram, b + i, 0);
    w.next_block += (rounded + 15) & ~15u;
    gc::set_reg(ctx, v0, b);
}
void fake_free(uint8_t*, CpuContext* ctx) {
    W().frees.push_back(arg(ctx, 0));
    logn(ctx, "free", 1);
}

// The lower layer under the mission interface.
void fake_route(uint8_t*, CpuContext* ctx) {
    const uint16_t id = static_cast<uint16_t>(arg(ctx, 0));
    auto it = W().routes.find(id);
    gc::set_reg(ctx, v0, id != 0 && it != W().routes.end() ? it->second : 0);
}

// Two points from the x and z of two positions.
void fake_route_init(uint8_t* rdram, CpuContext* ctx) {
    MissionWorld& w = W();
    const uint32_t r = arg(ctx, 0), p = arg(ctx, 1), q = arg(ctx, 2);
    const uint32_t pts = w.next_block;
    w.next_block += 16;
    vesk::st_u32(rdram, pts, vesk::ld_u32(rdram, p));
    vesk::st_u32(rdram, pts + 4, vesk::ld_u32(rdram, p + 8));
    vesk::st_u32(rdram, pts + 8, vesk::ld_u32(rdram, q));
    vesk::st_u32(rdram, pts + 12, vesk::ld_u32(rdram, q + 8));
    vesk::st_u16(rdram, r + PathRec::id, 0);
    vesk::st_u32(rdram, r + PathRec::count, 2);
    vesk::st_u32(rdram, r + PathRec::points, pts);
    vesk::st_u32(rdram, r + 0xC, 0);
    vesk::st_u32(rdram, r + PathRec::mode, 0);
    w.route_order.push_back(r);
    logn(ctx, "route_init", 3);
}

} // namespace

float route_point_distance(uint8_t* rdram, uint32_t h, uint32_t path, int32_t point) {
    MissionWorld& w = current();
    const uint32_t g = resolved(h);
    float d = vesk::ld_f32(rdram, 0x8011F210);
    auto r = w.routes.find(static_cast<uint16_t>(path));
    if (g != 0 && r != w.routes.end()) {
        const int32_t n = vesk::ld_s32(rdram, r->second + PathRec::count);
        const int32_t i = point < 0 ? 0 : point >= n ? n - 1 : point;
        const uint32_t p = vesk::ld_u32(rdram, r->second + PathRec::points) + 8 * static_cast<uint32_t>(i);
        const float dx = vesk::ld_f32(rdram, g + GameObj::position) - vesk::ld_f32(rdram, p);
        const float dz = vesk::ld_f32(rdram, g + GameObj::position + 8) - vesk::ld_f32(rdram, p + 4);
        d = std::sqrt(dx * dx + dz * dz);
    } else if (g != 0) {
        auto it = w.path_distance.find({path, static_cast<uint32_t>(point)});
        if (it != w.path_distance.end()) d = it->second;
    }
    return d;
}

namespace {

// The registered route whose end lies nearest the end position, below the limit; else a new one.
void fake_route_near(uint8_t* rdram, CpuContext* ctx) {
    MissionWorld& w = W();
    const uint32_t from = arg(ctx, 0), to = arg(ctx, 1);
    const float limit = vesk::bits_to_f32(arg(ctx, 2));
    const float tx = vesk::ld_f32(rdram, to), tz = vesk::ld_f32(rdram, to + 8);
    float best = limit;
    uint32_t found = 0;
    for (uint32_t r : w.route_order) {
        const int32_t n = vesk::ld_s32(rdram, r + PathRec::count);
        const uint32_t last = vesk::ld_u32(rdram, r + PathRec::points) + 8 * static_cast<uint32_t>(n - 1);
        const float dx = vesk::ld_f32(rdram, last) - tx, dz = vesk::ld_f32(rdram, last + 4) - tz;
        const float d = dx * dx + dz * dz;
        if (d < best) {
            best = d;
            found = r;
        }
    }
    if (found == 0) {
        found = w.next_block;
        w.next_block += 0x20;
        gc::call(rdram, ctx, ovl1_func_8013310C, {found, from, to});
    }
    gc::set_reg(ctx, v0, found);
}

void fake_allied(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t o = arg(ctx, 0);
    const int32_t team = static_cast<int32_t>(arg(ctx, 1));
    const uint32_t rec = vesk::ld_u32(rdram, o + GameObj::team_rec);
    uint32_t v = 0;
    if (rec != 0 && team >= 0) v = (vesk::ld_u32(rdram, rec + TeamRec::alliance) >> (team & 31)) & 1;
    gc::set_reg(ctx, v0, v);
}

void fake_apparent(uint8_t* rdram, CpuContext* ctx) {
    vesk::st_u32(rdram, arg(ctx, 0) + GameObj::apparent_team, arg(ctx, 1));
    logn(ctx, "apparent", 2);
}

// The pending order: the six words of the record, logged as written.
void fake_pending(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t o = arg(ctx, 0), r = arg(ctx, 1);
    std::string s = call_text("order", {o});
    for (uint32_t i = 0; i < 24; i += 4) {
        const uint32_t v = vesk::ld_u32(rdram, r + i);
        vesk::st_u32(rdram, o + GameObj::pending + i, v);
        s += call_text("", {v});
    }
    W().log.push_back(s);
}

// Creation: a fixture object of the class and team; the mission object then
// hears of it through its slot 5, as the real routine does.
void fake_create(uint8_t* rdram, CpuContext* ctx) {
    MissionWorld& w = W();
    const vesk::Vec3 pos = vesk::ld_vec3(rdram, arg(ctx, 2));
    char b[96];
    std::snprintf(b, sizeof b, "create %x %x %g %g %g", arg(ctx, 0), arg(ctx, 1), pos.x, pos.y, pos.z);
    w.log.push_back(b);
    const uint32_t g = w.spawn_object(arg(ctx, 0), arg(ctx, 1), pos.x, pos.z);
    vesk::st_vec3(rdram, g + GameObj::position, pos);
    if (w.on_created) w.on_created(g);
    const uint32_t m = vesk::ld_u32(rdram, mission::current);
    if (m != 0) slot_call(ctx, m, MissionScript::vtable, 5, {g});
    gc::set_reg(ctx, v0, g);
}

void fake_terrain(uint8_t*, CpuContext* ctx) {
    vesk::set_f32(ctx, 0, terrain_height(vesk::get_f32(ctx, 12), vesk::get_f32(ctx, 14)));
}
void fake_terrain_out(uint8_t* rdram, CpuContext* ctx) {
    const float h = terrain_height(vesk::get_f32(ctx, 12), vesk::get_f32(ctx, 14));
    if (arg(ctx, 2) != 0) vesk::st_f32(rdram, arg(ctx, 2), h);
    vesk::set_f32(ctx, 0, h);
}

// Registry and base pieces of other subsystems.
void fake_register(uint8_t* rdram, CpuContext* ctx) {
    logn(ctx, "register", 3);
    vesk::st_u16(rdram, arg(ctx, 0) + ClassDescriptor::id, static_cast<uint16_t>(arg(ctx, 1)));
    vesk::st_u32(rdram, arg(ctx, 0) + ClassDescriptor::aux, 0);
    vesk::st_u32(rdram, arg(ctx, 0) + ClassDescriptor::factory, arg(ctx, 2));
    gc::set_reg(ctx, v0, arg(ctx, 0));
}
void fake_registry_base(uint8_t* rdram, CpuContext* ctx) { vesk::st_u32(rdram, arg(ctx, 0), 0); }
void fake_registry_base_dtor(uint8_t* rdram, CpuContext* ctx) {
    vesk::st_u32(rdram, arg(ctx, 0) + 4, 0x8011F220);
    logn(ctx, "base_dtor", 2);
    if (arg(ctx, 1) & 1) gc::call(rdram, ctx, func_8003C380, {arg(ctx, 0)});
}
void fake_stream_check(uint8_t*, CpuContext* ctx) {
    logn(ctx, "stream_check", 2);
    gc::set_reg(ctx, v0, 1);
}
void fake_controller(uint8_t*, CpuContext* ctx) { logn(ctx, "controller", 2); }
void fake_message_playing(uint8_t* rdram, CpuContext* ctx) {
    gc::set_reg(ctx, v0, vesk::ld_u32(rdram, mission_area::message_playing));
}
void fake_nothing(uint8_t*, CpuContext*) {}

// Queries.
void fake_resolve(uint8_t*, CpuContext* ctx) { gc::set_reg(ctx, v0, resolve(arg(ctx, 0))); }
void fake_alive(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t a = arg(ctx, 0), h = vesk::ld_u32(rdram, a);
    uint32_t ok = 0;
    if (h != 0) {
        const uint32_t g = resolve(h);
        if (g != 0) {
            const uint32_t node = vesk::ld_u32(rdram, g + GameObj::node);
            const int32_t kind = node ? vesk::ld_s32(rdram, node + SceneNode::kind) : 0;
            ok = (kind == 1 || kind == 6) ? (vesk::ld_u32(rdram, g + GameObj::controller) != 0) : 1;
        }
        if (!ok) vesk::st_u32(rdram, a, 0);
    }
    gc::set_reg(ctx, v0, ok);
}
void fake_label(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t want = arg(ctx, 0) & 0xFFFF;
    uint32_t h = 0;
    const uint32_t l = vesk::ld_u32(rdram, ObjPool::active_list);
    for (uint32_t p = vesk::ld_u32(rdram, l + 4); p != vesk::ld_u32(rdram, l + 8); p += 4) {
        const uint32_t g = vesk::ld_u32(rdram, p);
        if (g != 0 && vesk::ld_u16(rdram, g + GameObj::label) == want) {
            h = mission_obj::handle_of(rdram, g);
            break;
        }
    }
    gc::set_reg(ctx, v0, h);
}
void fake_player(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t g = vesk::ld_u32(rdram, ObjPool::player);
    gc::set_reg(ctx, v0, g == 0 ? 0 : mission_obj::handle_of(rdram, g));
}
void fake_distance(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t g1 = resolve(vesk::ld_u32(rdram, arg(ctx, 0))), g2 = resolve(vesk::ld_u32(rdram, arg(ctx, 1)));
    vesk::set_f32(ctx, 0, g1 && g2 ? xz_distance(g1, g2) : vesk::ld_f32(rdram, 0x8011F214));
}
void fake_path_distance(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t g = resolve(vesk::ld_u32(rdram, arg(ctx, 0)));
    auto it = W().path_distance.find({arg(ctx, 1), arg(ctx, 2)});
    vesk::set_f32(ctx, 0, g != 0 && it != W().path_distance.end() ? it->second : vesk::ld_f32(rdram, 0x8011F210));
}
void fake_is_class(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t g = resolve(arg(ctx, 0));
    const uint32_t cls = g ? vesk::ld_u32(rdram, g + GameObj::class_info) : 0;
    gc::set_reg(ctx, v0, cls != 0 && vesk::ld_u16(rdram, cls + ObjClassInfo::class_id) == (arg(ctx, 1) & 0xFFFF));
}
void fake_count_near(uint8_t* rdram, CpuContext* ctx) {
    logn(ctx, "count_near", 4);
    const uint32_t c = resolve(arg(ctx, 0));
    const float r = vesk::bits_to_f32(arg(ctx, 1));
    const int32_t team = static_cast<int32_t>(arg(ctx, 2));
    uint32_t n = 0;
    const uint32_t l = vesk::ld_u32(rdram, ObjPool::active_list);
    for (uint32_t p = vesk::ld_u32(rdram, l + 4); p != vesk::ld_u32(rdram, l + 8); p += 4) {
        const uint32_t g = vesk::ld_u32(rdram, p);
        if (g == 0 || resolve(mission_obj::handle_of(rdram, g)) == 0) continue;
        if (team >= 0 && vesk::ld_s32(rdram, g + GameObj::team) != team) continue;
        const uint32_t cls = arg(ctx, 3);
        if (cls != 0 && vesk::ld_u16(rdram, vesk::ld_u32(rdram, g + GameObj::class_info) + ObjClassInfo::class_id) != cls)
            continue;
        if (c != 0) {
            const float d = xz_distance(c, g);
            if (d * d > r * r) continue;
        }
        ++n;
    }
    gc::set_reg(ctx, v0, n);
}

// Orders.
#define ORDER_FAKE(fn_name, text, cmd, target_arg, path_arg, prio_arg)                                      \
    void fn_name(uint8_t*, CpuContext* ctx) {                                                               \
        logn(ctx, text, 3);                                                                                 \
        write_order(arg(ctx, 0), static_cast<int32_t>(arg(ctx, prio_arg)), cmd,                             \
                    target_arg < 0 ? 0 : arg(ctx, target_arg), path_arg < 0 ? 0 : arg(ctx, path_arg));      \
    }
ORDER_FAKE(fake_order3, "order3", 3, -1, 1, 2)
ORDER_FAKE(fake_order3_clear, "order3c", 3, -1, 1, 2)
ORDER_FAKE(fake_order3_to, "order3to", 3, 1, -1, 2)
ORDER_FAKE(fake_order4, "order4", 4, 1, -1, 2)
ORDER_FAKE(fake_order5, "order5", 5, 1, -1, 2)
ORDER_FAKE(fake_build, "build", 0x15, -1, -1, 2)
ORDER_FAKE(fake_order3_flagged, "order3f", 3, -1, 1, 2)
ORDER_FAKE(fake_order7, "order7", 7, 1, -1, 2)
ORDER_FAKE(fake_order3_straight, "order3s", 3, 1, -1, 2)
void fake_order2(uint8_t*, CpuContext* ctx) {
    logn(ctx, "order2", 2);
    write_order(arg(ctx, 0), static_cast<int32_t>(arg(ctx, 1)), 2, 0, 0);
}
#undef ORDER_FAKE
void fake_order_f(uint8_t*, CpuContext* ctx) {
    logn(ctx, "orderF", 2);
    write_order(arg(ctx, 0), static_cast<int32_t>(arg(ctx, 1)), 0xF, 0, 0);
}
void fake_point_order(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t g = arg(ctx, 0), p = arg(ctx, 2);
    W().log.push_back(call_text("point_order", {g, arg(ctx, 1), vesk::ld_u32(rdram, p), vesk::ld_u32(rdram, p + 4),
                                                vesk::ld_u32(rdram, p + 8), arg(ctx, 3)}));
    vesk::st_s32(rdram, g + GameObj::pending_command, static_cast<int32_t>(arg(ctx, 1)));
}
void fake_bare_order(uint8_t* rdram, CpuContext* ctx) {
    logn(ctx, "bare_order", 2);
    vesk::st_s32(rdram, arg(ctx, 0) + GameObj::pending + OrderRec::priority, 0);
    vesk::st_s32(rdram, arg(ctx, 0) + GameObj::pending_command, static_cast<int32_t>(arg(ctx, 1)));
}
void fake_set_team(uint8_t* rdram, CpuContext* ctx) {
    logn(ctx, "set_team", 2);
    vesk::st_s32(rdram, arg(ctx, 0) + GameObj::team, static_cast<int32_t>(arg(ctx, 1)));
}
void fake_flag(uint8_t*, CpuContext* ctx) { logn(ctx, "ctrl_flag", 2); }

// Creation: the mission object hears of the object through its slot 5 first.
uint32_t create_and_notify(CpuContext* ctx, uint32_t cls, uint32_t team, float x, float z) {
    const uint32_t g = W().spawn_object(cls, team, x, z);
    const uint32_t m = vesk::ld_u32(R(), mission::current);
    if (m != 0) slot_call(ctx, m, MissionScript::vtable, 5, {g});
    return mission_obj::handle_of(R(), g);
}
void fake_spawn_path(uint8_t*, CpuContext* ctx) {
    logn(ctx, "spawn", 3);
    gc::set_reg(ctx, v0, create_and_notify(ctx, arg(ctx, 0), arg(ctx, 1), 0, 0));
}
void fake_spawn_at(uint8_t* rdram, CpuContext* ctx) {
    logn(ctx, "spawn_at", 3);
    const uint32_t at = resolve(arg(ctx, 2));
    if (at == 0) {
        gc::set_reg(ctx, v0, 0);
        return;
    }
    gc::set_reg(ctx, v0, create_and_notify(ctx, arg(ctx, 0), arg(ctx, 1), vesk::ld_f32(rdram, at + GameObj::position),
                                           vesk::ld_f32(rdram, at + GameObj::position + 8)));
}

// Teams: setters clamp at the limits.
uint32_t team_word(uint32_t t, uint32_t off) { return TeamRec::of(t) + off; }
void add_clamped(uint32_t t, uint32_t off, uint32_t limit_off, int32_t amount, CpuContext* ctx) {
    int32_t v = vesk::ld_s32(R(), team_word(t, off)) + amount;
    const int32_t lim = vesk::ld_s32(R(), team_word(t, limit_off));
    if (v > lim) v = lim;
    vesk::st_s32(R(), team_word(t, off), v);
    gc::set_reg(ctx, v0, static_cast<uint32_t>(v));
}
void fake_scrap(uint8_t* rdram, CpuContext* ctx) { gc::set_reg(ctx, v0, vesk::ld_u32(rdram, team_word(arg(ctx, 0), TeamRec::scrap))); }
void fake_pilots(uint8_t* rdram, CpuContext* ctx) { gc::set_reg(ctx, v0, vesk::ld_u32(rdram, team_word(arg(ctx, 0), TeamRec::pilots))); }
void fake_set_scrap(uint8_t* rdram, CpuContext* ctx) {
    logn(ctx, "set_scrap", 2);
    add_clamped(arg(ctx, 0), TeamRec::scrap, TeamRec::scrap_limit,
                static_cast<int32_t>(arg(ctx, 1)) - vesk::ld_s32(rdram, team_word(arg(ctx, 0), TeamRec::scrap)), ctx);
}
void fake_add_scrap(uint8_t*, CpuContext* ctx) {
    logn(ctx, "add_scrap", 2);
    add_clamped(arg(ctx, 0), TeamRec::scrap, TeamRec::scrap_limit, static_cast<int32_t>(arg(ctx, 1)), ctx);
}
void fake_set_pilots(uint8_t* rdram, CpuContext* ctx) {
    logn(ctx, "set_pilots", 2);
    add_clamped(arg(ctx, 0), TeamRec::pilots, TeamRec::pilot_limit,
                static_cast<int32_t>(arg(ctx, 1)) - vesk::ld_s32(rdram, team_word(arg(ctx, 0), TeamRec::pilots)), ctx);
}
void fake_add_pilots(uint8_t*, CpuContext* ctx) {
    logn(ctx, "add_pilots", 2);
    add_clamped(arg(ctx, 0), TeamRec::pilots, TeamRec::pilot_limit, static_cast<int32_t>(arg(ctx, 1)), ctx);
}

// Texts, objectives, markers.
void fake_message(uint8_t*, CpuContext* ctx) {
    logn(ctx, "message", 1);
    W().box_idle.queued(W().message_frames);
    gc::set_reg(ctx, v0, static_cast<uint32_t>(-1));
}
void fake_box_idle(uint8_t*, CpuContext* ctx) { gc::set_reg(ctx, v0, W().box_idle ? 1 : 0); }
void fake_clear_objectives(uint8_t*, CpuContext* ctx) { logn(ctx, "clear_objectives", 0); }
void fake_objective(uint8_t*, CpuContext* ctx) {
    W().log.push_back(call_text("objective", {arg(ctx, 1), arg(ctx, 2)}));
}
void fake_target(uint8_t*, CpuContext* ctx) { logn(ctx, "target", 1); }
void fake_highlight(uint8_t* rdram, CpuContext* ctx) {
    logn(ctx, "highlight", 1);
    const uint32_t g = resolve(arg(ctx, 0));
    if (g == 0) return;
    if (vesk::ld_u32(rdram, g + GameObj::objective) == 0) {
        const int32_t n = vesk::ld_s32(rdram, ObjPool::objective_count);
        vesk::st_u32(rdram, ObjPool::objectives + 4 * static_cast<uint32_t>(n), g);
        vesk::st_s32(rdram, ObjPool::objective_count, n + 1);
    }
    vesk::st_u32(rdram, g + GameObj::objective, 1);
}
void fake_marker(uint8_t* rdram, CpuContext* ctx) {
    logn(ctx, "marker", 2);
    const uint32_t g = resolve(arg(ctx, 0));
    if (g != 0) vesk::st_u16(rdram, g + GameObj::objective_value, static_cast<uint16_t>(arg(ctx, 1)));
}
void fake_unhighlight(uint8_t* rdram, CpuContext* ctx) {
    logn(ctx, "unhighlight", 1);
    const uint32_t g = resolve(arg(ctx, 0));
    if (g != 0) vesk::st_u32(rdram, g + GameObj::objective, 0);
}
void fake_remove(uint8_t*, CpuContext* ctx) { logn(ctx, "remove", 1); }
void fake_damage(uint8_t*, CpuContext* ctx) { logn(ctx, "damage", 2); }
void fake_cancel(uint8_t*, CpuContext* ctx) { logn(ctx, "cancel", 1); }

// Cinematics.
void fake_cine_start(uint8_t*, CpuContext* ctx) {
    logn(ctx, "cine_start", 0);
    gc::set_reg(ctx, v0, 1);
}
void fake_cine_over(uint8_t*, CpuContext* ctx) { gc::set_reg(ctx, v0, W().cinematic_over ? 1 : 0); }
void fake_cine_end(uint8_t*, CpuContext* ctx) {
    logn(ctx, "cine_end", 0);
    gc::set_reg(ctx, v0, 1);
}
void fake_linked(uint8_t*, CpuContext* ctx) {
    const uint32_t g = resolve(arg(ctx, 0));
    gc::set_reg(ctx, v0, g != 0 && W().linked.count(g) != 0 ? 1 : 0);
}
void fake_place(uint8_t*, CpuContext* ctx) { logn(ctx, "place", 2); }
void fake_hostile(uint8_t*, CpuContext* ctx) {
    auto it = W().hostile.find(arg(ctx, 0));
    gc::set_reg(ctx, v0, it == W().hostile.end() ? 0 : it->second);
}
void fake_hide(uint8_t*, CpuContext* ctx) { logn(ctx, "hide", 2); }
void fake_shot_of(uint8_t* rdram, CpuContext* ctx) {
    W().log.push_back(call_text("shot_of", {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3),
                                            vesk::ld_u32(rdram, gc::reg_u32(ctx, sp) + 0x10)}));
}
void fake_nearest(uint8_t*, CpuContext* ctx) {
    auto it = W().nearest.find({arg(ctx, 0), arg(ctx, 1)});
    gc::set_reg(ctx, v0, it == W().nearest.end() ? 0 : it->second);
}
void fake_show(uint8_t*, CpuContext* ctx) { logn(ctx, "show", 3); }
void fake_shot_at(uint8_t*, CpuContext* ctx) {
    logn(ctx, "shot", 4);
    gc::set_reg(ctx, v0, W().shots_done.count(arg(ctx, 0)) != 0 ? 1 : 0);
}
void fake_transform(uint8_t*, CpuContext* ctx) { logn(ctx, "transform", 3); }
void fake_buffeting(uint8_t*, CpuContext* ctx) { logn(ctx, "buffeting", 2); }
void fake_order_f_at(uint8_t*, CpuContext* ctx) {
    logn(ctx, "orderFat", 3);
    write_order(arg(ctx, 0), static_cast<int32_t>(arg(ctx, 2)), 0xF, arg(ctx, 1), 0);
}
void fake_empty(uint8_t*, CpuContext* ctx) { logn(ctx, "empty", 1); }

// GameObj slots behind the fixture vtable.
template <uint32_t K>
void object_slot(uint8_t*, CpuContext* ctx) {
    const uint32_t g = arg(ctx, 0);
    if (K == mission_obj::slot_state) {
        auto it = W().slot28.find(g);
        gc::set_reg(ctx, v0, it == W().slot28.end() ? 0 : it->second);
        return;
    }
    const std::string name = "slot" + std::to_string(K);
    if (K == GameObj::slot_remove) W().log.push_back(call_text(name.c_str(), {g}));
    else if (K == mission_obj::slot_damage) W().log.push_back(call_text(name.c_str(), {g, arg(ctx, 1), arg(ctx, 2)}));
    else W().log.push_back(call_text(name.c_str(), {g, arg(ctx, 1)}));
}

} // namespace

MissionWorld::MissionWorld(Interface iface) {
    current = this;
    install_lower_fakes();
    if (iface == Interface::fakes) install_interface_fakes();
    write_u32(ObjPool::active_list, active_record);
    write_u32(active_record + 4, active_array);
    write_u32(active_record + 8, active_array);
    if (iface == Interface::fakes) {
        write_f32(0x8011F20C, 1.0e6f);
        write_f32(0x8011F210, 2.0e6f);
        write_f32(0x8011F214, 3.0e6f);
        write_f32(mission::player_gone_delay, 7.0f);
        write_u32(ingame::running, 1);
    }
    for (uint32_t k = 0; k < 32; ++k) {
        write_u16(object_vtable + 8 * k, k == mission_obj::slot_damage ? damage_delta : 0);
        write_u32(object_vtable + 8 * k + 4, object_slot_fn + 8 * k);
    }
    add_object_slots();
}

MissionWorld::~MissionWorld() {
    // Last patch first, so that a function patched twice ends unpatched.
    while (!patches_.empty()) patches_.pop_back();
    vesk::set_section_tables(nullptr, 0, 0);
    vesk::reset_overlays();
    current = nullptr;
}

void MissionWorld::patch(TranslatedFunction f, TranslatedFunction with) {
    patches_.push_back(std::make_unique<vesk::test::ScopedFunctionReplacement>(f, with));
    patched_.push_back(f);
}

void MissionWorld::unfake(TranslatedFunction f) {
    for (size_t i = 0; i < patched_.size(); ++i)
        if (patched_[i] == f) patches_[i].reset();
}

void MissionWorld::install_lower_fakes() {
    auto rep = [&](TranslatedFunction f, TranslatedFunction with) { patch(f, with); };
    rep(func_8003C2A0, fake_alloc);
    rep(func_8003C310, fake_alloc);
    rep(func_8003C380, fake_free);
    rep(ovl1_func_80170358, fake_resolve);
    rep(ovl1_func_80133420, fake_route);
    rep(ovl1_func_8013310C, fake_route_init);
    rep(ovl1_func_801334D8, fake_route_near);
    rep(ovl1_func_8017020C, fake_allied);
    rep(ovl1_func_8017026C, fake_apparent);
    rep(ovl1_func_8016FEBC, fake_pending);
    rep(ovl1_func_80138B04, fake_create);
    rep(ovl1_func_8012E09C, fake_terrain);
    rep(ovl1_func_8012E2DC, fake_terrain_out);
}

void MissionWorld::install_interface_fakes() {
    auto rep = [&](TranslatedFunction f, TranslatedFunction with) { patch(f, with); };
    rep(ovl1_func_801B4210, fake_register);
    rep(ovl1_func_801B4638, fake_registry_base);
    rep(ovl1_func_801B4608, fake_registry_base_dtor);
    rep(ovl1_func_801982EC, fake_stream_check);
    rep(ovl1_func_8013A290, fake_controller);
    rep(ovl1_func_80169570, fake_message_playing);
    rep(ovl1_func_801AFB2C, fake_nothing);
    rep(ovl1_func_801B3E04, fake_alive);
    rep(ovl1_func_801B4148, fake_label);
    rep(ovl1_func_801B40A0, fake_player);
    rep(ovl1_func_801B39C0, fake_distance);
    rep(ovl1_func_801B385C, fake_path_distance);
    rep(ovl1_func_801B3E74, fake_is_class);
    rep(ovl1_func_801B348C, fake_order3);
    rep(ovl1_func_801B3504, fake_order4);
    rep(ovl1_func_801B3338, fake_order5);
    rep(ovl1_func_801B32EC, fake_order_f);
    rep(ovl1_func_8016FC40, fake_point_order);
    rep(ovl1_func_8016FD64, fake_bare_order);
    rep(ovl1_func_80170274, fake_set_team);
    rep(ovl1_func_801B3F44, fake_spawn_path);
    rep(ovl1_func_801B4020, fake_spawn_at);
    rep(ovl1_func_801B3614, fake_scrap);
    rep(ovl1_func_801B3638, fake_set_scrap);
    rep(ovl1_func_801695D0, fake_message);
    rep(ovl1_func_801695B0, fake_box_idle);
    rep(ovl1_func_80161090, fake_clear_objectives);
    rep(ovl1_func_8016103C, fake_objective);
    rep(ovl1_func_801B3CF4, fake_target);
    rep(ovl1_func_801B3AFC, fake_highlight);
    rep(ovl1_func_801B3A3C, fake_marker);
    rep(ovl1_func_801B3EB8, fake_remove);
    rep(ovl1_func_801B2748, fake_count_near);
    rep(ovl1_func_801B30C0, fake_order3_clear);
    rep(ovl1_func_801B3408, fake_order3_to);
    rep(ovl1_func_801B2D88, fake_build);
    rep(ovl1_func_801B355C, fake_flag);
    rep(ovl1_func_801B36EC, fake_pilots);
    rep(ovl1_func_801B3684, fake_add_scrap);
    rep(ovl1_func_801B3710, fake_set_pilots);
    rep(ovl1_func_801B35BC, fake_empty);
    rep(ovl1_func_801B3248, fake_order2);
    rep(ovl1_func_801B3A68, fake_unhighlight);
    rep(ovl1_func_801B2890, fake_damage);
    rep(ovl1_func_80169584, fake_cancel);
    rep(ovl1_func_801B2CA0, fake_cine_start);
    rep(ovl1_func_801B2974, fake_cine_over);
    rep(ovl1_func_801B2A80, fake_cine_end);
    rep(ovl1_func_801B2C18, fake_shot_at);
    rep(ovl1_func_801B3158, fake_order3_flagged);
    rep(ovl1_func_801B2F2C, fake_order7);
    rep(ovl1_func_801B301C, fake_order3_straight);
    rep(ovl1_func_801B2D5C, fake_linked);
    rep(ovl1_func_801B3B5C, fake_place);
    rep(ovl1_func_80163B0C, fake_show);
    rep(ovl1_func_801B2264, fake_nearest);
    rep(ovl1_func_801B24D8, fake_hostile);
    rep(ovl1_func_80163DE4, fake_hide);
    rep(ovl1_func_801B2AE4, fake_shot_of);
    rep(ovl1_func_801B3294, fake_order_f_at);
    rep(ovl1_func_801B375C, fake_add_pilots);
    rep(ovl1_func_80183F8C, fake_transform);
    rep(ovl1_func_80168D3C, fake_buffeting);
}

void MissionWorld::load_section(uint32_t n) {
    vesk::set_section_tables(game_sections, game_section_count, game_section_slot_count);
    vesk::reset_overlays();
    for (size_t i = 0; i < game_section_count; ++i) {
        const SectionTableEntry& s = game_sections[i];
        if (s.index == 0 || s.index == 2 || s.index == n) vesk::load_overlay_range(s.rom, s.ram, s.size);
    }
    add_object_slots(); // reset_overlays forgot them
    for (const auto& r : mission_frames::rows)
        if (r.section == n) write_image(r);
}

void MissionWorld::add_object_slots() {
    vesk::add_function_address(object_slot_fn + 8 * 2, object_slot<2>);
    vesk::add_function_address(object_slot_fn + 8 * 3, object_slot<3>);
    vesk::add_function_address(object_slot_fn + 8 * 4, object_slot<4>);
    vesk::add_function_address(object_slot_fn + 8 * 8, object_slot<8>);
    vesk::add_function_address(object_slot_fn + 8 * 9, object_slot<9>);
    vesk::add_function_address(object_slot_fn + 8 * 10, object_slot<10>);
    vesk::add_function_address(object_slot_fn + 8 * 22, object_slot<22>);
    vesk::add_function_address(object_slot_fn + 8 * 28, object_slot<28>);
}

void MissionWorld::write_image(const mission_frames::Row& r) {
    write_u32(ingame::mission_blob, r.registration);
    auto entry = [&](uint32_t k, uint32_t fn) {
        write_u16(r.vtable + 8 * k, 0);
        write_u16(r.vtable + 8 * k + 2, 0);
        write_u32(r.vtable + 8 * k + 4, fn);
    };
    for (uint32_t k = 0; k < 10; ++k) entry(k, 0);
    entry(0, r.getter);
    entry(1, r.destructor);
    entry(2, r.start);
    entry(3, r.default_method);
    entry(5, r.notification != 0 ? r.notification : 0x80132CC0u);
    entry(6, 0x80132CA0u);
    entry(7, 0x80132CB8u);
    entry(8, 0x80132C10u);
    entry(9, r.update);
    for (uint32_t i = 0; i < ClassDescriptor::size; i += 4) write_u32(r.descriptor + i, 0);
}

void MissionWorld::data_words(std::initializer_list<uint32_t> addrs, float first, float step) {
    float v = first;
    for (uint32_t a : addrs) {
        write_f32(a, v);
        v += step;
    }
}

uint32_t MissionWorld::class_record(uint16_t id) {
    auto it = class_records.find(id);
    if (it != class_records.end()) return it->second;
    const uint32_t c = next_fixture;
    next_fixture += 0x50;
    write_u16(c + ObjClassInfo::class_id, id);
    class_records[id] = c;
    return c;
}

uint32_t MissionWorld::place(uint32_t k, uint16_t label, int32_t team, float x, float z, uint16_t cls, int32_t kind) {
    ObjectSpec s;
    s.serial = 0x100 + k;
    s.label = label;
    s.team = team;
    s.class_id = cls;
    s.x = x;
    s.z = z;
    s.node_kind = kind;
    return object(k, s);
}

uint32_t MissionWorld::resolve_field(uint32_t off) {
    const uint32_t h = field(off);
    if (h == 0) return 0;
    const uint32_t g = mission_obj::slot_address(h & 0x1FF);
    return read_u32(g + GameObj::serial) == (h >> 9) ? g : 0;
}

uint32_t MissionWorld::created(uint16_t cls, uint32_t k) {
    const uint32_t g = place(k, 0, 1, 0, 0, cls);
    const uint32_t m = mission();
    vesk::gc::call(rdram, &ctx, read_u32(read_u32(m + MissionScript::vtable) + 8 * 5 + 4), {m, g});
    return handle(g);
}

uint32_t MissionWorld::object(uint32_t k, const ObjectSpec& s) {
    const uint32_t g = mission_obj::slot_address(k);
    for (uint32_t i = 0; i < GameObj::size; i += 4) write_u32(g + i, 0);
    const uint32_t node = next_fixture;
    next_fixture += SceneNode::size + 12;
    for (uint32_t i = 0; i < SceneNode::size; i += 4) write_u32(node + i, 0);
    write_u32(node + SceneNode::kind, static_cast<uint32_t>(s.node_kind));
    write_u32(node + SceneNode::flags, s.destroyed ? SceneNode::flag_destroyed : 0);
    write_u32(node + SceneNode::object, g);
    write_u32(g + GameObj::vtable, object_vtable);
    write_u32(g + GameObj::node, node);
    write_u32(g + GameObj::class_info, class_record(s.class_id));
    write_u32(g + GameObj::controller, s.controller ? controllers + 0x20 * k : 0);
    write_u16(g + GameObj::label, s.label);
    write_f32(g + GameObj::position, s.x);
    write_f32(g + GameObj::position + 4, s.y);
    write_f32(g + GameObj::position + 8, s.z);
    write_u32(g + GameObj::serial, s.serial);
    write_u32(g + GameObj::slot, k);
    write_u32(g + GameObj::team, static_cast<uint32_t>(s.team));
    write_u32(g + GameObj::apparent_team, static_cast<uint32_t>(s.team));
    write_u32(g + GameObj::team_rec, s.team >= 0 && s.team < 8 ? TeamRec::of(static_cast<uint32_t>(s.team)) : 0);
    write_u32(ObjPool::in_use_of(k), 1);
    write_f32(g + GameObj::hp_ratio, 1.0f);
    write_f32(g + GameObj::ammo_ratio, 1.0f);
    if (s.in_list) {
        const uint32_t end = read_u32(active_record + 8);
        write_u32(end, g);
        write_u32(active_record + 8, end + 4);
    }
    return g;
}

uint32_t MissionWorld::make_obj(const ObjSpec& s) {
    ObjectSpec o;
    o.serial = s.serial;
    o.class_id = s.class_id;
    o.team = s.team;
    o.x = s.x;
    o.z = s.z;
    o.node_kind = s.kind;
    o.controller = s.controller;
    const uint32_t g = object(s.slot, o);
    write_u32(g + GameObj::slot, 0x1000 | s.slot); // only the low 9 bits form the handle
    write_u16(g + GameObj::crew, s.id_code);
    return g;
}

void MissionWorld::set_active(const std::vector<uint32_t>& objs) {
    for (size_t i = 0; i < objs.size(); ++i) write_u32(active_array + 4 * static_cast<uint32_t>(i), objs[i]);
    write_u32(active_record + 8, active_array + 4 * static_cast<uint32_t>(objs.size()));
}

uint32_t MissionWorld::make_path(uint16_t id, const std::vector<std::pair<float, float>>& pts) {
    const uint32_t r = paths_base + 0x100 * paths_used++;
    write_u16(r + PathRec::id, id);
    write_u32(r + PathRec::count, static_cast<uint32_t>(pts.size()));
    write_u32(r + PathRec::points, pts.empty() ? 0 : r + 0x20);
    for (size_t i = 0; i < pts.size(); ++i) {
        write_f32(r + 0x20 + 8 * static_cast<uint32_t>(i), pts[i].first);
        write_f32(r + 0x24 + 8 * static_cast<uint32_t>(i), pts[i].second);
    }
    routes[id] = r;
    route_order.push_back(r);
    return r;
}

void MissionWorld::destroy(uint32_t g) {
    if (!present(g)) return;
    const uint32_t node = read_u32(g + GameObj::node);
    write_u32(node + SceneNode::flags, read_u32(node + SceneNode::flags) | SceneNode::flag_destroyed);
}

void MissionWorld::reset_world() {
    write_u32(active_record + 8, active_array);
    for (uint32_t k = 0; k < GameObj::count; ++k) write_u32(mission_obj::slot_address(k) + GameObj::serial, 0);
    next_slot = 100;
    next_serial = 0x500;
    next_block = heap_base;
    log.clear();
    frees.clear();
    messages_shown(); // a level starts with an empty ring
    write_u32(ObjPool::objective_count, 0);
    write_u32(mission::current, 0);
    write_u32(mission::level_script, 0);
    write_u8(Session::mission_result, 0);
    write_u16(mission::result_message, 0);
    write_u32(ingame::running, 1);
}

void MissionWorld::list_null_entry() {
    const uint32_t end = read_u32(active_record + 8);
    write_u32(end, 0);
    write_u32(active_record + 8, end + 4);
}

void MissionWorld::team(uint32_t t, int32_t scrap, int32_t scrap_limit, int32_t pilots, int32_t pilot_limit) {
    write_u32(TeamRec::of(t) + TeamRec::scrap, static_cast<uint32_t>(scrap));
    write_u32(TeamRec::of(t) + TeamRec::scrap_limit, static_cast<uint32_t>(scrap_limit));
    write_u32(TeamRec::of(t) + TeamRec::pilots, static_cast<uint32_t>(pilots));
    write_u32(TeamRec::of(t) + TeamRec::pilot_limit, static_cast<uint32_t>(pilot_limit));
}

uint32_t MissionWorld::spawn_object(uint32_t cls, uint32_t team, float x, float z) {
    ObjectSpec s;
    s.serial = next_serial++;
    s.class_id = static_cast<uint16_t>(cls);
    s.team = static_cast<int32_t>(team);
    s.x = x;
    s.z = z;
    return object(next_slot++, s);
}

uint32_t MissionWorld::create_mission() {
    // The registration runs from word 0, the factory from the descriptor.
    vesk::gc::call(rdram, &ctx, read_u32(ingame::mission_blob), {});
    const uint32_t desc = vesk::gc::reg_u32(&ctx, v0);
    const uint32_t factory = read_u32(desc + ClassDescriptor::factory);
    vesk::gc::call(rdram, &ctx, factory, {});
    const uint32_t m = vesk::gc::reg_u32(&ctx, v0);
    write_u32(mission::level_script, m);
    write_u32(mission::current, m);
    const uint32_t e = read_u32(m + MissionScript::vtable) + 8 * 2;
    vesk::gc::call(rdram, &ctx, read_u32(e + 4), {m, reader});
    return m;
}

void MissionWorld::frame(float t) {
    // The time step is the advance since the previous frame (0 on the first).
    const float before = read_f32(LevelTimer::game_time);
    write_f32(LevelTimer::step, t > before ? t - before : 0.0f);
    write_f32(LevelTimer::game_time, t);
    vesk::gc::call(rdram, &ctx, ovl1_func_80132010, {});
    // The box shows what was queued in the frame's drawing, after the mission step.
    box_idle.frame_over();
}

std::vector<std::string> MissionWorld::events(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> out;
    for (const std::string& s : log)
        for (const char* p : prefixes) {
            const std::string ps(p);
            if (s == ps || s.rfind(ps + " ", 0) == 0) {
                out.push_back(s);
                break;
            }
        }
    return out;
}

::testing::AssertionResult same_events(const std::vector<std::string>& actual,
                                       const std::vector<std::string>& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::ostringstream o;
    o << "events differ:\n";
    const size_t n = std::max(actual.size(), expected.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string a = i < actual.size() ? actual[i] : "(none)";
        const std::string e = i < expected.size() ? expected[i] : "(none)";
        o << (a == e ? "   " : " ! ") << i << ": " << a << (a == e ? "" : "   expected: " + e) << "\n";
    }
    return ::testing::AssertionFailure() << o.str();
}

uint32_t resolved(uint32_t h) {
    if (h == 0 || (h & 0x1FF) >= GameObj::count) return 0;
    const uint32_t g = mission_obj::slot_address(h & 0x1FF);
    uint8_t* m = MissionWorld::current->memory();
    if (vesk::ld_u32(m, g + GameObj::serial) != (h >> 9)) return 0;
    const uint32_t node = vesk::ld_u32(m, g + GameObj::node);
    if (node != 0 && (vesk::ld_u32(m, node + SceneNode::flags) & SceneNode::flag_destroyed) != 0) return 0;
    return g;
}

void fake_lost(uint8_t*, CpuContext* ctx) {
    current().record(text("lost", {vesk::gc::reg_u32(ctx, vesk::reg::a1), vesk::f32_to_bits(vesk::get_f32(ctx, 12))}));
}

void fake_won(uint8_t*, CpuContext* ctx) {
    current().record(text("won", {vesk::gc::reg_u32(ctx, vesk::reg::a1), vesk::f32_to_bits(vesk::get_f32(ctx, 12))}));
}

} // namespace mission_test
