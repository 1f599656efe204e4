#pragma once
// The serial link's pak operations under the accessory-pak routines. The port
// stands in for them (every block transfer fails, the status check answers 1);
// each is an entry of its own so that a fake pak can take its place.

#include <cstdint>

#include "vesk/cpu_context.h"

extern "C" {
// a0 queue, a1 channel, a2 block number, a3 32-byte buffer, sp+16 flag (0).
void accessory_pak_write_block(uint8_t* rdram, CpuContext* ctx);
// a0 queue, a1 channel, a2 block number, a3 32-byte buffer.
void accessory_pak_read_block(uint8_t* rdram, CpuContext* ctx);
// a0 queue, a1 channel.
void accessory_pak_status(uint8_t* rdram, CpuContext* ctx);
}

// The handle fields these routines touch.
struct PakHandle {
    static constexpr uint32_t status = 0x00;        // u32: 0 when a probe starts, 16 after one
    static constexpr uint32_t queue = 0x04;         // u32 serial-link queue
    static constexpr uint32_t channel = 0x08;       // s32 controller 0 to 3
    static constexpr uint32_t cart_kind = 0x4C;     // u32
    static constexpr uint32_t cart_ram_size = 0x50; // u32
    static constexpr uint32_t bank = 0x64;          // u8 current bank
    static constexpr uint32_t probe_mark = 0x65;    // u8 0x84 after a probe
};
