#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xxhash.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "vesk/game.h"
#include "vesk/game_heap.h"
#include "vesk/memory.h"
#include "vesk/rom.h"
#include "vesk/runtime.h"

// Game heap: one allocation and its free, sizes varying from 16 bytes to 4 KiB
// in a fragmented arena. Goal: at most 60 ns per pair. Reference in the same
// run: the host's malloc and free over the same sizes.
static uint32_t next_size(uint32_t size) { return size * 7 % 4000 + 16; }

static void BM_GameHeapAllocFreePair(benchmark::State& state) {
    uint8_t* rdram = vesk::reserve_rdram();
    vesk::init_game_heap(rdram, 0x81000000);
    void* keep[64];
    for (int i = 0; i < 64; ++i) keep[i] = vesk::alloc_in_heap(rdram, 48 + 16 * i); // some fragmentation
    for (int i = 0; i < 64; i += 2) vesk::free_in_heap(rdram, keep[i]);
    uint32_t size = 16;
    for (auto _ : state) {
        void* p = vesk::alloc_in_heap(rdram, size);
        benchmark::DoNotOptimize(p);
        vesk::free_in_heap(rdram, p);
        size = next_size(size);
    }
    vesk::release_rdram(rdram);
}
BENCHMARK(BM_GameHeapAllocFreePair);

static void BM_HostMallocFreePair(benchmark::State& state) {
    void* keep[64];
    for (int i = 0; i < 64; ++i) keep[i] = std::malloc(48 + 16 * i);
    for (int i = 0; i < 64; i += 2) std::free(keep[i]);
    uint32_t size = 16;
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
        size = next_size(size);
    }
    for (int i = 1; i < 64; i += 2) std::free(keep[i]);
}
BENCHMARK(BM_HostMallocFreePair);

// The pair above mostly reuses the block just freed. Here 4,096 blocks stay
// live and each step frees one picked at random (fixed seed) and allocates a
// block of a new size in its place. Reference in the same run: the host's
// malloc and free over the same steps.
namespace {
constexpr int live_blocks = 4096;
constexpr size_t reuse_steps = 1 << 16;
struct ReuseSteps {
    std::vector<uint16_t> victim;
    std::vector<uint32_t> size;
    ReuseSteps() {
        std::mt19937 rng(20261216);
        for (size_t i = 0; i < reuse_steps; ++i) {
            victim.push_back(static_cast<uint16_t>(rng() % live_blocks));
            size.push_back(16 + rng() % 4081);
        }
    }
};
const ReuseSteps& reuse_steps_table() {
    static const ReuseSteps steps;
    return steps;
}
} // namespace

static void BM_GameHeapRandomReuse4096(benchmark::State& state) {
    const ReuseSteps& steps = reuse_steps_table();
    uint8_t* rdram = vesk::reserve_rdram();
    vesk::init_game_heap(rdram, 0x81000000);
    std::vector<void*> blocks(live_blocks);
    for (int i = 0; i < live_blocks; ++i) blocks[i] = vesk::alloc_in_heap(rdram, steps.size[i]);
    size_t k = 0;
    bool ok = true;
    for (auto _ : state) {
        const uint16_t v = steps.victim[k];
        vesk::free_in_heap(rdram, blocks[v]);
        blocks[v] = vesk::alloc_in_heap(rdram, steps.size[k]);
        ok &= blocks[v] != nullptr;
        k = (k + 1) & (reuse_steps - 1);
    }
    if (!ok || vesk::game_heap_stats().live_blocks != live_blocks) state.SkipWithError("an allocation failed");
    vesk::release_rdram(rdram);
    state.SetLabel("items = free of a random live block + allocation");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameHeapRandomReuse4096);

static void BM_HostMallocRandomReuse4096(benchmark::State& state) {
    const ReuseSteps& steps = reuse_steps_table();
    std::vector<void*> blocks(live_blocks);
    for (int i = 0; i < live_blocks; ++i) blocks[i] = std::malloc(steps.size[i]);
    size_t k = 0;
    for (auto _ : state) {
        const uint16_t v = steps.victim[k];
        std::free(blocks[v]);
        blocks[v] = std::malloc(steps.size[k]);
        benchmark::DoNotOptimize(blocks[v]);
        k = (k + 1) & (reuse_steps - 1);
    }
    for (void* p : blocks) std::free(p);
    state.SetLabel("reference: host malloc and free, same steps");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostMallocRandomReuse4096);

// ROM import of a 32 MiB image stored halfword-swapped: read, byte order,
// hash, stored copy. Goal: at most 1.5 times the reference in the same run,
// `cp` of the same file followed by `xxhsum -H3` of the copy.
namespace {
struct RomFile {
    std::filesystem::path dir, in;
    RomFile() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vdbenchXXXXXX").string();
        dir = mkdtemp(tmpl.data());
        vesk::set_app_data_dir(dir);
        std::vector<uint8_t> rom(32u << 20);
        for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 31);
        rom[0] = 0x80, rom[1] = 0x37, rom[2] = 0x12, rom[3] = 0x40;
        vesk::GameEntry e;
        e.display_name = "Bench";
        e.game_id = "bench.rom";
        e.rom_hash = XXH3_64bits(rom.data(), rom.size());
        vesk::register_game(e);
        // Stored in the byte-swapped order, so the import converts every halfword.
        for (size_t i = 0; i + 1 < rom.size(); i += 2) std::swap(rom[i], rom[i + 1]);
        in = dir / "in.v64";
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(rom.data()),
                                                  static_cast<std::streamsize>(rom.size()));
    }
    ~RomFile() { std::filesystem::remove_all(dir); }
};

// Runs a program with its arguments, no shell, output discarded; true on exit 0.
bool run_tool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

static void BM_ImportRom32MiB(benchmark::State& state) {
    RomFile f;
    for (auto _ : state) {
        if (vesk::import_rom_file(f.in, "bench.rom") != vesk::RomCheckResult::Success) state.SkipWithError("import");
    }
}
BENCHMARK(BM_ImportRom32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_CpPlusXxhsumReference32MiB(benchmark::State& state) {
    RomFile f;
    const std::string copy = (f.dir / "copy.v64").string();
    for (auto _ : state) {
        if (!run_tool({"cp", f.in.string(), copy}) || !run_tool({"xxhsum", "-H3", copy})) {
            state.SkipWithError("cp or xxhsum (package xxhash) failed");
            break;
        }
    }
}
BENCHMARK(BM_CpPlusXxhsumReference32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
