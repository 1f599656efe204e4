// ROM import: a file the user picks, in any byte order, of any size. Each
// input is imported twice: for a game whose hash no input has, through every
// check that tells a wrong file apart, and for a game registered with the
// input's own hash, through to the stored copy.
#include <xxhash.h>

#include <algorithm>

#include "fuzz_support.h"
#include "vesk/game.h"
#include "vesk/rom.h"
#include "vesk/runtime.h"

namespace {

const std::string other_game = "fuzz.game";
const std::string this_game = "fuzz.this";

void set_up() {
    vesk::set_app_data_dir(vesk_fuzz::scratch_dir() / "app");
    std::filesystem::create_directories(vesk_fuzz::scratch_dir() / "app");
    vesk::GameEntry game;
    game.display_name = "Fuzz";
    game.game_id = other_game;
    game.internal_name = "VANDREL OSKARUNE";
    game.rom_hash = 0x0123456789ABCDEFull;
    vesk::register_game(game);
    game.game_id = this_game;
    vesk::register_game(game);
}

// The image as the console reads it: padded with zeros to whole words, then
// put in big-endian order by its first word; empty when that is no ROM's.
std::vector<uint8_t> console_image(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    image.resize((size + 3) & ~size_t{3});
    if (size < 4) return {};
    const uint32_t first = uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3];
    for (size_t i = 0; i < image.size(); i += 4) {
        uint8_t* w = image.data() + i;
        if (first == 0x37804012) {
            std::swap(w[0], w[1]);
            std::swap(w[2], w[3]);
        } else if (first == 0x40123780) {
            std::reverse(w, w + 4);
        } else if (first != 0x80371240) {
            return {};
        }
    }
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (set_up(), true);
    (void)ready;
    std::filesystem::path in = vesk_fuzz::write_input("in.z64", data, size);
    if (vesk::import_rom_file(in, other_game) == vesk::RomCheckResult::Success) {
        __builtin_trap();
    }
    std::vector<uint8_t> bytes(data, data + size);
    (void)vesk::normalize_rom_byte_order(bytes);

    // The registered entry is the target's own: its hash is set to this input's.
    const std::vector<uint8_t> image = console_image(data, size);
    auto* entry = const_cast<vesk::GameEntry*>(vesk::find_game_entry(this_game));
    entry->rom_hash = XXH3_64bits(image.data(), image.size());
    std::error_code ec;
    std::filesystem::remove(vesk::stored_rom_path(this_game), ec);
    const vesk::RomCheckResult result = vesk::import_rom_file(in, this_game);
    // Every ROM passes and is stored as the console reads it; anything else is
    // refused and leaves no copy behind.
    const std::vector<uint8_t> stored = vesk::read_whole_file(vesk::stored_rom_path(this_game));
    if (image.empty()) {
        if (result == vesk::RomCheckResult::Success || !stored.empty()) __builtin_trap();
    } else if (result != vesk::RomCheckResult::Success || stored != image || !vesk::verify_stored_rom(*entry) ||
               !vesk::game_rom_present(this_game)) {
        __builtin_trap();
    }
    vesk::detail::forget_game_with_rom(this_game);
    return 0;
}
