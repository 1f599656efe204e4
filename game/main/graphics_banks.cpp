// Graphics data: the six common banks, the graphics directory, and the
// model-data cache that loads a graphics id's parts (detail levels) once each.
#include "records/display.h"
#include "records/graphics.h"
#include "records/ingame.h"
#include "translated_functions.h"

namespace {

constexpr uint32_t staging_area = 0x80000400;
constexpr uint32_t segment_8 = 0xDB060020;   // G_MOVEWORD, G_MW_SEGMENT, segment 8

uint32_t align8(uint32_t a) { return add32(a, 7) & ~7u; }

// Points segment 8 at the part that starts here; a part whose data ran to
// the end of memory has no room behind it for the next one's.
void write_segment_command(uint8_t* rdram, uint32_t at) {
    if (!vesk::mem::in_usable(at, 8)) return;
    st_u32(rdram, at, segment_8);
    st_u32(rdram, at + 4, sub32(at, 0x80000000u));
}

// Binds a graphics id to the node of a WorldEntry and loads its data into the
// level arena.
void bind_graphics(uint8_t* rdram, CpuContext* ctx) {
    uint32_t entry = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    uint32_t node = ld_u32(rdram, entry);
    st_u8(rdram, node + 1, static_cast<uint8_t>(id));
    st_u8(rdram, node + 0, static_cast<uint8_t>(call_u32(rdram, ctx, func_8002F658, {id})));
    st_u32(rdram, session::arena, call_u32(rdram, ctx, func_8002DA60, {ld_u32(rdram, session::arena), id}));
}

} // namespace

// Clear the cache, load the common banks from a0 upward and fill their
// segment commands; v0 = the next free address.
VESK_FUNC(func_8002F4F4) {
    uint32_t c = reg_u32(ctx, a0);
    call(rdram, ctx, func_8002A0FC, {GfxCacheEntry::table, 0u, GfxCacheEntry::table_bytes});
    for (uint32_t k = 0; k < GfxBanks::count; ++k) {
        uint32_t rom = ld_u32(rdram, GfxBanks::table + 8 * k);
        uint32_t size = ld_u32(rdram, GfxBanks::table + 8 * k + 4);
        uint32_t seg = ld_u8(rdram, GfxBanks::segments + k);
        st_u32(rdram, GfxBanks::command(k), 0xDB060000u | (seg * 4));
        st_u32(rdram, GfxBanks::command(k) + 4, c & 0x7FFFFFFFu);
        uint32_t end;
        if (k == 0) {
            // The first bank is read 256 KB above its place and decompressed down.
            uint32_t above = add32(c, 0x40000);
            call(rdram, ctx, func_8002A120, {above, rom, add32(size, 1) & ~1u, 1u});
            call(rdram, ctx, func_8002A1B0);
            end = call_u32(rdram, ctx, func_8002A570, {above, c});
        } else {
            end = call_u32(rdram, ctx, func_8002A28C, {c, rom, size});
        }
        c = align8(end);
    }
    ret_u32(ctx, c);
}

// Read the graphics directory to a0 and keep its address.
VESK_FUNC(func_8002F620) {
    uint32_t dest = reg_u32(ctx, a0);
    st_u32(rdram, GfxBanks::directory_ptr, dest);
    call(rdram, ctx, func_8002A120, {dest, GfxBanks::directory_rom, GfxBanks::directory_size, 1u});
    call(rdram, ctx, func_8002A1B0);
}

// Load the parts of graphics id a1 & 0xFFF at a0 unless it is loaded; bit
// 0x1000 of a1 asks for part 0 only. v0 = the next free address.
VESK_FUNC(func_8002DA60) {
    uint32_t dest = reg_u32(ctx, a0), arg = reg_u32(ctx, a1);
    bool only_part_0 = (arg & 0x1000) != 0 || ld_u8(rdram, DisplayState::at + DisplayState::expansion) == 0 ||
                       (ld_u8(rdram, Session::mission) == 14 && ld_u8(rdram, Session::campaign) == 0);
    uint32_t g = arg & 0xFFF;
    if (g > GfxBanks::last_id || ld_u32(rdram, GfxCacheEntry::part(g, 2)) != 0) {
        ret_u32(ctx, dest);
        return;
    }
    uint32_t directory = ld_u32(rdram, GfxBanks::directory_ptr);
    uint32_t c = dest;
    for (int k = 2; k >= 0; --k) {
        uint32_t slot = GfxCacheEntry::part(g, static_cast<uint32_t>(k));
        // A skipped part records where the next part begins.
        st_u32(rdram, slot, c);
        if (only_part_0 && k != 0) continue;
        uint32_t de = GfxDirectoryEntry::of(directory, g, static_cast<uint32_t>(k));
        uint32_t size = ld_u32(rdram, de + GfxDirectoryEntry::size);
        if (size == 0) {
            write_segment_command(rdram, c);
            continue;
        }
        call(rdram, ctx, func_8002A120, {staging_area, ld_u32(rdram, de + GfxDirectoryEntry::rom), add32(size, 1) & ~1u, 1u});
        call(rdram, ctx, func_8002A1B0);
        uint32_t n = align8(ld_u32(rdram, staging_area + 4));
        if (c < level_load::framebuffers && add32(c, n) > level_load::framebuffers) {
            if (ld_u8(rdram, DisplayState::at + DisplayState::expansion) == 0) {
                // No room below the limit: forget the whole id.
                uint32_t begun = ld_u32(rdram, GfxCacheEntry::part(g, 2));
                if (begun != 0) c = begun;
                for (uint32_t i = 0; i < 3; ++i) st_u32(rdram, GfxCacheEntry::part(g, i), 0);
                ret_u32(ctx, c);
                return;
            }
            // Above the expansion gap; the part is recorded where it now lies,
            // and so are the parts recorded at the old cursor before it (skipped
            // or empty ones, which resolve to this part's address).
            const uint32_t old = c;
            c = GfxBanks::expansion_base;
            for (uint32_t j = static_cast<uint32_t>(k); j < 3; ++j)
                if (ld_u32(rdram, GfxCacheEntry::part(g, j)) == old) st_u32(rdram, GfxCacheEntry::part(g, j), c);
        }
        uint32_t start = c;
        c = call_u32(rdram, ctx, func_8002A570, {staging_area, c});
        write_segment_command(rdram, start);
    }
    ret_u32(ctx, c);
}

// The model kind of a graphics id: 1 when the kind table lacks it, 0 above 164.
VESK_FUNC(func_8002F658) {
    uint32_t id = reg_u32(ctx, a0);
    if (id > GfxBanks::last_id) {
        ret_u32(ctx, 0);
        return;
    }
    for (uint32_t p = GfxBanks::kind_table; ld_u8(rdram, p) != 255; p += 2) {
        if (ld_u8(rdram, p) == id) {
            ret_u32(ctx, ld_u8(rdram, p + 1));
            return;
        }
    }
    ret_u32(ctx, 1);
}

// Bind a graphics id to a WorldEntry's node and load it into the level arena.
VESK_FUNC(func_8002F874) { bind_graphics(rdram, ctx); }

// The same, a second copy in the game that world-object creation also calls.
VESK_FUNC(func_8002F8CC) { bind_graphics(rdram, ctx); }
