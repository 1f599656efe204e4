// The level settings read from the keyed settings source, and the object grid
// the target searches and the mission interface query.
#include "translated_functions.h"

#include "records/mission_interface.h"
#include "records/objects.h"
#include "records/terrain.h"

namespace {

struct Setting {
    uint32_t key;     // key text
    uint32_t setting; // 0: read and dropped
    bool is_float;
};

// In the order the reader asks for them.
constexpr Setting settings[] = {
    {0x8011EEC0, 0, false},          {0x8011EEE0, 0x801FB580, false}, {0x8011EF00, 0x801FB584, true},
    {0x8011EF0C, 0x801FB588, true},  {0x8011EF18, 0x801FB58C, false}, {0x8011EF34, 0x801FB590, false},
    {0x8011EF54, 0x801FB594, false}, {0x8011EF70, 0x801FB598, false}, {0x8011EF8C, 0x801FB59C, true},
    {0x8011EFAC, 0x801FB5A0, true},  {0x8011EFC4, 0x801FB5A4, true},  {0x8011EFE0, 0x801FB5A8, true},
    {0x8011EFF8, 0x801FB5AC, false}, {0x8011F014, 0x801FB5B0, true},  {0x8011F02C, 0x801FB5B4, true},
    {0x8011F044, 0x801FB5B8, true},  {0x8011F05C, 0x801FB5BC, true},  {0x8011F078, 0x801FB5C0, true},
    {0x8011F090, 0x801FB5C4, true},  {0x8011F0AC, 0x801FB5C8, true},  {0x8011F0CC, 0x801FB5CC, true},
};

float extent(uint8_t* rdram, uint32_t off) {
    return static_cast<float>(ld_s32(rdram, terrain::bounds_w + off));
}

} // namespace

// A second entry over two data words ahead of the reader; they touch no
// register a caller keeps, so the entry is the reader.
VESK_FUNC(ovl1_func_801AF7E8) { ovl1_func_801AF7F0(rdram, ctx); }

// Reads the level settings. The source routines are empty and leave v0 as it
// was, so v0 starts non-zero: an empty source then finds no section and no
// setting changes, whatever the calls before the reader left in v0 and f0.
VESK_FUNC(ovl1_func_801AF7F0) {
    StackFrame frame(ctx, 0x28);
    const uint32_t status = frame.at(0x18);
    set_reg(ctx, v0, 1);
    const uint32_t source = call_u32(rdram, ctx, ovl1_func_801B6620);
    const uint32_t missing = call_u32(rdram, ctx, ovl1_func_801B6618, {level_settings::section_name, source});
    if (missing == 0) {
        st_u32(rdram, status, 0);
        for (const Setting& s : settings) {
            if (s.is_float) {
                const float v = call_f32(rdram, ctx, ovl1_func_801B65F8, {source, s.key, status});
                if (s.setting != 0) st_f32(rdram, s.setting, v);
            } else {
                const uint32_t v = call_u32(rdram, ctx, ovl1_func_801B6600, {source, s.key, status});
                if (s.setting != 0) st_u32(rdram, s.setting, v);
            }
        }
        call(rdram, ctx, ovl1_func_801B6610, {source});
    } else {
        st_u32(rdram, status, missing);
    }
    ret_u32(ctx, 1);
}

// Destroys the object grid (arrays and record); the word keeps its value.
VESK_FUNC(ovl1_func_801AFA88) {
    const uint32_t g = ld_u32(rdram, level_settings::object_grid);
    if (g != 0) call(rdram, ctx, ovl1_func_801B1F18, {g, 3});
}

// Creates the object grid over the terrain extent.
VESK_FUNC(ovl1_func_801AFAB0) {
    const uint32_t g = call_u32(rdram, ctx, func_8003C2A0, {SpatialGrid::size});
    const uint32_t built =
        call_u32(rdram, ctx, ovl1_func_801B1F68,
                 {g, ld_u32(rdram, level_settings::grid_cell_x), ld_u32(rdram, level_settings::grid_cell_z),
                  arg_bits(extent(rdram, 4)), arg_bits(extent(rdram, 0xC)), arg_bits(extent(rdram, 0)),
                  arg_bits(extent(rdram, 8)), level_settings::grid_capacity});
    st_u32(rdram, level_settings::object_grid, built);
}

// Rebuilds the object grid from the object list.
VESK_FUNC(ovl1_func_801AFB2C) {
    const uint32_t g = ld_u32(rdram, level_settings::object_grid);
    call(rdram, ctx, ovl1_func_801B1D00, {g});
    const uint32_t end = ld_u32(rdram, Craft::list + 8);
    for (uint32_t p = ld_u32(rdram, Craft::list + 4); p != end; p += 4) {
        const uint32_t o = ld_u32(rdram, p);
        const uint32_t serial = ld_u32(rdram, o + GameObj::serial);
        if (serial == 0) continue;
        const uint32_t h = (serial << 9) | (ld_u32(rdram, o + GameObj::slot) & 0x1FF);
        if (h == 0) continue;
        call(rdram, ctx, ovl1_func_801B1C38,
             {g, h, ld_u32(rdram, o + GameObj::position), ld_u32(rdram, o + GameObj::position + 8)});
    }
    call(rdram, ctx, ovl1_func_801B1C30, {g});
}
