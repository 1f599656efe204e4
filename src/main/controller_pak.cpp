#include "controller_pak.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "nuvoline/error.h"
#include "port_options.h"
#include "vesk/cartridge.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/game_code.h"
#include "vesk/memory.h"
#include "vesk/printable_text.h"

namespace vd {

std::array<PakImage, 4> pak_images{};
std::mutex pak_mutex;

namespace {

// Results the game receives.
constexpr int32_t pfs_ok = 0;
constexpr int32_t pfs_no_pak = 1;
constexpr int32_t pfs_broken = 3;
constexpr int32_t pfs_bad_channel = 4;
// The console's answer to a write that did not reach the pak; the game asks to retry.
constexpr int32_t pfs_write_failed = 4;
constexpr int32_t pfs_invalid = 5;
constexpr int32_t pfs_no_pages = 7;
constexpr int32_t pfs_no_entry = 8;
constexpr int32_t pfs_exists = 9;
constexpr int32_t pfs_rumble = 10;

constexpr uint32_t inode_page = 0x100;
constexpr uint32_t inode_backup = 0x200;
constexpr uint32_t directory = 0x300;
constexpr uint16_t page_free = 0x0003;
constexpr uint16_t page_last = 0x0001;
constexpr uint32_t first_data_page = 5;
constexpr uint32_t last_page = 127;

uint16_t be16(const PakImage& image, uint32_t offset) {
    return static_cast<uint16_t>((image[offset] << 8) | image[offset + 1]);
}
void put16(PakImage& image, uint32_t offset, uint16_t value) {
    image[offset] = static_cast<uint8_t>(value >> 8);
    image[offset + 1] = static_cast<uint8_t>(value);
}
uint32_t be32(const PakImage& image, uint32_t offset) {
    return (static_cast<uint32_t>(be16(image, offset)) << 16) | be16(image, offset + 2);
}
void put32(PakImage& image, uint32_t offset, uint32_t value) {
    put16(image, offset, static_cast<uint16_t>(value >> 16));
    put16(image, offset + 2, static_cast<uint16_t>(value));
}

uint16_t inode(const PakImage& image, uint32_t page) { return be16(image, inode_page + page * 2); }
void set_inode(PakImage& image, uint32_t page, uint16_t value) { put16(image, inode_page + page * 2, value); }

void maintain_inodes(PakImage& image) {
    image[inode_page] = 0;
    image[inode_page + 1] = pak_inode_checksum(image, inode_page);
    std::memcpy(&image[inode_backup], &image[inode_page], 256);
}

uint32_t entry_offset(uint32_t index) { return directory + index * 32; }
uint32_t entry_game(const PakImage& image, uint32_t index) { return be32(image, entry_offset(index)); }
uint16_t entry_company(const PakImage& image, uint32_t index) { return be16(image, entry_offset(index) + 4); }
bool entry_in_use(const PakImage& image, uint32_t index) {
    return entry_game(image, index) != 0 && entry_company(image, index) != 0;
}

void copy_from_console(uint8_t* rdram, uint32_t address, uint8_t* out, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        out[i] = vesk::ld_u8(rdram, address + i);
    }
}

uint32_t free_pages(const PakImage& image) {
    uint32_t count = 0;
    for (uint32_t page = first_data_page; page <= last_page; page++) {
        count += inode(image, page) == page_free;
    }
    return count;
}

// Status bit 0, a channel up to 3 and a Controller Pak in it; the channel on success.
int32_t common_checks(uint8_t* rdram, uint32_t pfs, uint32_t& channel) {
    const int32_t status = vesk::ld_s32(rdram, pfs + 0);
    channel = vesk::ld_u32(rdram, pfs + 8);
    if ((status & 1) == 0 || channel > 3) {
        return pfs_invalid;
    }
    if (accessory_for_channel(channel) != 0) {
        return pfs_no_pak;
    }
    return pfs_ok;
}

// The checks every routine but the initialisation makes; on failure v0 holds
// the result.
bool passes_common_checks(uint8_t* rdram, CpuContext* ctx, uint32_t pfs, uint32_t& channel) {
    const int32_t check = common_checks(rdram, pfs, channel);
    if (check != pfs_ok) {
        vesk::gc::ret_s32(ctx, check);
        return false;
    }
    return true;
}

// A file's name and extension, copied before the lock is taken.
struct FileName {
    uint8_t name[16];
    uint8_t extension[4];
};

FileName file_name_from_console(uint8_t* rdram, uint32_t name_address, uint32_t extension_address) {
    FileName out{};
    copy_from_console(rdram, name_address, out.name, 16);
    copy_from_console(rdram, extension_address, out.extension, 4);
    return out;
}

uint16_t entry_start_page(const PakImage& image, uint32_t index) { return be16(image, entry_offset(index) + 6); }

const char* const write_failure =
    "Failed to write the Controller Pak save file. Check your file permissions and whether the save folder has been "
    "moved to Dropbox or similar, as this can cause issues.";

} // namespace

uint8_t pak_inode_checksum(const PakImage& image, uint32_t page_offset) {
    uint32_t sum = 0;
    for (uint32_t i = 10; i < 256; i++) {
        sum += image[page_offset + i];
    }
    return static_cast<uint8_t>(sum);
}

std::filesystem::path pak_file_path(uint32_t channel) {
    const std::filesystem::path save = vesk::save_file_path();
    std::string name = save.stem().string() + "_pak" + static_cast<char>('1' + channel) + ".mpk";
    return save.parent_path() / name;
}

void pak_format_fresh(PakImage& image) {
    std::fill(image.begin() + 0x40, image.end(), uint8_t{0});
    image[0] = 0x81;
    for (uint32_t k = 1; k < 32; k++) {
        image[k] = static_cast<uint8_t>(k);
    }
    for (uint32_t block : {0x20u, 0x60u, 0x80u, 0xC0u}) {
        put32(image, block + 0, 0xFFFFFFFFu);
        put32(image, block + 4, 0x42544741u);
        std::memset(&image[block + 8], 0, 16);
        put16(image, block + 24, 0x0001);
        image[block + 26] = 1;
        image[block + 27] = 0;
        put16(image, block + 28, 0x8A94);
        put16(image, block + 30, 0x755E);
    }
    std::memset(&image[inode_page], 0, 10);
    for (uint32_t page = first_data_page; page <= last_page; page++) {
        set_inode(image, page, page_free);
    }
    image[inode_page + 1] = 0x71;
    std::memcpy(&image[inode_backup], &image[inode_page], 256);
}

std::vector<uint8_t> pak_file_pages(const PakImage& image, uint16_t start) {
    std::vector<uint8_t> pages;
    uint16_t s = start;
    if (s == page_last) {
        return pages;
    }
    while (true) {
        // Pages above 127 lie outside the image: a broken chain, like a loop.
        if (s > last_page || s < first_data_page || pages.size() >= 123) {
            return {};
        }
        pages.push_back(static_cast<uint8_t>(s));
        s = inode(image, s);
        if (s == page_last) {
            return pages;
        }
    }
}

int32_t pak_find_entry(const PakImage& image, uint16_t company, uint32_t game, const uint8_t* name,
                       const uint8_t* extension) {
    for (uint32_t i = 0; i < 16; i++) {
        const uint32_t o = entry_offset(i);
        if (game != 0 && company != 0 && entry_game(image, i) == game && entry_company(image, i) == company &&
            std::memcmp(&image[o + 16], name, 16) == 0 && std::memcmp(&image[o + 12], extension, 4) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void pak_store_entry(PakImage& image, uint32_t index, const PakDirectoryEntry& entry) {
    const uint32_t o = entry_offset(index);
    put32(image, o, entry.game_code);
    put16(image, o + 4, entry.company_code);
    put16(image, o + 6, entry.start_page);
    image[o + 8] = entry.status;
    image[o + 9] = 0;
    put16(image, o + 10, 0);
    std::memcpy(&image[o + 12], entry.extension, 4);
    std::memcpy(&image[o + 16], entry.name, 16);
}

bool pak_write_file(uint32_t channel, std::unique_lock<std::mutex>& lock) {
    const std::filesystem::path path = pak_file_path(channel);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out;
    vesk::open_output_temp(out, path, std::ios::out | std::ios::binary);
    if (out.good()) {
        out.write(reinterpret_cast<const char*>(pak_images[channel].data()), pak_size);
    }
    std::error_code why;
    const bool ok = vesk::finish_output_temp(out, path, true, &why);
    lock.unlock();
    // After the lock: a message box holds this thread until it is closed, and
    // a game thread waiting on the pak must not wait for the box.
    if (!ok) {
        const std::string message =
            vesk::write_failure_message("Failed to write the Controller Pak save file", path, why, write_failure);
        nuvoline::show_error_message(message.c_str());
    }
    return ok;
}

void pak_copy_label(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pfs = vesk::gc::arg_u32(rdram, ctx, 0);
    const uint32_t buffer = vesk::gc::arg_u32(rdram, ctx, 1);
    const uint32_t length = vesk::gc::arg_u32(rdram, ctx, 2);
    uint32_t channel = 0;
    if (!passes_common_checks(rdram, ctx, pfs, channel)) {
        return;
    }
    std::lock_guard lock(pak_mutex);
    const PakImage& image = pak_images[channel];
    int32_t last = -1;
    for (uint32_t i = 0; i < 32; i++) {
        vesk::st_u8(rdram, buffer + i, image[i]);
        if (image[i] != 0) {
            last = static_cast<int32_t>(i);
        }
    }
    vesk::st_u32(rdram, length, static_cast<uint32_t>(last + 1));
    vesk::gc::ret_s32(ctx, pfs_ok);
}

void pak_accessory_check(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pfs = vesk::gc::arg_u32(rdram, ctx, 0);
    const int32_t status = vesk::ld_s32(rdram, pfs);
    const uint32_t channel = vesk::ld_u32(rdram, pfs + 8);
    if ((status & 1) == 0 || channel > 3) {
        vesk::gc::ret_s32(ctx, pfs_invalid);
        return;
    }
    vesk::gc::ret_s32(ctx, accessory_for_channel(channel) == 0 ? 0 : 1);
}

void pak_stub_fail(uint8_t*, CpuContext* ctx) { vesk::gc::ret_s32(ctx, -1); }
void pak_stub_ok(uint8_t*, CpuContext* ctx) { vesk::gc::ret_s32(ctx, 1); }

} // namespace vd

using namespace vd;

extern "C" void osPfsInitPak_vesk(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t queue = vesk::gc::arg_u32(rdram, ctx, 0);
    const uint32_t pfs = vesk::gc::arg_u32(rdram, ctx, 1);
    const uint32_t channel = vesk::gc::arg_u32(rdram, ctx, 2);
    if (channel >= 4) {
        vesk::gc::ret_s32(ctx, pfs_bad_channel);
        return;
    }
    const uint32_t accessory = accessory_for_channel(channel);
    if (accessory != 0) {
        vesk::gc::ret_s32(ctx, accessory == 1 ? pfs_rumble : pfs_no_pak);
        return;
    }
    std::unique_lock lock(pak_mutex);
    PakImage& image = pak_images[channel];
    const std::filesystem::path path = pak_file_path(channel);
    // A damaged file is never loaded (the next write would copy it over a
    // whole backup); it is moved aside and its backup used when whole.
    std::vector<uint8_t> bytes;
    const vesk::FixedSizeRead read = vesk::read_fixed_size_with_backup(path, bytes, pak_size, true);
    std::string damage;
    if (read.source == vesk::FixedSizeRead::Source::None) {
        pak_format_fresh(image);
        const auto& d = read.damaged;
        if (d.size() == 1 && d[0].path == path && d[0].cut_short) {
            damage = "Controller Pak file " + vesk::printable(path.string()) +
                     " is shorter than 32 KB; using a freshly formatted pak instead.";
            damage += d[0].kept.empty() ? " It could not be moved aside (" + vesk::keep_aside_failure_text(d[0].not_kept) +
                                              ") and was left where it is: nothing is saved in its place until it "
                                              "is moved out of the way."
                                        : " The short file was kept as " + vesk::printable(d[0].kept.string()) + ".";
        } else {
            damage = read.report("Controller Pak file", "A freshly formatted pak is used instead.");
        }
    } else {
        std::memcpy(image.data(), bytes.data(), pak_size);
        damage = read.report("Controller Pak file", "");
        if (image[inode_page + 1] != pak_inode_checksum(image, inode_page)) {
            if (image[inode_backup + 1] == pak_inode_checksum(image, inode_backup)) {
                std::memcpy(&image[inode_page], &image[inode_backup], 256);
            } else {
                std::fprintf(stderr, "Controller Pak file %s has a bad inode checksum; repairing it.\n",
                             path.string().c_str());
                maintain_inodes(image);
            }
        }
    }
    vesk::st_u32(rdram, pfs + 0, 1);
    vesk::st_u32(rdram, pfs + 4, queue);
    vesk::st_u32(rdram, pfs + 8, channel);
    for (uint32_t i = 0; i < 32; i++) {
        vesk::st_u8(rdram, pfs + 12 + i, image[0x20 + i]);
        vesk::st_u8(rdram, pfs + 44 + i, image[i]);
    }
    vesk::st_u32(rdram, pfs + 76, image[0x3B]);
    vesk::st_u32(rdram, pfs + 80, 16);
    vesk::st_u32(rdram, pfs + 84, 8);
    vesk::st_u32(rdram, pfs + 88, 16);
    vesk::st_u32(rdram, pfs + 92, 24);
    vesk::st_u32(rdram, pfs + 96, 5);
    vesk::st_u8(rdram, pfs + 100, 1);
    vesk::st_u8(rdram, pfs + 101, 0);
    lock.unlock();
    // After the lock: a message box holds this thread until it is closed.
    if (!damage.empty()) nuvoline::show_error_message(damage.c_str());
    vesk::gc::ret_s32(ctx, pfs_ok);
}

extern "C" void osPfsFreeBlocks_vesk(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pfs = vesk::gc::arg_u32(rdram, ctx, 0);
    const uint32_t out = vesk::gc::arg_u32(rdram, ctx, 1);
    uint32_t channel = 0;
    if (!passes_common_checks(rdram, ctx, pfs, channel)) {
        return;
    }
    std::lock_guard lock(pak_mutex);
    vesk::st_u32(rdram, out, free_pages(pak_images[channel]) * 256);
    vesk::gc::ret_s32(ctx, pfs_ok);
}

extern "C" void osPfsAllocateFile_vesk(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pfs = vesk::gc::arg_u32(rdram, ctx, 0);
    const auto company = static_cast<uint16_t>(vesk::gc::arg_u32(rdram, ctx, 1));
    const uint32_t game = vesk::gc::arg_u32(rdram, ctx, 2);
    const uint32_t name_address = vesk::gc::arg_u32(rdram, ctx, 3);
    const uint32_t extension_address = vesk::gc::arg_u32(rdram, ctx, 4);
    const int32_t size = vesk::gc::arg_s32(rdram, ctx, 5);
    const uint32_t file_number = vesk::gc::arg_u32(rdram, ctx, 6);
    if (company == 0 || game == 0 || size <= 0) {
        vesk::gc::ret_s32(ctx, pfs_invalid);
        return;
    }
    uint32_t channel = 0;
    if (!passes_common_checks(rdram, ctx, pfs, channel)) {
        return;
    }
    PakDirectoryEntry entry;
    copy_from_console(rdram, name_address, entry.name, 16);
    copy_from_console(rdram, extension_address, entry.extension, 4);
    std::unique_lock lock(pak_mutex);
    PakImage& image = pak_images[channel];
    if (pak_find_entry(image, company, game, entry.name, entry.extension) >= 0) {
        vesk::gc::ret_s32(ctx, pfs_exists);
        return;
    }
    int32_t index = -1;
    for (uint32_t i = 0; i < 16 && index < 0; i++) {
        if (entry_game(image, i) == 0 && entry_company(image, i) == 0) {
            index = static_cast<int32_t>(i);
        }
    }
    if (index < 0) {
        vesk::gc::ret_s32(ctx, pfs_no_entry);
        return;
    }
    // In 64 bits, and never more than a pak holds.
    const uint64_t needed = (static_cast<uint64_t>(size) + 255) / 256;
    if (static_cast<uint64_t>(size) > pak_data_bytes || needed > free_pages(image)) {
        vesk::gc::ret_s32(ctx, pfs_no_pages);
        return;
    }
    uint32_t previous = 0;
    uint64_t taken = 0;
    for (uint32_t page = first_data_page; page <= last_page && taken < needed; page++) {
        if (inode(image, page) != page_free) {
            continue;
        }
        if (taken == 0) {
            entry.start_page = static_cast<uint16_t>(page);
        } else {
            set_inode(image, previous, static_cast<uint16_t>(page));
        }
        previous = page;
        taken++;
    }
    set_inode(image, previous, page_last);
    maintain_inodes(image);
    entry.game_code = game;
    entry.company_code = company;
    entry.status = 2;
    pak_store_entry(image, static_cast<uint32_t>(index), entry);
    // a file the disk did not take is not reported as made
    if (!pak_write_file(channel, lock)) {
        vesk::gc::ret_s32(ctx, pfs_write_failed);
        return;
    }
    vesk::st_u32(rdram, file_number, static_cast<uint32_t>(index));
    vesk::gc::ret_s32(ctx, pfs_ok);
}

extern "C" void osPfsDeleteFile_vesk(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pfs = vesk::gc::arg_u32(rdram, ctx, 0);
    const auto company = static_cast<uint16_t>(vesk::gc::arg_u32(rdram, ctx, 1));
    const uint32_t game = vesk::gc::arg_u32(rdram, ctx, 2);
    const uint32_t name_address = vesk::gc::arg_u32(rdram, ctx, 3);
    const uint32_t extension_address = vesk::gc::arg_u32(rdram, ctx, 4);
    if (company == 0 || game == 0) {
        vesk::gc::ret_s32(ctx, pfs_invalid);
        return;
    }
    uint32_t channel = 0;
    if (!passes_common_checks(rdram, ctx, pfs, channel)) {
        return;
    }
    const FileName wanted = file_name_from_console(rdram, name_address, extension_address);
    std::unique_lock lock(pak_mutex);
    PakImage& image = pak_images[channel];
    const int32_t index = pak_find_entry(image, company, game, wanted.name, wanted.extension);
    if (index < 0) {
        vesk::gc::ret_s32(ctx, pfs_invalid);
        return;
    }
    for (uint8_t page : pak_file_pages(image, entry_start_page(image, static_cast<uint32_t>(index)))) {
        set_inode(image, page, page_free);
    }
    maintain_inodes(image);
    std::memset(&image[entry_offset(static_cast<uint32_t>(index))], 0, 32);
    // a deletion the disk did not take is not reported as made
    if (!pak_write_file(channel, lock)) {
        vesk::gc::ret_s32(ctx, pfs_write_failed);
        return;
    }
    vesk::gc::ret_s32(ctx, pfs_ok);
}

extern "C" void osPfsReadWriteFile_vesk(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pfs = vesk::gc::arg_u32(rdram, ctx, 0);
    const uint32_t file = vesk::gc::arg_u32(rdram, ctx, 1);
    const bool write = (vesk::gc::arg_u32(rdram, ctx, 2) & 0xFF) != 0;
    const int32_t offset = vesk::gc::arg_s32(rdram, ctx, 3);
    const int32_t size = vesk::gc::arg_s32(rdram, ctx, 4);
    const uint32_t buffer = vesk::gc::arg_u32(rdram, ctx, 5);
    if (file > 15 || size <= 0 || offset < 0 || size % 32 != 0 || offset % 32 != 0) {
        vesk::gc::ret_s32(ctx, pfs_invalid);
        return;
    }
    uint32_t channel = 0;
    if (!passes_common_checks(rdram, ctx, pfs, channel)) {
        return;
    }
    std::unique_lock lock(pak_mutex);
    PakImage& image = pak_images[channel];
    if (!entry_in_use(image, file)) {
        vesk::gc::ret_s32(ctx, pfs_invalid);
        return;
    }
    const std::vector<uint8_t> pages = pak_file_pages(image, entry_start_page(image, file));
    if (pages.empty()) {
        vesk::gc::ret_s32(ctx, pfs_broken);
        return;
    }
    if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(size) > pages.size() * 256ull) {
        vesk::gc::ret_s32(ctx, pfs_invalid);
        return;
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(size); i++) {
        const uint32_t p = static_cast<uint32_t>(offset) + i;
        uint8_t& byte = image[pages[p / 256] * 256u + p % 256];
        if (write) {
            byte = vesk::ld_u8(rdram, buffer + i);
        } else {
            vesk::st_u8(rdram, buffer + i, byte);
        }
    }
    if (write) {
        if (image[entry_offset(file) + 8] != 2) {
            PakDirectoryEntry entry;
            entry.game_code = entry_game(image, file);
            entry.company_code = entry_company(image, file);
            entry.start_page = entry_start_page(image, file);
            entry.status = 2;
            std::memcpy(entry.extension, &image[entry_offset(file) + 12], 4);
            std::memcpy(entry.name, &image[entry_offset(file) + 16], 16);
            pak_store_entry(image, file, entry);
        }
        // a save the disk did not take is not reported as made
        if (!pak_write_file(channel, lock)) {
            vesk::gc::ret_s32(ctx, pfs_write_failed);
            return;
        }
    }
    vesk::gc::ret_s32(ctx, pfs_ok);
}

extern "C" void osPfsFileState_vesk(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pfs = vesk::gc::arg_u32(rdram, ctx, 0);
    const uint32_t file = vesk::gc::arg_u32(rdram, ctx, 1);
    const uint32_t state = vesk::gc::arg_u32(rdram, ctx, 2);
    if (file >= 16) {
        vesk::gc::ret_s32(ctx, pfs_invalid);
        return;
    }
    uint32_t channel = 0;
    if (!passes_common_checks(rdram, ctx, pfs, channel)) {
        return;
    }
    std::lock_guard lock(pak_mutex);
    const PakImage& image = pak_images[channel];
    if (!entry_in_use(image, file)) {
        vesk::gc::ret_s32(ctx, pfs_invalid);
        return;
    }
    const std::vector<uint8_t> pages = pak_file_pages(image, entry_start_page(image, file));
    if (pages.empty()) {
        vesk::gc::ret_s32(ctx, pfs_broken);
        return;
    }
    vesk::st_u32(rdram, state + 0, static_cast<uint32_t>(pages.size() * 256));
    vesk::st_u32(rdram, state + 4, entry_game(image, file));
    vesk::st_u16(rdram, state + 8, entry_company(image, file));
    for (uint32_t i = 0; i < 4; i++) {
        vesk::st_u8(rdram, state + 10 + i, image[entry_offset(file) + 12 + i]);
    }
    for (uint32_t i = 0; i < 16; i++) {
        vesk::st_u8(rdram, state + 14 + i, image[entry_offset(file) + 16 + i]);
    }
    vesk::gc::ret_s32(ctx, pfs_ok);
}

extern "C" void osPfsFindFile_vesk(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pfs = vesk::gc::arg_u32(rdram, ctx, 0);
    const auto company = static_cast<uint16_t>(vesk::gc::arg_u32(rdram, ctx, 1));
    const uint32_t game = vesk::gc::arg_u32(rdram, ctx, 2);
    const uint32_t name_address = vesk::gc::arg_u32(rdram, ctx, 3);
    const uint32_t extension_address = vesk::gc::arg_u32(rdram, ctx, 4);
    const uint32_t file_number = vesk::gc::arg_u32(rdram, ctx, 5);
    uint32_t channel = 0;
    if (!passes_common_checks(rdram, ctx, pfs, channel)) {
        return;
    }
    const FileName wanted = file_name_from_console(rdram, name_address, extension_address);
    std::lock_guard lock(pak_mutex);
    const int32_t index = pak_find_entry(pak_images[channel], company, game, wanted.name, wanted.extension);
    vesk::st_u32(rdram, file_number, static_cast<uint32_t>(index));
    vesk::gc::ret_s32(ctx, index >= 0 ? pfs_ok : pfs_invalid);
}

extern "C" void osPfsNumFiles_vesk(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t pfs = vesk::gc::arg_u32(rdram, ctx, 0);
    const uint32_t max_files = vesk::gc::arg_u32(rdram, ctx, 1);
    const uint32_t used_files = vesk::gc::arg_u32(rdram, ctx, 2);
    vesk::st_u32(rdram, max_files, 0);
    vesk::st_u32(rdram, used_files, 0);
    uint32_t channel = 0;
    if (!passes_common_checks(rdram, ctx, pfs, channel)) {
        return;
    }
    std::lock_guard lock(pak_mutex);
    uint32_t used = 0;
    for (uint32_t i = 0; i < 16; i++) {
        used += entry_in_use(pak_images[channel], i);
    }
    vesk::st_u32(rdram, max_files, 16);
    vesk::st_u32(rdram, used_files, used);
    vesk::gc::ret_s32(ctx, pfs_ok);
}
