#pragma once
// The debugger's decoding of a call's mode words: other mode low with the
// analysis of how its blender can be reproduced, other mode high and the
// geometry mode.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/ilvo_debugger_window.h"

namespace Ilvo {

struct BlenderAnalysis {
    int32_t cyclesUsed = 0;
    int32_t cyclesComputed = 0;
    bool simpleEmulation = false;
    // 0 none, 1 or 2; only meaningful without simple emulation.
    int32_t approximation = 0;
    bool passthrough[2] = {};
    bool numeratorCanOverflow[2] = {};
    bool usesFramebufferColor[2] = {};
};

namespace BlenderInput {
enum : uint32_t { CCOrBlender = 0, FramebufferColor = 1, BlendColor = 2, FogColor = 3 };
}
namespace BlenderAlpha {
enum : uint32_t { CCAlpha = 0, FogAlpha = 1, ShadeAlpha = 2, Zero = 3 };
}
namespace BlenderFactor {
enum : uint32_t { OneMinusA = 0, FramebufferAlpha = 1, One = 2, Zero = 3 };
}

struct BlenderSelectors {
    uint32_t p = 0, a = 0, m = 0, b = 0;
};
BlenderSelectors blenderSelectors(uint32_t otherModeL, uint32_t cycle);

BlenderAnalysis analyzeBlender(uint32_t otherModeL, uint32_t otherModeH);

std::vector<IndentedLine> otherModeLowLines(uint32_t otherModeL, uint32_t otherModeH);
std::vector<IndentedLine> otherModeHighLines(uint32_t otherModeH);
std::vector<IndentedLine> geometryModeLines(uint32_t geometryMode, uint32_t cullMask, uint32_t smoothMask);

// The three tree nodes of a call's details.
void drawRenderModePanels(uint32_t otherModeL, uint32_t otherModeH, uint32_t geometryMode, uint32_t cullMask,
                          uint32_t smoothMask);

} // namespace Ilvo
