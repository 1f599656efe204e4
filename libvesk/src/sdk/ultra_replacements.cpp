#include "vesk/ultra_replacements.h"

#include "nuvoline/audio.h"
#include "nuvoline/error.h"
#include "nuvoline/events.h"
#include "nuvoline/input.h"
#include "nuvoline/messages.h"
#include "nuvoline/threads.h"
#include "nuvoline/time.h"
#include "nuvoline/timers.h"
#include "nuvoline/ultra.h"
#include "vesk/cartridge.h"
#include "vesk/memory.h"
#include "vesk/mips_ops.h"

using namespace vesk;

namespace {

uint32_t arg(uint8_t* rdram, CpuContext* ctx, int i) {
    if (i < 4) return static_cast<uint32_t>(ctx->r[reg::a0 + i]);
    return ld_u32(rdram, static_cast<uint32_t>(ctx->r[reg::sp]) + 0x10 + 4 * static_cast<uint32_t>(i - 4));
}
uint64_t arg64(uint8_t* rdram, CpuContext* ctx, int hi_index) {
    return (static_cast<uint64_t>(arg(rdram, ctx, hi_index)) << 32) | arg(rdram, ctx, hi_index + 1);
}
void result_signed(CpuContext* ctx, int32_t v) { ctx->r[reg::v0] = sext32(static_cast<uint32_t>(v)); }
void result_unsigned(CpuContext* ctx, uint32_t v) { ctx->r[reg::v0] = v; }

} // namespace

extern "C" {

void osCreateThread_vesk(uint8_t* rdram, CpuContext* ctx) {
    nuvoline::create_game_thread(rdram, arg(rdram, ctx, 0), arg(rdram, ctx, 1), arg(rdram, ctx, 2),
                                 arg(rdram, ctx, 3), arg(rdram, ctx, 4), static_cast<int32_t>(arg(rdram, ctx, 5)));
}

void osStartThread_vesk(uint8_t* rdram, CpuContext* ctx) { nuvoline::start_game_thread(rdram, arg(rdram, ctx, 0)); }

// Only a thread stopping itself is supported; stopping another does nothing.
void osStopThread_vesk(uint8_t* rdram, CpuContext* ctx) {
    uint32_t thread = arg(rdram, ctx, 0);
    if (thread == 0 || thread == nuvoline::current_thread_vram()) nuvoline::yield_to_next(rdram);
}

void osDestroyThread_vesk(uint8_t* rdram, CpuContext* ctx) {
    nuvoline::destroy_game_thread(rdram, arg(rdram, ctx, 0));
}

void osSetThreadPri_vesk(uint8_t* rdram, CpuContext* ctx) {
    nuvoline::set_game_thread_priority(rdram, arg(rdram, ctx, 0), static_cast<int32_t>(arg(rdram, ctx, 1)));
}

void osGetThreadPri_vesk(uint8_t* rdram, CpuContext* ctx) {
    result_signed(ctx, nuvoline::get_game_thread_priority(rdram, arg(rdram, ctx, 0)));
}

// A queue is only its record in console memory.
void osCreateMesgQueue_vesk(uint8_t* rdram, CpuContext* ctx) {
    uint32_t mq = arg(rdram, ctx, 0);
    for (uint32_t off = 0; off < 0x10; off += 4) st_u32(rdram, mq + off, 0);
    st_u32(rdram, mq + 0x10, arg(rdram, ctx, 2));
    st_u32(rdram, mq + 0x14, arg(rdram, ctx, 1));
}

void osRecvMesg_vesk(uint8_t* rdram, CpuContext* ctx) {
    result_signed(ctx, nuvoline::recv_mesg(rdram, arg(rdram, ctx, 0), arg(rdram, ctx, 1),
                                           static_cast<int32_t>(arg(rdram, ctx, 2))));
}

void osSendMesg_vesk(uint8_t* rdram, CpuContext* ctx) {
    result_signed(ctx, nuvoline::send_mesg(rdram, arg(rdram, ctx, 0), arg(rdram, ctx, 1),
                                           static_cast<int32_t>(arg(rdram, ctx, 2))));
}

void osJamMesg_vesk(uint8_t* rdram, CpuContext* ctx) {
    result_signed(ctx, nuvoline::jam_mesg(rdram, arg(rdram, ctx, 0), arg(rdram, ctx, 1),
                                          static_cast<int32_t>(arg(rdram, ctx, 2))));
}

void osSetEventMesg_vesk(uint8_t* rdram, CpuContext* ctx) {
    nuvoline::set_event_message(rdram, arg(rdram, ctx, 0), arg(rdram, ctx, 1), arg(rdram, ctx, 2));
}

void osViSetEvent_vesk(uint8_t* rdram, CpuContext* ctx) {
    nuvoline::set_vi_event(rdram, arg(rdram, ctx, 0), arg(rdram, ctx, 1), arg(rdram, ctx, 2));
}

void osGetCount_vesk(uint8_t*, CpuContext* ctx) {
    result_unsigned(ctx, static_cast<uint32_t>(nuvoline::count_register()));
}

void osGetTime_vesk(uint8_t*, CpuContext* ctx) {
    uint64_t t = static_cast<uint64_t>(nuvoline::os_time());
    ctx->r[reg::v0] = sext32(static_cast<uint32_t>(t >> 32));
    ctx->r[reg::v1] = sext32(static_cast<uint32_t>(t));
}

// a0 timer, a2:a3 countdown, stack: interval (two words), queue, message.
void osSetTimer_vesk(uint8_t* rdram, CpuContext* ctx) {
    result_signed(ctx, nuvoline::arm_timer(rdram, arg(rdram, ctx, 0), arg64(rdram, ctx, 2), arg64(rdram, ctx, 4),
                                           arg(rdram, ctx, 6), arg(rdram, ctx, 7)));
}

void osStopTimer_vesk(uint8_t* rdram, CpuContext* ctx) {
    result_signed(ctx, nuvoline::disarm_timer(rdram, arg(rdram, ctx, 0)));
}

void osVirtualToPhysical_vesk(uint8_t* rdram, CpuContext* ctx) {
    result_unsigned(ctx, nuvoline::virtual_to_physical(arg(rdram, ctx, 0)));
}

void osContInit_vesk(uint8_t* rdram, CpuContext* ctx) {
    uint8_t pattern = 0;
    int32_t r = nuvoline::cont_init(rdram, arg(rdram, ctx, 0), pattern, arg(rdram, ctx, 2));
    st_u8(rdram, arg(rdram, ctx, 1), pattern);
    result_signed(ctx, r);
}

void osContStartQuery_vesk(uint8_t* rdram, CpuContext* ctx) {
    result_signed(ctx, nuvoline::cont_start_query(rdram, arg(rdram, ctx, 0)));
}

void osContGetQuery_vesk(uint8_t* rdram, CpuContext* ctx) { nuvoline::cont_get_query(rdram, arg(rdram, ctx, 0)); }

void osContStartReadData_vesk(uint8_t* rdram, CpuContext* ctx) {
    result_signed(ctx, nuvoline::cont_start_read_data(rdram, arg(rdram, ctx, 0)));
}

void osContGetReadData_vesk(uint8_t* rdram, CpuContext* ctx) {
    nuvoline::cont_get_read_data(rdram, arg(rdram, ctx, 0));
}

void osMotorInit_vesk(uint8_t* rdram, CpuContext* ctx) {
    result_signed(ctx, nuvoline::motor_init(rdram, arg(rdram, ctx, 0), arg(rdram, ctx, 1), arg(rdram, ctx, 2)));
}

void __osMotorAccess_vesk(uint8_t* rdram, CpuContext* ctx) {
    result_signed(ctx, nuvoline::motor_access(rdram, arg(rdram, ctx, 0), arg(rdram, ctx, 1)));
}

void osSpTaskStartGo_vesk(uint8_t* rdram, CpuContext* ctx) { nuvoline::dispatch_sp_task(rdram, arg(rdram, ctx, 0)); }
void osSpTaskLoad_vesk(uint8_t*, CpuContext*) {}
void osSpTaskYield_vesk(uint8_t*, CpuContext*) {}
void osSpTaskYielded_vesk(uint8_t*, CpuContext* ctx) { result_unsigned(ctx, 0); }
void sp_stub_80051560_vesk(uint8_t*, CpuContext*) {}

// a0 list address, a2:a3 size; only the low word of the size counts.
void osDpSetNextBuffer_vesk(uint8_t* rdram, CpuContext* ctx) {
    uint32_t start = arg(rdram, ctx, 0) & 0x1FFFFFFF;
    nuvoline::dispatch_rdp_range(start, start + arg(rdram, ctx, 3));
    result_unsigned(ctx, 0);
}

void osAiSetFrequency_vesk(uint8_t* rdram, CpuContext* ctx) {
    uint32_t rate = arg(rdram, ctx, 0);
    result_unsigned(ctx, rate);
    nuvoline::ai_set_frequency(rate);
}

void osAiSetNextBuffer_vesk(uint8_t* rdram, CpuContext* ctx) {
    nuvoline::ai_queue_buffer(rdram, arg(rdram, ctx, 0), arg(rdram, ctx, 1));
    result_unsigned(ctx, 0);
}

void osAiGetLength_vesk(uint8_t*, CpuContext* ctx) { result_unsigned(ctx, nuvoline::ai_remaining()); }

void osViSetMode_vesk(uint8_t* rdram, CpuContext* ctx) { nuvoline::vi_set_mode(rdram, arg(rdram, ctx, 0)); }
void osViSwapBuffer_vesk(uint8_t* rdram, CpuContext* ctx) { nuvoline::vi_swap_buffer(rdram, arg(rdram, ctx, 0)); }
void osViSetSpecialFeatures_vesk(uint8_t* rdram, CpuContext* ctx) {
    nuvoline::vi_set_special_features(arg(rdram, ctx, 0));
}
void osViBlack_vesk(uint8_t* rdram, CpuContext* ctx) { nuvoline::vi_set_blank(arg(rdram, ctx, 0) & 0xFF); }
void vi_stub_800523D0_vesk(uint8_t*, CpuContext*) {}

// The address is forced into the ROM range: the game reaches save memory only
// through do_dma with an explicit physical address.
void osPiStartDma_vesk(uint8_t* rdram, CpuContext* ctx) {
    do_dma(rdram, arg(rdram, ctx, 6), arg(rdram, ctx, 4), (arg(rdram, ctx, 3) & 0x0FFFFFFF) | 0x10000000,
           arg(rdram, ctx, 5), arg(rdram, ctx, 2));
    result_unsigned(ctx, 0);
}

void osEPiRawStartDma_vesk(uint8_t*, CpuContext*) {
    nuvoline::show_error_message(
        "Stub `osEPiRawStartDma_vesk` function called!\n"
        "Most games do not call this function directly, which means the libultra function\n"
        "that uses this function was not properly named.\n\n"
        "If you triggered this message, please make sure you have properly identified\n"
        "every libultra function on your veskiled game. If you are sure every libultra\n"
        "function has been identified and you still get this problem then open an issue on\n"
        "the Pellanor Github repository mentioning the game you are trying to\n"
        "veskile and steps to reproduce the issue.\n\n"
        "The application will close now, bye and good luck!");
    nuvoline::fatal_exit("libvesk\\src\\pi", __LINE__, "osEPiRawStartDma_vesk", 1);
}

// No caches or hardware to keep in step on the host.
void osInvalDCache_vesk(uint8_t*, CpuContext*) {}
void osInvalICache_vesk(uint8_t*, CpuContext*) {}
void cache_stub_80048E10_vesk(uint8_t*, CpuContext*) {}
void osWritebackDCache_vesk(uint8_t*, CpuContext*) {}
void noop_8003C450_vesk(uint8_t*, CpuContext*) {}
void init_stub_8003EE50_vesk(uint8_t*, CpuContext*) {}
void init_stub_8003EEC0_vesk(uint8_t*, CpuContext*) {}
void tail_stub_80056BD0_vesk(uint8_t*, CpuContext*) {}
void zero_stub_80056FD0_vesk(uint8_t*, CpuContext* ctx) { result_unsigned(ctx, 0); }

void debug_thread_hook1_vesk(uint8_t*, CpuContext*) {}
void debug_thread_hook2_vesk(uint8_t*, CpuContext*) {}

} // extern "C"
