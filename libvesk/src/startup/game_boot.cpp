#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

#include "nuvoline/error.h"
#include "nuvoline/runtime.h"
#include "nuvoline/threads.h"
#include "vesk/cartridge.h"
#include "vesk/game.h"
#include "vesk/game_heap.h"
#include "vesk/memory.h"
#include "vesk/mods/interface.h"
#include "vesk/printable_text.h"
#include "vesk/rom.h"
#include "vesk/runtime.h"
#include "vesk/sections.h"

namespace vesk {

namespace {

// Back to the launcher state after a failed attempt. An exit that raced with
// the attempt saw status 1 and could not cancel it, so it is honoured here.
bool return_to_launcher() {
    game_status.store(0);
    game_status.notify_all();
    return exit_requested.load();
}

std::string mod_failure_text(const std::vector<mods::ModLoadFailure>& failures) {
    std::string text = "Error loading mods:\n\n";
    for (const mods::ModLoadFailure& failure : failures) {
        std::optional<mods::ModSummary> summary = mods::registry().get_mod_summary(failure.mod_id);
        // The name and the detail come from the mod's files.
        text += printable(summary ? summary->display_name : failure.mod_id);
        text += ": ";
        text += mods::load_status_text(failure.status);
        if (!failure.detail.empty()) {
            text += " (" + printable(failure.detail) + ")";
        }
        text += "\n";
    }
    return text;
}

} // namespace

bool await_and_boot_game(uint8_t* rdram, CpuContext& ctx) {
    int32_t status = game_status.load();
    while (status == 0) {
        game_status.wait(0);
        status = game_status.load();
    }
    if (status != 1) {
        return true;
    }

    std::optional<std::string> game_id = selected_game_id();
    if (!game_id) {
        return true; // an exit cleared the selection; it is under way
    }
    const std::string game_mode = current_game_mode();

    if (std::string problem; !read_stored_rom(*game_id, &problem)) {
        const std::string text = "Error opening stored ROM! Please restart this program." +
                                 (problem.empty() ? std::string() : "\n\n" + problem);
        nuvoline::show_error_message(text.c_str());
        return return_to_launcher();
    }
    const GameEntry* game = find_game_entry(*game_id);
    if (!game) {
        return return_to_launcher(); // read_stored_rom already refuses unknown ids
    }

    reset_overlays();
    // Only the section the entry lives in: a module whose ROM bytes also fall in
    // the copied MiB (the front end does) would otherwise be registered at an
    // address the game never runs it from.
    uint32_t boot_sections_size = boot_code_size;
    for (const SectionTableEntry& s : section_table())
        if (s.rom == boot_code_rom_offset) boot_sections_size = s.size;
    load_overlay_range(boot_code_rom_offset, game->entry_address, boot_sections_size);
    copy_rom_to_rdram(rdram, game->entry_address, pi_rom_base + boot_code_rom_offset, boot_code_size);
    copy_patch_data(rdram, patch_data_addr);

    set_float_mode(&ctx, 0);

    st_u32(rdram, boot_tv_type_addr, 1);
    st_u32(rdram, boot_rom_base_addr, 0xB0000000u);
    st_u32(rdram, boot_rom_base_addr + 4, 0);
    st_u32(rdram, boot_memory_size_addr, 0x800000u);

    if (game->on_init) {
        game->on_init(rdram, &ctx);
    }

    uint32_t heap_start = mod_load_addr;
    if (!game->mod_game_id.empty()) {
        std::string error_text;
        {
            std::lock_guard lock(mods::registry_lock());
            uint32_t mod_size = 0;
            std::vector<mods::ModLoadFailure> failures =
                mods::registry().load_enabled_mods(*game, game_mode, rdram, mod_load_addr, mod_size);
            if (failures.empty()) {
                heap_start = mod_load_addr + mod_size;
            } else {
                error_text = mod_failure_text(failures);
            }
        }
        if (!error_text.empty()) {
            nuvoline::show_error_message(error_text.c_str());
            return return_to_launcher();
        }
    }

    init_game_heap(rdram, heap_start);
    set_save_type(game->save_type);
    if (!start_save_system(rdram)) {
        // Without a save folder the game could not keep its progress.
        nuvoline::fatal_exit(__FILE__, __LINE__, "await_and_boot_game", 1);
    }

    try {
        game->entry_function(rdram, &ctx);
    } catch (const nuvoline::thread_terminated&) {
    }
    return true;
}

void game_start_thread_body(uint8_t* rdram, WindowHandle window) {
    nuvoline::set_host_thread_name("Game Start Thread");
    try {
        nuvoline::prepare_runtime(rdram, window);
    } catch (const std::exception& e) {
        // The renderer's own message was shown already; a failed start must
        // not look like a normal end to whoever started the program.
        std::fprintf(stderr, "%s\n", e.what());
        nuvoline::fatal_exit(__FILE__, __LINE__, "game_start_thread_body", 1);
    }
    CpuContext ctx{};
    while (!await_and_boot_game(rdram, ctx)) {
    }
}

} // namespace vesk
