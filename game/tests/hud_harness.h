#pragma once
// Pass harness for the in-game module's update items and HUD elements: a bump
// heap in place of the default heap (allocations and releases recorded),
// recording vtables whose every entry logs {entry, a0, a1} and may run a
// test's own behaviour, readers of the update list and the HUD lists, and
// world objects built by the game code that builds them in a level.
// Items and elements are built in zeroed memory, as the module load leaves it.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/hud.h"
#include "records/objects.h"
#include "records/scene.h"
#include "section_table.h"
#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace hud_test {

// The in-game module's function at a console address, from the section table (null when none).
inline const FuncEntry* section_function(uint32_t vram) {
    const SectionTableEntry& s = game_sections[2];
    for (size_t i = 0; i < s.num_funcs; ++i)
        if (s.ram + s.funcs[i].offset == vram) return &s.funcs[i];
    return nullptr;
}

// Runs f with every register set and reports whether any changed.
inline bool leaves_registers(uint8_t* rdram, CpuContext& ctx, TranslatedFunction f, uint32_t sp) {
    for (int r = 0; r < 32; ++r) ctx.r[r] = static_cast<int64_t>(0x1111 * r);
    ctx.r[vesk::reg::sp] = sp;
    const CpuContext before = ctx;
    f(rdram, &ctx);
    for (int r = 0; r < 32; ++r)
        if (ctx.r[r] != before.r[r]) return false;
    return true;
}

struct Call {
    uint32_t entry;
    uint32_t self;
    uint32_t a1;
};

class Harness : public vesk::test::GameTest {
public:
    static constexpr uint32_t heap = 0x80600000;
    static constexpr uint32_t entry_functions = 0x807E0000; // entry E's recorder at + E
    static constexpr uint32_t max_entry = 0x138;
    static constexpr uint32_t fill = 0xDDDDDDDDu; // what a fresh heap block holds

    Harness() {
        current = this;
        register_recorders(std::make_integer_sequence<uint32_t, max_entry / 8 + 1>{});
    }
    ~Harness() override { current = nullptr; }

    // A vtable at `at` whose entries 0..max_entry all record (adjustment 0).
    uint32_t recording_vtable(uint32_t at) {
        for (uint32_t e = 0; e <= max_entry; e += 8) {
            vesk::st_u16(rdram, at + e, 0);
            vesk::st_u32(rdram, at + e + 4, entry_functions + e);
        }
        return at;
    }

    // The objects an entry was called on, in call order.
    std::vector<uint32_t> order(uint32_t entry) const {
        std::vector<uint32_t> v;
        for (const Call& c : calls)
            if (c.entry == entry) v.push_back(c.self);
        return v;
    }
    std::vector<uint32_t> update_list() {
        std::vector<uint32_t> v;
        const uint32_t l = read_u32(update_list::pointer);
        if (l == 0) return v;
        for (uint32_t p = read_u32(l + PtrVector::begin); p != read_u32(l + PtrVector::end); p += 4)
            v.push_back(read_u32(p));
        return v;
    }
    // The elements of a HUD list (main list: the values; mode lists: the slots' elements).
    std::vector<uint32_t> hud_list(uint32_t list, bool slots) {
        std::vector<uint32_t> v;
        const uint32_t head = read_u32(list + HudList::head);
        for (uint32_t n = read_u32(head + HudListNode::next); n != head; n = read_u32(n + HudListNode::next)) {
            const uint32_t value = read_u32(n + HudListNode::value);
            v.push_back(slots ? read_u32(value + HudSlot::element) : value);
        }
        return v;
    }
    uint32_t draw_list(uint32_t mode) { return read_u32(hud::draw_lists + 4 * mode); }
    uint32_t update_list_of(uint32_t mode) { return read_u32(hud::update_lists + 4 * mode); }

    // World objects as a level makes them: after the pool reset, each object
    // takes a slot from the allocator and is built by the GameObj base
    // constructor on a top-level scene node of its team (the first creates the
    // active-object list; the player's node sets the player's object, team
    // number and TeamRec), gets its class's vtable and joins its team through
    // the join-team method. The class record takes team slots first..last.
    static constexpr uint32_t level_area = 0x80710000; // per object a scene node and a class record, 0x200 apart
    struct LevelObject {
        uint32_t object, node, cls;
    };
    void reset_pool() {
        write_u32(ObjPool::active_list, 0); // as the module load leaves it: no list yet
        call(ovl1_func_801703CC);
        set_args({1});
        call(ovl1_func_80170420); // the serial counter, from the level stream
        level_objects_ = 0;
    }
    LevelObject level_object(uint32_t team, uint32_t vtable, bool player = false, int32_t first = -1, int32_t last = -1) {
        const uint32_t node = level_area + 0x200 * level_objects_, cls = node + 0x100;
        ++level_objects_;
        for (uint32_t o = 0; o < 0x200; o += 4) write_u32(node + o, 0);
        write_u32(node + SceneNode::flags, (team << SceneNode::team_shift) | (player ? SceneNode::flag_player : 0));
        write_u32(node + SceneNode::kind, 2);
        for (uint32_t r = 0; r < 3; ++r) write_f32(node + SceneNode::local + 16 * r, 1.0f);
        vesk::st_s32(rdram, cls + ObjClassInfo::slot_first, first);
        vesk::st_s32(rdram, cls + ObjClassInfo::slot_last, last);
        set_args({GameObj::size});
        call(ovl1_func_8016D700);
        const uint32_t o = result_u32();
        set_args({o, node, cls});
        call(ovl1_func_8016D7EC);
        write_u32(o + GameObj::vtable, vtable);
        set_args({o, team});
        call(ovl1_func_801700C4);
        return {o, node, cls};
    }

    std::vector<Call> calls;
    std::vector<uint32_t> allocs;     // block addresses in order
    std::vector<uint32_t> alloc_sizes;
    std::vector<uint32_t> frees;      // released addresses in order (0 included)
    // Behaviour run after an entry call is logged (by entry offset).
    std::map<uint32_t, std::function<void(uint32_t self, uint32_t a1)>> on_entry;
    // When set, the v0 every recording entry returns.
    std::function<uint32_t(uint32_t entry, uint32_t self, uint32_t a1)> answer;
    uint32_t next_block = heap;

    inline static Harness* current = nullptr;

private:
    template <uint32_t Entry>
    static void recorder(uint8_t*, CpuContext* ctx) {
        Harness* h = current;
        const uint32_t self = vesk::gc::reg_u32(ctx, vesk::reg::a0), a1 = vesk::gc::reg_u32(ctx, vesk::reg::a1);
        h->calls.push_back({Entry, self, a1});
        auto it = h->on_entry.find(Entry);
        if (it != h->on_entry.end()) it->second(self, a1);
        if (h->answer) vesk::gc::set_reg(ctx, vesk::reg::v0, h->answer(Entry, self, a1));
    }
    template <uint32_t... I>
    static void register_recorders(std::integer_sequence<uint32_t, I...>) {
        (vesk::add_function_address(entry_functions + 8 * I, &recorder<8 * I>), ...);
    }
    static void fake_alloc(uint8_t* rdram, CpuContext* ctx) {
        Harness* h = current;
        uint32_t size = vesk::gc::reg_u32(ctx, vesk::reg::a0);
        if (size == 0) size = 1;
        const uint32_t b = h->next_block;
        for (uint32_t i = 0; i < size; i += 4) vesk::st_u32(rdram, b + i, fill);
        h->next_block += (size + 15) & ~15u;
        h->allocs.push_back(b);
        h->alloc_sizes.push_back(size);
        vesk::gc::set_reg(ctx, vesk::reg::v0, b);
    }
    static void fake_release(uint8_t*, CpuContext* ctx) {
        current->frees.push_back(vesk::gc::reg_u32(ctx, vesk::reg::a0));
    }

    vesk::test::ScopedFunctionReplacement alloc_{func_8003C2A0, fake_alloc}, release_{func_8003C380, fake_release};
    uint32_t level_objects_ = 0;
};

} // namespace hud_test
