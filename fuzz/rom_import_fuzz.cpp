// ROM import: a file the user picks, in any byte order, of any size.
#include <xxhash.h>

#include "fuzz_support.h"
#include "vesk/game.h"
#include "vesk/rom.h"
#include "vesk/runtime.h"

namespace {

void set_up() {
    vesk::set_app_data_dir(vesk_fuzz::scratch_dir() / "app");
    std::filesystem::create_directories(vesk_fuzz::scratch_dir() / "app");
    vesk::GameEntry game;
    game.display_name = "Fuzz";
    game.game_id = "fuzz.game";
    game.internal_name = "VANDREL OSKARUNE";
    // A hash no input of the corpus has: the import goes through every check.
    game.rom_hash = 0x0123456789ABCDEFull;
    vesk::register_game(game);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (set_up(), true);
    (void)ready;
    std::filesystem::path in = vesk_fuzz::write_input("in.z64", data, size);
    (void)vesk::import_rom_file(in, "fuzz.game");
    std::vector<uint8_t> bytes(data, data + size);
    (void)vesk::normalize_rom_byte_order(bytes);
    return 0;
}
