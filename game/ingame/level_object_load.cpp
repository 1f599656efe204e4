// The level's world from its object stream: terrain, tables and graphics, the
// stream's sections in their fixed order, the repair of references, the class
// preload and the controllers; and the choice of the level's mission blob.
#include "translated_functions.h"
#include "main/port_hooks.h"

#include "records/craft.h"
#include "records/engine.h"
#include "records/frontend.h"
#include "records/graphics.h"
#include "records/ingame.h"
#include "records/objects.h"

namespace {

void progress(uint8_t* rdram, CpuContext* ctx, uint32_t n) { call(rdram, ctx, func_8003434C, {n}); }

// Virtual slot k of object o, with the slot's this-adjustment.
void virtual_call(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t k, uint32_t arg1) {
    const uint32_t e = ld_u32(rdram, o + GameObj::vtable) + 8 * k;
    const uint32_t self = add32(o, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e))));
    call(rdram, ctx, ld_u32(rdram, e + 4), {self, arg1});
}

// One preload pass: the class's record is built, an object made and removed again.
void preload_class(uint8_t* rdram, CpuContext* ctx, uint32_t id, bool remove) {
    const uint32_t cls = call_u32(rdram, ctx, ovl1_func_8017BA04, {id});
    StackFrame frame(ctx, 0x50);
    const uint32_t xf = frame.at(0x18);
    for (uint32_t i = 0; i < 48; i += 4) st_u32(rdram, xf + i, ld_u32(rdram, ModelDraw::identity_xf + i));
    const uint32_t o = call_u32(rdram, ctx, ovl1_func_8017BAD4, {cls, xf, 0, 0, 0, level_load::preload_label});
    if (remove) {
        const uint32_t h = call_u32(rdram, ctx, ovl1_func_801B4148, {level_load::preload_label});
        call(rdram, ctx, ovl1_func_801B3EB8, {h});
    }
    if (o != 0) virtual_call(rdram, ctx, o, 1, 3);
}

bool frame_work_in_flight(uint8_t* rdram) {
    return ld_u8(rdram, FrameState::at + FrameState::frame_waiting) != 0 ||
           ld_u8(rdram, FrameState::at + FrameState::relay_holds) != 0 ||
           ld_u8(rdram, FrameState::at + FrameState::task_state) != 0;
}

} // namespace

VESK_FUNC(ovl1_func_801983B0) {
    call(rdram, ctx, ovl1_func_80131654, {ld_u32(rdram, level_load::terrain_index)});
    call(rdram, ctx, ovl1_func_80130C3C, {0, 0, 0});
    call(rdram, ctx, ovl1_func_801BB2D0, {});
    call(rdram, ctx, func_8002F620,
         {ld_u32(rdram, ld_u32(rdram, level_load::graphics_record) + level_load::graphics_block)});
    st_u32(rdram, session::arena, call_u32(rdram, ctx, func_8002F4F4, {ld_u32(rdram, session::arena)}));
    // the framebuffer and the graphics memory are about to be overwritten
    while (frame_work_in_flight(rdram)) vd::yield_busy_loop(rdram);
    const uint32_t buffer = level_load::framebuffers +
                            static_cast<uint32_t>(ld_u8(rdram, level_load::framebuffer_index)) * level_load::framebuffer_size;
    call(rdram, ctx, func_8002A0B0, {buffer, level_load::clear_size});
    call(rdram, ctx, func_8002A28C, {buffer, ld_u32(rdram, level_load::stream_rom), ld_u32(rdram, level_load::stream_size)});
    const uint32_t s = call_u32(rdram, ctx, ovl1_func_80198324, {buffer, level_load::clear_size});

    StackFrame frame(ctx, 0x90);
    const uint32_t serial = frame.at(0x10), unused_byte = frame.at(0x14), unused_text = frame.at(0x18);
    call(rdram, ctx, ovl1_func_80198198, {s, serial, 4});
    call(rdram, ctx, ovl1_func_801982C4, {s, unused_byte, 1});
    call(rdram, ctx, ovl1_func_801982C4, {s, unused_text, 100});

    progress(rdram, ctx, 0);
    bool ok = call_u32(rdram, ctx, ovl1_func_8016E49C, {s}) != 0;
    progress(rdram, ctx, 10);
    ok = ok && call_u32(rdram, ctx, ovl1_func_801B4714, {s}) != 0;
    ok = ok && call_u32(rdram, ctx, ovl1_func_80132C78, {s}) != 0;
    ok = ok && call_u32(rdram, ctx, ovl1_func_80139C1C, {s}) != 0;
    progress(rdram, ctx, 20);
    ok = ok && call_u32(rdram, ctx, ovl1_func_801335F4, {s}) != 0;
    if (ok) {
        call(rdram, ctx, ovl1_func_80197874, {});
        call(rdram, ctx, ovl1_func_8014D2DC, {s});
        call(rdram, ctx, ovl1_func_801B2030, {});
        call(rdram, ctx, ovl1_func_80197938, {});
        call(rdram, ctx, ovl1_func_80170420, {ld_u32(rdram, serial)});
        call(rdram, ctx, ovl1_func_8013187C, {});
        progress(rdram, ctx, 40);
        call(rdram, ctx, ovl1_func_80132C44, {});
        progress(rdram, ctx, 60);
        call(rdram, ctx, ovl1_func_80198608, {});
        progress(rdram, ctx, 80);
        call(rdram, ctx, ovl1_func_8016F7CC, {});
        call(rdram, ctx, ovl1_func_801B4A38, {});
        call(rdram, ctx, ovl1_func_801B41C0, {});
    }
    progress(rdram, ctx, 100);
    call(rdram, ctx, ovl1_func_801982F4, {});
}

// Loads the common classes (in the scratch slot) and the level's own, then the common graphics blocks.
VESK_FUNC(ovl1_func_80198608) {
    static constexpr uint32_t fixed[] = {1, 0x3B, 0x170, 0x171, 0x10C, 0x10D, 0x10E};
    for (uint32_t id : fixed) {
        st_u32(rdram, ObjPool::keep_slot, 1);
        preload_class(rdram, ctx, id, true);
    }
    const uint32_t n = ld_u16(rdram, level_load::preload_count);
    for (uint32_t i = 0; i < n; ++i) {
        st_u32(rdram, ObjPool::keep_slot, 0);
        preload_class(rdram, ctx, ld_u16(rdram, level_load::preload_classes + 2 * i), true);
    }
    static constexpr uint32_t blocks[] = {0x48, 0x44, 0x45, 0x46, 0x47, 0x49, 0x4A, 0x4B, 0x4C,
                                          0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x14};
    uint32_t at = ld_u32(rdram, session::arena);
    for (uint32_t b : blocks) at = call_u32(rdram, ctx, func_8002DA60, {at, b});
    st_u32(rdram, session::arena, at);
}

// One class's preload: a0 class id, a1 remove flag, a2 scratch-slot flag.
VESK_FUNC(ovl1_func_80198D60) {
    const uint32_t id = reg_u32(ctx, a0) & 0xFFFF;
    const bool remove = reg_u32(ctx, a1) != 0;
    st_u32(rdram, ObjPool::keep_slot, reg_u32(ctx, a2));
    preload_class(rdram, ctx, id, remove);
}

namespace {
// The base of the level index; false where game mode 4 has none.
bool index_base(uint8_t* rdram, uint32_t& base) {
    const uint32_t mode = ld_u8(rdram, Session::game_mode), campaign = ld_u8(rdram, Session::campaign);
    base = 0;
    if (mode == 4) {
        const uint32_t sub = ld_u8(rdram, Session::sub_mode);
        if (sub == 2) base = 0x59;
        else if (sub == 1 || sub == 3) base = 0x52;
        else return false;
    } else if (mode == 1) {
        base = campaign == 0 ? 0x28 : campaign == 1 ? 0x44 : campaign == 3 ? 0x36 : 0;
    } else {
        base = campaign == 0 ? 0 : campaign == 1 ? 0x11 : campaign == 2 ? 0x19 : campaign == 3 ? 0x1E : 0;
    }
    return true;
}
} // namespace

VESK_FUNC(ovl1_func_80198C44) {
    uint32_t base = 0;
    index_base(rdram, base);
    ret_u32(ctx, ld_u8(rdram, Session::mission) + base);
}

// The level's mission blob. A sub-mode with no base in game mode 4 has no
// blob: 0, which the level load skips instead of calling through a stray table word.
VESK_FUNC(ovl1_func_80198D30) {
    uint32_t base = 0;
    if (!index_base(rdram, base)) {
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t index = call_u32(rdram, ctx, ovl1_func_80198C44, {});
    ret_u32(ctx, ld_u32(rdram, level_load::blob_table + 4 * index));
}

