#pragma once
// Effects fixture: the pass harness (bump heap, recording vtables) plus fake
// class parameters, fake scene-node routines and the prototypes built as the
// module's static constructors build them.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hud_harness.h"
#include "records/effects.h"
#include "records/scene.h"

namespace effect_test {

using vesk::test::ScopedFunctionReplacement;

class Fixture : public hud_test::Harness {
public:
    static constexpr uint32_t nodes = 0x80680000;       // fake scene nodes, 0x80 apart
    static constexpr uint32_t real_entries = 0x807F0000; // real functions at test addresses
    static constexpr float k_rate = 30.0f;

    Fixture() {
        fx = this;
        write_f32(effect_registry::rate_constant, k_rate);
        // The prototypes' vtables: destructor records, build and create are the real ones.
        table(EffectTemplate::base_vtable, ovl1_func_80165FC0, ovl1_func_80165F7C, 0);
        table(EffectTemplate::burst_vtable, ovl1_func_8016633C, ovl1_func_801662F8, 1);
        table(EffectTemplate::ring_vtable, ovl1_func_80166708, ovl1_func_801666C4, 2);
    }
    ~Fixture() override { fx = nullptr; }

    void build_prototypes() {
        call(ovl1_func_80165E0C);
        call(ovl1_func_80166040);
        call(ovl1_func_80166530);
    }

    // Class parameters: id -> tag -> value word.
    std::map<uint32_t, std::map<uint32_t, uint32_t>> params;
    std::vector<uint32_t> opens; // ids opened in order
    std::vector<std::string> log;
    std::function<void(const std::string&)> on_log; // runs at the logged call
    uint32_t next_node = nodes;
    uint32_t terrain = 0; // f32 bits the terrain height fake returns
    std::vector<std::pair<float, float>> terrain_asks;

    inline static Fixture* fx = nullptr;

private:
public:
    // Recording entries 0..last only: the game's vtables lie close together.
    void short_vtable(uint32_t vt, uint32_t last) {
        for (uint32_t e = 0; e <= last; e += 8) {
            write_u16(vt + e, 0);
            write_u32(vt + e + 4, entry_functions + e);
        }
    }

private:
    void table(uint32_t vt, TranslatedFunction build, TranslatedFunction create, uint32_t n) {
        short_vtable(vt, 0x18);
        const uint32_t b = real_entries + 0x100 * n;
        vesk::add_function_address(b, build);
        vesk::add_function_address(b + 8, create);
        write_u32(vt + EffectTemplate::entry_build + 4, b);
        write_u32(vt + EffectTemplate::entry_create + 4, b + 8);
    }

    static uint32_t r(CpuContext* c, int i) { return vesk::gc::reg_u32(c, i); }
    static const uint32_t* find(uint8_t* rdram, uint32_t cursor, uint32_t tag) {
        const uint32_t id = vesk::ld_u32(rdram, cursor);
        auto it = fx->params.find(id);
        if (it == fx->params.end()) return nullptr;
        auto t = it->second.find(tag);
        return t == it->second.end() ? nullptr : &t->second;
    }
    static void open(uint8_t* rdram, CpuContext* c) {
        const uint32_t cur = r(c, vesk::reg::a0), id = r(c, vesk::reg::a1) & 0xFFFF;
        fx->opens.push_back(id);
        vesk::st_u32(rdram, cur, id);
        vesk::st_u32(rdram, cur + 4, fx->params.count(id) ? 1 : 0);
        vesk::gc::set_reg(c, vesk::reg::v0, cur);
    }
    static void fake_read_u16(uint8_t* rdram, CpuContext* c) {
        const uint32_t* v = find(rdram, r(c, vesk::reg::a0), r(c, vesk::reg::a1));
        vesk::st_u16(rdram, r(c, vesk::reg::a2), static_cast<uint16_t>(v ? *v : r(c, vesk::reg::a3)));
        vesk::gc::set_reg(c, vesk::reg::v0, v ? 1 : 0);
    }
    static void fake_read_word(uint8_t* rdram, CpuContext* c) {
        const uint32_t* v = find(rdram, r(c, vesk::reg::a0), r(c, vesk::reg::a1));
        vesk::st_u32(rdram, r(c, vesk::reg::a2), v ? *v : r(c, vesk::reg::a3));
        vesk::gc::set_reg(c, vesk::reg::v0, v ? 1 : 0);
    }
    static void close(uint8_t*, CpuContext* c) {
        fx->log.push_back("close " + std::to_string(r(c, vesk::reg::a1)));
    }
    static void ordnance(uint8_t*, CpuContext* c) {
        vesk::gc::set_reg(c, vesk::reg::v0, 0x80AB0000u + r(c, vesk::reg::a0));
    }
    static void node_create(uint8_t* rdram, CpuContext* c) {
        const uint32_t n = fx->next_node;
        fx->next_node += 0x80;
        for (uint32_t o = 0; o < SceneNode::size; o += 4) vesk::st_u32(rdram, n + o, 0);
        fx->log.push_back("node " + std::to_string(r(c, vesk::reg::a0)));
        vesk::gc::set_reg(c, vesk::reg::v0, n);
    }
    static void note(const std::string& s) {
        fx->log.push_back(s);
        if (fx->on_log) fx->on_log(s);
    }
    static void release(uint8_t*, CpuContext* c) { note("release " + hex(r(c, vesk::reg::a0))); }
    static void reference(uint8_t*, CpuContext* c) { note("reference " + hex(r(c, vesk::reg::a0))); }
    static void detach(uint8_t*, CpuContext* c) { note("detach " + hex(r(c, vesk::reg::a0))); }
    static void height(uint8_t*, CpuContext* c) {
        fx->terrain_asks.push_back({vesk::get_f32(c, 12), vesk::get_f32(c, 14)});
        vesk::set_f32(c, 0, vesk::bits_to_f32(fx->terrain));
    }

public:
    static std::string hex(uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "%08x", v);
        return b;
    }

private:
    ScopedFunctionReplacement open_{ovl1_func_801744D0, open}, u16_{ovl1_func_80174230, fake_read_u16},
        f32_{ovl1_func_80174398, fake_read_word}, s32_{ovl1_func_80174424, fake_read_word}, close_{ovl1_func_801744AC, close},
        ord_{ovl1_func_801A0644, ordnance}, node_{ovl1_func_80128864, node_create},
        rel_{ovl1_func_80128AF4, release}, ref_{ovl1_func_80128990, reference}, det_{ovl1_func_80128C48, detach},
        height_{ovl1_func_8012E09C, height};
};

inline uint32_t bits(float f) { return vesk::f32_to_bits(f); }

} // namespace effect_test
