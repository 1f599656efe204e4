#include "startup_world.h"
#include "vesk/cartridge.h"
#include "vesk/game_heap.h"
#include "vesk/mods/interface.h"
#include "vesk/testkit.h"

using namespace startup_test;
using ::testing::ExitedWithCode;

namespace {

class GameRegistry : public ChildTest {};
class GameBoot : public ChildTest {};

// Errors go to the recorder; boots run on this thread with real console memory.
struct BootBench {
    BootBench(bool stored_rom, const std::string& mod_game_id = "vd") {
        set_up_world(dir, stored_rom, mod_game_id);
        nuvoline::install_error_callbacks({record_error});
        vesk::set_project_version(vesk::Version{1, 0, 0, ""});
    }
    ~BootBench() {
        vesk::request_exit();
        vesk::stop_save_thread();
        vesk::mods::flush_mod_saves();
    }
    void scan_mods() {
        vesk::create_user_folders();
        vesk::mods::rescan_mod_folder();
    }
    bool boot() { return vesk::await_and_boot_game(memory.get(), ctx); }

    vesk::test::ScratchDir dir;
    vesk::test::ConsoleMemory memory;
    CpuContext ctx{};
};

void add_mods_needing_newer_project(const fs::path& app) {
    add_folder_mod(app, "alpha_mod", "Alpha Mod", ", \"minimum_vesk_version\": \"99.0.0\"");
    add_folder_mod(app, "beta_mod", "Beta Mod", ", \"minimum_vesk_version\": \"2.5.0-rc\"");
}

} // namespace

static void scenario_DuplicateIdKeepsFirstButAddsBothModGameIds() {
    vesk::GameEntry first;
    first.display_name = "First";
    first.game_id = "dup";
    first.mod_game_id = "first_mods";
    vesk::GameEntry second = first;
    second.display_name = "Second";
    second.mod_game_id = "second_mods";
    vesk::register_game(first);
    vesk::register_game(second);
    const vesk::GameEntry* found = vesk::find_game_entry("dup");
    CHILD_CHECK(found && found->display_name == "First");
    CHILD_CHECK(found->mod_game_id == "first_mods");
    CHILD_CHECK(vesk::registered_games().size() == 1);
    std::lock_guard lock(vesk::mods::registry_lock());
    CHILD_CHECK(vesk::mods::registry().game_indices.count("first_mods") == 1);
    CHILD_CHECK(vesk::mods::registry().game_indices.count("second_mods") == 1);
}

TEST_F(GameRegistry, DuplicateIdKeepsFirstButAddsBothModGameIds) {
    EXPECT_EXIT(run_child(scenario_DuplicateIdKeepsFirstButAddsBothModGameIds), ExitedWithCode(0), "");
}

TEST_F(GameRegistry, EmptyDisplayNameIsFatal) {
    EXPECT_EXIT(
        {
            vesk::GameEntry entry;
            entry.game_id = "nameless";
            vesk::register_game(entry);
        },
        ExitedWithCode(1), "Game display name was not set\\.\n.*register_game");
}

static void scenario_CurrentGameIdWithoutSelectionIsAnError() {
    bool threw = false;
    try {
        (void)vesk::current_game_id();
    } catch (const std::logic_error&) {
        threw = true;
    }
    CHILD_CHECK(threw);
    vesk::request_game_start("some.game", "mode");
    CHILD_CHECK(vesk::current_game_id() == "some.game");
    CHILD_CHECK(vesk::current_game_mode() == "mode");
    CHILD_CHECK(vesk::game_status.load() == 1);
    CHILD_CHECK(vesk::game_has_started());
    CHILD_CHECK(vesk::mods::last_game_mode() == "mode");
    vesk::mods::flush_mod_saves();
}

TEST_F(GameRegistry, CurrentGameIdWithoutSelectionIsAnError) {
    EXPECT_EXIT(run_child(scenario_CurrentGameIdWithoutSelectionIsAnError), ExitedWithCode(0), "");
}

static void scenario_WritesGlobalsRegistersSectionZeroAndCallsEntry() {
    BootBench bench(true);
    bench.scan_mods();
    vesk::request_game_start(game_id, "");
    CHILD_CHECK(bench.boot());

    CHILD_CHECK(boot_seen.inits == 1);
    CHILD_CHECK(boot_seen.tv_type == 1);
    CHILD_CHECK(boot_seen.rom_base == 0xB0000000u);
    CHILD_CHECK(boot_seen.after_rom_base == 0);
    CHILD_CHECK(boot_seen.memory_size == 0x800000u);
    CHILD_CHECK(boot_seen.entry_found);
    CHILD_CHECK(boot_seen.code_copied);

    CHILD_CHECK(get_function(0x80028400) == &func_80028400);
    CHILD_CHECK(vesk::section_addresses[0] == static_cast<int32_t>(0x80028400));
    // the front end's bytes lie in the copied MiB too, but it is not registered there
    CHILD_CHECK(vesk::try_get_function(0x80028400 + 0x44540) == nullptr);
    CHILD_CHECK(vesk::loaded_sections().size() == 1);
    CHILD_CHECK(fixture_calls == 1);
    CHILD_CHECK(bench.ctx.float_mode == 0);
    CHILD_CHECK(reinterpret_cast<uint8_t*>(bench.ctx.odd_float_base) ==
                reinterpret_cast<uint8_t*>(&bench.ctx) + 0x104);
    CHILD_CHECK(vesk::game_heap_stats().offset == 0x01000000u);
    CHILD_CHECK(vesk::save_type() == 3);
    CHILD_CHECK(vesk::save_type_uses_sram());
    CHILD_CHECK(vesk::game_status.load() == 1);
    CHILD_CHECK(vesk::rom_span().size() == make_rom().size());
    CHILD_CHECK(errors_seen().empty());
}

TEST_F(GameBoot, WritesGlobalsRegistersSectionZeroAndCallsEntry) {
    EXPECT_EXIT(run_child(scenario_WritesGlobalsRegistersSectionZeroAndCallsEntry), ExitedWithCode(0), "");
}

static void scenario_GameWithoutModGameIdLoadsNoModsAndHeapStartsAtModBase() {
    BootBench bench(true, "");
    add_mods_needing_newer_project(bench.dir.path());
    bench.scan_mods();
    vesk::request_game_start(game_id, "");
    CHILD_CHECK(bench.boot());
    CHILD_CHECK(errors_seen().empty());
    CHILD_CHECK(fixture_calls == 1);
    CHILD_CHECK(vesk::game_heap_stats().offset == 0x01000000u);
}

TEST_F(GameBoot, GameWithoutModGameIdLoadsNoModsAndHeapStartsAtModBase) {
    EXPECT_EXIT(run_child(scenario_GameWithoutModGameIdLoadsNoModsAndHeapStartsAtModBase), ExitedWithCode(0), "");
}

static void scenario_FailedModLoadShowsEachModAndAllowsANewStart() {
    BootBench bench(true);
    add_mods_needing_newer_project(bench.dir.path());
    bench.scan_mods();
    vesk::request_game_start(game_id, "");
    CHILD_CHECK(!bench.boot());
    CHILD_CHECK(vesk::game_status.load() == 0);
    CHILD_CHECK(!vesk::game_has_started());
    CHILD_CHECK(fixture_calls == 0);
    CHILD_CHECK(boot_seen.inits == 1);
    std::vector<std::string> errors = errors_seen();
    CHILD_CHECK(errors.size() == 1);
    std::fprintf(stderr, "BOX[%s]\n", errors[0].c_str());

    // The next attempt starts over: ROM, sections and globals again.
    vesk::st_u32(bench.memory.get(), vesk::boot_tv_type_addr, 0);
    vesk::reset_overlays();
    vesk::mods::set_mod_enabled("alpha_mod", false);
    vesk::mods::set_mod_enabled("beta_mod", false);
    vesk::request_game_start(game_id, "");
    CHILD_CHECK(bench.boot());
    CHILD_CHECK(boot_seen.inits == 2);
    CHILD_CHECK(boot_seen.tv_type == 1);
    CHILD_CHECK(boot_seen.entry_found);
    CHILD_CHECK(fixture_calls == 1);
    CHILD_CHECK(errors_seen().size() == 1);
}

TEST_F(GameBoot, FailedModLoadShowsEachModAndAllowsANewStart) {
    EXPECT_EXIT(run_child(scenario_FailedModLoadShowsEachModAndAllowsANewStart), ExitedWithCode(0),
                literal_regex("BOX[Error loading mods:\n\n"
                              "Alpha Mod: Mod requires a newer version of this project (99.0.0)\n"
                              "Beta Mod: Mod requires a newer version of this project (2.5.0-rc)\n]"));
}

static void scenario_ExitBeforeAnyStartBootsNothing() {
    BootBench bench(true);
    vesk::request_exit();
    CHILD_CHECK(vesk::game_status.load() == 2);
    CHILD_CHECK(vesk::game_has_started());
    CHILD_CHECK(bench.boot());
    CHILD_CHECK(vesk::rom_span().empty());
    CHILD_CHECK(boot_seen.inits == 0);
    CHILD_CHECK(vesk::ld_u32(bench.memory.get(), vesk::boot_tv_type_addr) == 0);
    // A start requested after the exit changes nothing for the thread.
    vesk::request_game_start(game_id, "");
    CHILD_CHECK(vesk::game_status.load() == 2);
    CHILD_CHECK(bench.boot());
    CHILD_CHECK(boot_seen.inits == 0);
}

TEST_F(GameBoot, ExitBeforeAnyStartBootsNothing) {
    EXPECT_EXIT(run_child(scenario_ExitBeforeAnyStartBootsNothing), ExitedWithCode(0), "");
}

static void scenario_ExitAfterStartRequestBeforeBootBootsNothing() {
    BootBench bench(true);
    vesk::request_game_start(game_id, "");
    vesk::request_exit();
    CHILD_CHECK(vesk::game_status.load() == 1);
    CHILD_CHECK(!vesk::selected_game_id());
    CHILD_CHECK(bench.boot());
    CHILD_CHECK(vesk::rom_span().empty());
    CHILD_CHECK(boot_seen.inits == 0);
    CHILD_CHECK(fixture_calls == 0);
}

TEST_F(GameBoot, ExitAfterStartRequestBeforeBootBootsNothing) {
    EXPECT_EXIT(run_child(scenario_ExitAfterStartRequestBeforeBootBootsNothing), ExitedWithCode(0), "");
}

static void scenario_UnreadableStoredRomReturnsToLauncher() {
    BootBench bench(false);
    // A copy that no longer matches is removed by the check.
    std::vector<uint8_t> bad = make_rom();
    bad[0x5000] ^= 1;
    CHILD_CHECK(vesk::write_binary_file(vesk::stored_rom_path(game_id), bad));
    vesk::request_game_start(game_id, "");
    CHILD_CHECK(!bench.boot());
    CHILD_CHECK(vesk::game_status.load() == 0);
    CHILD_CHECK(boot_seen.inits == 0);
    CHILD_CHECK(vesk::ld_u32(bench.memory.get(), vesk::boot_tv_type_addr) == 0);
    CHILD_CHECK(!fs::exists(vesk::stored_rom_path(game_id)));
    std::vector<std::string> errors = errors_seen();
    CHILD_CHECK(errors.size() == 1);
    CHILD_CHECK(errors[0] == "Error opening stored ROM! Please restart this program.");

    CHILD_CHECK(vesk::write_binary_file(vesk::stored_rom_path(game_id), make_rom()));
    vesk::request_game_start(game_id, "");
    CHILD_CHECK(bench.boot());
    CHILD_CHECK(fixture_calls == 1);
}

TEST_F(GameBoot, UnreadableStoredRomReturnsToLauncher) {
    EXPECT_EXIT(run_child(scenario_UnreadableStoredRomReturnsToLauncher), ExitedWithCode(0), "");
}

static void scenario_ExitDuringFailedAttemptEndsTheThread() {
    BootBench bench(true);
    add_mods_needing_newer_project(bench.dir.path());
    bench.scan_mods();
    vesk::request_game_start(game_id, "");
    vesk::exit_requested.store(true);
    CHILD_CHECK(bench.boot());
    CHILD_CHECK(fixture_calls == 0);
}

TEST_F(GameBoot, ExitDuringFailedAttemptEndsTheThread) {
    // The exit comes while status is 1, so only the failed attempt can see it.
    EXPECT_EXIT(run_child(scenario_ExitDuringFailedAttemptEndsTheThread), ExitedWithCode(0), "");
}
