#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "translated_functions.h"

// Yay0 decompression (func_8002A570) on a mixed 1 MiB stream: literal runs and
// back references of short and long forms over near and far distances, in a
// seeded random order. Goal: at least 500 MB/s of output. References in the
// same run: a plain byte-by-byte decoder of the same stream written here on
// host memory (what a decoder costs without console memory), and a bare
// memcpy of the output size (the ceiling, which decodes nothing).
namespace {

constexpr uint32_t block = 0x80200000, out = 0x80400000, out_size = 1u << 20;

struct Stream {
    std::vector<uint32_t> masks;
    std::vector<uint16_t> refs;
    std::vector<uint8_t> lits;
    std::vector<uint8_t> expect; // the decompressed bytes
    uint32_t bit = 0;

    void op(bool literal) {
        if (bit % 32 == 0) masks.push_back(0);
        if (literal) masks.back() |= 0x80000000u >> (bit % 32);
        ++bit;
    }
};

Stream make_stream() {
    std::mt19937 rng(20261215);
    const uint32_t distances[] = {1, 2, 3, 4, 7, 8, 16, 31, 64, 200, 256, 1000, 2048, 4096};
    Stream s;
    while (s.expect.size() < out_size) {
        const uint32_t left = out_size - static_cast<uint32_t>(s.expect.size());
        const uint32_t kind = rng() % 8;
        if (kind < 3 || s.expect.size() < 4096) { // a literal run
            for (uint32_t n = 1 + rng() % 8; n > 0 && s.expect.size() < out_size; --n) {
                s.op(true);
                const uint8_t b = static_cast<uint8_t>(rng());
                s.lits.push_back(b);
                s.expect.push_back(b);
            }
            continue;
        }
        const uint32_t dist = distances[rng() % std::size(distances)];
        // Short form up to 17 bytes, long form from 18 up to 273.
        uint32_t len = kind < 6 ? 3 + rng() % 15 : kind == 6 ? 18 + rng() % 48 : 18 + rng() % 256;
        if (len > left) {
            if (left < 3) continue;
            len = left;
        }
        s.op(false);
        if (len <= 17) {
            s.refs.push_back(static_cast<uint16_t>(((len - 2) << 12) | (dist - 1)));
        } else {
            s.refs.push_back(static_cast<uint16_t>(dist - 1));
            s.lits.push_back(static_cast<uint8_t>(len - 18));
        }
        for (uint32_t i = 0; i < len; ++i) s.expect.push_back(s.expect[s.expect.size() - dist]);
    }
    return s;
}

} // namespace

static void BM_Yay0DecompressMixed(benchmark::State& state) {
    uint8_t* rdram = reserve_rdram();
    CpuContext ctx{};
    init_context(&ctx);
    const Stream s = make_stream();
    const uint32_t mask_off = 16, ref_off = mask_off + 4 * static_cast<uint32_t>(s.masks.size());
    const uint32_t lit_off = ref_off + ((2 * static_cast<uint32_t>(s.refs.size()) + 3) & ~3u);
    st_u32(rdram, block + 0, 0x59617930); // "Yay0"
    st_u32(rdram, block + 4, out_size);
    st_u32(rdram, block + 8, ref_off);
    st_u32(rdram, block + 12, lit_off);
    for (size_t i = 0; i < s.masks.size(); ++i) st_u32(rdram, block + mask_off + 4 * static_cast<uint32_t>(i), s.masks[i]);
    for (size_t i = 0; i < s.refs.size(); ++i) st_u16(rdram, block + ref_off + 2 * static_cast<uint32_t>(i), s.refs[i]);
    for (size_t i = 0; i < s.lits.size(); ++i) st_u8(rdram, block + lit_off + static_cast<uint32_t>(i), s.lits[i]);

    auto run = [&] {
        set_reg(&ctx, a0, block);
        set_reg(&ctx, a1, out);
        func_8002A570(rdram, &ctx);
    };
    run();
    for (uint32_t i = 0; i < out_size; ++i)
        if (ld_u8(rdram, out + i) != s.expect[i]) {
            state.SkipWithError("decompressed bytes differ from the stream's own");
            release_rdram(rdram);
            return;
        }
    for (auto _ : state) {
        run();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * out_size);
    state.counters["refs"] = static_cast<double>(s.refs.size());
    state.counters["literals"] = static_cast<double>(s.lits.size());
    release_rdram(rdram);
}
BENCHMARK(BM_Yay0DecompressMixed)->Unit(benchmark::kMillisecond);

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// The format as it reads: a mask bit per operation, most significant first;
// 1 takes a byte of the literal table, 0 a link (4-bit length, 12-bit distance
// less one; length 0 takes 18 plus the next literal byte, else length + 2).
void plain_yay0_decode(const uint8_t* block, uint8_t* out) {
    const uint32_t size = be32(block + 4);
    uint32_t links = be32(block + 8), literals = be32(block + 12), masks = 16;
    uint32_t mask = 0, bits = 0;
    for (uint32_t n = 0; n < size;) {
        if (bits == 0) {
            mask = be32(block + masks);
            masks += 4;
            bits = 32;
        }
        if (mask & 0x80000000u) {
            out[n++] = block[literals++];
        } else {
            const uint32_t link = uint32_t{block[links]} << 8 | block[links + 1];
            links += 2;
            const uint32_t from = n - ((link & 0xFFF) + 1);
            const uint32_t length = (link >> 12) != 0 ? (link >> 12) + 2 : block[literals++] + 18u;
            for (uint32_t i = 0; i < length && n < size; ++i) out[n++] = out[from + i];
        }
        mask <<= 1;
        --bits;
    }
}

} // namespace

static void BM_Yay0PlainReferenceDecoder(benchmark::State& state) {
    const Stream s = make_stream();
    // The same block in its big-endian file layout.
    const uint32_t mask_off = 16, ref_off = mask_off + 4 * static_cast<uint32_t>(s.masks.size());
    const uint32_t lit_off = ref_off + ((2 * static_cast<uint32_t>(s.refs.size()) + 3) & ~3u);
    std::vector<uint8_t> block(lit_off + s.lits.size());
    const auto put32 = [&](uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put32(0, 0x59617930);
    put32(4, out_size);
    put32(8, ref_off);
    put32(12, lit_off);
    for (size_t i = 0; i < s.masks.size(); ++i) put32(mask_off + 4 * static_cast<uint32_t>(i), s.masks[i]);
    for (size_t i = 0; i < s.refs.size(); ++i) {
        block[ref_off + 2 * i] = static_cast<uint8_t>(s.refs[i] >> 8);
        block[ref_off + 2 * i + 1] = static_cast<uint8_t>(s.refs[i]);
    }
    std::copy(s.lits.begin(), s.lits.end(), block.begin() + lit_off);
    std::vector<uint8_t> decoded(out_size);
    plain_yay0_decode(block.data(), decoded.data());
    if (decoded != s.expect) {
        state.SkipWithError("the plain decoder disagrees with the stream");
        return;
    }
    for (auto _ : state) {
        plain_yay0_decode(block.data(), decoded.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * out_size);
}
BENCHMARK(BM_Yay0PlainReferenceDecoder)->Unit(benchmark::kMillisecond);

static void BM_MemcpyReference1MiB(benchmark::State& state) {
    std::vector<uint8_t> src(out_size, 0x5A), dst(out_size);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), out_size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * out_size);
}
BENCHMARK(BM_MemcpyReference1MiB)->Unit(benchmark::kMillisecond);
