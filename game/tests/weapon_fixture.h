#pragma once
// Shared fixture of the weapon tests: a bump allocator with recorded frees,
// class parameters kept on the host behind the parameter-cursor routines, a
// call log, and fake virtual methods placed at console addresses.
#include <map>
#include <string>
#include <vector>

#include "records/ingame.h"
#include "records/scene.h"
#include "records/weapons.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace weapon_test {

using vesk::test::ScopedFunctionReplacement;

constexpr uint32_t heap_base = 0x80500000;

struct State {
    uint32_t next = heap_base;
    std::vector<uint32_t> allocs; // sizes
    std::vector<uint32_t> freed;
    std::vector<std::string> log;
    std::map<uint32_t, std::map<uint32_t, uint32_t>> params; // class id -> tag -> value
    int open_cursors = 0;
};
inline State g;

inline std::string hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "%x", v);
    return b;
}
inline uint32_t a(CpuContext* ctx, int i) { return vesk::gc::reg_u32(ctx, vesk::reg::a0 + i); }
inline void logf(const std::string& s) { g.log.push_back(s); }

inline void fake_new(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t size = a(ctx, 0);
    g.allocs.push_back(size);
    vesk::gc::set_reg(ctx, vesk::reg::v0, g.next);
    for (uint32_t i = 0; i < size; i += 4) vesk::st_u32(rdram, g.next + i, 0xDDDDDDDDu);
    g.next += (size + 15) & ~15u;
}
inline void fake_delete(uint8_t*, CpuContext* ctx) { g.freed.push_back(a(ctx, 0)); }

inline void fake_open(uint8_t* rdram, CpuContext* ctx) {
    vesk::st_u32(rdram, a(ctx, 0), a(ctx, 1));
    ++g.open_cursors;
    logf("open " + hex(a(ctx, 1)));
}
inline void fake_close(uint8_t*, CpuContext* ctx) {
    --g.open_cursors;
    logf("close " + hex(a(ctx, 1)));
}
inline bool lookup(uint8_t* rdram, CpuContext* ctx, uint32_t& v) {
    const uint32_t id = vesk::ld_u32(rdram, a(ctx, 0));
    auto c = g.params.find(id);
    if (c == g.params.end()) return false;
    auto t = c->second.find(a(ctx, 1));
    if (t == c->second.end()) return false;
    v = t->second;
    return true;
}
inline void fake_u16(uint8_t* rdram, CpuContext* ctx) {
    uint32_t v = a(ctx, 3);
    const bool found = lookup(rdram, ctx, v);
    vesk::st_u16(rdram, a(ctx, 2), static_cast<uint16_t>(v));
    vesk::gc::set_reg(ctx, vesk::reg::v0, found);
}
inline void fake_word(uint8_t* rdram, CpuContext* ctx) {
    uint32_t v = a(ctx, 3);
    const bool found = lookup(rdram, ctx, v);
    vesk::st_u32(rdram, a(ctx, 2), v);
    vesk::gc::set_reg(ctx, vesk::reg::v0, found);
}

// Slot k of vtable at console address fn.
inline void slot(uint8_t* rdram, uint32_t vtable, uint32_t k, uint32_t fn, int16_t delta = 0) {
    vesk::st_s16(rdram, vtable + 8 * k, delta);
    vesk::st_u32(rdram, vtable + 8 * k + 4, fn);
}

class WeaponTest : public vesk::test::GameTest {
protected:
    WeaponTest() { g = State{}; }
    // Places a host function at a console address of its own and returns the address.
    uint32_t place(TranslatedFunction f) {
        const uint32_t at = next_fn_;
        next_fn_ += 0x10;
        vesk::add_function_address(at, f);
        return at;
    }
    uint32_t vcall_result(TranslatedFunction f, std::initializer_list<uint32_t> args) {
        set_args(args);
        call(f);
        return result_u32();
    }
    ScopedFunctionReplacement alloc_{func_8003C2A0, fake_new}, release_{func_8003C380, fake_delete},
        open_{ovl1_func_801744D0, fake_open}, close_{ovl1_func_801744AC, fake_close},
        read_u16_{ovl1_func_80174230, fake_u16}, read_f32_{ovl1_func_80174398, fake_word},
        read_s32_{ovl1_func_80174424, fake_word};
    uint32_t next_fn_ = 0x807F0000;
};

} // namespace weapon_test
