// Controller Pak primitives of the front end: pad polling switched off around
// pak access and back on for the prompts.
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
