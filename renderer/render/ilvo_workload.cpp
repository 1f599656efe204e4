#include "render/ilvo_workload.h"

#include <algorithm>
#include <initializer_list>

#include "core/ilvo_render_worker.h"

namespace Ilvo {

using namespace cresk;

namespace {

constexpr uint32_t R32_FLOAT = uint32_t(RenderFormat::R32_FLOAT);
constexpr uint32_t R32_UINT = uint32_t(RenderFormat::R32_UINT);
constexpr uint32_t R16_UINT = uint32_t(RenderFormat::R16_UINT);
constexpr uint32_t R8_UINT = uint32_t(RenderFormat::R8_UINT);
constexpr uint32_t R8_SINT = uint32_t(RenderFormat::R8_SINT);

template <typename T> uint64_t size(const std::vector<T>& v) {
    return v.size();
}

struct OutputBufferRule {
    uint64_t bytesPerElement;
    uint64_t allocationFactor;
    RenderBufferFlags flags;
};

// Processed positions, texture coordinates and colours, then the world
// pass's positions, normals and velocities.
constexpr OutputBufferRule outputRules[6] = {
    {16, 24, 0x205}, {8, 12, 0x205}, {16, 24, 0x205}, {16, 24, 0x204}, {16, 24, 0x204}, {16, 24, 0x204},
};

void growOutputBuffer(RenderDevice* device, OutputBuffer& output, uint64_t needed, uint64_t allocation,
                      RenderBufferFlags flags) {
    if (output.capacity >= needed) {
        return;
    }
    const uint64_t bytes = (allocation + 255) & ~uint64_t(255);
    output.buffer.reset();
    output.capacity = 0;
    output.cursor = 0;
    if (device == nullptr) {
        return;
    }
    output.buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(bytes, flags));
    if (output.buffer != nullptr) {
        output.capacity = bytes;
    }
}

} // namespace

void DrawData::clear() {
    pos.clear();
    vel.clear();
    tc.clear();
    tcVel.clear();
    normColor.clear();
    viewProjIndices.clear();
    worldIndices.clear();
    fogIndices.clear();
    lightIndices.clear();
    lightCounts.clear();
    lookAtIndices.clear();
    faceIndices.clear();
    modifyPos.clear();
    posTransformed.clear();
    posScreen.clear();
    rdpParams.clear();
    callExtras.clear();
    renderParams.clear();
    viewTransforms.clear();
    projTransforms.clear();
    viewProjTransforms.clear();
    interpViewTransforms.clear();
    interpProjTransforms.clear();
    interpViewProjTransforms.clear();
    prevViewTransforms.clear();
    prevProjTransforms.clear();
    prevViewProjTransforms.clear();
    worldTransforms.clear();
    prevWorldTransforms.clear();
    invTWorldTransforms.clear();
    interpWorldTransforms.clear();
    rdpTiles.clear();
    interpRdpTiles.clear();
    gpuTiles.clear();
    callTiles.clear();
    viewports.clear();
    viewportClipRatios.clear();
    viewportOrigins.clear();
    fogs.clear();
    lights.clear();
    lookAts.clear();
    interpLookAts.clear();
    loadOperations.clear();
    rectPos.clear();
    rectTc.clear();
    rectColor.clear();
    rawTrianglePos.clear();
    rawTriangleTc.clear();
    rawTriangleColor.clear();
    transformGroups.clear();
    worldTransformGroups.clear();
    viewProjTransformGroups.clear();
    worldSegmentedAddresses.clear();
    worldPhysicalAddresses.clear();
    worldVertexStarts.clear();

    // View-projection entry 0, world index 0 and transform group 0 always exist.
    viewportClipRatios.push_back({1, 1, -1, -1});
    viewports.push_back(RSPViewport{{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}});
    viewTransforms.push_back(Matrix4x4::identity());
    projTransforms.push_back(Matrix4x4::identity());
    viewProjTransforms.push_back(Matrix4x4::identity());
    worldTransforms.push_back(Matrix4x4::identity());
    TransformGroup group;
    group.groupId = 0xFFFFFFFFu;
    group.decompose = 1;
    group.pos = 2;
    group.rot = 2;
    group.sca = 2;
    group.skew = 2;
    group.persp = 2;
    group.vert = 0;
    group.tc = 0;
    group.tile = 2;
    group.lookAt = 2;
    group.order = 1;
    group.aspect = 0;
    group.editable = 0;
    transformGroups.push_back(group);
    worldTransformGroups.push_back(0);
    viewProjTransformGroups.push_back(0);
    worldSegmentedAddresses.push_back(0);
    worldPhysicalAddresses.push_back(0);
    worldVertexStarts.push_back(0);
    viewportOrigins.push_back(0);
}

uint64_t DrawData::count(uint32_t range) const {
    switch (range) {
    case DrawRange::Pos: return size(pos);
    case DrawRange::Vel: return size(vel);
    case DrawRange::Tc: return size(tc);
    case DrawRange::TcVel: return size(tcVel);
    case DrawRange::NormColor: return size(normColor);
    case DrawRange::ViewProjIndices: return size(viewProjIndices);
    case DrawRange::WorldIndices: return size(worldIndices);
    case DrawRange::FogIndices: return size(fogIndices);
    case DrawRange::LightIndices: return size(lightIndices);
    case DrawRange::LightCounts: return size(lightCounts);
    case DrawRange::LookAtIndices: return size(lookAtIndices);
    case DrawRange::FaceIndices: return size(faceIndices);
    case DrawRange::ModifyPos: return size(modifyPos);
    case DrawRange::RdpParams: return size(rdpParams);
    case DrawRange::CallExtras: return size(callExtras);
    case DrawRange::RenderParams: return size(renderParams);
    case DrawRange::ViewProjTransforms: return size(viewProjTransforms);
    case DrawRange::WorldTransforms: return size(worldTransforms);
    case DrawRange::RdpTiles: return size(rdpTiles);
    case DrawRange::GpuTiles: return size(gpuTiles);
    case DrawRange::CallTiles: return size(callTiles);
    case DrawRange::Viewports: return size(viewports);
    case DrawRange::Fogs: return size(fogs);
    case DrawRange::Lights: return size(lights);
    case DrawRange::LookAts: return size(lookAts);
    case DrawRange::LoadOperations: return size(loadOperations);
    case DrawRange::RectPos: return size(rectPos);
    case DrawRange::RectTc: return size(rectTc);
    case DrawRange::RectColor: return size(rectColor);
    default: return 0;
    }
}

bool DrawCallKind::isTriangles(uint32_t type) {
    return type == Perspective || type == Orthographic;
}

DrawCallNode::DrawCallNode(const DrawCall& call, const DrawData& drawData)
    : combineL(call.combineL), combineH(call.combineH), otherModeL(call.otherModeL), otherModeH(call.otherModeH),
      geometryMode(call.geometryMode) {
    // The RDP has eight tile descriptors; tiles past the list are not there.
    const uint32_t count = std::min<uint32_t>(call.rdpTileCount, 8);
    for (uint32_t i = 0; i < count; i++) {
        const uint64_t index = uint64_t(call.rdpTileIndex) + i;
        if (index >= drawData.callTiles.size()) {
            break;
        }
        const DrawCallTile& tile = drawData.callTiles[index];
        if (tile.hash != 0 && tile.isTileCopy == 0) {
            tmemHashes[i] = tile.hash;
        }
    }
}

void Projection::reset() {
    type = DrawCallKind::None;
    viewProjIndex = 0;
    callCount = 0;
    nodeCount = 0;
    lightsApplied = 0;
    lights.clear();
    scissorBounds.reset();
    lightGatherer.reset();
}

void Projection::addDrawCall(const DrawCall& call) {
    callCount++;
    if (calls.size() < callCount) {
        calls.resize(callCount);
    }
    calls[callCount - 1] = call;
    if (!call.scissor.isNull()) {
        scissorBounds.merge(call.scissor);
    }
}

void Projection::addNode(const DrawCallNode& node) {
    nodeCount++;
    if (nodes.size() < nodeCount) {
        nodes.resize(nodeCount);
    }
    nodes[nodeCount - 1] = node;
}

void FramebufferPair::resetPair() {
    ended = 0;
    // The slot served an earlier frame: its read-back and synchronisation
    // notes belong to that frame.
    colorFlags = 0;
    depthFlags = 0;
    flushReason = 0;
    displayListAddress = 0;
    displayListCounter = 0;
    projectionCount = 0;
    endedProjectionCount = 0;
    drawCallCount = 0;
    depthRead = 0;
    depthWrite = 0;
    depthClear = 0;
    onlyFillRects = 1;
    for (uint32_t& c : cycleCounts) {
        c = 0;
    }
    for (int32_t& c : ditherCounts) {
        c = 0;
    }
    scissorRect.reset();
    drawColorRect.reset();
    drawDepthRect.reset();
    imageRows = 0;
    colorDitherIndex = 0;
    discards.clear();
    startOperations.clear();
    endOperations.clear();
}

bool FramebufferPair::isEmpty() const {
    return drawCallCount == 0 && startOperations.empty() && endOperations.empty();
}

uint32_t FramebufferPair::addProjection(uint32_t viewProjIndex, uint32_t type) {
    projectionCount++;
    if (projections.capacity() < projectionCount) {
        projections.reserve(size_t(projectionCount) * 2);
    }
    if (projections.size() < projectionCount) {
        projections.resize(projectionCount);
    }
    Projection& projection = projections[projectionCount - 1];
    projection.reset();
    projection.type = type;
    projection.viewProjIndex = viewProjIndex;
    return projectionCount - 1;
}

bool FramebufferPair::inProjection(uint32_t viewProjIndex, uint32_t type) const {
    if (projectionCount == 0) {
        return false;
    }
    const Projection& last = projections[projectionCount - 1];
    return last.viewProjIndex == viewProjIndex && last.type == type;
}

void FramebufferPair::addDrawCall(const DrawCall& call) {
    if (projectionCount == 0) {
        return;
    }
    Projection& last = projections[projectionCount - 1];
    last.addDrawCall(call);
    if (call.otherModeL & 0x10) {
        depthRead = 1;
    }
    if (call.otherModeL & 0x20) {
        depthWrite = 1;
    }
    const bool fillCycle = (call.otherModeH & 0x300000) == 0x300000;
    if (!(last.type == DrawCallKind::Rectangle && fillCycle)) {
        onlyFillRects = 0;
    }
    drawCallCount++;
    cycleCounts[(call.otherModeH >> 6) & 3]++;
    if (((call.otherModeH >> 20) & 3) < 2) {
        ditherCounts[(call.otherModeH >> 6) & 3]++;
    }
}

bool FramebufferPair::canSkipDepthClear() const {
    if (drawCallCount != 1) {
        return true;
    }
    for (uint32_t p = 0; p < projectionCount; p++) {
        const Projection& projection = projections[p];
        if (projection.type != DrawCallKind::Rectangle || projection.callCount == 0) {
            continue;
        }
        const DrawCall& call = projection.calls[0];
        const uint32_t cycleType = (call.otherModeH >> 20) & 3;
        int32_t cycles = cycleType == 0 ? 1 : (cycleType == 1 ? 2 : 0);
        if ((call.otherModeL & 0x4000) == 0) {
            cycles = std::max(cycles - 1, 0);
        }
        if (cycles == 0) {
            continue;
        }
        const bool firstCycle = (call.otherModeL & 0x0CCC0000) == 0x0C840000;
        const bool secondCycle = (call.otherModeL & 0x03330000) == 0x03210000 && cycles != 1;
        if (firstCycle || secondCycle) {
            return false;
        }
    }
    return true;
}

Workload::Workload() {
    reset();
}

void Workload::reset() {
    id = 0;
    framebufferPairCount = 0;
    endedFramebufferPairCount = 0;
    drawCallCounter = 0;
    messages.clear();
    sceneLights.clear();
    callGroups.clear();
    drawCallNodes.clear();
    tileCopyPool.resetUsage();
    byteLog.reset();
    renderedPictures.reset();
    drawnToRAM = false;
    drawnToRAMNoise = 0;
    testedIndexCount = 0;
    extendedScale = 1.0f;
    transformAddressMap.clear();
    if (framebufferPairs.capacity() == 0) {
        framebufferPairs.reserve(2);
    }
    if (framebufferPairs.empty()) {
        framebufferPairs.resize(1);
    }
    framebufferPairs[0].resetPair();
    drawData.clear();
    for (DrawRangeBounds& range : drawRanges) {
        range = DrawRangeBounds{};
    }
    for (size_t i = 0; i < 6; i++) {
        outputBuffers[i].cursor = 0;
    }
}

void Workload::begin(uint64_t newId) {
    reset();
    id = newId;
}

void Workload::updateDrawBufferCounts() {
    for (uint32_t i = 0; i < DrawRange::Count; i++) {
        drawRanges[i].end = drawData.count(i);
    }
}

void Workload::updateBufferOffsets() {
    for (DrawRangeBounds& range : drawRanges) {
        range.start = range.end;
    }
}

void Workload::uploadDrawData(RenderWorker* worker, StagingUploader* uploader) {
    if (uploader == nullptr) {
        return;
    }
    RenderDevice* device = worker != nullptr ? worker->device : uploader->renderDevice();
    const bool accelerationInput = device != nullptr && device->getCapabilities().raytracing;
    uploadRequests.resize(23);
    size_t n = 0;
    auto add = [&](const void* data, uint32_t range, uint64_t stride, RenderBufferFlags flags,
                   std::initializer_list<uint32_t> views, uint32_t slot) {
        UploadRequest& r = uploadRequests[n++];
        r.data = data;
        r.begin = drawRanges[range].start;
        r.end = drawRanges[range].end;
        r.stride = stride;
        r.bufferFlags = flags;
        r.viewFormats.assign(views.begin(), views.end());
        r.pair = &drawBuffers[slot];
        r.usable = true;
    };
    const DrawData& d = drawData;
    add(d.pos.data(), DrawRange::Pos, 4, 0x10, {R32_FLOAT}, DrawBuffer::Pos);
    add(d.vel.data(), DrawRange::Vel, 4, 0x10, {R32_FLOAT}, DrawBuffer::Vel);
    add(d.tc.data(), DrawRange::Tc, 4, 0x10, {R32_FLOAT}, DrawBuffer::Tc);
    add(d.tcVel.data(), DrawRange::TcVel, 4, 0x10, {R32_FLOAT}, DrawBuffer::TcVel);
    add(d.normColor.data(), DrawRange::NormColor, 1, 0x14, {R8_UINT, R8_SINT}, DrawBuffer::NormColor);
    add(d.viewProjIndices.data(), DrawRange::ViewProjIndices, 2, 0x14, {R16_UINT}, DrawBuffer::ViewProjIndices);
    add(d.worldIndices.data(), DrawRange::WorldIndices, 2, 0x14, {R16_UINT}, DrawBuffer::WorldIndices);
    add(d.fogIndices.data(), DrawRange::FogIndices, 2, 0x14, {R16_UINT}, DrawBuffer::FogIndices);
    add(d.lightIndices.data(), DrawRange::LightIndices, 2, 0x14, {R16_UINT}, DrawBuffer::LightIndices);
    add(d.lightCounts.data(), DrawRange::LightCounts, 1, 0x14, {R8_UINT}, DrawBuffer::LightCounts);
    add(d.lookAtIndices.data(), DrawRange::LookAtIndices, 2, 0x14, {R16_UINT}, DrawBuffer::LookAtIndices);
    add(d.faceIndices.data(), DrawRange::FaceIndices, 4, accelerationInput ? 0x46 : 0x6, {}, DrawBuffer::FaceIndices);
    add(d.modifyPos.data(), DrawRange::ModifyPos, 4, 0x10, {R32_UINT}, DrawBuffer::ModifyPos);
    add(d.rdpParams.data(), DrawRange::RdpParams, sizeof(RDPParams), 0x4, {}, DrawBuffer::RdpParams);
    add(d.renderParams.data(), DrawRange::RenderParams, sizeof(RenderParams), 0x4, {}, DrawBuffer::RenderParams);
    add(d.rdpTiles.data(), DrawRange::RdpTiles, sizeof(RDPTile), 0x4, {}, DrawBuffer::RdpTiles);
    add(d.viewports.data(), DrawRange::Viewports, sizeof(RSPViewport), 0x4, {}, DrawBuffer::Viewports);
    add(d.fogs.data(), DrawRange::Fogs, sizeof(RSPFog), 0x4, {}, DrawBuffer::Fogs);
    add(d.lights.data(), DrawRange::Lights, sizeof(RSPLight), 0x4, {}, DrawBuffer::Lights);
    add(d.lookAts.data(), DrawRange::LookAts, sizeof(RSPLookAt), 0x4, {}, DrawBuffer::LookAts);
    add(d.rectPos.data(), DrawRange::RectPos, 4, 0x1, {}, DrawBuffer::RectPos);
    add(d.rectTc.data(), DrawRange::RectTc, 4, 0x1, {}, DrawBuffer::RectTc);
    add(d.rectColor.data(), DrawRange::RectColor, 4, 0x1, {}, DrawBuffer::RectColor);
    uploader->submit(worker, uploadRequests);
}

void Workload::ensureTriangleBuffers(RenderWorker* worker) {
    RenderDevice* device = worker != nullptr ? worker->device : nullptr;
    const uint64_t vertexCount = drawData.worldIndices.size();
    const bool accelerationInput = device != nullptr && device->getCapabilities().raytracing;
    for (size_t i = 0; i < 6; i++) {
        const OutputBufferRule& rule = outputRules[i];
        RenderBufferFlags flags = rule.flags;
        if (i == 3 && accelerationInput) {
            flags |= RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT;
        }
        growOutputBuffer(device, outputBuffers[i], vertexCount * rule.bytesPerElement,
                         vertexCount * rule.allocationFactor, flags);
    }
    growOutputBuffer(device, outputBuffers[6], uint64_t(testedIndexCount) * 4, uint64_t(testedIndexCount) * 6, 0x206);
}

bool Workload::addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                                  uint32_t depthAddress) {
    FramebufferPair* pair = nullptr;
    bool appended = false;
    if (framebufferPairCount > 0 && framebufferPairs[framebufferPairCount - 1].isEmpty()) {
        pair = &framebufferPairs[framebufferPairCount - 1];
    } else {
        framebufferPairCount++;
        if (framebufferPairs.capacity() < framebufferPairCount) {
            framebufferPairs.reserve(size_t(framebufferPairCount) * 2);
        }
        if (framebufferPairs.size() < framebufferPairCount) {
            framebufferPairs.resize(framebufferPairCount);
        }
        pair = &framebufferPairs[framebufferPairCount - 1];
        appended = true;
    }
    pair->resetPair();
    pair->colorAddress = colorAddress;
    pair->colorFmt = colorFmt;
    pair->colorSiz = colorSiz;
    pair->colorWidth = colorWidth;
    pair->depthAddress = depthAddress;
    return appended;
}

uint32_t Workload::currentFramebufferPairIndex() const {
    return framebufferPairCount > 0 ? framebufferPairCount - 1 : 0;
}

void Workload::resetProcessCursors() {
    for (size_t i = 0; i < 3; i++) {
        outputBuffers[i].cursor = 0;
    }
}

void Workload::resetWorldCursors() {
    for (size_t i = 3; i < 6; i++) {
        outputBuffers[i].cursor = 0;
    }
}

const char* DrawAttribute::toString(uint32_t attribute) {
    switch (attribute) {
    case 0: return "Zero";
    case 1: return "UID";
    case 2: return "Tris";
    case 5: return "Scissor";
    case 7: return "Combine";
    case 8: return "Texture";
    case 9: return "OtherMode";
    case 11: return "GeometryMode";
    case 12: return "PrimColor";
    case 13: return "EnvColor";
    case 14: return "FogColor";
    case 15: return "FillColor";
    case 16: return "BlendColor";
    case 18: return "Lights";
    case 26: return "Extended";
    default: return "Unknown";
    }
}

bool RectDrawCall::hasUnitTexelStep(const DrawCall& call) {
    auto unit = [](uint16_t step) { return step == 0x0400 || step == 0xFC00; };
    return unit(call.dsdx) && unit(call.dtdy);
}

} // namespace Ilvo
