// A Controller Pak image as the program finds it beside the save, of any
// size and any bytes (a damaged directory, page chains that loop or leave
// the pak, a bad inode checksum), with or without a backup, used by the game
// as it would be: the pak is opened, then the input's calls follow, each
// write going to the file, and the pak is opened again from what was
// written.
//
// The input: a flags byte (bit 0: the image is also the backup's; bits 1-2:
// the save's name, whose pak and copies of it take names as long as the
// drive holds, cut short where a suffix goes past it; bit 3: the backup at
// its whole name, as a version that cut no names wrote it, where the drive
// holds that), a little-endian u16 count and that many bytes of the image,
// then calls of a byte each and their arguments taken from the bytes after
// it.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controller_pak.h"
#include "fuzz_support.h"
#include "port_options.h"
#include "vesk/cartridge.h"
#include "vesk/config/config.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/game_code.h"
#include "vesk/memory.h"
#include "vesk/runtime.h"

namespace fs = std::filesystem;

namespace {

// Console addresses the calls use.
constexpr uint32_t pfs = 0x80200000;
constexpr uint32_t queue = 0x80200100;
constexpr uint32_t out = 0x80200200;
constexpr uint32_t out2 = 0x80200204;
constexpr uint32_t name = 0x80200300;
constexpr uint32_t extension = 0x80200320;
constexpr uint32_t state = 0x80200400;
constexpr uint32_t buffer = 0x80210000;
constexpr uint32_t stack = 0x80700000;

constexpr size_t maxCalls = 64;

struct Console {
    uint8_t *rdram = vesk::reserve_rdram();
    CpuContext ctx{};
    std::unique_ptr<vesk::config::Config> general;

    Console() {
        vd::reset_port_options();
        general = std::make_unique<vesk::config::Config>("General", "general", false);
        vd::add_general_options(*general);
        vesk::set_app_data_dir(vesk_fuzz::scratch_dir() / "app");
        (void)vesk::set_save_file("", "game");
    }

    void args(std::initializer_list<uint32_t> values) {
        vesk::init_context(&ctx);
        ctx.r[vesk::reg::sp] = vesk::sext32(stack - 0x40);
        int i = 0;
        for (uint32_t v : values) {
            if (i < 4) {
                ctx.r[vesk::reg::a0 + i] = vesk::sext32(v);
            } else {
                vesk::st_u32(rdram, stack - 0x40 + 0x10 + 4 * static_cast<uint32_t>(i - 4), v);
            }
            i++;
        }
    }
    int32_t call(void (*f)(uint8_t *, CpuContext *), std::initializer_list<uint32_t> values) {
        args(values);
        f(rdram, &ctx);
        return static_cast<int32_t>(ctx.r[vesk::reg::v0]);
    }
};

// The input's bytes taken in turn; zeros once they run out.
struct Bytes {
    const uint8_t *data;
    size_t size;
    uint8_t u8() {
        if (size == 0) return 0;
        size--;
        return *data++;
    }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }
};

void put(Console &c, uint32_t address, Bytes &in, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) vesk::st_u8(c.rdram, address + i, in.u8());
}

void write(const fs::path &path, const uint8_t *data, size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

// What a call that changed the pak wrote: the pak as the game has it now,
// whole, whatever the file held before.
void checkWritten(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    VESK_FUZZ_CHECK(bytes.size() == vd::pak_size);
    std::lock_guard lock(vd::pak_mutex);
    VESK_FUZZ_CHECK(std::memcmp(bytes.data(), vd::pak_images[0].data(), vd::pak_size) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Console &c = *new Console();
    std::error_code ec;
    fs::remove_all(vesk_fuzz::scratch_dir() / "app" / "saves", ec);
    Bytes in{data, size};
    const uint8_t flags = in.u8();
    // Pak images named in 14, 247, 252 and 255 bytes.
    static const std::string save_names[] = {"game", std::string(238, 's'), std::string(243, 's'),
                                             std::string(246, 's')};
    VESK_FUZZ_CHECK(vesk::set_save_file("", save_names[flags >> 1 & 3]));
    const size_t length = std::min<size_t>(in.u16(), in.size);
    const fs::path image = vd::pak_file_path(0);
    write(image, in.data, length);
    if ((flags & 1) != 0) {
        fs::path whole = image;
        whole += ".bak";
        const bool at_whole = (flags & 8) != 0 && whole.filename().native().size() <= 255;
        write(at_whole ? whole : vesk::backup_path_for(image), in.data, length);
    }
    in.data += length;
    in.size -= length;

    // What the game reads of the pak, and may write.
    VESK_FUZZ_CHECK(c.call(osPfsInitPak_vesk, {queue, pfs, 0}) == 0);
    for (size_t n = 0; n < maxCalls && in.size > 0; n++) {
        const uint8_t op = in.u8() % 8;
        const uint16_t company = in.u16();
        const uint32_t game = in.u32();
        switch (op) {
        case 0: {
            const uint32_t file = in.u8() % 17;
            const int32_t result = c.call(osPfsFileState_vesk, {pfs, file, state});
            if (result == 0) {
                VESK_FUZZ_CHECK(vesk::ld_u32(c.rdram, state) <= vd::pak_data_bytes);
            }
            break;
        }
        case 1:
            put(c, name, in, 16);
            put(c, extension, in, 4);
            (void)c.call(osPfsFindFile_vesk, {pfs, company, game, name, extension, out});
            break;
        case 2:
            VESK_FUZZ_CHECK(c.call(osPfsNumFiles_vesk, {pfs, out, out2}) == 0);
            VESK_FUZZ_CHECK(vesk::ld_u32(c.rdram, out2) <= 16);
            break;
        case 3:
            VESK_FUZZ_CHECK(c.call(osPfsFreeBlocks_vesk, {pfs, out}) == 0);
            VESK_FUZZ_CHECK(vesk::ld_u32(c.rdram, out) <= vd::pak_data_bytes);
            break;
        case 4:
        case 5: {
            const uint32_t file = in.u8() % 17;
            const uint32_t offset = (in.u16() % 1024) * 32;
            const uint32_t count = (in.u16() % 1024) * 32;
            if (op == 5) {
                for (uint32_t i = 0; i < count; i++) vesk::st_u8(c.rdram, buffer + i, static_cast<uint8_t>(i * 7));
            }
            if (c.call(osPfsReadWriteFile_vesk, {pfs, file, op == 5 ? 1u : 0u, offset, count, buffer}) == 0 &&
                op == 5) {
                checkWritten(image);
            }
            break;
        }
        case 6: {
            put(c, name, in, 16);
            put(c, extension, in, 4);
            const int32_t bytes = static_cast<int32_t>(in.u16()) * 16 - 0x100;
            if (c.call(osPfsAllocateFile_vesk,
                       {pfs, company, game, name, extension, static_cast<uint32_t>(bytes), out}) == 0) {
                checkWritten(image);
            }
            break;
        }
        case 7:
            put(c, name, in, 16);
            put(c, extension, in, 4);
            if (c.call(osPfsDeleteFile_vesk, {pfs, company, game, name, extension}) == 0) {
                checkWritten(image);
            }
            break;
        }
    }
    // What was written is a pak the next start opens.
    VESK_FUZZ_CHECK(c.call(osPfsInitPak_vesk, {queue, pfs, 0}) == 0);
    VESK_FUZZ_CHECK(c.call(osPfsNumFiles_vesk, {pfs, out, out2}) == 0);
    return 0;
}
