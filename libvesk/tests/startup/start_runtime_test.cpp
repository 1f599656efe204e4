#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "startup_world.h"
#include "vesk/cartridge.h"
#include "vesk/config/config.h"
#include "nuvoline/error.h"
#include "nuvoline/messages.h"
#include "nuvoline/threads.h"
#include "nuvoline/ultra.h"
#include "vesk/mods/installer_copies.h"
#include "vesk/mods/interface.h"
#include "vesk/mods/registry.h"

using namespace startup_test;
using ::testing::ExitedWithCode;

namespace {

class StartRuntime : public ChildTest {};

std::thread::id g_main_thread;
std::chrono::steady_clock::time_point g_deadline;

// What the pump saw on its first pass, before any exit request.
struct FirstPass {
    bool seen = false;
    int32_t status = -1;
    std::string selected;
    std::string mode;
};
FirstPass g_first_pass;

void note_first_pass() {
    if (g_first_pass.seen) {
        return;
    }
    g_first_pass.seen = true;
    g_first_pass.status = vesk::game_status.load();
    std::optional<std::string> id = vesk::selected_game_id();
    g_first_pass.selected = id ? *id : "none";
    g_first_pass.mode = vesk::current_game_mode();
}

void pump_and_exit(uintptr_t data) {
    recorded.pump_data = data;
    ++recorded.pumps;
    note_first_pass();
    vesk::request_exit();
}

// Waits for the boot to pass on_init (bounded), then asks to end.
void pump_until_booted(uintptr_t data) {
    recorded.pump_data = data;
    ++recorded.pumps;
    note_first_pass();
    if (boot_seen.inits.load() > 0 || std::chrono::steady_clock::now() > g_deadline) {
        vesk::request_exit();
    }
}

uintptr_t open_gfx() { return 0x5151; }

vesk::WindowHandle open_window(uintptr_t data) {
    recorded.window_data = data;
    ++recorded.window_opens;
    recorded.window_on_main = std::this_thread::get_id() == g_main_thread;
    recorded.mods_folder_at_window = fs::exists(vesk::app_data_dir() / "mods");
    return vesk::WindowHandle{reinterpret_cast<void*>(0xABC0), 42};
}

std::vector<char*> make_argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// The address-space size now, from /proc/self/status, in bytes.
uint64_t address_space_in_use() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmSize:") {
            uint64_t kib = 0;
            in >> kib;
            return kib * 1024;
        }
        in.ignore(4096, '\n');
    }
    return 0;
}

} // namespace

static void scenario_ExitBeforeAnyStartEndsCleanlyAndJoinsEveryThread() {
    vesk::test::ScratchDir dir;
    set_up_world(dir, true);
    g_main_thread = std::this_thread::get_id();
    vesk::RuntimeStartupInfo info = fake_startup_info();
    info.gfx_callbacks = {open_gfx, open_window, pump_and_exit};
    std::vector<std::string> args = {"vdvesk"};
    std::vector<char*> argv = make_argv(args);
    info.argc = 1;
    info.argv = argv.data();

    int status = vesk::start_runtime(info);
    CHILD_CHECK(status == 0);
    CHILD_CHECK(thread_count_comes_to(threads_at_start()));
    CHILD_CHECK(recorded.pumps == 1);
    CHILD_CHECK(recorded.pump_data == 0x5151);
    CHILD_CHECK(g_first_pass.status == 0);
    CHILD_CHECK(vesk::game_status.load() == 2);
    CHILD_CHECK(boot_seen.inits == 0);
    CHILD_CHECK(fixture_calls == 0);
    CHILD_CHECK(vesk::rom_span().empty());
    CHILD_CHECK(vesk::game_rom_present(game_id));
    CHILD_CHECK(vesk::project_version().to_string() == "1.0.0");
    // The window opened on this thread before the user folders existed.
    CHILD_CHECK(recorded.window_opens == 1);
    CHILD_CHECK(recorded.window_data == 0x5151);
    CHILD_CHECK(recorded.window_on_main);
    CHILD_CHECK(!recorded.mods_folder_at_window);
    CHILD_CHECK(recorded.context_window == reinterpret_cast<void*>(0xABC0));
    CHILD_CHECK(fs::is_directory(dir / "mods"));
    CHILD_CHECK(fs::is_directory(dir / "mod_config"));
    CHILD_CHECK(recorded.contexts == 1);
    CHILD_CHECK(recorded.tear_downs == 1);
    CHILD_CHECK(errors_seen().empty());
}

TEST_F(StartRuntime, ExitBeforeAnyStartEndsCleanlyAndJoinsEveryThread) {
    EXPECT_EXIT(run_child(scenario_ExitBeforeAnyStartEndsCleanlyAndJoinsEveryThread), ExitedWithCode(0), "");
}

static void scenario_GivenWindowIsUsedAndNoneIsOpened() {
    vesk::test::ScratchDir dir;
    set_up_world(dir, false);
    vesk::RuntimeStartupInfo info = fake_startup_info();
    info.window_handle = vesk::WindowHandle{reinterpret_cast<void*>(0x1234), 7};
    info.gfx_callbacks = {nullptr, open_window, pump_and_exit};
    CHILD_CHECK(vesk::start_runtime(info) == 0);
    CHILD_CHECK(recorded.window_opens == 0);
    CHILD_CHECK(recorded.pump_data == 0);
    CHILD_CHECK(recorded.context_window == reinterpret_cast<void*>(0x1234));
    CHILD_CHECK(!vesk::game_rom_present(game_id));
    CHILD_CHECK(thread_count_comes_to(threads_at_start()));
}

TEST_F(StartRuntime, GivenWindowIsUsedAndNoneIsOpened) {
    EXPECT_EXIT(run_child(scenario_GivenWindowIsUsedAndNoneIsOpened), ExitedWithCode(0), "");
}

static void scenario_CommandLineBootsTheGameAndTheStopJoinsEveryThread() {
    vesk::test::ScratchDir dir;
    set_up_world(dir, true);
    g_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    vesk::RuntimeStartupInfo info = fake_startup_info();
    info.gfx_callbacks = {nullptr, nullptr, pump_until_booted};
    std::vector<std::string> args = {"vdvesk", "--game", "vd"};
    std::vector<char*> argv = make_argv(args);
    info.argc = 3;
    info.argv = argv.data();

    CHILD_CHECK(vesk::start_runtime(info) == 0);
    // The start was requested before the main loop's first pass.
    CHILD_CHECK(g_first_pass.status == 1);
    CHILD_CHECK(g_first_pass.selected == game_id);
    CHILD_CHECK(g_first_pass.mode.empty());
    CHILD_CHECK(boot_seen.inits == 1);
    CHILD_CHECK(boot_seen.tv_type == 1);
    CHILD_CHECK(boot_seen.entry_found);
    CHILD_CHECK(boot_seen.code_copied);
    CHILD_CHECK(fixture_calls == 1);
    CHILD_CHECK(vesk::save_type() == 3);
    CHILD_CHECK(recorded.tear_downs == 1);
    CHILD_CHECK(thread_count_comes_to(threads_at_start()));
    CHILD_CHECK(errors_seen().empty());
}

TEST_F(StartRuntime, CommandLineBootsTheGameAndTheStopJoinsEveryThread) {
    EXPECT_EXIT(run_child(scenario_CommandLineBootsTheGameAndTheStopJoinsEveryThread), ExitedWithCode(0), "");
}

namespace {

// A game of two console threads: one blocked on a queue, one that keeps the
// processor and writes console memory on every pass.
constexpr uint32_t waiter_vram = 0x80500000u, spinner_vram = 0x80500010u;
constexpr uint32_t waiter_thread = 0x80200000u, spinner_thread = 0x80200100u;
constexpr uint32_t never_queue = 0x80300000u, empty_queue = 0x80300100u, spin_counter = 0x80400000u;
std::atomic<int> g_spins{0};

void make_queue(uint8_t* rdram, uint32_t q, uint32_t ring) {
    for (uint32_t off = 0; off < 24; off += 4) {
        vesk::st_u32(rdram, q + off, 0);
    }
    vesk::st_u32(rdram, q + nuvoline::mq_off::msg_count, 1);
    vesk::st_u32(rdram, q + nuvoline::mq_off::msg, ring);
}

void spinner_main(uint8_t* rdram, CpuContext*) {
    for (;;) {
        nuvoline::recv_mesg(rdram, empty_queue, 0, 0);
        vesk::st_u32(rdram, spin_counter, vesk::ld_u32(rdram, spin_counter) + 1);
        ++g_spins;
    }
}

void waiter_main(uint8_t* rdram, CpuContext*) {
    nuvoline::create_game_thread(rdram, spinner_thread, 2, spinner_vram, 0, 0x805F0000u, 10);
    nuvoline::start_game_thread(rdram, spinner_thread);
    nuvoline::recv_mesg(rdram, never_queue, 0, 1);
}

void start_two_threads(uint8_t* rdram, CpuContext*) {
    make_queue(rdram, never_queue, 0x80310000u);
    make_queue(rdram, empty_queue, 0x80310100u);
    vesk::add_function_address(waiter_vram, waiter_main);
    vesk::add_function_address(spinner_vram, spinner_main);
    nuvoline::create_game_thread(rdram, waiter_thread, 1, waiter_vram, 0, 0x80600000u, 20);
    nuvoline::start_game_thread(rdram, waiter_thread);
}

void pump_until_spinning(uintptr_t) {
    if (g_spins.load() > 100 || std::chrono::steady_clock::now() > g_deadline) {
        vesk::request_exit();
    }
}

void scenario_exit_while_the_game_runs() {
    vesk::test::ScratchDir dir;
    std::vector<uint8_t> rom = make_rom();
    vesk::set_app_data_dir(dir.path());
    vesk::set_section_tables(fixture_sections, fixture_section_count, fixture_section_slot_count);
    CHILD_CHECK(vesk::write_binary_file(vesk::stored_rom_path(game_id), rom));
    vesk::GameEntry entry = make_entry(rom);
    entry.entry_function = start_two_threads;
    vesk::register_game(entry);
    g_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);

    vesk::RuntimeStartupInfo info = fake_startup_info();
    info.gfx_callbacks = {nullptr, nullptr, pump_until_spinning};
    std::vector<std::string> args = {"vdvesk", "--game", "vd"};
    std::vector<char*> argv = make_argv(args);
    info.argc = 3;
    info.argv = argv.data();

    CHILD_CHECK(vesk::start_runtime(info) == 0);
    CHILD_CHECK(g_spins.load() > 100);
    CHILD_CHECK(nuvoline::game_thread_count() == 0);
    CHILD_CHECK(thread_count_comes_to(threads_at_start()));
    CHILD_CHECK(errors_seen().empty());
}

} // namespace

TEST_F(StartRuntime, ExitWhileTheGameRunsStopsEveryGameThreadFirst) {
    EXPECT_EXIT(run_child(scenario_exit_while_the_game_runs), ExitedWithCode(0), "");
}

namespace {

// Ends the process with start_runtime's status.
[[noreturn]] void start_without_room_for_memory() {
    vesk::test::ScratchDir dir;
    set_up_world(dir, false);
    // Room for the process as it is, not for the console's 4 GiB reservation.
    uint64_t limit = address_space_in_use() + (1ull << 30);
    rlimit rl{limit, limit};
    CHILD_CHECK(::setrlimit(RLIMIT_AS, &rl) == 0);
    vesk::RuntimeStartupInfo info = fake_startup_info();
    info.gfx_callbacks = {nullptr, nullptr, pump_and_exit};
    int status = vesk::start_runtime(info);
    CHILD_CHECK(recorded.pumps == 0);
    CHILD_CHECK(recorded.contexts == 0);
    CHILD_CHECK(errors_seen().size() == 1 && errors_seen()[0] == "Failed to allocate memory!");
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace

TEST_F(StartRuntime, MemoryThatCannotBeReservedEndsWithFailureStatus) {
    EXPECT_EXIT(start_without_room_for_memory(), ExitedWithCode(1), "Failed to allocate memory!");
}

namespace {

class UnusableContext : public FakeContext {
public:
    bool is_usable() override { return false; }
    nuvoline::renderer::SetupStatus setup_status() override {
        return nuvoline::renderer::SetupStatus::NoCompatibleDevice;
    }
};

std::unique_ptr<nuvoline::renderer::RendererContext> unusable_context(uint8_t*, vesk::WindowHandle, bool) {
    return std::make_unique<UnusableContext>();
}

void pump_forever(uintptr_t) {
    // The failed renderer ends the process; this bound only keeps a broken
    // build from hanging the suite.
    if (std::chrono::steady_clock::now() > g_deadline) {
        vesk::request_exit();
    }
}

void scenario_renderer_that_cannot_start() {
    vesk::test::ScratchDir dir;
    set_up_world(dir, false);
    g_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    vesk::RuntimeStartupInfo info = fake_startup_info();
    info.renderer_callbacks.create_render_context = unusable_context;
    info.gfx_callbacks = {nullptr, nullptr, pump_forever};
    (void)vesk::start_runtime(info);
    std::fprintf(stderr, "start_runtime returned\n");
    std::_Exit(0);
}

} // namespace

TEST_F(StartRuntime, RendererThatCannotStartEndsWithFailureStatus) {
    EXPECT_EXIT(scenario_renderer_that_cannot_start(), ExitedWithCode(1), "An error has been encountered on startup: ");
}

namespace {

// A layout of the application folder that start-up cannot use, and what the
// user is told about it.
struct FolderLayout {
    const char* name;
    void (*make)(const fs::path& app); // app: the application folder
    const char* folder;                // the folder named, relative to app
    const char* problem;
    bool needs_file_modes;             // a read-only folder is writable to root
};

const FolderLayout folder_layouts[] = {
    {"mods is a file", [](const fs::path& app) { write_file(app / "mods", "my notes"); }, "mods",
     "a file is in its place", false},
    {"mod_config is a file", [](const fs::path& app) { write_file(app / "mod_config", "my notes"); }, "mod_config",
     "a file is in its place", false},
    {"mods is a dangling link", [](const fs::path& app) { fs::create_symlink(app / "gone", app / "mods"); }, "mods",
     "it is a link to something that is not there", false},
    {"mod_config is a dangling link",
     [](const fs::path& app) { fs::create_symlink(app / "gone", app / "mod_config"); }, "mod_config",
     "it is a link to something that is not there", false},
    {"mods is a link to a link to itself",
     [](const fs::path& app) {
         fs::create_symlink(app / "gone", app / "gone");
         fs::create_symlink(app / "gone", app / "mods");
     },
     "mods", "it is a link loop", false},
    {"the application folder is a file",
     [](const fs::path& app) {
         fs::remove_all(app);
         write_file(app, "my notes");
     },
     "", "a file is in its place", false},
    {"the application folder is read-only",
     [](const fs::path& app) { fs::permissions(app, fs::perms::owner_read | fs::perms::owner_exec); }, "",
     "it cannot be written to", true},
};

// Runs start-up on the layout; ends the child with start_runtime's status.
[[noreturn]] void start_on_layout(const FolderLayout& layout) {
    int status;
    {
        vesk::test::ScratchDir dir;
        set_up_world(dir, false);
        const fs::path app = dir / "app";
        fs::create_directories(app);
        vesk::set_app_data_dir(app);
        layout.make(app);
        vesk::RuntimeStartupInfo info = fake_startup_info();
        info.gfx_callbacks = {nullptr, nullptr, pump_and_exit};
        status = vesk::start_runtime(info);
        // One message, naming the folder; nothing started, nothing of the
        // user's moved.
        const fs::path named = *layout.folder ? app / layout.folder : app;
        const std::vector<std::string> errors = errors_seen();
        CHILD_CHECK(errors.size() == 1);
        CHILD_CHECK(errors[0].find("The folder " + named.string() + " cannot be used: " + layout.problem) !=
                    std::string::npos);
        CHILD_CHECK(recorded.pumps == 0 && recorded.contexts == 0);
        if (fs::is_regular_file(fs::symlink_status(named))) {
            CHILD_CHECK(vesk::test::read_text(named) == "my notes");
        }
        CHILD_CHECK(!fs::is_symlink(named) || fs::read_symlink(named) == app / "gone");
        fs::permissions(app, fs::perms::owner_all, fs::perm_options::add);
    }
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace

TEST_F(StartRuntime, UnusableUserFoldersAreNamedAndEndWithFailureStatus) {
    for (const FolderLayout& layout : folder_layouts) {
        SCOPED_TRACE(layout.name);
        if (layout.needs_file_modes && ::geteuid() == 0) {
            continue; // root writes into read-only folders
        }
        const std::string said = std::string(layout.folder) + " cannot be used: " + layout.problem;
        EXPECT_EXIT(start_on_layout(layout), ExitedWithCode(1), literal_regex(said));
    }
}

namespace {

// A console thread that keeps writing a rising counter to save memory by DMA
// until the stop ends it; the host keeps the last value that reached save
// memory, since console memory is gone after the stop.
constexpr uint32_t saver_vram = 0x80500020u, saver_thread = 0x80200200u, saver_word = 0x80400100u;
std::atomic<uint32_t> g_last_saved{0};

// The game's write of a word to the start of save memory.
void save_word(uint8_t* rdram, uint32_t value) {
    vesk::st_u32(rdram, saver_word, value);
    do_dma(rdram, 0, saver_word, vesk::pi_save_base, 4, 1);
}

void saver_main(uint8_t* rdram, CpuContext*) {
    for (uint32_t value = 1;; ++value) {
        nuvoline::recv_mesg(rdram, empty_queue, 0, 0);
        save_word(rdram, value);
        g_last_saved.store(value);
    }
}

// Starts the console thread that runs `main`.
void start_saving_thread(uint8_t* rdram, TranslatedFunction main) {
    make_queue(rdram, empty_queue, 0x80310100u);
    vesk::add_function_address(saver_vram, main);
    nuvoline::create_game_thread(rdram, saver_thread, 1, saver_vram, 0, 0x80600000u, 20);
    nuvoline::start_game_thread(rdram, saver_thread);
}

void start_saver(uint8_t* rdram, CpuContext*) { start_saving_thread(rdram, saver_main); }

// The world with the game registered to start with `entry`, its ROM stored.
void set_up_saving_game(const vesk::test::ScratchDir& dir, TranslatedFunction entry_function) {
    std::vector<uint8_t> rom = make_rom();
    vesk::set_app_data_dir(dir.path());
    vesk::set_section_tables(fixture_sections, fixture_section_count, fixture_section_slot_count);
    CHILD_CHECK(vesk::write_binary_file(vesk::stored_rom_path(game_id), rom));
    vesk::GameEntry entry = make_entry(rom);
    entry.entry_function = entry_function;
    vesk::register_game(entry);
}

// The save file's bytes.
std::vector<uint8_t> save_file_bytes() {
    std::ifstream in(vesk::app_data_dir() / "saves" / (std::string(game_id) + ".bin"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Save memory holds console words as the console stores them: big-endian.
uint32_t first_word(const std::vector<uint8_t>& file) {
    return file.size() < 4 ? 0 : (uint32_t{file[0]} << 24) | (uint32_t{file[1]} << 16) | (uint32_t{file[2]} << 8) | file[3];
}

void pump_until_saving(uintptr_t) {
    if (g_last_saved.load() > 1000 || std::chrono::steady_clock::now() > g_deadline) {
        vesk::request_exit();
    }
}

// The runtime started on the saver, as "--game vd" asks, with the pump; what
// start_runtime returns.
int run_the_saver(const vesk::test::ScratchDir& dir, void (*pump)(uintptr_t)) {
    set_up_saving_game(dir, start_saver);
    g_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);

    vesk::RuntimeStartupInfo info = fake_startup_info();
    info.gfx_callbacks = {nullptr, nullptr, pump};
    std::vector<std::string> args = {"vdvesk", "--game", "vd"};
    std::vector<char*> argv = make_argv(args);
    info.argc = 3;
    info.argv = argv.data();
    return vesk::start_runtime(info);
}

// The saver's word as the file holds it; false when the file is not whole.
bool saved_word(uint32_t& word) {
    const std::vector<uint8_t> file = save_file_bytes();
    if (file.size() != vesk::save_size_for_type(3)) {
        return false;
    }
    word = first_word(file);
    return true;
}

void scenario_exit_while_the_game_saves() {
    vesk::test::ScratchDir dir;
    CHILD_CHECK(run_the_saver(dir, pump_until_saving) == 0);
    uint32_t last = g_last_saved.load();
    CHILD_CHECK(last > 1000);
    uint32_t stored = 0;
    CHILD_CHECK(saved_word(stored));
    if (stored != last) {
        std::fprintf(stderr, "the file holds %u, the last write was %u\n", stored, last);
    }
    CHILD_CHECK(stored == last);
    CHILD_CHECK(!fs::exists(dir / "saves" / (std::string(game_id) + ".bin.temp")));
}

} // namespace

TEST_F(StartRuntime, SaveMemoryWrittenUntilTheStopReachesTheFile) {
    EXPECT_EXIT(run_child(scenario_exit_while_the_game_saves), ExitedWithCode(0), "");
}

namespace {

// Where the end comes from: a place that cannot go back to where it was (a
// lost display's handler), on the main loop's thread inside its pump, or on
// another thread while the main loop goes on or is held for good (its own
// request on the lost display waits for the thread that met the loss).
enum class EndFrom { ThePump, AnotherThread, AnotherThreadLoopHeld };
EndFrom g_end_from = EndFrom::ThePump;

// The port's work after the stop: by then the stop has written the saves.
void check_saves_after_stop() {
    uint32_t stored = 0;
    const uint32_t last = g_last_saved.load();
    if (!saved_word(stored) || stored != last || last == 0) {
        std::fprintf(stderr, "the save file holds %u, the last write was %u\n", stored, last);
        std::fflush(stderr);
        std::_Exit(3);
    }
    std::fprintf(stderr, "the work after the stop found the saves written\n");
}

void pump_then_end_now(uintptr_t) {
    static bool asked = false;
    if (asked || (g_last_saved.load() <= 1000 && std::chrono::steady_clock::now() < g_deadline)) {
        return;
    }
    asked = true;
    if (g_end_from == EndFrom::ThePump) {
        vesk::end_runtime_now(1);
    }
    std::thread([] { vesk::end_runtime_now(1); }).detach();
    while (g_end_from == EndFrom::AnotherThreadLoopHeld) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

void scenario_end_now_while_the_game_saves() {
    vesk::test::ScratchDir dir;
    vesk::set_work_after_stop(check_saves_after_stop);
    const int status = run_the_saver(dir, pump_then_end_now);
    // Only where the main loop came to the stop itself: the port's work, then its end.
    CHILD_CHECK(g_end_from == EndFrom::AnotherThread);
    CHILD_CHECK(status == 1);
    check_saves_after_stop();
    std::fflush(stderr);
    std::_Exit(status);
}

// A console thread that writes the value the host asks for to save memory by
// DMA, once asked.
std::atomic<bool> g_late_saver_running{false};
std::atomic<uint32_t> g_late_asked{0}, g_late_saved{0};
constexpr uint32_t late_value = 0x5A17E5AFu;
constexpr const char* late_mode = "the mode chosen last";

void late_saver_main(uint8_t* rdram, CpuContext*) {
    g_late_saver_running.store(true);
    for (;;) {
        nuvoline::recv_mesg(rdram, empty_queue, 0, 0);
        const uint32_t asked = g_late_asked.load();
        if (asked != 0 && g_late_saved.load() != asked) {
            save_word(rdram, asked);
            g_late_saved.store(asked);
        }
    }
}

void start_late_saver(uint8_t* rdram, CpuContext*) { start_saving_thread(rdram, late_saver_main); }

// Bounded waits: each comes at once or never.
template <class Done> bool wait_until(Done done) {
    while (!done()) {
        if (std::chrono::steady_clock::now() > g_deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Asks to end once the game runs; then, with the save writer ended after its
// last pass, the game writes save memory and a game mode is chosen, as
// happens in the last moment before a stop: only the stop saves them.
void pump_then_save_late(uintptr_t) {
    if (!g_late_saver_running.load()) {
        if (std::chrono::steady_clock::now() > g_deadline) {
            vesk::request_exit();
        }
        return;
    }
    vesk::request_exit();
    CHILD_CHECK(wait_until([] { return !vesk::save_writer_running(); }));
    g_late_asked.store(late_value);
    CHILD_CHECK(wait_until([] { return g_late_saved.load() == late_value; }));
    std::lock_guard lock(vesk::mods::registry_lock());
    vesk::mods::registry().set_latest_game_mode(late_mode);
}

// What the stop has written by the time the renderer's tear-down begins,
// and never comes back: a watchdog would end the program then.
void check_saves_at_hung_tear_down() {
    const uint32_t stored = first_word(save_file_bytes());
    const std::string list = vesk::test::read_text(vesk::app_data_dir() / "mods.json");
    std::fprintf(stderr, "save file holds %08X; the mod list %s the last game mode\n", stored,
                 list.find(late_mode) != std::string::npos ? "holds" : "lacks");
    std::fflush(stderr);
    std::_Exit(stored == late_value && list.find(late_mode) != std::string::npos ? 0 : 3);
}

class HungContext : public FakeContext {
public:
    void tear_down() override {
        ++recorded.tear_downs;
        check_saves_at_hung_tear_down();
    }
};

std::unique_ptr<nuvoline::renderer::RendererContext> hung_context(uint8_t*, vesk::WindowHandle, bool) {
    ++recorded.contexts;
    return std::make_unique<HungContext>();
}

void scenario_stop_with_a_hung_renderer() {
    vesk::test::ScratchDir dir;
    set_up_saving_game(dir, start_late_saver);
    // The mod list is written by the stop or not at all.
    {
        std::lock_guard lock(vesk::mods::registry_lock());
        vesk::mods::registry().set_save_delay(std::chrono::hours(1));
    }
    g_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);

    vesk::RuntimeStartupInfo info = fake_startup_info();
    info.renderer_callbacks.create_render_context = hung_context;
    info.gfx_callbacks = {nullptr, nullptr, pump_then_save_late};
    std::vector<std::string> args = {"vdvesk", "--game", "vd"};
    std::vector<char*> argv = make_argv(args);
    info.argc = 3;
    info.argv = argv.data();
    (void)vesk::start_runtime(info);
    std::fprintf(stderr, "the stop ended without the renderer's tear-down\n");
    std::_Exit(4);
}

} // namespace

// Wherever the end now comes from, the stop runs once and writes the saves,
// the port's work after it runs, and the process ends with the status asked for.
TEST_F(StartRuntime, AnEndFromWhereNothingGoesBackStopsInOrderWhereverTheMainLoopIs) {
    for (const EndFrom from : {EndFrom::ThePump, EndFrom::AnotherThread, EndFrom::AnotherThreadLoopHeld}) {
        SCOPED_TRACE(int(from));
        g_end_from = from;
        EXPECT_EXIT(run_child(scenario_end_now_while_the_game_saves), ExitedWithCode(1),
                    "the work after the stop found the saves written\n$");
    }
}

TEST_F(StartRuntime, AStopWhoseRendererNeverEndsHasWrittenTheSavesBeforeItWaitsForIt) {
    // The renderer's tear-down never comes back (a thread stuck on a lost
    // display, builds on a busy machine): the game's save memory written
    // after the save writer's last pass and the mod list's last change are
    // on disk before the stop waits for it.
    EXPECT_EXIT(run_child(scenario_stop_with_a_hung_renderer), ExitedWithCode(0),
                "save file holds 5A17E5AF; the mod list holds the last game mode");
}

namespace {

// Checked as the process ends: the file in the save folder's place is as the
// user left it.
void check_saves_file_kept() {
    const bool kept = vesk::test::read_text(vesk::app_data_dir() / "saves") == "my notes";
    std::error_code ec;
    fs::remove_all(vesk::app_data_dir(), ec);
    if (!kept) {
        std::fprintf(stderr, "the file in the save folder's place changed\n");
        std::fflush(stderr);
        std::_Exit(3);
    }
}

// The game is asked to start; its boot finds a file where the save folder
// goes, says so, and ends the program.
void scenario_saves_is_a_file() {
    vesk::test::ScratchDir dir;
    set_up_world(dir, true);
    write_file(dir / "saves", "my notes");
    std::at_quick_exit(check_saves_file_kept);
    g_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    vesk::RuntimeStartupInfo info = fake_startup_info();
    info.gfx_callbacks = {nullptr, nullptr, pump_forever};
    std::vector<std::string> args = {"vdvesk", "--game", "vd"};
    std::vector<char*> argv = make_argv(args);
    info.argc = 3;
    info.argv = argv.data();
    (void)vesk::start_runtime(info);
    std::fprintf(stderr, "start_runtime returned\n");
}

} // namespace

TEST_F(StartRuntime, ASaveFolderThatIsAFileIsNamedAndEndsWithFailureStatus) {
    EXPECT_EXIT(run_child(scenario_saves_is_a_file), ExitedWithCode(1),
                "The save folder .*/saves cannot be used: a file is in its place");
}

namespace {

size_t g_errors_at_first_pump = SIZE_MAX;

void pump_counting_errors_and_exit(uintptr_t) {
    if (g_errors_at_first_pump == SIZE_MAX) {
        g_errors_at_first_pump = errors_seen().size();
    }
    vesk::request_exit();
}

// The port keeps what start-up says before it has a box; loading a damaged
// settings file says so; the runtime then shows it once the window is there.
void scenario_damaged_settings_at_start() {
    vesk::test::ScratchDir dir;
    set_up_world(dir, false);
    nuvoline::hold_error_messages();
    write_file(dir / "graphics.json", R"({"res_option": "Orig)");
    write_file(dir / "graphics.json.bak", R"({"res_option": "Auto"})");
    vesk::config::Config graphics("Graphics", "graphics", true);
    graphics.define_string_option("res_option", "Resolution", "", "Default");
    CHILD_CHECK(graphics.read_from_disk());
    CHILD_CHECK(std::get<std::string>(graphics.current_value("res_option")) == "Auto");
    CHILD_CHECK(errors_seen().empty());

    vesk::RuntimeStartupInfo info = fake_startup_info();
    info.gfx_callbacks = {nullptr, nullptr, pump_counting_errors_and_exit};
    CHILD_CHECK(vesk::start_runtime(info) == 0);
    const std::vector<std::string> errors = errors_seen();
    CHILD_CHECK(errors.size() == 1);
    CHILD_CHECK(g_errors_at_first_pump == 1);
    const std::string said = errors.empty() ? "" : errors[0];
    CHILD_CHECK(said.find((dir / "graphics.json").string() + " could not be read") != std::string::npos);
    CHILD_CHECK(said.find("graphics.json.bak (one save older) was loaded") != std::string::npos);
    // The damaged file is kept aside; the good backup stays for the next write.
    CHILD_CHECK(vesk::test::read_text(dir / "graphics.json.broken") == R"({"res_option": "Orig)");
    CHILD_CHECK(graphics.commit_and_write());
    CHILD_CHECK(vesk::test::read_text(dir / "graphics.json.bak") == R"({"res_option": "Auto"})");
}

} // namespace

TEST_F(StartRuntime, SettingsMessagesFromBeforeTheWindowAreShownOnceItIsUp) {
    EXPECT_EXIT(run_child(scenario_damaged_settings_at_start), ExitedWithCode(0), "");
}

namespace {

// A mod whose manifest holds a number no double can hold: the start-up scan
// names it and the program goes on.
void scenario_manifest_numbers_out_of_range() {
    vesk::test::ScratchDir dir;
    set_up_world(dir, false);
    write_file(dir / "mods" / "huge_id" / "mod.json", R"({"game_id":"vd","id":1e400})");
    vesk::RuntimeStartupInfo info = fake_startup_info();
    info.gfx_callbacks = {nullptr, nullptr, pump_counting_errors_and_exit};
    CHILD_CHECK(vesk::start_runtime(info) == 0);
    const std::vector<vesk::mods::ModOpenFailure> failures = vesk::mods::last_scan_failures();
    CHILD_CHECK(failures.size() == 1);
    CHILD_CHECK(!failures.empty() && failures[0].status == vesk::mods::ModOpenStatus::ManifestUnparsable);
    CHILD_CHECK(!failures.empty() &&
                failures[0].detail == "at line 1, column 22: number overflow parsing '1e400'");
}

} // namespace

TEST_F(StartRuntime, AManifestNumberOutOfRangeIsAnOpenFailureNotTheEnd) {
    EXPECT_EXIT(run_child(scenario_manifest_numbers_out_of_range), ExitedWithCode(0), "");
}

namespace {

// The program ended between the installer's two renames of a folder mod the
// user agreed to replace, written down in its record: the start puts the
// folder mod back before its scan, which opens it, and says what happened
// once the window is up. The same names with nothing written down are the
// user's: kept as they are, named in the Mods tab, and nothing is told.
void write_alpha(const fs::path& dir) {
    write_file(dir / "mods" / "alpha.vkm.old" / "mod.json",
               R"({"game_id":"vd","id":"alpha","display_name":"Alpha","version":"1.0.0","authors":["A"],)"
               R"("minimum_vesk_version":"0.0.0"})");
    write_file(dir / "mods" / "alpha.vkm.new", "the staged package");
}

void scenario_an_install_the_program_ended_during() {
    vesk::test::ScratchDir dir;
    set_up_world(dir, false);
    write_alpha(dir.path());
    // Marked as the installer marks what it moves.
    vesk::mods::RecordedInstall install{
        0,
        vesk::mods::InstallPhase::Committing,
        {{"alpha.vkm", vesk::mods::HadBefore::Folder, false, vesk::mods::mark_of(dir / "mods" / "alpha.vkm.new"),
          vesk::mods::mark_of(dir / "mods" / "alpha.vkm.old"), 1, {}, {}, {}, {}}},
        {}};
    CHILD_CHECK(vesk::mods::record_install(dir / "mods", install).empty());
    vesk::RuntimeStartupInfo info = fake_startup_info();
    info.gfx_callbacks = {nullptr, nullptr, pump_counting_errors_and_exit};
    CHILD_CHECK(vesk::start_runtime(info) == 0);
    CHILD_CHECK(fs::is_regular_file(dir / "mods" / "alpha.vkm" / "mod.json"));
    CHILD_CHECK(!fs::exists(dir / "mods" / "alpha.vkm.old"));
    CHILD_CHECK(!fs::exists(dir / "mods" / "alpha.vkm.new"));
    CHILD_CHECK(!fs::exists(vesk::mods::install_record_file(dir / "mods")));
    CHILD_CHECK(vesk::mods::mod_summary("alpha").has_value());
    CHILD_CHECK(vesk::mods::last_scan_failures().empty());
    const std::vector<std::string> errors = errors_seen();
    CHILD_CHECK(errors.size() == 1 && g_errors_at_first_pump == 1);
    CHILD_CHECK(!errors.empty() && errors[0] == "The program ended while alpha.vkm was being replaced: the alpha.vkm "
                                                "installed before was put back. Install the new one again.");
}

void scenario_the_same_names_written_down_by_nobody() {
    vesk::test::ScratchDir dir;
    set_up_world(dir, false);
    write_alpha(dir.path());
    vesk::RuntimeStartupInfo info = fake_startup_info();
    info.gfx_callbacks = {nullptr, nullptr, pump_counting_errors_and_exit};
    CHILD_CHECK(vesk::start_runtime(info) == 0);
    CHILD_CHECK(!fs::exists(dir / "mods" / "alpha.vkm"));
    CHILD_CHECK(vesk::test::read_text(dir / "mods" / "alpha.vkm.old" / "mod.json").find("\"alpha\"") !=
                std::string::npos);
    CHILD_CHECK(vesk::test::read_text(dir / "mods" / "alpha.vkm.new") == "the staged package");
    CHILD_CHECK(!vesk::mods::mod_summary("alpha").has_value());
    std::vector<std::string> named;
    for (const vesk::mods::ModOpenFailure& failure : vesk::mods::last_scan_failures()) {
        CHILD_CHECK(failure.status == vesk::mods::ModOpenStatus::NamedAsInstallerCopy);
        named.push_back(failure.path.filename().string());
    }
    CHILD_CHECK((named == std::vector<std::string>{"alpha.vkm.new", "alpha.vkm.old"}));
    CHILD_CHECK(errors_seen().empty());
}

// Fifty mods staged, the program ended with the question open: the start
// removes every staged copy and tells it all in one message, each mod once;
// what the window cannot hold is written in a file in the data folder, which
// the message names.
void scenario_many_staged_mods_told_in_one_message() {
    vesk::test::ScratchDir dir;
    set_up_world(dir, false);
    uint64_t id = 0;
    std::vector<fs::path> names;
    for (int i = 0; i < 50; i++) names.push_back("m" + std::to_string(100 + i) + ".vkm");
    CHILD_CHECK(vesk::mods::record_staging(dir / "mods", id, names).empty());
    for (const fs::path& name : names) write_file(dir / "mods" / (name.string() + ".new"), "staged");
    CHILD_CHECK(vesk::mods::mark_staged(dir / "mods", id, names).empty());
    vesk::RuntimeStartupInfo info = fake_startup_info();
    info.gfx_callbacks = {nullptr, nullptr, pump_counting_errors_and_exit};
    CHILD_CHECK(vesk::start_runtime(info) == 0);
    for (const fs::path& name : names) CHILD_CHECK(!fs::exists(dir / "mods" / (name.string() + ".new")));
    const std::vector<std::string> errors = errors_seen();
    CHILD_CHECK(errors.size() == 1 && g_errors_at_first_pump == 1);
    const std::string text = errors.empty() ? std::string() : errors[0];
    CHILD_CHECK(text.rfind("The mods folder was put right after installs the program ended during:", 0) == 0);
    for (int i = 0; i < 20; i++) {
        const std::string name = names[i].string();
        CHILD_CHECK(text.find(name) != std::string::npos && text.find(name) == text.rfind(name));
    }
    CHILD_CHECK(text.find(names[20].string()) == std::string::npos);
    const fs::path file = dir / "start_notes.txt";
    const std::string last = "... and 30 more. Every note, in full, is written in " + file.string() + ".";
    CHILD_CHECK(text.size() > last.size() && text.substr(text.size() - last.size()) == last);
    const std::string written = vesk::test::read_text(file);
    for (const fs::path& name : names) CHILD_CHECK(written.find(name.string() + " was not installed") != std::string::npos);
}

} // namespace

TEST_F(StartRuntime, ManyNotesOfAStartAreToldInOneMessage) {
    EXPECT_EXIT(run_child(scenario_many_staged_mods_told_in_one_message), ExitedWithCode(0), "");
}

TEST_F(StartRuntime, AnInstallTheProgramEndedDuringIsSettledBeforeTheScanAndTold) {
    EXPECT_EXIT(run_child(scenario_an_install_the_program_ended_during), ExitedWithCode(0), "");
}

TEST_F(StartRuntime, CopiesNoInstallWroteDownAreLeftAsTheyAreAndNamedInTheModsTab) {
    EXPECT_EXIT(run_child(scenario_the_same_names_written_down_by_nobody), ExitedWithCode(0), "");
}
