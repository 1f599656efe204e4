// Audio start-up, the audio thread that builds one audio frame per retrace and
// hands it to the scheduler, and the sample DMA cache the synthesizer reads
// its samples through.
#include "main/os_calls.h"
#include "records/audio.h"
#include "records/display.h"
#include "records/engine.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t rate_ntsc = 0x80028800; // f32 frame-rate constants
constexpr uint32_t rate_pal = 0x80028804;
constexpr uint32_t rate_in_use = 0x800C2E20;
constexpr uint32_t spare_blocks = 0x800C2E40; // 2 x u32
constexpr uint32_t sample_dma_buffer = 0x800C391C;
constexpr uint32_t load_dma_buffer = 0x800C3BA8;
constexpr uint32_t output_buffers = 0x800C3880; // 3 x u32, 8,192 bytes each
constexpr uint32_t command_lists = 0x800C3920;  // 2 x u32, 32,768 bytes each
constexpr uint32_t command_count = 0x800C0C40;
constexpr uint32_t list_index = 0x8006B1BC;     // s32 0 or 1
constexpr uint32_t buffer_counter = 0x8006B1C0; // s32
constexpr uint32_t sample_counts = 0x8006B1C4;  // 3 x s16
constexpr uint32_t dma_setup_routine = 0x80037228;

constexpr uint32_t audio_thread = 0x800C0C50;
constexpr uint32_t audio_stack_top = 0x800C2E00;

constexpr uint32_t last_io_record = 63;

uint32_t heap_alloc(uint8_t* rdram, CpuContext* ctx, uint32_t bytes) {
    return call_u32(rdram, ctx, func_80040040, {0u, 0u, AudioHeap::at, 1u, bytes});
}

uint32_t physical(uint8_t* rdram, CpuContext* ctx, uint32_t vaddr) {
    return call_u32(rdram, ctx, func_80049450, {vaddr});
}

// Buffers left unused while three more frames were built go back to the free list.
void release_idle_buffers(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t frame = ld_u32(rdram, audio::frame_counter);
    uint32_t node = ld_u32(rdram, SampleDmaList::at + SampleDmaList::used);
    while (node != 0) {
        uint32_t next = ld_u32(rdram, node + SampleDmaBuffer::next);
        if (ld_u32(rdram, node + SampleDmaBuffer::last_frame) + 2 < frame) {
            if (ld_u32(rdram, SampleDmaList::at + SampleDmaList::used) == node)
                st_u32(rdram, SampleDmaList::at + SampleDmaList::used, next);
            call(rdram, ctx, func_8003FFCC, {node});
            uint32_t free_head = ld_u32(rdram, SampleDmaList::at + SampleDmaList::free);
            if (free_head != 0) {
                call(rdram, ctx, func_8003FFAC, {node, free_head});
            } else {
                st_u32(rdram, SampleDmaList::at + SampleDmaList::free, node);
                st_u32(rdram, node + SampleDmaBuffer::next, 0);
                st_u32(rdram, node + SampleDmaBuffer::previous, 0);
            }
        }
        node = next;
    }
}

void start_frame(uint8_t* rdram, CpuContext* ctx) {
    release_idle_buffers(rdram, ctx);
    st_s32(rdram, audio::dma_requests, 0);
    st_u32(rdram, audio::frame_counter, ld_u32(rdram, audio::frame_counter) + 1);
}

// The audio thread's state; the words it keeps in its own frame.
struct AudioThread {
    uint32_t client_queue, done_queue, client, tasks, task_queue;
    int32_t frame_size = 0, min_frame_size = 0, samples_left = 0;
    int32_t fade = 0, saved_volume = 0, volume = 0;
};

void fill_task(uint8_t* rdram, uint32_t task, uint32_t list, uint32_t end, uint32_t done_queue) {
    const uint32_t os = task + RspTask::os_task;
    st_u32(rdram, task + RspTask::next, 0);
    st_u32(rdram, os + 0x00, 2);
    st_u32(rdram, os + 0x08, 0x80037570);
    st_u32(rdram, os + 0x0C, 0xD0);
    st_u32(rdram, os + 0x10, 0x8003B420);
    st_u32(rdram, os + 0x18, 0x8006BD80);
    st_u32(rdram, os + 0x1C, 0x800);
    for (uint32_t off : {0x20u, 0x24u, 0x28u, 0x2Cu, 0x38u, 0x3Cu}) st_u32(rdram, os + off, 0);
    st_u32(rdram, os + 0x30, list);
    st_u32(rdram, os + 0x34, (end - list) & ~7u);
    st_u32(rdram, task + RspTask::done_queue, done_queue);
    st_u32(rdram, task + RspTask::done_message, 0);
}

void build_frame(uint8_t* rdram, CpuContext* ctx, AudioThread& t) {
    const int32_t b = static_cast<int32_t>(div32(ld_u32(rdram, buffer_counter), 3).hi);
    const int32_t index = ld_s32(rdram, list_index);
    const uint32_t task = t.tasks + RspTask::size * static_cast<uint32_t>(index);
    const uint32_t list = ld_u32(rdram, command_lists + 4 * static_cast<uint32_t>(index));
    const uint32_t output = ld_u32(rdram, output_buffers + 4 * static_cast<uint32_t>(b));

    start_frame(rdram, ctx);

    int16_t count = static_cast<int16_t>(((t.frame_size - t.samples_left) & ~15) + 96);
    if (count < static_cast<int16_t>(t.min_frame_size)) count = static_cast<int16_t>(t.min_frame_size);
    st_s16(rdram, sample_counts + 2 * static_cast<uint32_t>(b), count);

    uint32_t end = call_u32(rdram, ctx, func_80044F2C,
                            {list, command_count, physical(rdram, ctx, output), static_cast<int32_t>(count)});
    fill_task(rdram, task, list, end, t.done_queue);
    game_os::send_mesg(rdram, ctx, t.task_queue, task, game_os::block);

    t.samples_left = static_cast<int32_t>(call_u32(rdram, ctx, func_8003FA90) >> 2);
    st_s32(rdram, list_index, index ^ 1);
    st_s32(rdram, buffer_counter, ld_s32(rdram, buffer_counter) + 1);

    game_os::recv_mesg(rdram, ctx, t.done_queue, nullptr, game_os::block);
    call(rdram, ctx, func_8003FBC0, {output, static_cast<uint32_t>(count) * 4});
}

} // namespace

// Audio start-up: heap, buffers, queues, 44.1 kHz and the synthesizer.
VESK_FUNC(func_80034600) {
    const bool pal = ld_u8(rdram, DisplayState::at + DisplayState::pal) != 0;
    st_f32(rdram, rate_in_use, ld_f32(rdram, pal ? rate_pal : rate_ntsc));

    call(rdram, ctx, func_80040000, {AudioHeap::at, AudioHeap::memory, AudioHeap::memory_size});
    for (uint32_t i = 0; i < 2; ++i) st_u32(rdram, command_lists + 4 * i, heap_alloc(rdram, ctx, 32768));
    for (uint32_t i = 0; i < 2; ++i) st_u32(rdram, spare_blocks + 4 * i, heap_alloc(rdram, ctx, 64));
    for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, output_buffers + 4 * i, heap_alloc(rdram, ctx, 8192));

    game_os::create_mesg_queue(rdram, ctx, audio::sample_dma_queue, sample_dma_buffer, 1);
    game_os::create_mesg_queue(rdram, ctx, audio::load_dma_queue, load_dma_buffer, 1);
    st_u8(rdram, SampleDmaList::at + SampleDmaList::initialised, 0);

    st_s32(rdram, audio::output_rate, call_s32(rdram, ctx, func_8003FAA0, {44100u}));

    st_s32(rdram, Synth::config + 0x00, 24);
    st_s32(rdram, Synth::config + 0x04, 24);
    st_s32(rdram, Synth::config + 0x08, 64);
    st_u32(rdram, Synth::config + 0x10, dma_setup_routine);
    st_u32(rdram, Synth::config + 0x14, AudioHeap::at);
    st_u8(rdram, Synth::config + 0x1C, 1);
    st_u32(rdram, Synth::config + 0x20, 0);
    call(rdram, ctx, func_8003FF50, {Synth::at, Synth::config});
}

// Sample DMA callback: a0 ROM address, a1 length; v0 the physical address to read.
VESK_FUNC(func_800347E8) {
    const int32_t addr = reg_s32(ctx, a0), length = reg_s32(ctx, a1);
    const uint32_t frame = ld_u32(rdram, audio::frame_counter);

    uint32_t last_lower = 0;
    for (uint32_t node = ld_u32(rdram, SampleDmaList::at + SampleDmaList::used); node != 0;
         node = ld_u32(rdram, node + SampleDmaBuffer::next)) {
        const int32_t start = ld_s32(rdram, node + SampleDmaBuffer::rom_start);
        if (start > addr) break;
        last_lower = node;
        if (static_cast<int32_t>(add32(addr, length)) <= static_cast<int32_t>(add32(start, SampleDmaBuffer::buffer_size))) {
            st_u32(rdram, node + SampleDmaBuffer::last_frame, frame);
            uint32_t buffer = ld_u32(rdram, node + SampleDmaBuffer::buffer);
            ret_u32(ctx, physical(rdram, ctx, buffer) + sub32(addr, start));
            return;
        }
    }

    // Node 31 has no buffer: a transfer into it would land at address 0, so
    // the node after it is taken, or none when it is the last free one.
    uint32_t node = ld_u32(rdram, SampleDmaList::at + SampleDmaList::free);
    if (node != 0 && ld_u32(rdram, node + SampleDmaBuffer::buffer) == 0)
        node = ld_u32(rdram, node + SampleDmaBuffer::next);
    if (node == 0) {
        uint32_t used = ld_u32(rdram, SampleDmaList::at + SampleDmaList::used);
        ret_u32(ctx, physical(rdram, ctx, ld_u32(rdram, used + SampleDmaBuffer::buffer)));
        return;
    }

    if (ld_u32(rdram, SampleDmaList::at + SampleDmaList::free) == node)
        st_u32(rdram, SampleDmaList::at + SampleDmaList::free, ld_u32(rdram, node + SampleDmaBuffer::next));
    call(rdram, ctx, func_8003FFCC, {node});
    const uint32_t used = ld_u32(rdram, SampleDmaList::at + SampleDmaList::used);
    if (last_lower != 0) {
        call(rdram, ctx, func_8003FFAC, {node, last_lower});
    } else if (used != 0) {
        st_u32(rdram, SampleDmaList::at + SampleDmaList::used, node);
        st_u32(rdram, node + SampleDmaBuffer::next, used);
        st_u32(rdram, node + SampleDmaBuffer::previous, 0);
        st_u32(rdram, used + SampleDmaBuffer::previous, node);
    } else {
        st_u32(rdram, SampleDmaList::at + SampleDmaList::used, node);
        st_u32(rdram, node + SampleDmaBuffer::next, 0);
        st_u32(rdram, node + SampleDmaBuffer::previous, 0);
    }

    const uint32_t start = static_cast<uint32_t>(addr) & ~1u;
    st_u32(rdram, node + SampleDmaBuffer::rom_start, start);
    st_u32(rdram, node + SampleDmaBuffer::last_frame, frame);
    const int32_t request = ld_s32(rdram, audio::dma_requests) + 1;
    st_s32(rdram, audio::dma_requests, request);
    // Only 63 records follow the first; later requests share the last one
    // rather than write over the slot table behind them.
    uint32_t record = static_cast<uint32_t>(request) > last_io_record ? last_io_record : static_cast<uint32_t>(request);
    const uint32_t buffer = ld_u32(rdram, node + SampleDmaBuffer::buffer);
    call(rdram, ctx, func_8003F9C0,
         {audio::io_messages + 24 * record, 0u, 0u, start, buffer, SampleDmaBuffer::buffer_size, audio::sample_dma_queue});
    ret_u32(ctx, physical(rdram, ctx, buffer) + (static_cast<uint32_t>(addr) & 1));
}

// The audio thread: a0 the scheduler. One frame per retrace until a reset fades it out.
VESK_FUNC(func_80034974) {
    const uint32_t scheduler = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0x148);
    AudioThread t;
    t.client_queue = frame.at(0x18);
    const uint32_t client_messages = frame.at(0x30);
    t.done_queue = frame.at(0x50);
    const uint32_t done_messages = frame.at(0x68);
    t.client = frame.at(0x88);
    t.tasks = frame.at(0x90);

    const float f = static_cast<float>(ld_s32(rdram, audio::output_rate)) / ld_f32(rdram, rate_in_use);
    int32_t n = trunc_to_s32(f);
    if (f > static_cast<float>(n)) ++n;
    if (n & 15) n = (n & ~15) + 16;
    t.frame_size = n;
    t.min_frame_size = n - 16;

    game_os::create_mesg_queue(rdram, ctx, t.client_queue, client_messages, 8);
    game_os::create_mesg_queue(rdram, ctx, t.done_queue, done_messages, 8);
    call(rdram, ctx, func_8002AA54, {scheduler, t.client, t.client_queue});
    t.task_queue = call_u32(rdram, ctx, func_8002AC18, {scheduler});

    for (;;) {
        uint32_t msg = 0;
        game_os::recv_mesg(rdram, ctx, t.client_queue, &msg, game_os::block);
        const uint16_t code = ld_u16(rdram, msg);
        if (code == 3) {
            ++t.fade;
            t.saved_volume = static_cast<int16_t>(call_u32(rdram, ctx, func_80040B50, {audio::sequence_player}));
            t.volume = t.saved_volume;
            continue;
        }
        if (code != 1 || t.fade == 2) continue;
        if (t.fade == 1) {
            t.volume = static_cast<int32_t>(sub32(t.volume, div32(t.saved_volume, 28).lo));
            if (t.volume < 0) t.volume = 0;
            call(rdram, ctx, func_80040FE0, {audio::sequence_player, t.volume});
            if (t.volume == 0) t.fade = 2;
        }
        build_frame(rdram, ctx, t);
    }
}

// Releases idle sample buffers and opens the next audio frame.
VESK_FUNC(func_80036704) { start_frame(rdram, ctx); }

// Reads a0 ROM into a1 RAM, a2 bytes, and waits for it.
VESK_FUNC(func_80036688) {
    const uint32_t rom = reg_u32(ctx, a0), ram = reg_u32(ctx, a1), length = reg_u32(ctx, a2);
    StackFrame frame(ctx, 0x38);
    const uint32_t io = frame.at(0x20);
    call(rdram, ctx, func_80048CE0, {ram, length});
    call(rdram, ctx, func_8003F9C0, {io, 0u, 0u, rom, ram, length, audio::load_dma_queue});
    game_os::recv_mesg(rdram, ctx, audio::load_dma_queue, nullptr, game_os::block);
}

// Creates and starts the audio thread with a0 as its argument.
VESK_FUNC(func_800367C8) {
    const uint32_t arg = reg_u32(ctx, a0);
    game_os::create_thread(rdram, ctx, audio_thread, 5, 0x80034974, arg, audio_stack_top, 50);
    game_os::start_thread(rdram, ctx, audio_thread);
}
