// Console OS internals the game carries but nothing calls: the runtime and
// the port replace the public routines that used them. Each keeps its console
// address with a body that does nothing; the serial busy test, which reads a
// register the console memory lacks, gives 0.
#include "translated_functions.h"

// Debug-port thread body: blocks forever on queues nothing fills.
VESK_FUNC(func_8003C61C) {}
// Serial read request for all channels.
VESK_FUNC(func_80049084) {}
// Event-message delivery.
VESK_FUNC(func_8004D684) {}
// Debug-port send: polls a port that never answers.
VESK_FUNC(func_8004DA60) {}
// Debug-port buffer set-up.
VESK_FUNC(func_8004DD20) {}
// Debug-port write: blocks on a queue nothing fills.
VESK_FUNC(func_8004DDA0) {}
// Debug-port read loop.
VESK_FUNC(func_8004E31C) {}
// Serial-access queue start-up.
VESK_FUNC(func_80051750) {}
// OS word getter.
VESK_FUNC(func_80051D50) {}
// Timer-list insertion, entered inside its loop.
VESK_FUNC(func_80052270) {}
// Video-interface manager loop: never returns.
VESK_FUNC(func_80052570) {}
// Clear memory.
VESK_FUNC(func_80052820) {}
// Current video state getter.
VESK_FUNC(func_800528C0) {}
// Controller Pak file pages: allocate.
VESK_FUNC(func_80053FAC) {}
// Controller Pak file pages: free a chain.
VESK_FUNC(func_8005427C) {}
// Controller Pak file-system check.
VESK_FUNC(func_80055190) {}
// Serial status query for one channel.
VESK_FUNC(func_80055870) {}
// Serial status query for all channels.
VESK_FUNC(func_80055B0C) {}
// Serial status replies.
VESK_FUNC(func_80055BB0) {}
// Byte sum.
VESK_FUNC(func_80055CE0) {}
// Controller Pak identity checksums.
VESK_FUNC(func_80055D14) {}
// Controller Pak identity repair.
VESK_FUNC(func_80055D58) {}
// PI-domain records from the PI registers.
VESK_FUNC(func_80056F0C) {}
// Serial busy test: the serial status register reads as 0, so never busy.
VESK_FUNC(func_80057030) { ret_u32(ctx, 0); }
