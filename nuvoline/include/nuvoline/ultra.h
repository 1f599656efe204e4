#pragma once
// Console OS records as the runtime sees them in console memory. Offsets are
// console offsets; 32-bit words are host words (see vesk/memory.h).

#include <cstdint>

// The 64-byte task record. A host pointer into rdram at a task's address (or a
// word-by-word copy of one) reads its fields directly.
struct OSTask {
    uint32_t type; // 1 graphics, 2 audio
    uint32_t flags;
    uint32_t ucode_boot;
    uint32_t ucode_boot_size;
    uint32_t ucode;
    uint32_t ucode_size;
    uint32_t ucode_data;
    uint32_t ucode_data_size;
    uint32_t dram_stack;
    uint32_t dram_stack_size;
    uint32_t output_buff;
    uint32_t output_buff_size;
    uint32_t data_ptr;
    uint32_t data_size;
    uint32_t yield_data_ptr;
    uint32_t yield_data_size;
};
static_assert(sizeof(OSTask) == 64);

namespace nuvoline {

constexpr uint32_t task_type_graphics = 1;
constexpr uint32_t task_type_audio = 2;

// OSThread
namespace thread_off {
constexpr uint32_t next = 0x00;
constexpr uint32_t priority = 0x04;
constexpr uint32_t queue = 0x08;
constexpr uint32_t state = 0x10;
constexpr uint32_t id = 0x14;
constexpr uint32_t context = 0x20; // one host-native 8-byte value
constexpr uint32_t initial_stack = 0x28;
} // namespace thread_off

// OSMesgQueue (24 bytes)
namespace mq_off {
constexpr uint32_t mtqueue = 0x00;
constexpr uint32_t fullqueue = 0x04;
constexpr uint32_t valid_count = 0x08;
constexpr uint32_t first = 0x0C;
constexpr uint32_t msg_count = 0x10;
constexpr uint32_t msg = 0x14;
} // namespace mq_off

// OSTimer (32 bytes); interval and value are host-native 64-bit values.
namespace timer_off {
constexpr uint32_t next = 0x00;
constexpr uint32_t prev = 0x04;
constexpr uint32_t interval = 0x08;
constexpr uint32_t value = 0x10;
constexpr uint32_t mq = 0x18;
constexpr uint32_t msg = 0x1C;
} // namespace timer_off

// KSEG0 and KSEG1 addresses map to physical memory; others stay as they are.
inline uint32_t virtual_to_physical(uint32_t addr) {
    return (addr >= 0x80000000u && addr < 0xC0000000u) ? (addr & 0x1FFFFFFFu) : addr;
}

// The run queue's identifier in place of a head word's console address.
constexpr uint32_t run_queue_id = 0xFFFFFFFFu;

} // namespace nuvoline
