#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "translated_functions.h"

// Yay0 decompression (func_8002A570) on a mixed 1 MiB stream: literal runs and
// back references of short and long forms over near and far distances, in a
// seeded random order. Goal: at least 500 MB/s of output. Reference in the same
// run: a plain host decoder of the format over a host copy of the same block,
// checked once to give the translated decoder's bytes.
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

// The compressed block as console memory holds it (big-endian words).
struct Block {
    Stream s = make_stream();
    std::vector<uint8_t> bytes;
    Block() {
        const uint32_t mask_off = 16, ref_off = mask_off + 4 * static_cast<uint32_t>(s.masks.size());
        const uint32_t lit_off = ref_off + ((2 * static_cast<uint32_t>(s.refs.size()) + 3) & ~3u);
        bytes.resize(lit_off + s.lits.size());
        auto put32 = [&](uint32_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
        };
        put32(0, 0x59617930); // "Yay0"
        put32(4, out_size);
        put32(8, ref_off);
        put32(12, lit_off);
        for (size_t i = 0; i < s.masks.size(); ++i) put32(mask_off + 4 * static_cast<uint32_t>(i), s.masks[i]);
        for (size_t i = 0; i < s.refs.size(); ++i) {
            bytes[ref_off + 2 * i] = static_cast<uint8_t>(s.refs[i] >> 8);
            bytes[ref_off + 2 * i + 1] = static_cast<uint8_t>(s.refs[i]);
        }
        std::memcpy(bytes.data() + lit_off, s.lits.data(), s.lits.size());
    }
    void place(uint8_t* rdram) const {
        for (size_t i = 0; i < bytes.size(); ++i) st_u8(rdram, block + static_cast<uint32_t>(i), bytes[i]);
    }
};

// A plain decoder of the format: a mask bit per operation, most significant
// first; 1 copies the next literal byte, 0 takes a 16-bit back reference
// (length - 2 in the top four bits, 0 meaning a length byte + 18 from the
// literal stream; distance - 1 in the low twelve).
void reference_yay0(const uint8_t* in, uint8_t* dst) {
    auto be32 = [&](uint32_t at) {
        return (uint32_t(in[at]) << 24) | (uint32_t(in[at + 1]) << 16) | (uint32_t(in[at + 2]) << 8) | in[at + 3];
    };
    const uint32_t size = be32(4);
    uint32_t mask_at = 16, ref_at = be32(8), lit_at = be32(12);
    uint32_t mask = 0, bits = 0, n = 0;
    while (n < size) {
        if (bits == 0) {
            mask = be32(mask_at);
            mask_at += 4;
            bits = 32;
        }
        const bool literal = mask & 0x80000000u;
        mask <<= 1;
        --bits;
        if (literal) {
            dst[n++] = in[lit_at++];
            continue;
        }
        const uint32_t ref = (uint32_t(in[ref_at]) << 8) | in[ref_at + 1];
        ref_at += 2;
        const uint32_t dist = (ref & 0xFFF) + 1;
        uint32_t len = ref >> 12;
        len = len == 0 ? in[lit_at++] + 18u : len + 2;
        for (uint32_t from = n - dist; len > 0 && n < size; --len) dst[n++] = dst[from++];
    }
}

} // namespace

static void BM_Yay0DecompressMixed(benchmark::State& state) {
    uint8_t* rdram = reserve_rdram();
    CpuContext ctx{};
    init_context(&ctx);
    const Block b;
    const Stream& s = b.s;
    b.place(rdram);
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

static void BM_Yay0ReferenceDecoder(benchmark::State& state) {
    const Block b;
    std::vector<uint8_t> dst(out_size);
    reference_yay0(b.bytes.data(), dst.data());
    if (dst != b.s.expect) {
        state.SkipWithError("the reference decoder differs from the stream's own bytes");
        return;
    }
    // Once: the translated decoder on the same block gives the same bytes.
    uint8_t* rdram = reserve_rdram();
    CpuContext ctx{};
    init_context(&ctx);
    b.place(rdram);
    set_reg(&ctx, a0, block);
    set_reg(&ctx, a1, out);
    func_8002A570(rdram, &ctx);
    bool same = true;
    for (uint32_t i = 0; i < out_size && same; ++i) same = ld_u8(rdram, out + i) == dst[i];
    release_rdram(rdram);
    if (!same) {
        state.SkipWithError("the reference decoder differs from the translated one");
        return;
    }
    for (auto _ : state) {
        reference_yay0(b.bytes.data(), dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * out_size);
    state.SetLabel("reference: plain host decoder, host buffers");
}
BENCHMARK(BM_Yay0ReferenceDecoder)->Unit(benchmark::kMillisecond);
