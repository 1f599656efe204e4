// Pak prompts that run their own frames, the embedded ones a screen draws
// inside its own frame, and the create-and-save sequence.
#include "frontend/pak_data.h"
#include "records/display.h"
#include "translated_functions.h"

using pak::begin_list;
using pak::end_list;

namespace {

constexpr uint32_t prompt_row = 0x8012DCB4, a_column = 0x8012DCB8, b_column = 0x8012DCBC; // s32, low halves for texts
constexpr uint32_t style_width = 0x8012DC9E; // u16
constexpr uint32_t style_lines = 0x8012DCA3; // u8
constexpr uint32_t choice_texts = 0x80110BEC, choice_codes = 0x80110BF8; // 3 x s32

uint32_t frame_record(uint8_t* rdram) { return ld_u32(rdram, DisplayState::at + DisplayState::frame); }

// A notice with the A prompt until A or B closes it.
void notice(uint8_t* rdram, CpuContext* ctx, uint32_t message) {
    call(rdram, ctx, ovl0_func_801264FC, {10u});
    StackFrame frame(ctx, 0x28);
    const uint32_t r = frame.at(0x20);
    st_u32(rdram, r, 0);
    while (ld_u32(rdram, r) == 0) {
        call(rdram, ctx, func_8002B12C, {});
        call(rdram, ctx, ovl0_func_8012B4A4, {200u, 200u, 200u, 255u});
        uint32_t p = ld_u32(rdram, frame_record(rdram) + FrameRecord::list_c_ptr);
        p = call_u32(rdram, ctx, ovl0_func_80121018, {p, message, r});
        if (ld_u32(rdram, r) == 0) {
            call(rdram, ctx, ovl0_func_801175D0, {pak::btn_a, ld_u32(rdram, a_column), ld_u32(rdram, prompt_row)});
            call(rdram, ctx, ovl0_func_8012B960,
                 {0xDDu, ld_s16(rdram, a_column + 2) + 20, ld_s16(rdram, prompt_row + 2) + 4, 1u});
            p = call_u32(rdram, ctx, ovl0_func_8012A48C, {p});
        }
        st_u32(rdram, frame_record(rdram) + FrameRecord::list_c_ptr, p);
        call(rdram, ctx, func_8002B6C0, {});
    }
}

void wait(uint8_t* rdram, CpuContext* ctx, uint32_t n) { call(rdram, ctx, ovl0_func_801264FC, {n}); }

void full_clip(uint8_t* rdram, CpuContext* ctx) { call(rdram, ctx, ovl0_func_8012B4FC, {0u, 0u, 319u, 239u}); }

void style_block(uint8_t* rdram, uint32_t at, uint8_t lines) {
    st_u16(rdram, at, ld_u16(rdram, style_width));
    st_u8(rdram, at + 2, 1);
    st_u8(rdram, at + 3, lines);
}

void text(uint8_t* rdram, CpuContext* ctx, uint32_t id, int32_t x, int32_t y) {
    call(rdram, ctx, ovl0_func_8012B960, {id, x, y, 1u});
}

void glyph(uint8_t* rdram, CpuContext* ctx, uint32_t mask, int32_t x, int32_t y) {
    call(rdram, ctx, ovl0_func_801175D0, {mask, x, y});
}

int32_t right_of(uint8_t* rdram, CpuContext* ctx, uint32_t id, uint32_t edge) {
    return call_s32(rdram, ctx, ovl0_func_8012BA1C, {id, edge, 1u});
}

int32_t row(uint8_t* rdram) { return ld_s32(rdram, prompt_row); }
int32_t row16(uint8_t* rdram) { return ld_s16(rdram, prompt_row + 2); }

uint32_t a_or_b(uint32_t r, uint32_t on_a, uint32_t on_b) {
    return r == pak::btn_a ? on_a : r == pak::btn_b ? on_b : 0x8000;
}

int32_t pak_kind(uint8_t* rdram) { return ld_s32(rdram, pak::kind); }
void pak_check(uint8_t* rdram, CpuContext* ctx) { call(rdram, ctx, ovl0_func_8011FCE8, {}); }
bool cancelled(uint8_t* rdram) { return ld_u8(rdram, pak::cancel) != 0; }

// A prompt drawn inside the caller's frame: flush the caller's texts first,
// then the dialog on the frame's list; 1 on A, 2 on B into the result word.
void embedded(uint8_t* rdram, CpuContext* ctx, uint32_t list, uint32_t result, uint32_t message, bool with_b,
              bool tint) {
    const uint32_t v = call_u32(rdram, ctx, ovl0_func_8012A48C, {list});
    if (tint) call(rdram, ctx, ovl0_func_8012B4A4, {200u, 200u, 200u, 255u});
    StackFrame frame(ctx, 0x28);
    const uint32_t r = frame.at(0x20);
    st_u32(rdram, r, 0);
    uint32_t p = ld_u32(rdram, frame_record(rdram) + FrameRecord::list_c_ptr);
    p = call_u32(rdram, ctx, ovl0_func_80121018, {p, message, r});
    if (ld_u32(rdram, r) == 0) {
        const int32_t xa = ld_s16(rdram, a_column + 2), xb = ld_s16(rdram, b_column + 2);
        glyph(rdram, ctx, pak::btn_a, ld_s32(rdram, a_column), row(rdram));
        text(rdram, ctx, with_b ? 9 : 0xDD, xa + 20, row16(rdram) + 4);
        if (with_b) {
            glyph(rdram, ctx, pak::btn_b, ld_s32(rdram, b_column), row(rdram));
            text(rdram, ctx, 10, xb + 20, row16(rdram) + 4);
        }
        p = call_u32(rdram, ctx, ovl0_func_8012A48C, {p});
    }
    st_u32(rdram, frame_record(rdram) + FrameRecord::list_c_ptr, p);
    full_clip(rdram, ctx);
    const uint32_t w = ld_u32(rdram, r);
    if (w == pak::btn_b) st_u32(rdram, result, 2);
    else if (w == pak::btn_a) st_u32(rdram, result, 1);
    ret_u32(ctx, v);
}

} // namespace

// Create confirmation: 1 A, 0 B, 0x8000 any other closing word.
VESK_FUNC(ovl0_func_80122850) {
    wait(rdram, ctx, 10);
    pak::polling_resume(rdram, ctx);
    StackFrame frame(ctx, 0x30);
    const uint32_t r = frame.at(0x20), style = frame.at(0x28);
    style_block(rdram, style, 3);
    st_u32(rdram, r, 0);
    while (ld_u32(rdram, r) == 0) {
        uint32_t p = begin_list(rdram, ctx);
        p = call_u32(rdram, ctx, ovl0_func_80121018, {p, 0xD7u, r});
        if (ld_u32(rdram, r) == 0) {
            text(rdram, ctx, 0xD8, call_s32(rdram, ctx, ovl0_func_8012B544, {0xD8u, 1u}), 110);
            call(rdram, ctx, ovl0_func_8012AF40, {6u, 0u, 114u, 1u, style, 0u});
            glyph(rdram, ctx, pak::btn_a, 65, row(rdram));
            text(rdram, ctx, 9, 85, row16(rdram) + 4);
            glyph(rdram, ctx, pak::btn_b, 240, row(rdram));
            text(rdram, ctx, 10, right_of(rdram, ctx, 10, 235), row16(rdram) + 4);
            p = call_u32(rdram, ctx, ovl0_func_8012A48C, {p});
        }
        end_list(rdram, ctx, p);
    }
    pak::polling_pause(rdram, ctx);
    ret_u32(ctx, a_or_b(ld_u32(rdram, r), 1, 0));
}

// The game's note is not on the pak: 1 A (look again), 2 B, 0x8000 otherwise.
VESK_FUNC(ovl0_func_80122A70) {
    StackFrame frame(ctx, 0x30);
    const uint32_t r = frame.at(0x20), style = frame.at(0x28);
    style_block(rdram, style, ld_u8(rdram, style_lines));
    wait(rdram, ctx, 10);
    pak::polling_resume(rdram, ctx);
    st_u32(rdram, r, 0);
    while (ld_u32(rdram, r) == 0) {
        uint32_t p = begin_list(rdram, ctx);
        p = call_u32(rdram, ctx, ovl0_func_80121018, {p, 0xEFu, r});
        if (ld_u32(rdram, r) == 0) {
            call(rdram, ctx, ovl0_func_8012AF40, {0xF0u, 0u, 90u, 1u, style, 0u});
            glyph(rdram, ctx, pak::btn_a, 70, row(rdram) - 5);
            text(rdram, ctx, 0x13, 85, row16(rdram) - 1);
            glyph(rdram, ctx, pak::btn_b, 240, row(rdram) + 5);
            // Placed where the usual B line would end, whatever this one's width.
            const int32_t w = call_s32(rdram, ctx, ovl0_func_8012B6FC, {0x17u, 1u});
            text(rdram, ctx, 0xF1, 235 - w, row16(rdram) + 9);
            p = call_u32(rdram, ctx, ovl0_func_8012A48C, {p});
        }
        end_list(rdram, ctx, p);
    }
    pak::polling_pause(rdram, ctx);
    ret_u32(ctx, a_or_b(ld_u32(rdram, r), 1, 2));
}

// The pak is full: three lines to choose from; the chosen line's result word.
VESK_FUNC(ovl0_func_80122610) {
    uint32_t ids[3], codes[3];
    for (uint32_t i = 0; i < 3; ++i) {
        ids[i] = ld_u32(rdram, choice_texts + 4 * i);
        codes[i] = ld_u32(rdram, choice_codes + 4 * i);
    }
    StackFrame frame(ctx, 0x30);
    const uint32_t r = frame.at(0x20), style = frame.at(0x28);
    style_block(rdram, style, ld_u8(rdram, style_lines));
    wait(rdram, ctx, 10);
    uint32_t cur = 0;
    st_u32(rdram, r, 0);
    while (ld_u32(rdram, r) == 0) {
        uint32_t p = begin_list(rdram, ctx);
        call(rdram, ctx, ovl0_func_8012B4A4, {200u, 200u, 200u, 255u});
        p = call_u32(rdram, ctx, ovl0_func_80121018, {p, 15u, r});
        call(rdram, ctx, ovl0_func_8012AF40, {6u, 0u, 95u, 1u, style, 0u});
        if (ld_u32(rdram, r) == 0) {
            cur = pak::three_choice_lines(rdram, ctx, ids, cur, 140);
            p = call_u32(rdram, ctx, ovl0_func_8012A48C, {p});
        }
        end_list(rdram, ctx, p);
    }
    ret_u32(ctx, codes[cur]);
}

// Insist on a Rumble Pak until one answers or the player gives up with B.
VESK_FUNC(ovl0_func_80123DEC) {
    call(rdram, ctx, ovl0_func_80123BCC, {});
    if (pak_kind(rdram) != 2) {
        StackFrame frame(ctx, 0x28);
        const uint32_t r = frame.at(0x20);
        for (;;) {
            st_u32(rdram, r, 0);
            while (ld_u32(rdram, r) == 0) {
                uint32_t p = begin_list(rdram, ctx);
                call(rdram, ctx, ovl0_func_8012B474, {0x400u, 0x400u});
                call(rdram, ctx, ovl0_func_8012B4A4, {200u, 200u, 200u, 255u});
                full_clip(rdram, ctx);
                p = call_u32(rdram, ctx, ovl0_func_80121018, {p, 0xDCu, r});
                if (ld_u32(rdram, r) == 0) {
                    glyph(rdram, ctx, pak::btn_a, 70, row(rdram) - 15);
                    text(rdram, ctx, 0x13, 85, row16(rdram) - 11);
                    glyph(rdram, ctx, pak::btn_b, 240, row(rdram) + 5);
                    text(rdram, ctx, 0x14, right_of(rdram, ctx, 0x14, 235), row16(rdram) + 9);
                }
                end_list(rdram, ctx, p);
            }
            const uint32_t w = ld_u32(rdram, r);
            if (w & pak::btn_a) call(rdram, ctx, ovl0_func_80123BCC, {});
            if (pak_kind(rdram) == 2) break;
            if (w & pak::btn_b) break;
        }
    }
    full_clip(rdram, ctx);
}

namespace {

constexpr int32_t at_top = -1, at_end = -2;

// The create loop; `entry` names the case a side entry starts in (the done
// flag is clear there), at_top a normal start.
uint32_t create_loop(uint8_t* rdram, CpuContext* ctx, int32_t entry) {
    bool done = false;
    if (entry == at_end) entry = at_top;
    while (!done) {
        int32_t e = entry;
        entry = at_top;
        if (e == at_top) {
            wait(rdram, ctx, 10);
            e = call_s32(rdram, ctx, ovl0_func_80120718, {});
        }
        switch (e) {
        case 0:
            if (call_s32(rdram, ctx, ovl0_func_80120CC4, {}) == 0) return 2;
            break;
        case 1: {
            const int32_t q = call_s32(rdram, ctx, ovl0_func_801223BC, {});
            if (q == 2) {
                st_u8(rdram, pak::cancel, 1);
                done = true;
            } else if (q == 1) {
                pak_check(rdram, ctx);
                if (cancelled(rdram)) done = true;
            }
            break;
        }
        case 2:
            pak_check(rdram, ctx);
            if (cancelled(rdram)) return 0;
            break;
        case 7:
        case 8: {
            const int32_t m = call_s32(rdram, ctx, ovl0_func_80122610, {});
            if (m == 4) {
                do {
                    pak_check(rdram, ctx);
                    if (pak_kind(rdram) == 1) {
                        call(rdram, ctx, ovl0_func_80120038, {});
                    } else if (call_s32(rdram, ctx, ovl0_func_801223BC, {}) == 2) {
                        return 0;
                    }
                } while (pak_kind(rdram) != 1);
            } else if (m == 2) {
                done = true;
            } else if (m == 1) {
                pak_check(rdram, ctx);
            }
            break;
        }
        case 9: {
            if (pak_kind(rdram) != 2) return 1;
            const int32_t q = call_s32(rdram, ctx, ovl0_func_801223BC, {});
            if (q == 2) {
                st_u8(rdram, pak::cancel, 1);
                done = true;
            } else if (q == 1) {
                pak_check(rdram, ctx);
            }
            break;
        }
        default: break;
        }
    }
    return 0;
}

} // namespace

// Create the game's note and write the progress to it: 2 created and written,
// 1 the note is there already, 0 declined, cancelled or failed.
VESK_FUNC(ovl0_func_80123FA4) {
    if (call_u32(rdram, ctx, ovl0_func_80122850, {}) != 1) {
        ret_u32(ctx, 0);
        return;
    }
    ret_u32(ctx, create_loop(rdram, ctx, at_top));
}

// Side entries into the create loop at one of its cases.
VESK_FUNC(ovl0_func_8012402C) { ret_u32(ctx, create_loop(rdram, ctx, 0)); }
VESK_FUNC(ovl0_func_80124044) { ret_u32(ctx, create_loop(rdram, ctx, 7)); }
VESK_FUNC(ovl0_func_801240B4) { ret_u32(ctx, create_loop(rdram, ctx, 1)); }
VESK_FUNC(ovl0_func_801240EC) { ret_u32(ctx, create_loop(rdram, ctx, 2)); }
VESK_FUNC(ovl0_func_80124108) { ret_u32(ctx, create_loop(rdram, ctx, 9)); }
VESK_FUNC(ovl0_func_80124144) { ret_u32(ctx, create_loop(rdram, ctx, at_end)); }

// Yes/no prompt inside the caller's frame (text 0xE8).
VESK_FUNC(ovl0_func_80124180) {
    const uint32_t list = reg_u32(ctx, a0), result = reg_u32(ctx, a1);
    wait(rdram, ctx, 10);
    embedded(rdram, ctx, list, result, 0xE8, true, false);
}

// Notice inside the caller's frame (text 0xEB), A only.
VESK_FUNC(ovl0_func_801242F8) { embedded(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), 0xEB, false, true); }

namespace {

// One per-frame pak step: its state word, what it does with a ready pak and
// where its prompt lines sit.
struct Step {
    uint32_t state;       // s32 0 check, 1 checked, 2 note found or created
    uint32_t created;     // u8, 0 for the steps that create nothing
    enum { save, load, check_only } kind;
    bool tests_cancel;
    bool resume_on_cancel;
    bool no_pak_b_resets;
    int32_t b1, b2;       // B line of the no-pak and wrong-device prompts
    uint32_t confirm;     // dialog text with a ready pak
    int32_t c1, c2;
    uint32_t c3;
    bool wait_on_fail, clears_new_pack;
};

constexpr Step save_a{0x8012DCC0, 0x8012DCC4, Step::save, true, false, false, 9, 13, 0xE5, 9, 13, 0x17, false, false};
constexpr Step load_a{0x8012DCC8, 0, Step::load, true, true, false, 7, 11, 0xEC, 7, 11, 10, false, false};
constexpr Step save_b{0x8012DCD0, 0x8012DCD4, Step::save, false, false, false, 9, 13, 0xE9, -15, -11, 10, true, true};
constexpr Step check_a{0x8012DCD8, 0, Step::check_only, false, false, true, 5, 9, 0, 0, 0, 0, false, false};

void retry_lines(uint8_t* rdram, CpuContext* ctx, const Step& st) {
    glyph(rdram, ctx, pak::btn_a, 70, row(rdram) - 5);
    text(rdram, ctx, 0x13, 85, row16(rdram) - 1);
    glyph(rdram, ctx, pak::btn_b, 240, row(rdram) + st.b1);
    text(rdram, ctx, 0x17, right_of(rdram, ctx, 0x17, 235), row16(rdram) + st.b2);
}

void confirm_lines(uint8_t* rdram, CpuContext* ctx, const Step& st) {
    glyph(rdram, ctx, pak::btn_a, 70, row(rdram) - 15);
    text(rdram, ctx, 9, 85, row16(rdram) - 11);
    glyph(rdram, ctx, pak::btn_b, 240, row(rdram) + st.c1);
    text(rdram, ctx, st.c3, right_of(rdram, ctx, st.c3, 235), row16(rdram) + st.c2);
}

bool find_note(uint8_t* rdram, CpuContext* ctx) { return call_s32(rdram, ctx, ovl0_func_80124708, {}) != 0; }

// Ends the step from inside its search: status 3, back to checking.
uint32_t give_up(uint8_t* rdram, CpuContext* ctx, const Step& st, uint32_t status, uint32_t p) {
    if (st.wait_on_fail) wait(rdram, ctx, 10);
    st_u8(rdram, status, 3);
    st_s32(rdram, st.state, 0);
    full_clip(rdram, ctx);
    pak::polling_resume(rdram, ctx);
    return p;
}

uint32_t run_step(uint8_t* rdram, CpuContext* ctx, const Step& st) {
    const uint32_t list = reg_u32(ctx, a0), status = reg_u32(ctx, a1);
    StackFrame frame(ctx, 0x30);
    const uint32_t r = frame.at(0x20), style = frame.at(0x28);
    call(rdram, ctx, ovl0_func_8012B474, {0x400u, 0x400u});
    style_block(rdram, style, ld_u8(rdram, style_lines));
    st_u32(rdram, r, 0);
    if (ld_s32(rdram, st.state) == 0) {
        wait(rdram, ctx, 10);
        pak_check(rdram, ctx);
        if (st.tests_cancel && cancelled(rdram)) {
            st_u8(rdram, status, 3);
            st_s32(rdram, st.state, 0);
            full_clip(rdram, ctx);
            if (st.resume_on_cancel) pak::polling_resume(rdram, ctx);
            return list;
        }
        st_s32(rdram, st.state, 1);
    }
    uint32_t p = call_u32(rdram, ctx, ovl0_func_8012A48C, {list});
    const int32_t kind = pak_kind(rdram);
    if (kind == 2 || kind == 3) {
        p = call_u32(rdram, ctx, ovl0_func_80121018, {p, kind == 2 ? 0xDAu : 0xEDu, r});
        const uint32_t w = ld_u32(rdram, r);
        if (w == 0) {
            call(rdram, ctx, ovl0_func_8012AF40, {kind == 2 ? 0xD9u : 0xEEu, 0u, 90u, 1u, style, 0u});
            retry_lines(rdram, ctx, st);
            st_u8(rdram, status, 0);
        } else if (w & pak::btn_a) {
            st_s32(rdram, st.state, 0);
        } else if (w & pak::btn_b) {
            st_u8(rdram, status, 3);
            st_s32(rdram, st.state, 0);
        }
    } else if (kind == 0) {
        p = call_u32(rdram, ctx, ovl0_func_80121018, {p, 0u, r});
        const uint32_t w = ld_u32(rdram, r);
        if (w == 0) {
            retry_lines(rdram, ctx, st);
            st_u8(rdram, status, 0);
        } else if (w & pak::btn_a) {
            st_s32(rdram, st.state, 0);
        } else if (w & pak::btn_b) {
            st_u8(rdram, status, 3);
            if (st.no_pak_b_resets) st_s32(rdram, st.state, 0);
        }
    } else if (kind == 1) {
        if (st.kind == Step::check_only) {
            st_u8(rdram, status, 1);
            st_s32(rdram, st.state, 0);
        } else {
            if (ld_s32(rdram, st.state) == 1) {
                if (st.kind == Step::save) {
                    while (!find_note(rdram, ctx)) {
                        const int32_t res = call_s32(rdram, ctx, ovl0_func_80123FA4, {});
                        if (res == 0) return give_up(rdram, ctx, st, status, p);
                        if (res == 2) st_u8(rdram, st.created, 1);
                    }
                } else {
                    while (!find_note(rdram, ctx)) {
                        if (call_s32(rdram, ctx, ovl0_func_80122A70, {}) == 2) return give_up(rdram, ctx, st, status, p);
                        for (;;) {
                            pak_check(rdram, ctx);
                            if (pak_kind(rdram) == 1) break;
                            if (call_s32(rdram, ctx, ovl0_func_801223BC, {}) != 1) break;
                        }
                    }
                }
                st_s32(rdram, st.state, 2);
            }
            if (st.created != 0 && ld_u8(rdram, st.created) == 1) {
                // The note was just written: nothing left to confirm.
                st_u8(rdram, status, 1);
                st_s32(rdram, st.state, 0);
                st_u8(rdram, st.created, 0);
            } else {
                p = call_u32(rdram, ctx, ovl0_func_80121018, {p, st.confirm, r});
                const uint32_t w = ld_u32(rdram, r);
                if (w == 0) {
                    confirm_lines(rdram, ctx, st);
                    st_u8(rdram, status, 0);
                } else if (w & pak::btn_a) {
                    st_u8(rdram, status, 1);
                    st_s32(rdram, st.state, 0);
                    if (st.clears_new_pack) st_s32(rdram, pak::new_pack, 0);
                } else if (w & pak::btn_b) {
                    st_u8(rdram, status, 3);
                    st_s32(rdram, st.state, 0);
                    if (st.clears_new_pack) st_s32(rdram, pak::new_pack, 0);
                }
            }
        }
    }
    full_clip(rdram, ctx);
    return p;
}

} // namespace

// Per-frame save step of three screens: check, find or create, confirm (0xE5).
VESK_FUNC(ovl0_func_80122C84) { ret_u32(ctx, run_step(rdram, ctx, save_a)); }

// Per-frame load step: check, find the note (asking while it is missing), confirm.
VESK_FUNC(ovl0_func_80123078) { ret_u32(ctx, run_step(rdram, ctx, load_a)); }

// Per-frame save step of three other screens (confirmation 0xE9).
VESK_FUNC(ovl0_func_80123518) { ret_u32(ctx, run_step(rdram, ctx, save_b)); }

// Per-frame check that a Controller Pak is ready.
VESK_FUNC(ovl0_func_8012398C) { ret_u32(ctx, run_step(rdram, ctx, check_a)); }

// The pak is not a Controller Pak after all (text 28).
VESK_FUNC(ovl0_func_801244D8) { notice(rdram, ctx, 0x1C); }

// The Controller Pak answered (text 27).
VESK_FUNC(ovl0_func_801245F0) { notice(rdram, ctx, 0x1B); }
