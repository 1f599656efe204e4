#include "craft_harness.h"

#include <cmath>
#include <utility>

namespace crafttest {
namespace {

constexpr uint32_t slot_fns = fake_fns + 0x9000;

SlotAnswers g_answers;

template <int K>
void slot_fn(uint8_t*, CpuContext* ctx) {
    log(call_text(("s" + std::to_string(K)).c_str(), {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3)}));
    auto it = g_answers.v0.find(K);
    ctx->r[vesk::reg::v0] = vesk::sext32(it == g_answers.v0.end() ? 0u : it->second);
    auto jt = g_answers.f0.find(K);
    vesk::set_f32(ctx, 0, jt == g_answers.f0.end() ? 0.0f : jt->second);
}

template <int... K>
void register_slots(std::integer_sequence<int, K...>) {
    ((vesk::add_function_address(slot_fns + 0x10 * K, slot_fn<K>)), ...);
}

} // namespace

SlotAnswers& slot_answers() { return g_answers; }

void CraftTest::SetUp() {
    ObjectTest::SetUp();
    g_answers = {};
    register_slots(std::make_integer_sequence<int, 48>{});
    for (uint32_t k = 0; k < 48; ++k) set_slot(craft_vtable, k, slot_fns + 0x10 * k);
    // shape 5: box (-2, -1, -4) .. (2, 1, 4), mass 2
    const uint32_t shape = GraphicsBounds::of(shape_id);
    const float box[6] = {-2.0f, -1.0f, -4.0f, 2.0f, 1.0f, 4.0f};
    for (int i = 0; i < 3; ++i) {
        write_f32(shape + GraphicsBounds::corner_1 + 4 * i, box[i]);
        write_f32(shape + GraphicsBounds::corner_2 + 4 * i, box[3 + i]);
    }
    write_f32(mass_table + 4 * shape_id, 2.0f);
}

uint32_t CraftTest::make_craft(uint32_t i, uint32_t vtable) {
    const uint32_t node = make_node(i, 0, 0, 1);
    write_u8(node + SceneNode::graphics_id, shape_id);
    const uint32_t body = body_at(i);
    for (uint32_t off = 0; off < CraftBody::size; off += 4) write_u32(body + off, 0);
    write_u32(node + SceneNode::kind_data, body);
    const uint32_t cls = make_class(i);
    const uint32_t o = place(i, 10 + i, node, cls, vtable);
    const uint32_t entry = entry_at(i);
    for (uint32_t off = 0; off < 0x60; off += 4) write_u32(entry + off, 0);
    write_u32(entry + WorldEntry::node, node);
    write_f32(entry + WorldEntry::radius, 4.0f);
    write_u32(o + GameObj::entry, entry);
    write_u32(o + Craft::body, body);
    write_u32(body + CraftBody::owner, o);
    write_u32(body + CraftBody::entry, entry);
    write_u32(o + GameObj::team, 0);
    write_u32(o + GameObj::controller, 0);
    write_u32(o + GameObj::weapons, 0);
    write_u32(o + GameObj::command_selected, 0xFFFFFFFF);
    return o;
}

float CraftTest::powf2(int e) const { return std::ldexp(1.0f, e); }

void CraftTest::plant_powers(uint32_t from, uint32_t to, int first_exp) {
    int e = first_exp;
    for (uint32_t a = from; a <= to; a += 4) write_f32(a, powf2(e++));
}

namespace rotation_fakes {

void write_rot(uint8_t* rdram, uint32_t t, float a) {
    const float m[12] = {1.0f, 0.0f, a, 0.0f, 1.0f, 0.0f, -a, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 12; ++i) st_f32(rdram, t + 4 * i, m[i]);
}
void fake_rot(uint8_t* rdram, CpuContext* ctx) { write_rot(rdram, arg(ctx, 0), vesk::bits_to_f32(arg(ctx, 1))); }
void fake_inverse(uint8_t* rdram, CpuContext* ctx) {
    float m[9];
    for (uint32_t i = 0; i < 9; ++i) m[i] = ld_f32(rdram, arg(ctx, 1) + 4 * i);
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t k = 0; k < 3; ++k) st_f32(rdram, arg(ctx, 0) + 4 * (3 * r + k), m[3 * k + r]);
    for (uint32_t i = 9; i < 12; ++i) st_f32(rdram, arg(ctx, 0) + 4 * i, 0.0f);
}
void fake_normalise(uint8_t* rdram, CpuContext* ctx) { st_vec3(rdram, arg(ctx, 0), ld_vec3(rdram, arg(ctx, 1))); }
void fake_sincos(uint8_t* rdram, CpuContext* ctx) {
    log("sincos " + std::to_string(vesk::bits_to_f32(arg(ctx, 1))));
    st_f32(rdram, arg(ctx, 0), 0.6f);
    st_f32(rdram, arg(ctx, 0) + 4, 0.8f);
}

} // namespace rotation_fakes

} // namespace crafttest
