// The audio library's buses and output stage: the auxiliary bus gathers the
// voices into the wet pair, the main bus clears the dry pair and adds the wet
// pair back, and the output stage interleaves and stores each pass.
#include "sdk/audio_commands.h"

namespace {

using namespace audio_cmd;

// Bus records: AudioFilter, then source count, capacity and table.
constexpr uint32_t bus_count = 0x14, bus_capacity = 0x18, bus_table = 0x1C;
constexpr uint32_t output_address = 0x14, output_flag = 0x18;
constexpr uint32_t kind_output = 3, kind_aux = 6, kind_main = 7;

void make_bus(uint8_t* rdram, CpuContext* ctx, uint32_t bus, uint32_t pull_routine, uint32_t param_routine,
              uint32_t kind, uint32_t table, uint32_t capacity) {
    call(rdram, ctx, func_800473A0, {bus, pull_routine, param_routine, kind});
    st_s32(rdram, bus + bus_count, 0);
    st_u32(rdram, bus + bus_capacity, capacity);
    st_u32(rdram, bus + bus_table, table);
}

// AddSource: no check against the capacity.
void add_source(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t bus = reg_u32(ctx, a0);
    if (reg_u32(ctx, a1) == filter_op::add_source) {
        const uint32_t n = ld_u32(rdram, bus + bus_count);
        st_u32(rdram, ld_u32(rdram, bus + bus_table) + 4u * n, reg_u32(ctx, a2));
        st_u32(rdram, bus + bus_count, n + 1);
    }
    ret_u32(ctx, 0);
}

} // namespace

// Fill a component header.
VESK_FUNC(func_800473A0) {
    const uint32_t comp = reg_u32(ctx, a0);
    st_u32(rdram, comp + AudioFilter::source, 0);
    st_u32(rdram, comp + AudioFilter::pull, reg_u32(ctx, a1));
    st_u32(rdram, comp + AudioFilter::param, reg_u32(ctx, a2));
    st_s16(rdram, comp + AudioFilter::input, 0);
    st_s16(rdram, comp + AudioFilter::output, 0);
    st_u32(rdram, comp + AudioFilter::kind, reg_u32(ctx, a3));
}

// Make the auxiliary bus.
VESK_FUNC(func_800459D0) {
    make_bus(rdram, ctx, reg_u32(ctx, a0), 0x800465E0, 0x800466BC, kind_aux, reg_u32(ctx, a1), reg_u32(ctx, a2));
}

// Auxiliary bus parameters.
VESK_FUNC(func_800466BC) { add_source(rdram, ctx); }

// Auxiliary bus pull: clear the wet pair, then every voice in table order.
VESK_FUNC(func_800465E0) {
    const uint32_t bus = reg_u32(ctx, a0), position = reg_u32(ctx, a1), n = reg_u32(ctx, a2), clock = reg_u32(ctx, a3);
    uint32_t slot = arg_u32(rdram, ctx, 4);
    slot = clear(rdram, slot, wet_left, 2 * n);
    slot = clear(rdram, slot, wet_right, 2 * n);
    const int32_t count = ld_s32(rdram, bus + bus_count);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t source = ld_u32(rdram, ld_u32(rdram, bus + bus_table) + 4u * static_cast<uint32_t>(i));
        slot = pull(rdram, ctx, source, position, n, clock, slot);
    }
    ret_u32(ctx, slot);
}

// Make the main bus.
VESK_FUNC(func_80045A2C) {
    make_bus(rdram, ctx, reg_u32(ctx, a0), 0x800473C0, 0x80047500, kind_main, reg_u32(ctx, a1), reg_u32(ctx, a2));
}

// Main bus parameters.
VESK_FUNC(func_80047500) { add_source(rdram, ctx); }

// Main bus pull: clear the dry pair; per source, pull it and add the wet pair in.
VESK_FUNC(func_800473C0) {
    const uint32_t bus = reg_u32(ctx, a0), position = reg_u32(ctx, a1), n = reg_u32(ctx, a2), clock = reg_u32(ctx, a3);
    uint32_t slot = arg_u32(rdram, ctx, 4);
    slot = clear(rdram, slot, dry_left, 2 * n);
    slot = clear(rdram, slot, dry_right, 2 * n);
    const int32_t count = ld_s32(rdram, bus + bus_count);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t source = ld_u32(rdram, ld_u32(rdram, bus + bus_table) + 4u * static_cast<uint32_t>(i));
        slot = pull(rdram, ctx, source, position, n, clock, slot);
        slot = set_buffer(rdram, slot, 0, 0, 2 * n);
        slot = put(rdram, slot, 0x0C007FFF, (wet_left << 16) | dry_left);
        slot = put(rdram, slot, 0x0C007FFF, (wet_right << 16) | dry_right);
    }
    ret_u32(ctx, slot);
}

// Make the output stage.
VESK_FUNC(func_80045A88) {
    const uint32_t out = reg_u32(ctx, a0);
    call(rdram, ctx, func_800473A0, {out, 0x80048380u, 0x80048428u, kind_output});
    st_u32(rdram, out + output_address, 0);
    st_s32(rdram, out + output_flag, 1);
}

// Output stage parameters: its source and the pass's destination.
VESK_FUNC(func_80048428) {
    const uint32_t out = reg_u32(ctx, a0), op = reg_u32(ctx, a1), value = reg_u32(ctx, a2);
    if (op == filter_op::set_source) st_u32(rdram, out + AudioFilter::source, value);
    else if (op == filter_op::set_output) st_u32(rdram, out + output_address, value);
    ret_u32(ctx, 0);
}

// Output stage pull: the tree, then interleave the dry pair and store it.
VESK_FUNC(func_80048380) {
    const uint32_t out = reg_u32(ctx, a0), position = reg_u32(ctx, a1), n = reg_u32(ctx, a2), clock = reg_u32(ctx, a3);
    uint32_t slot = arg_u32(rdram, ctx, 4);
    slot = pull(rdram, ctx, ld_u32(rdram, out + AudioFilter::source), position, n, clock, slot);
    slot = set_buffer(rdram, slot, 0, 0, 2 * n);
    slot = put(rdram, slot, 0x0D000000, (dry_left << 16) | dry_right);
    slot = set_buffer(rdram, slot, 0, 0, 4 * n);
    slot = put(rdram, slot, 0x06000000, ld_u32(rdram, out + output_address));
    ret_u32(ctx, slot);
}
