#pragma once
// Hook slots: one per distinct hooked point (a hooked function and whether the
// hook runs at its entry or just before its return), the callbacks mods put
// in them, run_hook, which compiled code calls at a hooked point, and the
// readers through which a return hook sees the hooked function's result.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "vesk/cpu_context.h"
#include "vesk/mods/code_handle.h"

namespace vesk::mods {

class ModRegistry;

struct HookTarget {
    uint32_t section_rom = 0;
    uint32_t function_vram = 0;
    bool at_return = false;
    bool operator==(const HookTarget&) const = default;
};

// The packed key taken as it is: the map does the modulo.
struct HookTargetHash {
    size_t operator()(const HookTarget& t) const {
        return static_cast<size_t>((uint64_t(t.section_rom) << 32) | t.function_vram | uint64_t(t.at_return));
    }
};

struct HookCallbackEntry {
    uint64_t mod_index = 0;
    GenericFunction callback;
};

struct HookSlot {
    std::vector<HookCallbackEntry> callbacks;
    bool is_return_hook = false;
};

// The slot table; written only while mods load.
extern std::vector<HookSlot> hook_slots;

void resize_hook_slots(size_t count);
void set_hook_slot_kind(size_t slot, bool at_return);
void add_hook_entry(size_t slot, uint64_t mod_index, GenericFunction callback);
// Entry slots ascending by mod order position, return slots descending.
void sort_hook_entries(const ModRegistry& registry);
void clear_hook_slots();

// The calling thread's saved-context stack: its top record, and its depth
// (1 when no hook runs: the zero-filled bottom record).
const CpuContext& hook_saved_context_top();
size_t hook_saved_context_depth();

// Registers the eleven return readers as base exports.
void register_hook_exports();

} // namespace vesk::mods

extern "C" {
// Runs the callbacks of one slot; an out-of-range slot ends the program.
void run_hook(uint8_t* rdram, CpuContext* ctx, size_t slot);

void veskhook_get_return_s32(uint8_t* rdram, CpuContext* ctx);
void veskhook_get_return_u32(uint8_t* rdram, CpuContext* ctx);
void veskhook_get_return_ptr(uint8_t* rdram, CpuContext* ctx);
void veskhook_get_return_s16(uint8_t* rdram, CpuContext* ctx);
void veskhook_get_return_u16(uint8_t* rdram, CpuContext* ctx);
void veskhook_get_return_s8(uint8_t* rdram, CpuContext* ctx);
void veskhook_get_return_u8(uint8_t* rdram, CpuContext* ctx);
void veskhook_get_return_s64(uint8_t* rdram, CpuContext* ctx);
void veskhook_get_return_u64(uint8_t* rdram, CpuContext* ctx);
void veskhook_get_return_float(uint8_t* rdram, CpuContext* ctx);
void veskhook_get_return_double(uint8_t* rdram, CpuContext* ctx);
}
