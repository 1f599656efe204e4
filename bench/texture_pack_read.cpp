// Reading replacement files out of a zip texture pack: a 4 MiB entry stored,
// deflated and Zstandard-compressed, read from the archive into the caller's
// buffer, and read whole as the stream workers do (a buffer of its own for
// each file, taken from the read budget). Goal: the decompressors' own speed,
// with the stored entry (a read straight into the buffer) as the ceiling in
// the same run; a whole read costs little more than its load.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../renderer/tests/texture_pack_support.h"
#include "textures/ilvo_file_system.h"

namespace {

const std::filesystem::path &archive() {
    static const std::filesystem::path path = [] {
        // Texture-like data: runs and noise, so both compressors have work.
        std::string data(4 << 20, '\0');
        std::mt19937 random(7);
        for (size_t i = 0; i < data.size(); i += 64) {
            const char value = static_cast<char>(random() & 0xFF);
            for (size_t k = 0; k < 64 && i + k < data.size(); k++) {
                data[i + k] = (k % 8 == 0) ? static_cast<char>(random()) : value;
            }
        }
        // A folder of this run's own: another run writing the same name
        // would cut the archive short under this one.
        std::string folder = (std::filesystem::temp_directory_path() / "ilvo_pack_bench_XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) {
            return std::filesystem::path();
        }
        static const std::filesystem::path made = folder;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        const auto file = made / "pack.zip";
        Ilvo::test::writeFile(file, Ilvo::test::buildZip({{"stored.bin", data, 0}, {"deflate.bin", data, 8},
                                                          {"zstd.bin", data, 93}}));
        return file;
    }();
    return path;
}

// The pack, or null with the benchmark skipped and why.
std::unique_ptr<Ilvo::FileSystemZip> openArchive(benchmark::State &state) {
    if (archive().empty()) {
        state.SkipWithError("temporary folder");
        return nullptr;
    }
    auto zip = Ilvo::FileSystemZip::create(archive(), "");
    if (!zip) {
        state.SkipWithError("archive");
    }
    return zip;
}

void readEntry(benchmark::State &state, const char *name) {
    auto zip = openArchive(state);
    if (!zip) {
        return;
    }
    std::vector<uint8_t> buffer(zip->getSize(name));
    for (auto _ : state) {
        if (!zip->load(name, buffer.data(), buffer.size())) {
            state.SkipWithError("load");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}

void readWholeFile(benchmark::State &state, const char *name) {
    auto zip = openArchive(state);
    if (!zip) {
        return;
    }
    Ilvo::ReadBudget budget;
    for (auto _ : state) {
        Ilvo::FileBytes bytes;
        if (!zip->read(name, bytes, budget)) {
            state.SkipWithError("read");
            return;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * zip->getSize(name)));
}

void BM_StoredEntry(benchmark::State &state) { readEntry(state, "stored.bin"); }
void BM_DeflateEntry(benchmark::State &state) { readEntry(state, "deflate.bin"); }
void BM_ZstdEntry(benchmark::State &state) { readEntry(state, "zstd.bin"); }
BENCHMARK(BM_StoredEntry);
BENCHMARK(BM_DeflateEntry);
BENCHMARK(BM_ZstdEntry);

void BM_StoredWholeFile(benchmark::State &state) { readWholeFile(state, "stored.bin"); }
void BM_DeflateWholeFile(benchmark::State &state) { readWholeFile(state, "deflate.bin"); }
void BM_ZstdWholeFile(benchmark::State &state) { readWholeFile(state, "zstd.bin"); }
BENCHMARK(BM_StoredWholeFile);
BENCHMARK(BM_DeflateWholeFile);
BENCHMARK(BM_ZstdWholeFile);

} // namespace
