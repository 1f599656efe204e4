#pragma once
// A small world for start-up tests: a scratch application folder, a synthetic
// ROM whose hash the test computes, the test game's entry, fake port callback
// tables, and a way to run a scenario in a child process, since start-up
// leaves process-wide state behind that nothing can reset.

#include <dirent.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../files/scratch_dir.h"
#include "../fixture_game/fixture_game.h"
#include "section_table.h"
#include "translated_functions.h"
#include "vesk/game.h"
#include "vesk/memory.h"
#include "vesk/rom.h"
#include "vesk/runtime.h"
#include "vesk/sections.h"
#include "vesk/startup.h"

namespace startup_test {

namespace fs = std::filesystem;

inline constexpr const char* game_id = "vd.n64.us.1.0";
inline constexpr const char* game_name = "Vd Test Game";
inline constexpr const char* rom_name = "VD TEST ROM";

// Inside a child: a failed check prints where and ends the child with 3.
#define CHILD_CHECK(cond)                                                                        \
    do {                                                                                         \
        if (!(cond)) {                                                                           \
            std::fprintf(stderr, "CHECK FAILED %s:%d: %s\n", __FILE__, __LINE__, #cond);        \
            std::fflush(stderr);                                                                 \
            std::_Exit(3);                                                                       \
        }                                                                                        \
    } while (0)

// Scenarios run in a re-executed child so that the parent's threads (and
// the state earlier tests left) cannot reach them.
class ChildTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_style_ = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, saved_style_); }

private:
    std::string saved_style_;
};

// Host threads of this process.
inline int thread_count();
// Whether the host threads come back to the count: a joined thread stays
// listed for a moment while the kernel finishes its exit, longer on a loaded
// machine, so this looks again for up to five seconds.
inline bool thread_count_comes_to(int expected);

// The host threads the child had before its scenario: the main thread, and
// under a sanitizer the sanitizer's own.
inline int g_threads_at_start = 1;
inline int threads_at_start() { return g_threads_at_start; }

// Runs body in the death-test child and ends the child with status 0.
template <typename Body>
[[noreturn]] void run_child(Body body) {
    // A sanitizer may start a thread of its own at the first thread creation:
    // it is there before the count is taken.
    pid_t first = 0;
    std::thread([&first] { first = ::gettid(); }).join();
    // That thread's exit finished first.
    const std::string listed = "/proc/self/task/" + std::to_string(first);
    for (int look = 0; look < 5000 && ::access(listed.c_str(), F_OK) == 0; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    g_threads_at_start = thread_count();
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

// A regex that matches text literally (POSIX extended syntax).
inline std::string literal_regex(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// 1 MiB of code after the 4 KiB header, plus a little, in a pattern whose bytes
// differ at every offset that matters.
inline std::vector<uint8_t> make_rom() {
    std::vector<uint8_t> rom(0x101000 + 0x100);
    for (size_t i = 0; i < rom.size(); ++i) {
        rom[i] = static_cast<uint8_t>((i * 7 + (i >> 8) * 13 + 3) & 0xFF);
    }
    rom[0] = 0x80;
    rom[1] = 0x37;
    rom[2] = 0x12;
    rom[3] = 0x40;
    std::string name = rom_name;
    std::copy(name.begin(), name.end(), rom.begin() + 0x20);
    return rom;
}

inline uint64_t rom_hash(const std::vector<uint8_t>& rom) { return XXH3_64bits(rom.data(), rom.size()); }

// What the on_init callback saw of console memory.
struct BootSeen {
    std::atomic<int> inits{0};
    std::atomic<uint8_t*> rdram{nullptr};
    uint32_t tv_type = 0, rom_base = 0, after_rom_base = 0, memory_size = 0;
    bool entry_found = false;
    bool code_copied = false;
};
inline BootSeen boot_seen;

inline void record_boot(uint8_t* rdram, CpuContext* ctx);

inline vesk::GameEntry make_entry(const std::vector<uint8_t>& rom, const std::string& mod_game_id = "vd") {
    vesk::GameEntry entry;
    entry.rom_hash = rom_hash(rom);
    entry.internal_name = rom_name;
    entry.display_name = game_name;
    entry.game_id = game_id;
    entry.mod_game_id = mod_game_id;
    entry.save_type = 3;
    entry.entry_address = 0x80028400;
    entry.entry_function = &func_80028400;
    entry.on_init = &record_boot;
    return entry;
}

// A renderer that sets up and draws nothing.
class FakeContext : public nuvoline::renderer::RendererContext {
public:
    bool is_usable() override { return true; }
    nuvoline::renderer::SetupStatus setup_status() override { return nuvoline::renderer::SetupStatus::Success; }
    nuvoline::renderer::GraphicsApi api_in_use() override { return nuvoline::renderer::GraphicsApi::Vulkan; }
    bool apply_graphics_config(const nuvoline::renderer::GraphicsConfig& a,
                               const nuvoline::renderer::GraphicsConfig& b) override {
        return !a.same_values(b);
    }
    void request_early_present() override {}
    void render_task(const OSTask*) override {}
    void queue_rdp_range(uint32_t, uint32_t) override {}
    void show_blank_frame(uint32_t) override {}
    void present_field() override {}
    void tear_down() override;
    int32_t display_refresh_rate() override { return 60; }
    float render_scale() override { return 1.0f; }
};

struct Recorded {
    std::mutex mutex;
    std::vector<std::string> errors;
    std::atomic<int> contexts{0};
    std::atomic<int> tear_downs{0};
    std::atomic<void*> context_window{nullptr};
    std::atomic<int> window_opens{0};
    bool window_on_main = false;
    bool mods_folder_at_window = true;
    std::atomic<int> pumps{0};
    uintptr_t pump_data = 0;
    uintptr_t window_data = 0;
};
inline Recorded recorded;

inline void FakeContext::tear_down() { ++recorded.tear_downs; }

inline std::unique_ptr<nuvoline::renderer::RendererContext> fake_context(uint8_t*, vesk::WindowHandle window, bool) {
    ++recorded.contexts;
    recorded.context_window = window.window;
    return std::make_unique<FakeContext>();
}

inline void record_error(const char* text) {
    std::lock_guard lock(recorded.mutex);
    recorded.errors.emplace_back(text);
}

inline std::vector<std::string> errors_seen() {
    std::lock_guard lock(recorded.mutex);
    return recorded.errors;
}

inline void quiet_push(const int16_t*, size_t) {}
inline uint64_t nothing_pending() { return 0; }
inline void reopen(uint32_t) {}
inline void no_refresh() {}
inline bool no_pad(uint32_t, uint16_t*, float*, float*) { return false; }
inline void no_rumble(uint32_t, bool) {}
inline uint64_t no_device(uint32_t) { return 0; }

// The port's record with fakes everywhere; gfx entries are left to the test.
inline vesk::RuntimeStartupInfo fake_startup_info() {
    vesk::RuntimeStartupInfo info;
    info.project_version = vesk::Version{1, 0, 0, ""};
    info.renderer_callbacks.create_render_context = fake_context;
    info.audio_callbacks = {quiet_push, nothing_pending, reopen};
    info.input_callbacks = {no_refresh, no_pad, no_rumble, no_device};
    info.error_handling_callbacks.show_error_text = record_error;
    return info;
}

// Host threads of this process.
inline int thread_count() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(dir)) {
            count += e->d_name[0] != '.';
        }
        ::closedir(dir);
    }
    return count;
}

inline bool thread_count_comes_to(int expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (thread_count() != expected) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void write_file(const fs::path& path, const std::string& text) { vesk::test::write_text(path, text); }

// A folder mod with the given manifest members added.
inline void add_folder_mod(const fs::path& app, const std::string& id, const std::string& display,
                           const std::string& extra_members) {
    write_file(app / "mods" / id / "mod.json",
               "{\"game_id\": \"vd\", \"id\": \"" + id + "\", \"display_name\": \"" + display +
                   "\", \"version\": \"1.0.0\", \"authors\": [\"A\"], \"minimum_vesk_version\": \"0.0.0\"" +
                   extra_members + "}");
}

// The application folder, the fixture's sections and the game, registered.
// stored_rom: write the ROM copy the start-up check will find.
inline void set_up_world(const vesk::test::ScratchDir& dir, bool stored_rom, const std::string& mod_game_id = "vd") {
    std::vector<uint8_t> rom = make_rom();
    vesk::set_app_data_dir(dir.path());
    vesk::set_section_tables(fixture_sections, fixture_section_count, fixture_section_slot_count);
    vesk::set_missing_function_handler(nullptr);
    if (stored_rom) {
        CHILD_CHECK(vesk::write_binary_file(vesk::stored_rom_path(game_id), rom));
    }
    vesk::register_game(make_entry(rom, mod_game_id));
}

inline void record_boot(uint8_t* rdram, CpuContext*) {
    boot_seen.tv_type = vesk::ld_u32(rdram, vesk::boot_tv_type_addr);
    boot_seen.rom_base = vesk::ld_u32(rdram, vesk::boot_rom_base_addr);
    boot_seen.after_rom_base = vesk::ld_u32(rdram, vesk::boot_rom_base_addr + 4);
    boot_seen.memory_size = vesk::ld_u32(rdram, vesk::boot_memory_size_addr);
    boot_seen.entry_found = vesk::try_get_function(0x80028400) == &func_80028400;
    std::vector<uint8_t> rom = make_rom();
    bool same = true;
    for (uint32_t off : {0u, 1u, 2u, 3u, 0x1234u, 0x44540u, 0xFFFFCu, 0xFFFFFu}) {
        same = same && vesk::ld_u8(rdram, 0x80028400 + off) == rom[0x1000 + off];
    }
    // Nothing past the first MiB.
    same = same && vesk::ld_u8(rdram, 0x80028400 + 0x100000) == 0;
    boot_seen.code_copied = same;
    boot_seen.rdram = rdram;
    ++boot_seen.inits;
}

} // namespace startup_test
