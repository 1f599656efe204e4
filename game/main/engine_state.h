#pragma once
// Fixed console addresses of the main segment's engine records, shared by the
// boot, scheduler, display and controller code.

#include <cstdint>

#include "vesk/memory.h"

namespace engine {

// FrameState: the byte protocol between the main, event, relay and controller threads.
constexpr uint32_t frame_state = 0x8007A590;
namespace fs {
constexpr uint32_t ticks = 0x00;
constexpr uint32_t retraces = 0x04;
constexpr uint32_t retrace_seen = 0x08;
constexpr uint32_t task_state = 0x09;    // 1 in flight, -1 follow-ups started, 0 idle
constexpr uint32_t second_follow = 0x0A; // 1 due, -1 sent, 0 done
constexpr uint32_t relay_holds = 0x0B;
constexpr uint32_t shown_fb = 0x0C;
constexpr uint32_t building_fb = 0x10;
constexpr uint32_t frame_waiting = 0x14;
constexpr uint32_t halt = 0x15;
constexpr uint32_t requery = 0x16;
constexpr uint32_t read_request = 0x17;
constexpr uint32_t cont_busy = 0x18;
} // namespace fs

constexpr uint32_t display_state = 0x800A4748;
constexpr uint32_t scheduler = 0x8007A648;
constexpr uint32_t scheduler_ptr = 0x8007AF50;
constexpr uint32_t gfx_queue_ptr = 0x8007AF18;

// Queues.
constexpr uint32_t dma_queue = 0x8007A560;
constexpr uint32_t event_queue = 0x8007A5E8;
constexpr uint32_t frame_queue = 0x8007A578;
constexpr uint32_t frame_done_queue = 0x8007A630;
constexpr uint32_t serial_queue = 0x8007AF38;
constexpr uint32_t cont_queue = 0x8007AEE8;
constexpr uint32_t rumble_queue = 0x8007A5B0;

// Controllers and rumble.
constexpr uint32_t pad_data = 0x8007AF00;
constexpr uint32_t pad_previous = 0x8007A5E0;
constexpr uint32_t pad_status = 0x8007A5C8;
constexpr uint32_t pad_pfs = 0x8007AD08;
constexpr uint32_t pfs_size = 104;
constexpr uint32_t rumble_level = 0x8007A550;
constexpr uint32_t rumble_stop = 0x8007A554;
constexpr uint32_t rumble_pak = 0x8007A624;

constexpr uint32_t periodic_timer = 0x8007A530;

// The two follow-up tasks of every frame.
constexpr uint32_t follow_up_1 = 0x80057F30;
constexpr uint32_t follow_up_2 = 0x80057F88;

// A frame waits for the relay, is held by it, or its task is in flight.
inline bool pipeline_busy(uint8_t* rdram) {
    return vesk::ld_u8(rdram, frame_state + fs::frame_waiting) != 0 ||
           vesk::ld_u8(rdram, frame_state + fs::relay_holds) != 0 ||
           vesk::ld_u8(rdram, frame_state + fs::task_state) != 0;
}

} // namespace engine
