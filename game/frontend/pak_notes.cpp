// Controller Pak primitives of the front end: pad polling switched off around
// pak access and back on for the prompts.
#include "console_strings.h"
#include "frontend/pak_data.h"
#include "records/engine.h"
#include "translated_functions.h"

namespace pak {

void polling_pause(uint8_t* rdram, CpuContext* ctx) {
    if (ld_s32(rdram, polling) == 0) return;
    call(rdram, ctx, ovl0_func_801264FC, {20u});
    st_u8(rdram, FrameState::at + FrameState::halt, 1);
    st_u8(rdram, FrameState::at + FrameState::read_request, 0);
    call(rdram, ctx, ovl0_func_801264FC, {20u});
    st_s32(rdram, polling, 0);
}

void polling_resume(uint8_t* rdram, CpuContext* ctx) {
    if (ld_s32(rdram, polling) != 0) return;
    call(rdram, ctx, ovl0_func_801264FC, {20u});
    st_u8(rdram, FrameState::at + FrameState::halt, 0);
    st_u8(rdram, FrameState::at + FrameState::read_request, 0xFF);
    call(rdram, ctx, ovl0_func_801264FC, {20u});
    st_s32(rdram, polling, 1);
}

} // namespace pak

// Pause pad polling before the pak is touched; a read under way finishes first.
VESK_FUNC(ovl0_func_80124484) { pak::polling_pause(rdram, ctx); }

// Resume pad polling: the pads are read on every retrace again.
VESK_FUNC(ovl0_func_8012442C) { pak::polling_resume(rdram, ctx); }

namespace {

using namespace pak;

void wait(uint8_t* rdram, CpuContext* ctx, uint32_t n) { call(rdram, ctx, ovl0_func_801264FC, {n}); }

void copy_bytes(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) st_u8(rdram, to + k, ld_u8(rdram, from + k));
}

uint8_t pak_to_ascii(uint8_t c) {
    static constexpr char punctuation[] = {0x21, 0x22, 0x23, 0x27, 0x2A, 0x2B, 0x2C,
                                           0x2D, 0x2E, 0x2F, 0x3A, 0x3D, 0x3F, 0x40};
    if (c == 0x00 || c == 0x0F) return ' ';
    if (c >= 0x10 && c <= 0x19) return static_cast<uint8_t>('0' + (c - 0x10));
    if (c >= 0x1A && c <= 0x33) return static_cast<uint8_t>('A' + (c - 0x1A));
    if (c >= 0x34 && c <= 0x41) return static_cast<uint8_t>(punctuation[c - 0x34]);
    return 0x2A;
}

int32_t read_write(uint8_t* rdram, CpuContext* ctx, uint32_t file, uint32_t flag, uint32_t buffer) {
    return call_s32(rdram, ctx, func_800542F0, {handle, file, flag, 0u, 0x100u, buffer});
}

} // namespace

// The directory's names and extensions as display text; empty for free slots.
VESK_FUNC(ovl0_func_80120828) {
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t e = entry(i);
        if (ld_s32(rdram, e + st_result) != 0) {
            st_u8(rdram, name_text + 17 * i, 0);
            st_u8(rdram, ext_text + 5 * i, 0);
            continue;
        }
        copy_bytes(rdram, raw_name + 17 * i, e + st_name, 16);
        st_u8(rdram, raw_name + 17 * i + 16, 0);
        call(rdram, ctx, ovl0_func_80120B70, {16u, raw_name + 17 * i, name_text + 17 * i});
        copy_bytes(rdram, raw_ext + 5 * i, e + st_ext, 4);
        st_u8(rdram, raw_ext + 5 * i + 4, 0);
        call(rdram, ctx, ovl0_func_80120B70, {4u, raw_ext + 5 * i, ext_text + 5 * i});
        st_u8(rdram, ext_text + 5 * i + 4, 0);
    }
}

// a0 pak characters of a1 as ASCII at a2, NUL-terminated.
VESK_FUNC(ovl0_func_80120B70) {
    const int32_t n = reg_s32(ctx, a0);
    const uint32_t from = reg_u32(ctx, a1), to = reg_u32(ctx, a2);
    // The counter is a byte: a longer count would never end, so it stops at 255.
    const uint32_t count = n < 1 ? 0 : n > 255 ? 255 : static_cast<uint32_t>(n);
    for (uint32_t k = 0; k < count; ++k) st_u8(rdram, to + k, pak_to_ascii(ld_u8(rdram, from + k)));
    st_u8(rdram, to + count, 0);
}

// ASCII a0 as 16 pak characters at a1: letters only, padded along the alphabet.
VESK_FUNC(ovl0_func_801247AC) {
    uint32_t from = reg_u32(ctx, a0);
    const uint32_t to = reg_u32(ctx, a1);
    uint32_t n = 0;
    for (uint8_t c; n < 16 && (c = string_byte(rdram, from)) != 0; ++from)
        if (c >= 'A' && c <= 'Z') st_u8(rdram, to + n++, static_cast<uint8_t>(c - 0x27));
    for (; n < 16; ++n) st_u8(rdram, to + n, static_cast<uint8_t>(0x1A + n));
    ret_s32(ctx, 0x2A);
}

// Find the game's note: 1 and its number stored, or 0.
VESK_FUNC(ovl0_func_80124708) {
    call(rdram, ctx, ovl0_func_801203DC, {});
    call(rdram, ctx, ovl0_func_80120828, {});
    for (uint32_t i = 0; i < 16; ++i)
        if (call_s32(rdram, ctx, func_80057220, {name_text + 17 * i, save_name, 15u}) == 0) {
            st_s32(rdram, file_number, static_cast<int32_t>(i));
            ret_s32(ctx, 1);
            return;
        }
    ret_s32(ctx, 0);
}

// Reset to a new game and create the game's note: the allocation's result.
VESK_FUNC(ovl0_func_80120718) {
    polling_pause(rdram, ctx);
    call(rdram, ctx, ovl0_func_80120E1C, {});
    StackFrame frame(ctx, 0x28);
    const uint32_t number = frame.at(0x20);
    st_s32(rdram, number, -1);
    const int32_t r = call_s32(rdram, ctx, func_80053CA0,
                               {handle, 0x3751u, 0x4E4B5745u, game_name, game_ext, 0x100u, number});
    st_s32(rdram, file_number, r == 0 ? ld_s32(rdram, number) : -1);
    wait(rdram, ctx, 10);
    polling_resume(rdram, ctx);
    ret_s32(ctx, r);
}

// Read the selected note; it becomes the save record only with the tag and format 3.
VESK_FUNC(ovl0_func_801209C8) {
    polling_pause(rdram, ctx);
    const uint32_t e = entry(ld_u32(rdram, file_number));
    const uint32_t company = ld_u16(rdram, e + st_company), game = ld_u32(rdram, e + st_game_code);
    wait(rdram, ctx, 10);
    StackFrame frame(ctx, 0x28);
    const uint32_t number = frame.at(0x20);
    st_s32(rdram, number, -1); // a failed lookup leaves a number the pak refuses
    call(rdram, ctx, func_800548D0, {handle, company, game, game_name, game_ext, number});
    wait(rdram, ctx, 10);
    const int32_t r = read_write(rdram, ctx, ld_u32(rdram, number), 0, read_buffer);
    if (ld_u8(rdram, read_buffer + 9) == 3 &&
        call_s32(rdram, ctx, func_80057220, {read_buffer + 4, save_magic, 4u}) == 0)
        for (uint32_t k = 0; k < 256; k += 4) st_u32(rdram, save_record + k, ld_u32(rdram, read_buffer + k));
    polling_resume(rdram, ctx);
    ret_s32(ctx, r);
}

// Write the save record to the selected note: 0 when written, else the pak's
// error (2 when the pak was changed). The callers keep their prompt open on
// any error, so a save that did not happen is never taken for one that did.
VESK_FUNC(ovl0_func_80120CC4) {
    wait(rdram, ctx, 10);
    polling_pause(rdram, ctx);
    StackFrame frame(ctx, 0x128);
    const uint32_t scratch = frame.at(0x20);
    const uint32_t file = ld_u32(rdram, file_number);
    int32_t r = read_write(rdram, ctx, file, 0, scratch);
    if (r == 0) r = read_write(rdram, ctx, file, 1, save_record);
    polling_resume(rdram, ctx);
    ret_s32(ctx, r);
}

// Delete note a0, then read the directory again.
VESK_FUNC(ovl0_func_8012060C) {
    const uint32_t i = reg_u32(ctx, a0);
    polling_pause(rdram, ctx);
    const uint32_t e = entry(i);
    call(rdram, ctx, func_800540D0,
         {handle, uint32_t{ld_u16(rdram, e + st_company)}, ld_u32(rdram, e + st_game_code), raw_name + 17 * i,
          raw_ext + 5 * i});
    wait(rdram, ctx, 10);
    call(rdram, ctx, ovl0_func_801203DC, {});
    call(rdram, ctx, ovl0_func_80120828, {});
    polling_resume(rdram, ctx);
}

namespace {

// The probe's loop; `first` stands for the probe result of the first pass
// when the loop is entered at one of its cases (0: probe from the start).
void probe_loop(uint8_t* rdram, CpuContext* ctx, int32_t first) {
    StackFrame frame(ctx, 0x40);
    const uint32_t header = frame.at(0x18), status = frame.at(0x38);
    int32_t r;
    do {
        r = first != 0 ? first : call_s32(rdram, ctx, func_80054D30, {si_queue, handle, 0u});
        first = 0;
        switch (r) {
        case 1: case 4: wait(rdram, ctx, 10); break;
        case 2: st_s32(rdram, new_pack, 1); break;
        case 11:
            call(rdram, ctx, func_80053964, {si_queue, handle, 0u});
            if (ld_u8(rdram, rumble_flag) == 1 && call_s32(rdram, ctx, func_80053820, {handle, 1u}) == 0 &&
                call_s32(rdram, ctx, func_80053820, {handle, 0u}) == 0) {
                st_s32(rdram, kind, 2);
                wait(rdram, ctx, 10);
            } else if (call_s32(rdram, ctx, func_80052EB0, {si_queue, handle, 0u}) == 0 &&
                       call_s32(rdram, ctx, func_800531D0, {handle, header, status}) == 0) {
                call(rdram, ctx, func_800530B0, {handle, 0u});
                st_s32(rdram, kind, 3);
            }
            break;
        default: break;
        }
        const int32_t k = ld_s32(rdram, kind);
        if (k != 2 && k != 3) {
            st_s32(rdram, kind, r == 0 ? 1 : 0);
            wait(rdram, ctx, 10);
        }
    } while (r == 2);
}

} // namespace

// Probe controller 1's accessory and set the pak kind.
VESK_FUNC(ovl0_func_80123BCC) {
    polling_pause(rdram, ctx);
    st_s32(rdram, kind, 0);
    if (ld_u8(rdram, cont_status + 2) == 1 && ld_u8(rdram, cont_status + 3) == 0) {
        probe_loop(rdram, ctx, 0);
    }
    polling_resume(rdram, ctx);
}

// Entries into the probe's loop at its new-pack and other-device cases; the
// probe's caller has paused polling, the loop's end resumes it.
VESK_FUNC(ovl0_func_80123CB0) {
    probe_loop(rdram, ctx, 2);
    polling_resume(rdram, ctx);
}

VESK_FUNC(ovl0_func_80123CB8) {
    probe_loop(rdram, ctx, 11);
    polling_resume(rdram, ctx);
}

// Wait 10 ticks.
VESK_FUNC(ovl0_func_8012478C) {
    wait(rdram, ctx, 10);
    ret_s32(ctx, 0);
}
