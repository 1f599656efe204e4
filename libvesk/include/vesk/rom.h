#pragma once
// Importing the user's ROM image: byte order, identity checks and the stored
// normalised copy "<game id>.z64" in the application data folder.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "vesk/game.h"

namespace vesk {

enum class RomCheckResult : int32_t {
    Success = 0,
    FileError = 1,          // unreadable or empty
    NotARom = 2,            // first bytes match no byte order
    WrongGame = 3,
    NotSupported = 4,       // never returned by the import
    WrongVersion = 5,       // right internal name, other hash
    UnknownGame = 6,        // no game registered under that id
    StoreFailed = 7,        // the stored copy could not be written
};

// What the launcher shows for a result; empty for success.
const char* rom_check_message(RomCheckResult result);

// Larger files are refused before they are read: no cartridge comes near it.
constexpr uint64_t max_rom_file_size = 64ull << 20;

RomCheckResult import_rom_file(const std::filesystem::path& path, const std::string& game_id);
// What the launcher says beside a result's message: what stands at the
// chosen name, or at the stored copy's, when no file does; that nothing is at
// the chosen name, or why it could not be read. Empty otherwise.
std::string rom_import_problem(const std::filesystem::path& chosen, const std::string& game_id,
                               RomCheckResult result);
// The start's check. Something other than the program's own copy at the
// stored copy's name (a FIFO, a folder, a link) is left there and told
// through the error path.
bool verify_stored_rom(const GameEntry& entry);
// The boot's read; what stands at the name, when no copy could be read, goes
// to `problem` (else through the error path).
bool read_stored_rom(const std::string& game_id, std::string* problem = nullptr);
bool game_rom_present(const std::string& game_id);
void add_game_with_rom(const std::string& game_id);
namespace detail {
// Tests only: forgets that a game's stored ROM was found (the program itself
// only ever adds), so that a test's import does not outlive it.
void forget_game_with_rom(const std::string& game_id);
} // namespace detail
std::filesystem::path stored_rom_path(const std::string& game_id);

bool rom_hash_matches(std::span<const uint8_t> bytes, uint64_t expected);
// Brings an image into the console's big-endian order in place; false when the
// first bytes match no known order.
bool normalize_rom_byte_order(std::vector<uint8_t>& bytes);

// The whole file, or empty when it cannot be opened or read (or is over max_size).
std::vector<uint8_t> read_whole_file(const std::filesystem::path& path, uint64_t max_size = UINT64_MAX);
// True only when every byte was written.
bool write_binary_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

} // namespace vesk
