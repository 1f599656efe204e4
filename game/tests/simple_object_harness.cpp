#include "simple_object_harness.h"

#include <cmath>

namespace simpletest {
namespace {

Terrain g_terrain;

void fake_height(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t h = arg(ctx, 2), n = arg(ctx, 3);
    if (h != 0) vesk::st_f32(rdram, h, g_terrain.height);
    if (n != 0)
        for (uint32_t i = 0; i < 3; ++i) vesk::st_f32(rdram, n + 4 * i, g_terrain.normal[i]);
    vesk::set_f32(ctx, 0, g_terrain.height);
}

// The plane y = height: a point falling onto it within *t hits at (height - y) / vy.
void fake_segment(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t p = arg(ctx, 0), v = arg(ctx, 1), t = arg(ctx, 2), n = arg(ctx, 3);
    const float y = vesk::ld_f32(rdram, p + 4), vy = vesk::ld_f32(rdram, v + 4);
    g_terrain.probes.push_back({vesk::ld_f32(rdram, p), y, vesk::ld_f32(rdram, p + 8)});
    uint32_t hit = 0;
    if (vy < 0.0f) {
        const float when = (g_terrain.height - y) / vy;
        if (when < vesk::ld_f32(rdram, t)) {
            vesk::st_f32(rdram, t, when < 0.0f ? 0.0f : when);
            if (n != 0)
                for (uint32_t i = 0; i < 3; ++i) vesk::st_f32(rdram, n + 4 * i, g_terrain.normal[i]);
            hit = 1;
        }
    }
    ctx->r[vesk::reg::v0] = hit;
}

// World velocity of a body point: the owner's linear velocity.
void fake_point_velocity(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t out = arg(ctx, 0), node = arg(ctx, 2);
    const uint32_t o = vesk::ld_u32(rdram, node + SceneNode::object);
    for (uint32_t i = 0; i < 3; ++i) vesk::st_u32(rdram, out + 4 * i, vesk::ld_u32(rdram, o + GameObj::velocity + 4 * i));
}

} // namespace

Terrain& terrain() { return g_terrain; }

void SimpleObjectTest::SetUp() {
    CraftTest::SetUp();
    g_terrain = {};
    fakes.replace(ovl1_func_8012E2DC, fake_height);
    fakes.replace(ovl1_func_8012D140, fake_segment);
    fakes.replace(ovl1_func_80122574, fake_point_velocity);
    fakes.record(ovl1_func_801226D4, "turn", 4);
    write_f32(0x80028788, 1.0f); // the normaliser's numerator
    for (uint32_t i = 0; i < 3; ++i) write_f32(SimpleObj::gravity + 4 * i, i == 1 ? -8.0f : 0.0f);
}

uint32_t SimpleObjectTest::make_simple(uint32_t i, uint32_t vtable, int32_t kind) {
    const uint32_t node = make_node(i, 0, 0, kind);
    write_u8(node + SceneNode::graphics_id, shape_id);
    const uint32_t body = body_at(i);
    for (uint32_t off = 0; off < SimpleBody::size; off += 4) write_u32(body + off, 0);
    write_u32(node + SceneNode::kind_data, body);
    const uint32_t cls = make_class(i, 0x20, 3);
    const uint32_t o = place(i, 10 + i, node, cls, vtable);
    for (uint32_t off = GameObj::position; off < SimpleObj::size; off += 4) write_u32(o + off, 0);
    write_u32(o + GameObj::serial, 10 + i);
    write_u32(o + GameObj::slot, i);
    const uint32_t entry = entry_at(i);
    for (uint32_t off = 0; off < 0x60; off += 4) write_u32(entry + off, 0);
    write_u32(entry + WorldEntry::node, node);
    write_f32(entry + WorldEntry::radius, 1.5f);
    write_u32(o + GameObj::entry, entry);
    write_u32(o + SimpleObj::body, body);
    write_u32(body + SimpleBody::owner, o);
    write_u32(body + SimpleBody::entry, entry);
    write_u32(o + GameObj::team, 0);
    return o;
}

} // namespace simpletest
