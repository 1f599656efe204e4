#include "vesk/rom.h"

#include <xxhash.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>

#include "vesk/cartridge.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/runtime.h"

namespace vesk {

namespace {
std::mutex g_present_mutex;
std::set<std::string> g_games_with_rom;

enum class ReadStatus { Ok, Missing, Failed };

// Tells a missing or unreadable file apart from a complete read.
ReadStatus read_file_checked(const std::filesystem::path& path, std::vector<uint8_t>& out, uint64_t max_size) {
    out.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return ReadStatus::Missing;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return ReadStatus::Failed;
    std::streamoff size = in.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > max_size) return ReadStatus::Failed;
    out.resize(static_cast<size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) {
        out.clear();
        return ReadStatus::Failed;
    }
    return ReadStatus::Ok;
}

// Checks a stored copy; deletes it only when it was read whole and does not match.
bool check_stored_copy(const GameEntry& entry, std::vector<uint8_t>& bytes) {
    std::filesystem::path path = stored_rom_path(entry.game_id);
    ReadStatus status = read_file_checked(path, bytes, max_rom_file_size);
    if (status == ReadStatus::Ok && rom_hash_matches(bytes, entry.rom_hash)) return true;
    if (status == ReadStatus::Ok) std::filesystem::remove(path); // throws if the file system refuses
    return false;
}
} // namespace

const char* rom_check_message(RomCheckResult result) {
    switch (result) {
    case RomCheckResult::Success: return "";
    case RomCheckResult::FileError: return "Failed to open ROM file.";
    case RomCheckResult::NotARom: return "This is not a valid ROM file.";
    case RomCheckResult::WrongGame: return "This ROM is not the correct game.";
    case RomCheckResult::NotSupported: return "This game isn't supported yet.";
    case RomCheckResult::WrongVersion:
        return "This ROM is the correct game, but the wrong version.\nThis project requires the NTSC-U N64 version of "
               "the game.";
    case RomCheckResult::UnknownGame: return "An unknown error has occurred.";
    case RomCheckResult::StoreFailed:
        return "Failed to store a copy of the ROM. Check that the application folder can be written to.";
    }
    return "An unknown error has occurred.";
}

std::filesystem::path stored_rom_path(const std::string& game_id) {
    return app_data_dir() / std::filesystem::u8path(game_id + ".z64");
}

bool rom_hash_matches(std::span<const uint8_t> bytes, uint64_t expected) {
    return XXH3_64bits(bytes.data(), bytes.size()) == expected;
}

bool normalize_rom_byte_order(std::vector<uint8_t>& b) {
    if (b.size() < 4) return false;
    auto head = [&](uint8_t x0, uint8_t x1, uint8_t x2, uint8_t x3) {
        return b[0] == x0 && b[1] == x1 && b[2] == x2 && b[3] == x3;
    };
    if (head(0x80, 0x37, 0x12, 0x40)) return true;
    if (head(0x37, 0x80, 0x40, 0x12)) {
        for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
        return true;
    }
    if (head(0x40, 0x12, 0x37, 0x80)) {
        for (size_t i = 0; i + 3 < b.size(); i += 4) {
            std::swap(b[i], b[i + 3]);
            std::swap(b[i + 1], b[i + 2]);
        }
        return true;
    }
    return false;
}

std::vector<uint8_t> read_whole_file(const std::filesystem::path& path, uint64_t max_size) {
    std::vector<uint8_t> out;
    read_file_checked(path, out, max_size);
    return out;
}

// Through a temporary file that is synced and renamed into place: a failed
// write leaves the previous copy as it was. No backup: a stored ROM is checked
// by its hash and imported again when it does not match.
bool write_binary_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::ofstream out;
    open_output_temp(out, path, std::ios::binary);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out.fail() || !commit_output_temp(path, false)) {
        std::error_code ec;
        std::filesystem::remove(temp_path_for(path), ec);
        return false;
    }
    return true;
}

RomCheckResult import_rom_file(const std::filesystem::path& path, const std::string& game_id) {
    const GameEntry* entry = find_game_entry(game_id);
    if (!entry) return RomCheckResult::UnknownGame;
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > max_rom_file_size) return RomCheckResult::NotARom;
    std::vector<uint8_t> image = read_whole_file(path, max_rom_file_size);
    if (image.empty()) return RomCheckResult::FileError;
    image.resize((image.size() + 3) & ~size_t{3}, 0);
    if (!normalize_rom_byte_order(image)) return RomCheckResult::NotARom;
    if (rom_hash_matches(image, entry->rom_hash)) {
        if (!write_binary_file(stored_rom_path(game_id), image)) return RomCheckResult::StoreFailed;
        add_game_with_rom(game_id);
        return RomCheckResult::Success;
    }
    const std::string& name = entry->internal_name;
    if (name.empty()) return RomCheckResult::WrongVersion;
    if (image.size() >= 0x20 + name.size() && std::equal(name.begin(), name.end(), image.begin() + 0x20))
        return RomCheckResult::WrongVersion;
    return RomCheckResult::WrongGame;
}

bool verify_stored_rom(const GameEntry& entry) {
    std::vector<uint8_t> bytes;
    return check_stored_copy(entry, bytes);
}

bool read_stored_rom(const std::string& game_id) {
    const GameEntry* entry = find_game_entry(game_id);
    if (!entry) return false;
    std::vector<uint8_t> bytes;
    if (!check_stored_copy(*entry, bytes)) return false;
    set_rom(std::move(bytes));
    return true;
}

bool game_rom_present(const std::string& game_id) {
    std::lock_guard lock(g_present_mutex);
    return g_games_with_rom.count(game_id) != 0;
}

void add_game_with_rom(const std::string& game_id) {
    std::lock_guard lock(g_present_mutex);
    g_games_with_rom.insert(game_id);
}

} // namespace vesk
