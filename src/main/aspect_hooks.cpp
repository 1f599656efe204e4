#include "aspect_hooks.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "port_display_flags.h"
#include "vesk/memory.h"

namespace vd {

namespace {

constexpr uint32_t display_state = 0x800A4748;
constexpr uint32_t display_frame = display_state + 0x20;
constexpr uint32_t display_shift_x = display_state + 0x10;
constexpr uint32_t display_shift_y = display_state + 0x11;
constexpr uint32_t list_ptr_offsets[3] = {0x78, 0x84, 0x90};
constexpr uint32_t queue_start = 0x800BF460;
constexpr uint32_t queue_record = 40;
constexpr uint32_t queue_span = 10240;
constexpr uint32_t queue_count = 0x8006B150;
constexpr uint32_t mode3_save = 0x800BF458;
constexpr uint32_t main_view = 0x801BD2C0; // the main view's ViewRecord

constexpr uint32_t enable_w0 = 0xE0494C64, enable_w1 = 0x10000064;
constexpr uint32_t scissor_push = 0x64000017, scissor_pop = 0x64000018;

struct ViewportSlot {
    bool active = false;
    int32_t box[4] = {};
    bool box_valid = false;
};

struct State {
    int32_t mode = 0;
    int32_t list_modes[3] = {};
    int32_t record_modes[256] = {};
    bool wide_2d = false;
    bool mode3 = false;
    bool pending = false;
    int32_t hud_box[4] = {};
    int32_t hud_pair[2] = {};
    ViewportSlot slots[2];
};

State& state() {
    static State s;
    return s;
}

uint32_t reg32(const uint64_t* r) { return static_cast<uint32_t>(*r); }
void set_reg32(uint64_t* r, uint32_t v) { *r = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

void put(uint8_t* rdram, uint32_t& p, uint32_t w0, uint32_t w1) {
    vesk::st_u32(rdram, p, w0);
    vesk::st_u32(rdram, p + 4, w1);
    p += 8;
}

int32_t round_away(double v) { return static_cast<int32_t>(std::round(v)); }
int32_t c_of(float k) { return round_away(64.0 * static_cast<double>(k)); }

uint32_t pack16(int32_t high, int32_t low) {
    return (static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFF);
}

// A shift of 32 or more gives 0.
uint32_t shl(uint32_t value, uint32_t amount) { return amount >= 32 ? 0 : value << amount; }

uint32_t frame_list_address(uint8_t* rdram, int list) {
    return vesk::ld_u32(rdram, display_frame) + list_ptr_offsets[list];
}

void write_to_list(uint8_t* rdram, int list, int32_t from, int32_t to) {
    const uint32_t cell = frame_list_address(rdram, list);
    uint32_t p = vesk::ld_u32(rdram, cell);
    emit_mode_switch(rdram, p, from, to);
    vesk::st_u32(rdram, cell, p);
}

void prepare_special_screen(uint8_t* rdram) {
    State& s = state();
    s.pending = false;
    const float scale = aspect_scale();
    if (scale <= 1.0f) {
        return;
    }
    const uint32_t view = vesk::ld_u32(rdram, main_view);
    if (view == 0) {
        return;
    }
    const uint32_t v = vesk::ld_u32(rdram, view + 0x18); // its viewport
    if (v == 0 || vesk::ld_u16(rdram, v + 0x10) > 32 || vesk::ld_u16(rdram, v + 0x14) < 608) {
        return;
    }
    s.pending = true;
    const int32_t c = c_of(scale);
    const uint32_t cell = frame_list_address(rdram, 2);
    uint32_t p = vesk::ld_u32(rdram, cell);
    put(rdram, p, enable_w0, enable_w1);
    put(rdram, p, scissor_push, 0);
    put(rdram, p, 0x64000005, 0x01000000);
    put(rdram, p, (static_cast<uint32_t>(c) << 16) | ((vesk::ld_u16(rdram, v + 0x12) * 4u) & 0xFFFF),
        ((vesk::ld_u16(rdram, v + 0x16) & 0x3FFFu) * 4u) - (static_cast<uint32_t>(c) << 16));
    vesk::st_u32(rdram, cell, p);
}

} // namespace

void scale_by_aspect(float* value) { *value *= aspect_scale(); }

void widen_projection_bounds(uint8_t* rdram, uint32_t view, float* min_a, float* min_b, float* max_a,
                             float* max_b) {
    const float s = aspect_scale();
    if (s <= 1.0f) {
        return;
    }
    for (uint32_t offset : {0x5Cu, 0x6Cu}) {
        float v[4];
        for (uint32_t i = 0; i < 4; i++) {
            v[i] = vesk::ld_f32(rdram, view + offset + i * 4);
        }
        const float ca = (v[0] + v[2]) / 2.0f;
        const float cb = (v[1] + v[3]) / 2.0f;
        for (uint32_t i = 0; i < 4; i++) {
            const float centre = (i % 2 == 0) ? ca : cb;
            v[i] = (v[i] - centre) * s + centre;
            vesk::st_f32(rdram, view + offset + i * 4, v[i]);
        }
        *min_a = std::min({*min_a, v[0], v[2]});
        *max_a = std::max({*max_a, v[0], v[2]});
        *min_b = std::min({*min_b, v[1], v[3]});
        *max_b = std::max({*max_b, v[1], v[3]});
    }
}

void emit_mode_switch(uint8_t* rdram, uint32_t& dl, int32_t from, int32_t to) {
    from = from == 3 ? 0 : from;
    to = to == 3 ? 0 : to;
    if (from == to) {
        return;
    }
    const float k = std::max(1.0f, aspect_scale());
    const auto c = static_cast<uint32_t>(round_away(64.0 * static_cast<double>(k)));
    const auto d = static_cast<uint32_t>(round_away(2560.0 * static_cast<double>(k)));
    put(rdram, dl, enable_w0, enable_w1);
    if (to == 1 || to == 2) {
        if (from == 0) {
            put(rdram, dl, scissor_push, 0);
        }
        put(rdram, dl, 0x64000005, 0x01000000);
        put(rdram, dl, (c << 16) + 0x20, 0x3A0 - (c << 16));
        const uint32_t g = to == 1 ? 0xFFF00000u : 0xF6100000u;
        const uint32_t o = to == 1 ? 0u : 0x00400400u;
        put(rdram, dl, 0x64000006, o);
        put(rdram, dl, g, g);
        const uint32_t u = to == 1 ? (c << 16) + 0x20 : 0x20u;
        const uint32_t v = to == 1 ? (((d - c) << 16) | 0x3A0) : 0x0A0003A0u - (c << 16);
        put(rdram, dl, 0x64000008, o);
        put(rdram, dl, g, g);
        put(rdram, dl, u, v);
        put(rdram, dl, 0x64000007, to == 1 ? 0u : 0x400u);
        put(rdram, dl, g, 0);
    } else {
        put(rdram, dl, 0x64000006, 0x00800800);
        put(rdram, dl, 0, 0);
        put(rdram, dl, 0x64000008, 0x00800800);
        put(rdram, dl, 0, 0);
        put(rdram, dl, 0, 0xFFFFFFFFu);
        put(rdram, dl, 0x64000007, 0x800);
        put(rdram, dl, 0, 0);
        put(rdram, dl, scissor_pop, 0);
    }
}

void apply_wide_mode(uint8_t* rdram, int32_t mode) {
    State& s = state();
    const int32_t m = (mode != 0 && aspect_scale() > 1.0f) ? mode : 0;
    for (int list = 0; list < 3; list++) {
        if (s.list_modes[list] != m) {
            write_to_list(rdram, list, s.list_modes[list], m);
            s.list_modes[list] = m;
        }
    }
}

void begin_wide_mode(uint8_t* rdram) {
    state().mode = 1;
    apply_wide_mode(rdram, 1);
}

void end_wide_mode(uint8_t* rdram) {
    State& s = state();
    if (s.pending) {
        s.pending = false;
        const uint32_t cell = frame_list_address(rdram, 2);
        uint32_t p = vesk::ld_u32(rdram, cell);
        put(rdram, p, scissor_pop, 0);
        vesk::st_u32(rdram, cell, p);
    }
    s.mode = 0;
    apply_wide_mode(rdram, 0);
}

void choose_wide_mode(uint8_t* rdram, uint32_t element) {
    State& s = state();
    const uint32_t vtable = vesk::ld_u32(rdram, element + 4);
    const uint32_t draw = vesk::ld_u32(rdram, vtable + 0x3C);
    if (draw == 0x801ADCC0u) {
        prepare_special_screen(rdram);
        if (s.pending) {
            s.mode = 3;
        }
        return;
    }
    s.mode = draw == 0x8015C2A8u ? 1 : draw == 0x801623B0u ? 2 : 0;
    apply_wide_mode(rdram, s.mode);
}

int32_t current_wide_mode() { return state().mode; }
int32_t list_wide_mode(int list) { return state().list_modes[list]; }
bool special_screen_pending() { return state().pending; }

void tag_2d_record_mode(uint8_t* rdram) { state().record_modes[vesk::ld_u8(rdram, queue_count)] = state().mode; }

float begin_wide_mode_flag() {
    const float s = aspect_scale();
    state().wide_2d = s > 1.0f;
    return s;
}

void end_wide_mode_flag() { state().wide_2d = false; }

void emit_2d_mode_switch(uint8_t* rdram, uint32_t record, uint64_t* dl) {
    State& s = state();
    if (!s.wide_2d) {
        return;
    }
    const uint32_t offset = record - queue_start;
    const int32_t mode = offset < queue_span ? s.record_modes[(offset / queue_record) & 0xFF] : 0;
    uint32_t p = reg32(dl);
    emit_mode_switch(rdram, p, s.list_modes[2], mode);
    set_reg32(dl, p);
    s.list_modes[2] = mode;
    if (mode == 3 || s.mode3) {
        vesk::st_u32(rdram, mode3_save, 0);
        vesk::st_u32(rdram, mode3_save + 4, 0);
    }
    s.mode3 = mode == 3;
}

void reset_2d_modes(uint8_t* rdram, uint64_t* dl) {
    State& s = state();
    std::fill(std::begin(s.record_modes), std::end(s.record_modes), 0);
    uint32_t p = reg32(dl);
    if (s.mode3) {
        s.mode3 = false;
        put(rdram, p, vesk::ld_u32(rdram, mode3_save), vesk::ld_u32(rdram, mode3_save + 4));
    }
    if (s.list_modes[2] == 1 || s.list_modes[2] == 2) {
        emit_mode_switch(rdram, p, s.list_modes[2], 0);
    }
    s.list_modes[2] = 0;
    set_reg32(dl, p);
}

void widen_scissor(uint8_t* rdram, uint64_t* dl) {
    State& s = state();
    if (!s.wide_2d || !s.mode3) {
        return;
    }
    uint32_t p = reg32(dl);
    const uint32_t w0 = vesk::ld_u32(rdram, p - 8);
    const uint32_t w1 = vesk::ld_u32(rdram, p - 4);
    if ((w0 >> 24) != 0xED) {
        return;
    }
    const auto c = static_cast<uint32_t>(c_of(std::max(1.0f, aspect_scale())));
    vesk::st_u32(rdram, p - 8, 0x64000005);
    vesk::st_u32(rdram, p - 4, 0x01000000);
    put(rdram, p, (w0 & 0xFFF) | (c << 16), (w1 & 0xFFF) - (c << 16));
    set_reg32(dl, p);
}

namespace {

bool is_texrect(uint8_t* rdram, uint32_t x) {
    return (vesk::ld_u32(rdram, x) >> 24) == 0xE4 && (vesk::ld_u32(rdram, x + 8) >> 24) == 0xE1 &&
           (vesk::ld_u32(rdram, x + 16) >> 24) == 0xF1;
}

void write_aligned_texrect(uint8_t* rdram, uint32_t x, uint32_t ul, uint32_t lr, uint32_t st, uint32_t ds) {
    const uint32_t tile = vesk::ld_u32(rdram, x + 4) & 0x07000000u;
    vesk::st_u32(rdram, x, 0x64000002);
    vesk::st_u32(rdram, x + 4, tile | 0x04004000u);
    vesk::st_u32(rdram, x + 8, ul);
    vesk::st_u32(rdram, x + 12, lr);
    vesk::st_u32(rdram, x + 16, st);
    vesk::st_u32(rdram, x + 20, ds);
}

} // namespace

void emit_wide_2d_prologue(uint8_t* rdram, uint32_t p, uint32_t layout, uint32_t font) {
    State& s = state();
    const uint32_t x = p - 20;
    if (!s.wide_2d || !s.mode3 || !is_texrect(rdram, x)) {
        return;
    }
    const uint32_t sh = vesk::ld_u32(rdram, font + 8) & 0xFF;
    const uint32_t n = vesk::ld_u32(rdram, font + 12) & 0xFF;
    const uint32_t y1 = shl(vesk::ld_u32(rdram, layout + 0x410), n);
    const uint32_t old4 = vesk::ld_u32(rdram, x + 4);
    const uint32_t ul = (shl(vesk::ld_u32(rdram, layout + 0x404), sh) << 16) | ((y1 - ((y1 - old4) & 0xFFF)) & 0xFFFF);
    const uint32_t lr = (shl(vesk::ld_u32(rdram, layout + 0x40C), sh) << 16) | (y1 & 0xFFFF);
    write_aligned_texrect(rdram, x, ul, lr, vesk::ld_u32(rdram, x + 12), vesk::ld_u32(rdram, x + 20));
}

void hud_offset_hook(uint8_t* rdram, uint32_t address) {
    if (!state().pending) {
        return;
    }
    const uint32_t shift = vesk::ld_u8(rdram, display_shift_x);
    const int32_t e = round_away(static_cast<double>(aspect_scale() - 1.0f) * static_cast<double>(320 >> shift));
    vesk::st_u32(rdram, address, vesk::ld_u32(rdram, address) - static_cast<uint32_t>(e));
    vesk::st_u32(rdram, address + 8, vesk::ld_u32(rdram, address + 8) + static_cast<uint32_t>(e));
}

void set_hud_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    State& s = state();
    s.hud_box[0] = x0;
    s.hud_box[1] = y0;
    s.hud_box[2] = x1;
    s.hud_box[3] = y1;
}

void set_hud_box(int32_t q0, int32_t q1) {
    state().hud_pair[0] = q0;
    state().hud_pair[1] = q1;
}

void widen_hud_texrect(uint8_t* rdram, uint32_t p, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
    const uint32_t x = p - 24;
    if (!state().pending || !is_texrect(rdram, x)) {
        return;
    }
    write_aligned_texrect(rdram, x, pack16(a, b), pack16(a + c, b + d), 0, pack16(e, f));
}

void widen_hud_fillrect(uint8_t* rdram, uint32_t p) {
    State& s = state();
    if (!s.pending || (vesk::ld_u32(rdram, p) >> 24) != 0xF6) {
        return;
    }
    const uint32_t hx = vesk::ld_u8(rdram, display_shift_x) + 2u;
    const uint32_t hy = vesk::ld_u8(rdram, display_shift_y) + 2u;
    auto sx = [&](int32_t v) { return shl(static_cast<uint32_t>(v), hx); };
    auto sy = [&](int32_t v) { return shl(static_cast<uint32_t>(v), hy); };
    vesk::st_u32(rdram, p, 0x64000003);
    vesk::st_u32(rdram, p + 4, 0x00800800);
    vesk::st_u32(rdram, p + 8, (sx(s.hud_box[0]) << 16) | (sy(s.hud_box[1]) & 0xFFFF));
    vesk::st_u32(rdram, p + 12, (sx(s.hud_box[2]) << 16) | (sy(s.hud_box[3]) & 0xFFFF));
}

void widen_hud_scissor(uint8_t* rdram, uint64_t* pointer) {
    State& s = state();
    uint32_t p = reg32(pointer);
    if (!s.pending || (vesk::ld_u32(rdram, p) >> 24) != 0xED) {
        return;
    }
    const uint32_t w0 = vesk::ld_u32(rdram, p);
    const uint32_t w1 = vesk::ld_u32(rdram, p + 4);
    const uint32_t hx = vesk::ld_u8(rdram, display_shift_x) + 2u;
    put(rdram, p, 0x64000005, 0x02002000);
    put(rdram, p, (w0 & 0xFFF) | (shl(static_cast<uint32_t>(s.hud_pair[0]), hx) << 16),
        (w1 & 0xFFF) | (shl(static_cast<uint32_t>(s.hud_pair[1]), hx) << 16));
    set_reg32(pointer, p - 8);
}

void widen_viewport_scissor(uint8_t* rdram, uint64_t* pointer) {
    uint32_t p = reg32(pointer);
    if (!state().pending || (vesk::ld_u32(rdram, p) >> 24) != 0xED) {
        return;
    }
    const uint32_t w0 = vesk::ld_u32(rdram, p);
    const uint32_t w1 = vesk::ld_u32(rdram, p + 4);
    const auto c = static_cast<uint32_t>(c_of(aspect_scale()));
    put(rdram, p, 0x64000005, 0x01000000);
    put(rdram, p, (w0 & 0xFFF) | (c << 16), (w1 & 0xFFF) - (c << 16));
    set_reg32(pointer, p - 8);
}

void wide_viewport_begin(uint8_t* rdram, int slot, uint64_t* dl, uint64_t* dl2) {
    ViewportSlot& v = state().slots[slot & 1];
    const float s = aspect_scale();
    v.active = s > 1.0f;
    v.box_valid = false;
    if (!v.active) {
        return;
    }
    const auto c = static_cast<uint32_t>(c_of(s));
    const uint32_t words[4][2] = {{enable_w0, enable_w1},
                                  {scissor_push, 0},
                                  {0x64000005, 0x01000000},
                                  {(c << 16) + 32, 928 - (c << 16)}};
    uint32_t p = reg32(dl);
    for (const auto& w : words) {
        put(rdram, p, w[0], w[1]);
        set_reg32(dl2, reg32(dl2) + 8);
    }
    set_reg32(dl, p);
}

void wide_viewport_end(uint8_t* rdram, int slot, uint64_t* dl) {
    ViewportSlot& v = state().slots[slot & 1];
    if (!v.active) {
        return;
    }
    v.active = false;
    uint32_t p = reg32(dl);
    put(rdram, p, scissor_pop, 0);
    set_reg32(dl, p);
}

void wide_viewport_box(int slot, int32_t a, int32_t b, int32_t c, int32_t d) {
    ViewportSlot& v = state().slots[slot & 1];
    v.box[0] = a - b;
    v.box[1] = c - d;
    v.box[2] = a + b;
    v.box[3] = c + d;
    v.box_valid = true;
}

void wide_viewport_texrect(uint8_t* rdram, int slot, uint32_t p) {
    ViewportSlot& v = state().slots[slot & 1];
    const uint32_t x = p - 20;
    if (!v.active || !v.box_valid || !is_texrect(rdram, x)) {
        return;
    }
    v.box_valid = false;
    const int32_t x0 = v.box[0], y0 = v.box[1];
    const uint32_t old12 = vesk::ld_u32(rdram, x + 12);
    const uint32_t old20 = vesk::ld_u32(rdram, x + 20);
    uint32_t st_high = old12 >> 16;
    uint32_t st_low = old12 & 0xFFFF;
    if (x0 < 0) {
        const int64_t delta = (static_cast<int64_t>(old20 >> 16) * x0 * 512) & ~int64_t{0xFFFF};
        st_high += static_cast<uint32_t>(delta >> 16);
    }
    if (y0 < 0) {
        st_low += static_cast<uint32_t>((static_cast<int64_t>(y0) * static_cast<int16_t>(old20 & 0xFFFF)) >> 7);
    }
    write_aligned_texrect(rdram, x, pack16(x0, y0), pack16(v.box[2], v.box[3]), (st_high << 16) | (st_low & 0xFFFF),
                          old20);
}

void wide_viewport_scale(float* value) { scale_by_aspect(value); }

void reset_aspect_hooks() { state() = State{}; }

} // namespace vd
