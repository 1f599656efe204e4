// The primitives the RDP draws by itself: fill and texture rectangles, each a
// draw call of its own, and raw edge-coefficient triangles.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/ilvo_enhancement_configuration.h"
#include "hle/ilvo_gbi.h"
#include "hle/ilvo_rdp.h"
#include "hle/ilvo_state.h"

namespace Ilvo {

namespace {

constexpr float UnitSquare[24] = {-1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1};

uint32_t cycleType(uint32_t otherModeHigh) { return (otherModeHigh >> 20) & 3; }

bool fixRectLR(const State* state) {
    return state->block.enhancementConfig == nullptr || state->block.enhancementConfig->rect.fixRectLR;
}

// The span end of a texture coordinate: s + step x span in 10.5 texels.
// Wide, since the aligned rectangles' 16-bit corners make spans that
// overflow 32 bits at the largest steps.
float spanEnd(int32_t step, int32_t span, int32_t start) {
    return static_cast<float>((int64_t(step) * 4 * span + int64_t(start) * 128) >> 7) / 32.0f;
}

bool unitStep(int16_t v) { return v == 0x400 || static_cast<uint16_t>(v) == 0xFC00; }

int64_t arg(uint32_t v) { return static_cast<int64_t>(v); }

// A whole float as 32 bits, held at the ends: an edge's slope can take a
// vertex of a raw triangle past what 32 bits of subpixels hold.
int32_t saturated(float v) {
    if (!(v > -2147483648.0f)) {
        return INT32_MIN;
    }
    return v < 2147483648.0f ? static_cast<int32_t>(v) : INT32_MAX;
}

// A signed 16.16 value from its integer and fraction halves.
float fixed1616(uint32_t integer, uint32_t fraction) {
    return static_cast<float>(static_cast<int32_t>(((integer & 0xFFFF) << 16) | (fraction & 0xFFFF))) / 65536.0f;
}

// Four 16.16 values of a shade or texture block: word i holds the integer
// halves, word i + 2 the fraction halves.
void blockValues(const GBIInstruction* block, uint32_t integerWord, float (&out)[4]) {
    const GBIInstruction& hi = block[integerWord];
    const GBIInstruction& lo = block[integerWord + 2];
    out[0] = fixed1616(hi.w0 >> 16, lo.w0 >> 16);
    out[1] = fixed1616(hi.w0, lo.w0);
    out[2] = fixed1616(hi.w1 >> 16, lo.w1 >> 16);
    out[3] = fixed1616(hi.w1, lo.w1);
}

} // namespace

void RDP::fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    const RecordedCall recorded(state, "RDP.fillRect", {ulx, uly, lrx, lry});
    fillRectAligned(ulx, uly, lrx, lry, rectAlign);
}

void RDP::fillRectAligned(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const RectAlign& align) {
    const RecordedCall recorded(state, "RDP.fillRectAligned", {ulx, uly, lrx, lry, align.originLeft, align.originRight});
    if (lrx < ulx || lry < uly) {
        return;
    }
    // Copy and fill modes draw the lower-right pixel too.
    if ((otherModeHigh & OtherModeCopyOrFill) != 0) {
        lrx |= 3;
        lry |= 3;
    }
    drawRect(ulx, uly, lrx, lry, 0, 0, 0, 0, false, align);
}

void RDP::texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t, int16_t dsdx,
                  int16_t dtdy, bool flip) {
    const RecordedCall recorded(state, "RDP.texRect", {ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip ? 1 : 0});
    texRectAligned(ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip, rectAlign);
}

void RDP::texRectAligned(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                         int16_t dsdx, int16_t dtdy, bool flip, const RectAlign& align) {
    const RecordedCall recorded(state, "RDP.texRectAligned",
                                {ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip ? 1 : 0, align.originLeft,
                                 align.originRight});
    auto& call = state->drawCall;
    if (call.textureOn != 1 || call.textureTile != tile || call.textureLevels != 1) {
        call.textureOn = 1;
        call.textureTile = tile;
        call.textureLevels = 1;
        markAttribute(AttributeTexture);
    }
    if (cycleType(otherModeHigh) == 2) {
        // Copy mode steps four texels per clock.
        lrx |= 3;
        lry |= 3;
        dsdx = static_cast<int16_t>(dsdx >> 2);
    }
    drawRect(ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip, align);
}

void RDP::drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx,
                   int16_t dtdy, bool flip, const RectAlign& align) {
    const uint32_t cycle = cycleType(otherModeHigh);
    if (cycle >= 2) {
        ulx &= ~3;
        uly &= ~3;
    }
    ulx += align.offsetUlx;
    uly += align.offsetUly;
    lrx += align.offsetLrx;
    lry += align.offsetLry;

    const SubpixelRect scissorRect = currentScissor();
    if (fixRectLR(state) && !scissorRect.isNull()) {
        // Snap a lower-right edge lying within a pixel of the scissor's.
        if (std::abs(scissorRect.lrx - lrx) < 5 && ulx < scissorRect.lrx) {
            lrx = scissorRect.lrx;
        }
        if (std::abs(scissorRect.lry - lry) < 5 && uly < scissorRect.lry) {
            lry = scissorRect.lry;
        }
    }
    if (align.originLeft < 2048) {
        ulx += (static_cast<int32_t>(colorImage.width) * align.originLeft) >> 8;
    }
    if (align.originRight < 2048) {
        lrx += (static_cast<int32_t>(colorImage.width) * align.originRight) >> 8;
    }
    const SubpixelRect rect(ulx, uly, lrx, lry);
    if (rect.isEmpty()) {
        return;
    }

    checkFramebufferPair();
    state->submitDrawCall();
    Workload& w = state->currentWorkload();
    FramebufferPair& pair = w.framebufferPairs[w.currentFramebufferPairIndex()];
    if (!pair.inProjection(0, DrawCallKind::Rectangle)) {
        pair.addProjection(0, DrawCallKind::Rectangle);
    }
    SubpixelRect clipped;
    if (!scissorRect.isNull()) {
        mergeClampedX(pair.scissorRect, scissorRect, static_cast<int32_t>(colorImage.width) * 4);
        clipped = scissorRect.intersection(rect);
        if (!clipped.isNull()) {
            pair.drawColorRect.merge(clipped);
            if ((otherModeLow & OtherModeDepthUpdate) != 0) {
                pair.drawDepthRect.merge(clipped);
            }
        }
    }

    if (state->submitIfAttributesChanged()) {
        state->updateDrawCall();
    }
    auto& call = state->drawCall;
    call.minWorldIndex = 0;
    call.maxWorldIndex = 0;
    call.rect = rect;
    call.dsdx = static_cast<uint16_t>(dsdx);
    call.dtdy = static_cast<uint16_t>(dtdy);
    call.rectOrigins[0] = align.originLeft;
    call.rectOrigins[1] = align.originRight;
    call.rectAspectMode = rectMode;

    DrawData& d = w.drawData;
    d.rectPos.insert(d.rectPos.end(), std::begin(UnitSquare), std::end(UnitSquare));
    d.rectColor.insert(d.rectColor.end(), 24, 0.0f);

    const int32_t width = rect.width(true, true);
    const int32_t height = rect.height(true, true);
    const int32_t sSpan = flip ? height : width;
    const int32_t tSpan = flip ? width : height;
    const float tOffset = (uly & 3) != 0 ? static_cast<float>(dtdy >> 5) / 32.0f : 0.0f;
    // Pixel i samples s0 + i x dsdx (row j t0 + j x dtdy): the span's end is
    // where the pixel past the last would sample, so the step stays the
    // console's. The pixels sample no further than the last pixel's point
    // (a scaled target's last pixels would): the call keeps both points.
    const float s0 = static_cast<float>(s) / 32.0f;
    const float t0 = static_cast<float>(t) / 32.0f + tOffset;
    const float s1 = spanEnd(dsdx, sSpan, s);
    const float t1 = spanEnd(dtdy, tSpan, t) + tOffset;
    const float sLast = spanEnd(dsdx, std::max(sSpan - 1, 0), s);
    const float tLast = spanEnd(dtdy, std::max(tSpan - 1, 0), t) + tOffset;
    call.rectTcBounds[0] = std::min(s0, sLast);
    call.rectTcBounds[1] = std::min(t0, tLast);
    call.rectTcBounds[2] = std::max(s0, sLast);
    call.rectTcBounds[3] = std::max(t0, tLast);
    // The texels a bilinear rectangle reads end with its last point's.
    float sampledS1 = s1, sampledT1 = t1;
    const bool bilinear = ((otherModeHigh >> 12) & 3) != 0;
    if (!(unitStep(dsdx) && unitStep(dtdy)) && cycle < 2 && bilinear) {
        if (sSpan > 1) {
            sampledS1 -= static_cast<float>(dsdx) / 1024.0f;
        }
        if (tSpan > 1) {
            sampledT1 -= static_cast<float>(dtdy) / 1024.0f;
        }
    }
    if (flip) {
        const float c[12] = {s0, t0, s0, t1, s1, t0, s1, t1, s0, t1, s1, t0};
        d.rectTc.insert(d.rectTc.end(), std::begin(c), std::end(c));
    } else {
        const float c[12] = {s0, t0, s1, t0, s0, t1, s1, t1, s1, t0, s0, t1};
        d.rectTc.insert(d.rectTc.end(), std::begin(c), std::end(c));
    }
    call.triangleCount += 2;

    // The texels the rectangle samples, within the scissor.
    if (scissorRect.isNull() || scissorRect.contains(rect)) {
        extendTileTexelBounds(s0, t0);
        extendTileTexelBounds(sampledS1, sampledT1);
        return;
    }
    if (clipped.isNull()) {
        return;
    }
    int32_t dl = clipped.left(true) - rect.left(true);
    int32_t dt = clipped.top(true) - rect.top(true);
    int32_t dr = clipped.right(true) - rect.left(true);
    int32_t db = clipped.bottom(true) - rect.top(true);
    if (flip) {
        std::swap(dl, dt);
        std::swap(dr, db);
    }
    extendTileTexelBounds(spanEnd(dsdx, dl, s), spanEnd(dtdy, dt, t) + tOffset);
    extendTileTexelBounds(spanEnd(dsdx, dr, s), spanEnd(dtdy, db, t) + tOffset);
}

void RDP::extendTileTexelBounds(float s, float t) {
    const auto& call = state->drawCall;
    std::vector<DrawCallTile>& tiles = state->currentWorkload().drawData.callTiles;
    const int32_t lowS = static_cast<int32_t>(std::trunc(s));
    const int32_t lowT = static_cast<int32_t>(std::trunc(t));
    const int32_t highS = static_cast<int32_t>(std::ceil(s));
    const int32_t highT = static_cast<int32_t>(std::ceil(t));
    for (uint32_t i = call.rdpTileIndex; i < call.rdpTileIndex + call.rdpTileCount && i < tiles.size(); i++) {
        DrawCallTile& tile = tiles[i];
        tile.sampledMin[0] = std::min(tile.sampledMin[0], lowS);
        tile.sampledMin[1] = std::min(tile.sampledMin[1], lowT);
        tile.sampledMax[0] = std::max(tile.sampledMax[0], highS);
        tile.sampledMax[1] = std::max(tile.sampledMax[1], highT);
    }
}

// Raw triangles.

void RDP::drawRawTriangle(const GBIInstruction* command) {
    const RecordedCall recorded(state, "RDP.drawRawTriangle", {arg(command->w0), arg(command->w1)});
    const uint32_t opcode = (command->w0 >> 24) & 0x3F;
    if ((opcode & 0x38) != 0x08) {
        return;
    }
    const bool shade = (opcode & 4) != 0;
    const bool texture = (opcode & 2) != 0;
    const bool depth = (opcode & 1) != 0;

    const float yl = static_cast<float>(static_cast<int16_t>(command->w0 & 0xFFFF)) / 4.0f;
    const float ym = static_cast<float>(static_cast<int16_t>(command->w1 >> 16)) / 4.0f;
    const float yh = static_cast<float>(static_cast<int16_t>(command->w1 & 0xFFFF)) / 4.0f;
    const uint8_t tile = static_cast<uint8_t>((command->w0 >> 16) & 7);
    const uint8_t levels = static_cast<uint8_t>((command->w0 >> 19) & 7);
    const float xl = static_cast<float>(static_cast<int32_t>(command[1].w0)) / 65536.0f;
    const float xh = static_cast<float>(static_cast<int32_t>(command[2].w0)) / 65536.0f;
    const float dxhdy = static_cast<float>(static_cast<int32_t>(command[2].w1)) / 65536.0f;

    const float fy = std::floor(yh);
    const auto majorX = [&](float y) { return xh + dxhdy * (y - fy); };
    const float px[3] = {majorX(yh), majorX(yl), xl};
    const float py[3] = {yh, yl, ym};
    const float e[3] = {yh - fy, yl - fy, ym - fy};
    const float dx2 = xl - majorX(ym);

    const GBIInstruction* block = command + 4;
    float colors[12] = {};
    if (shade) {
        float c[4], dcdx[4], dcde[4];
        blockValues(block, 0, c);
        blockValues(block, 1, dcdx);
        blockValues(block, 4, dcde);
        for (int v = 0; v < 3; v++) {
            for (int k = 0; k < 4; k++) {
                const float across = v == 2 ? dcdx[k] * dx2 : 0.0f;
                colors[v * 4 + k] = (c[k] + dcde[k] * e[v] + across) / 255.0f;
            }
        }
        block += 8;
    }
    float positions[12] = {};
    float texcoords[6] = {};
    for (int v = 0; v < 3; v++) {
        positions[v * 4 + 0] = px[v];
        positions[v * 4 + 1] = py[v];
        positions[v * 4 + 3] = 1.0f;
    }
    if (texture) {
        float stw[4], dx[4], de[4];
        blockValues(block, 0, stw);
        blockValues(block, 1, dx);
        blockValues(block, 4, de);
        const bool perspective = (otherModeHigh & OtherModePerspective) != 0;
        for (int v = 0; v < 3; v++) {
            float at[3];
            for (int k = 0; k < 3; k++) {
                at[k] = stw[k] + de[k] * e[v] + (v == 2 ? dx[k] * dx2 : 0.0f);
            }
            if (perspective) {
                positions[v * 4 + 3] = 65536000.0f / at[2];
                texcoords[v * 2 + 0] = at[0] / at[2] * 1024.0f;
                texcoords[v * 2 + 1] = at[1] / at[2] * 1024.0f;
            } else {
                texcoords[v * 2 + 0] = at[0] * 1024.0f / 16384.0f;
                texcoords[v * 2 + 1] = at[1] * 1024.0f / 16384.0f;
            }
        }
        block += 8;
    }
    if (depth) {
        constexpr float Scale = 1.0f / 2147483648.0f;
        const float z = static_cast<float>(static_cast<int32_t>(block[0].w0)) * Scale;
        const float dzdx = static_cast<float>(static_cast<int32_t>(block[0].w1)) * Scale;
        const float dzde = static_cast<float>(static_cast<int32_t>(block[1].w0)) * Scale;
        for (int v = 0; v < 3; v++) {
            positions[v * 4 + 2] = z + dzde * e[v] + (v == 2 ? dzdx * dx2 : 0.0f);
        }
    }
    drawTriangle(1, positions, texcoords, colors, tile, levels);
}

void RDP::drawTriangle(uint32_t count, const float* positions, const float* texcoords, const float* colors,
                       uint8_t tile, uint8_t levels) {
    auto& call = state->drawCall;
    const uint8_t levelCount = static_cast<uint8_t>(levels + 1);
    if (call.textureOn != 1 || call.textureTile != tile || call.textureLevels != levelCount) {
        call.textureOn = 1;
        call.textureTile = tile;
        call.textureLevels = levelCount;
        markAttribute(AttributeTexture);
    }
    checkFramebufferPair();
    Workload& w = state->currentWorkload();
    {
        FramebufferPair& pair = w.framebufferPairs[w.currentFramebufferPairIndex()];
        if (!pair.inProjection(0, DrawCallKind::Triangle)) {
            state->submitDrawCall();
            pair.addProjection(0, DrawCallKind::Triangle);
        }
    }
    if (state->submitIfAttributesChanged()) {
        state->updateDrawCall();
    }
    state->drawCall.minWorldIndex = 0;
    state->drawCall.maxWorldIndex = 0;

    DrawData& d = w.drawData;
    d.rawTrianglePos.insert(d.rawTrianglePos.end(), positions, positions + size_t(count) * 12);
    d.rawTriangleTc.insert(d.rawTriangleTc.end(), texcoords, texcoords + size_t(count) * 6);
    d.rawTriangleColor.insert(d.rawTriangleColor.end(), colors, colors + size_t(count) * 12);
    state->drawCall.triangleCount += count;

    const SubpixelRect& scissorRect = currentScissor();
    if (scissorRect.isNull()) {
        return;
    }
    FramebufferPair& pair = w.framebufferPairs[w.currentFramebufferPairIndex()];
    mergeClampedX(pair.scissorRect, scissorRect, static_cast<int32_t>(colorImage.width) * 4);
    SubpixelRect bounds;
    for (uint32_t v = 0; v < count * 3; v++) {
        const float x = positions[v * 4];
        const float y = positions[v * 4 + 1];
        bounds.merge(SubpixelRect(saturated(std::trunc(4.0f * x)), saturated(std::trunc(4.0f * y)),
                                  saturated(std::ceil(x) * 4.0f), saturated(std::ceil(y) * 4.0f)));
    }
    const SubpixelRect clipped = scissorRect.intersection(bounds);
    if (!clipped.isNull()) {
        pair.drawColorRect.merge(clipped);
        if ((otherModeLow & OtherModeDepthUpdate) != 0) {
            pair.drawDepthRect.merge(clipped);
        }
    }
}

} // namespace Ilvo
