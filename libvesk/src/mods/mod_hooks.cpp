#include "vesk/mods/hooks.h"

#include <algorithm>
#include <cstdio>

#include "nuvoline/error.h"
#include "vesk/mods/registry.h"
#include "vesk/sections.h"

namespace vesk::mods {

std::vector<HookSlot> hook_slots;

namespace {

// Grows only; the bottom record stays zero for the thread's life.
struct SavedContextStack {
    std::vector<CpuContext> records;
    size_t depth = 1;
    SavedContextStack() : records(1, CpuContext{}) {}
    CpuContext& push(const CpuContext& ctx) {
        if (depth == records.size()) records.push_back(ctx);
        else records[depth] = ctx;
        return records[depth++];
    }
    void pop() { --depth; }
    const CpuContext& top() const { return records[depth - 1]; }
};

thread_local SavedContextStack saved_contexts;

size_t order_key(const ModRegistry& registry, uint64_t mod_index) {
    return mod_index < registry.order_position.size() ? registry.order_position[mod_index] : no_index;
}

} // namespace

void resize_hook_slots(size_t count) { hook_slots.resize(count); }
void set_hook_slot_kind(size_t slot, bool at_return) { hook_slots.at(slot).is_return_hook = at_return; }
void add_hook_entry(size_t slot, uint64_t mod_index, GenericFunction callback) {
    hook_slots.at(slot).callbacks.push_back(HookCallbackEntry{mod_index, callback});
}

void sort_hook_entries(const ModRegistry& registry) {
    for (HookSlot& slot : hook_slots) {
        const bool descending = slot.is_return_hook;
        std::sort(slot.callbacks.begin(), slot.callbacks.end(),
                  [&](const HookCallbackEntry& a, const HookCallbackEntry& b) {
                      size_t ka = order_key(registry, a.mod_index), kb = order_key(registry, b.mod_index);
                      return descending ? ka > kb : ka < kb;
                  });
    }
}

void clear_hook_slots() {
    hook_slots.clear();
    hook_slots.shrink_to_fit();
}

const CpuContext& hook_saved_context_top() { return saved_contexts.top(); }
size_t hook_saved_context_depth() { return saved_contexts.depth; }

void register_hook_exports() {
    add_base_export("veskhook_get_return_s32", &veskhook_get_return_s32);
    add_base_export("veskhook_get_return_u32", &veskhook_get_return_u32);
    add_base_export("veskhook_get_return_ptr", &veskhook_get_return_ptr);
    add_base_export("veskhook_get_return_s16", &veskhook_get_return_s16);
    add_base_export("veskhook_get_return_u16", &veskhook_get_return_u16);
    add_base_export("veskhook_get_return_s8", &veskhook_get_return_s8);
    add_base_export("veskhook_get_return_u8", &veskhook_get_return_u8);
    add_base_export("veskhook_get_return_s64", &veskhook_get_return_s64);
    add_base_export("veskhook_get_return_u64", &veskhook_get_return_u64);
    add_base_export("veskhook_get_return_float", &veskhook_get_return_float);
    add_base_export("veskhook_get_return_double", &veskhook_get_return_double);
}

} // namespace vesk::mods

namespace vesk {
void add_hook_exports() { mods::register_hook_exports(); }
} // namespace vesk

using vesk::mods::hook_slots;
using vesk::mods::saved_contexts;

extern "C" void run_hook(uint8_t* rdram, CpuContext* ctx, size_t slot) {
    if (slot >= hook_slots.size()) {
        std::printf("Hook slot %zu triggered, but only %zu hook slots have been registered!\n", slot,
                    hook_slots.size());
        std::fflush(stdout);
        nuvoline::show_error_message("Encountered an error with loaded mods: hook slot out of bounds");
        nuvoline::fatal_exit("mod_hooks", __LINE__, "run_hook", 1);
    }
    saved_contexts.push(*ctx);
    // The depth, not a reference: a nested hook may grow the stack.
    const size_t at = saved_contexts.depth - 1;
    for (const vesk::mods::HookCallbackEntry& entry : hook_slots[slot].callbacks) {
        std::get<TranslatedFunction>(entry.callback)(rdram, ctx);
        *ctx = saved_contexts.records[at];
    }
    saved_contexts.pop();
}

namespace {
inline uint64_t sext32(uint64_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }
inline const CpuContext& top() { return vesk::mods::hook_saved_context_top(); }
} // namespace

extern "C" {
void veskhook_get_return_s32(uint8_t*, CpuContext* ctx) { ctx->r[2] = sext32(top().r[2]); }
void veskhook_get_return_u32(uint8_t*, CpuContext* ctx) { ctx->r[2] = sext32(top().r[2]); }
void veskhook_get_return_ptr(uint8_t*, CpuContext* ctx) { ctx->r[2] = sext32(top().r[2]); }
void veskhook_get_return_s16(uint8_t*, CpuContext* ctx) {
    ctx->r[2] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(top().r[2])));
}
void veskhook_get_return_u16(uint8_t*, CpuContext* ctx) { ctx->r[2] = static_cast<uint16_t>(top().r[2]); }
void veskhook_get_return_s8(uint8_t*, CpuContext* ctx) {
    ctx->r[2] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(top().r[2])));
}
void veskhook_get_return_u8(uint8_t*, CpuContext* ctx) { ctx->r[2] = static_cast<uint8_t>(top().r[2]); }
void veskhook_get_return_s64(uint8_t*, CpuContext* ctx) {
    ctx->r[2] = sext32(top().r[2]);
    ctx->r[3] = sext32(top().r[3]);
}
void veskhook_get_return_u64(uint8_t*, CpuContext* ctx) {
    ctx->r[2] = sext32(top().r[2]);
    ctx->r[3] = sext32(top().r[3]);
}
void veskhook_get_return_float(uint8_t*, CpuContext* ctx) {
    ctx->f[0] = (ctx->f[0] & ~0xFFFFFFFFull) | (top().f[0] & 0xFFFFFFFFull);
}
// A double result fills the whole f0 cell (its upper half is the odd register
// f1 while FR is 0), so the cell is copied as it is; the f1 cell plays no part.
void veskhook_get_return_double(uint8_t*, CpuContext* ctx) { ctx->f[0] = top().f[0]; }
}
