#pragma once
// Display-list hooks the port put into translated game routines: matrix
// groups with stable ids around moving objects (so the renderer can match
// transforms between frames), the terrain origin, and the rewrite of
// texture-filter commands for sharp filtering.
//
// A hook gets the caller's register cell that holds its display-list write
// pointer; forward variants write there and advance it, backward ones move
// it back first.

#include <cstdint>

namespace vd {

inline constexpr uint32_t control_object = 0x02010AAC;
inline constexpr uint32_t control_ordnance = 0x02012AAC;
inline constexpr uint32_t control_none = 0x02031554;

// Once per game frame, by the first tag of the frame.
void object_id_frame_tick(uint8_t* rdram);
uint32_t stable_object_id(uint8_t* rdram, uint32_t key, uint32_t position);

// func_8002DC40: a model instance (key s1, list s0).
void tag_object_transform(uint8_t* rdram, uint32_t key, uint64_t* dl);
// func_8002DC40 again: the instance's second group, 24 bytes back.
void tag_object_transform_back(uint8_t* rdram, uint64_t* dl);
// ovl1_func_80166810 (key s6, list s2; s0 moves by the same amount).
void tag_unit_transform(uint8_t* rdram, uint32_t key, uint64_t* dl, uint64_t* follower);
// ovl1_func_80129CE0: the key set by set_tag_key, list v0, 24 bytes back.
void set_tag_key(uint32_t key);
void tag_ground_object_transform(uint8_t* rdram, uint64_t* dl);
// ovl1_func_80164B80 (key s5, list s1): the position hangs off key + 8.
void tag_effect_transform(uint8_t* rdram, uint32_t key, uint64_t* dl);
// ovl1_func_801A3F60 (key s3, list a2): group, then the modelview reload.
void tag_ordnance_transform(uint8_t* rdram, uint32_t key, uint64_t* dl);

// The "no group" command: 16 bytes forward, 16 bytes back, or forward with
// the modelview reload after it (24 bytes).
void untag_object_transform(uint8_t* rdram, uint64_t* dl);
void untag_object_transform_back(uint8_t* rdram, uint64_t* dl);
void untag_object_transform_reload(uint8_t* rdram, uint64_t* dl);
// The terrain routines: the same, at the write pointer of frame record +0x78.
void untag_terrain(uint8_t* rdram, uint32_t frame_record);

// The console's 16.16 matrix: identity with (tx, ty, tz) in the fourth row.
void write_translation_matrix(uint8_t* rdram, uint32_t address, float tx, float ty, float tz);
// ovl1_func_8012EAA8, ovl1_func_8012F2C0: the fractional terrain origin.
void inject_camera_matrix_fraction(uint8_t* rdram, uint32_t frame_record, float x, float y, float z);
// ovl1_func_8012F864: the rebased terrain origin.
void inject_camera_matrix_rebased(uint8_t* rdram, uint64_t* dl, float a, float b, float c, int32_t d, int32_t e,
                                  uint32_t caller_sp, uint64_t* out1, uint64_t* out2);

// The display-list filter rewrite, run on every task before it starts.
void patch_display_list_filters(uint8_t* rdram, uint32_t task);

// Tests: everything back to the start.
void reset_display_list_hooks();
uint32_t tracked_object_count();

} // namespace vd
