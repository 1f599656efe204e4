#include "ordnance_harness.h"

#include <bit>
#include <cmath>
#include <utility>

#include "records/mission_interface.h"

namespace ordtest {

namespace {

Terrain g_terrain;
uint32_t g_fake_nodes = 0;
std::vector<uint32_t> g_grid;

constexpr uint32_t fake_node_area = 0x80600000;

void put_cursor(uint8_t* rdram, uint32_t c) {
    using G = GridQueryCursor;
    vesk::st_s32(rdram, c + G::outside, 0);
    vesk::st_s32(rdram, c + G::col_first, 0);
    vesk::st_s32(rdram, c + G::col_last, 0);
    vesk::st_s32(rdram, c + G::col, -1);
    vesk::st_s32(rdram, c + G::row_first, 0);
    vesk::st_s32(rdram, c + G::row_last, 0);
    vesk::st_s32(rdram, c + G::row, 0);
    vesk::st_s32(rdram, c + G::columns, 1);
    vesk::st_u32(rdram, c + G::nodes, grid_at + 0x100);
    vesk::st_u32(rdram, c + G::heads, grid_at + 0x40);
    vesk::st_s32(rdram, c + G::next, -1);
}

std::string fl(uint32_t b) { return std::to_string(std::bit_cast<float>(b)); }

void fake_rect_query(uint8_t* rdram, CpuContext* ctx) {
    auto w = [&](int i) { return vesk::gc::arg_u32(rdram, ctx, i); };
    log("rect " + fl(w(1)) + " " + fl(w(2)) + " " + fl(w(3)) + " " + fl(w(4)));
    put_cursor(rdram, w(5));
}
void fake_radius_query(uint8_t* rdram, CpuContext* ctx) {
    log("around " + fl(arg(ctx, 1)) + " " + fl(arg(ctx, 2)) + " " + fl(arg(ctx, 3)));
    put_cursor(rdram, vesk::gc::arg_u32(rdram, ctx, 4));
}

void fake_sweep(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t t = arg(ctx, 2);
    const float span = vesk::ld_f32(rdram, t);
    log("sweep " + std::to_string(span));
    int32_t hit = 0;
    if (g_terrain.hit_time >= 0.0f && g_terrain.hit_time <= span) {
        vesk::st_f32(rdram, t, g_terrain.hit_time);
        hit = 1;
    }
    ctx->r[vesk::reg::v0] = vesk::sext32(static_cast<uint32_t>(hit));
}

void fake_height_normal(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t h = arg(ctx, 2), n = arg(ctx, 3);
    log("ground " + std::to_string(vesk::get_f32(ctx, 12)) + " " + std::to_string(vesk::get_f32(ctx, 14)));
    if (h != 0) vesk::st_f32(rdram, h, g_terrain.height);
    if (n != 0) vesk::st_vec3(rdram, n, {g_terrain.normal[0], g_terrain.normal[1], g_terrain.normal[2]});
    vesk::set_f32(ctx, 0, g_terrain.height);
}
void fake_height(uint8_t*, CpuContext* ctx) {
    log("height " + std::to_string(vesk::get_f32(ctx, 12)) + " " + std::to_string(vesk::get_f32(ctx, 14)));
    vesk::set_f32(ctx, 0, g_terrain.height);
}
void fake_normal(uint8_t* rdram, CpuContext* ctx) {
    log("normal");
    vesk::st_vec3(rdram, arg(ctx, 0), {g_terrain.normal[0], g_terrain.normal[1], g_terrain.normal[2]});
}

void fake_mark(uint8_t*, CpuContext* ctx) {
    log(call_text("mark", {std::bit_cast<uint32_t>(vesk::get_f32(ctx, 12)), std::bit_cast<uint32_t>(vesk::get_f32(ctx, 14)),
                           arg(ctx, 2)}));
    ctx->r[vesk::reg::v0] = 1;
}

// The host's sine and cosine in place of the game's (whose coefficients are ROM data).
void fake_sin(uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, std::sin(vesk::get_f32(ctx, 12))); }
void fake_cos(uint8_t*, CpuContext* ctx) { vesk::set_f32(ctx, 0, std::cos(vesk::get_f32(ctx, 12))); }

void fake_node(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t n = g_fake_nodes;
    g_fake_nodes += 0x80;
    for (uint32_t off = 0; off < SceneNode::size; off += 4) vesk::st_u32(rdram, n + off, 0);
    for (uint32_t r = 0; r < 3; ++r) vesk::st_f32(rdram, n + SceneNode::local + 16 * r, 1.0f);
    vesk::st_u32(rdram, n + SceneNode::serial, (n >> 7) & 0xFFFF);
    ctx->r[vesk::reg::v0] = vesk::sext32(n);
}
void fake_entry(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t e = entry_at(60);
    vesk::st_u32(rdram, e + WorldEntry::node, arg(ctx, 0));
    ctx->r[vesk::reg::v0] = vesk::sext32(e);
}

struct Slots {
    uint32_t vtable;
    std::initializer_list<std::pair<uint32_t, TranslatedFunction>> slots;
};

} // namespace

Terrain& terrain() { return g_terrain; }

void OrdnanceWorld::SetUp() {
    ObjectTest::SetUp();
    g_terrain = {};
    g_fake_nodes = fake_node_area;
    fakes.replace(ovl1_func_801B1D48, fake_rect_query);
    fakes.replace(ovl1_func_801B1ECC, fake_radius_query);
    fakes.replace(ovl1_func_8012D140, fake_sweep);
    fakes.replace(ovl1_func_8012E2DC, fake_height_normal);
    fakes.replace(ovl1_func_8012E09C, fake_height);
    fakes.replace(ovl1_func_8012E1BC, fake_normal);
    fakes.replace(ovl1_func_80128864, fake_node);
    fakes.replace(ovl1_func_80127080, fake_entry);
    fakes.record(ovl1_func_801B2A14, "shape", 1, 3);
    fakes.record(ovl1_func_80165C84, "template", 1, static_cast<int32_t>(templates_at));
    fakes.record(ovl1_func_80165EC8, "effect", 3);
    fakes.record(ovl1_func_80167274, "particle", 5);
    fakes.replace(ovl1_func_80130DE4, fake_mark);
    fakes.replace(func_8002C7E0, fake_sin);
    fakes.replace(func_8002CDF4, fake_cos);
    fakes.record(ovl1_func_80122170, "props", 1);
    fakes.record(ovl1_func_80128990, "ref", 1);
    fakes.record(ovl1_func_80128AC0, "release_if", 1, 0);
    fakes.record(func_80036DC0, "sound", 7, 5);
    fakes.record(func_80036F20, "sound_update", 4);
    fakes.record(func_80036A90, "sound_stop", 1);
    fakes.record(func_800371D0, "sound_detach", 1);

    const Slots tables[] = {
        {Ordnance::base_vtable, {{1, ovl1_func_8019FCDC}, {2, ovl1_func_8019F7F4}, {3, ovl1_func_8019FA74},
                                 {4, ovl1_func_8019FED8}, {5, ovl1_func_8019FEE0}, {6, ovl1_func_8019FEE8},
                                 {7, ovl1_func_8019FEF0}, {8, ovl1_func_8019FE80}}},
        {Projectile::vtable_id, {{1, ovl1_func_8019DDAC}, {2, ovl1_func_8019C990}, {3, ovl1_func_8019DD90},
                                 {4, ovl1_func_8019FED8}, {5, ovl1_func_8019CE14}, {6, ovl1_func_8019CF74},
                                 {7, ovl1_func_8019FEF0}, {8, ovl1_func_8019FE80}}},
        {PulseProjectile::vtable_id, {{1, ovl1_func_8019E19C}, {2, ovl1_func_8019E168}, {3, ovl1_func_8019E14C},
                                      {4, ovl1_func_8019FED8}, {5, ovl1_func_8019E0C0}, {6, ovl1_func_8019CF74},
                                      {7, ovl1_func_8019FEF0}, {8, ovl1_func_8019FE80}}},
        {TrailOrdnance::vtable_id, {{1, ovl1_func_801A0F98}, {2, ovl1_func_801A0FE8}, {3, ovl1_func_801A0FBC},
                                    {4, ovl1_func_8019FED8}, {5, ovl1_func_801A0A10}, {6, ovl1_func_8019CF74},
                                    {7, ovl1_func_801A0DA8}, {8, ovl1_func_8019FE80}}},
        {Shell::vtable_id, {{1, ovl1_func_8019E684}, {2, ovl1_func_8019E668}, {3, ovl1_func_8019E64C},
                            {4, ovl1_func_8019FED8}, {5, ovl1_func_801A0A10}, {6, ovl1_func_8019CF74},
                            {7, ovl1_func_801A0DA8}, {8, ovl1_func_8019FE80}}},
        {Shell::bomb_vtable, {{1, ovl1_func_8019C780}, {2, ovl1_func_8019C764}, {3, ovl1_func_8019C748},
                              {4, ovl1_func_8019FED8}, {5, ovl1_func_8019C628}, {6, ovl1_func_8019C250},
                              {7, ovl1_func_801A0DA8}, {8, ovl1_func_8019FE80}}},
        {Missile::vtable_id, {{1, ovl1_func_8019EEB4}, {2, ovl1_func_8019EF08}, {3, ovl1_func_8019EED8},
                              {4, ovl1_func_8019EBA0}, {5, ovl1_func_8019ED44}, {6, ovl1_func_8019CF74},
                              {7, ovl1_func_801A0DA8}, {8, ovl1_func_8019EE48}}},
        {Missile::homing_vtable, {{1, ovl1_func_8019E9E0}, {2, ovl1_func_8019EF08}, {3, ovl1_func_8019EED8},
                                  {4, ovl1_func_8019EBA0}, {5, ovl1_func_8019ED44}, {6, ovl1_func_8019CF74},
                                  {7, ovl1_func_801A0DA8}, {8, ovl1_func_8019E988}}},
        {ZoneOrdnanceClass::object_vtable, {{1, ovl1_func_801A28CC}, {2, ovl1_func_801A28B0}, {3, ovl1_func_801A2894},
                                            {4, ovl1_func_8019FED8}, {5, ovl1_func_8019CE14}, {6, ovl1_func_801A26B0},
                                            {7, ovl1_func_8019FEF0}, {8, ovl1_func_8019FE80}}},
        {0x8011D6B4, {{1, ovl1_func_8019B438}, {2, ovl1_func_8019B3F8}, {3, ovl1_func_8019B3DC}, {4, ovl1_func_8019FED8},
                      {5, ovl1_func_8019A400}, {6, ovl1_func_8019AA20}, {7, ovl1_func_8019B378}, {8, ovl1_func_8019FE80}}},
        {0x8011D77C, {{1, ovl1_func_8019BF80}, {2, ovl1_func_8019BF40}, {3, ovl1_func_8019BF24}, {4, ovl1_func_8019FED8},
                      {5, ovl1_func_8019B700}, {6, ovl1_func_8019BC4C}, {7, ovl1_func_8019BEC0}, {8, ovl1_func_8019FE80}}},
        {0x8011D580, {{1, ovl1_func_80199C34}, {2, ovl1_func_80199BF8}, {3, ovl1_func_80199BDC}, {4, ovl1_func_8019FED8},
                      {5, ovl1_func_80199AF8}, {6, ovl1_func_80199A44}, {7, ovl1_func_801A0DA8}, {8, ovl1_func_8019FE80}}},
        {0x8011D5E8, {{1, ovl1_func_8019A184}, {2, ovl1_func_8019A15C}, {3, ovl1_func_8019A140}, {4, ovl1_func_8019FED8},
                      {5, ovl1_func_80199E50}, {6, ovl1_func_8019A08C}, {7, ovl1_func_801A0DA8}, {8, ovl1_func_8019FE80}}},
        {0x8011DF54, {{1, ovl1_func_801A3CEC}, {2, ovl1_func_8019EF08}, {3, ovl1_func_8019EED8}, {4, ovl1_func_8019EBA0},
                      {5, ovl1_func_8019ED44}, {6, ovl1_func_8019CF74}, {7, ovl1_func_801A0DA8}, {8, ovl1_func_801A38B0}}},
        {0x8011DFD4, {{1, ovl1_func_801A444C}, {2, ovl1_func_801A4404}, {3, ovl1_func_801A43E8}, {4, ovl1_func_8019FED8},
                      {5, ovl1_func_801A4354}, {6, ovl1_func_8019CF74}, {7, ovl1_func_801A3F60}, {8, ovl1_func_8019FE80}}},
        {0x8011DDD0, {{1, ovl1_func_801A32C8}, {2, ovl1_func_8019E668}, {3, ovl1_func_8019E64C}, {4, ovl1_func_8019FED8},
                      {5, ovl1_func_801A0A10}, {6, ovl1_func_801A2DBC}, {7, ovl1_func_801A0DA8}, {8, ovl1_func_8019FE80}}},
        {0x8011DCD4, {{1, ovl1_func_801A24CC}, {2, ovl1_func_801A23E8}, {3, ovl1_func_801A22F8}, {4, ovl1_func_801A13E0},
                      {5, ovl1_func_8019FEE0}, {6, ovl1_func_8019FEE8}, {7, ovl1_func_8019FEF0}, {8, ovl1_func_8019FE80}}},
        {0x8011D5C0, {{1, ovl1_func_80199CD0}, {2, ovl1_func_80199C8C}}},
        {0x8011D628, {{1, ovl1_func_8019A220}, {2, ovl1_func_8019A1DC}}},
        {0x8011DF9C, {{1, ovl1_func_801A3DBC}, {2, ovl1_func_801A3D78}}},
        {0x8011E014, {{1, ovl1_func_801A44EC}, {2, ovl1_func_801A44A8}}},
        {0x8011DE10, {{1, ovl1_func_801A3364}, {2, ovl1_func_801A3320}}},
        {0x8011DD14, {{1, ovl1_func_801A25A4}, {2, ovl1_func_801A2560}}},
        // record classes: slot 1 build, slot 2 create
        {OrdnanceClass::base_vtable, {{1, ovl1_func_801A099C}, {2, ovl1_func_801A0958}}},
        {Projectile::class_vtable, {{1, ovl1_func_8019DEF4}, {2, ovl1_func_8019DEB0}}},
        {PulseProjectileClass::vtable_id, {{1, ovl1_func_8019E258}, {2, ovl1_func_8019E214}}},
        {TrailOrdnanceClass::vtable_id, {{1, ovl1_func_801A12F0}, {2, ovl1_func_801A12AC}}},
        {Shell::class_vtable, {{1, ovl1_func_8019E7C4}, {2, ovl1_func_8019E780}}},
        {Shell::bomb_class_vtable, {{1, ovl1_func_8019C81C}, {2, ovl1_func_8019C7D8}}},
        {MissileClass::vtable_id, {{1, ovl1_func_8019F05C}, {2, ovl1_func_8019F018}}},
        {MissileClass::homing_vtable, {{1, ovl1_func_8019EA7C}, {2, ovl1_func_8019EA38}}},
        {ZoneOrdnanceClass::vtable_id, {{1, ovl1_func_801A2968}, {2, ovl1_func_801A2924}}},
        {0x8011D6F4, {{1, ovl1_func_8019B4F4}, {2, ovl1_func_8019B4B0}}},
        {0x8011D7BC, {{1, ovl1_func_8019C03C}, {2, ovl1_func_8019BFF8}}},
    };
    uint32_t next = 0;
    for (const Slots& t : tables)
        for (auto [k, fn] : t.slots) {
            // each slot at a made-up address of its own
            const uint32_t at = fake_fns + 0x4000 + 0x10 * next++;
            vesk::add_function_address(at, fn);
            set_slot(t.vtable, k, at);
        }

    // module constants the kinds read (console data)
    write_f32(0x80028788, 1.0f);    // the main segment's normalise numerator
    write_f32(0x8011D8C4, 0.001f);  // shortest swept step
    write_f32(0x8011D8C8, 1.0f);    // velocity of the sweep per unit
    write_f32(0x8011D8CC, 1.0f);    // slab numerator
    write_f32(0x8011D8D0, 1.0f);    // sphere radius factor
    write_f32(0x8011D884, 1.0f);    // speed numerator
    write_f32(0x8011D8C0, 0.5f);    // effect lift over the ground
    write_f32(OrdnanceClass::lifetime_default, 3.0f);
    write_u32(OrdnanceClass::prototypes, 0);
    run(ovl1_func_801A07D0, {});
    run(ovl1_func_8019FC70, {});
    g_grid.clear();
    grid({});
}

uint32_t OrdnanceWorld::record(uint32_t i, TranslatedFunction ctor, uint32_t prototype, uint16_t id) {
    const uint32_t r = records_at + 0x100 * i;
    for (uint32_t off = 0; off < 0x100; off += 4) write_u32(r + off, 0);
    return run(ctor, {r, prototype, id});
}

uint32_t OrdnanceWorld::object(uint32_t i, TranslatedFunction ctor, uint32_t rec) {
    const uint32_t o = objects_at + 0x100 * i;
    for (uint32_t off = 0; off < 0x100; off += 4) write_u32(o + off, 0);
    const uint32_t n = make_node(next_node_++, 0, 0, Ordnance::node_kind);
    write_u32(n + SceneNode::kind_data, o);
    write_u16(n + SceneNode::class_id, read_u16(rec + OrdnanceClass::class_id));
    st_s32(rdram, o + Ordnance::sound_slot, -1);
    return run(ctor, {o, n, rec});
}

uint32_t OrdnanceWorld::world_object(uint32_t i, float x, float y, float z, float radius, int32_t kind,
                                     uint8_t category, bool box) {
    const uint32_t n = make_node(i, 0, 0, kind);
    set_position(n, x, y, z);
    const uint32_t o = place(i, 0x10 + i, n, make_class(i, category), logging_vtable(i));
    set_vec(o + GameObj::position, x, y, z);
    const uint32_t e = entry_at(i);
    for (uint32_t off = 0; off < WorldEntry::size; off += 4) write_u32(e + off, 0);
    write_u32(e + WorldEntry::node, n);
    write_u8(e + WorldEntry::collides, box ? 1 : 0);
    write_f32(e + WorldEntry::radius, radius);
    set_vec(e + WorldEntry::box_min, -1000.0f, -1000.0f, -1000.0f);
    set_vec(e + WorldEntry::box_max, 1000.0f, 1000.0f, 1000.0f);
    write_u32(o + GameObj::entry, e);
    return o;
}

void OrdnanceWorld::grid(std::initializer_list<uint32_t> objs) {
    write_u32(ObjPool::grid, grid_at);
    std::vector<uint32_t> hs;
    for (uint32_t o : objs) hs.push_back(handle(o));
    st_s32(rdram, grid_at + 0x40, hs.empty() ? -1 : 0);
    for (size_t k = 0; k < hs.size(); ++k) {
        const uint32_t nd = grid_at + 0x100 + 8 * static_cast<uint32_t>(k);
        write_u32(nd + SpatialGrid::node_handle, hs[k]);
        st_s32(rdram, nd + SpatialGrid::node_next, k + 1 < hs.size() ? static_cast<int32_t>(k + 1) : -1);
    }
}

void OrdnanceWorld::step(uint32_t o, float t) {
    const uint32_t v = read_u32(o + Ordnance::vtable);
    vesk::gc::call(rdram, &ctx, read_u32(v + 8 * 5 + 4), {o, bits(t)});
}

} // namespace ordtest
