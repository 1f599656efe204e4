#include "mission_interface_world.h"

#include <cstdio>

#include "vesk/sections.h"

namespace mission_interface_world {

namespace {

World* g_world = nullptr;

using vesk::gc::reg_u32;
using vesk::gc::set_reg;
namespace reg = vesk::reg;

uint32_t a(CpuContext* ctx, int i) { return reg_u32(ctx, reg::a0 + i); }

void fake_new(uint8_t* rdram, CpuContext* ctx) {
    World& w = current();
    const uint32_t size = a(ctx, 0);
    const uint32_t b = w.next_block;
    for (uint32_t i = 0; i < size; i += 4) vesk::st_u32(rdram, b + i, 0xDDDDDDDDu);
    w.next_block += (size + 15) & ~15u;
    set_reg(ctx, reg::v0, b);
}
void fake_delete(uint8_t*, CpuContext* ctx) { current().log(text("free", {a(ctx, 0)})); }

// The handle rule: serial and slot, and a node not destroyed.
void fake_resolve(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t h = a(ctx, 0);
    uint32_t v = 0;
    if (h != 0) {
        const uint32_t o = GameObj::of(h & 0x1FF);
        if ((h & 0x1FF) < GameObj::count && vesk::ld_u32(rdram, o + GameObj::serial) == (h >> 9)) {
            const uint32_t n = vesk::ld_u32(rdram, o + GameObj::node);
            if (n != 0 && (vesk::ld_u32(rdram, n + SceneNode::flags) & SceneNode::flag_destroyed) == 0) v = o;
        }
    }
    set_reg(ctx, reg::v0, v);
}

void fake_route(uint8_t*, CpuContext* ctx) {
    World& w = current();
    const uint16_t id = static_cast<uint16_t>(a(ctx, 0));
    auto it = w.routes.find(id);
    set_reg(ctx, reg::v0, id != 0 && it != w.routes.end() ? it->second : 0);
}

// Two points from the x and z of two positions.
void fake_route_init(uint8_t* rdram, CpuContext* ctx) {
    World& w = current();
    const uint32_t r = a(ctx, 0), p = a(ctx, 1), q = a(ctx, 2);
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
    w.log(text("route_init", {r, p, q}));
}

// The registered route whose end lies nearest the end position, below the limit; else a new one.
void fake_route_near(uint8_t* rdram, CpuContext* ctx) {
    World& w = current();
    const uint32_t from = a(ctx, 0), to = a(ctx, 1);
    const float limit = vesk::bits_to_f32(a(ctx, 2));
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
        vesk::gc::call(rdram, ctx, ovl1_func_8013310C, {found, from, to});
    }
    set_reg(ctx, reg::v0, found);
}

void fake_allied(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t o = a(ctx, 0);
    const int32_t team = static_cast<int32_t>(a(ctx, 1));
    const uint32_t rec = vesk::ld_u32(rdram, o + GameObj::team_rec);
    uint32_t v = 0;
    if (rec != 0 && team >= 0) v = (vesk::ld_u32(rdram, rec + TeamRec::alliance) >> (team & 31)) & 1;
    set_reg(ctx, reg::v0, v);
}

void fake_apparent(uint8_t* rdram, CpuContext* ctx) {
    vesk::st_u32(rdram, a(ctx, 0) + GameObj::apparent_team, a(ctx, 1));
    current().log(text("apparent", {a(ctx, 0), a(ctx, 1)}));
}

void fake_pending(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t o = a(ctx, 0), r = a(ctx, 1);
    std::string s = text("order", {o});
    for (uint32_t i = 0; i < 24; i += 4) {
        const uint32_t v = vesk::ld_u32(rdram, r + i);
        vesk::st_u32(rdram, o + GameObj::pending + i, v);
        char b[16];
        std::snprintf(b, sizeof b, " %x", v);
        s += b;
    }
    current().log(s);
}

void fake_create(uint8_t* rdram, CpuContext* ctx) {
    World& w = current();
    const uint32_t p = a(ctx, 2);
    const vesk::Vec3 pos = vesk::ld_vec3(rdram, p);
    char b[96];
    std::snprintf(b, sizeof b, "create %x %x %g %g %g", a(ctx, 0), a(ctx, 1), pos.x, pos.y, pos.z);
    w.log(b);
    ObjSpec s;
    s.slot = w.created_slot++;
    s.serial = 7;
    s.team = static_cast<int32_t>(a(ctx, 1));
    s.x = pos.x;
    s.z = pos.z;
    s.class_id = static_cast<uint16_t>(a(ctx, 0));
    const uint32_t o = w.make_obj(s);
    vesk::st_vec3(rdram, o + GameObj::position, pos);
    if (w.on_created) w.on_created(o);
    set_reg(ctx, reg::v0, o);
}

void fake_terrain(uint8_t*, CpuContext* ctx) {
    vesk::set_f32(ctx, 0, terrain_height(vesk::get_f32(ctx, 12), vesk::get_f32(ctx, 14)));
}
void fake_terrain_out(uint8_t* rdram, CpuContext* ctx) {
    const float h = terrain_height(vesk::get_f32(ctx, 12), vesk::get_f32(ctx, 14));
    if (a(ctx, 2) != 0) vesk::st_f32(rdram, a(ctx, 2), h);
    vesk::set_f32(ctx, 0, h);
}

void fake_remove(uint8_t*, CpuContext* ctx) { current().log(text("remove", {a(ctx, 0)})); }
void fake_damage(uint8_t*, CpuContext* ctx) { current().log(text("damage", {a(ctx, 0), a(ctx, 1), a(ctx, 2)})); }

} // namespace

std::string text(const char* name, std::initializer_list<uint32_t> words) {
    std::string s = name;
    char b[16];
    for (uint32_t w : words) {
        std::snprintf(b, sizeof b, " %x", w);
        s += b;
    }
    return s;
}

World& current() { return *g_world; }

World::World() {
    g_world = this;
    using vesk::test::ScopedFunctionReplacement;
    auto put = [&](TranslatedFunction f, TranslatedFunction with) {
        patches_.push_back(std::make_unique<ScopedFunctionReplacement>(f, with));
    };
    put(func_8003C2A0, fake_new);
    put(func_8003C310, fake_new);
    put(func_8003C380, fake_delete);
    put(ovl1_func_80170358, fake_resolve);
    put(ovl1_func_80133420, fake_route);
    put(ovl1_func_8013310C, fake_route_init);
    put(ovl1_func_801334D8, fake_route_near);
    put(ovl1_func_8017020C, fake_allied);
    put(ovl1_func_8017026C, fake_apparent);
    put(ovl1_func_8016FEBC, fake_pending);
    put(ovl1_func_80138B04, fake_create);
    put(ovl1_func_8012E09C, fake_terrain);
    put(ovl1_func_8012E2DC, fake_terrain_out);
    vesk::add_function_address(fake_remove_at, fake_remove);
    vesk::add_function_address(fake_damage_at, fake_damage);
    write_u32(vtable_at + 8 * 4 + 4, fake_remove_at);
    write_u16(vtable_at + 8 * 22, 0x10); // slot 22 moves a0 by 0x10
    write_u32(vtable_at + 8 * 22 + 4, fake_damage_at);
    write_u32(ObjPool::active_list, list_record);
    set_active({});
}

World::~World() { g_world = nullptr; }

uint32_t World::make_obj(const ObjSpec& s) {
    const uint32_t o = obj(s.slot);
    const uint32_t n = nodes_base + 0x80 * s.slot;
    const uint32_t c = classes_base + 0x40 * (s.class_id & 0xFF);
    write_u32(o + GameObj::vtable, vtable_at);
    write_u32(o + GameObj::serial, s.serial);
    write_u32(o + GameObj::slot, 0x1000 | s.slot);
    write_u32(o + GameObj::node, n);
    write_u32(n + SceneNode::kind, static_cast<uint32_t>(s.kind));
    write_u32(n + SceneNode::flags, 0);
    write_u32(n + SceneNode::object, o);
    write_u32(o + GameObj::class_info, c);
    write_u16(c + ObjClassInfo::class_id, s.class_id);
    write_u32(o + GameObj::controller, s.controller ? controllers_base + 0x20 * s.slot : 0);
    write_u16(o + GameObj::crew, s.id_code);
    write_u32(o + GameObj::team, static_cast<uint32_t>(s.team));
    write_u32(o + GameObj::apparent_team, static_cast<uint32_t>(s.team));
    write_u32(o + GameObj::team_rec, s.team >= 0 ? TeamRec::of(static_cast<uint32_t>(s.team)) : 0);
    write_f32(o + GameObj::position, s.x);
    write_f32(o + GameObj::position + 4, 0.0f);
    write_f32(o + GameObj::position + 8, s.z);
    write_u32(ObjPool::in_use + 4 * s.slot, 1);
    active_.push_back(o);
    set_active(active_);
    return o;
}

void World::set_active(const std::vector<uint32_t>& objs) {
    active_ = objs;
    for (size_t i = 0; i < objs.size(); ++i) write_u32(list_elements + 4 * static_cast<uint32_t>(i), objs[i]);
    write_u32(list_record + 4, list_elements);
    write_u32(list_record + 8, list_elements + 4 * static_cast<uint32_t>(objs.size()));
}

uint32_t World::make_path(uint16_t id, const std::vector<std::pair<float, float>>& pts) {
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

std::vector<std::string> World::take_calls() {
    std::vector<std::string> c;
    c.swap(calls);
    return c;
}

} // namespace mission_interface_world
