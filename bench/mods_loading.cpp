// Mod loading speed: a code mod of 1,000 functions loaded and unloaded, BPS
// patching of a 32 MB image, and run_hook / vesk_trigger_event dispatch.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vesk/cartridge.h"
#include "vesk/game.h"
#include "vesk/mods/bps.h"
#include "vesk/mods/events.h"
#include "vesk/mods/hooks.h"
#include "vesk/mods/registry.h"
#include "vesk/version.h"

namespace fs = std::filesystem;
using namespace vesk::mods;

namespace {

void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// One section of `count` functions, each v0 = a0 + i; jr ra; nop; nop.
void write_mod_folder(const fs::path& folder, uint32_t count) {
    fs::create_directories(folder);
    std::string syms = "XLTOSYMS";
    put_u32(syms, 1);
    for (uint32_t n : {1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u}) put_u32(syms, n);
    for (uint32_t v : {0u, 0u, 0x80000000u, count * 16, 0u, count, 0u}) put_u32(syms, v);
    std::string code;
    for (uint32_t i = 0; i < count; ++i) {
        put_u32(syms, i * 16);
        put_u32(syms, 16);
        for (uint32_t w : {(9u << 26) | (4u << 21) | (2u << 16) | (i & 0x7FFF), 0x03E00008u, 0u, 0u})
            for (int b = 0; b < 4; ++b) code.push_back(static_cast<char>(w >> (24 - 8 * b)));
    }
    std::ofstream(folder / "mod_syms.bin", std::ios::binary) << syms;
    std::ofstream(folder / "mod_binary.bin", std::ios::binary) << code;
    std::ofstream(folder / "mod.json") << R"({"game_id": "vd", "id": "big", "display_name": "Big", "version": "1.0.0",
        "authors": ["A"], "minimum_vesk_version": "0.0.0"})";
}

uint8_t* console_memory() {
    static uint8_t* memory = static_cast<uint8_t*>(
        mmap(nullptr, 0x100000000ull, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    return memory;
}

void BM_LoadModOf1000Functions(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("vesk_mods_loading_bench_" + std::to_string(getpid()));
    write_mod_folder(root / "mods" / "big", 1000);
    vesk::set_project_version(vesk::Version{0, 1, 0, ""});
    vesk::set_rom(std::vector<uint8_t>(16, 0));
    ModRegistry registry;
    registry.add_game("vd");
    std::fflush(stdout);
    registry.scan_folder(root / "mods");
    registry.set_enabled("big", true, false);
    vesk::GameEntry game;
    game.mod_game_id = "vd";
    uint32_t size = 0;
    for (auto _ : state) {
        std::vector<ModLoadFailure> failures = registry.load_enabled_mods(game, "", console_memory(), 0x81000000, size);
        if (!failures.empty()) state.SkipWithError(failures[0].detail.c_str());
        registry.unload_mods();
    }
    state.counters["functions"] = 1000;
    fs::remove_all(root);
}
BENCHMARK(BM_LoadModOf1000Functions)->Unit(benchmark::kMillisecond);

void BM_BpsPatch32MB(benchmark::State& state) {
    std::vector<uint8_t> source(32u << 20);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    // Copy the source in 64 KiB runs with a changed byte between them.
    std::vector<uint8_t> patch = {'B', 'P', 'S', '1'};
    auto number = [&](uint64_t v) {
        for (;;) {
            uint8_t x = v & 0x7F;
            v >>= 7;
            if (v == 0) {
                patch.push_back(0x80 | x);
                return;
            }
            patch.push_back(x);
            --v;
        }
    };
    number(source.size());
    number(source.size());
    number(0);
    for (size_t at = 0; at < source.size(); at += 65536) {
        number(((65535 - 1) << 2) | 0); // SourceRead
        number((0 << 2) | 1);           // TargetRead of one byte
        patch.push_back(0x5A);
    }
    // The footer: source, target and patch CRC-32, little-endian.
    std::vector<uint8_t> target = source;
    for (size_t at = 65535; at < target.size(); at += 65536) target[at] = 0x5A;
    auto le32 = [&](uLong crc) {
        for (int i = 0; i < 4; ++i) patch.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    };
    le32(crc32_z(0, source.data(), source.size()));
    le32(crc32_z(0, target.data(), target.size()));
    le32(crc32_z(0, patch.data(), patch.size()));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (apply_bps_patch(source, patch, out) != 0) state.SkipWithError("patch refused");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_BpsPatch32MB)->Unit(benchmark::kMillisecond);

void counting_callback(uint8_t*, CpuContext* ctx) { benchmark::DoNotOptimize(ctx->r[4]++); }

void BM_RunHook(benchmark::State& state) {
    resize_hook_slots(1);
    for (int i = 0; i < state.range(0); ++i) add_hook_entry(0, 0, &counting_callback);
    CpuContext ctx{};
    for (auto _ : state) run_hook(nullptr, &ctx, 0);
    clear_hook_slots();
}
BENCHMARK(BM_RunHook)->Arg(0)->Arg(1)->Arg(4);

void BM_TriggerEvent(benchmark::State& state) {
    resize_event_table(1);
    for (int i = 0; i < state.range(0); ++i) add_event_callback(0, 0, &counting_callback);
    CpuContext ctx{};
    for (auto _ : state) vesk_trigger_event(nullptr, &ctx, 0);
    clear_event_table();
}
BENCHMARK(BM_TriggerEvent)->Arg(0)->Arg(1)->Arg(4);

} // namespace
