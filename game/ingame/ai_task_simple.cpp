// The circling, brake and idle tasks: constructors with their own tuning,
// destructors, steps and their registration. Their factories, default
// constructors and descriptor getters come from the AI's class table.
#include "translated_functions.h"

#include "ingame/ai_task_common.h"

using namespace ai_task;
using T = UnitTask;

namespace {

struct Kind {
    uint32_t vtable, standoff, forward, lateral, turn;
};
constexpr Kind circling{0x80117A2C, 0x80117BAC, 0x80117BB0, 0x80117BB4, 0x80117BB8};
constexpr Kind brake{0x80117A8C, 0x80117BC0, 0x80117BC4, 0x80117BC8, 0x80117BCC};
constexpr Kind idle{0x80117AEC, 0x80117BD0, 0x80117BD4, 0x80117BD8, 0x80117BDC};
constexpr int32_t running = 6;

void construct_kind(uint8_t* rdram, CpuContext* ctx, const Kind& k) {
    const uint32_t self = reg_u32(ctx, a0), unit = reg_u32(ctx, a1);
    construct(rdram, ctx, self, unit, 0, k.standoff, k.forward, k.lateral, k.turn);
    st_u32(rdram, self + T::vtable, k.vtable);
    st_s32(rdram, self + T::status, running);
    ret_u32(ctx, self);
}

void destroy_kind(uint8_t* rdram, CpuContext* ctx, const Kind& k, TranslatedFunction first) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + T::vtable, k.vtable);
    call(rdram, ctx, first, {self});
    st_s32(rdram, self + T::status, T::finished);
    destroy_base(rdram, ctx, self, flags);
}

} // namespace

// Registration: idle, brake, circling.
VESK_FUNC(ovl1_func_80157DCC) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BED20u, 0x408u, 0x80158338u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BED2Cu, 0x409u, 0x80158178u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BED38u, 0x40Au, 0x80157FACu});
}

VESK_FUNC(ovl1_func_80157EBC) { construct_kind(rdram, ctx, circling); }
VESK_FUNC(ovl1_func_80158088) { construct_kind(rdram, ctx, brake); }
VESK_FUNC(ovl1_func_80158248) { construct_kind(rdram, ctx, idle); }

VESK_FUNC(ovl1_func_80157E58) { destroy_kind(rdram, ctx, circling, ovl1_func_80157E48); }
VESK_FUNC(ovl1_func_80158024) { destroy_kind(rdram, ctx, brake, ovl1_func_80158014); }
VESK_FUNC(ovl1_func_801581E4) { destroy_kind(rdram, ctx, idle, ovl1_func_801581D4); }

// Circling step: turn and forward held at one value.
VESK_FUNC(ovl1_func_80157FEC) {
    const uint32_t c = controls_of(rdram, unit_of(rdram, reg_u32(ctx, a0)));
    const float v = f(rdram, 0x80117BBC);
    st_f32(rdram, c + CraftBody::steering, v);
    st_f32(rdram, c + CraftBody::forward, v);
    st_f32(rdram, c + CraftBody::lateral, 0.0f);
    st_s32(rdram, c + CraftBody::control_flag, 0);
}

// Brake step.
VESK_FUNC(ovl1_func_801581B8) { call(rdram, ctx, ovl1_func_801562F4, {reg_u32(ctx, a0)}); }

// Circling task: all controls at rest.
VESK_FUNC(ovl1_func_80157E28) {
    const uint32_t c = controls_of(rdram, unit_of(rdram, reg_u32(ctx, a0)));
    st_f32(rdram, c + CraftBody::steering, 0.0f);
    st_f32(rdram, c + CraftBody::lateral, 0.0f);
    st_f32(rdram, c + CraftBody::forward, 0.0f);
    st_s32(rdram, c + CraftBody::control_flag, 0);
}
