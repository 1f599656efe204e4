// Combiner, blender, sampling, coverage and cycle modes drawn by the raster
// programs on lavapipe, pixel for pixel against a small model of the
// console's formulas written here; and specialised pipelines against the
// uber shader.
#include "raster_fixture.h"

#include "render/ilvo_raster_shader.h"
#include "render/ilvo_shader_compiler.h"
#include "spirv/ilvo_spirv.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace Ilvo {
namespace {

using namespace cresk;
using test::RasterDraw;
using test::TestGPUTile;
using test::TestRDPTile;
using test::unit;

// Combiner selectors of one cycle: colour a, b, c, d and alpha a, b, c, d.
struct Cycle {
    uint32_t a, b, c, d, aa, ab, ac, ad;
};

// The two combine words from the selectors of both cycles.
ShaderKey combineWords(const Cycle &c0, const Cycle &c1) {
    ShaderKey k;
    k.ccH = c0.a << 20 | c0.c << 15 | c0.aa << 12 | c0.ac << 9 | c1.a << 5 | c1.c;
    k.ccL = c0.b << 28 | c1.b << 24 | c1.aa << 21 | c1.ac << 18 | c0.d << 15 | c0.ab << 12 | c0.ad << 9 | c1.d << 6 |
            c1.ab << 3 | c1.ad;
    return k;
}

constexpr uint32_t CYCLE_TWO = 1u << 20, CYCLE_COPY = 2u << 20, CYCLE_FILL = 3u << 20;
constexpr uint32_t FILTER_BILERP = 2u << 12, TLUT_RGBA16 = 2u << 14;
constexpr uint32_t AC_THRESHOLD = 1, AC_DITHER = 3, Z_CMP = 0x10, ZMODE_DEC = 0xC00, FORCE_BL = 0x4000,
                   CVG_X_ALPHA = 0x1000;

constexpr uint32_t blender(uint32_t p0, uint32_t a0, uint32_t m0, uint32_t b0, uint32_t p1 = 0, uint32_t a1 = 0,
                           uint32_t m1 = 0, uint32_t b1 = 0) {
    return p0 << 30 | a0 << 26 | m0 << 22 | b0 << 18 | p1 << 28 | a1 << 24 | m1 << 20 | b1 << 16;
}

// Colour = texel 0, alpha = texel 0.
const Cycle TEX0{8, 8, 16, 1, 7, 7, 7, 1};
const Cycle SHADE{8, 8, 16, 4, 7, 7, 7, 4};
const Cycle PASS{8, 8, 16, 0, 7, 7, 7, 0};

// ---- the model -------------------------------------------------------------

struct Px {
    int v[4];
};

uint32_t initRand(uint32_t v0, uint32_t v1) {
    uint32_t s0 = 0;
    for (int n = 0; n < 16; n++) {
        s0 += 0x9E3779B9u;
        v0 += ((v1 << 4) + 0xA341316Cu) ^ (v1 + s0) ^ ((v1 >> 5) + 0xC8013EA4u);
        v1 += ((v0 << 4) + 0xAD90777Du) ^ (v0 + s0) ^ ((v0 >> 5) + 0x7E95761Eu);
    }
    return v0;
}

int to8(double v) {
    return int(std::clamp(std::floor(v * 255.0 + 0.5), 0.0, 255.0));
}

Px decodeTexel(uint32_t word) {
    return {{int(word & 0xFF), int(word >> 8 & 0xFF), int(word >> 16 & 0xFF), int(word >> 24)}};
}

struct Model {
    const RasterDraw &d;
    uint32_t cycles() const { return (d.key.omH >> 20) & 3; }

    // size: the wrap size in texels (0: no mask).
    int wrap(int c, int size, int cm, int last) const {
        if ((cm & 2) || size == 0) c = std::clamp(c, 0, std::max(last, 0));
        if (size != 0) {
            if ((cm & 1) && (c & size)) c = ~c;
            c &= size - 1;
        }
        return c;
    }

    Px texel(const TestRDPTile &tile, const TestGPUTile &g, int x, int y) const {
        x = wrap(x, tile.masks, tile.cms, int((tile.lrs - tile.uls) / 4));
        y = wrap(y, tile.maskt, tile.cmt, int((tile.lrt - tile.ult) / 4));
        if (g.flags & 1) {
            // The 4-bit index texture of the fixture, palette of RGBA5551 entries.
            const uint32_t n = (x + y * 4) & 15;
            const uint32_t r = (n * 2) & 31, gg = (31 - n) & 31, b = (n & 3);
            auto expand = [](uint32_t c) { return int(c << 3 | c >> 2); };
            return {{expand(r), expand(gg), expand(b), (n & 1) ? 255 : 0}};
        }
        x = std::clamp(int(std::floor(x * g.tcScale[0])), 0, 3);
        y = std::clamp(int(std::floor(y * g.tcScale[1])), 0, 3);
        return decodeTexel(test::RasterDrawTest::textureTexel(g.textureIndex, x, y));
    }


    Px sample(uint32_t index, double u, double v) const {
        const TestRDPTile &tile = d.tiles[index];
        const TestGPUTile g = index < d.gpuTiles.size() ? d.gpuTiles[index] : TestGPUTile{};
        // Truncated to 10.5, shifted as an integer, less the corner (10.2).
        auto fixedPoint = [](double c, float scale, float ul) {
            return int(std::floor(std::floor(c * 32) * scale)) - int(ul * 8);
        };
        const int fs = fixedPoint(u, tile.shifts, tile.uls), ft = fixedPoint(v, tile.shiftt, tile.ult);
        const int bx = fs >> 5, by = ft >> 5;
        const Px t00 = texel(tile, g, bx, by);
        const bool filtered = cycles() != 2 && ((d.key.omH >> 12) & 3) >= 2;
        if (!filtered) return t00;
        const int fx = fs & 31, fy = ft & 31;
        const Px t10 = texel(tile, g, bx + 1, by), t01 = texel(tile, g, bx, by + 1), t11 = texel(tile, g, bx + 1, by + 1);
        Px out;
        for (int i = 0; i < 4; i++) {
            // The console's arithmetic shift: falling steps round down too.
            if (fx + fy < 32) {
                out.v[i] = t00.v[i] + (((t10.v[i] - t00.v[i]) * fx + (t01.v[i] - t00.v[i]) * fy + 16) >> 5);
            } else {
                out.v[i] = t11.v[i] + (((t01.v[i] - t11.v[i]) * (32 - fx) + (t10.v[i] - t11.v[i]) * (32 - fy) + 16) >> 5);
            }
        }
        return out;
    }

    struct Inputs {
        Px tex0, tex1, prim, shade, env;
        int center[3], scale[3], k4, k5, lod, primLod, noise;
    };

    // The console's fixed point: d x 256, rounded at 0x80, shifted by 8
    // (down for negative sums too).
    static int fixedPoint(int product, int d) {
        return int(std::floor((double(product) + double(d) * 256.0 + 128.0) / 256.0));
    }

    // The combiner's operands are 9 bits: A, B and D count up to 0x17F and
    // below zero from 0x180, C is signed, and the 1 input is 0x100. A cycle
    // keeps the low 9 bits of its result, which the next cycle reads so; the
    // pixel takes 0x100 to 0x17F as 255, 0x180 and above as 0.
    static int operand(int v) {
        v &= 0x1FF;
        return v >= 0x180 ? v - 0x200 : v;
    }
    static int multiplier(int v) {
        v &= 0x1FF;
        return v >= 0x100 ? v - 0x200 : v;
    }
    static int pixelOf(int bits) { return bits < 0x100 ? bits : bits < 0x180 ? 255 : 0; }

    Px combine(const Cycle &c, const Px &comb, const Inputs &i) const {
        auto pick = [&](uint32_t s, int ch, int which) -> int {
            // which: 0 A, 1 B, 2 C, 3 D
            switch (s) {
            case 0: return which == 2 ? comb.v[ch] : comb.v[ch];
            case 1: return i.tex0.v[ch];
            case 2: return i.tex1.v[ch];
            case 3: return i.prim.v[ch];
            case 4: return i.shade.v[ch];
            case 5: return i.env.v[ch];
            case 6: return which == 0 || which == 3 ? 0x100 : which == 1 ? i.center[ch] : i.scale[ch];
            case 7: return which == 0 ? i.noise : which == 1 ? i.k4 : which == 2 ? comb.v[3] : 0;
            case 8: return which == 2 ? i.tex0.v[3] : 0;
            case 9: return which == 2 ? i.tex1.v[3] : 0;
            case 10: return which == 2 ? i.prim.v[3] : 0;
            case 11: return which == 2 ? i.shade.v[3] : 0;
            case 12: return which == 2 ? i.env.v[3] : 0;
            case 13: return which == 2 ? i.lod : 0;
            case 14: return which == 2 ? i.primLod : 0;
            case 15: return which == 2 ? i.k5 : 0;
            default: return 0;
            }
        };
        auto alpha = [&](uint32_t s, bool isC) -> int {
            switch (s) {
            case 0: return isC ? i.lod : comb.v[3];
            case 1: return i.tex0.v[3];
            case 2: return i.tex1.v[3];
            case 3: return i.prim.v[3];
            case 4: return i.shade.v[3];
            case 5: return i.env.v[3];
            case 6: return isC ? i.primLod : 0x100;
            default: return 0;
            }
        };
        Px out;
        for (int ch = 0; ch < 3; ch++) {
            // Selectors beyond D's range are zero; D has only 0-7.
            const int a = operand(pick(c.a, ch, 0)), b = operand(pick(c.b, ch, 1)), cc = multiplier(pick(c.c, ch, 2));
            const int dd = c.d <= 6 ? operand(pick(c.d, ch, 3)) : 0;
            out.v[ch] = fixedPoint((a - b) * cc, dd) & 0x1FF;
        }
        out.v[3] = fixedPoint((operand(alpha(c.aa, false)) - operand(alpha(c.ab, false))) * multiplier(alpha(c.ac, true)),
                              operand(alpha(c.ad, false))) &
                   0x1FF;
        return out;
    }

    // Colour u (0..255) plus v times memory; carried: a cycle's sum with memory.
    struct Term {
        double u[3];
        double v;
        bool exact;
        bool carried = false;
    };

    // (P a + M b) >> 5 with 5-bit alphas, a = A >> 3 and b = (B >> 3) + 1,
    // whenever the cycle blends: always the first of two, otherwise with
    // force blend; B one adds M whole.
    Term blendCycle(int cycle, const Term &comb, int combAlpha, int shadeAlpha, bool full) const {
        const uint32_t shift = cycle == 0 ? 18 : 16, omL = d.key.omL;
        const uint32_t pSel = omL >> (shift + 12) & 3, aSel = omL >> (shift + 8) & 3, mSel = omL >> (shift + 4) & 3,
                       bSel = omL >> shift & 3;
        auto color = [&](uint32_t s) -> Term {
            const float *c = s == 2 ? d.params.blendColor : d.params.fogColor;
            switch (s) {
            case 0: return comb;
            case 1: return {{0, 0, 0}, 1, true};
            default: return {{double(to8(c[0])), double(to8(c[1])), double(to8(c[2]))}, 0, true};
            }
        };
        Term P = color(pSel);
        if (!full) return P;
        Term M = color(mSel);
        P.exact = P.exact && !P.carried;
        M.exact = M.exact && !M.carried;
        const int a = aSel == 0 ? combAlpha : aSel == 1 ? to8(d.params.fogColor[3]) : aSel == 2 ? shadeAlpha : 0;
        const int b = bSel == 0 ? 255 - a : bSel == 3 ? 0 : 255;
        const int a5 = a >> 3, b5 = (b >> 3) + 1;
        Term out;
        if (P.v == 0 && M.v == 0) {
            for (int ch = 0; ch < 3; ch++) out.u[ch] = std::min((int(P.u[ch]) * a5 + int(M.u[ch]) * b5) >> 5, 255);
            out.v = 0;
            out.exact = P.exact && M.exact;
            return out;
        }
        for (int ch = 0; ch < 3; ch++) out.u[ch] = (P.u[ch] * a5 + M.u[ch] * b5) / 32;
        out.v = (P.v * a5 + M.v * b5) / 32;
        // The sum with memory is truncated once, at the end: exact unless a
        // cycle before left memory in it (the console truncates there too).
        out.exact = P.exact && M.exact;
        out.carried = true;
        return out;
    }

    // The expected pixel, and whether it may differ by one step (the GPU's blend).
    std::pair<Px, bool> pixel(uint32_t x, uint32_t y) const {
        const Px memory{{d.memory[0], d.memory[1], d.memory[2], d.memory[3]}};
        const uint32_t omL = d.key.omL;
        if (cycles() == 3) {
            // Columns 4n to 4n + 3 the primitive, environment, fog and blend
            // colours' places in turn.
            const float* places[4] = {d.params.primColor, d.params.envColor, d.params.fogColor,
                                      d.params.blendColor};
            const float* c = places[x & 3];
            return {{{to8(c[0]), to8(c[1]), to8(c[2]), to8(c[3])}}, false};
        }
        const double u = (x + 0.5) * d.uvScale + d.uvOffset, v = (y + 0.5) * d.uvScale + d.uvOffset;
        const uint32_t alphaAdd = omL & 0x100;
        auto finish = [&](Px c, int coverage) {
            const uint32_t dest = (omL >> 8) & 3;
            const int stored = dest == 3 ? 0 : dest == 2 ? 7 : coverage;
            c.v[3] = alphaAdd ? std::min(memory.v[3] + stored, 255) : stored;
            return c;
        };
        if (cycles() == 2) {
            Px t = sample(0, u, v);
            if ((omL & 3) != 0 && t.v[3] == 0) return {memory, false};
            // A 16-bit colour word of the console's texture (an RGBA16
            // texel or palette entry) lands as memory holds it: five bits a
            // channel, shifted up three, alpha full or none.
            const TestRDPTile &tile = d.tiles[0];
            const bool palette = ((d.key.omH >> 14) & 3) == 2 && (tile.fmt == 2 || tile.siz <= 1);
            if (((tile.fmt == 0 && tile.siz == 2) || palette) && (d.gpuTiles[0].flags & 6) == 0) {
                for (int ch = 0; ch < 3; ch++) t.v[ch] &= 0xF8;
                return {finish(t, t.v[3] != 0 ? 255 : 0), false};
            }
            // The texel's own alpha (coverage) bit.
            return {finish(t, t.v[3] >> 5), false};
        }
        Inputs i{};
        i.tex0 = d.tiles.empty() ? Px{} : sample(0, u, v);
        i.tex1 = d.tiles.size() > 1 ? sample(1, u, v) : i.tex0;
        const float *p = d.params.primColor, *e = d.params.envColor;
        i.prim = {{to8(p[0]), to8(p[1]), to8(p[2]), to8(p[3])}};
        i.env = {{to8(e[0]), to8(e[1]), to8(e[2]), to8(e[3])}};
        i.shade = {{d.shade[0], d.shade[1], d.shade[2], d.shade[3]}};
        for (int ch = 0; ch < 3; ch++) {
            i.center[ch] = to8(d.params.keyCenter[ch]);
            i.scale[ch] = to8(d.params.keyScale[ch]);
        }
        i.k4 = d.params.convertK[4];
        i.k5 = d.params.convertK[5];
        i.primLod = to8(d.params.primLOD[0]);
        const uint32_t random = initRand(d.frame, y * 16384 + x);
        i.noise = int(random & 0xFF);

        const Cycle c0 = cycle(0), c1 = cycle(1);
        Px comb{};
        if (cycles() == 1) comb = combine(c0, comb, i);
        comb = combine(c1, comb, i);
        for (int ch = 0; ch < 4; ch++) comb.v[ch] = pixelOf(comb.v[ch]);

        const uint32_t ac = omL & 3;
        if (ac == 3 && comb.v[3] < int((random >> 8) & 0xFF)) return {memory, false};
        if (ac != 0 && ac != 3 && comb.v[3] < to8(d.params.blendColor[3])) return {memory, false};
        int coverage = 7;
        if (omL & CVG_X_ALPHA) {
            coverage = comb.v[3] >> 5;
            if (coverage == 0) return {memory, false};
        }
        if (((omL >> 10) & 3) == 3 && (omL & Z_CMP) && std::fabs(d.z - d.backgroundDepth) > 1.0 / 65536.0) {
            return {memory, false};
        }
        const bool force = (omL & FORCE_BL) != 0;
        Term t{{double(comb.v[0]), double(comb.v[1]), double(comb.v[2])}, 0, true};
        if (cycles() == 1) {
            t = blendCycle(0, t, comb.v[3], i.shade.v[3], true);
            t = blendCycle(1, t, comb.v[3], i.shade.v[3], force);
        } else {
            t = blendCycle(0, t, comb.v[3], i.shade.v[3], force);
        }
        // With memory the sum is shifted too: truncated, at most 255.
        Px out;
        for (int ch = 0; ch < 3; ch++) {
            out.v[ch] = std::clamp(int(std::floor(t.u[ch] + t.v * memory.v[ch])), 0, 255);
        }
        return {finish(out, coverage), !t.exact};
    }

    Cycle cycle(int n) const { return n == 0 ? cycle0 : cycle1; }
    Cycle cycle0{}, cycle1{};
};

// ---- the table --------------------------------------------------------------

struct Row {
    const char *name;
    Cycle c0, c1;
    uint32_t omL, omH;
    std::function<void(RasterDraw &)> adjust;
};

RasterDraw baseDraw() {
    RasterDraw d;
    d.params = {{unit(200), unit(100), unit(50), unit(180)}, {0.4f, 0}, {0.5f, 0},
                {unit(60), unit(120), unit(240), unit(90)}, {unit(10), unit(250), unit(130), unit(160)},
                {unit(90), unit(40), unit(220), unit(128)}, {unit(30), unit(60), unit(90)},
                {unit(200), unit(150), unit(100)}, {0, 0, 0, 0, 40, 0x1C4}};
    d.tiles = {TestRDPTile{}};
    d.gpuTiles = {TestGPUTile{}};
    d.shade = {150, 80, 230, 100};
    // As 16-bit memory holds colours: five bits a channel, shifted up three.
    d.memory = {1 << 3, 25 << 3, 12 << 3, 3};
    return d;
}

std::vector<Row> rows() {
    auto twoTiles = [](RasterDraw &d) {
        d.tiles = {TestRDPTile{}, TestRDPTile{}};
        TestGPUTile second;
        second.textureIndex = 1;
        d.gpuTiles = {TestGPUTile{}, second};
    };
    auto tmemTile = [](RasterDraw &d) {
        TestRDPTile t;
        t.fmt = 2;
        t.siz = 0;
        t.stride = 8;
        t.palette = 1;
        TestGPUTile g;
        g.textureIndex = 2;
        g.flags = 1;
        d.tiles = {t};
        d.gpuTiles = {g};
    };
    return {
        // Combiner.
        {"shade", SHADE, SHADE, 0, 0, nullptr},
        {"texel 0 times shade", {1, 8, 4, 7, 1, 7, 4, 7}, {1, 8, 4, 7, 1, 7, 4, 7}, 0, 0, nullptr},
        {"texel 0 towards prim by env alpha", {1, 3, 12, 3, 1, 3, 5, 3}, {1, 3, 12, 3, 1, 3, 5, 3}, 0, 0, nullptr},
        {"signed difference", {3, 1, 8, 5, 6, 1, 3, 7}, {3, 1, 8, 5, 6, 1, 3, 7}, 0, 0, nullptr},
        {"two cycles: combined in the second", {1, 8, 4, 7, 1, 7, 4, 7}, {0, 5, 3, 5, 0, 7, 3, 7}, 0, CYCLE_TWO,
         nullptr},
        {"two cycles: texel 1 by combined alpha", TEX0, {2, 0, 7, 0, 2, 0, 1, 0}, 0, CYCLE_TWO, twoTiles},
        {"key centre and scale", {6, 6, 6, 7, 7, 7, 7, 6}, {6, 6, 6, 7, 7, 7, 7, 6}, 0, 0, nullptr},
        // The convert command's 9 bits: K5 0x1C4 is -60; K4 0x150 counts up
        // (336), 0x1D8 down (-40).
        {"convert constants", {4, 7, 15, 5, 4, 7, 7, 5}, {4, 7, 15, 5, 4, 7, 7, 5}, 0, 0, nullptr},
        {"convert constants past 0xFF", {4, 7, 15, 5, 4, 7, 7, 5}, {4, 7, 15, 5, 4, 7, 7, 5}, 0, 0,
         [](RasterDraw &d) {
             d.params.convertK[4] = 0x150;
             d.params.convertK[5] = 0x0C0;
         }},
        {"convert constants below zero", {4, 7, 15, 5, 4, 7, 7, 5}, {4, 7, 15, 5, 4, 7, 7, 5}, 0, 0,
         [](RasterDraw &d) { d.params.convertK[4] = 0x1D8; }},
        {"one: (1 - shade) x prim alpha", {6, 4, 10, 7, 6, 4, 3, 7}, {6, 4, 10, 7, 6, 4, 3, 7}, 0, 0, nullptr},
        {"two cycles: a first cycle past 255 carried", {6, 8, 3, 5, 7, 7, 7, 6}, {0, 5, 12, 7, 0, 7, 5, 7}, 0,
         CYCLE_TWO, nullptr},
        {"two cycles: a first cycle below zero carried", {8, 3, 10, 7, 7, 3, 5, 7}, {5, 0, 12, 7, 5, 0, 3, 7}, 0,
         CYCLE_TWO, nullptr},
        {"noise by prim LOD fraction", {7, 8, 14, 7, 6, 7, 6, 7}, {7, 8, 14, 7, 6, 7, 6, 7}, 0, 0,
         [](RasterDraw &d) { d.frame = 5; }},
        {"LOD fraction and out-of-range selectors", {9, 15, 13, 6, 0, 7, 0, 6}, {9, 15, 13, 6, 0, 7, 0, 6}, 0, 0,
         nullptr},
        {"alpha inputs", {8, 8, 16, 3, 6, 1, 3, 4}, {8, 8, 16, 3, 6, 1, 3, 4}, 0, 0, nullptr},
        // Texture sampling.
        {"clamp", TEX0, TEX0, 0, 0, nullptr},
        {"wrap at a mask of 4", TEX0, TEX0, 0, 0, [](RasterDraw &d) { d.tiles[0].masks = 4; }},
        {"mirror at a mask of 4", TEX0, TEX0, 0, 0,
         [](RasterDraw &d) {
             d.tiles[0].masks = 4;
             d.tiles[0].cms = 1;
             d.tiles[0].maskt = 2;
             d.tiles[0].cmt = 1;
         }},
        {"clamp before the mask", TEX0, TEX0, 0, 0,
         [](RasterDraw &d) {
             d.tiles[0].masks = 2;
             d.tiles[0].cms = 2;
             d.tiles[0].lrs = 8;
         }},
        {"shift right by 1", TEX0, TEX0, 0, 0, [](RasterDraw &d) { d.tiles[0].shifts = 0.5f; }},
        {"shift 15 doubles", TEX0, TEX0, 0, 0, [](RasterDraw &d) { d.tiles[0].shiftt = 2.0f; }},
        {"tile origin", TEX0, TEX0, 0, 0,
         [](RasterDraw &d) {
             d.tiles[0].uls = 4;
             d.tiles[0].lrs = 16;
         }},
        {"three-point filter, upper triangle", TEX0, TEX0, 0, FILTER_BILERP,
         [](RasterDraw &d) { d.uvOffset = -0.25f; }},
        {"three-point filter, lower triangle", TEX0, TEX0, 0, FILTER_BILERP,
         [](RasterDraw &d) { d.uvOffset = 0.25f + 1.0f / 64; }},
        {"replacement texture scale", TEX0, TEX0, 0, 0,
         [](RasterDraw &d) {
             d.gpuTiles[0].tcScale[0] = 0.5f;
             d.tiles[0].lrs = 28;
         }},
        {"texture memory with a palette", TEX0, TEX0, 0, TLUT_RGBA16, tmemTile},
        // Blender.
        {"no force blend: the combined colour", SHADE, SHADE, blender(0, 0, 1, 0), 0, nullptr},
        {"force blend over memory", SHADE, SHADE, FORCE_BL | blender(0, 0, 1, 0), 0, nullptr},
        {"fog by shade alpha", SHADE, SHADE, FORCE_BL | blender(3, 2, 0, 0), 0, nullptr},
        {"blend colour with B one", SHADE, SHADE, FORCE_BL | blender(2, 1, 1, 2), 0, nullptr},
        {"add: memory whole and the colour by its alpha", SHADE, SHADE, FORCE_BL | blender(0, 0, 1, 2), 0, nullptr},
        {"add past 255 saturates", SHADE, SHADE, FORCE_BL | blender(0, 0, 1, 2), 0,
         [](RasterDraw &d) { d.shade[3] = 255; }},
        {"memory colour first", SHADE, SHADE, blender(1, 0, 0, 0), 0, nullptr},
        {"zero weights", SHADE, SHADE, FORCE_BL | blender(0, 3, 2, 3), 0, nullptr},
        {"two cycles: fog, then over memory", SHADE, PASS, FORCE_BL | blender(3, 2, 0, 0, 0, 0, 1, 0), CYCLE_TWO,
         nullptr},
        {"two cycles without force blend: fog only", SHADE, PASS, blender(3, 2, 0, 0, 0, 0, 1, 0), CYCLE_TWO, nullptr},
        {"two cycles: memory in both", SHADE, PASS, FORCE_BL | blender(1, 2, 0, 0, 0, 0, 1, 0), CYCLE_TWO, nullptr},
        // Alpha compare and coverage.
        {"alpha threshold", TEX0, TEX0, AC_THRESHOLD, 0, nullptr},
        {"alpha against noise", TEX0, TEX0, AC_DITHER, 0, [](RasterDraw &d) { d.frame = 9; }},
        {"coverage times alpha", TEX0, TEX0, CVG_X_ALPHA, 0, nullptr},
        {"no coverage left", SHADE, SHADE, CVG_X_ALPHA, 0, [](RasterDraw &d) { d.shade[3] = 31; }},
        {"coverage wrap adds", SHADE, SHADE, 0x100, 0, nullptr},
        {"coverage save keeps memory", SHADE, SHADE, 0x300, 0, nullptr},
        {"coverage full", TEX0, TEX0, CVG_X_ALPHA | 0x200, 0, nullptr},
        // Cycle types and depth.
        {"copy takes texel 0 unfiltered", SHADE, SHADE, 0, CYCLE_COPY | FILTER_BILERP, nullptr},
        {"copy drops texels without alpha", SHADE, SHADE, AC_THRESHOLD, CYCLE_COPY | TLUT_RGBA16, tmemTile},
        {"copy stores a 16-bit texture's words", SHADE, SHADE, 0, CYCLE_COPY, [](RasterDraw &d) { d.tiles[0].siz = 2; }},
        {"fill takes the primitive, environment, fog and blend colours in turn", SHADE, SHADE,
         FORCE_BL | blender(1, 0, 1, 0), CYCLE_FILL, nullptr},
        {"decal on the depth there", SHADE, SHADE, Z_CMP | ZMODE_DEC, 0, nullptr},
        {"decal off the depth there", SHADE, SHADE, Z_CMP | ZMODE_DEC, 0,
         [](RasterDraw &d) { d.backgroundDepth = 0.75f; }},
    };
}

RasterDraw drawOf(const Row &row) {
    RasterDraw d = baseDraw();
    const ShaderKey words = combineWords(row.c0, row.c1);
    d.key = {words.ccL, words.ccH, row.omL, row.omH, 8};
    if (row.adjust) row.adjust(d);
    return d;
}

class RasterPixelsTest : public test::RasterDrawTest {
public:
    // The uber shader too is built once for the suite, before its device goes.
    static void TearDownTestSuite() {
        uber.reset();
        RasterDrawTest::TearDownTestSuite();
    }

protected:
    void SetUp() override {
        RasterDrawTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_FALSE(modulesFailed) << "the raster modules could not be read";
        if (uber == nullptr) {
            uber = std::make_unique<UberShader>(device.get(), RenderShaderFormat::SPIRV, MultisamplingConfig(1, false),
                                                shaders.get(), 2);
            uber->waitForPipelines();
            modulesFailed = true;
            for (uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) {
                uint64_t bytes = 0;
                const uint32_t *words = rasterModuleWords(slot, &bytes);
                ASSERT_TRUE(modules[slot].parse(words, bytes)) << slot;
            }
            modulesFailed = false;
        }
    }

    std::vector<uint32_t> drawUber(const RasterDraw &d) {
        const RasterPipelineOptions o = rasterPipelineOptions(d.key);
        return render(uber->getPipeline(o.depthTest, o.depthWrite, o.alphaAdd), uber->rasterLayout(), d);
    }

    static inline std::unique_ptr<UberShader> uber;
    static inline SpirvShader modules[RasterModuleSlotCount];
    static inline bool modulesFailed = false;
};

TEST_F(RasterPixelsTest, ModesMatchTheModel) {
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        const RasterDraw d = drawOf(row);
        Model model{d};
        model.cycle0 = row.c0;
        model.cycle1 = row.c1;
        const std::vector<uint32_t> out = drawUber(d);
        ASSERT_EQ(out.size(), size_t(W * H));
        int mismatches = 0;
        for (uint32_t y = 0; y < H; y++) {
            for (uint32_t x = 0; x < W; x++) {
                const auto [want, loose] = model.pixel(x, y);
                const Px got = decodeTexel(out[y * W + x]);
                for (int ch = 0; ch < 4; ch++) {
                    const int tolerance = (loose && ch < 3) ? 1 : 0;
                    if (std::abs(got.v[ch] - want.v[ch]) > tolerance && mismatches++ < 6) {
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << ch << ": got " << got.v[ch]
                                      << ", model " << want.v[ch];
                    }
                }
            }
        }
    }
}

TEST_F(RasterPixelsTest, SpecializedPixelsEqualUberPixels) {
    HlslCompiler compiler;
    const MultisamplingConfig single(1, false);
    const std::vector<Row> table = rows();
    std::vector<std::unique_ptr<SpecializedShader>> built;
    for (size_t r = 0; r < table.size(); r++) {
        const Row &row = table[r];
        SCOPED_TRACE(row.name);
        // Every row smooth; every fourth also with the flat colour.
        for (uint32_t flags : {8u, 0u}) {
            if (flags == 0 && r % 4 != 0) continue;
            RasterDraw d = drawOf(row);
            d.key.flags = flags;
            // Rows that differ only in what the draw reads share the key's pipeline.
            auto same = std::find_if(built.begin(), built.end(), [&](const auto &s) { return s->key == d.key; });
            if (same == built.end()) {
                built.push_back(std::make_unique<SpecializedShader>(device.get(), d.key, uber->rasterLayout(),
                                                                    RenderShaderFormat::SPIRV, single, &compiler,
                                                                    modules));
                same = built.end() - 1;
            }
            const SpecializedShader &special = **same;
            ASSERT_TRUE(test::valid(special.pipeline.get()));
            EXPECT_EQ(render(special.pipeline.get(), uber->rasterLayout(), d), drawUber(d)) << "flags " << flags;
        }
    }
}

TEST_F(RasterPixelsTest, SpecialisationFoldsTheRenderState) {
    const uint32_t values[5] = {0, 0, 0xFFFFFFFFu, 0x12345678u, 8};
    std::vector<SpirvSpecConstant> constants(5);
    for (uint32_t i = 0; i < 5; i++) constants[i] = {i, {values[i]}};
    for (uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) {
        SCOPED_TRACE(slot);
        std::vector<uint8_t> out;
        ASSERT_TRUE(modules[slot].specialize(constants.data(), 5, out, true));
        uint64_t bytes = 0;
        rasterModuleWords(slot, &bytes);
        EXPECT_LT(out.size(), bytes);
        // No specialisation constant is left.
        SpirvShader again;
        ASSERT_TRUE(again.parse(reinterpret_cast<const uint32_t *>(out.data()), out.size()));
        for (const SpirvSpecConstantSlot &c : again.specConstants) {
            EXPECT_EQ(c.constantInstruction, 0xFFFFFFFFu);
        }
    }
}

} // namespace
} // namespace Ilvo
