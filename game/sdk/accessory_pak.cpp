// Accessory-pak access over the controller's serial link: probe, mode block,
// bank select, status, cartridge transfers through the 16 KB window and the
// cartridge header check.
#include "sdk/accessory_pak.h"

#include "controller_pak.h"
#include "main/os_calls.h"
#include "translated_functions.h"

VESK_GAME_FN void accessory_pak_write_block(uint8_t* rdram, CpuContext* ctx) { vd::pak_stub_fail(rdram, ctx); }
VESK_GAME_FN void accessory_pak_read_block(uint8_t* rdram, CpuContext* ctx) { vd::pak_stub_fail(rdram, ctx); }
VESK_GAME_FN void accessory_pak_status(uint8_t* rdram, CpuContext* ctx) { vd::pak_stub_ok(rdram, ctx); }

namespace {

constexpr uint32_t probe_block = 0x400, bank_block = 0x500, mode_block = 0x580;
constexpr uint32_t window_block = 0x600, window_end = 0x800;
constexpr uint32_t wait_queue = 0x8010FD68, wait_slot = 0x8010FD40, wait_timer = 0x8010FD48;
constexpr uint32_t header_logo = 0x8006C8B0, kind_table = 0x8006C8E0;
constexpr int32_t no_answer = 2;

// Frame with a 32-byte block buffer.
constexpr uint32_t frame_size = 0x48, buffer_at = 0x20;

uint32_t queue_of(uint8_t* rdram, uint32_t h) { return ld_u32(rdram, h + PakHandle::queue); }
uint32_t channel_of(uint8_t* rdram, uint32_t h) { return ld_u32(rdram, h + PakHandle::channel); }

void fill(uint8_t* rdram, uint32_t buf, uint8_t v) {
    for (uint32_t i = 0; i < 32; ++i) st_u8(rdram, buf + i, v);
}

int32_t write_block(uint8_t* rdram, CpuContext* ctx, uint32_t q, uint32_t ch, uint32_t block, uint32_t buf) {
    return call_s32(rdram, ctx, accessory_pak_write_block, {q, ch, block, buf, 0u});
}
int32_t read_block(uint8_t* rdram, CpuContext* ctx, uint32_t q, uint32_t ch, uint32_t block, uint32_t buf) {
    return call_s32(rdram, ctx, accessory_pak_read_block, {q, ch, block, buf});
}

int32_t no_answer_is_4(int32_t r) { return r == no_answer ? 4 : r; }

// Blocks the thread for a one-shot timer on the wait queue.
void wait_ticks(uint8_t* rdram, CpuContext* ctx, uint64_t ticks) {
    game_os::set_timer(rdram, ctx, wait_timer, ticks, 0, wait_queue, wait_slot);
    game_os::recv_mesg(rdram, ctx, wait_queue, nullptr, game_os::block);
}

} // namespace

// Probe: a0 queue, a1 handle, a2 channel.
VESK_FUNC(func_80052EB0) {
    const uint32_t q = reg_u32(ctx, a0), h = reg_u32(ctx, a1), ch = reg_u32(ctx, a2);
    StackFrame frame(ctx, frame_size);
    const uint32_t buf = frame.at(buffer_at);
    st_u32(rdram, h + PakHandle::status, 0);
    fill(rdram, buf, 0xFE);
    int32_t r = write_block(rdram, ctx, q, ch, probe_block, buf);
    if (r == no_answer) r = write_block(rdram, ctx, q, ch, probe_block, buf);
    if (r != 0) return ret_s32(ctx, r);
    r = read_block(rdram, ctx, q, ch, probe_block, buf);
    if (r != 0) return ret_s32(ctx, no_answer_is_4(r));
    if (ld_u8(rdram, buf + 31) == 0xFE) return ret_s32(ctx, 11);
    fill(rdram, buf, 0x84);
    r = write_block(rdram, ctx, q, ch, probe_block, buf);
    if (r != 0) return ret_s32(ctx, no_answer_is_4(r));
    r = read_block(rdram, ctx, q, ch, probe_block, buf);
    if (r != 0) return ret_s32(ctx, no_answer_is_4(r));
    if (ld_u8(rdram, buf + 31) != 0x84) return ret_s32(ctx, 11);
    r = call_s32(rdram, ctx, accessory_pak_status, {q, ch});
    if (r != 0) return ret_s32(ctx, r);
    game_os::create_mesg_queue(rdram, ctx, wait_queue, wait_slot, 1);
    wait_ticks(rdram, ctx, 9000000);
    st_u32(rdram, h + PakHandle::status, 16);
    st_u8(rdram, h + PakHandle::probe_mark, 0x84);
    st_u8(rdram, h + PakHandle::bank, 0xFF);
    st_u32(rdram, h + PakHandle::queue, q);
    st_u32(rdram, h + PakHandle::channel, ch);
    st_u32(rdram, h + PakHandle::cart_kind, 0xFF);
    st_u32(rdram, h + PakHandle::cart_ram_size, 0xFF);
    ret_s32(ctx, 0);
}

// Write the mode block: a0 handle, a1 mode.
VESK_FUNC(func_800530B0) {
    const uint32_t h = reg_u32(ctx, a0), mode = reg_u32(ctx, a1);
    StackFrame frame(ctx, frame_size);
    const uint32_t buf = frame.at(buffer_at);
    fill(rdram, buf, static_cast<uint8_t>(mode));
    int32_t r = write_block(rdram, ctx, queue_of(rdram, h), channel_of(rdram, h), mode_block, buf);
    if (r == no_answer) {
        r = call_s32(rdram, ctx, func_80052EB0, {queue_of(rdram, h), h, channel_of(rdram, h)});
        if (r == 0)
            r = no_answer_is_4(write_block(rdram, ctx, queue_of(rdram, h), channel_of(rdram, h), mode_block, buf));
    }
    if (mode != 0) wait_ticks(rdram, ctx, 5625000);
    ret_s32(ctx, r);
}

// Select bank: a0 handle, a1 bank.
VESK_FUNC(func_80053760) {
    const uint32_t h = reg_u32(ctx, a0);
    const uint8_t bank = static_cast<uint8_t>(reg_u32(ctx, a1));
    if (bank >= 3) return ret_s32(ctx, 5);
    StackFrame frame(ctx, frame_size);
    const uint32_t buf = frame.at(buffer_at);
    fill(rdram, buf, bank);
    int32_t r = write_block(rdram, ctx, queue_of(rdram, h), channel_of(rdram, h), bank_block, buf);
    if (r == no_answer) {
        r = call_s32(rdram, ctx, func_80052EB0, {queue_of(rdram, h), h, channel_of(rdram, h)});
        if (r != 0) return ret_s32(ctx, r);
        r = no_answer_is_4(write_block(rdram, ctx, queue_of(rdram, h), channel_of(rdram, h), bank_block, buf));
    }
    if (r == 0) st_u8(rdram, h + PakHandle::bank, bank);
    ret_s32(ctx, r);
}

// Read status: a0 handle, a1 address of the status byte.
VESK_FUNC(func_80053470) {
    const uint32_t h = reg_u32(ctx, a0), out = reg_u32(ctx, a1);
    StackFrame frame(ctx, frame_size);
    const uint32_t buf = frame.at(buffer_at);
    int32_t r = read_block(rdram, ctx, queue_of(rdram, h), channel_of(rdram, h), probe_block, buf);
    if (r == no_answer || ld_u8(rdram, buf + 31) != 0x84) {
        r = call_s32(rdram, ctx, func_80052EB0, {queue_of(rdram, h), h, channel_of(rdram, h)});
        if (r != 0) return ret_s32(ctx, r);
    }
    r = read_block(rdram, ctx, queue_of(rdram, h), channel_of(rdram, h), mode_block, buf);
    if (r != 0) return ret_s32(ctx, no_answer_is_4(r));
    r = call_s32(rdram, ctx, accessory_pak_status, {queue_of(rdram, h), channel_of(rdram, h)});
    if (r != 0) return ret_s32(ctx, r);
    uint8_t any = 0;
    for (uint32_t i = 0; i < 32; ++i) any |= ld_u8(rdram, buf + i);
    const uint8_t status = static_cast<uint8_t>((any & 0x44) | ld_u8(rdram, buf + 31));
    st_u8(rdram, out, status);
    if (!(status & 0x80)) return ret_s32(ctx, 12);
    ret_s32(ctx, (status & 0x40) ? 13 : 0);
}

// Cartridge transfer: a0 handle, a1 mode (1 write), a2 cartridge address, a3 buffer, sp+16 byte count.
VESK_FUNC(func_80053590) {
    const uint32_t h = reg_u32(ctx, a0), mode = reg_u32(ctx, a1);
    const uint32_t address = reg_u32(ctx, a2) & 0xFFFF;
    uint32_t buffer = reg_u32(ctx, a3);
    const uint32_t bytes = arg_u32(rdram, ctx, 4) & 0xFFFF;
    uint32_t bank = address / 0x4000;
    if (bank != ld_u8(rdram, h + PakHandle::bank)) {
        int32_t r = call_s32(rdram, ctx, func_80053760, {h, bank});
        if (r != 0) return ret_s32(ctx, r);
    }
    uint32_t block = window_block + ((address / 32) & 0x1FF);
    int32_t r = 0;
    for (uint32_t left = bytes / 32; left > 0; --left) {
        r = mode == 1 ? write_block(rdram, ctx, queue_of(rdram, h), channel_of(rdram, h), block, buffer)
                      : read_block(rdram, ctx, queue_of(rdram, h), channel_of(rdram, h), block, buffer);
        if (r != 0) break;
        buffer += 32;
        if (++block == window_end && left > 1) {
            r = call_s32(rdram, ctx, func_80053760, {h, ++bank});
            if (r != 0) break;
            block = window_block;
        }
    }
    ret_s32(ctx, no_answer_is_4(r));
}

// Initialise and check the cartridge: a0 handle, a1 80-byte header buffer, a2 status byte address.
VESK_FUNC(func_800531D0) {
    const uint32_t h = reg_u32(ctx, a0), header = reg_u32(ctx, a1), status = reg_u32(ctx, a2);
    StackFrame frame(ctx, 0x80);
    const uint32_t cart = frame.at(0x18); // cartridge bytes 0x100 to 0x15F
    int32_t r = call_s32(rdram, ctx, func_80053470, {h, status});
    if (r == 13) {
        r = call_s32(rdram, ctx, func_80053470, {h, status});
        if (r == 13) return ret_s32(ctx, 4);
    }
    if (r != 0) return ret_s32(ctx, r);
    if (!(ld_u8(rdram, status) & 0x01)) {
        r = call_s32(rdram, ctx, func_800530B0, {h, 1u});
        if (r != 0) return ret_s32(ctx, r);
    }
    r = call_s32(rdram, ctx, func_80053590, {h, 0u, 0x100u, cart, 0x60u});
    if (r != 0) return ret_s32(ctx, r);
    r = call_s32(rdram, ctx, func_80053470, {h, status});
    if (r == 13) return ret_s32(ctx, 4);
    if (r != 0) return ret_s32(ctx, r);
    if (!(ld_u8(rdram, status) & 0x08)) return ret_s32(ctx, 4);
    if (call_s32(rdram, ctx, func_80053360, {cart + 0x04, header_logo, 48u}) != 0) return ret_s32(ctx, 4);
    uint8_t sum = 0;
    for (uint32_t i = 0x34; i <= 0x4D; ++i) sum = static_cast<uint8_t>(sum + ld_u8(rdram, cart + i));
    if (sum != 231) return ret_s32(ctx, 4);
    call(rdram, ctx, func_80051230, {cart, header, 80u});
    const uint8_t kind = ld_u8(rdram, cart + 0x47);
    if (kind < 20) st_u32(rdram, h + PakHandle::cart_kind, ld_u8(rdram, kind_table + kind));
    st_u32(rdram, h + PakHandle::cart_ram_size, ld_u8(rdram, cart + 0x49));
    ret_s32(ctx, 0);
}

// Compare memory: a0, a1, a2 bytes; 1 at the first difference. Word steps
// where alignment allows.
VESK_FUNC(func_80053360) {
    uint32_t p = reg_u32(ctx, a0), q = reg_u32(ctx, a1), n = reg_u32(ctx, a2);
    auto differ = [&](uint32_t k) {
        for (uint32_t i = 0; i < k; ++i)
            if (ld_u8(rdram, p + i) != ld_u8(rdram, q + i)) return true;
        return false;
    };
    if (n >= 16) {
        uint32_t head = (4 - (p & 3)) & 3;
        if (differ(head)) return ret_s32(ctx, 1);
        p += head, q += head, n -= head;
        const uint32_t words = n / 4;
        for (uint32_t i = 0; i < words; ++i, p += 4, q += 4, n -= 4) {
            // The second area may sit off word alignment: its word is built from two.
            uint32_t w;
            if ((q & 3) == 0) {
                w = ld_u32(rdram, q);
            } else {
                const uint32_t s = 8 * (q & 3), base = q & ~3u;
                w = (ld_u32(rdram, base) << s) | (ld_u32(rdram, base + 4) >> (32 - s));
            }
            if (ld_u32(rdram, p) != w) return ret_s32(ctx, 1);
        }
    }
    ret_s32(ctx, differ(n) ? 1 : 0);
}

// Move memory: a0 source, a1 destination, a2 bytes; overlap safe; v0 = a1.
VESK_FUNC(func_80051230) {
    const uint32_t src = reg_u32(ctx, a0), dst = reg_u32(ctx, a1), n = reg_u32(ctx, a2);
    if (src != dst && n != 0) {
        const bool upward = dst < src || dst >= src + n;
        const bool aligned = n >= 16 && (src & 3) == (dst & 3);
        if (upward) {
            uint32_t i = 0;
            if (aligned) {
                for (; ((src + i) & 3) != 0; ++i) st_u8(rdram, dst + i, ld_u8(rdram, src + i));
                for (; i + 4 <= n; i += 4) st_u32(rdram, dst + i, ld_u32(rdram, src + i));
            }
            for (; i < n; ++i) st_u8(rdram, dst + i, ld_u8(rdram, src + i));
        } else {
            uint32_t i = n;
            if (aligned) {
                for (; ((src + i) & 3) != 0; --i) st_u8(rdram, dst + i - 1, ld_u8(rdram, src + i - 1));
                for (; i >= 4; i -= 4) st_u32(rdram, dst + i - 4, ld_u32(rdram, src + i - 4));
            }
            for (; i > 0; --i) st_u8(rdram, dst + i - 1, ld_u8(rdram, src + i - 1));
        }
    }
    ret_u32(ctx, dst);
}
