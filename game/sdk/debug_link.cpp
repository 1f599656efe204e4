// The debug link: the target side of a development host connection over the
// cartridge bus. Nothing in the game starts it and its mailbox lies outside the
// console memory, so every entry keeps its console address with a body that
// does nothing; the bus reads with a result give 0.
#include "translated_functions.h"

// Mask interrupts.
VESK_FUNC(func_8003C740) {}
// Restore the interrupt bit.
VESK_FUNC(func_8003C774) {}
// Bus word write after the peripheral wait.
VESK_FUNC(func_8003C7A0) {}
// Bus word read after the peripheral wait: the link area is not mapped, so it reads 0.
VESK_FUNC(func_8003C7D4) { ret_u32(ctx, 0); }
// Busy delay.
VESK_FUNC(func_8003C80C) {}
// Rebuild the translated regions of the region table.
VESK_FUNC(func_8003C840) {}
// Bus byte read: reads 0.
VESK_FUNC(func_8003C990) { ret_u32(ctx, 0); }
// Bus byte read: reads 0.
VESK_FUNC(func_8003C9CC) { ret_u32(ctx, 0); }
// Bus to RAM copy.
VESK_FUNC(func_8003CA08) {}
// Bus to RAM copy with DMA blocks.
VESK_FUNC(func_8003CAE0) {}
// RAM byte store by read-modify-write.
VESK_FUNC(func_8003CC58) {}
// Bus to RAM copy with word-only byte stores.
VESK_FUNC(func_8003CC94) {}
// Bus byte write.
VESK_FUNC(func_8003CDA4) {}
// Bus byte write.
VESK_FUNC(func_8003CE18) {}
// RAM to bus copy.
VESK_FUNC(func_8003CE8C) {}
// RAM to bus copy with DMA blocks.
VESK_FUNC(func_8003CF74) {}
// Bus fill.
VESK_FUNC(func_8003D104) {}
// Bus to bus copy.
VESK_FUNC(func_8003D1CC) {}
// Monitor memory service.
VESK_FUNC(func_8003D23C) {}
// Monitor block copy into the cartridge image.
VESK_FUNC(func_8003D458) {}
// Monitor start-up.
VESK_FUNC(func_8003D554) {}
// Monitor command loop.
VESK_FUNC(func_8003D6B4) {}
// Monitor command loop: entry at a poll point.
VESK_FUNC(func_8003D708) {}
// Monitor command loop: entry at a poll point.
VESK_FUNC(func_8003D760) {}
// Monitor command 17 (resume).
VESK_FUNC(func_8003D7C4) {}
// Monitor command loop: entry after a command.
VESK_FUNC(func_8003D7CC) {}
// Monitor command 19.
VESK_FUNC(func_8003D7F4) {}
// Monitor command 20.
VESK_FUNC(func_8003D800) {}
// Monitor command 21.
VESK_FUNC(func_8003D80C) {}
// Monitor command loop: entry after a command.
VESK_FUNC(func_8003D814) {}
// Monitor command loop: entry after a command.
VESK_FUNC(func_8003D838) {}
// Monitor command loop: entry after a command.
VESK_FUNC(func_8003D848) {}
// Monitor command loop: entry after a command.
VESK_FUNC(func_8003D858) {}
// Monitor command loop: acknowledgement.
VESK_FUNC(func_8003D860) {}
// String length.
VESK_FUNC(func_8003D8E4) {}
// Link start-up.
VESK_FUNC(func_8003D904) {}
// Synchronous request.
VESK_FUNC(func_8003D9EC) {}
// Link thread.
VESK_FUNC(func_8003DAA0) {}
// Open request, synchronous.
VESK_FUNC(func_8003DC54) {}
// Open request, threaded.
VESK_FUNC(func_8003DCA8) {}
// String request 0x202.
VESK_FUNC(func_8003DD28) {}
// String request 0x303.
VESK_FUNC(func_8003DE40) {}
// Request 0x404.
VESK_FUNC(func_8003DF58) {}
// Data from the host, request 0x505.
VESK_FUNC(func_8003E038) {}
// Data to the host, request 0x606.
VESK_FUNC(func_8003E1B4) {}
// Request 0x707.
VESK_FUNC(func_8003E32C) {}
