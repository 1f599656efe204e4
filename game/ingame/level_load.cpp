#include "nuvoline/error.h"
#include "translated_functions.h"

#include "records/camera.h"
#include "records/display.h"
#include "records/ingame.h"

// Level load: heap, constructors, mission blob, every per-level reset, objects, grids, views.
VESK_FUNC(ovl1_func_80123D68) {
    call(rdram, ctx, func_8003C354, {0x80124220u});
    call(rdram, ctx, func_8002C594, {ingame::level_heap, ingame::level_heap_size});
    call(rdram, ctx, func_8003C240, {ingame::ctor_table, ingame::ctor_table_end});
    uint32_t blob_rom = call_u32(rdram, ctx, ovl1_func_80198D30);
    if (blob_rom != 0) {
        call(rdram, ctx, func_8002A120, {ingame::mission_blob, blob_rom, ingame::mission_blob_size, 0xFFFFFFFFu});
        call(rdram, ctx, func_8002A1B0);
        call(rdram, ctx, ld_u32(rdram, ingame::mission_blob));
    }
    call(rdram, ctx, ovl1_func_80174524);
    call(rdram, ctx, ovl1_func_8016AD60);
    call(rdram, ctx, ovl1_func_8012789C);
    call(rdram, ctx, ovl1_func_801318F0);
    call(rdram, ctx, ovl1_func_80121968);
    call(rdram, ctx, ovl1_func_801266E0);
    call(rdram, ctx, ovl1_func_80164414);
    call(rdram, ctx, ovl1_func_8016B0C8);
    call(rdram, ctx, ovl1_func_801AF7F0);
    st_u32(rdram, ingame::damage_scale, ld_u32(rdram, ingame::damage_scale_saved));
    call(rdram, ctx, ovl1_func_80131834);
    st_u8(rdram, Session::mission_result, 0);
    call(rdram, ctx, ovl1_func_801983B0, {0u});
    st_u32(rdram, ingame::damage_scale_saved, ld_u32(rdram, ingame::damage_scale));
    call(rdram, ctx, ovl1_func_8016440C);
    call(rdram, ctx, ovl1_func_801267AC);
    call(rdram, ctx, ovl1_func_801AFAB0);
    call(rdram, ctx, ovl1_func_8016F344);
    call(rdram, ctx, ovl1_func_801778DC);
    call(rdram, ctx, ovl1_func_80169A28);
    call(rdram, ctx, ovl1_func_801643D0);
    call(rdram, ctx, ovl1_func_801387DC);
    call(rdram, ctx, func_800328C0);
    call(rdram, ctx, ovl1_func_80124230, {1u});
    if (uint32_t fn = ld_u32(rdram, CameraRec::at + CameraRec::frame_fn)) call(rdram, ctx, fn);
    ret_s32(ctx, 0);
}

// Level arena: never-freed blocks that step over the framebuffer window.
VESK_FUNC(ovl1_func_8011F9B0) {
    uint32_t size = add32(reg_u32(ctx, a0), 7) & ~7u;
    set_reg(ctx, a0, size);
    uint32_t p = ld_u32(rdram, session::arena);
    if (p < GfxBanks::expansion_base && add32(p, size) > level_load::framebuffers) {
        if (ld_u8(rdram, DisplayState::at + DisplayState::expansion) != 0) {
            p = GfxBanks::expansion_base;
        } else {
            call(rdram, ctx, func_8002C5CC, {size});
            return; // v0 is the default heap's block or 0
        }
    }
    st_u32(rdram, session::arena, add32(p, size));
    ret_u32(ctx, p);
}

// The module's stubs.
VESK_FUNC(ovl1_func_8011F9A8) {}
VESK_FUNC(ovl1_func_8011FA38) {}
VESK_FUNC(ovl1_func_8011FA40) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_8011FA48) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_8011FA50) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_8011FA58) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_8011FA60) { ret_u32(ctx, 0); }
VESK_FUNC(ovl1_func_8011FA68) {}
VESK_FUNC(ovl1_func_8011FA70) {}

// The level's out-of-memory handler. The allocator retries for as long as the
// handler returns, and nothing frees level memory while the level runs: say
// so and end rather than hang.
VESK_FUNC(ovl1_func_80124220) {
    nuvoline::show_error_message("The level ran out of game memory: its default heap has no block left.");
    NUVOLINE_FATAL_EXIT(1);
}
