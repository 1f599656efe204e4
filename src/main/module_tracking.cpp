#include <algorithm>
#include <cstdio>

#include "hooks.h"
#include "vesk/memory.h"
#include "vesk/sections.h"

namespace vd {

namespace {

constexpr uint32_t module_area = 0x8010FFE0;
constexpr uint32_t module_area_size = 0xED170;
constexpr uint32_t mission_slot = 0x801FD150;
constexpr uint32_t mission_slot_size = 0x5400;
constexpr uint32_t mission_table = 0x801F9C90;
constexpr int mission_table_entries = 94;
constexpr uint32_t last_blob_end = 0x22DDE8;

struct RomRange {
    uint32_t start, end;
};
constexpr RomRange modules[3] = {{0x45540, 0xDFDB0}, {0xDFDB0, 0x1CCF20}, {0x1CCF20, 0x1D0440}};

int32_t g_module = -1;
RomRange g_blob{0, 0};
RomRange g_saved_blob{0, 0};

void mission_read(uint8_t* rdram, uint32_t rom) {
    uint32_t table[mission_table_entries];
    for (int i = 0; i < mission_table_entries; ++i) table[i] = vesk::ld_u32(rdram, mission_table + 4 * i) & 0x0FFFFFFF;
    std::sort(std::begin(table), std::end(table));
    if (!std::binary_search(std::begin(table), std::end(table), rom)) {
        std::fprintf(stderr, "[vd] read into the mission slot from unknown ROM 0x%06X\n", rom);
        return;
    }
    const uint32_t* after = std::upper_bound(std::begin(table), std::end(table), rom);
    uint32_t end = after == std::end(table) ? last_blob_end : *after;
    if (rom == g_blob.start) return;
    vesk::unload_overlay_range(mission_slot, mission_slot_size);
    vesk::load_overlay_range(rom, mission_slot, end - rom);
    g_blob = {rom, end};
    std::fprintf(stderr, "[vd] mission blob 0x%06X loaded\n", rom);
}

void module_read(uint32_t rom) {
    int32_t d = -1;
    for (int32_t i = 0; i < 3; ++i)
        if (modules[i].start == rom) d = i;
    if (d < 0 || d == g_module) return;
    if (g_blob.start != 0) {
        vesk::unload_overlay_range(mission_slot, mission_slot_size);
        g_saved_blob = g_blob;
        g_blob = {0, 0};
    }
    vesk::unload_overlay_range(module_area, module_area_size);
    vesk::load_overlay_range(modules[d].start, module_area, modules[d].end - modules[d].start);
    g_module = d;
    std::fprintf(stderr, "[vd] module %d loaded\n", d);
    if (d == 0) {
        g_saved_blob = {0, 0};
    } else if (d == 1 && g_saved_blob.start != 0) {
        vesk::load_overlay_range(g_saved_blob.start, mission_slot, g_saved_blob.end - g_saved_blob.start);
        g_blob = g_saved_blob;
        g_saved_blob = {0, 0};
        std::fprintf(stderr, "[vd] mission blob 0x%06X registered again\n", g_blob.start);
    }
}

} // namespace

void track_overlay_load(uint8_t* rdram, uint32_t ram, uint32_t rom) {
    rom &= 0x0FFFFFFF;
    if (ram == mission_slot) {
        if (g_module == 1) mission_read(rdram, rom);
    } else if (ram == module_area) {
        module_read(rom);
    }
}

int32_t loaded_module() { return g_module; }

void reset_overlay_tracking() {
    g_module = -1;
    g_blob = {0, 0};
    g_saved_blob = {0, 0};
}

} // namespace vd
