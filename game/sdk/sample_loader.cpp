// The audio library's sample loader: fetches a voice's ADPCM frames or 16-bit
// samples through the game's fetch routine, loops them, and clears what lies
// past the end of a wave.
#include <algorithm>
#include <utility>

#include "sdk/audio_commands.h"

namespace {

using namespace audio_cmd;

// SampleLoader (72 bytes, after its AudioFilter header).
constexpr uint32_t decoder_state = 0x14, loop_state = 0x18, loop_start = 0x1C, loop_end = 0x20, loop_count = 0x24,
                   wave = 0x28, book_size = 0x2C, fetch = 0x30, fetch_state = 0x34, sample = 0x38, phase = 0x3C,
                   first = 0x40, read = 0x44;
constexpr uint32_t kind_loader = 0;
constexpr uint32_t adpcm_pull = 0x80045AD0, pcm_pull = 0x80045F14;
// WaveRecord and its loop and codebook records.
constexpr uint32_t wave_data = 0x00, wave_length = 0x04, wave_kind = 0x08, wave_loop = 0x0C, wave_book = 0x10;
constexpr uint32_t loop_rec_start = 0x00, loop_rec_end = 0x04, loop_rec_count = 0x08, loop_rec_state = 0x0C;
constexpr uint32_t book_order = 0x00, book_predictors = 0x04, book_coefs = 0x08;
constexpr uint32_t segment_mask = 0x1FFFFFFF;

// The fetch routine: console address where count bytes at addr can be read.
uint32_t fetch_bytes(uint8_t* rdram, CpuContext* ctx, uint32_t l, uint32_t addr, int32_t count) {
    return call_u32(rdram, ctx, ld_u32(rdram, l + fetch),
                    {addr, static_cast<uint32_t>(count), ld_u32(rdram, l + fetch_state)});
}

uint32_t load_command(uint8_t* rdram, uint32_t slot, uint32_t in, uint32_t count, uint32_t address) {
    slot = set_buffer(rdram, slot, in, 0, count);
    return put(rdram, slot, 0x04000000u, address);
}

uint32_t decode(uint8_t* rdram, CpuContext* ctx, uint32_t slot, uint32_t l, int32_t t, int32_t bytes, uint32_t out,
                uint32_t flags) {
    return call_u32(rdram, ctx, func_8004645C,
                    {slot, l, static_cast<uint32_t>(t), static_cast<uint32_t>(bytes), out, 0u, flags});
}

// Remaining repetitions drop on each wrap unless looping for ever or done.
void count_wrap(uint8_t* rdram, uint32_t l) {
    const int32_t c = ld_s32(rdram, l + loop_count);
    if (c != 0 && c != -1) st_s32(rdram, l + loop_count, c - 1);
}

int32_t past_end(uint8_t* rdram, uint32_t l, int32_t bytes) {
    const uint32_t w = ld_u32(rdram, l + wave);
    const uint32_t end = add32(ld_u32(rdram, w + wave_data), ld_u32(rdram, w + wave_length));
    return std::max(static_cast<int32_t>(sub32(add32(ld_u32(rdram, l + read), static_cast<uint32_t>(bytes)), end)), 0);
}

bool looping(uint8_t* rdram, uint32_t l, int32_t n) {
    return ld_u32(rdram, l + loop_end) < add32(ld_u32(rdram, l + sample), static_cast<uint32_t>(n)) &&
           ld_s32(rdram, l + loop_count) != 0;
}

void advance(uint8_t* rdram, uint32_t l, uint32_t field, int32_t by) {
    st_u32(rdram, l + field, add32(ld_u32(rdram, l + field), static_cast<uint32_t>(by)));
}

} // namespace

// Make a sample loader: its two decoder states and its fetch routine.
VESK_FUNC(func_80045894) {
    const uint32_t l = reg_u32(ctx, a0), setup = reg_u32(ctx, a1), heap = reg_u32(ctx, a2);
    call(rdram, ctx, func_800473A0, {l, adpcm_pull, 0x800462B0u, kind_loader});
    st_u32(rdram, l + decoder_state, call_u32(rdram, ctx, func_80040040, {0u, 0u, heap, 1u, 32u}));
    st_u32(rdram, l + loop_state, call_u32(rdram, ctx, func_80040040, {0u, 0u, heap, 1u, 32u}));
    st_u32(rdram, l + fetch, call_u32(rdram, ctx, setup, {l + fetch_state}));
    st_s32(rdram, l + phase, 0);
    st_s32(rdram, l + first, 1);
    st_u32(rdram, l + read, 0);
}

// Loader parameters: rewind, or a new wave; everything else is ignored.
VESK_FUNC(func_800462B0) {
    const uint32_t l = reg_u32(ctx, a0), op = reg_u32(ctx, a1), value = reg_u32(ctx, a2);
    if (op == filter_op::reset) {
        st_s32(rdram, l + phase, 0);
        st_s32(rdram, l + first, 1);
        st_s32(rdram, l + sample, 0);
        const uint32_t w = ld_u32(rdram, l + wave);
        if (w != 0) {
            st_u32(rdram, l + read, ld_u32(rdram, w + wave_data));
            const uint32_t loop = ld_u32(rdram, w + wave_loop);
            if (ld_u8(rdram, w + wave_kind) <= 1 && loop != 0)
                st_u32(rdram, l + loop_count, ld_u32(rdram, loop + loop_rec_count));
        }
    } else if (op == filter_op::set_wave_table) {
        const uint32_t w = value;
        st_u32(rdram, l + wave, w);
        st_s32(rdram, l + sample, 0);
        st_u32(rdram, l + read, ld_u32(rdram, w + wave_data));
        const uint8_t kind = ld_u8(rdram, w + wave_kind);
        const uint32_t loop = ld_u32(rdram, w + wave_loop);
        if (kind == 1) {
            st_u32(rdram, l + AudioFilter::pull, pcm_pull);
        } else if (kind == 0) {
            st_u32(rdram, l + AudioFilter::pull, adpcm_pull);
            const int32_t length = ld_s32(rdram, w + wave_length);
            st_s32(rdram, w + wave_length, length / 9 * 9); // whole frames
            const uint32_t book = ld_u32(rdram, w + wave_book);
            st_s32(rdram, l + book_size,
                   static_cast<int32_t>(mul32(mul32(ld_u32(rdram, book + book_order), ld_u32(rdram, book + book_predictors)), 16)));
            if (loop != 0)
                call(rdram, ctx, func_80040EF0, {loop + loop_rec_state, ld_u32(rdram, l + loop_state), 32u});
        }
        if (kind <= 1) {
            for (auto [field, rec] : {std::pair{loop_start, loop_rec_start}, {loop_end, loop_rec_end}, {loop_count, loop_rec_count}})
                st_u32(rdram, l + field, loop != 0 ? ld_u32(rdram, loop + rec) : 0);
        }
    }
    ret_u32(ctx, 0);
}

// Decode t samples of ADPCM, fetching b bytes first when there are any.
VESK_FUNC(func_8004645C) {
    uint32_t slot = reg_u32(ctx, a0);
    const uint32_t l = reg_u32(ctx, a1);
    const int32_t t = reg_s32(ctx, a2);
    int32_t b = reg_s32(ctx, a3);
    const uint32_t out = static_cast<uint16_t>(arg_u32(rdram, ctx, 4));
    const uint32_t in = static_cast<uint16_t>(arg_u32(rdram, ctx, 5));
    const uint32_t flags = arg_u32(rdram, ctx, 6);
    uint32_t a = 0;
    if (b > 0) {
        const uint32_t address = fetch_bytes(rdram, ctx, l, ld_u32(rdram, l + read), b);
        a = address & 7;
        b += static_cast<int32_t>(a);
        slot = load_command(rdram, slot, in, ((static_cast<uint32_t>(b) & ~7u) + 8) & 0xFFFF, address - a);
    }
    if (flags & 2) slot = put(rdram, slot, 0x0F000000u, ld_u32(rdram, l + loop_state) & segment_mask);
    slot = set_buffer(rdram, slot, in + a, out, 2u * static_cast<uint32_t>(t));
    slot = put(rdram, slot, 0x01, flags, 0, ld_u32(rdram, l + decoder_state) & segment_mask);
    st_s32(rdram, l + first, 0);
    ret_u32(ctx, slot);
}

// ADPCM pull: whole 16-sample frames decoded, looped, cleared past the end.
VESK_FUNC(func_80045AD0) {
    const uint32_t l = reg_u32(ctx, a0), position = reg_u32(ctx, a1);
    int32_t n = reg_s32(ctx, a2);
    uint32_t slot = arg_u32(rdram, ctx, 4);
    if (n == 0) {
        ret_u32(ctx, slot);
        return;
    }
    const uint32_t w = ld_u32(rdram, l + wave);
    slot = put(rdram, slot, 0x0B000000u | (ld_u32(rdram, l + book_size) & 0xFFFFFF),
               (ld_u32(rdram, w + wave_book) + book_coefs) & segment_mask);
    uint32_t q = static_cast<uint16_t>(ld_s16(rdram, position));
    const bool looped = looping(rdram, l, n);
    int32_t k = looped ? static_cast<int32_t>(sub32(ld_u32(rdram, l + loop_end), ld_u32(rdram, l + sample))) : n;
    const int32_t ph = ld_s32(rdram, l + phase);
    const int32_t left = ph != 0 ? 16 - ph : 0;
    int32_t t = std::max(k - left, 0);
    int32_t frames = (t + 15) >> 4;
    int32_t bytes = 9 * frames;
    const auto skip = [&](int32_t p) { return p != 0 ? 2u * static_cast<uint32_t>(p) : 32u; };

    if (!looped) {
        const int32_t over = past_end(rdram, l, bytes);
        k = 16 * frames;
        const int32_t zeros = std::min(over / 9 * 16, left + k);
        bytes -= over;
        bool decoded = false;
        if ((zeros & ~15) < n) {
            slot = decode(rdram, ctx, slot, l, k - zeros, bytes, q, ld_u32(rdram, l + first));
            q += skip(ph);
            advance(rdram, l, sample, n);
            st_s32(rdram, l + phase, (ph + n) & 15);
            decoded = true;
        } else {
            st_s32(rdram, l + phase, 0);
        }
        advance(rdram, l, read, 9 * frames);
        if (zeros != 0) {
            st_s32(rdram, l + phase, 0);
            const uint32_t at = decoded ? q + 2u * static_cast<uint32_t>(left + k - zeros) : q;
            slot = clear(rdram, slot, at, 2u * static_cast<uint32_t>(zeros));
        }
    } else {
        slot = decode(rdram, ctx, slot, l, t, bytes, q, ld_u32(rdram, l + first));
        q += skip(ph);
        const uint32_t start = ld_u32(rdram, l + loop_start);
        const uint32_t span = sub32(ld_u32(rdram, l + loop_end), start);
        st_s32(rdram, l + phase, static_cast<int32_t>(start & 15));
        st_u32(rdram, l + sample, start);
        st_u32(rdram, l + read, add32(ld_u32(rdram, w + wave_data), 9u * ((start >> 4) + 1)));
        uint32_t end = q;
        while (k < n) {
            const uint32_t o = (end + 32u * static_cast<uint32_t>(frames) + 32) & ~31u;
            end += 2u * static_cast<uint32_t>(k);
            count_wrap(rdram, l);
            n -= k;
            k = static_cast<int32_t>(std::min(static_cast<uint32_t>(n), span));
            const int32_t p = ld_s32(rdram, l + phase);
            t = std::max(k + p - 16, 0);
            frames = (t + 15) >> 4;
            bytes = 9 * frames;
            slot = decode(rdram, ctx, slot, l, t, bytes, o, ld_u32(rdram, l + first) | 2);
            slot = copy(rdram, slot, o + 2u * static_cast<uint32_t>(p), end, 2u * static_cast<uint32_t>(k));
        }
        advance(rdram, l, sample, n);
        st_s32(rdram, l + phase, (ld_s32(rdram, l + phase) + n) & 15);
        advance(rdram, l, read, 9 * frames);
    }
    st_s16(rdram, position, static_cast<int16_t>(q));
    ret_u32(ctx, slot);
}

// 16-bit pull: the samples loaded as they are, looped, cleared past the end.
VESK_FUNC(func_80045F14) {
    const uint32_t l = reg_u32(ctx, a0), position = reg_u32(ctx, a1);
    int32_t n = reg_s32(ctx, a2);
    uint32_t slot = arg_u32(rdram, ctx, 4);
    if (n == 0) {
        ret_u32(ctx, slot);
        return;
    }
    const uint32_t w = ld_u32(rdram, l + wave);
    uint32_t q = static_cast<uint16_t>(ld_s16(rdram, position));
    if (looping(rdram, l, n)) {
        int32_t k = static_cast<int32_t>(sub32(ld_u32(rdram, l + loop_end), ld_u32(rdram, l + sample)));
        uint32_t a = 0;
        if (k > 0) {
            const uint32_t address = fetch_bytes(rdram, ctx, l, ld_u32(rdram, l + read), 2 * k);
            a = address & 7;
            slot = load_command(rdram, slot, q, ((2u * static_cast<uint32_t>(k) + a) & ~7u) + 8, address - a);
        }
        q += a;
        const uint32_t start = ld_u32(rdram, l + loop_start);
        const uint32_t span = sub32(ld_u32(rdram, l + loop_end), start);
        st_u32(rdram, l + read, add32(ld_u32(rdram, w + wave_data), 2u * start));
        st_u32(rdram, l + sample, start);
        uint32_t o = q;
        while (k < n) {
            o += 2u * static_cast<uint32_t>(k);
            count_wrap(rdram, l);
            n -= k;
            k = static_cast<int32_t>(std::min(static_cast<uint32_t>(n), span));
            const uint32_t address = fetch_bytes(rdram, ctx, l, ld_u32(rdram, l + read), 2 * k);
            a = address & 7;
            const uint32_t d = (o & 7) != 0 ? 8 - (o & 7) : 0;
            slot = load_command(rdram, slot, o + d, ((2u * static_cast<uint32_t>(k) + a) & ~7u) + 8, address - a);
            if (a != 0 || d != 0) slot = copy(rdram, slot, o + d + a, o, 2u * static_cast<uint32_t>(k));
        }
        advance(rdram, l, sample, n);
        advance(rdram, l, read, 2 * n);
    } else {
        const int32_t bytes = 2 * n;
        const int32_t over = std::min(past_end(rdram, l, bytes), bytes);
        if (over < bytes) {
            if (n > 0) {
                const uint32_t address = fetch_bytes(rdram, ctx, l, ld_u32(rdram, l + read), bytes - over);
                const uint32_t a = address & 7;
                slot = load_command(rdram, slot, q, ((static_cast<uint32_t>(bytes - over) + a) & ~7u) + 8, address - a);
                q += a;
            }
            advance(rdram, l, sample, n);
        }
        advance(rdram, l, read, 2 * n);
        if (over != 0) slot = clear(rdram, slot, q + static_cast<uint32_t>(std::max(2 * n - over, 0)), static_cast<uint32_t>(over));
    }
    st_s16(rdram, position, static_cast<int16_t>(q));
    ret_u32(ctx, slot);
}
