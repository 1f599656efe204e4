// A start's recovery of installs the program ended during, with records at
// the installer's bounds, up to the first frames of the window that show its
// one message: what the start does with the record (settle, scan), the
// message made of its notes, and that message laid out and drawn in the
// prompt. Each case against the start with no record: its time per start and
// how far the process's peak resident memory grows over what it held before.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bench_runs.h"
#include "framework/ui_program.h"
#include "framework/ui_render_hooks.h"
#include "screens/ui_config.h"
#include "screens/ui_prompt.h"
#include "vesk/game.h"
#include "vesk/mods/installer_copies.h"
#include "vesk/mods/interface.h"
#include "vesk/runtime.h"
#include "vesk/start_notes.h"
#include "ui_gpu.h"
#include "vesk_test_paths.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// kB from a "Name:   123 kB" line of /proc/self/status.
long status_kb(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(name);
    while (std::getline(in, line)) {
        if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':') return std::stol(line.substr(n + 1));
    }
    return -1;
}

// Lets the peak count from now on (Linux resets VmHWM to the current RSS).
void reset_peak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

json mark(const fs::path& path) {
    const std::optional<vesk::mods::FileMark> m = vesk::mods::mark_of(path);
    return {{"device", m->device}, {"inode", m->inode}, {"size", m->size}, {"mtime", m->mtime_ns}};
}

void write_record(const fs::path& mods, const json& installs) {
    write(vesk::mods::install_record_file(mods), json{{"installs", installs}}.dump());
}

// The records, each within the installer's bounds, as a kill could leave them.
void no_record(const fs::path&) {}

// 3,900 targets of 1,019-byte names (4 MB), none marked: left and named.
void long_names(const fs::path& mods) {
    const std::string part(200, 'd');
    const fs::path folder = mods / part / part / part / part;
    fs::create_directories(folder);
    json targets = json::array();
    for (int i = 0; i < 3900; i++) {
        std::string last = std::to_string(10000 + i);
        last += std::string(1019 - 4 * 201 - last.size() - 4, 'x') + ".vkm";
        targets.push_back({{"name", part + "/" + part + "/" + part + "/" + part + "/" + last},
                           {"had", "nothing"},
                           {"placed", false}});
    }
    write_record(mods, json::array({{{"id", 1}, {"phase", "committing"}, {"targets", targets}}}));
}

// 4,096 staged copies of one install, marked: each removed and told.
void staged_copies(const fs::path& mods) {
    json targets = json::array();
    for (int i = 0; i < 4096; i++) {
        const std::string name = "m" + std::to_string(10000 + i) + ".vkm";
        write(mods / (name + ".new"), "staged");
        targets.push_back({{"name", name}, {"had", "nothing"}, {"placed", false}, {"staged", mark(mods / (name + ".new"))}});
    }
    write_record(mods, json::array({{{"id", 1}, {"phase", "staging"}, {"targets", targets}}}));
}

// 4,096 installs of one staged copy each.
void many_installs(const fs::path& mods) {
    json installs = json::array();
    for (int i = 0; i < 4096; i++) {
        const std::string name = "m" + std::to_string(10000 + i) + ".vkm";
        write(mods / (name + ".new"), "staged");
        installs.push_back({{"id", i + 1},
                            {"phase", "staging"},
                            {"targets", json::array({{{"name", name},
                                                      {"had", "nothing"},
                                                      {"placed", false},
                                                      {"staged", mark(mods / (name + ".new"))}}})}});
    }
    write_record(mods, installs);
}

// 4,096 packages being replaced, each moved aside: each put back and told.
void replaced_packages(const fs::path& mods) {
    json targets = json::array();
    for (int i = 0; i < 4096; i++) {
        const std::string name = "m" + std::to_string(10000 + i) + ".vkm";
        write(mods / (name + ".old"), "installed");
        write(mods / (name + ".new"), "staged");
        targets.push_back({{"name", name},
                           {"had", "file"},
                           {"placed", false},
                           {"mod", i + 1},
                           {"staged", mark(mods / (name + ".new"))},
                           {"aside", mark(mods / (name + ".old"))}});
    }
    write_record(mods, json::array({{{"id", 1}, {"phase", "committing"}, {"targets", targets}}}));
}

// A record whose notes of an earlier start fill it: one note of 4 MB.
void told_note(const fs::path& mods) {
    write(vesk::mods::install_record_file(mods),
          json{{"installs", json::array()}, {"told", json::array({std::string(4000000, 'n')})}}.dump());
}

// One frame of the window: the UI drawn over nothing, submitted, waited for.
void frame(uibench::Gpu& gpu) {
    gpu.begin();
    veskui::draw_hook(gpu.list.get(), gpu.framebuffer.get());
    gpu.finish();
}

// with_window: the message is then shown in the prompt and drawn; without,
// the start's own work alone (recovery, scan, message) is measured.
void start_with_record(benchmark::State& state, void (*lay)(const fs::path& mods), bool with_window) {
    // The UI and its device for this case alone: what a case leaves is not
    // the next one's, and nothing of them outlives the benchmark.
    uibench::Gpu gpu;
    if (!gpu.open(1280, 720)) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    uibench::use_program_ui();
    std::string folder = (fs::temp_directory_path() / "vd_bench_start_XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const fs::path root = folder;
    vesk::set_app_data_dir(root / "data");
    fs::create_directories(root / "data" / "mods");
    veskui::config::detail::reset_registry();
    veskui::config::create_general_tab(veskui::config::GeneralTabOptions{}, "General");
    veskui::config::create_mods_tab("Mods");
    veskui::config::finalize();
    veskui::init_hook(gpu.render_interface.get(), gpu.device.get());
    for (int i = 0; i < 3; i++) frame(gpu);
    const fs::path data = root / "data";
    const fs::path mods = data / "mods";
    long growth_kb = 0;
    size_t message_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(mods);
        fs::remove(vesk::start_notes_file(data));
        fs::create_directories(mods);
        lay(mods);
        // What the start prints is not the benchmark's report.
        std::fflush(stdout);
        std::fflush(stderr);
        const int out = ::dup(1), err = ::dup(2), none = ::open("/dev/null", O_WRONLY);
        ::dup2(none, 1);
        ::dup2(none, 2);
        // What earlier cases freed goes back first: the growth is this start's.
        malloc_trim(0);
        reset_peak();
        const long before = status_kb("VmRSS");
        state.ResumeTiming();

        const std::string message = vesk::start_notes_message(vesk::mods::open_mods_folder_at_start(), data);
        if (with_window) {
            veskui::open_info_prompt("vdvesk bench", message.empty() ? "Nothing to tell." : message, "OK", nullptr,
                                     veskui::ButtonStyle::Tertiary);
            frame(gpu);
            frame(gpu);
        }

        state.PauseTiming();
        growth_kb = std::max(growth_kb, status_kb("VmHWM") - before);
        message_bytes = message.size();
        if (with_window) {
            veskui::close_prompt();
            frame(gpu);
        }
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::close(out);
        ::close(err);
        ::close(none);
        state.ResumeTiming();
    }
    state.counters["peak_rss_growth_kB"] = static_cast<double>(growth_kb);
    state.counters["message_bytes"] = static_cast<double>(message_bytes);
    veskui::deinit_hook();
    veskui::register_primary_font("", "");
    vesk::mods::clear_mod_list();
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void BM_StartWithRecord(benchmark::State& state, void (*lay)(const fs::path& mods)) { start_with_record(state, lay, true); }
void BM_RecoveryOnly(benchmark::State& state, void (*lay)(const fs::path& mods)) { start_with_record(state, lay, false); }

#define START_CASES(bench)                                                                                             \
    BENCHMARK_CAPTURE(bench, no_record, no_record)->Unit(benchmark::kMillisecond)->Iterations(vesk_bench::iterations(3));                     \
    BENCHMARK_CAPTURE(bench, long_names_4MB, long_names)->Unit(benchmark::kMillisecond)->Iterations(vesk_bench::iterations(3));               \
    BENCHMARK_CAPTURE(bench, staged_copies_4096, staged_copies)->Unit(benchmark::kMillisecond)->Iterations(vesk_bench::iterations(3));        \
    BENCHMARK_CAPTURE(bench, installs_4096, many_installs)->Unit(benchmark::kMillisecond)->Iterations(vesk_bench::iterations(3));             \
    BENCHMARK_CAPTURE(bench, replaced_packages_4096, replaced_packages)->Unit(benchmark::kMillisecond)->Iterations(vesk_bench::iterations(3)); \
    BENCHMARK_CAPTURE(bench, told_note_4MB, told_note)->Unit(benchmark::kMillisecond)->Iterations(vesk_bench::iterations(3))

START_CASES(BM_StartWithRecord);
START_CASES(BM_RecoveryOnly);

} // namespace
