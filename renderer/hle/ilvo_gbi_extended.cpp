#include "hle/ilvo_gbi_extended.h"

#include <cstring>

#include "hle/ilvo_gbi_functions.h"
#include "hle/ilvo_state.h"

namespace Ilvo {

namespace {

std::array<GBIFunction, ExtendedCommandCount> extendedTable{};

int32_t high16(uint32_t word) { return static_cast<int16_t>(word >> 16); }
int32_t low16(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }

// The rectangle of a word: ulx, uly in the first, lrx, lry in the second.
struct Corners {
    int32_t ulx, uly, lrx, lry;
};
Corners corners(const GBIInstruction& in) { return Corners{high16(in.w0), low16(in.w0), high16(in.w1), low16(in.w1)}; }

RectAlign alignWith(uint32_t left, uint32_t right) {
    RectAlign align;
    align.originLeft = static_cast<uint16_t>(left);
    align.originRight = static_cast<uint16_t>(right);
    return align;
}

void alignOffsets(RectAlign& align, const GBIInstruction& in) {
    align.offsetUlx = high16(in.w0);
    align.offsetUly = low16(in.w0);
    align.offsetLrx = high16(in.w1);
    align.offsetLry = low16(in.w1);
}

// The following `words` - 1 commands belong to this one; false (and the list
// ended) when they would lie outside console memory.
bool take(State* state, GBIInstruction** cursor, uint32_t words) { return gbiCommandsInMemory(state, cursor, words); }

void texRectAligned(State* state, GBIInstruction** cursor) {
    if (!take(state, cursor, 3)) {
        return;
    }
    const GBIInstruction* in = *cursor;
    const uint32_t w1 = in[0].w1;
    const Corners r = corners(in[1]);
    const RectAlign align = alignWith((w1 >> 3) & 0xFFF, (w1 >> 15) & 0xFFF);
    state->rdp.texRectAligned(r.ulx, r.uly, r.lrx, r.lry, static_cast<uint8_t>(w1 & 7),
                              static_cast<int16_t>(high16(in[2].w0)), static_cast<int16_t>(low16(in[2].w0)),
                              static_cast<int16_t>(high16(in[2].w1)), static_cast<int16_t>(low16(in[2].w1)),
                              ((w1 >> 7) & 1) != 0, align);
    *cursor += 2;
}

void fillRectAligned(State* state, GBIInstruction** cursor) {
    if (!take(state, cursor, 2)) {
        return;
    }
    const GBIInstruction* in = *cursor;
    const Corners r = corners(in[1]);
    state->rdp.fillRectAligned(r.ulx, r.uly, r.lrx, r.lry, alignWith(in->w1Bits(0, 12), in->w1Bits(12, 12)));
    *cursor += 1;
}

void viewportAligned(State* state, GBIInstruction** cursor) {
    if (!take(state, cursor, 2)) {
        return;
    }
    const GBIInstruction* in = *cursor;
    state->rsp.setViewportAligned(in[1].w1, static_cast<uint16_t>(in->w1Bits(0, 12)), 0, 0);
    *cursor += 1;
}

void scissorAligned(State* state, GBIInstruction** cursor) {
    if (!take(state, cursor, 2)) {
        return;
    }
    const GBIInstruction* in = *cursor;
    const Corners r = corners(in[1]);
    state->rdp.setScissorAligned(static_cast<uint8_t>(in->w1Bits(0, 2)), r.ulx, r.uly, r.lrx, r.lry,
                                 alignWith(in->w1Bits(2, 12), in->w1Bits(14, 12)));
    *cursor += 1;
}

void rectAlign(State* state, GBIInstruction** cursor) {
    if (!take(state, cursor, 2)) {
        return;
    }
    const GBIInstruction* in = *cursor;
    RectAlign align = alignWith(in->w1Bits(0, 12), in->w1Bits(12, 12));
    alignOffsets(align, in[1]);
    state->rdp.setRectAlign(align);
    *cursor += 1;
}

void viewportAlign(State* state, GBIInstruction** cursor) {
    if (!take(state, cursor, 2)) {
        return;
    }
    const GBIInstruction* in = *cursor;
    state->rsp.setViewportAlign(static_cast<uint16_t>(in->w1Bits(0, 12)), static_cast<int16_t>(high16(in[1].w0)),
                                static_cast<int16_t>(low16(in[1].w0)));
    *cursor += 1;
}

void scissorAlign(State* state, GBIInstruction** cursor) {
    if (!take(state, cursor, 3)) {
        return;
    }
    const GBIInstruction* in = *cursor;
    RectAlign align = alignWith(in->w1Bits(0, 12), in->w1Bits(12, 12));
    alignOffsets(align, in[1]);
    align.minX = static_cast<int32_t>(in[2].w0 >> 16);
    align.minY = static_cast<int32_t>(in[2].w0 & 0xFFFF);
    align.maxX = static_cast<int32_t>(in[2].w1 >> 16);
    align.maxY = static_cast<int32_t>(in[2].w1 & 0xFFFF);
    state->rdp.setScissorAlign(align);
    *cursor += 2;
}

void setFrameRate(State* state, GBIInstruction** cursor) {
    state->setExtendedFrameRate(static_cast<uint16_t>((*cursor)->w1Bits(0, 16)));
}

void vertexZTest(State* state, GBIInstruction** cursor) { state->rsp.vertexZTest((*cursor)->w1Bits(0, 8)); }
void endVertexZTest(State* state, GBIInstruction**) { state->rsp.endVertexZTest(); }

// The control word of a matrix-group command.
void matrixGroupWith(State* state, uint32_t id, uint32_t c, uint8_t edit) {
    auto bits = [c](uint32_t shift, uint32_t count) { return static_cast<uint8_t>((c >> shift) & ((1u << count) - 1)); };
    state->rsp.matrixGroup(id, bits(0, 1), bits(1, 1), bits(2, 1), bits(3, 2), bits(5, 2), bits(7, 2), bits(9, 2),
                           bits(11, 2), bits(13, 2), bits(22, 2), bits(15, 2), bits(24, 2), bits(17, 2), bits(20, 2),
                           bits(19, 1), edit, edit);
}

void matrixGroupPush(State* state, GBIInstruction** cursor) {
    if (!take(state, cursor, 2)) {
        return;
    }
    const GBIInstruction* in = *cursor;
    matrixGroupWith(state, in->w1, in[1].w0, 0);
    *cursor += 1;
}

void matrixGroupPop(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.popMatrixGroup(in->w1Bits(0, 8), in->w0Bits(8, 1) != 0);
}

void matrixGroupEdit(State* state, GBIInstruction** cursor) {
    if (!take(state, cursor, 2)) {
        return;
    }
    const GBIInstruction* in = *cursor;
    matrixGroupWith(state, in->w1, in[1].w0, 1);
    *cursor += 1;
}

void extendedFlag0(State* state, GBIInstruction** cursor) { state->rdp.setExtendedFlagBit0((*cursor)->w1Bits(0, 1)); }
void extendedFlag1(State* state, GBIInstruction** cursor) {
    state->rdp.setExtendedFlagBits1To2(static_cast<uint8_t>((*cursor)->w1Bits(0, 2)));
}
void extendedFlag3(State* state, GBIInstruction** cursor) { state->rdp.setExtendedFlagBit3((*cursor)->w1Bits(0, 1)); }
void forceBranch(State* state, GBIInstruction** cursor) { state->rsp.setForceBranch((*cursor)->w1Bits(0, 1)); }
void renderToRAM(State* state, GBIInstruction** cursor) {
    state->setRenderToRAMOverride(static_cast<uint8_t>((*cursor)->w1Bits(0, 1)));
}

void vertexWithVelocity(State* state, GBIInstruction** cursor) {
    if (!take(state, cursor, 2)) {
        return;
    }
    const GBIInstruction* in = *cursor;
    const uint32_t count = in->w1Bits(8, 8);
    const uint32_t slot = in->w1Bits(0, 8);
    if (slot + count <= 256) {
        state->rsp.setVertexWithVelocity(in[1].w1, count, slot);
    }
    *cursor += 1;
}

void viewportPush(State* state, GBIInstruction**) { state->rsp.pushViewport(); }
void viewportPop(State* state, GBIInstruction**) { state->rsp.popViewport(); }
void scissorPush(State* state, GBIInstruction**) { state->rdp.pushScissor(); }
void scissorPop(State* state, GBIInstruction**) { state->rdp.popScissor(); }
void otherModePush(State* state, GBIInstruction**) { state->rsp.pushOtherMode(); }
void otherModePop(State* state, GBIInstruction**) { state->rsp.popOtherMode(); }
void combinePush(State* state, GBIInstruction**) { state->rdp.pushCombine(); }
void combinePop(State* state, GBIInstruction**) { state->rdp.popCombine(); }
void projectionPush(State* state, GBIInstruction**) { state->rsp.pushProjection(); }
void projectionPop(State* state, GBIInstruction**) { state->rsp.popProjection(); }
void envColorPush(State* state, GBIInstruction**) { state->rdp.pushEnvColor(); }
void envColorPop(State* state, GBIInstruction**) { state->rdp.popEnvColor(); }
void blendColorPush(State* state, GBIInstruction**) { state->rdp.pushBlendColor(); }
void blendColorPop(State* state, GBIInstruction**) { state->rdp.popBlendColor(); }
void fogColorPush(State* state, GBIInstruction**) { state->rdp.pushFogColor(); }
void fogColorPop(State* state, GBIInstruction**) { state->rdp.popFogColor(); }
void fillColorPush(State* state, GBIInstruction**) { state->rdp.pushFillColor(); }
void fillColorPop(State* state, GBIInstruction**) { state->rdp.popFillColor(); }
void primColorPush(State* state, GBIInstruction**) { state->rdp.pushPrimColor(); }
void primColorPop(State* state, GBIInstruction**) { state->rdp.popPrimColor(); }
void geometryModePush(State* state, GBIInstruction**) { state->rsp.pushGeometryMode(); }
void geometryModePop(State* state, GBIInstruction**) { state->rsp.popGeometryMode(); }

void extendedScale(State* state, GBIInstruction** cursor) {
    state->setExtendedScale(static_cast<float>((*cursor)->w1Bits(0, 16) / 1024.0));
}
void extendedRDRAM(State* state, GBIInstruction** cursor) { state->setExtendedRDRAM((*cursor)->w1Bits(0, 1) != 0); }
void extendedProjectionMatrix(State* state, GBIInstruction** cursor) {
    state->rsp.setExtendedProjectionMatrix((*cursor)->w1);
}
void extendedViewMatrix(State* state, GBIInstruction** cursor) { state->rsp.setExtendedViewMatrix((*cursor)->w1); }
void nearClipping(State* state, GBIInstruction** cursor) { state->rsp.setNoN((*cursor)->w1Bits(0, 1) == 0); }

void matrixFloat(State* state, GBIInstruction** cursor) {
    if (!take(state, cursor, 2)) {
        return;
    }
    const GBIInstruction* in = *cursor;
    state->rsp.loadMatrixFloat(in[1].w1, static_cast<uint8_t>(in->w1Bits(0, 8) ^ state->rsp.mtxPushBit));
    *cursor += 1;
}

void vertexFloatSource(State* state, GBIInstruction** cursor) {
    if (!take(state, cursor, 2)) {
        return;
    }
    const GBIInstruction* in = *cursor;
    state->rsp.setVertexFloatSource(in->w1Bits(0, 1) != 0, in->w1Bits(1, 4), in[1].w0, in[1].w1);
    *cursor += 1;
}

void extendedOffsets(State* state, GBIInstruction** cursor) {
    const uint32_t w1 = (*cursor)->w1;
    state->setExtendedOffsets(high16(w1) * 0.25f, low16(w1) * 0.25f);
}

void rectMode(State* state, GBIInstruction** cursor) {
    state->rdp.setRectMode(static_cast<uint8_t>((*cursor)->w1Bits(0, 2)));
}

} // namespace

void buildExtendedTable() {
    auto& t = extendedTable;
    t[0x00] = gbiNoop;
    t[0x01] = gbiNoop;
    t[0x02] = texRectAligned;
    t[0x03] = fillRectAligned;
    t[0x04] = viewportAligned;
    t[0x05] = scissorAligned;
    t[0x06] = rectAlign;
    t[0x07] = viewportAlign;
    t[0x08] = scissorAlign;
    t[0x09] = setFrameRate;
    t[0x0A] = vertexZTest;
    t[0x0B] = endVertexZTest;
    t[0x0C] = matrixGroupPush;
    t[0x0D] = matrixGroupPop;
    t[0x0E] = extendedFlag0;
    t[0x0F] = extendedFlag1;
    t[0x10] = extendedFlag3;
    t[0x11] = forceBranch;
    t[0x12] = renderToRAM;
    t[0x13] = matrixGroupEdit;
    t[0x14] = vertexWithVelocity;
    t[0x15] = viewportPush;
    t[0x16] = viewportPop;
    t[0x17] = scissorPush;
    t[0x18] = scissorPop;
    t[0x19] = otherModePush;
    t[0x1A] = otherModePop;
    t[0x1B] = combinePush;
    t[0x1C] = combinePop;
    t[0x1D] = projectionPush;
    t[0x1E] = projectionPop;
    t[0x1F] = envColorPush;
    t[0x20] = envColorPop;
    t[0x21] = blendColorPush;
    t[0x22] = blendColorPop;
    t[0x23] = fogColorPush;
    t[0x24] = fogColorPop;
    t[0x25] = fillColorPush;
    t[0x26] = fillColorPop;
    t[0x27] = primColorPush;
    t[0x28] = primColorPop;
    t[0x29] = geometryModePush;
    t[0x2A] = geometryModePop;
    t[0x2B] = extendedScale;
    t[0x2C] = extendedRDRAM;
    t[0x2D] = extendedProjectionMatrix;
    t[0x2E] = extendedViewMatrix;
    t[0x2F] = nearClipping;
    t[0x30] = matrixFloat;
    t[0x31] = vertexFloatSource;
    t[0x32] = extendedOffsets;
    t[0x33] = rectMode;
}

void extendedDispatch(State* state, GBIInstruction** cursor) {
    const uint32_t id = (*cursor)->w0 & 0xFFFFFF;
    if (id >= ExtendedCommandCount) {
        return;
    }
    const GBIFunction function = extendedTable[id];
    if (function != nullptr) {
        function(state, cursor);
    }
}

void gbiNoopExtended(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    if ((in->w0 & 0xFFFFFF) != ExtendedControlMagic) {
        return;
    }
    const uint32_t value = in->w1 & 0x0FFFFFFF;
    switch (static_cast<ExtendedControl>(in->w1 >> 28)) {
    case ExtendedControl::WriteCheck: {
        const uint32_t address = state->rsp.fromSegmentedMasked(value);
        if (uint64_t(address) + 4 <= state->rdramSize) {
            const uint32_t one = 1;
            std::memcpy(state->fromRDRAM(address), &one, sizeof(one));
        }
        break;
    }
    case ExtendedControl::EnableExtended: state->setDisplayListFlag(value); break;
    case ExtendedControl::DisableExtended: state->disableExtendedGBI(); break;
    case ExtendedControl::ExtendedCall:
        if (gbiPushReturn(state, cursor)) {
            gbiJumpTo(state, cursor, value);
        }
        break;
    case ExtendedControl::ExtendedBranch: gbiJumpTo(state, cursor, value); break;
    default: break;
    }
}

} // namespace Ilvo
