#include "render/ilvo_frame_interpolation.h"

#include <cmath>

#include "core/ilvo_render_worker.h"
#include "render/ilvo_workload_processor.h"
#include "shaders/ilvo_builtin_shaders.h"
#include "shaders/ilvo_descriptor_sets.h"

namespace Ilvo {

namespace {

constexpr cresk::RenderBufferFlags StructuredFlags = 0x4;

bool usesDepth(const FramebufferPair& pair) { return pair.depthRead != 0 || pair.depthWrite == 1; }

const cresk::RenderBufferFormattedView* viewOf(const BufferPair& pair, size_t index) {
    return index < pair.formattedViews.size() ? pair.formattedViews[index].get() : nullptr;
}

// The 3x3 minor of m without row r and column c.
float minor3(const Matrix4x4& m, int r, int c) {
    int rows[3], cols[3];
    for (int i = 0, n = 0; i < 4; i++) {
        if (i != r) {
            rows[n++] = i;
        }
    }
    for (int i = 0, n = 0; i < 4; i++) {
        if (i != c) {
            cols[n++] = i;
        }
    }
    auto e = [&](int i, int j) { return m[rows[i]][cols[j]]; };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

} // namespace

Matrix4x4 inverseTranspose(const Matrix4x4& m) {
    // inverse = adjugate / det and the adjugate is the transposed cofactor
    // matrix, so the transposed inverse is the cofactor matrix over det.
    Matrix4x4 cofactors;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            const float sign = ((r + c) & 1) != 0 ? -1.0f : 1.0f;
            cofactors[r][c] = sign * minor3(m, r, c);
        }
    }
    const float det = m[0][0] * cofactors[0][0] + m[0][1] * cofactors[0][1] + m[0][2] * cofactors[0][2] +
                      m[0][3] * cofactors[0][3];
    if (det == 0.0f || !std::isfinite(det)) {
        return cofactors;
    }
    const float inv = 1.0f / det;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            cofactors[r][c] *= inv;
        }
    }
    return cofactors;
}

InterpolationFrame::InterpolationFrame() : workloadMatches(4) {}

void InterpolationFrame::build(WorkloadProcessor* processor, const uint32_t* slots, uint32_t count) {
    matched = 0;
    for (ProjectionGroup& g : perspectiveGroups) {
        g.references.clear();
    }
    perspectiveGroups.clear();
    orthographicGroups.clear();
    workloadIndices.assign(slots, slots + count);
    for (uint32_t s : workloadIndices) {
        Workload& w = processor->slot(int32_t(s));
        for (uint32_t i = 0; i < w.framebufferPairCount && i < w.framebufferPairs.size(); i++) {
            const FramebufferPair& pair = w.framebufferPairs[i];
            for (uint32_t k = 0; k < pair.projectionCount && k < pair.projections.size(); k++) {
                const uint32_t type = pair.projections[k].type;
                std::vector<ProjectionGroup>* list = nullptr;
                if (type == DrawCallKind::Perspective) {
                    list = &perspectiveGroups;
                } else if (type == DrawCallKind::Orthographic) {
                    list = &orthographicGroups;
                } else {
                    continue;
                }
                const ProjectionRef ref{s, i, k};
                bool placed = false;
                for (ProjectionGroup& g : *list) {
                    if (sameCamera(processor, g, ref)) {
                        g.references.push_back(ref);
                        placed = true;
                        break;
                    }
                }
                if (!placed) {
                    list->push_back(ProjectionGroup{{ref}});
                }
            }
        }
    }
    scene = PresetScene();
    // A repeated workload is built again: its projections get the nodes once.
    for (const ProjectionGroup& g : perspectiveGroups) {
        for (const ProjectionRef& r : g.references) {
            processor->slot(int32_t(r.workload)).framebufferPairs[r.pair].projections[r.projection].nodeCount = 0;
        }
    }
    for (const ProjectionGroup& g : perspectiveGroups) {
        for (const ProjectionRef& r : g.references) {
            Workload& w = processor->slot(int32_t(r.workload));
            Projection& p = w.framebufferPairs[r.pair].projections[r.projection];
            for (const DrawCallNode& node : w.drawCallNodes) {
                p.addNode(node);
            }
        }
    }
    workloadMatches.clear();
    workloadMatches.resize(4);
}

bool InterpolationFrame::sameCamera(WorkloadProcessor* processor, const ProjectionGroup& group,
                                    const ProjectionRef& reference) const {
    if (group.empty()) {
        return false;
    }
    const ProjectionRef& first = group[0];
    Workload& fw = processor->slot(int32_t(first.workload));
    Workload& rw = processor->slot(int32_t(reference.workload));
    const FramebufferPair& a = fw.framebufferPairs[first.pair];
    const FramebufferPair& b = rw.framebufferPairs[reference.pair];
    if (first.workload != reference.workload || first.pair != reference.pair) {
        if (usesDepth(a) && usesDepth(b) && a.depthAddress != b.depthAddress) {
            return false;
        }
        if (a.colorAddress != b.colorAddress || a.colorFmt != b.colorFmt || a.colorSiz != b.colorSiz ||
            a.colorWidth != b.colorWidth) {
            return false;
        }
    }
    const uint32_t i = b.projections[reference.projection].viewProjIndex;
    const uint32_t j = a.projections[first.projection].viewProjIndex;
    const DrawData& rd = rw.drawData;
    const DrawData& fd = fw.drawData;
    if (i >= rd.viewTransforms.size() || j >= fd.viewTransforms.size() || i >= rd.projTransforms.size() ||
        j >= fd.projTransforms.size()) {
        return false;
    }
    if (matrixDistance(rd.viewTransforms[i], fd.viewTransforms[j]) > 1e-6f) {
        return false;
    }
    return !(matrixDistance(rd.projTransforms[i], fd.projTransforms[j]) > 1e-6f);
}

bool InterpolationFrame::freeCameraActive(WorkloadProcessor* processor) const {
    for (uint32_t s : workloadIndices) {
        if (processor->slot(int32_t(s)).freeCameraEnabled) {
            return true;
        }
    }
    return false;
}

InterpolationJob::~InterpolationJob() {
    requests.clear();
    requests.shrink_to_fit();
    uploader.reset();
}

void InterpolationJob::start(RenderWorker* worker) {
    uploader.reset();
    uploader = std::make_unique<StagingUploader>(worker != nullptr ? worker->device : nullptr);
}

const WorkloadMatch* InterpolationJob::interpolatedMatch(const InterpolationContext& context, uint32_t slot) {
    if (context.previous == nullptr || context.current == nullptr) {
        return nullptr;
    }
    const WorkloadMatch* m = context.current->matchOf(slot);
    return m != nullptr && m->valid == 1 ? m : nullptr;
}

void InterpolationJob::addRequest(const void* data, uint64_t count, uint64_t stride, BufferPair& pair) {
    UploadRequest r;
    r.data = data;
    r.begin = 0;
    r.end = count;
    r.stride = stride;
    r.bufferFlags = StructuredFlags;
    r.pair = &pair;
    requests.push_back(std::move(r));
}

void InterpolationJob::submit(const InterpolationContext& context) {
    if (uploader != nullptr) {
        uploader->submit(context.worker, requests);
    }
}

void TileInterpolationJob::run(const InterpolationContext& context) {
    for (uint32_t s : context.current->workloadIndices) {
        const WorkloadMatch* m = interpolatedMatch(context, s);
        if (m == nullptr) {
            continue;
        }
        DrawData& d = context.processor->slot(int32_t(s)).drawData;
        d.interpRdpTiles.assign(d.rdpTiles.begin(), d.rdpTiles.end());
        const size_t n = std::min(d.rdpTiles.size(), m->tileMatches.size());
        const float w = context.curFrameWeight;
        for (size_t t = 0; t < n; t++) {
            const TileMatch& tm = m->tileMatches[t];
            if (tm.matched != 1) {
                continue;
            }
            const RDPTile& cur = d.rdpTiles[t];
            RDPTile& out = d.interpRdpTiles[t];
            out.uls = (cur.uls - tm.start[0]) * w + tm.start[0];
            out.ult = (cur.ult - tm.start[1]) * w + tm.start[1];
            out.lrs = (cur.lrs - tm.start[2]) * w + tm.start[2];
            out.lrt = (cur.lrt - tm.start[3]) * w + tm.start[3];
        }
    }
}

void TileInterpolationJob::upload(const InterpolationContext& context) {
    requests.clear();
    for (uint32_t s : context.current->workloadIndices) {
        if (interpolatedMatch(context, s) == nullptr) {
            continue;
        }
        Workload& w = context.processor->slot(int32_t(s));
        addRequest(w.drawData.interpRdpTiles.data(), w.drawData.rdpTiles.size(), sizeof(RDPTile),
                   w.drawBuffers[DrawBuffer::RdpTiles]);
    }
    if (!requests.empty()) {
        submit(context);
    }
}

void LookAtInterpolationJob::run(const InterpolationContext& context) {
    for (uint32_t s : context.current->workloadIndices) {
        const WorkloadMatch* m = interpolatedMatch(context, s);
        if (m == nullptr) {
            continue;
        }
        DrawData& d = context.processor->slot(int32_t(s)).drawData;
        d.interpLookAts.assign(d.lookAts.begin(), d.lookAts.end());
        const size_t n = std::min(d.lookAts.size(), m->lookAtMatches.size());
        const float back = 1.0f - context.curFrameWeight;
        for (size_t l = 0; l < n; l++) {
            const LookAtMatch& lm = m->lookAtMatches[l];
            if (lm.matched != 1) {
                continue;
            }
            for (int c = 0; c < 3; c++) {
                d.interpLookAts[l].x[c] = d.lookAts[l].x[c] - back * lm.deltaX[c];
                d.interpLookAts[l].y[c] = d.lookAts[l].y[c] - back * lm.deltaY[c];
            }
        }
    }
}

void LookAtInterpolationJob::upload(const InterpolationContext& context) {
    requests.clear();
    for (uint32_t s : context.current->workloadIndices) {
        if (interpolatedMatch(context, s) == nullptr) {
            continue;
        }
        Workload& w = context.processor->slot(int32_t(s));
        addRequest(w.drawData.interpLookAts.data(), w.drawData.lookAts.size(), sizeof(RSPLookAt),
                   w.drawBuffers[DrawBuffer::LookAts]);
    }
    if (!requests.empty()) {
        submit(context);
    }
}

void WorldInterpolationJob::run(const InterpolationContext& context) {
    for (uint32_t s : context.current->workloadIndices) {
        DrawData& d = context.processor->slot(int32_t(s)).drawData;
        d.prevWorldTransforms.clear();
        d.invTWorldTransforms.clear();
        d.interpWorldTransforms.clear();
        const WorkloadMatch* m = interpolatedMatch(context, s);
        if (m == nullptr) {
            for (const Matrix4x4& b : d.worldTransforms) {
                d.invTWorldTransforms.push_back(inverseTranspose(b));
            }
            continue;
        }
        const DrawData& p = context.processor->slot(int32_t(m->prevWorkload)).drawData;
        for (size_t t = 0; t < d.worldTransforms.size(); t++) {
            const Matrix4x4& b = d.worldTransforms[t];
            const TransformTrack* track = t < m->worldTracks.size() ? &m->worldTracks[t] : nullptr;
            if (track != nullptr && track->matched == 1 && track->prevIndex < p.worldTransforms.size()) {
                const Matrix4x4& a = p.worldTransforms[track->prevIndex];
                d.prevWorldTransforms.push_back(track->interpolate(context.prevFrameWeight, a, b, true));
                d.interpWorldTransforms.push_back(track->interpolate(context.curFrameWeight, a, b, true));
                d.invTWorldTransforms.push_back(inverseTranspose(d.interpWorldTransforms.back()));
            } else {
                d.prevWorldTransforms.push_back(b);
                d.interpWorldTransforms.push_back(b);
                d.invTWorldTransforms.push_back(inverseTranspose(b));
            }
        }
    }
}

void WorldInterpolationJob::upload(const InterpolationContext& context) {
    requests.clear();
    for (uint32_t s : context.current->workloadIndices) {
        Workload& w = context.processor->slot(int32_t(s));
        DrawData& d = w.drawData;
        const uint64_t n = d.worldTransforms.size();
        const bool interpolated = interpolatedMatch(context, s) != nullptr;
        addRequest(interpolated ? d.interpWorldTransforms.data() : d.worldTransforms.data(), n, 64,
                   w.drawBuffers[DrawBuffer::InterpWorldTransforms]);
        addRequest(interpolated ? d.prevWorldTransforms.data() : d.worldTransforms.data(), n, 64,
                   w.drawBuffers[DrawBuffer::PrevWorldTransforms]);
        addRequest(d.invTWorldTransforms.data(), n, 64, w.drawBuffers[DrawBuffer::InvTWorldTransforms]);
    }
    submit(context);
}

WorldTransformPass::WorldTransformPass(cresk::RenderDevice* device)
    : descriptorSet(std::make_unique<RSPWorldDescriptorSet>(device)) {}

WorldTransformPass::~WorldTransformPass() = default;

void WorldTransformPass::setup(const Record& record) {
    if (record.drawData == nullptr || record.outputBuffers == nullptr) {
        return;
    }
    std::array<OutputBuffer, 7>& out = *record.outputBuffers;
    const uint64_t start = out[3].cursor / 16;
    const uint64_t total = record.drawData->worldIndices.size();
    constants.vertexStart = uint32_t(start);
    constants.vertexCount = uint32_t(total > start ? total - start : 0);
    constants.prevFrameWeight = record.prevFrameWeight;
    constants.curFrameWeight = record.curFrameWeight;
    for (size_t b : {3u, 4u, 5u}) {
        out[b].cursor += uint64_t(constants.vertexCount) * 16;
    }
    cresk::RenderDescriptorSet* set = descriptorSet != nullptr ? descriptorSet->descriptorSet.get() : nullptr;
    if (set == nullptr || record.drawBuffers == nullptr) {
        return;
    }
    const auto& slots = *record.drawBuffers;
    auto formatted = [&](uint32_t binding, uint32_t slot, size_t view) {
        const BufferPair& pair = slots[slot];
        if (pair.gpuBuffer != nullptr) {
            set->setBuffer(binding, pair.gpuBuffer.get(), pair.capacity, nullptr, viewOf(pair, view));
        }
    };
    auto structured = [&](uint32_t binding, const cresk::RenderBuffer* buffer, uint64_t size, uint32_t stride) {
        if (buffer != nullptr) {
            const cresk::RenderBufferStructuredView view{stride, 0};
            set->setBuffer(binding, buffer, size, &view);
        }
    };
    const RSPWorldDescriptorSet& ds = *descriptorSet;
    formatted(ds.srcPos, DrawBuffer::Pos, 0);
    formatted(ds.srcVel, DrawBuffer::Vel, 0);
    formatted(ds.srcNorm, DrawBuffer::NormColor, 1);
    formatted(ds.srcIndices, DrawBuffer::WorldIndices, 0);
    structured(ds.worldMats, slots[DrawBuffer::InterpWorldTransforms].gpuBuffer.get(),
               slots[DrawBuffer::InterpWorldTransforms].capacity, 64);
    structured(ds.invTWorldMats, slots[DrawBuffer::InvTWorldTransforms].gpuBuffer.get(),
               slots[DrawBuffer::InvTWorldTransforms].capacity, 64);
    structured(ds.prevWorldMats, slots[DrawBuffer::PrevWorldTransforms].gpuBuffer.get(),
               slots[DrawBuffer::PrevWorldTransforms].capacity, 64);
    structured(ds.dstPos, out[3].buffer.get(), out[3].capacity, 16);
    structured(ds.dstNorm, out[4].buffer.get(), out[4].capacity, 16);
    structured(ds.dstVel, out[5].buffer.get(), out[5].capacity, 16);
}

void WorldTransformPass::dispatch(RenderWorker* worker, const BuiltinShaders* shaders,
                                  std::array<OutputBuffer, 7>& out) {
    if (constants.vertexCount == 0 || worker == nullptr || worker->commandList == nullptr || shaders == nullptr) {
        return;
    }
    cresk::RenderCommandList* list = worker->commandList.get();
    auto barriers = [&](cresk::RenderBufferAccess access) {
        cresk::RenderBufferBarrier b[3];
        uint32_t n = 0;
        for (size_t i : {3u, 4u, 5u}) {
            if (out[i].buffer != nullptr) {
                b[n++] = {out[i].buffer.get(), access};
            }
        }
        if (n > 0) {
            list->resourceBarriers(cresk::RenderBarrierStage::COMPUTE, b, n, nullptr, 0);
        }
    };
    barriers(cresk::RenderBufferAccess::WRITE);
    list->setPipeline(shaders->rspWorld.get());
    list->setComputePipelineLayout(shaders->rspWorldLayout.get());
    list->setComputePushConstants(0, &constants, 0, sizeof(constants));
    if (descriptorSet != nullptr && descriptorSet->descriptorSet != nullptr) {
        list->setComputeDescriptorSet(descriptorSet->descriptorSet.get(), 0);
    }
    list->dispatch(groupCount(), 1, 1);
    barriers(cresk::RenderBufferAccess::READ);
}

} // namespace Ilvo
