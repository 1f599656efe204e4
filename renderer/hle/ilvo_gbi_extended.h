#pragma once
// Extended display-list commands: the control command at every table's no-op
// opcode and the commands the game's hooks write while they are enabled.

#include <cstdint>

#include "hle/ilvo_gbi.h"

namespace Ilvo {

constexpr uint32_t ExtendedControlMagic = 0x494C64; // "ILd"

enum class ExtendedControl : uint32_t {
    WriteCheck = 0,
    EnableExtended = 1,
    DisableExtended = 2,
    ExtendedCall = 3,
    ExtendedBranch = 4,
};

enum class ExtendedCommand : uint32_t {
    Noop = 0x00,
    Reserved = 0x01,
    TexRectAligned = 0x02,
    FillRectAligned = 0x03,
    ViewportAligned = 0x04,
    ScissorAligned = 0x05,
    RectAlign = 0x06,
    ViewportAlign = 0x07,
    ScissorAlign = 0x08,
    SetFrameRate = 0x09,
    VertexZTest = 0x0A,
    EndVertexZTest = 0x0B,
    MatrixGroupPush = 0x0C,
    MatrixGroupPop = 0x0D,
    ExtendedFlag0 = 0x0E,
    ExtendedFlag1 = 0x0F,
    ExtendedFlag3 = 0x10,
    ForceBranch = 0x11,
    RenderToRAM = 0x12,
    MatrixGroupEdit = 0x13,
    VertexWithVelocity = 0x14,
    ViewportPush = 0x15,
    ViewportPop = 0x16,
    ScissorPush = 0x17,
    ScissorPop = 0x18,
    OtherModePush = 0x19,
    OtherModePop = 0x1A,
    CombinePush = 0x1B,
    CombinePop = 0x1C,
    ProjectionPush = 0x1D,
    ProjectionPop = 0x1E,
    EnvColorPush = 0x1F,
    EnvColorPop = 0x20,
    BlendColorPush = 0x21,
    BlendColorPop = 0x22,
    FogColorPush = 0x23,
    FogColorPop = 0x24,
    FillColorPush = 0x25,
    FillColorPop = 0x26,
    PrimColorPush = 0x27,
    PrimColorPop = 0x28,
    GeometryModePush = 0x29,
    GeometryModePop = 0x2A,
    ExtendedScale = 0x2B,
    ExtendedRDRAM = 0x2C,
    ExtendedProjectionMatrix = 0x2D,
    ExtendedViewMatrix = 0x2E,
    NearClipping = 0x2F,
    MatrixFloat = 0x30,
    VertexFloatSource = 0x31,
    ExtendedOffsets = 0x32,
    RectMode = 0x33,
};
constexpr uint32_t ExtendedCommandCount = 52;

void gbiNoopExtended(State* state, GBIInstruction** cursor);
void extendedDispatch(State* state, GBIInstruction** cursor);
// Fills the process-wide table; filling it again writes the same entries.
void buildExtendedTable();

} // namespace Ilvo
