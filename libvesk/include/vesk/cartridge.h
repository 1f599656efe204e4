#pragma once
// The cartridge: the ROM image the game reads by PI DMA, and the save memory
// that a writer thread keeps in a file under "saves".

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vesk {

// Physical address bases of the PI bus.
constexpr uint32_t pi_save_base = 0x08000000u;
constexpr uint32_t pi_rom_base = 0x10000000u;

void set_rom(std::vector<uint8_t>&& rom);
std::span<const uint8_t> rom_span();
void copy_rom_to_rdram(uint8_t* rdram, uint32_t ram_addr, uint32_t phys_addr, uint64_t length);

// The running game's save type (0 none, 1 512 B, 2 2 KiB, 3 32 KiB, 4/5 128 KiB).
void set_save_type(uint32_t type);
uint32_t save_type();
bool save_type_uses_sram();
size_t save_size_for_type(uint32_t type);

// False when the save folder cannot be used (the user was told).
bool start_save_system(uint8_t* rdram);
// Sub-folder and name must be plain names (no separators, "..", NUL); false otherwise.
bool set_save_file(const std::string& subfolder, const std::string& name);
std::filesystem::path save_file_path();
// A file of the wrong size is damaged: the backup is used when it is whole,
// and the damaged file is kept as "<name>.broken". False (and the user told)
// when the save folder cannot be made.
bool read_save_file();
bool write_save_file(bool report_failure = true);
// Data written to save memory before the switch goes to the old file first.
// False, keeping the old file, for a refused name or an unusable folder.
bool switch_save_file(const std::string& subfolder, const std::string& name);
void save_thread_body();
// Ends the writer (after the exit request) and writes what came in after its
// last pass: at the start of the stop, and again once the console threads
// have stopped, for what they wrote until then.
void stop_save_thread();
// The writer thread is started and has not ended yet.
bool save_writer_running();

// How many times the writer has written the save file, and how many notices
// each write gathered (for diagnostics and tests).
std::vector<int> save_write_history();

// A name a mod may use for a save file or folder: no separators, no "." or
// "..", no NUL, not empty.
bool is_plain_file_name(const std::string& name);

} // namespace vesk

// One PI DMA; direction 0 reads from the cartridge into console memory.
void do_dma(uint8_t* rdram, uint32_t mq, uint32_t ram_addr, uint32_t phys_addr, uint32_t length, uint32_t direction);
