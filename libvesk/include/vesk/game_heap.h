#pragma once
// The heap mods allocate from: console memory after the mods' code and data up
// to the end of the usable 512 MiB. Constant-time allocation and free; the
// bookkeeping lives on the host side, so nothing the game or a mod writes into
// console memory can mislead it.

#include <cstdint>

namespace vesk {

constexpr uint32_t game_heap_alignment = 16;

void init_game_heap(uint8_t* rdram, uint32_t start);
// Host pointer into rdram, or null when the heap cannot satisfy the request.
void* alloc_in_heap(uint8_t* rdram, uint32_t size);
// Null is ignored; anything that is not a live block is refused with a warning.
void free_in_heap(uint8_t* rdram, void* ptr);
// Registers vesk_alloc and vesk_free with the base exports.
void add_heap_exports();

struct GameHeapStats {
    uint32_t offset = 0;     // physical offset of the arena
    uint32_t size = 0;
    uint32_t used_bytes = 0;
    uint32_t live_blocks = 0;
    uint32_t free_fragments = 0;
    uint32_t failed_allocations = 0;
    uint32_t refused_frees = 0;
};
GameHeapStats game_heap_stats();

// Walks every fragment and checks that they tile the arena, that no two free
// fragments are neighbours and that the free lists match; false on any break.
bool game_heap_check();

} // namespace vesk

extern "C" {
struct CpuContext;
void vesk_alloc(uint8_t* rdram, CpuContext* ctx);
void vesk_free(uint8_t* rdram, CpuContext* ctx);
}
