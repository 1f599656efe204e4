#pragma once
// A bump heap behind every allocator of the main segment, with a log of the
// sizes asked for and the blocks freed, for the navigation and level-service tests.

#include <cstring>
#include <vector>

#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace nav_test {

using vesk::test::ScopedFunctionReplacement;

struct Heap {
    uint32_t next = 0x80400000;
    std::vector<uint32_t> sizes;   // every allocation's size, in order
    std::vector<uint32_t> freed;   // every block freed (0 included)
    std::vector<uint32_t> blocks;  // every block handed out
    bool fail_plain = false;       // func_8002C5CC gives 0
    uint32_t fail_size = 0xFFFFFFFFu; // func_8002C5CC gives 0 for this size
};
inline Heap g_heap;

inline uint32_t take(uint8_t* rdram, uint32_t size) {
    const uint32_t b = g_heap.next;
    g_heap.sizes.push_back(size);
    g_heap.blocks.push_back(b);
    for (uint32_t i = 0; i < size; ++i) vesk::st_u8(rdram, b + i, 0xCD);
    g_heap.next += (size + 0x1F) & ~0xFu;
    return b;
}
inline void fake_alloc(uint8_t* rdram, CpuContext* ctx) {
    vesk::gc::set_reg(ctx, vesk::reg::v0, take(rdram, vesk::gc::reg_u32(ctx, vesk::reg::a0)));
}
inline void fake_plain(uint8_t* rdram, CpuContext* ctx) {
    if (g_heap.fail_plain || vesk::gc::reg_u32(ctx, vesk::reg::a0) == g_heap.fail_size) {
        g_heap.sizes.push_back(vesk::gc::reg_u32(ctx, vesk::reg::a0));
        vesk::gc::set_reg(ctx, vesk::reg::v0, 0);
        return;
    }
    fake_alloc(rdram, ctx);
}
inline void fake_realloc(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t old = vesk::gc::reg_u32(ctx, vesk::reg::a0), size = vesk::gc::reg_u32(ctx, vesk::reg::a1);
    const uint32_t b = take(rdram, size);
    // Keeps the old contents (the fake cannot know the old size: copy what fits up to the gap).
    for (uint32_t i = 0; i < size && old + i < b; ++i) vesk::st_u8(rdram, b + i, vesk::ld_u8(rdram, old + i));
    g_heap.freed.push_back(old);
    vesk::gc::set_reg(ctx, vesk::reg::v0, b);
}
inline void fake_free(uint8_t*, CpuContext* ctx) { g_heap.freed.push_back(vesk::gc::reg_u32(ctx, vesk::reg::a0)); }

// A console address for host function f (0x80520000 + 0x10 * slot).
inline uint32_t host_at(uint32_t slot, TranslatedFunction f) {
    const uint32_t at = 0x80520000u + 0x10u * slot;
    vesk::add_function_address(at, f);
    return at;
}

class HeapTest : public vesk::test::GameTest {
protected:
    HeapTest() { g_heap = Heap{}; }
    ScopedFunctionReplacement plain{func_8002C5CC, fake_plain}, realloc_{func_8002C480, fake_realloc},
        plain_free{func_8002C5F4, fake_free}, op_new{func_8003C2A0, fake_alloc}, op_new_array{func_8003C310, fake_alloc},
        op_delete{func_8003C380, fake_free};

    int32_t s32(uint32_t a) { return static_cast<int32_t>(read_u32(a)); }
    int16_t s16(uint32_t a) { return static_cast<int16_t>(vesk::ld_u16(rdram, a)); }
    void write_s16(uint32_t a, int16_t v) { vesk::st_u16(rdram, a, static_cast<uint16_t>(v)); }
    std::string read_string(uint32_t a) {
        std::string s;
        for (char c; (c = static_cast<char>(vesk::ld_u8(rdram, a))) != 0; ++a) s += c;
        return s;
    }
};

} // namespace nav_test
