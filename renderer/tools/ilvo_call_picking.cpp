#include "tools/ilvo_call_picking.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include <imgui.h>

#include "hle/ilvo_transform_math.h"
#include "render/ilvo_projection.h"
#include "render/ilvo_workload.h"

namespace Ilvo {

namespace {

struct Corner {
    float x, y, z;
};

bool triangleDepth(const Corner (&v)[3], float x, float y, float& z) {
    const Vector2 w = barycentricAt({x, y}, {v[0].x, v[0].y}, {v[1].x, v[1].y}, {v[2].x, v[2].y});
    const float u = w.x, t = w.y;
    if (!(u >= 0.0f && t >= 0.0f && u + t <= 1.0f)) {
        return false;
    }
    z = v[0].z + u * (v[1].z - v[0].z) + t * (v[2].z - v[0].z);
    return z >= 0.0f && z <= 1.0f;
}

} // namespace

std::vector<PickHit> pickCalls(const Workload& workload, float x, float y) {
    std::vector<PickHit> hits;
    const long px = std::lround(4.0f * x);
    const long py = std::lround(4.0f * y);
    const DrawData& data = workload.drawData;
    const float total = float(workload.drawCallCounter);
    uint32_t count = 0;
    const uint32_t pairs = std::min<uint32_t>(workload.framebufferPairCount, uint32_t(workload.framebufferPairs.size()));
    for (uint32_t p = 0; p < pairs; ++p) {
        const FramebufferPair& pair = workload.framebufferPairs[p];
        const uint32_t projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t j = 0; j < projections; ++j) {
            const Projection& projection = pair.projections[j];
            const uint32_t calls = std::min<uint32_t>(projection.callCount, uint32_t(projection.calls.size()));
            for (uint32_t k = 0; k < calls; ++k, ++count) {
                const DrawCall& call = projection.calls[k];
                if (projection.type == DrawCallKind::Rectangle) {
                    const SubpixelRect& r = call.rect;
                    if (r.ulx <= r.lrx && r.uly <= r.lry && r.ulx <= px && px <= r.lrx && r.uly <= py &&
                        py <= r.lry) {
                        hits.push_back({p, j, k, total > 0.0f ? 1.0f - float(count) / total : 1.0f});
                    }
                    continue;
                }
                for (uint32_t t = 0; t < call.triangleCount; ++t) {
                    Corner v[3];
                    bool inside = true;
                    for (uint32_t c = 0; c < 3 && inside; ++c) {
                        if (projection.type == DrawCallKind::Triangle) {
                            const uint64_t at = (uint64_t(call.rectVertexStart) + 3ull * t + c) * 4;
                            inside = at + 3 <= data.rawTrianglePos.size();
                            if (inside) {
                                v[c] = {data.rawTrianglePos[at], data.rawTrianglePos[at + 1],
                                        data.rawTrianglePos[at + 2]};
                            }
                        } else {
                            const uint64_t face = uint64_t(call.faceIndicesStart) + 3ull * t + c;
                            inside = face < data.faceIndices.size() && data.faceIndices[face] < data.posScreen.size();
                            if (inside) {
                                const Float4& s = data.posScreen[data.faceIndices[face]];
                                v[c] = {s.v[0], s.v[1], s.v[2]};
                            }
                        }
                    }
                    float z = 0.0f;
                    if (inside && triangleDepth(v, x, y, z)) {
                        hits.push_back({p, j, k, z});
                        break;
                    }
                }
            }
        }
    }
    return hits;
}

std::vector<CallSelection> orderPickedCalls(std::vector<PickHit> hits) {
    std::stable_sort(hits.begin(), hits.end(), [](const PickHit& a, const PickHit& b) { return a.depth < b.depth; });
    std::vector<CallSelection> picked;
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
    for (const PickHit& hit : hits) {
        if (seen.insert({hit.pair, hit.projection, hit.call}).second) {
            picked.push_back({hit.pair, hit.projection, hit.call});
        }
    }
    return picked;
}

std::string framebufferPairLabel(uint32_t pairIndex) { return "Framebuffers #" + std::to_string(pairIndex); }

std::string projectionLabel(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex) {
    const char* kind = "Unknown";
    switch (workload.framebufferPairs[pairIndex].projections[projectionIndex].type) {
    case DrawCallKind::Perspective: kind = "Perspective"; break;
    case DrawCallKind::Orthographic: kind = "Orthographic"; break;
    case DrawCallKind::Rectangle: kind = "Rectangle"; break;
    case DrawCallKind::Triangle: kind = "Triangle"; break;
    default: break;
    }
    return std::string(kind) + " #" + std::to_string(projectionIndex);
}

bool callExists(const Workload& workload, const CallSelection& s) {
    if (s.pair >= workload.framebufferPairCount || s.pair >= workload.framebufferPairs.size()) {
        return false;
    }
    const FramebufferPair& pair = workload.framebufferPairs[s.pair];
    if (s.projection >= pair.projectionCount || s.projection >= pair.projections.size()) {
        return false;
    }
    const Projection& projection = pair.projections[s.projection];
    return s.call < projection.callCount && s.call < projection.calls.size();
}

static constexpr const char* CallPopupId = "##popupCallindices";

void DebuggerInspector::callIndexPopup(const Workload& workload, float x, float y) {
    std::vector<PickHit> hits = pickCalls(workload, x, y);
    if (hits.empty()) {
        return;
    }
    pickedCalls = orderPickedCalls(std::move(hits));
    ImGui::OpenPopup(CallPopupId);
}

bool DebuggerInspector::callPopup(Workload& workload) {
    hoveredCall.reset();
    if (!ImGui::BeginPopup(CallPopupId)) {
        pickedCalls.clear();
        return selectionChanged;
    }
    for (const CallSelection& entry : pickedCalls) {
        if (!callExists(workload, entry)) {
            continue;
        }
        const std::string label = framebufferPairLabel(entry.pair) + " - " +
                                  projectionLabel(workload, entry.pair, entry.projection) + " - Call #" +
                                  std::to_string(entry.call);
        const bool clicked = ImGui::Selectable(label.c_str(), false);
        if (ImGui::IsItemHovered()) {
            workload.framebufferPairs[entry.pair].projections[entry.projection].calls[entry.call].highlightColor =
                DebuggerColors::Hovered;
            hoveredCall = entry;
        }
        if (clicked) {
            selectedPair = entry.pair;
            selectedProjection = entry.projection;
            selectedCall = entry.call;
            highlightedLoadIndex = -1;
            highlightedTileIndex = -1;
            selectionChanged = true;
            ImGui::CloseCurrentPopup();
            break;
        }
    }
    ImGui::EndPopup();
    return selectionChanged;
}

} // namespace Ilvo
