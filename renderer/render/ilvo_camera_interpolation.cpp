#include "render/ilvo_camera_interpolation.h"

#include <algorithm>
#include <cmath>

#include "render/ilvo_transform_matching.h"
#include "render/ilvo_workload_processor.h"

namespace Ilvo {

void scaleFirstColumn(Matrix4x4& m, float f) {
    for (int r = 0; r < 4; r++) {
        m[r][0] *= f;
    }
}

float projectionAspectFactor(const DrawData& d, const FramebufferPair& pair, const Projection& projection,
                             float aspectScale) {
    const uint32_t v = projection.viewProjIndex;
    const uint8_t setting = viewProjTransformGroup(d, v).aspect;
    if (setting == 2) {
        return 1.0f / aspectScale;
    }
    if (setting != 0) {
        return 1.0f;
    }
    if (v >= d.viewports.size() || v >= d.viewportClipRatios.size() || v >= d.viewportOrigins.size()) {
        return 1.0f;
    }
    const RSPViewport& vp = d.viewports[v];
    const ViewportClipRatios& c = d.viewportClipRatios[v];
    const int32_t x1 = int32_t(std::lroundf((vp.translate[0] - float(c.left) * vp.scale[0]) * 4.0f));
    const int32_t y1 = int32_t(std::lroundf((vp.translate[1] - float(c.top) * vp.scale[1]) * 4.0f));
    const int32_t x2 = int32_t(std::lroundf((vp.translate[0] - float(c.right) * vp.scale[0]) * 4.0f));
    const int32_t y2 = int32_t(std::lroundf((vp.translate[1] - float(c.bottom) * vp.scale[1]) * 4.0f));
    const SubpixelRect viewport(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    const SubpixelRect r = projection.scissorBounds.intersection(viewport);
    if (r.isEmpty()) {
        return 1.0f;
    }
    const bool widened = d.viewportOrigins[v] == 2048 && r.width(true, true) > r.height(true, true) &&
                         r.ulx <= pair.scissorRect.ulx && r.lrx >= pair.scissorRect.lrx;
    return widened ? 1.0f / aspectScale : 1.0f;
}

void ViewProjInterpolationJob::run(const InterpolationContext& context) {
    for (uint32_t s : context.current->workloadIndices) {
        DrawData& d = context.processor->slot(int32_t(s)).drawData;
        d.interpViewTransforms.assign(d.viewTransforms.begin(), d.viewTransforms.end());
        d.prevViewTransforms.assign(d.viewTransforms.begin(), d.viewTransforms.end());
        d.interpProjTransforms.assign(d.projTransforms.begin(), d.projTransforms.end());
        d.prevProjTransforms.assign(d.projTransforms.begin(), d.projTransforms.end());
        d.interpViewProjTransforms.assign(d.viewProjTransforms.begin(), d.viewProjTransforms.end());
        d.prevViewProjTransforms.assign(d.viewProjTransforms.begin(), d.viewProjTransforms.end());
    }
    const InterpolationFrame& frame = *context.current;
    for (uint32_t g = 0; g < frame.perspectiveGroups.size(); g++) {
        interpolateGroup(context, frame.perspectiveGroups[g], g);
    }
    for (uint32_t g = 0; g < frame.orthographicGroups.size(); g++) {
        interpolateGroup(context, frame.orthographicGroups[g], g);
    }
}

void ViewProjInterpolationJob::interpolateGroup(const InterpolationContext& context, const ProjectionGroup& group,
                                                uint32_t g) {
    for (const ProjectionRef& ref : group.references) {
        Workload& W = context.processor->slot(int32_t(ref.workload));
        DrawData& d = W.drawData;
        if (ref.pair >= W.framebufferPairs.size()) {
            continue;
        }
        const FramebufferPair& Q = W.framebufferPairs[ref.pair];
        if (ref.projection >= Q.projections.size()) {
            continue;
        }
        const Projection& P = Q.projections[ref.projection];
        const uint32_t v = P.viewProjIndex;
        // A projection that drew nothing keeps the game's matrices.
        if (P.scissorBounds.isNull() || v >= d.interpViewTransforms.size() || v >= d.interpProjTransforms.size() ||
            v >= d.interpViewProjTransforms.size()) {
            continue;
        }
        const TransformTrack* track = nullptr;
        const Matrix4x4* viewA = nullptr;
        const Matrix4x4* projA = nullptr;
        if (context.previous != nullptr && !W.freeCameraEnabled) {
            const WorkloadMatch* m = context.current->matchOf(ref.workload);
            if (m != nullptr && m->valid == 1 && v < m->viewTracks.size() && m->viewTracks[v].matched == 1) {
                const DrawData& pd = context.processor->slot(int32_t(m->prevWorkload)).drawData;
                const uint32_t u = m->viewTracks[v].prevIndex;
                if (u < pd.viewTransforms.size() && u < pd.projTransforms.size()) {
                    track = &m->viewTracks[v];
                    viewA = &pd.viewTransforms[u];
                    projA = &pd.projTransforms[u];
                }
            }
        }
        const float f = projectionAspectFactor(d, Q, P, context.aspectScale);
        const bool freeCamera = W.freeCameraEnabled && W.freeCameraGroup == g && P.type == DrawCallKind::Perspective;
        if (freeCamera) {
            d.interpViewTransforms[v] = W.freeCameraView;
            d.interpProjTransforms[v] = W.freeCameraProj;
        }
        scaleFirstColumn(d.interpProjTransforms[v], f);
        if (track == nullptr) {
            d.prevViewTransforms[v] = d.interpViewTransforms[v];
            d.prevProjTransforms[v] = d.interpProjTransforms[v];
            if (!freeCamera) {
                d.interpViewProjTransforms[v] = d.viewProjTransforms[v];
                scaleFirstColumn(d.interpViewProjTransforms[v], f);
                d.prevViewProjTransforms[v] = d.interpViewProjTransforms[v];
                continue;
            }
        } else {
            const Matrix4x4 viewB = d.interpViewTransforms[v];
            const Matrix4x4 projB = d.interpProjTransforms[v];
            d.interpViewTransforms[v] = track->interpolate(context.curFrameWeight, *viewA, viewB, true);
            d.prevViewTransforms[v] = track->interpolate(context.prevFrameWeight, *viewA, viewB, true);
            if (track->interpolateTranslation == 0 && track->interpolateRotation != 1) {
                d.interpProjTransforms[v] = projB;
                d.prevProjTransforms[v] = projB;
            } else {
                Matrix4x4 scaledA = *projA;
                scaleFirstColumn(scaledA, f);
                d.interpProjTransforms[v] = lerpMatrix(scaledA, projB, context.curFrameWeight);
                d.prevProjTransforms[v] = lerpMatrix(scaledA, projB, context.prevFrameWeight);
            }
        }
        d.interpViewProjTransforms[v] = multiply(d.interpViewTransforms[v], d.interpProjTransforms[v]);
        d.prevViewProjTransforms[v] = multiply(d.prevViewTransforms[v], d.prevProjTransforms[v]);
    }
}

void ViewProjInterpolationJob::upload(const InterpolationContext& context) {
    requests.clear();
    for (uint32_t s : context.current->workloadIndices) {
        Workload& w = context.processor->slot(int32_t(s));
        addRequest(w.drawData.interpViewProjTransforms.data(), w.drawData.viewProjTransforms.size(), 64,
                   w.drawBuffers[DrawBuffer::InterpViewProjTransforms]);
    }
    submit(context);
}

} // namespace Ilvo
