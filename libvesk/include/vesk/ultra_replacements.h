#pragma once
// Host replacements of the console SDK routines the game calls. Each reads its
// arguments from the register record and lands on the console-OS layer.

#include "vesk/cpu_context.h"

#define VESK_ULTRA_REPLACEMENTS(X)                                                                              \
    X(osCreateThread_vesk) X(osStartThread_vesk) X(osStopThread_vesk) X(osDestroyThread_vesk)                    \
    X(osSetThreadPri_vesk) X(osGetThreadPri_vesk) X(osCreateMesgQueue_vesk) X(osRecvMesg_vesk)                   \
    X(osSendMesg_vesk) X(osJamMesg_vesk) X(osSetEventMesg_vesk) X(osViSetEvent_vesk) X(osGetCount_vesk)           \
    X(osGetTime_vesk) X(osSetTimer_vesk) X(osStopTimer_vesk) X(osVirtualToPhysical_vesk) X(osContInit_vesk)       \
    X(osContStartQuery_vesk) X(osContGetQuery_vesk) X(osContStartReadData_vesk) X(osContGetReadData_vesk)         \
    X(osMotorInit_vesk) X(__osMotorAccess_vesk) X(osSpTaskStartGo_vesk) X(osSpTaskLoad_vesk)                      \
    X(osSpTaskYield_vesk) X(osSpTaskYielded_vesk) X(sp_stub_80051560_vesk) X(osDpSetNextBuffer_vesk)              \
    X(osAiSetFrequency_vesk) X(osAiSetNextBuffer_vesk) X(osAiGetLength_vesk) X(osViSetMode_vesk)                  \
    X(osViSwapBuffer_vesk) X(osViSetSpecialFeatures_vesk) X(osViBlack_vesk) X(vi_stub_800523D0_vesk)              \
    X(osPiStartDma_vesk) X(osEPiRawStartDma_vesk) X(osInvalDCache_vesk) X(osInvalICache_vesk)                     \
    X(cache_stub_80048E10_vesk) X(osWritebackDCache_vesk) X(noop_8003C450_vesk) X(init_stub_8003EE50_vesk)        \
    X(init_stub_8003EEC0_vesk) X(tail_stub_80056BD0_vesk) X(zero_stub_80056FD0_vesk)                             \
    X(debug_thread_hook1_vesk) X(debug_thread_hook2_vesk)

extern "C" {
#define VESK_DECLARE_REPLACEMENT(name) void name(uint8_t* rdram, CpuContext* ctx);
VESK_ULTRA_REPLACEMENTS(VESK_DECLARE_REPLACEMENT)
#undef VESK_DECLARE_REPLACEMENT
}
