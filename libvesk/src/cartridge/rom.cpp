#include "vesk/rom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "nuvoline/error.h"
#include "vesk/cartridge.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/files/regular_file.h"
#include "vesk/printable_text.h"
#include "vesk/runtime.h"

namespace vesk {

namespace {
std::mutex g_present_mutex;
std::set<std::string> g_games_with_rom;

enum class ReadStatus { Ok, Missing, Failed, NotAFile };

// Tells a missing or unreadable file apart from a complete read. Only a
// regular file (or a link to one) is opened, without waiting: a FIFO there
// would hold the start for ever, and a device reads as anything.
ReadStatus read_file_checked(const std::filesystem::path& path, std::vector<uint8_t>& out, uint64_t max_size) {
    out.clear();
    RegularFileStream in;
    switch (in.open(path)) {
    case FileOpen::Opened: break;
    case FileOpen::Absent: {
        std::error_code ec;
        return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)) ? ReadStatus::NotAFile
                                                                                      : ReadStatus::Missing;
    }
    case FileOpen::NotAFile: return ReadStatus::NotAFile;
    case FileOpen::Failed: return ReadStatus::Failed;
    }
    if (in.size() > max_size) return ReadStatus::Failed;
    out.resize(static_cast<size_t>(in.size()));
    if (!out.empty() && !in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()))) {
        out.clear();
        return ReadStatus::Failed;
    }
    return ReadStatus::Ok;
}

// Checks a stored copy. The import writes it as a file of its own: only such
// a file that was read whole and does not match is deleted. Whatever else
// stands at its name (a FIFO, a folder, a link) is the user's: left there,
// and `problem` says what it is.
bool check_stored_copy(const GameEntry& entry, std::vector<uint8_t>& bytes, std::string& problem) {
    std::filesystem::path path = stored_rom_path(entry.game_id);
    ReadStatus status = read_file_checked(path, bytes, max_rom_file_size);
    if (status == ReadStatus::Ok && rom_hash_matches(bytes, entry.rom_hash)) return true;
    std::error_code ec;
    const bool own_kind = std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
    if (status == ReadStatus::Ok && own_kind) {
        std::filesystem::remove(path); // throws if the file system refuses
        return false;
    }
    const std::string left = "; it was left where it is. Move it out of the way, then load the ROM again.";
    if (status == ReadStatus::NotAFile) {
        problem = "The stored ROM copy " + printable(path.string()) + " " + is_not_a_file(path) + left;
    } else if (status == ReadStatus::Ok) {
        problem = "The stored ROM copy " + printable(path.string()) +
                  " is a link to a file that does not hold the game's ROM" + left;
    }
    return false;
}

// Shown through the error path; the start's are held until there is a window.
void tell(const std::string& problem) {
    if (!problem.empty()) nuvoline::show_error_message(problem.c_str());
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
        return "Failed to store a copy of the ROM. Check that the disk is not full and that the application folder "
               "can be written to.";
    }
    return "An unknown error has occurred.";
}

std::filesystem::path stored_rom_path(const std::string& game_id) {
    return app_data_dir() / std::filesystem::u8path(game_id + ".z64");
}

bool rom_hash_matches(std::span<const uint8_t> bytes, uint64_t expected) {
    return XXH3_64bits(bytes.data(), bytes.size()) == expected;
}

namespace {
enum class ByteOrder { Native, Halfwords, Words, Unknown };

ByteOrder byte_order_of(const uint8_t* b) {
    auto head = [&](uint8_t x0, uint8_t x1, uint8_t x2, uint8_t x3) {
        return b[0] == x0 && b[1] == x1 && b[2] == x2 && b[3] == x3;
    };
    if (head(0x80, 0x37, 0x12, 0x40)) return ByteOrder::Native;
    if (head(0x37, 0x80, 0x40, 0x12)) return ByteOrder::Halfwords;
    if (head(0x40, 0x12, 0x37, 0x80)) return ByteOrder::Words;
    return ByteOrder::Unknown;
}

// Eight bytes at a time (loops the compiler widens further); n a multiple of
// 4, so a tail is whole halfwords or words.
void swap_halfwords(uint8_t* b, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, b + i, 8);
        x = ((x & 0x00FF00FF00FF00FFull) << 8) | ((x >> 8) & 0x00FF00FF00FF00FFull);
        std::memcpy(b + i, &x, 8);
    }
    for (; i + 1 < n; i += 2) std::swap(b[i], b[i + 1]);
}

void swap_words(uint8_t* b, size_t n) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t x;
        std::memcpy(&x, b + i, 4);
        x = __builtin_bswap32(x);
        std::memcpy(b + i, &x, 4);
    }
}

void to_native_order(ByteOrder order, uint8_t* b, size_t n) {
    if (order == ByteOrder::Halfwords) swap_halfwords(b, n);
    if (order == ByteOrder::Words) swap_words(b, n);
}
} // namespace

bool normalize_rom_byte_order(std::vector<uint8_t>& b) {
    if (b.size() < 4) return false;
    const ByteOrder order = byte_order_of(b.data());
    if (order == ByteOrder::Unknown) return false;
    // Whole halfwords or words only: an odd tail stays as it is.
    to_native_order(order, b.data(), order == ByteOrder::Words ? b.size() & ~size_t{3} : b.size() & ~size_t{1});
    return true;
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
    if (finish_output_temp(out, path, false)) return true;
    discard_output_temp(path); // a complete file that could not be put in place
    return false;
}

namespace {
// The image is read a piece at a time into one small buffer that stays in the
// cache, brought into native order, hashed and written to the stored copy's
// temporary file while hot; the copy is put in place only when the hash
// matches. The whole image is never held, nor zero-filled.
struct StreamedImport {
    uint64_t hash = 0;
    size_t size = 0;           // padded to whole words
    std::vector<uint8_t> head; // the first bytes, for the internal name
};

enum class ImageRead { Ok, FileError, NotARom };

// out is left open on the stored copy's temporary file once the first piece
// was a ROM; the caller finishes or discards it.
ImageRead stream_image(const std::filesystem::path& path, const std::filesystem::path& store, size_t head_size,
                       StreamedImport& image, std::ofstream& out) {
    constexpr size_t piece = 1u << 20;
    // Refused unread, even when it could not be opened.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        // Opening a FIFO or a device could wait for ever.
        if (!S_ISREG(st.st_mode)) return ImageRead::FileError;
        if (static_cast<uint64_t>(st.st_size) > max_rom_file_size) return ImageRead::NotARom;
    }
    // Without blocking, in case the name was swapped for a FIFO since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ImageRead::FileError;
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return ImageRead::FileError;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return ImageRead::FileError;
    if (static_cast<uint64_t>(st.st_size) > max_rom_file_size) return ImageRead::NotARom;
    const size_t size = static_cast<size_t>(st.st_size);
    if (size == 0) return ImageRead::FileError;
    image.size = (size + 3) & ~size_t{3};
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), &XXH3_freeState);
    if (!state || XXH3_64bits_reset(state.get()) != XXH_OK) return ImageRead::FileError;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[std::min(piece, image.size)]);
    uint8_t* b = buffer.get();
    ByteOrder order = ByteOrder::Unknown;
    for (size_t done = 0; done < size;) {
        const size_t want = std::min(piece, size - done);
        for (size_t got = 0; got < want;) {
            const ssize_t r = ::read(fd, b + got, want - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return ImageRead::FileError; // an error, or the file shrank
            got += static_cast<size_t>(r);
        }
        // The last piece is padded with zeros to a whole word.
        const size_t length = done + want == size ? image.size - done : want;
        std::memset(b + want, 0, length - want);
        if (done == 0) {
            order = byte_order_of(b);
            if (order == ByteOrder::Unknown) return ImageRead::NotARom;
            open_output_temp(out, store, std::ios::binary);
        }
        to_native_order(order, b, length);
        // The internal name is compared in native order.
        if (done == 0) image.head.assign(b, b + std::min(head_size, length));
        XXH3_64bits_update(state.get(), b, length);
        if (out) out.write(reinterpret_cast<const char*>(b), static_cast<std::streamsize>(length));
        done += want;
    }
    image.hash = XXH3_64bits_digest(state.get());
    return ImageRead::Ok;
}
} // namespace

namespace {

// Why the last copy of a ROM could not be stored, by where it was to go.
std::mutex g_store_failure_mutex;
std::filesystem::path g_store_failed_at;
std::error_code g_store_failure;

} // namespace

RomCheckResult import_rom_file(const std::filesystem::path& path, const std::string& game_id) {
    const GameEntry* entry = find_game_entry(game_id);
    if (!entry) return RomCheckResult::UnknownGame;
    const std::filesystem::path store = stored_rom_path(game_id);
    const std::string& name = entry->internal_name;
    StreamedImport image;
    std::ofstream out;
    const ImageRead read = stream_image(path, store, 0x20 + name.size(), image, out);
    // No backup: a stored ROM is checked by its hash when it is read.
    std::error_code why;
    const bool stored =
        read == ImageRead::Ok && image.hash == entry->rom_hash && finish_output_temp(out, store, false, &why);
    {
        std::lock_guard lock(g_store_failure_mutex);
        g_store_failed_at = store;
        g_store_failure = stored ? std::error_code() : why;
    }
    if (!stored) {
        // Cut short, another image, or a copy that could not be put in place.
        out.close();
        discard_output_temp(store);
    }
    if (read == ImageRead::FileError) return RomCheckResult::FileError;
    if (read == ImageRead::NotARom) return RomCheckResult::NotARom;
    if (image.hash == entry->rom_hash) {
        if (!stored) return RomCheckResult::StoreFailed;
        add_game_with_rom(game_id);
        return RomCheckResult::Success;
    }
    if (name.empty()) return RomCheckResult::WrongVersion;
    if (image.head.size() >= 0x20 + name.size() && std::equal(name.begin(), name.end(), image.head.begin() + 0x20))
        return RomCheckResult::WrongVersion;
    return RomCheckResult::WrongGame;
}

bool verify_stored_rom(const GameEntry& entry) {
    std::vector<uint8_t> bytes;
    std::string problem;
    const bool good = check_stored_copy(entry, bytes, problem);
    tell(problem);
    return good;
}

bool read_stored_rom(const std::string& game_id, std::string* problem) {
    const GameEntry* entry = find_game_entry(game_id);
    if (!entry) return false;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!check_stored_copy(*entry, bytes, why)) {
        if (problem) {
            *problem = why;
        } else {
            tell(why);
        }
        return false;
    }
    set_rom(std::move(bytes));
    return true;
}

std::string rom_import_problem(const std::filesystem::path& chosen, const std::string& game_id,
                               RomCheckResult result) {
    if (result == RomCheckResult::FileError && no_file_stands_at(chosen)) {
        return printable(chosen.filename().string()) + " " + is_not_a_file(chosen) + ".";
    }
    if (result == RomCheckResult::FileError) {
        // A chooser hands over names that are not there too (its completion's
        // text for a name that is no UTF-8): named whole, as where it was
        // looked for is what is wrong.
        FileOpen found = FileOpen::Failed;
        int error = 0;
        const int fd = open_regular_file(chosen, found, true, &error);
        if (fd >= 0) ::close(fd);
        if (found == FileOpen::Absent) {
            return "Nothing was found at " + printable(chosen.string()) + ".";
        }
        if (found == FileOpen::Failed && error != 0) {
            return printable(chosen.filename().string()) + " could not be read (" +
                   std::generic_category().message(error) + ").";
        }
    }
    const std::filesystem::path store = stored_rom_path(game_id);
    if (result == RomCheckResult::StoreFailed && no_file_stands_at(store)) {
        return "The stored copy's name " + printable(store.string()) + " " + is_not_a_file(store) +
               "; move it out of the way.";
    }
    if (result == RomCheckResult::StoreFailed) {
        std::lock_guard lock(g_store_failure_mutex);
        if (g_store_failed_at == store) {
            return write_failure_message("The stored copy could not be written to", store, g_store_failure, "");
        }
    }
    return {};
}

bool game_rom_present(const std::string& game_id) {
    std::lock_guard lock(g_present_mutex);
    return g_games_with_rom.count(game_id) != 0;
}

void add_game_with_rom(const std::string& game_id) {
    std::lock_guard lock(g_present_mutex);
    g_games_with_rom.insert(game_id);
}

namespace detail {

void forget_game_with_rom(const std::string& game_id) {
    std::lock_guard lock(g_present_mutex);
    g_games_with_rom.erase(game_id);
}

} // namespace detail

} // namespace vesk
