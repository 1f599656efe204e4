#pragma once
// Console memory for the scene-graph tests: the identity transform, a level
// arena for nodes, node builders and readers, and kind-table entries whose
// callbacks are host functions at console addresses outside every section.

#include <string>

#include "records/ingame.h"
#include "records/scene.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace scene_test {

using vesk::test::call_text;
using vesk::test::EngineFakes;

constexpr uint32_t identity = 0x80058738;
constexpr uint32_t arena = 0x80300000;

// A callback address for host function f (0x80510000 + 0x10 * slot).
inline uint32_t callback_at(uint32_t slot, TranslatedFunction f) {
    const uint32_t at = 0x80510000u + 0x10u * slot;
    vesk::add_function_address(at, f);
    return at;
}

inline uint32_t arg(CpuContext* ctx, int i) { return static_cast<uint32_t>(ctx->r[vesk::reg::a0 + i]); }
inline void log_args(const char* name, CpuContext* ctx, int n) {
    const uint32_t a[4] = {arg(ctx, 0), arg(ctx, 1), arg(ctx, 2), arg(ctx, 3)};
    switch (n) {
    case 1: EngineFakes::current().log(call_text(name, {a[0]})); break;
    case 2: EngineFakes::current().log(call_text(name, {a[0], a[1]})); break;
    case 3: EngineFakes::current().log(call_text(name, {a[0], a[1], a[2]})); break;
    default: EngineFakes::current().log(call_text(name, {a[0], a[1], a[2], a[3]})); break;
    }
}

class SceneTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        for (uint32_t i = 0; i < 12; ++i) write_f32(identity + 4 * i, (i == 0 || i == 4 || i == 8) ? 1.0f : 0.0f);
        write_u32(session::arena, arena);
        write_u32(SceneTree::serial_counter, 1);
        // every kind id of the table differs from the small ids the tests use
        for (uint32_t i = 0; i < NodeKindEntry::count; ++i) write_u32(kind_entry(i), 1000 + i);
    }

    uint32_t make(uint32_t parent = 0) {
        set_args({parent});
        call(ovl1_func_80128864);
        return result_u32();
    }
    uint32_t run(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        set_args(args);
        call(f);
        return result_u32();
    }
    uint16_t refs(uint32_t n) { return read_u16(n + SceneNode::refs); }
    uint32_t child(uint32_t n) { return read_u32(n + SceneNode::first_child); }
    uint32_t next(uint32_t n) { return read_u32(n + SceneNode::next_sibling); }
    uint32_t back(uint32_t n) { return read_u32(n + SceneNode::back); }

    static uint32_t kind_entry(uint32_t i) { return NodeKindEntry::of(i); }
    // Entry i carries kind id and, optionally, one callback in slot.
    void set_kind(uint32_t i, int32_t id) { write_u32(kind_entry(i) + NodeKindEntry::id, static_cast<uint32_t>(id)); }
    void set_callback(uint32_t i, uint32_t slot, uint32_t fn) { write_u32(kind_entry(i) + slot, fn); }

    void set_local(uint32_t n, const float (&m)[12]) {
        for (uint32_t i = 0; i < 12; ++i) write_f32(n + SceneNode::local + 4 * i, m[i]);
    }

    EngineFakes fakes;
};

} // namespace scene_test
