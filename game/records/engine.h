#pragma once
// The main segment's engine records and fixed addresses: FrameState, the RSP
// task scheduler and its task record, the queues, threads, pads and rumble
// words that the boot, scheduler, display and controller code share.

#include <cstdint>

#include "vesk/memory.h"

// FrameState: the byte protocol between the main, event, relay and controller threads.
struct FrameState {
    static constexpr uint32_t at = 0x8007A590;
    static constexpr uint32_t ticks = 0x00;         // u32 10 ms tick count
    static constexpr uint32_t retraces = 0x04;      // u32 retrace count
    static constexpr uint32_t retrace_low = 0x07;   // u8 low byte of the retrace count
    static constexpr uint32_t retrace_seen = 0x08;  // u8 cleared on every retrace
    static constexpr uint32_t task_state = 0x09;    // s8 1 in flight, -1 follow-ups started, 0 idle
    static constexpr uint32_t second_follow = 0x0A; // s8 1 due, -1 sent, 0 done
    static constexpr uint32_t relay_holds = 0x0B;   // u8
    static constexpr uint32_t shown_fb = 0x0C;      // u32 copied from building_fb by the relay
    static constexpr uint32_t building_fb = 0x10;   // u32 framebuffer of the frame being built
    static constexpr uint32_t frame_waiting = 0x14; // u8 a finished frame waits for the relay
    static constexpr uint32_t halt = 0x15;          // u8 no controller messages
    static constexpr uint32_t requery = 0x16;       // u8 controller re-query request
    static constexpr uint32_t read_request = 0x17;  // s8 0 none, > 0 once, < 0 every retrace
    static constexpr uint32_t cont_busy = 0x18;     // u8 controller thread busy
};

// RspScheduler (0x67C bytes); the word at ptr points to it.
// The shared random profile: 256 floats the game reads in turn.
struct RandomProfile {
    static constexpr uint32_t table = 0x800B8CE0; // f32[256]
    static constexpr uint32_t index = 0x800589A0; // u32 shared read index
};

struct RspScheduler {
    static constexpr uint32_t at = 0x8007A648;
    static constexpr uint32_t ptr = 0x8007AF50;
    static constexpr uint32_t retrace_code = 0x000; // u16 1
    static constexpr uint32_t prenmi_code = 0x002;  // u16 3
    static constexpr uint32_t audio_q = 0x004;      // OSMesgQueue, buffer at +0x18 from each queue
    static constexpr uint32_t gfx_q = 0x03C;
    static constexpr uint32_t interrupt_q = 0x074;
    static constexpr uint32_t rsp_done_q = 0x0AC;
    static constexpr uint32_t rdp_done_q = 0x0E4;
    static constexpr uint32_t resume_q = 0x11C;
    static constexpr uint32_t retrace_thread = 0x158; // OSThread
    static constexpr uint32_t audio_thread = 0x308;
    static constexpr uint32_t gfx_thread = 0x4B8;
    static constexpr uint32_t clients = 0x668;       // u32 head of the RspSchedulerClient list
    static constexpr uint32_t gfx_running = 0x66C;   // u32 task or 0
    static constexpr uint32_t audio_running = 0x670; // u32 task or 0
    static constexpr uint32_t gfx_waiting = 0x674;   // u32 task or 0
    static constexpr uint32_t unblank = 0x678;       // u32 1 = screen on after the next graphics task
    static constexpr uint32_t size = 0x67C;
};

// RspSchedulerClient (8 bytes).
struct RspSchedulerClient {
    static constexpr uint32_t next = 0x0;
    static constexpr uint32_t queue = 0x4;
};

// RspSchedulerTask (88 bytes), the RSP task record posted to the task queues.
struct RspTask {
    static constexpr uint32_t next = 0x00;
    static constexpr uint32_t state = 0x04;
    static constexpr uint32_t flags = 0x08;       // show_framebuffer
    static constexpr uint32_t framebuffer = 0x0C;
    static constexpr uint32_t os_task = 0x10;     // OSTask, 64 bytes
    static constexpr uint32_t boot_ucode = 0x18;  // OSTask +0x08: 0 for an RDP-only task
    static constexpr uint32_t boot_ucode_size = 0x1C;
    static constexpr uint32_t output_buffer = 0x38;
    static constexpr uint32_t output_size_ptr = 0x3C;
    static constexpr uint32_t data_ptr = 0x40;    // OSTask +0x30 display list
    static constexpr uint32_t data_size = 0x44;
    static constexpr uint32_t done_queue = 0x50;
    static constexpr uint32_t done_message = 0x54;
    static constexpr uint32_t size = 0x58;
    static constexpr uint32_t show_framebuffer = 0x40; // flags bit
};

namespace engine {

constexpr uint32_t gfx_queue_ptr = 0x8007AF18;

// Queues.
constexpr uint32_t dma_queue = 0x8007A560;
constexpr uint32_t event_queue = 0x8007A5E8;
constexpr uint32_t frame_queue = 0x8007A578;
constexpr uint32_t frame_done_queue = 0x8007A630;
constexpr uint32_t serial_queue = 0x8007AF38;
constexpr uint32_t cont_queue = 0x8007AEE8;
constexpr uint32_t rumble_queue = 0x8007A5B0;

// Controllers and rumble: four pads each.
constexpr uint32_t pad_data = 0x8007AF00;     // OSContPad, 6 bytes per pad
constexpr uint32_t pad_previous = 0x8007A5E0; // u16 buttons per pad
constexpr uint32_t pad_status = 0x8007A5C8;   // OSContStatus, 4 bytes per pad
constexpr uint32_t pad_pfs = 0x8007AD08;      // OSPfs, pfs_size bytes per pad
constexpr uint32_t pfs_size = 104;
constexpr uint32_t rumble_level = 0x8007A550; // s8 per pad
constexpr uint32_t rumble_stop = 0x8007A554;  // u8 per pad
constexpr uint32_t rumble_pak = 0x8007A624;   // s8 per pad

constexpr uint32_t periodic_timer = 0x8007A530;

// The two follow-up tasks of every frame (RspTask records).
constexpr uint32_t follow_up_1 = 0x80057F30;
constexpr uint32_t follow_up_2 = 0x80057F88;

// A frame waits for the relay, is held by it, or its task is in flight.
inline bool pipeline_busy(uint8_t* rdram) {
    return vesk::ld_u8(rdram, FrameState::at + FrameState::frame_waiting) != 0 ||
           vesk::ld_u8(rdram, FrameState::at + FrameState::relay_holds) != 0 ||
           vesk::ld_u8(rdram, FrameState::at + FrameState::task_state) != 0;
}

} // namespace engine

static_assert(RspScheduler::unblank + 4 == RspScheduler::size);
static_assert(RspTask::done_message + 4 == RspTask::size);
static_assert(RspTask::os_task + 0x40 == RspTask::done_queue);
