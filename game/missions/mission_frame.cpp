// The class routines every mission blob carries: registration, factory,
// constructor, destructor, load, per-frame update, pass-through,
// get-descriptor and object created. One row per blob; each blob's routines
// are its own functions (the blobs share console addresses at 0x801FD150).
#include "translated_functions.h"

#include "records/mission.h"
#include "records/objects.h"

namespace {

struct BlobFrame {
    uint32_t class_id;
    uint32_t descriptor; // ClassDescriptor right after the blob's last routine
    uint32_t factory;    // console address of the factory, as registered
    uint32_t size;       // script object bytes
    uint32_t vtable;     // in the blob's data head
    TranslatedFunction constructor;
    TranslatedFunction reset;   // called by the load
    TranslatedFunction script;  // called by the per-frame update
    TranslatedFunction created; // object-created handler (a1 = handle), or none
};

// Section 4 (ovl3_), section 5 (ovl4_), section 6 (ovl5_).
const BlobFrame section_4{0x66, 0x801FE1D8, 0x801FE1B4, 0x13C, 0x801FD1A0,
                          ovl3_func_801FE174, ovl3_func_801FE0A4, ovl3_func_801FD25C, nullptr};
const BlobFrame section_5{0x67, 0x801FFF28, 0x801FFF04, 0x59C, 0x801FD270,
                          ovl4_func_801FFEC4, ovl4_func_801FD2E8, ovl4_func_801FD97C, ovl4_func_801FD684};
const BlobFrame section_6{0x68, 0x8020114C, 0x80201124, 0x60C, 0x801FD23C,
                          ovl5_func_80200F14, ovl5_func_801FD2B8, ovl5_func_801FD948, ovl5_func_801FD634};

void frame_register(uint8_t* rdram, CpuContext* ctx, const BlobFrame& b) {
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_801B4210, {b.descriptor, b.class_id, b.factory}));
}

void frame_factory(uint8_t* rdram, CpuContext* ctx, const BlobFrame& b) {
    const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {b.size});
    ret_u32(ctx, call_u32(rdram, ctx, b.constructor, {o}));
}

// The blob's fields stay as the allocator left them until the load.
void frame_constructor(uint8_t* rdram, CpuContext* ctx, const BlobFrame& b) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_80132DC0, {o});
    st_u32(rdram, o + MissionScript::vtable, b.vtable);
    ret_u32(ctx, o);
}

void frame_destructor(uint8_t* rdram, CpuContext* ctx, const BlobFrame& b) {
    const uint32_t o = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, o + MissionScript::vtable, b.vtable);
    call(rdram, ctx, ovl1_func_80132384, {o, flags});
}

void frame_load(uint8_t* rdram, CpuContext* ctx, const BlobFrame& b) {
    const uint32_t o = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    call(rdram, ctx, b.reset, {o});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132C20, {o, stream}));
}

// The script runs every frame, also once an ending is declared.
void frame_update(uint8_t* rdram, CpuContext* ctx, const BlobFrame& b) {
    const uint32_t o = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_8013262C, {o});
    call(rdram, ctx, b.script, {o});
}

void frame_pass_through(uint8_t* rdram, CpuContext* ctx) {
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_80132988, {reg_u32(ctx, a0)}));
}

// One caller hands over a creation result untested: no object, nothing to report.
void frame_created(uint8_t* rdram, CpuContext* ctx, const BlobFrame& b) {
    const uint32_t o = reg_u32(ctx, a0), g = reg_u32(ctx, a1);
    if (g == 0) return;
    const uint32_t serial = ld_u32(rdram, g + GameObj::serial);
    const uint32_t h = serial == 0 ? 0 : (serial << 9) | (ld_u32(rdram, g + GameObj::slot) & 0x1FF);
    call(rdram, ctx, b.created, {o, h});
    call(rdram, ctx, ovl1_func_80132CC0, {o, g});
}

} // namespace

// Section 4.
VESK_FUNC(ovl3_func_801FD220) { frame_load(rdram, ctx, section_4); }
VESK_FUNC(ovl3_func_801FE078) { frame_register(rdram, ctx, section_4); }
VESK_FUNC(ovl3_func_801FE108) { frame_update(rdram, ctx, section_4); }
VESK_FUNC(ovl3_func_801FE134) { frame_pass_through(rdram, ctx); }
VESK_FUNC(ovl3_func_801FE150) { frame_destructor(rdram, ctx, section_4); }
VESK_FUNC(ovl3_func_801FE174) { frame_constructor(rdram, ctx, section_4); }
VESK_FUNC(ovl3_func_801FE1A8) { ret_u32(ctx, section_4.descriptor); }
VESK_FUNC(ovl3_func_801FE1B4) { frame_factory(rdram, ctx, section_4); }

// Section 5.
VESK_FUNC(ovl4_func_801FFCF4) { frame_load(rdram, ctx, section_5); }
VESK_FUNC(ovl4_func_801FFDC8) { frame_register(rdram, ctx, section_5); }
VESK_FUNC(ovl4_func_801FFDF4) { frame_update(rdram, ctx, section_5); }
VESK_FUNC(ovl4_func_801FFE20) { frame_pass_through(rdram, ctx); }
VESK_FUNC(ovl4_func_801FFE3C) { frame_created(rdram, ctx, section_5); }
VESK_FUNC(ovl4_func_801FFEA0) { frame_destructor(rdram, ctx, section_5); }
VESK_FUNC(ovl4_func_801FFEC4) { frame_constructor(rdram, ctx, section_5); }
VESK_FUNC(ovl4_func_801FFEF8) { ret_u32(ctx, section_5.descriptor); }
VESK_FUNC(ovl4_func_801FFF04) { frame_factory(rdram, ctx, section_5); }

// Section 6.
VESK_FUNC(ovl5_func_80200F14) { frame_constructor(rdram, ctx, section_6); }
VESK_FUNC(ovl5_func_80200F48) { frame_load(rdram, ctx, section_6); }
VESK_FUNC(ovl5_func_8020101C) { frame_register(rdram, ctx, section_6); }
VESK_FUNC(ovl5_func_80201048) { frame_update(rdram, ctx, section_6); }
VESK_FUNC(ovl5_func_80201074) { frame_pass_through(rdram, ctx); }
VESK_FUNC(ovl5_func_80201090) { frame_created(rdram, ctx, section_6); }
VESK_FUNC(ovl5_func_802010F4) { frame_destructor(rdram, ctx, section_6); }
VESK_FUNC(ovl5_func_80201118) { ret_u32(ctx, section_6.descriptor); }
VESK_FUNC(ovl5_func_80201124) { frame_factory(rdram, ctx, section_6); }
