#pragma once
// Events of the base program and of every loaded code mod, one global
// numbering, and the callbacks mods register for them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vesk/cpu_context.h"
#include "vesk/mods/code_handle.h"

namespace vesk::mods {

class ModRegistry;

struct EventHandlerEntry {
    uint64_t mod_index = 0;
    GenericFunction callback;
};

// One list of callbacks per global event; written only while mods load.
extern std::vector<std::vector<EventHandlerEntry>> event_table;

void resize_event_table(size_t count);
void add_event_callback(size_t event_index, uint64_t mod_index, GenericFunction callback);
// Ascending by the mods' positions in the user's mod order.
void sort_event_callbacks(const ModRegistry& registry);
void clear_event_table();

} // namespace vesk::mods

extern "C" {
// Calls every callback of the event on a copy of the caller's registers; an
// index out of range ends the program.
void vesk_trigger_event(uint8_t* rdram, CpuContext* ctx, uint32_t event_index);
}
