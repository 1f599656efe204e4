// The controller pages: the way into the Controller Pak manager, the choice
// of the controller whose layout is set, and the layout page itself.
#include "frontend/display_lists.h"
#include "main/math_common.h"
#include "records/engine.h"
#include "records/frontend.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t pak_status = 0x80222B40;

uint32_t back_page(uint8_t* rdram) {
    const uint32_t page = MenuPage::of(static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, MenuState::page))));
    return page + MenuPage::back;
}

void to_back_page(uint8_t* rdram) { st_s16(rdram, MenuState::next_page, ld_s16(rdram, back_page(rdram))); }

} // namespace

// The Controller Pak line: the prompt until a pak is ready, then the manager
// in frames of its own; the menu frame goes on in a new frame.
VESK_FUNC(ovl0_func_80116610) {
    const uint32_t p = call_u32(rdram, ctx, ovl0_func_8012398C, {reg_u32(ctx, a0), pak_status});
    const uint32_t status = ld_u8(rdram, pak_status);
    if (status == 3) {
        to_back_page(rdram);
        ret_u32(ctx, p);
        return;
    }
    if (status != 1) {
        ret_u32(ctx, p);
        return;
    }
    frontend::set_fade_black(rdram);
    frontend::set_fade(rdram, 0.0f);
    call(rdram, ctx, func_80033F7C);
    st_u32(rdram, frontend::current_frame(rdram) + FrameRecord::list_a_ptr, p);
    call(rdram, ctx, func_8002B6C0);
    frontend::set_fade(rdram, ld_f32(rdram, 0x80110840));
    call(rdram, ctx, ovl0_func_80120038);
    frontend::set_fade(rdram, 0.0f);
    call(rdram, ctx, func_8002B12C);
    to_back_page(rdram);
    ret_u32(ctx, ld_u32(rdram, frontend::current_frame(rdram) + FrameRecord::list_a_ptr));
}

// Entry eight bytes earlier: two scratch registers, then the same body.
VESK_FUNC(ovl0_func_80116608) {
    set_reg(ctx, at, reg_u32(ctx, s0));
    set_reg(ctx, gp, add32(reg_u32(ctx, a0), 0x1B80));
    ovl0_func_80116610(rdram, ctx);
}

namespace {

constexpr uint32_t chosen_pad = 0x80222BDC;
constexpr uint32_t spinning = 0x8012D5A8, spin_end = 0x8012D5AC, spin_ticks = 0x8012D584;
constexpr uint32_t pad1_latch = 0x8012D52C;
constexpr uint32_t spin_angles = 0x8012D588, pad_models = 0x8012D598, slots = 0x8012D550;
constexpr uint32_t choice_look_at = 0x80222B50;
constexpr uint32_t button_a = 0x8000, button_b = 0x4000, button_start = 0x1000;

uint32_t pad_held(uint8_t* rdram, uint32_t i) { return ld_u16(rdram, engine::pad_data + 6 * i); }
bool answers(uint8_t* rdram, uint32_t i) { return ld_u8(rdram, 0x8007A5CB + 4 * i) == 0; }

// The slots of the answering controllers by their number; other counts
// keep the slots as they are.
void place_slots(uint8_t* rdram, uint32_t n) {
    uint32_t x[4];
    switch (n) {
    case 1: x[0] = 0; break;
    case 2: x[0] = ld_u32(rdram, 0x80110864); x[1] = ld_u32(rdram, 0x80110868); break;
    case 3: x[0] = ld_u32(rdram, 0x8011086C); x[1] = 0; x[2] = ld_u32(rdram, 0x80110870); break;
    case 4:
        x[0] = ld_u32(rdram, 0x80110874);
        x[1] = ld_u32(rdram, 0x80110880);
        x[2] = ld_u32(rdram, 0x80110878);
        x[3] = ld_u32(rdram, 0x8011087C);
        break;
    default: return;
    }
    for (uint32_t k = 0; k < n; ++k) st_u32(rdram, slots + 4 * k, x[k]);
}

} // namespace

// Controller choice: a model per answering controller; holding A or START
// claims the layout page, the claimed model spins first.
VESK_FUNC(ovl0_func_80116EB4) {
    frontend::ListWriter w{rdram, reg_u32(ctx, a0)};
    bool present[4] = {false, false, false, false};
    if (pad_held(rdram, 0) == 0) st_u32(rdram, pad1_latch, 0);
    uint32_t n = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (answers(rdram, i)) {
            present[i] = true;
            ++n;
        }
    w.cmd(0xDE000000, 0x80131C58);
    const uint32_t frame = frontend::current_frame(rdram);
    const uint32_t mtx = frontend::take_matrices(rdram, frame, 0x1C0);
    const uint32_t m_look = mtx, m_persp = mtx + 0x40;
    call(rdram, ctx, func_8002B8FC, {0x800A4178u, 0u, frame});
    w.p = call_u32(rdram, ctx, func_8002C2F8, {w.p, 0x800A4178u});

    StackFrame sf(ctx, 0x48);
    const uint32_t place = sf.at(0x20), norm = sf.at(0x40);
    call(rdram, ctx, ovl0_func_80113BA8, {place});
    place_slots(rdram, n);
    call(rdram, ctx, func_800498F0,
         {m_persp, norm, ld_u32(rdram, 0x8012D560), 0x3FAAAAABu, ld_u32(rdram, 0x80110884), ld_u32(rdram, 0x80110888),
          ld_u32(rdram, 0x8011088C)});
    call(rdram, ctx, func_8002D154,
         {m_look, choice_look_at, ld_u32(rdram, 0x8012D56C), ld_u32(rdram, 0x8012D570), ld_u32(rdram, 0x8012D574),
          ld_u32(rdram, 0x8012D578), ld_u32(rdram, 0x8012D57C), ld_u32(rdram, 0x8012D580), 0u,
          ld_u32(rdram, 0x8011088C), 0u});
    w.cmd(0xDC08000A, choice_look_at);
    w.cmd(0xDC08030A, choice_look_at + 0x10);
    w.cmd(0xDB0E0000, ld_u16(rdram, norm));
    w.cmd(0xDA380007, frontend::phys(m_persp));
    w.cmd(0xDA380005, frontend::phys(m_look));
    w.cmd(0xDE000000, 0x80131B98);
    w.cmd(0xDE000000, 0x80131BE8);

    st_u32(rdram, place + 4, ld_u32(rdram, 0x8012D544));
    st_u32(rdram, place + 8, ld_u32(rdram, 0x8012D54C));
    st_f32(rdram, place + 24, ld_f32(rdram, 0x8012D548) * ld_f32(rdram, 0x8012D53C));
    const int32_t spin = ld_s32(rdram, spinning);
    for (uint32_t i = 0, j = 0; i < 4; ++i) {
        if (!present[i]) continue;
        const uint32_t m = mtx + 0xC0 + 0x40 * i;
        const float x = ld_f32(rdram, 0x8012D568) * ld_f32(rdram, slots + 4 * j++);
        call(rdram, ctx, func_80049C98,
             {m, ld_u32(rdram, place + 12), ld_u32(rdram, spin_angles + 4 * i), 0u, ld_u32(rdram, place + 24),
              f32_to_bits(x), ld_u32(rdram, place + 4), ld_u32(rdram, place + 8)});
        w.cmd(0xDA380003, m);
        w.cmd(0xFD100000, spin == static_cast<int32_t>(i) ? 0x80130B70 : 0x8012FB70);
        w.cmd(0xF5100000, 0x07014050);
        w.cmd(0xE6000000, 0x00000000);
        w.cmd(0xF3000000, 0x077FF080);
        w.cmd(0xE7000000, 0x00000000);
        w.cmd(0xF5102000, 0x00014050);
        w.cmd(0xF2000000, 0x000FC07C);
        const uint32_t model = ld_u32(rdram, pad_models + 4 * i);
        w.cmd(0xDE000000, ld_u32(rdram, add32(MenuModelEntry::table, mul32(8, model)) + MenuModelEntry::model));
    }

    const bool latched = ld_u32(rdram, pad1_latch) != 0;
    if ((pad_held(rdram, 0) & button_b) && !latched) {
        for (uint32_t i = 0; i < 4; ++i) st_u32(rdram, spin_angles + 4 * i, 0);
        st_s32(rdram, spinning, -1);
        to_back_page(rdram);
    }
    const uint32_t ticks = ld_u32(rdram, FrameState::at + FrameState::ticks);
    if (ld_s32(rdram, spinning) == -1) {
        for (uint32_t i = 0; i < 4; ++i) {
            if (i == 0 && ld_u32(rdram, pad1_latch) != 0) continue;
            if (!present[i] || !(pad_held(rdram, i) & (button_a | button_start))) continue;
            st_u8(rdram, chosen_pad, static_cast<uint8_t>(i));
            st_s32(rdram, spinning, static_cast<int32_t>(i));
            st_u32(rdram, spin_end, add32(ticks, ld_u32(rdram, spin_ticks)));
            ret_u32(ctx, w.p);
            return;
        }
    }
    const int32_t s = ld_s32(rdram, spinning);
    if (s >= 0 && s < 4) {
        const uint32_t angle = spin_angles + 4 * static_cast<uint32_t>(s);
        if (ticks < ld_u32(rdram, spin_end)) {
            st_f32(rdram, angle, ld_f32(rdram, angle) + ld_f32(rdram, 0x80110890));
        } else {
            st_u32(rdram, angle, 0);
            st_s32(rdram, spinning, -1);
            st_u32(rdram, pad1_latch, 1);
            st_s16(rdram, MenuState::next_page, 26);
        }
    }
    ret_u32(ctx, w.p);
}

namespace {

constexpr uint32_t layouts = 0x8012E714, layout_size = 276, layout_entries = 23;
constexpr uint32_t pad_layout = 0x8012E710; // s8 per controller
constexpr uint32_t pad_option = 0x8006A1DC; // u8 per controller
constexpr uint32_t entry_saved = 0x8012D6E0, saved_layout = 0x8012D6D4, saved_option = 0x8012D6D5;
constexpr uint32_t layout_prompt = 0x8012D6E4;
constexpr uint32_t save_record = 0x800B90E8;

uint32_t layout_at(int32_t k) { return add32(layouts, mul32(layout_size, static_cast<uint32_t>(k))); }

uint32_t entry_mask(uint8_t* rdram, int32_t k, uint32_t entry) { return ld_u32(rdram, layout_at(k) + 12 * entry); }

// The action name the layout puts on a button; text 7 when none.
uint32_t action_text(uint8_t* rdram, int32_t k, uint32_t button) {
    for (uint32_t e = 0; e < layout_entries; ++e)
        if (entry_mask(rdram, k, e) == button) return ld_u16(rdram, layout_at(k) + 12 * e + 8);
    return 7;
}

uint32_t arrow(uint8_t* rdram, CpuContext* ctx, uint32_t dl, int32_t x, int32_t y, uint32_t b, uint32_t shape) {
    return call_u32(rdram, ctx, ovl0_func_80125D10, {dl, x, y, b, shape});
}

void glyph(uint8_t* rdram, CpuContext* ctx, uint32_t mask, int32_t x, int32_t y) {
    call(rdram, ctx, ovl0_func_801175D0, {mask, x, y});
}

void commit_layout(uint8_t* rdram, CpuContext* ctx, uint32_t p, int32_t l, uint32_t t) {
    call(rdram, ctx, func_80034564, {layout_at(l), p});
    st_u8(rdram, save_record + 0x1C + p, static_cast<uint8_t>(t));
    st_u8(rdram, save_record + 0x16 + p, static_cast<uint8_t>(l));
}

} // namespace

// Controller layout page of the chosen controller: one of two layouts and
// an on/off option; A saves them, B restores the values found on entry.
VESK_FUNC(ovl0_func_80117D4C) {
    uint32_t dl = reg_u32(ctx, a0);
    const uint32_t p = ld_u8(rdram, chosen_pad);
    const uint32_t layout_byte = pad_layout + p, option_byte = pad_option + p;

    const uint32_t phase = ld_u32(rdram, FrameState::at + FrameState::ticks) % 90;
    const float angle = ld_f32(rdram, 0x801108A0) * static_cast<float>(2 * phase) / ld_f32(rdram, 0x801108A4);
    const uint32_t b = static_cast<uint32_t>(trunc_to_s32(ld_f32(rdram, 0x801108A8) * gmath::sin_of(rdram, ctx, angle)));

    if (ld_u8(rdram, entry_saved) == 0) {
        st_u8(rdram, saved_layout, ld_u8(rdram, layout_byte));
        st_u8(rdram, saved_option, ld_u8(rdram, option_byte));
        st_u8(rdram, entry_saved, 1);
    }
    const uint32_t n = call_u32(rdram, ctx, ovl0_func_80126188, {p});
    call(rdram, ctx, ovl0_func_8012B474, {0x400u, 0x400u});
    call(rdram, ctx, ovl0_func_8012B4A4, {200u, 200u, 200u, 255u});

    const int32_t y0 = ld_s32(rdram, 0x8012D6A8);
    int32_t l = ld_s8(rdram, layout_byte);
    uint32_t t = ld_u8(rdram, option_byte);
    {
        const int32_t y = y0 + 9;
        const int32_t cx = call_s32(rdram, ctx, ovl0_func_8012B544, {0x79u, 1u});
        call(rdram, ctx, ovl0_func_8012B960, {0x79u, cx - 6, y, 1u});
        dl = arrow(rdram, ctx, dl, cx - 26, y, b, 4);
        StackFrame sf(ctx, 0x30);
        const uint32_t buf = sf.at(0x18);
        call(rdram, ctx, func_8004A130, {buf, 0x80110844u, l + 1});
        const int32_t x1 = cx + 6 + call_s32(rdram, ctx, ovl0_func_8012B6FC, {0x79u, 1u});
        call(rdram, ctx, ovl0_func_8012A300, {buf, x1, y, 1u});
        dl = arrow(rdram, ctx, dl, x1 + 15, y, b, 8);
    }
    {
        const int32_t cx2 = call_s32(rdram, ctx, ovl0_func_8012B544, {0x0Eu, 1u});
        call(rdram, ctx, ovl0_func_8012B960, {0x0Eu, cx2 - 10, y0 + 23, 1u});
        dl = arrow(rdram, ctx, dl, cx2 - 30, y0 + 24, b, 1);
        const uint32_t option_text = ld_u32(rdram, add32(0x8012D6D8, mul32(4, t)));
        const int32_t x2 = cx2 + call_s32(rdram, ctx, ovl0_func_8012B6FC, {0x0Eu, 1u});
        call(rdram, ctx, ovl0_func_8012B960, {option_text, x2, y0 + 23, 1u});
        const int32_t w = call_s32(rdram, ctx, ovl0_func_8012B6FC, {option_text, 1u});
        dl = arrow(rdram, ctx, dl, x2 + w + 5, y0 + 23, b, 2);
    }

    static constexpr int32_t glyphs[12][3] = {
        {0x0800, 110, 80}, {0x0040, 115, 120}, {0x8000, 112, 150}, {0x4000, 112, 180},
        {0x0008, 260, 80}, {0x0002, 245, 90},  {0x0001, 275, 90},  {0x0004, 260, 100},
        {0x0020, 255, 120}, {0x0010, 253, 135}, {0x2000, 258, 150}, {0x1000, 255, 180}};
    for (const auto& gl : glyphs) glyph(rdram, ctx, static_cast<uint32_t>(gl[0]), gl[1], gl[2]);
    static constexpr int32_t names[10][3] = {
        {0x0800, 32, 90},  {0x0040, 32, 120},  {0x0080, 32, 130},  {0x8000, 32, 155},  {0x4000, 32, 185},
        {0x0008, 150, 85}, {0x0001, 150, 95}, {0x0020, 150, 120}, {0x0010, 150, 135}, {0x2000, 150, 155}};
    for (const auto& nm : names)
        call(rdram, ctx, ovl0_func_8012B960, {action_text(rdram, l, static_cast<uint32_t>(nm[0])), nm[1], nm[2], 0u});
    call(rdram, ctx, ovl0_func_8012B960, {0x2Cu, 150u, 185u, 0u});
    static constexpr uint32_t frames[9][4] = {{28, 77, 142, 111},  {28, 115, 142, 141},  {28, 145, 142, 171},
                                              {28, 175, 142, 202}, {145, 77, 300, 116},  {145, 118, 300, 132},
                                              {145, 133, 300, 147}, {145, 149, 300, 170}, {145, 175, 300, 202}};
    for (const auto& f : frames) dl = call_u32(rdram, ctx, ovl0_func_8012672C, {dl, f[0], f[1], f[2], f[3]});

    if ((n & 0x0100) || call_u32(rdram, ctx, ovl0_func_801262E4, {p}) != 0) {
        if (++l > 1) l = 0;
    } else if ((n & 0x0200) || call_u32(rdram, ctx, ovl0_func_80126274, {p}) != 0) {
        if (--l < 0) l = 1;
    }
    st_s8(rdram, layout_byte, static_cast<int8_t>(l));
    if ((n & 0x0800) || call_u32(rdram, ctx, ovl0_func_80126354, {p}) != 0 || (n & 0x0400) ||
        call_u32(rdram, ctx, ovl0_func_801263C4, {p}) != 0 || (n & 0x000C)) {
        t ^= 1;
        st_u8(rdram, option_byte, static_cast<uint8_t>(t));
    }

    if ((n & button_a) || ld_u32(rdram, layout_prompt) != 0) {
        StackFrame sf(ctx, 0x20);
        const uint32_t status = sf.at(0x18);
        st_u8(rdram, status, 0);
        dl = call_u32(rdram, ctx, ovl0_func_80122C84, {dl, status});
        st_u32(rdram, layout_prompt, 1);
        const uint32_t s = ld_u8(rdram, status);
        if (s == 1) {
            commit_layout(rdram, ctx, p, l, t);
            if (call_u32(rdram, ctx, ovl0_func_80120CC4, {}) != 0) {
                ret_u32(ctx, dl);
                return;
            }
            to_back_page(rdram);
            st_u32(rdram, layout_prompt, 0);
        } else if (s == 3) {
            frontend::wait_pipeline(rdram);
            commit_layout(rdram, ctx, p, l, t);
            st_u32(rdram, layout_prompt, 0);
            to_back_page(rdram);
            st_u8(rdram, entry_saved, 0);
        }
    } else if (n & button_b) {
        st_u8(rdram, layout_byte, ld_u8(rdram, saved_layout));
        st_u8(rdram, option_byte, ld_u8(rdram, saved_option));
        to_back_page(rdram);
        st_u8(rdram, entry_saved, 0);
    }
    ret_u32(ctx, dl);
}

// Glyphs of a layout record a1 of layout a0: a group of C buttons or D-pad
// directions as one glyph, else a glyph per entry; a2 is the mode of a group
// whose first button is in no family.
VESK_FUNC(ovl0_func_80117998) {
    const int32_t k = reg_s32(ctx, a0);
    const uint32_t r = reg_u32(ctx, a1);
    int32_t mode = reg_s32(ctx, a2);
    const uint32_t count = ld_u8(rdram, r + 0x18);
    auto m = [&](uint32_t i) { return entry_mask(rdram, k, ld_u16(rdram, r + 2 * i)); };
    auto draw = [&](uint32_t mask, uint32_t i) {
        glyph(rdram, ctx, mask, ld_s16(rdram, r + 8 + 2 * i), ld_s16(rdram, r + 0x10 + 2 * i));
    };
    bool family = true;
    switch (m(0)) {
    case 0x0040: case 0x0080: mode = 0xC0; break;
    case 0x0001: case 0x0002: case 0x0004: case 0x0008: mode = 2; break;
    case 0x0100: case 0x0200: case 0x0400: case 0x0800: mode = 1; break;
    default: family = false; break;
    }
    if (family && count >= 2)
        for (uint32_t i = 1; i < count; ++i)
            if ((m(i) & 0x0F00) == 0) {
                mode = -1;
                break;
            }
    switch (mode) {
    case 2: {
        static constexpr uint32_t c_glyphs[4] = {0x0008, 0x0004, 0x0002, 0x0001};
        for (uint32_t i = 0; i < 4; ++i) draw(c_glyphs[i], i);
        break;
    }
    case 1: draw(0x0800, 0); break;
    case 3: draw(0x0040, 0); break;
    default:
        for (uint32_t i = 0; i < count; ++i) draw(m(i), i);
        break;
    }
}
