// Menu item panels: the page's items as lit 3D panels, the selected one
// spinning, drawn through the item camera of the second view record.
#include <cmath>

#include "records/display.h"
#include "records/frontend.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t view_2 = 0x800A4178;
constexpr uint32_t look_at = 0x80222890;
constexpr uint32_t item_x = 0x8012D154; // 4 floats

uint32_t put(uint8_t* rdram, uint32_t dl, uint32_t w0, uint32_t w1) {
    st_u32(rdram, dl, w0);
    st_u32(rdram, dl + 4, w1);
    return dl + 8;
}

uint32_t fw(uint8_t* rdram, uint32_t a) { return ld_u32(rdram, a); }

// The item x positions by the item count; other counts keep them.
void place_items(uint8_t* rdram, uint32_t count) {
    uint32_t x[4];
    switch (count) {
    case 1: x[0] = 0; break;
    case 2: x[0] = fw(rdram, 0x80110698); x[1] = fw(rdram, 0x8011069C); break;
    case 3: x[0] = fw(rdram, 0x801106A0); x[1] = 0; x[2] = fw(rdram, 0x801106A4); break;
    case 4:
        x[0] = fw(rdram, 0x801106A8); x[1] = fw(rdram, 0x801106B4);
        x[2] = fw(rdram, 0x801106AC); x[3] = fw(rdram, 0x801106B0);
        break;
    default: return;
    }
    for (uint32_t k = 0; k < count; ++k) st_u32(rdram, item_x + 4 * k, x[k]);
}

} // namespace

// Item panels: a0 list; v0 = list. Hidden while the camera is away.
VESK_FUNC(ovl0_func_80112C20) {
    uint32_t dl = reg_u32(ctx, a0);
    float away = ld_f32(rdram, 0x8012E1C4) - ld_f32(rdram, ViewRecord::first + 0x08);
    if (std::fabs(away) > ld_f32(rdram, 0x80110694)) {
        ret_u32(ctx, dl);
        return;
    }
    uint32_t frame = ld_u32(rdram, DisplayState::at + DisplayState::frame);
    uint32_t mtx = ld_u32(rdram, frame + FrameRecord::matrix_ptr);
    st_u32(rdram, frame + FrameRecord::matrix_ptr, add32(mtx, 0x1C0));
    const uint32_t m_look = mtx, m_persp = mtx + 0x40;

    call(rdram, ctx, ovl0_func_80112B34);
    dl = put(rdram, dl, 0xDE000000, 0x80131C58);
    call(rdram, ctx, func_8002B8FC, {view_2, 0u});
    dl = call_u32(rdram, ctx, func_8002C2F8, {dl, view_2});

    StackFrame sf(ctx, 0x48);
    const uint32_t place = sf.at(0x20), norm = sf.at(0x40);
    call(rdram, ctx, ovl0_func_80113BA8, {place});
    const uint32_t y = fw(rdram, 0x8012D148), z = fw(rdram, 0x8012D150);
    const float scale = ld_f32(rdram, 0x8012D14C) * ld_f32(rdram, 0x8012D140);

    uint32_t p = MenuPage::of(static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, MenuState::page))));
    uint32_t count = ld_u16(rdram, p + MenuPage::item_count);
    place_items(rdram, count);

    const uint32_t aspect = f32_to_bits(4.0f / 3.0f);
    call(rdram, ctx, func_800498F0,
         {m_persp, norm, fw(rdram, 0x8012D164), aspect, fw(rdram, 0x801106B8), fw(rdram, 0x801106BC),
          fw(rdram, 0x801106C0)});
    call(rdram, ctx, func_8002D154,
         {m_look, look_at, fw(rdram, 0x8012D170), fw(rdram, 0x8012D174), fw(rdram, 0x8012D178), fw(rdram, 0x8012D17C),
          fw(rdram, 0x8012D180), fw(rdram, 0x8012D184), 0u, fw(rdram, 0x801106C0), 0u});
    dl = put(rdram, dl, 0xDC08000A, look_at);
    dl = put(rdram, dl, 0xDC08030A, look_at + 0x10);
    dl = put(rdram, dl, 0xDB0E0000, ld_u16(rdram, norm));
    dl = put(rdram, dl, 0xDA380007, m_persp);
    dl = put(rdram, dl, 0xDA380005, m_look);
    dl = put(rdram, dl, 0xDE000000, 0x80131B98);
    dl = put(rdram, dl, 0xDE000000, 0x80131BE8);

    int32_t cursor = ld_s8(rdram, MenuState::cursor);
    const float xf = ld_f32(rdram, 0x8012D16C);
    for (uint32_t k = 0; k < count; ++k) {
        int32_t m = ld_s16(rdram, p + MenuPage::models + 2 * k);
        if (m == -1) continue;
        uint32_t e = MenuModelEntry::of(k);
        int32_t angle = 0;
        if (static_cast<int32_t>(k) == cursor) {
            angle = ld_s16(rdram, e + MenuModelEntry::angle);
        } else {
            st_s16(rdram, e + MenuModelEntry::angle, 0);
        }
        const float a = static_cast<float>(angle);
        st_f32(rdram, place + 16, a);
        const uint32_t m_item = mtx + 0xC0 + 0x40 * k;
        call(rdram, ctx, func_80049C98,
             {m_item, fw(rdram, 0x801106C8), f32_to_bits(a), 0u, f32_to_bits(scale),
              f32_to_bits(ld_f32(rdram, item_x + 4 * k) * xf), y, z});
        dl = put(rdram, dl, 0xDA380003, m_item);
        dl = put(rdram, dl, 0xFD100000, static_cast<int32_t>(k) == cursor ? 0x80130B70 : 0x8012FB70);
        dl = put(rdram, dl, 0xF5100000, 0x07014050);
        dl = put(rdram, dl, 0xE6000000, 0x00000000);
        dl = put(rdram, dl, 0xF3000000, 0x077FF080);
        dl = put(rdram, dl, 0xE7000000, 0x00000000);
        dl = put(rdram, dl, 0xF5102000, 0x00014050);
        dl = put(rdram, dl, 0xF2000000, 0x000FC07C);
        dl = put(rdram, dl, 0xDE000000,
                 ld_u32(rdram, MenuModelEntry::of(static_cast<uint32_t>(m)) + MenuModelEntry::model));
    }
    ret_u32(ctx, dl);
}
