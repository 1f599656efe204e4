// Controller 1's accessory: what is plugged in, the pak's directory, the
// game's save file, the manager's control loop and the start-up check.
#include "controller_pak.h"
#include "frontend/pak_data.h"
#include "records/display.h"
#include "translated_functions.h"

using namespace pak;

namespace {

void wait(uint8_t* rdram, CpuContext* ctx, uint32_t n) { call(rdram, ctx, ovl0_func_801264FC, {n}); }

int32_t init_pak(uint8_t* rdram, CpuContext* ctx) {
    return call_s32(rdram, ctx, func_80054D30, {si_queue, handle, 0u});
}

int32_t accessory_check(uint8_t* rdram, CpuContext* ctx) {
    return call_s32(rdram, ctx, vd::pak_accessory_check, {handle});
}

void full_clip(uint8_t* rdram, CpuContext* ctx) { call(rdram, ctx, ovl0_func_8012B4FC, {0u, 0u, 319u, 239u}); }

void set_cancel(uint8_t* rdram) { st_u8(rdram, cancel, 1); }

// The three-choice box between polling switches.
int32_t ask_three(uint8_t* rdram, CpuContext* ctx) {
    wait(rdram, ctx, 10);
    polling_resume(rdram, ctx);
    const int32_t code = call_s32(rdram, ctx, ovl0_func_801221BC, {});
    polling_pause(rdram, ctx);
    return code;
}

// A Controller Pak slot that answered "wrong device": motor, other pak, or ask.
void device_branch(uint8_t* rdram, CpuContext* ctx) {
    call(rdram, ctx, func_80053964, {si_queue, handle, 0u});
    if (ld_u8(rdram, rumble_flag) == 1 && call_s32(rdram, ctx, func_80053820, {handle, 1u}) == 0 &&
        call_s32(rdram, ctx, func_80053820, {handle, 0u}) == 0) {
        st_s32(rdram, kind, 2);
        return;
    }
    int32_t c = call_s32(rdram, ctx, func_80052EB0, {si_queue, handle, 0u});
    if (c != 11) {
        call(rdram, ctx, func_800530B0, {handle, 0u});
        st_s32(rdram, kind, 3);
        return;
    }
    for (;;) {
        const int32_t code = ask_three(rdram, ctx);
        if (code == 2) set_cancel(rdram);
        if (code != 3) return;
        c = accessory_check(rdram, ctx);
        wait(rdram, ctx, 10);
        polling_resume(rdram, ctx);
        wait(rdram, ctx, 10);
        call(rdram, ctx, c != 0 ? ovl0_func_801244D8 : ovl0_func_801245F0, {});
        polling_pause(rdram, ctx);
        if (c == 0 || c == 2 || c == 5) return;
    }
}

} // namespace

// Identify controller 1's accessory: sets the pak kind and the go-on flag.
VESK_FUNC(ovl0_func_8011FCE8) {
    polling_pause(rdram, ctx);
    st_s32(rdram, kind, 0);
    st_u8(rdram, cancel, 0);
    if (ld_u8(rdram, cont_status + 2) == 1 && ld_u8(rdram, cont_status + 3) == 0) {
        for (;;) {
            int32_t r = init_pak(rdram, ctx);
            switch (r) {
            case 1:
                if (call_s32(rdram, ctx, ovl0_func_801223BC, {}) == 2) set_cancel(rdram);
                break;
            case 2: st_s32(rdram, new_pack, 1); break;
            case 10: {
                const int32_t code = ask_three(rdram, ctx);
                if (code == 2) {
                    set_cancel(rdram);
                } else if (code == 3) {
                    int32_t c = accessory_check(rdram, ctx);
                    wait(rdram, ctx, 10);
                    while (c == 2) {
                        r = init_pak(rdram, ctx);
                        c = accessory_check(rdram, ctx);
                    }
                    polling_resume(rdram, ctx);
                    call(rdram, ctx, c == 0 || c == 5 ? ovl0_func_801245F0 : ovl0_func_801244D8, {});
                    polling_pause(rdram, ctx);
                }
                break;
            }
            case 11: device_branch(rdram, ctx); break;
            default: break;
            }
            const int32_t k = ld_s32(rdram, kind);
            if (k != 2 && k != 3) {
                st_s32(rdram, kind, r == 0 ? 1 : 0);
                wait(rdram, ctx, 10);
            }
            const int32_t now = ld_s32(rdram, kind);
            if (r == 0 || now == 2 || now == 3 || ld_u8(rdram, cancel) != 0) break;
        }
    }
    polling_resume(rdram, ctx);
}

// Read the pak's directory, label and counts: 1 read, 0 no Controller Pak.
VESK_FUNC(ovl0_func_801203DC) {
    polling_pause(rdram, ctx);
    if (ld_s32(rdram, kind) != 1) {
        polling_resume(rdram, ctx);
        ret_s32(ctx, 0);
        return;
    }
    for (bool again = true; again;) {
        again = false;
        for (uint32_t i = 0; i < 16; ++i) {
            const int32_t r = call_s32(rdram, ctx, func_80054730, {handle, i, entry(i)});
            st_s32(rdram, entry(i) + st_result, r);
            if (r == 2) {
                again = true;
                break;
            }
        }
        if (again) {
            wait(rdram, ctx, 10);
            call(rdram, ctx, ovl0_func_8011FCE8, {});
            polling_pause(rdram, ctx);
        }
    }
    call(rdram, ctx, func_80054B20, {handle, free_bytes});
    call(rdram, ctx, vd::pak_copy_label, {handle, label, label_length});
    // The label area holds 36 bytes: a stray length must not write past it.
    const int32_t n = ld_s32(rdram, label_length);
    st_u8(rdram, label + static_cast<uint32_t>(n < 0 ? 0 : n > 32 ? 32 : n), 0);
    call(rdram, ctx, osPfsNumFiles_vesk, {handle, max_files, files_used});
    wait(rdram, ctx, 10);
    polling_resume(rdram, ctx);
    ret_s32(ctx, 1);
}

// Find and read the game's save file: 0 no pak, 2 no file, 3 read failed, 4 read.
VESK_FUNC(ovl0_func_801202C0) {
    polling_pause(rdram, ctx);
    if (ld_s32(rdram, kind) != 1) {
        ret_s32(ctx, 0);
        return;
    }
    call(rdram, ctx, ovl0_func_801203DC, {});
    call(rdram, ctx, ovl0_func_80120828, {});
    uint32_t i = 0;
    while (i < 16 && call_s32(rdram, ctx, func_80057220, {name_text + 17 * i, save_name, 15u}) != 0) ++i;
    if (i == 16) {
        ret_s32(ctx, 2);
        return;
    }
    st_s32(rdram, file_number, static_cast<int32_t>(i));
    call(rdram, ctx, ovl0_func_8011FCE8, {});
    const int32_t r = call_s32(rdram, ctx, ovl0_func_801209C8, {});
    wait(rdram, ctx, 10);
    if (r == 0 || r == 6) {
        st_s32(rdram, file_number, static_cast<int32_t>(i));
        ret_s32(ctx, 4);
    } else {
        ret_s32(ctx, 3);
    }
}

// The Controller Pak manager: the list, cursor, delete on B, leave on START.
VESK_FUNC(ovl0_func_80120038) {
    polling_pause(rdram, ctx);
    if (call_s32(rdram, ctx, ovl0_func_801203DC, {}) == 0) {
        for (;;) {
            const int32_t b = call_s32(rdram, ctx, ovl0_func_801223BC, {});
            if (b == 2) {
                set_cancel(rdram);
                break;
            }
            if (b == 1) {
                call(rdram, ctx, ovl0_func_8011FCE8, {});
                if (ld_u8(rdram, cancel) != 0) break;
            }
            if (ld_s32(rdram, kind) == 1) {
                call(rdram, ctx, ovl0_func_801203DC, {});
                break;
            }
        }
        if (ld_u8(rdram, cancel) != 0) {
            polling_resume(rdram, ctx);
            return;
        }
    }
    call(rdram, ctx, ovl0_func_80120828, {});
    polling_resume(rdram, ctx);
    call(rdram, ctx, ovl0_func_801214FC, {});
    StackFrame frame(ctx, 0x48);
    const uint32_t scratch = frame.at(0x10);
    for (;;) {
        call(rdram, ctx, ovl0_func_80121A64, {0u});
        call(rdram, ctx, ovl0_func_80120B70, {30u, label, scratch});
        const uint32_t m = call_u32(rdram, ctx, ovl0_func_80126188, {0u});
        const int32_t c = ld_s32(rdram, cursor);
        if (m == d_down || call_u32(rdram, ctx, ovl0_func_801263C4, {0u}) != 0) {
            if (c != 15) st_s32(rdram, cursor, c + 1);
        } else if (m == d_up || call_u32(rdram, ctx, ovl0_func_80126354, {0u}) != 0) {
            if (c != 0) st_s32(rdram, cursor, c - 1);
        }
        if (m == btn_b) {
            if (call_s32(rdram, ctx, ovl0_func_80122034, {}) == 1) {
                call(rdram, ctx, ovl0_func_8012060C, {ld_u32(rdram, cursor)});
                call(rdram, ctx, ovl0_func_8011FCE8, {});
            }
        } else if (m == btn_start) {
            break;
        }
    }
    call(rdram, ctx, ovl0_func_801217B4, {});
    full_clip(rdram, ctx);
}

// The default save record: a new game with the module's score tables.
VESK_FUNC(ovl0_func_80120E1C) {
    const uint32_t s = save_record;
    for (uint32_t i = 0; i < 256; i += 4) st_u32(rdram, s + i, 0);
    st_u8(rdram, s + 4, 'V');
    st_u8(rdram, s + 5, 'D');
    st_u8(rdram, s + 6, '6');
    st_u8(rdram, s + 7, '4');
    st_u8(rdram, s + 8, 1);
    st_u8(rdram, s + 9, 3);
    st_u32(rdram, s + 0x0C, ld_u32(rdram, 0x80110B94));
    st_u32(rdram, s + 0x10, ld_u32(rdram, 0x80110B98));
    const uint8_t expansion = ld_u8(rdram, DisplayState::at + DisplayState::expansion);
    st_u8(rdram, s + 0x15, expansion);
    st_u8(rdram, s + 0x1A, 0xFF);
    st_u8(rdram, s + 0x1B, 1);
    st_u8(rdram, s + 0x20, expansion);
    for (uint32_t table : {0x24u, 0x4Cu, 0x74u})
        for (uint32_t i = 0; i < 5; ++i) {
            const uint32_t e = s + table + 8 * i;
            st_u32(rdram, e, ld_u32(rdram, 0x80110B58 + 4 * i));
            call(rdram, ctx, func_800571A0, {e + 4, ld_u32(rdram, 0x80110B80 + 4 * i), 3u});
            st_u8(rdram, e + 7, 0);
        }
}

// Second entry of the start-up check.
VESK_FUNC(ovl0_func_8011FAFC) {
    set_reg(ctx, t0, 0);
    ovl0_func_8011FB00(rdram, ctx);
}

// The start-up check: controller, accessory, default record, save file.
VESK_FUNC(ovl0_func_8011FB00) {
    polling_resume(rdram, ctx);
    st_u32(rdram, DisplayState::at + DisplayState::fade, ld_u32(rdram, 0x80110A00));
    StackFrame frame(ctx, 0x20);
    const uint32_t result = frame.at(0x18);
    if (ld_u16(rdram, cont_status) == 0) {
        st_u32(rdram, result, 0);
        while (ld_u32(rdram, result) == 0) {
            call(rdram, ctx, func_8002B12C, {});
            const uint32_t rec = ld_u32(rdram, DisplayState::at + DisplayState::frame);
            const uint32_t p = call_u32(rdram, ctx, ovl0_func_80121018,
                                        {ld_u32(rdram, rec + FrameRecord::list_c_ptr), 13u, result});
            st_u32(rdram, rec + FrameRecord::list_c_ptr, p);
            call(rdram, ctx, func_8002B6C0, {});
        }
    }
    wait(rdram, ctx, 10);
    const bool start = (call_u32(rdram, ctx, ovl0_func_80126188, {0u}) & btn_start) != 0;
    call(rdram, ctx, ovl0_func_8011FCE8, {});
    call(rdram, ctx, ovl0_func_80120E1C, {});
    if (ld_u8(rdram, cancel) != 0) {
        polling_resume(rdram, ctx);
        full_clip(rdram, ctx);
        return;
    }
    if (start) {
        if (ld_s32(rdram, kind) != 0) {
            wait(rdram, ctx, 10);
            call(rdram, ctx, ovl0_func_80120038, {});
        } else if (call_s32(rdram, ctx, ovl0_func_801223BC, {}) == 2) {
            set_cancel(rdram);
        } else {
            call(rdram, ctx, ovl0_func_8011FCE8, {});
            call(rdram, ctx, ovl0_func_80120038, {});
        }
        if (call_s32(rdram, ctx, ovl0_func_801202C0, {}) == 2) call(rdram, ctx, ovl0_func_80123FA4, {});
    } else {
        wait(rdram, ctx, 10);
        for (;;) {
            const int32_t s = call_s32(rdram, ctx, ovl0_func_801202C0, {});
            if (s == 2) {
                call(rdram, ctx, ovl0_func_80123FA4, {});
                break;
            }
            if (s != 0) break;
            if (call_s32(rdram, ctx, ovl0_func_801223BC, {}) == 2) {
                set_cancel(rdram);
                break;
            }
            call(rdram, ctx, ovl0_func_8011FCE8, {});
            if (ld_u8(rdram, cancel) != 0) break;
        }
    }
    full_clip(rdram, ctx);
    polling_resume(rdram, ctx);
}
