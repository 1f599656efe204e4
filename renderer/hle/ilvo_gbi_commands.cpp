// The command functions of the 3D microcode families.

#include <algorithm>
#include <cstdio>

#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_gbi_functions.h"
#include "hle/ilvo_state.h"

namespace Ilvo {

namespace {

// F3DEX2 sends the push bit of its matrix command inverted.
constexpr uint32_t F3DEX2MtxPush = 0x1;

GBIInstruction* listTarget(State* state, uint32_t segmented) {
    // One command before the target: the loop's advance lands on it.
    const uintptr_t at = reinterpret_cast<uintptr_t>(state->fromRDRAM(state->rsp.fromSegmentedMasked(segmented)));
    return reinterpret_cast<GBIInstruction*>(at - sizeof(GBIInstruction));
}

} // namespace

bool gbiCommandsInMemory(State* state, GBIInstruction** cursor, uint32_t words) {
    const uintptr_t low = reinterpret_cast<uintptr_t>(state->rdram);
    const uintptr_t at = reinterpret_cast<uintptr_t>(*cursor);
    if (at >= low && at - low <= state->rdramSize && state->rdramSize - (at - low) >= uint64_t(words) * 8) {
        return true;
    }
    std::fprintf(stderr,
                 "Display list at 0x%08X: a command lies outside console memory; the rest of the list is skipped.\n",
                 state->displayListAddress);
    *cursor = nullptr;
    state->returnStack.clear();
    return false;
}

// Pushes the calling command; a call nested too deep ends the list instead.
bool gbiPushReturn(State* state, GBIInstruction** cursor) {
    if (state->returnStack.size() >= DisplayListProcessor::MaxReturnDepth) {
        std::fprintf(stderr,
                     "Display list at 0x%08X: calls nest deeper than %u levels; the rest of the list is skipped.\n",
                     state->displayListAddress, DisplayListProcessor::MaxReturnDepth);
        *cursor = nullptr;
        state->returnStack.clear();
        return false;
    }
    state->pushReturnAddress(reinterpret_cast<uint64_t>(*cursor));
    return true;
}

void gbiJumpTo(State* state, GBIInstruction** cursor, uint32_t segmented) { *cursor = listTarget(state, segmented); }

// Shared.

void gbiNoop(State*, GBIInstruction**) {}

void gbiDisplayList(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    const uint32_t target = in->w1;
    if (in->w0Bits(16, 1) == 0 && !gbiPushReturn(state, cursor)) {
        return;
    }
    gbiJumpTo(state, cursor, target);
}

void gbiEndDisplayList(State* state, GBIInstruction** cursor) {
    *cursor = reinterpret_cast<GBIInstruction*>(state->popReturnAddress());
}

void gbiRDPHalf1(State* state, GBIInstruction** cursor) { state->rdpHalf1 = (*cursor)->w1; }
void gbiRDPHalf2(State* state, GBIInstruction** cursor) { state->rdpHalf2 = (*cursor)->w1; }

void gbiSetColorImage(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.setColorImage(in->w0Bits(21, 3), in->w0Bits(19, 2), in->w0Bits(0, 12) + 1, in->w1);
}

void gbiSetDepthImage(State* state, GBIInstruction** cursor) { state->rsp.setDepthImage((*cursor)->w1); }

void gbiSetTextureImage(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.setTextureImage(in->w0Bits(21, 3), in->w0Bits(19, 2), in->w0Bits(0, 12) + 1, in->w1);
}

void gbiLoadUcode(State* state, GBIInstruction** cursor) {
    DisplayListProcessor* processor = state->block.displayListProcessor;
    if (processor != nullptr) {
        processor->loadUCodeGBI((*cursor)->w1, state->rdpHalf1, false);
    }
}

// F3D.

void gbiMatrixF3D(State* state, GBIInstruction** cursor) {
    state->rsp.loadMatrix((*cursor)->w1, static_cast<uint8_t>((*cursor)->w0Bits(16, 8)));
}

void gbiPopMatrixF3D(State* state, GBIInstruction** cursor) {
    if ((*cursor)->w1 == 0) {
        state->rsp.popMatrix(1);
    }
}

void gbiMoveMemF3D(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    const uint32_t index = in->w0Bits(16, 8);
    switch (index) {
    case 0x80: state->rsp.setViewport(in->w1); break;
    case 0x82: state->rsp.setLookAt(1, in->w1); break;
    case 0x84: state->rsp.setLookAt(0, in->w1); break;
    case 0x86:
    case 0x88:
    case 0x8A:
    case 0x8C:
    case 0x8E:
    case 0x90:
    case 0x92:
    case 0x94: state->rsp.setLight((index - 0x86) / 2, in->w1); break;
    case 0x9E:
        state->rsp.forceMatrix(in->w1);
        *cursor += 3; // the matrix's other three commands
        break;
    default: break;
    }
}

void gbiVertexF3D(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.setVertex(in->w1, in->w0Bits(20, 4) + 1, in->w0Bits(16, 4));
}

void gbiTri1F3D(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.drawTri(in->w1Bits(16, 8) / 10, in->w1Bits(8, 8) / 10, in->w1Bits(0, 8) / 10);
}

void gbiQuadF3D(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    const uint32_t a = in->w1Bits(24, 8) / 10, b = in->w1Bits(16, 8) / 10, c = in->w1Bits(8, 8) / 10,
                   d = in->w1Bits(0, 8) / 10;
    state->rsp.drawTri(a, b, c);
    state->rsp.drawTri(a, c, d);
}

void gbiMoveWordF3D(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    const uint32_t index = in->w0Bits(0, 8);
    const uint32_t offset = in->w0Bits(8, 16);
    RSP& rsp = state->rsp;
    switch (index) {
    case 2: rsp.setLightCount(((in->w1 >> 5) - 1) & 0xFF); break;
    case 4: rsp.setClipRatio(((offset - 4) >> 3) & 0xFF, static_cast<int16_t>(in->w1 & 0xFFFF)); break;
    case 6: rsp.setSegment(in->w0Bits(10, 4), in->w1); break;
    case 8: rsp.setFog(static_cast<uint16_t>(in->w1 >> 16), static_cast<uint16_t>(in->w1)); break;
    case 10: rsp.setLightColor(offset >> 5, in->w1); break;
    case 12: rsp.modifyVertex(offset / 40, offset % 40, in->w1); break;
    default: break;
    }
}

void gbiTextureF3D(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.setTexture(in->w0Bits(8, 3), in->w0Bits(11, 3), in->w0Bits(0, 8), static_cast<uint16_t>(in->w1 >> 16),
                          static_cast<uint16_t>(in->w1));
}

void gbiSetOtherModeHF3D(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.setOtherModeH(in->w0Bits(0, 8), in->w0Bits(8, 8), in->w1);
}

void gbiSetOtherModeLF3D(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.setOtherModeL(in->w0Bits(0, 8), in->w0Bits(8, 8), in->w1);
}

void gbiSetGeometryMode(State* state, GBIInstruction** cursor) { state->rsp.setGeometryMode((*cursor)->w1); }
void gbiClearGeometryMode(State* state, GBIInstruction** cursor) { state->rsp.clearGeometryMode((*cursor)->w1); }

void gbiResetF3D(State* state) {
    const float x[3] = {0.0f, 1.0f, 0.0f};
    const float y[3] = {1.0f, 0.0f, 0.0f};
    state->rsp.setLookAtVectors(x, y);
    state->rsp.setFog(256, 0);
}

// F3DEX.

void gbiVertexF3DEX(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.setVertex(in->w1, in->w0Bits(10, 6), in->w0Bits(17, 7));
}

void gbiModifyVertex(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.modifyVertex(in->w0Bits(1, 15), in->w0Bits(16, 8), in->w1);
}

void gbiTri1F3DEX(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.drawTri(in->w1Bits(17, 7), in->w1Bits(9, 7), in->w1Bits(1, 7));
}

void gbiTri2F3DEX(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.drawTri(in->w0Bits(17, 7), in->w0Bits(9, 7), in->w0Bits(1, 7));
    state->rsp.drawTri(in->w1Bits(17, 7), in->w1Bits(9, 7), in->w1Bits(1, 7));
}

void gbiQuadF3DEX(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    const uint32_t a = in->w1Bits(25, 7), b = in->w1Bits(17, 7), c = in->w1Bits(9, 7), d = in->w1Bits(1, 7);
    state->rsp.drawTri(a, b, c);
    state->rsp.drawTri(a, c, d);
}

void gbiBranchZ(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.branchZ(state->rdpHalf1, in->w0Bits(1, 11), in->w1, cursor);
}

// F3DEX2.

void gbiVertexF3DEX2(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    const uint32_t count = in->w0Bits(12, 8);
    state->rsp.setVertex(in->w1, count, in->w0Bits(1, 7) - count);
}

void gbiTri1F3DEX2(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.drawTri(in->w0Bits(17, 7), in->w0Bits(9, 7), in->w0Bits(1, 7));
}

void gbiTri2F3DEX2(State* state, GBIInstruction** cursor) { gbiTri2F3DEX(state, cursor); }

void gbiMatrixF3DEX2(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.loadMatrix(in->w1, static_cast<uint8_t>(in->w0Bits(0, 8) ^ F3DEX2MtxPush));
}

void gbiPopMatrixF3DEX2(State* state, GBIInstruction** cursor) { state->rsp.popMatrix((*cursor)->w1 >> 6); }

void gbiGeometryModeF3DEX2(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.modifyGeometryMode(in->w0Bits(0, 24), in->w1);
}

void gbiTextureF3DEX2(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.setTexture(in->w0Bits(8, 3), in->w0Bits(11, 3), in->w0Bits(1, 7), static_cast<uint16_t>(in->w1 >> 16),
                          static_cast<uint16_t>(in->w1));
}

namespace {

void otherModeF3DEX2(const GBIInstruction* in, uint32_t& length, uint32_t& shift) {
    const int32_t field = static_cast<int32_t>(in->w0Bits(0, 8));
    const int32_t s = static_cast<int32_t>(in->w0Bits(8, 8));
    length = static_cast<uint32_t>(field + 1);
    shift = static_cast<uint32_t>(std::max(31 - field - s, 0));
}

} // namespace

void gbiSetOtherModeHF3DEX2(State* state, GBIInstruction** cursor) {
    uint32_t length, shift;
    otherModeF3DEX2(*cursor, length, shift);
    state->rsp.setOtherModeH(length, shift, (*cursor)->w1);
}

void gbiSetOtherModeLF3DEX2(State* state, GBIInstruction** cursor) {
    uint32_t length, shift;
    otherModeF3DEX2(*cursor, length, shift);
    state->rsp.setOtherModeL(length, shift, (*cursor)->w1);
}

void gbiSetOtherMode(State* state, GBIInstruction** cursor) {
    state->rsp.setOtherMode((*cursor)->w0Bits(0, 24), (*cursor)->w1);
}

void gbiMoveMemF3DEX2(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    switch (in->w0Bits(0, 8)) {
    case 14: state->rsp.forceMatrix(in->w1); break;
    case 8: state->rsp.setViewport(in->w1); break;
    case 10: {
        const uint32_t o = (in->w0Bits(8, 8) * 8) & 0xFF;
        const uint32_t n = o / 24;
        if ((o & 0xF0) < 0x30) {
            state->rsp.setLookAt(n, in->w1);
        } else {
            state->rsp.setLight(n - 2, in->w1);
        }
        break;
    }
    default: break;
    }
}

void gbiMoveWordF3DEX2(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    const uint32_t offset = in->w0Bits(0, 16);
    RSP& rsp = state->rsp;
    switch (in->w0Bits(16, 8)) {
    case 0: rsp.insertMatrix(offset, in->w1); break;
    case 2: rsp.setLightCount(in->w1 / 24); break;
    case 4: rsp.setClipRatio(((offset - 4) >> 3) & 0xFF, static_cast<int16_t>(in->w1 & 0xFFFF)); break;
    case 6: rsp.setSegment(in->w0Bits(2, 4), in->w1); break;
    case 8: rsp.setFog(static_cast<uint16_t>(in->w1 >> 16), static_cast<uint16_t>(in->w1)); break;
    case 10: rsp.setLightColor(offset / 24, in->w1); break;
    case 12: rsp.setModelViewProjectionChanged(in->w1 == 0); break;
    case 14: rsp.setPerspNorm(in->w1); break;
    default: break;
    }
}

void gbiSpecial1(State* state, GBIInstruction** cursor) {
    const DisplayListProcessor* processor = state->block.displayListProcessor;
    if ((*cursor)->w0Bits(0, 8) == 1 && processor != nullptr && processor->currentTable != nullptr &&
        processor->currentTable->flags.specialRecalc != 0) {
        state->rsp.computeModelViewProjection();
    }
}

void gbiResetF3DEX2(State* state) { state->rsp.setClipRatios(2); }

void gbiBranchW(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.branchW(state->rdpHalf1, in->w0Bits(1, 7), in->w1, cursor);
}

void gbiLine3D(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.drawLine(in->w0Bits(16, 8) / 2, in->w0Bits(8, 8) / 2, (in->w0Bits(0, 8) + 3) * 0.25f);
}

// F3D variants.

void gbiTri4(State* state, GBIInstruction** cursor) {
    uint32_t w0 = (*cursor)->w0;
    uint32_t w1 = (*cursor)->w1;
    if (w1 == 0) {
        return;
    }
    while (true) {
        state->rsp.drawTri(w1 & 0xF, (w1 >> 4) & 0xF, w0 & 0xF);
        if (w1 < 256) {
            break;
        }
        w1 >>= 8;
        w0 >>= 4;
    }
}

void gbiVertexPacked(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.setVertexColorIndexed(in->w1, in->w0Bits(20, 4) + 1, in->w0Bits(16, 4));
}

void gbiSetVertexColorTable(State* state, GBIInstruction** cursor) { state->rsp.setVertexColorTable((*cursor)->w1); }

void gbiVertexIndex5(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.setVertex(in->w1, in->w0Bits(9, 7), in->w0Bits(16, 8) / 5);
}

void gbiTri1Index5(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.drawTri(in->w1Bits(16, 8) / 5, in->w1Bits(8, 8) / 5, in->w1Bits(0, 8) / 5);
}

void gbiTri2Index5(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    state->rsp.drawTri(in->w0Bits(16, 8) / 5, in->w0Bits(8, 8) / 5, in->w0Bits(0, 8) / 5);
    state->rsp.drawTri(in->w1Bits(16, 8) / 5, in->w1Bits(8, 8) / 5, in->w1Bits(0, 8) / 5);
}

void gbiQuadIndex5(State* state, GBIInstruction** cursor) {
    const GBIInstruction* in = *cursor;
    const uint32_t a = in->w1Bits(24, 8) / 5, b = in->w1Bits(16, 8) / 5, c = in->w1Bits(8, 8) / 5,
                   d = in->w1Bits(0, 8) / 5;
    state->rsp.drawTri(a, b, c);
    state->rsp.drawTri(a, c, d);
}

} // namespace Ilvo
