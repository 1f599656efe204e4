// The console SDK routines of the main segment: host replacements at their
// console addresses (size 0 in the section table).
#include "translated_functions.h"
#include "vesk/ultra_replacements.h"
#include "controller_pak.h"

VESK_HOST_FUNC(func_80051840) { osCreateThread_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80051AE0) { osStartThread_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80051C00) { osStopThread_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80051910) { osDestroyThread_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80051A10) { osSetThreadPri_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_800519F0) { osGetThreadPri_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_8004CB00) { osCreateMesgQueue_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_8004DE70) { osRecvMesg_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_8004DFA0) { osSendMesg_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_8004CB30) { osJamMesg_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_8004E0D0) { osSetEventMesg_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_800528D0) { osViSetEvent_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80051DF0) { osGetCount_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80051D60) { osGetTime_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80051E00) { osSetTimer_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80051EA0) { osStopTimer_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80049450) { osVirtualToPhysical_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80049140) { osContInit_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80048EC0) { osContStartQuery_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80048F40) { osContGetQuery_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80048F60) { osContStartReadData_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80048FE8) { osContGetReadData_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80053964) { osMotorInit_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80053820) { __osMotorAccess_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_800511FC) { osSpTaskStartGo_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80050FF0) { osSpTaskLoad_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80051620) { osSpTaskYield_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80051640) { osSpTaskYielded_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80051560) { sp_stub_80051560_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_8004E180) { osDpSetNextBuffer_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_8003FAA0) { osAiSetFrequency_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_8003FBC0) { osAiSetNextBuffer_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_8003FA90) { osAiGetLength_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80052930) { osViSetMode_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80052AF0) { osViSwapBuffer_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80052980) { osViSetSpecialFeatures_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80052E50) { osViBlack_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_800523D0) { vi_stub_800523D0_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_8003F9C0) { osPiStartDma_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_8003EFB0) { osEPiRawStartDma_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80048CE0) { osInvalDCache_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80048D90) { osInvalICache_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80048E10) { cache_stub_80048E10_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_8003C3B0) { osWritebackDCache_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_8003C450) { noop_8003C450_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_8003EE50) { init_stub_8003EE50_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_8003EEC0) { init_stub_8003EEC0_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80056BD0) { tail_stub_80056BD0_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80056FD0) { zero_stub_80056FD0_vesk(rdram, ctx); }

// The Controller Pak file system, kept by the port in pak images.
VESK_HOST_FUNC(func_80054D30) { osPfsInitPak_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80054B20) { osPfsFreeBlocks_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80053CA0) { osPfsAllocateFile_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_800540D0) { osPfsDeleteFile_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_800542F0) { osPfsReadWriteFile_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_80054730) { osPfsFileState_vesk(rdram, ctx); }
VESK_HOST_FUNC(func_800548D0) { osPfsFindFile_vesk(rdram, ctx); }
