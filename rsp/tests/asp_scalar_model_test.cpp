// The signal handlers against a second, independent model: one sample at a
// time on a plain big-endian picture of DMEM and of the console bytes the state
// records live in, with floors written as divisions. Small random fixtures;
// every DMEM and record byte compared, on both vector widths.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "asp_internal.h"
#include "rsp/aspMain.h"
#include "vesk/rsp.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t area = 0x80400000u;
constexpr uint32_t area_phys = 0x00400000u;
constexpr uint32_t area_size = 0x10000;

int64_t floordiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
int64_t sat(int64_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }
int64_t as_s16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
int64_t as_s32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
int64_t mulf(int64_t a, int64_t b) { return sat(floordiv(2 * a * b + 32768, 65536)); }

// DMEM as console bytes (address order) and the console bytes of the record area.
struct Model {
    std::array<uint8_t, 4096> d{};
    std::vector<uint8_t> c = std::vector<uint8_t>(area_size);
    bool strayed = false;
    // Set where a list reaches buffer addresses off 16-byte lines, where quad accesses
    // and the order of the buses' stores show; this model leaves those out.
    bool unaligned = false;

    uint8_t& b(uint32_t a) { return d[a & 0xFFF]; }
    uint32_t u16(uint32_t a) { return (b(a) << 8) | b(a + 1); }
    int64_t s16(uint32_t a) { return as_s16(u16(a)); }
    uint32_t u32(uint32_t a) { return (u16(a) << 16) | u16(a + 2); }
    void put16(uint32_t a, int64_t v) {
        b(a) = static_cast<uint8_t>(static_cast<uint64_t>(v) >> 8);
        b(a + 1) = static_cast<uint8_t>(v);
    }
    uint32_t segmented(uint32_t w1) { return u32(0x320 + 4 * (w1 >> 24)) + (w1 & 0xFFFFFF); }
    uint8_t* console(uint32_t phys) {
        if (phys < area_phys || phys >= area_phys + area_size) {
            strayed = true;
            static uint8_t sink;
            return &sink;
        }
        return &c[phys - area_phys];
    }
    void read(uint32_t dram, uint32_t dm, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) b(dm + i) = *console((dram & 0xFFFFF8) + i);
    }
    void write(uint32_t dram, uint32_t dm, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) *console((dram & 0xFFFFF8) + i) = b(dm + i);
    }

    void adpcm(uint32_t w0, uint32_t w1) {
        const uint32_t rec = segmented(w1); // resolved once, before any buffer is written
        const uint32_t flags = (w0 >> 16) & 0xFF;
        const uint32_t in = u16(0x360), out = u16(0x362), count = u16(0x364);
        if (flags & 1) {
            for (uint32_t i = 0; i < 32; ++i) b(out + i) = 0;
        } else {
            read((flags & 2) ? u32(0x370) : rec, out, 32);
        }
        // The constants are read once, before any sample is stored.
        const int64_t q = s16(0x008), rw = s16(0x00A);
        uint32_t masks[4];
        int64_t mults[4];
        for (uint32_t j = 0; j < 4; ++j) {
            masks[j] = u16(0x030 + 2 * j);
            mults[j] = s16(0x038 + 2 * j);
        }
        int64_t p2 = s16(out + 28), p1 = s16(out + 30);
        const uint32_t frames = (count + 31) / 32;
        for (uint32_t f = 0; f < frames; ++f) {
            const uint32_t at = in + 9 * f;
            const uint32_t scale = b(at) >> 4, book = 0x4C0 + 32 * (b(at) & 15);
            int64_t r[16];
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t h = u16(at + 1 + 2 * k);
                for (uint32_t j = 0; j < 4; ++j) {
                    const int64_t raw = as_s16(static_cast<int64_t>(h & masks[j]) * mults[j]);
                    const int32_t room = 12 - static_cast<int32_t>(scale);
                    r[4 * k + j] = room > 0 ? floordiv(raw * (0x8000 >> ((11 - scale) & 31)), 65536) : raw;
                }
            }
            // The predictor is read once per frame, before its samples are stored.
            int64_t c1[8], c2[8];
            for (uint32_t i = 0; i < 8; ++i) {
                c1[i] = s16(book + 2 * i);
                c2[i] = s16(book + 16 + 2 * i);
            }
            for (uint32_t g = 0; g < 2; ++g) {
                int64_t y[8];
                for (uint32_t i = 0; i < 8; ++i) {
                    int64_t p = c1[i] * p2 + c2[i] * p1 + rw * r[8 * g + i];
                    for (uint32_t j = 0; j < i; ++j) p += c2[i - 1 - j] * r[8 * g + j];
                    y[i] = sat(floordiv(as_s32(p) * q, 65536));
                }
                for (uint32_t i = 0; i < 8; ++i) put16(out + 32 + 32 * f + 16 * g + 2 * i, y[i]);
                p2 = y[6];
                p1 = y[7];
            }
        }
        write(rec, out + 32 * frames, 32);
    }

    void resample(uint32_t w0, uint32_t w1) {
        const uint32_t rec = segmented(w1); // resolved once, before any buffer is written
        const uint32_t flags = (w0 >> 16) & 0xFF, pitch = w0 & 0xFFFF;
        const int64_t in = s16(0x360), out = s16(0x362), count = s16(0x364);
        if (flags & 1) {
            for (uint32_t i = 0; i < 10; ++i) b(0xF90 + i) = 0;
        } else {
            read(rec, 0xF90, 32);
        }
        int64_t start = in;
        if (flags & 2) {
            for (uint32_t i = 0; i < 16; ++i) b(static_cast<uint32_t>(in - 16 + i)) = b(0xFA0 + i);
            start = in - u16(0xF9A);
        }
        for (uint32_t i = 0; i < 8; ++i) b(static_cast<uint32_t>(start - 8 + i)) = b(0xF90 + i);
        const uint32_t origin = static_cast<uint32_t>(start - 8);
        const uint32_t outputs = 8 * (count > 16 ? static_cast<uint32_t>((count + 15) / 16) : 1);
        uint32_t frac = u16(0xF98), pos = 0;
        for (uint32_t n = 0; n < outputs; ++n) {
            const uint32_t taps = 0x0C0 + 8 * (frac >> 10);
            int64_t p[4];
            for (uint32_t j = 0; j < 4; ++j) p[j] = mulf(s16(origin + 2 * (pos + j)), s16(taps + 2 * j));
            put16(static_cast<uint32_t>(out + 2 * n), sat(sat(p[0] + p[1]) + sat(p[2] + p[3])));
            frac += 2 * pitch;
            pos += frac >> 16;
            frac &= 0xFFFF;
        }
        for (uint32_t i = 0; i < 8; ++i) b(0xF90 + i) = b(origin + 2 * pos + i);
        put16(0xF98, frac);
        const int64_t dist = start + 2 * pos - in;
        const int64_t rem = ((dist % 16) + 16) % 16;
        put16(0xF9A, rem ? 16 - rem : 0);
        for (uint32_t i = 0; i < 16; ++i) b(0xFA0 + i) = b(static_cast<uint32_t>(in + dist - rem + i));
        write(rec, 0xF90, 32);
    }

    struct Lane {
        int64_t v, f;
    };
    struct Side {
        int64_t target, rh, rl;
        Lane lane[8];
    };
    static Lane saturated(int64_t p) {
        const int64_t v = floordiv(p, 65536);
        if (v > 32767) return {32767, 0xFFFF};
        if (v < -32768) return {-32768, 0};
        return {v, p - 65536 * v};
    }
    static Lane stepped(Lane l, const Side& s) {
        return saturated(l.v * s.rh * 65536 + l.v * s.rl + l.f * s.rh + floordiv(l.f * s.rl, 65536));
    }
    static void stop(Lane& l, const Side& s) {
        if (s.rh > 0) {
            if ((l.v & 0xFFFF) >= (s.target & 0xFFFF)) l.v = s.target;
        } else if (s.target > l.v) {
            l.v = s.target;
        }
    }
    void begin(Side& s, int64_t volume) {
        const Lane first = stepped({volume, 0}, s);
        const int64_t d = sat(first.v - volume), e = first.f;
        for (uint32_t k = 0; k < 8; ++k) {
            const int64_t share = u16(0x0B0 + 2 * k);
            s.lane[k] = saturated(floordiv(e * share, 65536) + d * share + s16(0x050 + 2 * k) * volume * 65536);
            stop(s.lane[k], s);
        }
    }

    void envmixer(uint32_t w0, uint32_t w1) {
        const uint32_t rec = segmented(w1); // resolved once, before any buffer is written
        const uint32_t flags = (w0 >> 16) & 0xFF;
        const bool init = flags & 1, aux = flags & 8;
        const int64_t count = s16(0x364), cc = s16(0x00C);
        Side left{}, right{};
        int64_t dry, wet;
        int64_t groups = count > 0 ? (count + 15) / 16 : 0;
        if (init) {
            left.target = s16(0x370);
            left.rh = as_s16(u32(0x372) >> 16);
            left.rl = u32(0x372) & 0xFFFF;
            right.target = s16(0x376);
            right.rh = as_s16(u32(0x378) >> 16);
            right.rl = u32(0x378) & 0xFFFF;
            dry = s16(0x37C);
            wet = s16(0x37E);
            begin(left, s16(0x366));
            begin(right, s16(0x368));
            groups = std::max<int64_t>(groups, 2);
        } else {
            read(rec, 0xF90, 80);
            left = {s16(0xFD0), s16(0xFD2), u16(0xFD4), {}};
            for (uint32_t k = 0; k < 8; ++k) left.lane[k] = {s16(0xF90 + 2 * k), u16(0xFA0 + 2 * k)};
            right = {s16(0xFD6), s16(0xFD8), u16(0xFDA), {}};
            for (uint32_t k = 0; k < 8; ++k) right.lane[k] = {s16(0xFB0 + 2 * k), u16(0xFC0 + 2 * k)};
            dry = s16(0xFDC);
            wet = s16(0xFDE);
            groups = std::max<int64_t>(groups, 1);
        }
        uint32_t x_at = u16(0x360), bus[4] = {u16(0x362), u16(0x36A), aux ? u16(0x36C) : 0xFE0u,
                                              aux ? u16(0x36E) : 0xFE0u};
        for (uint32_t a : bus) unaligned |= (a & 15) != 0;
        for (int64_t g = 0; g < groups; ++g) {
            if (g > 0 || !init) {
                for (uint32_t k = 0; k < 8; ++k) {
                    left.lane[k] = stepped(left.lane[k], left);
                    stop(left.lane[k], left);
                    right.lane[k] = stepped(right.lane[k], right);
                    stop(right.lane[k], right);
                }
            }
            int64_t x[8], o[4][8];
            for (uint32_t k = 0; k < 8; ++k) {
                x[k] = s16(x_at + 2 * k);
                for (uint32_t n = 0; n < 4; ++n) o[n][k] = s16(bus[n] + 2 * k);
            }
            for (uint32_t k = 0; k < 8; ++k) {
                const int64_t gains[4] = {mulf(left.lane[k].v, dry), mulf(right.lane[k].v, dry),
                                          mulf(left.lane[k].v, wet), mulf(right.lane[k].v, wet)};
                for (uint32_t n = 0; n < 4; ++n)
                    o[n][k] = sat(floordiv(2 * o[n][k] * cc + 2 * x[k] * gains[n] + 32768, 65536));
            }
            // Without the auxiliary flag both wet results go to one place; the right one is stored last.
            for (uint32_t n = 0; n < 4; ++n)
                for (uint32_t k = 0; k < 8; ++k) put16(bus[n] + 2 * k, o[n][k]);
            x_at += 16;
            for (uint32_t n = 0; n < 4; ++n) bus[n] += (n < 2 || aux) ? 16 : 0;
        }
        for (uint32_t k = 0; k < 8; ++k) {
            put16(0xF90 + 2 * k, left.lane[k].v);
            put16(0xFA0 + 2 * k, left.lane[k].f);
            put16(0xFB0 + 2 * k, right.lane[k].v);
            put16(0xFC0 + 2 * k, right.lane[k].f);
        }
        const int64_t block[8] = {left.target, left.rh, left.rl, right.target, right.rh, right.rl, dry, wet};
        for (uint32_t k = 0; k < 8; ++k) put16(0xFD0 + 2 * k, block[k]);
        write(rec, 0xF90, 80);
    }

    void polef(uint32_t w0, uint32_t w1) {
        const uint32_t count = u16(0x364);
        if (count == 0) return;
        const uint32_t rec = segmented(w1);
        const int64_t g = as_s16(w0), big_g = (4 * (w0 & 0xFFFF)) % 65536;
        int64_t a[8], bb[8], bs[8];
        for (uint32_t k = 0; k < 8; ++k) {
            a[k] = s16(0x4C0 + 2 * k);
            bb[k] = s16(0x4D0 + 2 * k);
            bs[k] = floordiv(bb[k] * big_g, 65536);
            put16(0x4D0 + 2 * k, bs[k]);
        }
        int64_t y1 = 0, y2 = 0;
        if (!((w0 >> 16) & 1)) {
            read(rec, 0xF90, 8);
            y1 = s16(0xF94);
            y2 = s16(0xF96);
        }
        const uint32_t in = u16(0x360), out = u16(0x362), groups = (count + 15) / 16;
        for (uint32_t gr = 0; gr < groups; ++gr) {
            int64_t x[8], y[8];
            for (uint32_t i = 0; i < 8; ++i) x[i] = s16(in + 16 * gr + 2 * i);
            for (uint32_t i = 0; i < 8; ++i) {
                int64_t s = a[i] * y1 + bb[i] * y2 + x[i] * g;
                for (uint32_t j = 0; j < i; ++j) s += bs[i - 1 - j] * x[j];
                y[i] = sat(floordiv(as_s32(s), 16384));
            }
            for (uint32_t i = 0; i < 8; ++i) put16(out + 16 * gr + 2 * i, y[i]);
            y1 = y[6];
            y2 = y[7];
        }
        write(rec, out + 16 * groups - 8, 8);
    }

    // Mix and Interleave on 16-aligned buffers (the quad rule then covers every byte).
    void mix(uint32_t w0, uint32_t w1) {
        const uint32_t count = u16(0x364);
        const int64_t gain = as_s16(w0), c6 = s16(0x00C);
        const uint32_t in = (0x5C0 + (w1 >> 16)) & 0xFFFF, m = (0x5C0 + (w1 & 0xFFFF)) & 0xFFFF;
        unaligned |= ((in | m) & 15) != 0;
        for (uint32_t step = 0; step < (count + 31) / 32; ++step) {
            // Sixteen samples of each buffer are loaded before any is stored.
            int64_t ms[16], is[16];
            for (uint32_t s = 0; s < 16; ++s) {
                ms[s] = s16(m + 32 * step + 2 * s);
                is[s] = s16(in + 32 * step + 2 * s);
            }
            for (uint32_t s = 0; s < 16; ++s)
                put16(m + 32 * step + 2 * s, sat(floordiv(2 * ms[s] * c6 + 32768 + 2 * is[s] * gain, 65536)));
        }
    }
    void interleave(uint32_t w1) {
        const uint32_t count = u16(0x364), out = u16(0x362);
        const uint32_t l = (0x5C0 + (w1 >> 16)) & 0xFFFF, r = (0x5C0 + (w1 & 0xFFFF)) & 0xFFFF;
        unaligned |= ((l | r | out) & 15) != 0;
        for (uint32_t k = 0; k < (count + 15) / 16; ++k) {
            int64_t ls[8], rs[8];
            for (uint32_t i = 0; i < 8; ++i) {
                ls[i] = s16(l + 16 * k + 2 * i);
                rs[i] = s16(r + 16 * k + 2 * i);
            }
            for (uint32_t i = 0; i < 8; ++i) {
                put16(out + 32 * k + 4 * i, ls[i]);
                put16(out + 32 * k + 4 * i + 2, rs[i]);
            }
        }
    }

    // The command-list loop and the commands that only move data.
    int run_list() {
        uint32_t list = u32(0xFF0);
        int64_t remaining = as_s32(u32(0xFF4));
        int64_t left = 0;
        uint32_t at = 0x380;
        auto fetch = [&] {
            const int64_t n = remaining < 320 ? remaining : 320;
            read(list, 0x380, static_cast<uint32_t>(n));
            at = 0x380;
            left = n;
        };
        fetch();
        for (uint32_t i = 0; i < 4; ++i) b(0x320 + i) = 0;
        for (bool first = true;; first = false) {
            if (!first && left <= 0) {
                if (remaining <= 0) return 1;
                fetch();
            }
            const uint32_t w0 = u32(at), w1 = u32(at + 4);
            at += 8;
            list += 8;
            remaining -= 8;
            left -= 8;
            const uint32_t target = (static_cast<uint32_t>(s16(0x010 + 2 * ((w0 >> 24) & 0x7F))) & 0xFFF) | 0x1000;
            const uint32_t flags = (w0 >> 16) & 0xFF, lo = w0 & 0xFFFF;
            auto put_u16 = [&](uint32_t a, uint32_t v) { put16(a, v); };
            auto put_u32 = [&](uint32_t a, uint32_t v) {
                put16(a, v >> 16);
                put16(a + 2, v);
            };
            switch (target) {
            case 0x1118: break;
            case 0x1470: adpcm(w0, w1); break;
            case 0x11DC:
                if (w1 & 0xFFFF)
                    for (uint32_t i = 0; i < 16 * (((w1 & 0xFFFF) + 15) / 16); ++i) b(0x5C0 + lo + i) = 0;
                break;
            case 0x1B38: envmixer(w0, w1); break;
            case 0x1214:
                if (u16(0x364)) read(segmented(w1), u16(0x360), u16(0x364));
                break;
            case 0x187C: resample(w0, w1); break;
            case 0x1254:
                if (u16(0x364)) write(segmented(w1), u16(0x362), u16(0x364));
                break;
            case 0x12D0: put_u32(0x320 + 4 * (w1 >> 24), w1 & 0xFFFFFF); break;
            case 0x12EC:
                if (flags & 8) {
                    put_u16(0x36A, lo + 0x5C0);
                    put_u16(0x36C, (w1 >> 16) + 0x5C0);
                    put_u16(0x36E, (w1 & 0xFFFF) + 0x5C0);
                } else {
                    put_u16(0x360, lo + 0x5C0);
                    put_u16(0x362, (w1 >> 16) + 0x5C0);
                    put_u16(0x364, w1 & 0xFFFF);
                }
                break;
            case 0x1328:
                if (flags & 8) {
                    put_u16(0x37C, lo);
                    put_u16(0x37E, w1 & 0xFFFF);
                } else if (flags & 4) {
                    put_u16((flags & 2) ? 0x366 : 0x368, lo);
                } else {
                    put_u16((flags & 2) ? 0x370 : 0x376, lo);
                    put_u32((flags & 2) ? 0x372 : 0x378, w1);
                }
                break;
            case 0x140C: {
                const uint32_t n = w1 & 0xFFFF, src = 0x5C0 + lo, dst = 0x5C0 + (w1 >> 16);
                for (uint32_t off = 0; n && off < 16 * ((n + 15) / 16); off += 16) {
                    uint8_t block[16];
                    for (uint32_t i = 0; i < 16; ++i) block[i] = b(src + off + i);
                    for (uint32_t i = 0; i < 16; ++i) b(dst + off + i) = block[i];
                }
                break;
            }
            case 0x1294: read(segmented(w1), 0x4C0, lo); break;
            case 0x1E24:
                if (u16(0x364)) mix(w0, w1);
                break;
            case 0x138C:
                if (u16(0x364)) interleave(w1);
                break;
            case 0x170C: polef(w0, w1); break;
            case 0x144C: put_u32(0x370, segmented(w1)); break;
            default: return 3;
            }
        }
    }
};

class AspScalarModelTest : public vesk::test::GameTest {
protected:
    std::mt19937 rng{0x5eed};
    uint32_t rnd(uint32_t n) { return static_cast<uint32_t>(rng() % n); }
    uint16_t value() {
        static constexpr uint16_t edges[] = {0x8000, 0x7FFF, 0, 1, 0xFFFF, 0x8001, 0x4000, 0xC000};
        return rnd(3) == 0 ? edges[rnd(8)] : static_cast<uint16_t>(rng());
    }
    void set16(uint32_t a, uint32_t v) { vesk::rsp::dmem_st_u16(a, static_cast<uint16_t>(v)); }
    void set32(uint32_t a, uint32_t v) { vesk::rsp::dmem_st_u32(a, v); }
    uint32_t record() { return area_phys + 8 * rnd((0x1000 - 96) / 8); }
    uint32_t buffer(uint32_t bytes) { return 0x5C0 + 16 * rnd((0xF80 - 0x5C0 - bytes) / 16); }

    void randomise() {
        for (uint32_t a = 0; a < 0x1000; a += 2) set16(a, value());
        for (uint32_t i = 0; i < 0x1000; i += 2) write_u16(area + i, value());
        set32(0x320, 0);
    }
    Model picture() {
        Model m;
        for (uint32_t a = 0; a < 0x1000; ++a) m.d[a] = vesk::rsp::dmem_ld_u8(a);
        const uint8_t* host = vesk::mem::host(rdram, area);
        for (uint32_t i = 0; i < area_size; ++i) m.c[i] = host[i ^ 3];
        return m;
    }
    void show(const Model& m) {
        for (uint32_t a = 0; a < 0x1000; ++a) vesk::rsp::dmem_st_u8(a, m.d[a]);
        uint8_t* host = vesk::mem::host(rdram, area);
        for (uint32_t i = 0; i < area_size; ++i) host[i ^ 3] = m.c[i];
    }
    static std::string differs(const Model& got, const Model& want) {
        for (uint32_t a = 0; a < 0x1000; ++a)
            if (got.d[a] != want.d[a]) return "DMEM byte " + std::to_string(a);
        for (uint32_t i = 0; i < area_size; ++i)
            if (got.c[i] != want.c[i]) return "record byte " + std::to_string(i);
        return "";
    }
    // Runs the handler on both vector widths against the model; false at the first difference.
    template <class Handler, class Reference>
    bool agree(Handler handler, Reference reference, int trial) {
        const Model start = picture();
        Model want = start;
        reference(want);
        EXPECT_FALSE(want.strayed);
        for (const bool wide : {false, true}) {
            if (wide && !vd::asp::wide_vectors_available()) continue;
            show(start);
            const bool was = vd::asp::set_wide_vectors(wide);
            handler();
            vd::asp::set_wide_vectors(was);
            const std::string d = differs(picture(), want);
            EXPECT_EQ(d, "") << "trial " << trial << ", wide " << wide;
            if (!d.empty()) return false;
        }
        return true;
    }
};

constexpr int trials = 400;

TEST_F(AspScalarModelTest, DecodeAdpcm) {
    for (int t = 0; t < trials; ++t) {
        randomise();
        const uint32_t frames = t % 8 == 7 ? rnd(200) : rnd(6);
        if (t % 3 != 0) {
            // The shipped constants, moderate books.
            const uint16_t consts[8] = {0xF000, 0x0F00, 0x00F0, 0x000F, 1, 16, 256, 4096};
            for (uint32_t j = 0; j < 8; ++j) set16(0x030 + 2 * j, consts[j]);
            set16(0x008, 32);
            set16(0x00A, 2048);
            for (uint32_t i = 0; i < 128; ++i) set16(0x4C0 + 2 * i, static_cast<uint32_t>(rnd(8001)) - 4000);
        }
        const uint32_t out = t % 4 == 3 || frames > 40 ? rnd(0x1000) : buffer(32 + 32 * frames);
        set16(0x360, t % 4 == 3 || frames > 40 ? rnd(0x1000) : buffer(9 * frames + 16) + rnd(16));
        set16(0x362, out);
        set16(0x364, frames ? 32 * frames - rnd(32) : 0);
        set32(0x370, record());
        const uint32_t w0 = (1u << 24) | (rnd(4) << 16), w1 = record();
        if (!agree([&] { vd::asp::cmd_adpcm(rdram, w0, w1); }, [&](Model& m) { m.adpcm(w0, w1); }, t)) return;
    }
}

TEST_F(AspScalarModelTest, Resample) {
    for (int t = 0; t < trials; ++t) {
        randomise();
        const uint32_t count = t % 8 == 7 ? value() : t % 4 == 3 ? rnd(0x300) : 16 * rnd(12);
        const uint32_t w1 = record();
        write_u16(area + (w1 - area_phys) + 10, static_cast<uint16_t>(t % 4 == 3 ? value() : 2 * rnd(8)));
        set16(0x360, t % 4 == 3 ? rnd(0x10000) : 0x600 + 16 * rnd(0x40) + 2 * rnd(8));
        set16(0x362, t % 4 == 3 ? rnd(0x10000) : buffer(count + 16));
        set16(0x364, count);
        const uint32_t w0 = (5u << 24) | (rnd(4) << 16) | value();
        if (!agree([&] { vd::asp::cmd_resample(rdram, w0, w1); }, [&](Model& m) { m.resample(w0, w1); }, t)) return;
    }
}

TEST_F(AspScalarModelTest, EnvelopeMix) {
    for (int t = 0; t < trials; ++t) {
        randomise();
        const uint32_t count = t % 4 == 3 ? value() : 16 * rnd(10);
        const uint32_t w1 = record();
        const uint32_t rec = area + (w1 - area_phys);
        if (t % 2 == 0) {
            // Ramps near unit rate that reach their targets.
            for (uint32_t ch = 0; ch < 2; ++ch) {
                const uint32_t rate = 0xC000 + rnd(0x8000);
                const uint16_t target = value();
                set16(ch ? 0x368 : 0x366, value());
                set16(ch ? 0x376 : 0x370, target);
                set32(ch ? 0x378 : 0x372, rate);
                write_u16(rec + 64 + 6 * ch, target);
                write_u16(rec + 66 + 6 * ch, static_cast<uint16_t>(rate >> 16));
                write_u16(rec + 68 + 6 * ch, static_cast<uint16_t>(rate));
                for (uint32_t k = 0; k < 8; ++k)
                    write_u16(rec + 32 * ch + 2 * k, static_cast<uint16_t>(rnd(2) ? target + rnd(16) - 8 : value()));
            }
        }
        if (t % 3 == 0)
            for (uint32_t k = 0; k < 8; ++k) {
                set16(0x050 + 2 * k, 1);
                set16(0x0B0 + 2 * k, 0x2000 * k);
            }
        // Buses 16-aligned (where the order of their stores does not show), anywhere in DMEM and above it.
        const uint32_t span = 16 * (count / 16 + 2);
        for (uint32_t a : {0x360u, 0x362u, 0x36Au, 0x36Cu, 0x36Eu})
            set16(a, t % 4 == 3 || count >= 0x400 ? rnd(0x10000) & ~15u : buffer(span));
        set16(0x364, count);
        const uint32_t w0 = (3u << 24) | (rnd(16) << 16);
        if (!agree([&] { vd::asp::cmd_envmixer(rdram, w0, w1); }, [&](Model& m) { m.envmixer(w0, w1); }, t)) return;
    }
}

TEST_F(AspScalarModelTest, PoleFilter) {
    for (int t = 0; t < trials; ++t) {
        randomise();
        const uint32_t count = t % 4 == 3 ? rnd(0x10000) : 16 * rnd(10) + rnd(2);
        set16(0x360, t % 4 == 3 ? rnd(0x10000) : buffer(count + 16));
        set16(0x362, t % 4 == 3 ? rnd(0x10000) : buffer(count + 16) + 4 * rnd(4));
        set16(0x364, count);
        const uint32_t w0 = (14u << 24) | (rnd(2) << 16) | value(), w1 = record();
        if (!agree([&] { vd::asp::cmd_polef(rdram, w0, w1); }, [&](Model& m) { m.polef(w0, w1); }, t)) return;
    }
}

TEST_F(AspScalarModelTest, MixAndInterleaveOnAlignedBuffers) {
    for (int t = 0; t < trials; ++t) {
        randomise();
        const uint32_t count = rnd(0x140);
        auto rel = [&] { return 16 * rnd((0xF00 - 0x5C0 - 2 * count) / 16); };
        set16(0x364, count);
        set16(0x362, 0x5C0 + 16 * rnd((0xF00 - 0x5C0 - 2 * count) / 16));
        if (rnd(4) == 0) set16(0x00C, 0x8000);
        const uint32_t w0 = value(), w1 = (rel() << 16) | rel();
        const bool mix = t % 2 == 0;
        if (!agree([&] { mix ? vd::asp::cmd_mixer(w0, w1) : vd::asp::cmd_interleave(w1); },
                   [&](Model& m) { mix ? m.mix(w0, w1) : m.interleave(w1); }, t))
            return;
    }
}

} // namespace

namespace {

// Whole command lists of every command, with 16-aligned buffers, state records
// and samples in the compared area, and lists long enough to take several chunks.
TEST_F(AspScalarModelTest, CommandLists) {
    constexpr uint32_t list_phys = area_phys + 0x8000;
    const uint32_t list = area + 0x8000;
    static constexpr uint16_t entries[16] = {0x1118, 0x1470, 0x11DC, 0x1B38, 0x1214, 0x187C, 0x1254, 0x12D0,
                                             0x12EC, 0x1328, 0x140C, 0x1294, 0x1E24, 0x138C, 0x170C, 0x144C};
    int compared = 0;
    for (int t = 0; t < 400; ++t) {
        randomise();
        for (uint32_t n = 0; n < 16; ++n) set16(0x010 + 2 * n, entries[n]);
        auto rel = [&] { return 16 * rnd(0x9C0 / 16); };
        auto where = [&] {
            // Segment 0 (a plain address) or one of the segments the list sets to the area.
            const uint32_t seg = rnd(3);
            return (seg << 24) | (seg ? 8 * rnd(0x6000 / 8) : area_phys + 8 * rnd(0x7000 / 8));
        };
        // Buffer settings left by an earlier list, as aligned as the list's own.
        for (uint32_t a : {0x360u, 0x362u, 0x36Au, 0x36Cu, 0x36Eu}) set16(a, 0x5C0 + rel());
        set16(0x364, rnd(0x200));
        set32(0x370, record());
        bool loop_in_area = true; // the loop flag only while 0x370 names the area
        const uint32_t n = 2 + rnd(100);
        uint32_t w[2 * 102];
        for (uint32_t c = 0; c < 2; ++c) {
            w[2 * c] = 7u << 24;
            w[2 * c + 1] = ((c + 1) << 24) | area_phys;
        }
        for (uint32_t c = 2; c < n; ++c) {
            const uint32_t op = rnd(16);
            uint32_t flags = rnd(16);
            if (op == 1 && !loop_in_area) flags &= ~2u;
            if (op == 9 && (flags & 0xE) == 2) loop_in_area = false;
            if (op == 15) loop_in_area = true;
            uint32_t lo = rnd(0x10000), w1 = rng();
            switch (op) {
            case 1: case 3: case 5: case 6: case 4: case 14: case 15: w1 = where(); break;
            case 2: lo = rel(); w1 = rnd(0x200); break;
            case 7: w1 = ((1 + rnd(2)) << 24) | (area_phys + 8 * rnd(0x100)); break;
            case 8: lo = rel(); w1 = (rel() << 16) | rnd(0x200); break;
            case 10: lo = rel(); w1 = (rel() << 16) | rnd(0x200); break;
            case 11: lo = rnd(0x120); w1 = where(); break;
            case 12: case 13: w1 = (rel() << 16) | rel(); break;
            default: break;
            }
            w[2 * c] = (op << 24) | (flags << 16) | lo;
            w[2 * c + 1] = w1;
        }
        for (uint32_t c = 0; c < 2 * n; ++c) write_u32(list + 4 * c, w[c]);
        set32(0xFF0, list_phys);
        set32(0xFF4, 8 * n);
        Model start = picture();
        Model want = start;
        const int want_exit = want.run_list();
        // A command the list's own transfers rewrote may name any address: left out too.
        if (want.unaligned || want.strayed) continue;
        ++compared;
        testing::internal::CaptureStdout();
        const int got_exit = static_cast<int>(aspMain(rdram, 0));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(got_exit, want_exit) << "trial " << t;
        const std::string d = differs(picture(), want);
        EXPECT_EQ(d, "") << "trial " << t;
        if (!d.empty() || got_exit != want_exit) return;
    }
    EXPECT_GT(compared, 200); // most lists stay with what the model covers
}

} // namespace
