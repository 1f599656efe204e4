// Staging a zip that holds one 200 MB native library beside a small mod
// package: the entry streams to its staged file, so the process's peak
// resident memory should grow by about the extraction buffer, not by the
// entry. The archive is written here through a streaming source.
#include "bench_runs.h"
#include "screens/ui_mod_installer.h"
#include "vesk/mods/interface.h"
#include "vesk/mods/registry.h"
#include "vesk/runtime.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr uint64_t big_entry_size = 200ull << 20;

// Patterned bytes produced on demand, so writing the archive holds no copy.
struct PatternSource {
    uint64_t size = 0;
    uint64_t offset = 0;
};

zip_int64_t pattern_callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<PatternSource*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN: s->offset = 0; return 0;
    case ZIP_SOURCE_READ: {
        uint64_t n = std::min<uint64_t>(len, s->size - s->offset);
        auto* out = static_cast<unsigned char*>(data);
        for (uint64_t i = 0; i < n; ++i) {
            uint64_t k = s->offset + i;
            out[i] = static_cast<unsigned char>((k * 131) ^ (k >> 13));
        }
        s->offset += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = s->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: return -1;
    }
}

bool add_buffer(zip_t* z, const char* name, const std::string& bytes) {
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    return src && zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8) >= 0;
}

std::string small_package(const fs::path& dir) {
    fs::path p = dir / "pkg.zip";
    int err = 0;
    zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    std::string manifest =
        R"({"game_id":"vd","id":"big","display_name":"Big","version":"1.0.0","authors":["A"],"minimum_vesk_version":"0.0.0"})";
    add_buffer(z, "mod.json", manifest);
    zip_close(z);
    std::ifstream in(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(p);
    return bytes;
}

// kB from a "Name:   123 kB" line of /proc/self/status.
long status_kb(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = std::strlen(name);
    while (std::getline(in, line)) {
        if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':') {
            return std::stol(line.substr(n + 1));
        }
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

struct Archive {
    Archive() {
        std::string t = (std::filesystem::temp_directory_path() / "vd_installer_bench_XXXXXX").string();
        dir = mkdtemp(t.data());
        vesk::set_app_data_dir(dir / "app");
        vesk::mods::registry().add_game("vd"); // the package's game, as the program registers it
        fs::create_directories(dir / "app" / "mods");
        path = dir / "big.zip";
        std::string package = small_package(dir);
        int err = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        add_buffer(z, "big.vkm", package);
        PatternSource* source = new PatternSource{big_entry_size, 0};
        zip_source_t* src = zip_source_function(z, pattern_callback, source);
        zip_int64_t index = zip_file_add(z, "big.dll", src, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
        ok = zip_close(z) == 0;
        delete source;
    }
    ~Archive() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir, path;
    bool ok = false;
};

void BM_StageLargeEntry(benchmark::State& state) {
    static Archive archive;
    if (!archive.ok) {
        state.SkipWithError("could not write the archive");
        return;
    }
    long growth_kb = 0;
    for (auto _ : state) {
        reset_peak();
        long before = status_kb("VmRSS");
        veskui::ModInstallBatch batch;
        veskui::stage_mod_installation({archive.path}, batch);
        long peak = status_kb("VmHWM");
        growth_kb = std::max(growth_kb, peak - before);
        if (!batch.errors.empty() || batch.pending.size() != 1 || batch.pending[0].extra_targets.size() != 1 ||
            fs::file_size(archive.dir / "app" / "mods" / "big.dll.new") != big_entry_size) {
            state.SkipWithError("staging failed");
        }
        veskui::discard_mod_installation(batch);
    }
    state.counters["entry_MB"] = static_cast<double>(big_entry_size >> 20);
    state.counters["peak_rss_growth_kB"] = static_cast<double>(growth_kb);
    state.counters["buffer_kB"] = static_cast<double>(veskui::extract_buffer_size >> 10);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * big_entry_size));
}

BENCHMARK(BM_StageLargeEntry)->Unit(benchmark::kMillisecond)->Iterations(vesk_bench::iterations(3));

} // namespace
