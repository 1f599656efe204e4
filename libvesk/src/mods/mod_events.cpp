#include "vesk/mods/events.h"

#include <algorithm>
#include <cstdio>

#include "nuvoline/error.h"
#include "vesk/mods/registry.h"

namespace vesk::mods {

std::vector<std::vector<EventHandlerEntry>> event_table;

void resize_event_table(size_t count) { event_table.resize(count); }

void add_event_callback(size_t event_index, uint64_t mod_index, GenericFunction callback) {
    event_table.at(event_index).push_back(EventHandlerEntry{mod_index, callback});
}

void sort_event_callbacks(const ModRegistry& registry) {
    auto key = [&](uint64_t mod) {
        return mod < registry.order_position.size() ? registry.order_position[mod] : no_index;
    };
    for (auto& callbacks : event_table) {
        std::sort(callbacks.begin(), callbacks.end(), [&](const EventHandlerEntry& a, const EventHandlerEntry& b) {
            return key(a.mod_index) < key(b.mod_index);
        });
    }
}

void clear_event_table() {
    event_table.clear();
    event_table.shrink_to_fit();
}

} // namespace vesk::mods

extern "C" void vesk_trigger_event(uint8_t* rdram, CpuContext* ctx, uint32_t event_index) {
    using vesk::mods::event_table;
    if (event_index >= event_table.size()) {
        std::printf("Event %u triggered, but only %zu events have been registered!\n", event_index,
                    event_table.size());
        std::fflush(stdout);
        nuvoline::show_error_message("Encountered an error with loaded mods: event index out of bounds");
        nuvoline::fatal_exit("mod_events", __LINE__, "vesk_trigger_event", 1);
    }
    const CpuContext saved = *ctx;
    for (const vesk::mods::EventHandlerEntry& entry : event_table[event_index]) {
        std::get<TranslatedFunction>(entry.callback)(rdram, ctx);
        *ctx = saved;
    }
}
