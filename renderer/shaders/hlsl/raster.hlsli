#ifndef ILVO_RASTER_HLSLI
#define ILVO_RASTER_HLSLI
// The console's pixel pipeline for one draw: texture sampling per tile, the
// colour combiner ((A - B) x C + D for colour and alpha, one or two cycles),
// alpha compare and coverage, the blender ((P x a + M x b) >> 5 with 5-bit
// alphas), decal depth and the copy and fill cycles. Everything the render
// state selects comes from a RenderParams value, so the same code serves the
// uber programs (state read per draw) and the specialised ones (state as
// constants).
//
// The combiner works on the console's integers, so results do not depend
// on the GPU's float rounding. The blender's memory colour cannot be
// read here: each blender input is kept as u + v x memory, and the final
// pair (u, v) goes out as colour u with blend factor 1 - v, which the
// fixed-function blend (one, one minus src1 colour) completes for every
// memory weight up to one. Sums past 255 saturate, as the target does.
#include "common.hlsli"
#include "raster_common.hlsli"

static const uint CYCLE_ONE = 0;
static const uint CYCLE_TWO = 1;
static const uint CYCLE_COPY = 2;
static const uint CYCLE_FILL = 3;

uint cycleType(RenderParams rp) { return (rp.omH >> 20) & 3; }

int to8(float v) { return int(clamp(floor(v * 255.0 + 0.5), 0.0, 255.0)); }
int4 to8(float4 v) { return int4(to8(v.x), to8(v.y), to8(v.z), to8(v.w)); }

struct CombinerInputs {
    int4 tex0;
    int4 tex1;
    int4 prim;
    int4 shade;
    int4 env;
    int3 keyCenter;
    int3 keyScale;
    int k4;
    int k5;
    int lod;
    int primLod;
    int noise;
};

// One coordinate as the console takes it: truncated to 10.5 fixed point,
// shifted as an integer (by the factor the tile's shift field stands for),
// less the tile's corner (10.2, so times 8). A coordinate is truncated a hair
// above itself: at a texel's edge the interpolated value may come out a
// rounding error short of the exact one the console steps to.
int tileFixedPoint(float v, float shiftScale, float ul) {
    float fixed = floor(v * 32.0 + 1.0 / 128.0);
    return int(floor(fixed * shiftScale)) - int(ul * 8.0);
}

// Clamp (or no mask), then mirror and wrap, as the tile's cm field and wrap
// size say; last is the last texel the clamp lets through.
int wrapAxis(int c, int size, int cm, int last) {
    if ((cm & 2) != 0 || size == 0) {
        c = clamp(c, 0, max(last, 0));
    }
    if (size != 0) {
        int m = min(size, 1024);
        if ((cm & 1) != 0 && (c & m) != 0) {
            c = ~c;
        }
        c &= m - 1;
    }
    return c;
}

// Texels from the tile's upper-left to its lower-right corner (10.2).
int lastTexel(float ul, float lr) { return int((lr - ul) / 4.0); }

uint tmemByte(uint textureIndex, uint address) {
    return gTMEM[textureIndex].Load(int2(address & 0xFFF, 0)) & 0xFF;
}

// One texel straight from texture memory, with the palette of the other-mode
// TLUT type (2 RGBA16, 3 IA16) for colour-indexed formats.
int4 tmemTexel(RDPTile tile, uint textureIndex, uint tlutType, int2 c) {
    uint fmt = uint(tile.fmt);
    uint siz = uint(tile.siz);
    uint stride = uint(tile.stride);
    uint x = uint(c.x);
    uint y = uint(c.y);
    bool wide = (fmt == 0) && (siz == 3);
    uint s = wide ? 2 : siz;
    bool paletted = tlutType >= 2 && (fmt == 2 || siz <= 1);
    uint mask = (wide || paletted) ? 0x7FF : 0xFFF;
    uint inRow = (x << s) >> 1;
    // Odd rows have the 32-bit words of each 64-bit pair swapped.
    uint swizzle = ((y & 1) != 0) ? 4 : 0;
    uint rowBase = uint(tile.address) + y * stride;
    uint a0 = (rowBase + (inRow ^ swizzle)) & mask;
    uint a1 = (rowBase + ((inRow + 1) ^ swizzle)) & mask;
    uint b0 = tmemByte(textureIndex, a0);
    uint b1 = tmemByte(textureIndex, a1);
    uint n = ((x & 1) == 0 ? (b0 >> 4) : b0) & 15;
    if (paletted) {
        uint e = (siz == 0) ? (2048 + uint(tile.palette) * 128 + n * 8) : (2048 + b0 * 8);
        uint v = (tmemByte(textureIndex, e) << 8) | tmemByte(textureIndex, e + 1);
        if (tlutType == 3) {
            return int4(int(v >> 8), int(v >> 8), int(v >> 8), int(v & 0xFF));
        }
        float4 f = RGBA16ToFloat4(v);
        return int4(to8(f.r), to8(f.g), to8(f.b), (v & 1) != 0 ? 255 : 0);
    }
    if (siz == 3) {
        uint b2 = wide ? tmemByte(textureIndex, a0 | 0x800) : tmemByte(textureIndex, (rowBase + ((inRow + 2) ^ swizzle)) & mask);
        uint b3 = wide ? tmemByte(textureIndex, a1 | 0x800) : tmemByte(textureIndex, (rowBase + ((inRow + 3) ^ swizzle)) & mask);
        return int4(b0, b1, b2, b3);
    }
    if (siz == 2) {
        if (fmt == 0) {
            uint v = b0 * 256 + b1;
            float4 f = RGBA16ToFloat4(v);
            return int4(to8(f.r), to8(f.g), to8(f.b), (v & 1) != 0 ? 255 : 0);
        }
        if (fmt == 3) {
            return int4(b0, b0, b0, b1);
        }
        return int4(b0, b1, b0, b1);
    }
    if (siz == 1) {
        if (fmt == 3) {
            int i = int(b0 >> 4) * 17;
            return int4(i, i, i, int(b0 & 15) * 17);
        }
        return int4(b0, b0, b0, b0);
    }
    if (fmt == 3) {
        uint i = n & 14;
        int v = int((i << 4) | (i << 1) | (i >> 2));
        return int4(v, v, v, (n & 1) != 0 ? 255 : 0);
    }
    return int4(17 * n, 17 * n, 17 * n, 17 * n);
}

// A texel of a tile copy of a 16-bit image read as RGBA16 is what memory
// holds there: a word the image holds (a fill, a copy, an upload) widens to
// the full range of its five bits as the texture unit widens the words it
// reads from memory, a drawn pixel keeps its colour, and the alpha is the
// word's bit, which memory takes from the target's coverage.
int4 tileCopyTexel(RDPTile tile, GPUTile g, float4 c, bool highPrecision) {
    if ((g.flags & 7u) == 7u && tile.fmt == 0 && tile.siz == 2) {
        if (IsImageWord(c)) {
            c.rgb = FullRangeImageWord(c.rgb);
        }
        c.a = float(CoverageAlphaBit(c.a, highPrecision));
    }
    return to8(c);
}

int4 fetchTexel(RDPTile tile, GPUTile g, uint tlutType, int2 c, bool highPrecision) {
    c = int2(wrapAxis(c.x, tile.masks, tile.cms, lastTexel(tile.uls, tile.lrs)),
             wrapAxis(c.y, tile.maskt, tile.cmt, lastTexel(tile.ult, tile.lrt)));
    if ((g.flags & 7) == 1) {
        return tmemTexel(tile, g.textureIndex, tlutType, c);
    }
    int2 size = int2(max(g.textureWidth, 1.0), max(g.textureHeight, 1.0));
    int2 p = int2(floor(float2(c) * float2(g.tcScaleS, g.tcScaleT)));
    p = clamp(p, int2(0, 0), size - 1);
    return tileCopyTexel(tile, g, gTextures[g.textureIndex].Load(int3(p, 0)), highPrecision);
}

// A texel c of a texture with a grid of its own (a replacement, or a tile
// copy at the rendered size), in its level's texels, clamped, mirrored and
// wrapped at the tile's bounds scaled to that level.
int replacementAxis(int c, float scale, int mask, int cm, int last, int size) {
    if ((cm & 2) != 0 || mask == 0) {
        c = clamp(c, 0, max(int(floor(float(max(last, 0) + 1) * scale + 0.5)) - 1, 0));
    }
    if (mask != 0) {
        int m = max(int(floor(float(min(mask, 1024)) * scale + 0.5)), 1);
        int q = c >= 0 ? c / m : -((-c - 1) / m) - 1;
        c -= q * m;
        if ((cm & 1) != 0 && (q & 1) != 0) {
            c = m - 1 - c;
        }
    }
    return clamp(c, 0, size - 1);
}

int4 replacementTexel(RDPTile tile, GPUTile g, int2 c, float2 scale, uint level, bool highPrecision) {
    int2 size = max(int2(max(g.textureWidth, 1.0), max(g.textureHeight, 1.0)) >> level, int2(1, 1));
    c = int2(replacementAxis(c.x, scale.x, tile.masks, tile.cms, lastTexel(tile.uls, tile.lrs), size.x),
             replacementAxis(c.y, scale.y, tile.maskt, tile.cmt, lastTexel(tile.ult, tile.lrt), size.y));
    return tileCopyTexel(tile, g, gTextures[g.textureIndex].Load(int3(c, int(level))), highPrecision);
}

// The console shifts the weighted steps arithmetically: a falling step
// rounds down as a rising one does.
int4 threePoint(int4 t00, int4 t10, int4 t01, int4 t11, int2 f) {
    if (f.x + f.y < 32) {
        return t00 + (((t10 - t00) * f.x + (t01 - t00) * f.y + 16) >> 5);
    }
    return t11 + (((t01 - t11) * (32 - f.x) + (t10 - t11) * (32 - f.y) + 16) >> 5);
}

// One level of a texture on its own grid: the coordinate (10.5, the tile's)
// is scaled before it is cut to a texel, so a larger texture shows its own
// detail, and filtering runs between its own texels. A half shift centres
// the level's block of a console texel on the point where the console's
// filter shows that texel.
int4 sampleOwnLevel(RDPTile tile, GPUTile g, int2 fixedPoint, bool filtered, bool halfShift, uint level,
                    bool highPrecision) {
    float2 scale = float2(g.tcScaleS, g.tcScaleT) / float(1u << level);
    float2 shift = (filtered && halfShift) ? (scale - 1.0) * 16.0 : float2(0.0, 0.0);
    int2 r = int2(floor(float2(fixedPoint) * scale + shift));
    int2 base = r >> 5;
    int4 t00 = replacementTexel(tile, g, base, scale, level, highPrecision);
    if (!filtered) {
        return t00;
    }
    return threePoint(t00, replacementTexel(tile, g, base + int2(1, 0), scale, level, highPrecision),
                      replacementTexel(tile, g, base + int2(0, 1), scale, level, highPrecision),
                      replacementTexel(tile, g, base + int2(1, 1), scale, level, highPrecision), r & 31);
}

// A replacement with levels of its own draws the level its texels per
// pixel ask for: the largest step of either coordinate to the next pixel
// across or down, in the replacement's texels (10.5), picks the level as
// the console's level of detail does, clamped to the file's levels, and the
// fraction to the next level blends the two where the tile filters. One
// level, or a step under a texel, draws the first.
int4 sampleReplacement(RDPTile tile, GPUTile g, int2 fixedPoint, bool filtered, float2 dx, float2 dy) {
    const bool halfShift = (g.flags & 0x20u) != 0;
    const uint levels = uint(max(g.textureDepth, 1.0));
    if ((g.flags & 0x10u) == 0 || levels < 2) {
        return sampleOwnLevel(tile, g, fixedPoint, filtered, halfShift, 0, false);
    }
    const float2 perTexel = float2(tile.shifts * g.tcScaleS, tile.shiftt * g.tcScaleT) * 32.0;
    const float2 step = max(abs(dx), abs(dy)) * perTexel;
    const int lod = int(min(floor(max(step.x, step.y) + 0.5), 32767.0));
    const uint texels = uint(lod >> 5);
    const uint level = min(texels != 0 ? firstbithigh(texels) : 0u, levels - 1);
    const int4 finer = sampleOwnLevel(tile, g, fixedPoint, filtered, halfShift, level, false);
    const int fraction = ((lod << 3) >> level) & 0xFF;
    if (!filtered || texels == 0 || level + 1 >= levels || fraction == 0) {
        return finer;
    }
    const int4 coarser = sampleOwnLevel(tile, g, fixedPoint, filtered, halfShift, level + 1, false);
    return ((coarser - finer) * fraction + finer * 256 + 0x80) >> 8;
}

// Texture coordinates are in texels; the filter works on 5-bit fractions. The
// bilinear filter is the console's three-point one: the triangle of the three
// nearest texels. The draws call it in uniform control flow, so the
// coordinate's derivatives are taken here, before the tile's kind is known;
// at is where the pixel samples (uv, or uv held within a rectangle's points).
int4 sampleTile(RenderParams rp, uint tileIndex, float2 uv, float2 at) {
    const float2 dx = ddx(uv);
    const float2 dy = ddy(uv);
    RDPTile tile = RDPTiles[tileIndex];
    GPUTile g = GPUTiles[tileIndex];
    uint tlutType = (rp.omH >> 14) & 3;
    int2 fixedPoint = int2(tileFixedPoint(at.x, tile.shifts, tile.uls), tileFixedPoint(at.y, tile.shiftt, tile.ult));
    int2 base = fixedPoint >> 5;
    bool filtered = cycleType(rp) != CYCLE_COPY && ((rp.omH >> 12) & 3) >= 2;
    if ((g.flags & 7u) == 2u) {
        return sampleReplacement(tile, g, fixedPoint, filtered, dx, dy);
    }
    // A framebuffer tile copy is read at the size it was rendered at.
    const bool highPrecision = (rp.flags & (1u << 29)) != 0;
    if ((g.flags & 7u) == 7u) {
        return sampleOwnLevel(tile, g, fixedPoint, filtered, false, 0, highPrecision);
    }
    int4 t00 = fetchTexel(tile, g, tlutType, base, highPrecision);
    if (!filtered) {
        return t00;
    }
    int4 t10 = fetchTexel(tile, g, tlutType, base + int2(1, 0), highPrecision);
    int4 t01 = fetchTexel(tile, g, tlutType, base + int2(0, 1), highPrecision);
    int4 t11 = fetchTexel(tile, g, tlutType, base + int2(1, 1), highPrecision);
    return threePoint(t00, t10, t01, t11, fixedPoint & 31);
}

// The console's level of detail. Texels a pixel: the largest step of either
// coordinate (10.5, before the tiles' shifts) to the next pixel across or
// down, as the difference of the truncated coordinates; with scale set, the
// step is measured across a console pixel, so scaled output picks the
// console's level. Its log2 picks the level, clamped to the call's levels
// (max: the last) and raised to the primitive's minimum level; the fraction
// between levels goes to the combiners. Tiles are indices into the call's
// tiles: TEXEL0's and TEXEL1's. Sharpen makes the fraction negative when
// magnified; detail keeps the call's first tile for the detail texture.
// Without texture LOD the fraction is the same and the tiles stay the call's.
struct TextureLOD {
    uint texel0;
    uint texel1;
    int fraction;
};

// A step past the 15 bits the level takes counts as the largest.
int lodStep(float v, float d) {
    float a = v * 32.0 + 1.0 / 128.0;
    return int(min(abs(floor(a + d * 32.0) - floor(a)), 32767.0));
}

// Colour C 13 or alpha C 0 in either cycle.
bool readsLODFraction(RenderParams rp) {
    return ((rp.ccH >> 15) & 31) == 13 || (rp.ccH & 31) == 13 || ((rp.ccH >> 9) & 7) == 0 ||
           ((rp.ccL >> 18) & 7) == 0;
}

TextureLOD textureLOD(RenderParams rp, RenderIndices ri, RDPParams p, float2 uv, float2 dx, float2 dy) {
    TextureLOD r;
    r.texel0 = ri.rdpTileIndex;
    r.texel1 = ri.rdpTileCount > 1 ? ri.rdpTileIndex + 1 : ri.rdpTileIndex;
    r.fraction = 0;
    const bool levels = (rp.omH & (1u << 16)) != 0;
    if (!levels && !readsLODFraction(rp)) {
        return r;
    }
    const bool sharpen = (rp.omH & (1u << 17)) != 0;
    const bool detail = (rp.omH & (1u << 18)) != 0;
    const float scale = (rp.flags & (1u << 28)) != 0 ? max(FbParams.resolutionScale.y, 1.0 / 64.0) : 1.0;
    dx *= scale;
    dy *= scale;
    int lod = max(max(lodStep(uv.x, dx.x), lodStep(uv.y, dx.y)), max(lodStep(uv.x, dy.x), lodStep(uv.y, dy.y)));
    const int minLevel = int(p.primLODY * 32.0 + 0.5);
    lod = lod >= 0x4000 ? 0x7FFF : max(lod, minLevel);
    const int count = int(ri.rdpTileCount);
    const int maxLevel = max(count - 1 - (detail ? 1 : 0), 0);
    const bool magnify = lod < 32;
    const uint texels = uint(lod >> 5) & 0xFFu;
    const int level = texels != 0 ? int(firstbithigh(texels)) : 0;
    const bool distant = (lod & 0x6000) != 0 || level >= maxLevel;
    int fraction = ((lod << 3) >> level) & 0xFF;
    if (!sharpen && !detail) {
        fraction = distant ? 0xFF : (magnify ? 0 : fraction);
    }
    r.fraction = (sharpen && magnify) ? fraction - 256 : fraction;
    if (!levels || count == 0) {
        return r;
    }
    const int tile = distant ? maxLevel : level;
    int t0, t1;
    if (!detail) {
        t0 = tile;
        t1 = (distant || (!sharpen && magnify)) ? t0 : t0 + 1;
    } else {
        t0 = magnify ? tile : tile + 1;
        t1 = (!distant && !magnify) ? tile + 2 : tile + 1;
    }
    r.texel0 = ri.rdpTileIndex + uint(clamp(t0, 0, count - 1));
    r.texel1 = ri.rdpTileIndex + uint(clamp(t1, 0, count - 1));
    return r;
}

// The combiner's operands are 9 bits wide. Its 1 is 0x100, so (1 - 0) x c
// gives c back. The combined value the second cycle reads is the first's
// 9 bits as they came out: as A, B or D up to 0x17F counts up and above it
// down; as C, where the bits are signed, from 0x100 down.
static const int COMBINER_ONE = 0x100;

int operand9(int v) {
    const int w = v & 0x1FF;
    return w >= 0x180 ? w - 0x200 : w;
}
int4 operand9(int4 v) { return int4(operand9(v.x), operand9(v.y), operand9(v.z), operand9(v.w)); }

int multiplier9(int v) {
    const int w = v & 0x1FF;
    return w >= 0x100 ? w - 0x200 : w;
}
int4 multiplier9(int4 v) { return int4(multiplier9(v.x), multiplier9(v.y), multiplier9(v.z), multiplier9(v.w)); }

// A cycle's 9 bits as the pixel takes them: 0x100 to 0x17F saturate at
// 255, 0x180 and above are below zero.
int combinedOutput(int v) { return v < 0x100 ? v : (v < 0x180 ? 255 : 0); }
int4 combinedOutput(int4 v) {
    return int4(combinedOutput(v.x), combinedOutput(v.y), combinedOutput(v.z), combinedOutput(v.w));
}

int3 combinerA(uint s, int4 comb, CombinerInputs i) {
    switch (s) {
    case 0: return comb.rgb;
    case 1: return i.tex0.rgb;
    case 2: return i.tex1.rgb;
    case 3: return i.prim.rgb;
    case 4: return i.shade.rgb;
    case 5: return i.env.rgb;
    case 6: return int3(COMBINER_ONE, COMBINER_ONE, COMBINER_ONE);
    case 7: return int3(i.noise, i.noise, i.noise);
    default: return int3(0, 0, 0);
    }
}

int3 combinerB(uint s, int4 comb, CombinerInputs i) {
    switch (s) {
    case 0: return comb.rgb;
    case 1: return i.tex0.rgb;
    case 2: return i.tex1.rgb;
    case 3: return i.prim.rgb;
    case 4: return i.shade.rgb;
    case 5: return i.env.rgb;
    case 6: return i.keyCenter;
    case 7: return int3(i.k4, i.k4, i.k4);
    default: return int3(0, 0, 0);
    }
}

int3 combinerC(uint s, int4 comb, CombinerInputs i) {
    switch (s) {
    case 0: return comb.rgb;
    case 1: return i.tex0.rgb;
    case 2: return i.tex1.rgb;
    case 3: return i.prim.rgb;
    case 4: return i.shade.rgb;
    case 5: return i.env.rgb;
    case 6: return i.keyScale;
    case 7: return int3(comb.a, comb.a, comb.a);
    case 8: return int3(i.tex0.a, i.tex0.a, i.tex0.a);
    case 9: return int3(i.tex1.a, i.tex1.a, i.tex1.a);
    case 10: return int3(i.prim.a, i.prim.a, i.prim.a);
    case 11: return int3(i.shade.a, i.shade.a, i.shade.a);
    case 12: return int3(i.env.a, i.env.a, i.env.a);
    case 13: return int3(i.lod, i.lod, i.lod);
    case 14: return int3(i.primLod, i.primLod, i.primLod);
    case 15: return int3(i.k5, i.k5, i.k5);
    default: return int3(0, 0, 0);
    }
}

int3 combinerD(uint s, int4 comb, CombinerInputs i) {
    switch (s) {
    case 0: return comb.rgb;
    case 1: return i.tex0.rgb;
    case 2: return i.tex1.rgb;
    case 3: return i.prim.rgb;
    case 4: return i.shade.rgb;
    case 5: return i.env.rgb;
    case 6: return int3(COMBINER_ONE, COMBINER_ONE, COMBINER_ONE);
    default: return int3(0, 0, 0);
    }
}

// Alpha A, B and D.
int combinerAlpha(uint s, int4 comb, CombinerInputs i) {
    switch (s) {
    case 0: return comb.a;
    case 1: return i.tex0.a;
    case 2: return i.tex1.a;
    case 3: return i.prim.a;
    case 4: return i.shade.a;
    case 5: return i.env.a;
    case 6: return COMBINER_ONE;
    default: return 0;
    }
}

int combinerAlphaC(uint s, int4 comb, CombinerInputs i) {
    switch (s) {
    case 0: return i.lod;
    case 1: return i.tex0.a;
    case 2: return i.tex1.a;
    case 3: return i.prim.a;
    case 4: return i.shade.a;
    case 5: return i.env.a;
    case 6: return i.primLod;
    default: return 0;
    }
}

// One combiner cycle; cycle 0 is the first of two, cycle 1 the second (and
// the only one the one-cycle mode runs). comb and the result are the 9 bits
// a cycle gives (combinedOutput makes a pixel of them).
int4 combineCycle(RenderParams rp, uint cycle, int4 comb, CombinerInputs i) {
    uint a, b, c, d, aa, ab, ac, ad;
    if (cycle == 0) {
        a = (rp.ccH >> 20) & 15;
        c = (rp.ccH >> 15) & 31;
        aa = (rp.ccH >> 12) & 7;
        ac = (rp.ccH >> 9) & 7;
        b = (rp.ccL >> 28) & 15;
        d = (rp.ccL >> 15) & 7;
        ab = (rp.ccL >> 12) & 7;
        ad = (rp.ccL >> 9) & 7;
    } else {
        a = (rp.ccH >> 5) & 15;
        c = rp.ccH & 31;
        b = (rp.ccL >> 24) & 15;
        aa = (rp.ccL >> 21) & 7;
        ac = (rp.ccL >> 18) & 7;
        d = (rp.ccL >> 6) & 7;
        ab = (rp.ccL >> 3) & 7;
        ad = rp.ccL & 7;
    }
    // The console's fixed point: d takes 8 fraction bits, the sum is rounded
    // at 0x80 and shifted back (arithmetically: falling products round
    // down as rising ones do), keeping 9 bits.
    const int4 operand = operand9(comb);
    const int4 multiplier = multiplier9(comb);
    int3 rgb = (combinerA(a, operand, i) - combinerB(b, operand, i)) * combinerC(c, multiplier, i) +
               combinerD(d, operand, i) * 256;
    int alpha = (combinerAlpha(aa, operand, i) - combinerAlpha(ab, operand, i)) * combinerAlphaC(ac, operand, i) +
                combinerAlpha(ad, operand, i) * 256;
    return ((int4(rgb, alpha) + 0x80) >> 8) & 0x1FF;
}

// A blender colour: u (0..255 units) plus v times the colour in memory.
struct BlendTerm {
    float3 u;
    float v;
};

BlendTerm blendTerm(float3 u, float v) {
    BlendTerm t;
    t.u = u;
    t.v = v;
    return t;
}

BlendTerm blenderColor(uint s, BlendTerm comb, RDPParams p) {
    switch (s) {
    case 0: return comb;
    case 1: return blendTerm(float3(0.0, 0.0, 0.0), 1.0);
    case 2: return blendTerm(float3(to8(float4(p.blendColorR, p.blendColorG, p.blendColorB, 0.0)).rgb), 0.0);
    default: return blendTerm(float3(to8(float4(p.fogColorR, p.fogColorG, p.fogColorB, 0.0)).rgb), 0.0);
    }
}

int blenderAlphaA(uint s, int combAlpha, int shadeAlpha, RDPParams p) {
    switch (s) {
    case 0: return combAlpha;
    case 1: return to8(p.fogColorA);
    case 2: return shadeAlpha;
    default: return 0;
    }
}

// The memory alpha (coverage) counts as full: targets here carry no partial coverage.
int blenderAlphaB(uint s, int a) {
    switch (s) {
    case 0: return 255 - a;
    case 1: return 255;
    case 2: return 255;
    default: return 0;
    }
}

// One blender cycle (0: first, 1: second). Without the full formula the cycle
// passes its first colour input through, as the console does on fully
// covered pixels without force blend. Otherwise the console takes 5-bit
// alphas, a = A >> 3 and b = (B >> 3) + 1, and shifts: (P a + M b) >> 5,
// truncated (B one: M at full weight, the sum); with a memory term the
// truncation is left to the pixel's output.
BlendTerm blendCycle(RenderParams rp, uint cycle, BlendTerm comb, int combAlpha, int shadeAlpha, RDPParams p,
                     bool full) {
    uint shift = cycle == 0 ? 18 : 16;
    uint pSel = (rp.omL >> (shift + 12)) & 3;
    uint aSel = (rp.omL >> (shift + 8)) & 3;
    uint mSel = (rp.omL >> (shift + 4)) & 3;
    uint bSel = (rp.omL >> shift) & 3;
    BlendTerm P = blenderColor(pSel, comb, p);
    if (!full) {
        return P;
    }
    BlendTerm M = blenderColor(mSel, comb, p);
    int a = blenderAlphaA(aSel, combAlpha, shadeAlpha, p);
    int a5 = a >> 3;
    int b5 = (blenderAlphaB(bSel, a) >> 3) + 1;
    if (P.v == 0.0 && M.v == 0.0) {
        int3 r = (int3(P.u) * a5 + int3(M.u) * b5) >> 5;
        return blendTerm(float3(min(r, int3(255, 255, 255))), 0.0);
    }
    float fa = float(a5) / 32.0;
    float fb = float(b5) / 32.0;
    return blendTerm(P.u * fa + M.u * fb, P.v * fa + M.v * fb);
}

void RasterVS(const RenderParams rp, in float4 iPosition, in float2 iUV, in float4 iColor, out float4 oPosition,
              out float2 oUV, out float4 oSmoothColor, out float4 oFlatColor) {
    RenderIndices ri = instanceRenderIndices[gRasterParams.renderIndex];
    float w = iPosition.w;
    // A rectangle's vertices are the unit square that the screen transform
    // maps onto its pixels; other vertices are in target pixels.
    float2 ndc = (rp.flags & 1u) != 0
                     ? iPosition.xy
                     : float2(iPosition.x / FbParams.resolution.x * 2.0 - 1.0,
                              1.0 - iPosition.y / FbParams.resolution.y * 2.0);
    ndc = ndc * gRasterParams.screenScale + gRasterParams.screenOffset;
    float z = iPosition.z;
    // Z source: the primitive's depth in place of the vertex depth.
    if ((rp.omL & 4) != 0) {
        z = instanceRDPParams[ri.instanceIndex].primDepthX;
    }
    oPosition = float4(ndc * w, z * w, w);
#ifdef ILVO_SPIRV
    // Normalised y points up as in Direct3D; Vulkan's points down.
    oPosition.y = -oPosition.y;
#endif
    oUV = iUV;
    oSmoothColor = iColor;
    oFlatColor = iColor;
}

// False when the pixel is not drawn. resultColor is the blended colour's part
// without memory, resultAlpha the blend factor (alpha: the coverage stored).
bool RasterPS(const RenderParams rp, float4 vertexPosition, float2 vertexUV, float4 vertexSmoothColor,
              float4 vertexFlatColor, bool unused, out float4 resultColor, out float4 resultAlpha) {
    RenderIndices ri = instanceRenderIndices[gRasterParams.renderIndex];
    RDPParams p = instanceRDPParams[ri.instanceIndex];
    const uint cycles = cycleType(rp);
    const bool highPrecision = (rp.flags & (1u << 29)) != 0;
    const float coverageUnit = highPrecision ? (1.0 / 65535.0) : (1.0 / 255.0);
    float depthSlope = fwidth(vertexPosition.z);
    float2 uvDx = ddx(vertexUV);
    float2 uvDy = ddy(vertexUV);
    resultColor = float4(0.0, 0.0, 0.0, 0.0);
    resultAlpha = float4(1.0, 1.0, 1.0, 1.0);

    if (cycles == CYCLE_FILL) {
        // The fill word holds four pixels of an 8-bit image and two of a
        // 16-bit one: console column 4n + k takes the k-th of the primitive,
        // environment, fog and blend colours' places (the display-list state
        // puts the word's pixels there).
        float scaleX = max(FbParams.resolutionScale.x, 1.0 / 64.0);
        uint column = uint(max(floor(vertexPosition.x / scaleX), 0.0)) & 3;
        if (column == 0) {
            resultColor = float4(p.primColorR, p.primColorG, p.primColorB, p.primColorA);
        } else if (column == 1) {
            resultColor = float4(p.envColorR, p.envColorG, p.envColorB, p.envColorA);
        } else if (column == 2) {
            resultColor = float4(p.fogColorR, p.fogColorG, p.fogColorB, p.fogColorA);
        } else {
            resultColor = float4(p.blendColorR, p.blendColorG, p.blendColorB, p.blendColorA);
        }
        return true;
    }

    // A rectangle's pixel samples at its place on the line through the
    // console's points (a scaled target between them), never past the first
    // or the last of them.
    float2 sampleUV = vertexUV;
    if ((rp.flags & 1u) != 0) {
        sampleUV = clamp(vertexUV, float2(p.rectMinS, p.rectMinT), float2(p.rectMaxS, p.rectMaxT));
    }

    const uint alphaCompare = rp.omL & 3;
    if (cycles == CYCLE_COPY) {
        int4 texel = sampleTile(rp, ri.rdpTileIndex, vertexUV, sampleUV);
        if (alphaCompare != 0 && texel.a == 0) {
            return false;
        }
        // The texel is stored as it is, its alpha (coverage) bit included. A
        // 16-bit colour word of the console's own texture, or of the image a
        // tile copy reads (the word memory holds there), lands as the target
        // holds image words: its five bits shifted up three, alpha full or
        // none. A replacement's texels are drawn colours.
        RDPTile tile = RDPTiles[ri.rdpTileIndex];
        const uint tlutType = (rp.omH >> 14) & 3;
        const uint source = GPUTiles[ri.rdpTileIndex].flags & 7u;
        const bool words = (tile.fmt == 0 && tile.siz == 2) || (tlutType == 2 && (tile.fmt == 2 || tile.siz <= 1));
        if (words && ((source & 6u) == 0 || source == 7u)) {
            resultColor = float4(float3(texel.rgb & 0xF8) / 255.0, texel.a != 0 ? 1.0 : 0.0);
        } else {
            resultColor = float4(float3(texel.rgb) / 255.0, float(texel.a >> 5) * coverageUnit);
        }
        return true;
    }

    const TextureLOD lod = textureLOD(rp, ri, p, vertexUV, uvDx, uvDy);
    CombinerInputs i;
    i.tex0 = ri.rdpTileCount > 0 ? sampleTile(rp, lod.texel0, vertexUV, sampleUV) : int4(0, 0, 0, 0);
    i.tex1 = ri.rdpTileCount > 0 ? sampleTile(rp, lod.texel1, vertexUV, sampleUV) : int4(0, 0, 0, 0);
    i.prim = to8(float4(p.primColorR, p.primColorG, p.primColorB, p.primColorA));
    const bool smoothOnly = (rp.flags & 8) != 0;
    i.shade = to8(smoothOnly ? vertexSmoothColor : vertexFlatColor);
    i.env = to8(float4(p.envColorR, p.envColorG, p.envColorB, p.envColorA));
    i.keyCenter = to8(float4(p.keyCenterR, p.keyCenterG, p.keyCenterB, 0.0)).rgb;
    i.keyScale = to8(float4(p.keyScaleR, p.keyScaleG, p.keyScaleB, 0.0)).rgb;
    // The convert command's 9 bits: K4 an operand, K5 a multiplier.
    i.k4 = operand9(p.convertK4);
    i.k5 = multiplier9(p.convertK5);
    i.lod = lod.fraction;
    // The fraction arrives as its byte / 256.
    i.primLod = int(clamp(floor(p.primLODX * 256.0 + 0.5), 0.0, 255.0));
    uint2 pixel = uint2(vertexPosition.xy);
    uint random = rasterRand(FrParams.frameCount, pixel.y * 16384 + pixel.x);
    i.noise = int(random & 0xFF);

    int4 combined = int4(0, 0, 0, 0);
    if (cycles == CYCLE_TWO) {
        combined = combineCycle(rp, 0, combined, i);
    }
    combined = combinedOutput(combineCycle(rp, 1, combined, i));

    // Alpha compare: against the blend colour's alpha, or against noise.
    if (alphaCompare == 3) {
        if (combined.a < int((random >> 8) & 0xFF)) {
            return false;
        }
    } else if (alphaCompare != 0) {
        if (combined.a < to8(p.blendColorA)) {
            return false;
        }
    }

    // Coverage: times alpha when asked; a pixel left without coverage is not drawn.
    int coverage = 7;
    if ((rp.omL & (1u << 12)) != 0) {
        coverage = combined.a >> 5;
        if (coverage == 0) {
            return false;
        }
    }

    // Decal: drawn only where it lies on the depth already there.
    if (((rp.omL >> 10) & 3) == 3 && (rp.omL & 0x10) != 0) {
#ifdef MULTISAMPLING
        float background = gBackgroundDepth.Load(int2(vertexPosition.xy), 0);
#else
        float background = gBackgroundDepth.Load(int3(int2(vertexPosition.xy), 0));
#endif
        float tolerance = max(depthSlope, 1.0 / 65536.0);
        if (abs(vertexPosition.z - background) > tolerance) {
            return false;
        }
    }

    // The first of two cycles blends whether or not force blend is on.
    const bool forceBlend = (rp.omL & (1u << 14)) != 0;
    BlendTerm blended = blendTerm(float3(combined.rgb), 0.0);
    if (cycles == CYCLE_TWO) {
        blended = blendCycle(rp, 0, blended, combined.a, i.shade.a, p, true);
        blended = blendCycle(rp, 1, blended, combined.a, i.shade.a, p, forceBlend);
    } else {
        blended = blendCycle(rp, 0, blended, combined.a, i.shade.a, p, forceBlend);
    }

    // With memory the sum is truncated as the console's shift does: the
    // target rounds to nearest, so the part without memory goes half a unit
    // lower, less a margin above the blend's float error and below the sum's
    // 1/32 steps.
    if (blended.v > 0.0) {
        blended.u -= 0.5 - 1.0 / 64.0;
    }

    // Target alpha: the coverage, added to memory by the pipeline for wrap and
    // save (save adds nothing), forced full for the full mode. The colour is
    // the part without memory as it is (the target's blend adds it to memory
    // times one minus the factor), so memory at full weight still adds it.
    uint coverageDest = (rp.omL >> 8) & 3;
    float storedCoverage = coverageDest == 3 ? 0.0 : float(coverageDest == 2 ? 7 : coverage) * coverageUnit;
    float keep = saturate(1.0 - blended.v);
    resultColor = float4(saturate(blended.u / 255.0), storedCoverage);
    resultAlpha = float4(keep, keep, keep, keep);
    return true;
}

#endif
