#pragma once
// The main segment's graphics records: the common banks and their segment
// commands, the graphics directory and the model-data cache, the model and
// effect tables, and the depth-sorted draw list.

#include <cstdint>

#include "records/craft.h"
#include "records/session.h"

// Common banks, the graphics directory and the per-id cache of loaded parts.
struct GfxBanks {
    static constexpr uint32_t table = 0x800583E8;     // 6 x {u32 ROM address, u32 compressed size}
    static constexpr uint32_t segments = 0x80058418;  // 6 x u8 segment number of each bank
    static constexpr uint32_t count = 6;
    static constexpr uint32_t commands = 0x800B8468;  // 6 x 8-byte G_MOVEWORD segment commands
    static constexpr uint32_t command(uint32_t k) { return commands + 8 * k; }
    static constexpr uint32_t directory_ptr = 0x800B8460; // u32 console address of the directory
    static constexpr uint32_t directory_rom = 0xB0BAA270;
    static constexpr uint32_t directory_size = 3960;  // 165 x 3 GfxDirectoryEntry
    static constexpr uint32_t kind_table = 0x8005832C; // {u8 graphics id, u8 model kind}, id 255 ends
    static constexpr uint32_t last_id = 164;
    // Session::mission 14 with Session::campaign 0 restricts loading to part 0.
    static constexpr uint32_t expansion_base = 0x80420000;
};

// GfxDirectoryEntry (8 bytes): part k of id g at directory + (3g + k) x 8.
struct GfxDirectoryEntry {
    static constexpr uint32_t rom = 0x0;  // u32 ROM address as func_8002A120 takes it
    static constexpr uint32_t size = 0x4; // u32 compressed size, 0 = empty part
    static constexpr uint32_t of(uint32_t directory, uint32_t g, uint32_t k) { return directory + 8 * (3 * g + k); }
};

// GfxCacheEntry (12 bytes per id): where parts 0, 1, 2 were placed; part 2's
// word not 0 = loaded.
struct GfxCacheEntry {
    static constexpr uint32_t table = 0x800B8498;
    static constexpr uint32_t size = 12;
    static constexpr uint32_t table_bytes = 1992;
    static constexpr uint32_t of(uint32_t g) { return table + size * g; }
    static constexpr uint32_t part(uint32_t g, uint32_t k) { return table + size * g + 4 * k; }
};

// ModelInfo (12 bytes per graphics id).
struct ModelInfo {
    static constexpr uint32_t table = 0x80063C44;
    static constexpr uint32_t joints = 0x1;      // u8 joint count
    static constexpr uint32_t anim_count = 0x2;  // u8
    static constexpr uint32_t joint_list = 0x4;  // u32 n x {s16 x, y, z}
    static constexpr uint32_t anims = 0x8;       // u32 animation table
    static constexpr uint32_t size = 12;
    static constexpr uint32_t of(uint32_t g) { return table + size * g; }
};

// EffectInfo (12 bytes); an entry whose graphics id is 0 ends the table.
struct EffectInfo {
    static constexpr uint32_t table = 0x800683BC;
    static constexpr uint32_t pieces = 0x1;      // u8 piece count
    static constexpr uint32_t graphics_id = 0x3; // u8
    static constexpr uint32_t piece_list = 0x4;  // u32 pieces x {s16 x, y, z}
    static constexpr uint32_t display_list = 0x8; // u32
    static constexpr uint32_t size = 12;
};

// The model renderer's shared words.
struct ModelDraw {
    static constexpr uint32_t category = 0x800B8C60;      // u8 category of the last model drawn
    static constexpr uint32_t static_joint = 0x800B8030;  // FixedMatrix identity
    static constexpr uint32_t chain_bytes = 0x800582AE;   // u8 per graphics id
    static constexpr uint32_t identity_xf = 0x80058738;   // Transform, R0-R8 for a packed id
};

// DrawList: the buckets of one view, nodes taken downward below them.
struct DrawList {
    static constexpr uint32_t at = 0x800B8C70;
    static constexpr uint32_t view = 0x0;      // u32 ViewRecord
    static constexpr uint32_t buckets = 0x4;   // u32 bucket array
    static constexpr uint32_t next_free = 0x8; // u32 next free DrawNode
    static constexpr uint32_t top = 0xC;       // s32 bucket count - 1
};

// DrawNode (8 bytes).
struct DrawNode {
    static constexpr uint32_t item = 0x0; // u32 WorldEntry, 0 once a pass took it out
    static constexpr uint32_t next = 0x4; // u32
    static constexpr uint32_t size = 8;
};

static_assert(GfxCacheEntry::table_bytes == 166 * GfxCacheEntry::size);
static_assert(GfxBanks::directory_size == 8 * 3 * (GfxBanks::last_id + 1));
