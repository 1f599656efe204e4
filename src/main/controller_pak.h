#pragma once
// Controller Pak images: one 32 KB pak per controller channel, kept in memory
// with the layout of a real pak, loaded from "<save>_pak<n>.mpk" beside the
// save file and written back after every change. The routines replace the
// SDK's pak file-system routines for the game.

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "vesk/cpu_context.h"

extern "C" {
void osPfsInitPak_vesk(uint8_t* rdram, CpuContext* ctx);
void osPfsFreeBlocks_vesk(uint8_t* rdram, CpuContext* ctx);
void osPfsAllocateFile_vesk(uint8_t* rdram, CpuContext* ctx);
void osPfsDeleteFile_vesk(uint8_t* rdram, CpuContext* ctx);
void osPfsReadWriteFile_vesk(uint8_t* rdram, CpuContext* ctx);
void osPfsFileState_vesk(uint8_t* rdram, CpuContext* ctx);
void osPfsFindFile_vesk(uint8_t* rdram, CpuContext* ctx);
void osPfsNumFiles_vesk(uint8_t* rdram, CpuContext* ctx);
}

namespace vd {

inline constexpr uint32_t pak_size = 32768;
inline constexpr uint32_t pak_data_bytes = 123 * 256;

using PakImage = std::array<uint8_t, pak_size>;

extern std::array<PakImage, 4> pak_images;
extern std::mutex pak_mutex;

void pak_copy_label(uint8_t* rdram, CpuContext* ctx);
void pak_accessory_check(uint8_t* rdram, CpuContext* ctx);
void pak_stub_fail(uint8_t* rdram, CpuContext* ctx);
void pak_stub_ok(uint8_t* rdram, CpuContext* ctx);

std::filesystem::path pak_file_path(uint32_t channel);
// Called with lock holding the pak mutex; lets it go once the file is written,
// then shows a failure. False when the file was not written.
bool pak_write_file(uint32_t channel, std::unique_lock<std::mutex>& lock);
void pak_format_fresh(PakImage& image);
int32_t pak_find_entry(const PakImage& image, uint16_t company, uint32_t game, const uint8_t* name,
                       const uint8_t* extension);
// Empty when the chain is broken.
std::vector<uint8_t> pak_file_pages(const PakImage& image, uint16_t start);

struct PakDirectoryEntry {
    uint32_t game_code = 0;
    uint16_t company_code = 0;
    uint16_t start_page = 0;
    uint8_t status = 0;
    uint8_t extension[4] = {};
    uint8_t name[16] = {};
};
void pak_store_entry(PakImage& image, uint32_t index, const PakDirectoryEntry& entry);

uint8_t pak_inode_checksum(const PakImage& image, uint32_t page_offset);

} // namespace vd
