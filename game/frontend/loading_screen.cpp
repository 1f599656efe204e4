// The mission loading screen: the mission's picture with an outlined line of
// text, shown for one frame while the in-game module is loaded; in the attract
// demo only the picture bookkeeping.
#include "frontend/display_lists.h"
#include "records/display.h"
#include "records/frontend.h"
#include "records/session.h"
#include "translated_functions.h"

using frontend::ListWriter;

namespace {

constexpr uint32_t picture_table = 0x8012C410;  // {ROM address, size} per picture
constexpr uint32_t picture_bytes = 0x8012C478;  // u8 per picture
constexpr uint32_t loading_picture = 0x8006A1E3; // u8
constexpr uint32_t campaign_tables[4] = {0x8012C448, 0x8012C45C, 0x8012C470, 0x8012C464};

// uObjBg of the 2D background microcode (40 bytes).
struct Bg {
    static constexpr uint32_t image_x = 0x00, image_w = 0x02, frame_x = 0x04, frame_w = 0x06;
    static constexpr uint32_t image_y = 0x08, image_h = 0x0A, frame_y = 0x0C, frame_h = 0x0E;
    static constexpr uint32_t image_ptr = 0x10, image_load = 0x14, image_fmt = 0x16, image_siz = 0x17;
    static constexpr uint32_t image_pal = 0x18, image_flip = 0x1A, scale_w = 0x1C, scale_h = 0x1E;
    static constexpr uint32_t image_y_orig = 0x20;
    [[maybe_unused]] static constexpr uint32_t size = 0x28;
};

uint32_t picture_numbers(uint8_t* rdram) {
    const uint32_t sub = ld_u8(rdram, Session::sub_mode);
    if (sub == 1) return 0x8012C480;
    if (sub == 2) return 0x8012C488;
    if (ld_u8(rdram, Session::game_mode) == 1) return 0x8012C48C;
    // Campaigns outside 0-3 do not occur; they take campaign 0's table.
    const uint32_t c = ld_u8(rdram, Session::campaign);
    return campaign_tables[c <= 3 ? c : 0];
}

} // namespace

VESK_FUNC(ovl0_func_801111E0) {
    const bool demo = ld_u8(rdram, Session::demo) != 0;
    if (ld_u8(rdram, Session::game_mode) != 4 && !demo) call(rdram, ctx, ovl0_func_80123DEC);
    const uint32_t picture = frontend::align4(ld_u32(rdram, frontend::arena_pointer));
    frontend::wait_pipeline(rdram);
    const uint32_t table = picture_numbers(rdram);
    if (ld_u8(rdram, Session::game_mode) == 1) st_u8(rdram, Session::camera_preset, 4);
    const uint32_t p = ld_u8(rdram, table + ld_u8(rdram, Session::mission));
    call(rdram, ctx, func_8002A28C, {picture, ld_u32(rdram, picture_table + 8 * p), ld_u32(rdram, picture_table + 8 * p + 4)});
    st_u8(rdram, Session::backdrop, ld_u8(rdram, picture_bytes + p));
    st_u8(rdram, loading_picture, static_cast<uint8_t>(p));

    StackFrame sf(ctx, 0x48);
    const uint32_t bg = sf.at(0x18);
    for (uint32_t off : {Bg::image_x, Bg::frame_x, Bg::image_y, Bg::frame_y, Bg::image_pal, Bg::image_flip})
        st_u16(rdram, bg + off, 0);
    st_u16(rdram, bg + Bg::image_w, 0x500);
    st_u16(rdram, bg + Bg::frame_w, 0x500);
    st_u16(rdram, bg + Bg::image_h, 0x3C0);
    st_u16(rdram, bg + Bg::frame_h, 0x3C0);
    st_u32(rdram, bg + Bg::image_ptr, picture);
    st_u16(rdram, bg + Bg::image_load, 0xFFF4);
    st_u8(rdram, bg + Bg::image_fmt, 0);
    st_u8(rdram, bg + Bg::image_siz, 2);
    const uint32_t scale = sll32(0x400, ld_u8(rdram, DisplayState::at + DisplayState::shift_y));
    st_u16(rdram, bg + Bg::scale_w, static_cast<uint16_t>(scale));
    st_u16(rdram, bg + Bg::scale_h, static_cast<uint16_t>(scale));
    st_u32(rdram, bg + Bg::image_y_orig, 0);
    call(rdram, ctx, func_80049F60, {bg});

    if (!demo) {
        call(rdram, ctx, func_8002B12C);
        const uint32_t frame = frontend::current_frame(rdram);
        ListWriter w{rdram, ld_u32(rdram, frame + FrameRecord::list_c_ptr)};
        w.cmd(0xE3000A01, 0x00200000);
        w.cmd(0xE200001C, 0x00000000);
        w.cmd(0x0A000000, bg);
        w.cmd(0xE7000000, 0x00000000);
        call(rdram, ctx, ovl0_func_8012B474, {1024u, 1024u});
        const uint32_t x0 = call_u32(rdram, ctx, ovl0_func_8012B544, {128u, 1u});
        call(rdram, ctx, ovl0_func_8012B4A4, {0u, 0u, 1u, 255u});
        static constexpr int32_t outline[8][2] = {{-1, 204}, {0, 204}, {1, 204}, {-1, 205},
                                                  {1, 205},  {-1, 206}, {0, 206}, {1, 206}};
        for (const auto& o : outline) call(rdram, ctx, ovl0_func_8012B960, {128u, add32(x0, static_cast<uint32_t>(o[0])), o[1], 1u});
        call(rdram, ctx, ovl0_func_8012B4A4, {200u, 200u, 255u, 255u});
        call(rdram, ctx, ovl0_func_8012B960, {128u, x0, 205u, 1u});
        w.p = call_u32(rdram, ctx, ovl0_func_8012A48C, {w.p});
        st_u32(rdram, frame + FrameRecord::list_c_ptr, w.p);
        call(rdram, ctx, func_8002B6C0);
    }
    frontend::wait_pipeline(rdram);
}
