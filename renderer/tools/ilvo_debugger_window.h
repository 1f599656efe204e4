#pragma once
// The debugger window's decisions, apart from its widgets: the frame
// statistics and false-colour pass, the pause toggle, the slider bounds, the
// VI register lines and the targets of the warning list.

#include <cstdint>
#include <string>
#include <vector>

#include "core/ilvo_vi.h"
#include "render/ilvo_projection.h"
#include "tools/ilvo_debugger_state.h"

namespace Ilvo {

struct Workload;
struct WorkloadMessage;

namespace DebuggerFalseColor {
constexpr float AllNative[4] = {0.25f, 0.75f, 0.25f, 0.5f};
constexpr float SomeNative[4] = {0.25f, 0.25f, 0.75f, 0.5f};
constexpr float NoneNative[4] = {0.75f, 0.25f, 0.25f, 0.5f};
constexpr float NoTiles[4] = {0.25f, 0.25f, 0.25f, 0.5f};
constexpr float GroupZero[4] = {0.25f, 0.25f, 0.25f, 0.5f};
} // namespace DebuggerFalseColor

uint32_t packDebugColor(const float (&color)[4]);
// The colour of a transform group, the same for the same group every frame.
uint32_t transformGroupColor(uint32_t groupId, uint32_t minWorldIndex);

struct FrameStatistics {
    uint32_t drawCalls = 0;
    uint32_t triangles = 0;
    uint32_t framebufferPairs = 0;
    uint32_t rdramSynchronizations = 0;
};

// One pass over every call: counts, the viewed framebuffer's address and the
// false colour of every call but the popup's hovered one.
FrameStatistics frameStatisticsPass(Workload& workload, DebuggerInspector& debugger);

// At most one toggle a run: the button, else F4.
bool pauseToggled(bool buttonClicked, bool f4Pressed);
// The slider's value lowered to its top.
int32_t clampToMaximum(int32_t value, int32_t maximum);

struct IndentedLine {
    uint32_t indent = 0;
    std::string text;
};
// The "VI" section's lines.
std::vector<IndentedLine> viLines(const VI& vi);

// The preset key of a call as the debugger offers it: every tile's hash,
// framebuffer copies included, in at most the eight tile slots.
DrawCallNode debuggerPresetKey(const DrawCall& call, const std::vector<DrawCallTile>& callTiles);

// Follows a warning to the call(s) it names; false when nothing matched.
bool selectWarningTarget(const Workload& workload, const WorkloadMessage& warning, DebuggerInspector& debugger);

} // namespace Ilvo
