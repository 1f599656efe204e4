#include "render/ilvo_transform_matching.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <xxhash.h>

#include "render/ilvo_workload_processor.h"

namespace Ilvo {

namespace {

constexpr uint32_t AutomaticId = 0xFFFFFFFFu;
constexpr uint32_t GeometryLighting = 0x20000u;
constexpr uint32_t GeometryTexGen = 0x40000u;

const TransformGroup& neverInterpolated() {
    static const TransformGroup group{};
    return group;
}

uint64_t packPair(uint32_t current, uint32_t previous) { return uint64_t(current) << 32 | previous; }

struct GroupCandidate {
    uint32_t current;
    uint32_t previous;
    float score;
};

struct ScoredPair {
    uint32_t current;
    uint32_t previous;
    float score;
};

// Scratch of the workload thread: emptied at first use in each call, never freed.
struct MatchScratch {
    UploadFlagMap uploadFlags;
    std::vector<GroupCandidate> candidates;
    std::vector<bool> currentTaken, previousTaken;
    CallMatchMap callMatchKeys[2];
    // Ordered sets of {current, previous}, packed as current << 32 | previous:
    // filled, then sorted and made unique.
    std::vector<uint64_t> worldPairs, tilePairs, lookAtPairs;
    std::vector<ScoredPair> scored;
    std::vector<UploadRequest> requests;
    GroupIdMap currentIds, previousIds;
    std::vector<uint32_t> currentZeroIds, previousZeroIds;
};

MatchScratch& scratch() {
    thread_local MatchScratch s;
    return s;
}

float determinant3(const Matrix4x4& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

float length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// First vertex and vertex count of a world index.
void vertexRange(const DrawData& d, uint32_t worldIndex, uint32_t& first, uint32_t& count) {
    first = 0;
    count = 0;
    if (worldIndex >= d.worldVertexStarts.size()) {
        return;
    }
    const uint64_t total = d.worldIndices.size();
    const uint64_t start = d.worldVertexStarts[worldIndex];
    const uint64_t end =
        worldIndex + 1 < d.worldVertexStarts.size() ? d.worldVertexStarts[worldIndex + 1] : total;
    if (end <= start) {
        first = uint32_t(std::min<uint64_t>(start, total));
        return;
    }
    first = uint32_t(start);
    count = uint32_t(end - start);
}

bool holds(const std::vector<float>& list, uint64_t first, uint64_t count) {
    return first + count <= list.size();
}

const Projection* projectionOf(WorkloadProcessor* processor, const ProjectionRef& r) {
    const Workload& w = processor->slot(int32_t(r.workload));
    if (r.pair >= w.framebufferPairs.size()) {
        return nullptr;
    }
    const FramebufferPair& pair = w.framebufferPairs[r.pair];
    return r.projection < pair.projections.size() ? &pair.projections[r.projection] : nullptr;
}

const Matrix4x4* listEntry(const std::vector<Matrix4x4>& list, uint32_t i) {
    return i < list.size() ? &list[i] : nullptr;
}

void setBit(std::vector<bool>& bits, uint32_t i) {
    if (i < bits.size()) {
        bits[i] = true;
    }
}

bool bitSet(const std::vector<bool>& bits, uint32_t i) { return i < bits.size() && bits[i]; }

const DrawCall* callOf(WorkloadProcessor* processor, const ProjectionGroup& group, const CallMatchEntry& e,
                       const Workload** workload) {
    const uint32_t k = e.packed & 0x3FFu;
    const uint32_t q = (e.packed >> 10) & 0xFFFFFu;
    if (k >= group.size()) {
        return nullptr;
    }
    const Projection* p = projectionOf(processor, group[k]);
    if (p == nullptr || q >= p->callCount || q >= p->calls.size()) {
        return nullptr;
    }
    *workload = &processor->slot(int32_t(group[k].workload));
    return &p->calls[q];
}

// The lookAt a call's first vertex uses, or -1.
int64_t firstLookAt(const DrawData& d, const DrawCall& call) {
    if (call.faceIndicesStart >= d.faceIndices.size()) {
        return -1;
    }
    const uint32_t vertex = d.faceIndices[call.faceIndicesStart];
    if (vertex >= d.lookAtIndices.size()) {
        return -1;
    }
    return int64_t(d.lookAtIndices[vertex] >> 2);
}

bool sameTileLayout(const RDPTile& x, const RDPTile& y) {
    return x.fmt == y.fmt && x.siz == y.siz && x.stride == y.stride && x.masks == y.masks && x.maskt == y.maskt &&
           x.shifts == y.shifts && x.shiftt == y.shiftt && x.cms == y.cms && x.cmt == y.cmt;
}

int32_t wrapped(int32_t v, int32_t period) {
    const int32_t r = v % period;
    return r < 0 ? r + period : r;
}

} // namespace

const TransformGroup& worldTransformGroup(const DrawData& d, uint32_t worldIndex) {
    if (worldIndex >= d.worldTransformGroups.size() || d.worldTransformGroups[worldIndex] >= d.transformGroups.size()) {
        return neverInterpolated();
    }
    return d.transformGroups[d.worldTransformGroups[worldIndex]];
}

const TransformGroup& viewProjTransformGroup(const DrawData& d, uint32_t viewProjIndex) {
    if (viewProjIndex >= d.viewProjTransformGroups.size() ||
        d.viewProjTransformGroups[viewProjIndex] >= d.transformGroups.size()) {
        return neverInterpolated();
    }
    return d.transformGroups[d.viewProjTransformGroups[viewProjIndex]];
}

void collectTransformIds(const Workload& workload, GroupIdMap& groupIdMap, std::vector<uint32_t>& zeroIds) {
    groupIdMap.clear();
    zeroIds.clear();
    const DrawData& d = workload.drawData;
    for (uint32_t t = 0; t < d.worldTransforms.size(); t++) {
        const TransformGroup& g = worldTransformGroup(d, t);
        if (g.groupId == AutomaticId) {
            continue;
        }
        if (g.groupId == 0) {
            zeroIds.push_back(t);
        } else if (g.order == 0) {
            groupIdMap.emplace(g.groupId, t);
        }
    }
}

void matchWorldTransform(Workload& W, const Workload& P, WorkloadMatch& M, const WorkloadMatch* PM, uint32_t c,
                         uint32_t p, uint8_t flags[2]) {
    DrawData& wd = W.drawData;
    const DrawData& pd = P.drawData;
    if (c >= M.worldTracks.size() || c >= wd.worldTransforms.size() || p >= pd.worldTransforms.size()) {
        return;
    }
    TransformTrack& T = M.worldTracks[c];
    if (PM != nullptr && p < PM->worldTracks.size()) {
        T.continueFrom(PM->worldTracks[p]);
    }
    const Matrix4x4& A = pd.worldTransforms[p];
    const Matrix4x4& B = wd.worldTransforms[c];
    const TransformGroup& g = worldTransformGroup(wd, c);
    T.setTranslationMode(A, B, g.pos);
    T.setRotationMode(A, B, g.rot, g.sca, g.skew);
    T.setPerspectiveMode(g.persp);
    T.pushDecomposition(B, g.decompose);
    T.prevIndex = p;
    T.matched = 1;
    setBit(M.prevWorldUsed, p);

    uint32_t a = 0, n = 0, b = 0, m = 0;
    vertexRange(wd, c, a, n);
    vertexRange(pd, p, b, m);
    if (n != m) {
        return;
    }
    bool positionsDiffer = false;
    if ((g.vert != 0 || g.tc == 2) && holds(wd.pos, 3ull * a, 3ull * n) && holds(pd.pos, 3ull * b, 3ull * n)) {
        const XXH64_hash_t hC = XXH3_64bits(wd.pos.data() + 3ull * a, sizeof(float) * 3ull * n);
        const XXH64_hash_t hP = XXH3_64bits(pd.pos.data() + 3ull * b, sizeof(float) * 3ull * n);
        positionsDiffer = hC != hP;
        if (g.vert != 0 && positionsDiffer && holds(wd.vel, 3ull * a, 3ull * n)) {
            for (uint64_t j = 0; j < 3ull * n; j++) {
                wd.vel[3ull * a + j] = wd.pos[3ull * a + j] - pd.pos[3ull * b + j];
            }
            flags[0] = 1;
        }
    }
    if (g.tc == 0) {
        return;
    }
    flags[1] = 1;
    if (n == 0 || !holds(wd.tc, 2ull * a, 2ull * n) || !holds(pd.tc, 2ull * b, 2ull * n) ||
        !holds(wd.tcVel, 2ull * a, 2ull * n)) {
        return;
    }
    const XXH64_hash_t hT = XXH3_64bits(wd.tc.data() + 2ull * a, sizeof(float) * 2ull * n);
    const XXH64_hash_t hS = XXH3_64bits(pd.tc.data() + 2ull * b, sizeof(float) * 2ull * n);
    if (hT == hS || (g.tc == 2 && positionsDiffer)) {
        return;
    }
    for (uint64_t k = 0; k < n; k++) {
        for (int axis = 0; axis < 2; axis++) {
            const uint64_t i = 2ull * k + uint64_t(axis);
            const float period = W.tcPeriods[axis];
            float d = wd.tc[2ull * a + i] - pd.tc[2ull * b + i];
            // A coordinate that wrapped moves the short way; without a period there is no wrap.
            if (period > 0.0f && std::fabs(d) > period * 0.5f) {
                d -= float(std::lroundf(d / period)) * period;
            }
            wd.tcVel[2ull * a + i] = d;
        }
    }
}

void hashProjectionCalls(uint32_t k, const Workload& W, const Projection& projection, CallMatchMap& map) {
    const DrawData& d = W.drawData;
    const uint32_t count = std::min<uint32_t>(projection.callCount, uint32_t(projection.calls.size()));
    for (uint32_t q = 0; q < count; q++) {
        const DrawCall& call = projection.calls[q];
        uint32_t h = 0;
        bool ordered = false, tiles = false, tiles2 = false;
        for (uint32_t i = call.minWorldIndex; i <= call.maxWorldIndex; i++) {
            const TransformGroup& g = worldTransformGroup(d, i);
            h = h * 33u ^ g.groupId;
            ordered = ordered || g.groupId == AutomaticId || (g.groupId != 0 && g.order == 1);
            tiles = tiles || g.tile != 0;
            tiles2 = tiles2 || g.tile == 2;
        }
        const uint32_t words[7] = {call.combineL, call.combineH, call.otherModeL, call.otherModeH,
                                   call.geometryMode, call.triangleCount, h};
        const uint64_t key = XXH3_64bits(words, sizeof(words));
        CallMatchEntry entry;
        entry.packed = (q & 0xFFFFFu) * 1024u + (k & 0x3FFu);
        if (ordered) {
            entry.packed |= CallOrdered;
        }
        if (tiles) {
            entry.packed |= CallTiles;
        }
        entry.flags = tiles2 ? 1u : 0u;
        map.emplace(key, entry);
    }
}

TransformScore scoreTransformPair(const Matrix4x4& B, const Matrix4x4& VB, const Matrix4x4& A, const Matrix4x4& VA,
                                  const TransformTrack* T) {
    TransformScore s;
    // A mirrored transform is never paired by score.
    if (determinant3(A) * determinant3(B) < 0.0f) {
        return s;
    }
    float expected[3] = {A[3][0], A[3][1], A[3][2]};
    if (T != nullptr) {
        expected[0] += T->translationDelta.x;
        expected[1] += T->translationDelta.y;
        expected[2] += T->translationDelta.z;
    }
    s.position = length3(B[3][0] - expected[0], B[3][1] - expected[1], B[3][2] - expected[2]);
    s.rotation = 0.0f;
    for (int r = 0; r < 3; r++) {
        const float lb = length3(B[r][0], B[r][1], B[r][2]);
        const float la = length3(A[r][0], A[r][1], A[r][2]);
        const float dot = B[r][0] * A[r][0] + B[r][1] * A[r][1] + B[r][2] * A[r][2];
        // A collapsed axis counts as unrelated rather than as NaN.
        s.rotation += 1.0f - (la > 0.0f && lb > 0.0f ? dot / (la * lb) : 0.0f);
    }
    auto project = [](const Matrix4x4& m, const Matrix4x4& vp, float out[3]) {
        float v[4];
        for (int c = 0; c < 4; c++) {
            v[c] = m[3][0] * vp[0][c] + m[3][1] * vp[1][c] + m[3][2] * vp[2][c] + m[3][3] * vp[3][c];
        }
        const float w = std::fabs(v[3]) < 1e-6f ? 1.0f : v[3];
        for (int c = 0; c < 3; c++) {
            out[c] = v[c] / w;
        }
    };
    float sa[3], sb[3];
    project(A, VA, sa);
    project(B, VB, sb);
    s.screen = length3(sb[0] - sa[0], sb[1] - sa[1], sb[2] - sa[2]);
    s.valid = 1;
    return s;
}

void matchProjectionGroup(const ProjectionMatchContext& ctx, const ProjectionGroup& G, const ProjectionGroup& H) {
    if (G.empty() || H.empty()) {
        return;
    }
    WorkloadProcessor* processor = ctx.processor;
    const uint32_t wSlot = G[0].workload;
    const uint32_t pSlot = H[0].workload;
    Workload& W = processor->slot(int32_t(wSlot));
    const Workload& P = processor->slot(int32_t(pSlot));
    if (wSlot >= ctx.current->workloadMatches.size()) {
        return;
    }
    WorkloadMatch& M = ctx.current->workloadMatches[wSlot];
    if (M.valid != 1) {
        return;
    }
    const WorkloadMatch* PM = nullptr;
    if (ctx.previous->matched == 1) {
        const WorkloadMatch* candidate = ctx.previous->matchOf(pSlot);
        PM = candidate != nullptr && candidate->valid == 1 ? candidate : nullptr;
    }
    MatchScratch& s = scratch();
    CallMatchMap& currentKeys = s.callMatchKeys[0];
    CallMatchMap& previousKeys = s.callMatchKeys[1];
    currentKeys.clear();
    previousKeys.clear();

    // 1. The camera track, and the signatures of the current calls.
    bool established = false;
    TransformTrack camera;
    for (uint32_t k = 0; k < G.size(); k++) {
        const Projection* gp = projectionOf(processor, G[k]);
        if (gp == nullptr) {
            continue;
        }
        hashProjectionCalls(k, processor->slot(int32_t(G[k].workload)), *gp, currentKeys);
        const uint32_t v = gp->viewProjIndex;
        if (v >= M.viewTracks.size()) {
            continue;
        }
        TransformTrack& T = M.viewTracks[v];
        if (established) {
            T = camera;
            continue;
        }
        if (k >= H.size()) {
            continue;
        }
        if (T.matched == 1) {
            camera = T;
            established = true;
            continue;
        }
        const Projection* hp = projectionOf(processor, H[k]);
        if (hp == nullptr) {
            continue;
        }
        const Workload& Wk = processor->slot(int32_t(G[k].workload));
        const Workload& Pk = processor->slot(int32_t(H[k].workload));
        const uint32_t u = hp->viewProjIndex;
        const Matrix4x4* viewA = listEntry(Pk.drawData.viewTransforms, u);
        const Matrix4x4* viewB = listEntry(Wk.drawData.viewTransforms, v);
        const TransformGroup& g = viewProjTransformGroup(Wk.drawData, v);
        const TransformGroup& gPrev = viewProjTransformGroup(Pk.drawData, u);
        TransformGroup modes = g;
        bool matchCamera = false;
        if (g.groupId == AutomaticId) {
            matchCamera = true;
            modes.decompose = 0;
            modes.pos = modes.rot = modes.sca = modes.skew = 1;
        } else if (g.groupId != 0 && gPrev.groupId == g.groupId) {
            matchCamera = true;
        }
        if (!matchCamera || viewA == nullptr || viewB == nullptr) {
            T = TransformTrack();
            continue;
        }
        if (PM != nullptr && u < PM->viewTracks.size()) {
            T.continueFrom(PM->viewTracks[u]);
        }
        T.setTranslationMode(*viewA, *viewB, modes.pos);
        T.setRotationMode(*viewA, *viewB, modes.rot, modes.sca, modes.skew);
        T.pushDecomposition(*viewB, modes.decompose);
        T.prevIndex = u;
        T.matched = 1;
        camera = T;
        established = true;
    }

    // 2. The signatures of the previous calls.
    for (uint32_t k = 0; k < H.size(); k++) {
        if (const Projection* hp = projectionOf(processor, H[k])) {
            hashProjectionCalls(k, processor->slot(int32_t(H[k].workload)), *hp, previousKeys);
        }
    }

    // 3. Candidate pairs from calls with equal signatures.
    s.worldPairs.clear();
    s.tilePairs.clear();
    s.lookAtPairs.clear();
    for (const auto& [key, ce] : currentKeys) {
        const auto range = previousKeys.equal_range(key);
        if (range.first == range.second) {
            continue;
        }
        const Workload* xw = nullptr;
        const DrawCall* X = callOf(processor, G, ce, &xw);
        if (X == nullptr) {
            continue;
        }
        for (auto it = range.first; it != range.second; ++it) {
            const CallMatchEntry& pe = it->second;
            const Workload* yw = nullptr;
            const DrawCall* Y = callOf(processor, H, pe, &yw);
            if (Y == nullptr) {
                continue;
            }
            const int32_t xSpan = int32_t(X->maxWorldIndex) - int32_t(X->minWorldIndex);
            const int32_t ySpan = int32_t(Y->maxWorldIndex) - int32_t(Y->minWorldIndex);
            if ((ce.packed & CallOrdered) != 0 && (pe.packed & CallOrdered) != 0 && xSpan == ySpan && xSpan >= 0) {
                for (int32_t j = 0; j <= xSpan; j++) {
                    const uint32_t ci = uint32_t(X->minWorldIndex) + uint32_t(j);
                    const uint32_t pi = uint32_t(Y->minWorldIndex) + uint32_t(j);
                    const TransformGroup& gc = worldTransformGroup(xw->drawData, ci);
                    const TransformGroup& gp = worldTransformGroup(yw->drawData, pi);
                    if (gc.groupId == gp.groupId &&
                        (gc.groupId == AutomaticId || (gc.groupId != 0 && gc.order == 1))) {
                        s.worldPairs.push_back(packPair(ci, pi));
                    }
                }
            }
            if (X->rdpTileCount == Y->rdpTileCount && X->rdpTileCount != 0 && (ce.packed & CallTiles) != 0 &&
                (pe.packed & CallTiles) != 0) {
                const bool equalHashes = (ce.flags & 1u) != 0 && (pe.flags & 1u) != 0;
                for (uint32_t j = 0; j < X->rdpTileCount; j++) {
                    const uint32_t t = X->rdpTileIndex + j;
                    const uint32_t u = Y->rdpTileIndex + j;
                    if (equalHashes) {
                        const auto& xt = xw->drawData.callTiles;
                        const auto& yt = yw->drawData.callTiles;
                        if (t >= xt.size() || u >= yt.size() || xt[t].hash != yt[u].hash) {
                            continue;
                        }
                    }
                    s.tilePairs.push_back(packPair(t, u));
                }
            }
            const uint32_t lit = GeometryLighting | GeometryTexGen;
            if ((X->geometryMode & lit) == lit && (Y->geometryMode & lit) == lit) {
                const int64_t l = firstLookAt(xw->drawData, *X);
                const int64_t m = firstLookAt(yw->drawData, *Y);
                if (l >= 0 && m >= 0) {
                    s.lookAtPairs.push_back(packPair(uint32_t(l), uint32_t(m)));
                }
            }
        }
    }

    for (auto* pairs : {&s.worldPairs, &s.tilePairs, &s.lookAtPairs}) {
        std::sort(pairs->begin(), pairs->end());
        pairs->erase(std::unique(pairs->begin(), pairs->end()), pairs->end());
    }

    // 4. World pairs, best score first.
    const Projection* g0 = projectionOf(processor, G[0]);
    const Projection* h0 = projectionOf(processor, H[0]);
    const Matrix4x4* vpB = g0 != nullptr ? listEntry(W.drawData.viewProjTransforms, g0->viewProjIndex) : nullptr;
    const Matrix4x4* vpA = h0 != nullptr ? listEntry(P.drawData.viewProjTransforms, h0->viewProjIndex) : nullptr;
    s.scored.clear();
    if (vpA != nullptr && vpB != nullptr) {
        for (const uint64_t packed : s.worldPairs) {
            const uint32_t c = uint32_t(packed >> 32), p = uint32_t(packed);
            if (c >= W.drawData.worldTransforms.size() || p >= P.drawData.worldTransforms.size()) {
                continue;
            }
            const TransformTrack* track = PM != nullptr && p < PM->worldTracks.size() ? &PM->worldTracks[p] : nullptr;
            const TransformScore sc =
                scoreTransformPair(W.drawData.worldTransforms[c], *vpB, P.drawData.worldTransforms[p], *vpA, track);
            if (sc.valid == 0) {
                continue;
            }
            float total = 0.0f;
            for (float term : {sc.position, sc.rotation, sc.screen}) {
                if (term < FLT_MAX) {
                    total += term;
                }
            }
            s.scored.push_back({c, p, total});
        }
    }
    std::stable_sort(s.scored.begin(), s.scored.end(),
                     [](const ScoredPair& x, const ScoredPair& y) { return x.score < y.score; });
    for (const ScoredPair& sp : s.scored) {
        if (sp.current >= M.worldTracks.size() || M.worldTracks[sp.current].matched == 1 ||
            bitSet(M.prevWorldUsed, sp.previous)) {
            continue;
        }
        uint8_t flags[2] = {0, 0};
        matchWorldTransform(W, P, M, PM, sp.current, sp.previous, flags);
        if ((flags[0] | flags[1]) != 0) {
            VelocityUploads& up = (*ctx.uploadFlags)[wSlot];
            up.positions |= flags[0];
            up.texcoords |= flags[1];
        }
    }

    // 5. Tiles.
    for (const uint64_t packed : s.tilePairs) {
        const uint32_t t = uint32_t(packed >> 32), u = uint32_t(packed);
        if (t >= M.tileMatches.size() || t >= W.drawData.rdpTiles.size() || u >= P.drawData.rdpTiles.size() ||
            M.tileMatches[t].matched != 0 || bitSet(M.prevTileUsed, u)) {
            continue;
        }
        const RDPTile& X = W.drawData.rdpTiles[t];
        const RDPTile& Y = P.drawData.rdpTiles[u];
        if (!sameTileLayout(X, Y)) {
            continue;
        }
        TileMatch& R = M.tileMatches[t];
        if (PM != nullptr && u < PM->tileMatches.size()) {
            R = PM->tileMatches[u];
        }
        const float xs[4] = {X.uls, X.ult, X.lrs, X.lrt};
        const float ys[4] = {Y.uls, Y.ult, Y.lrs, Y.lrt};
        bool moved = false;
        for (int c = 0; c < 4; c++) {
            const bool sAxis = c == 0 || c == 2;
            const int32_t clampMirror = sAxis ? X.cms : X.cmt;
            const int32_t mask = sAxis ? X.masks : X.maskt;
            const float d = xs[c] - ys[c];
            bool same = false;
            if (clampMirror == 0) {
                int32_t r1 = int32_t(std::lroundf(xs[c]));
                int32_t r2 = int32_t(std::lroundf(ys[c] + R.delta[c]));
                if (mask != 0) {
                    r1 = wrapped(r1, mask * 4);
                    r2 = wrapped(r2, mask * 4);
                }
                same = r1 == r2;
            }
            R.start[c] = xs[c] - R.delta[c];
            if (!same && std::fabs(d) < float(mask) * 2.0f) {
                R.delta[c] = d;
            }
            moved = moved || d != 0.0f;
        }
        R.matched = 1;
        setBit(M.prevTileUsed, u);
        if (moved) {
            *ctx.tilesMoved = 1;
        }
    }

    // 6. LookAts.
    for (const uint64_t packed : s.lookAtPairs) {
        const uint32_t l = uint32_t(packed >> 32), k = uint32_t(packed);
        if (l >= M.lookAtMatches.size() || l >= W.drawData.lookAts.size() || k >= P.drawData.lookAts.size() ||
            M.lookAtMatches[l].matched != 0 || bitSet(M.prevLookAtUsed, k)) {
            continue;
        }
        LookAtMatch& R = M.lookAtMatches[l];
        if (PM != nullptr && k < PM->lookAtMatches.size()) {
            R = PM->lookAtMatches[k];
        }
        R.matched = 1;
        const RSPLookAt& cur = W.drawData.lookAts[l];
        const RSPLookAt& prev = P.drawData.lookAts[k];
        for (int c = 0; c < 3; c++) {
            R.deltaX[c] = cur.x[c] - prev.x[c];
            R.deltaY[c] = cur.y[c] - prev.y[c];
        }
        R.deltaX[3] = 0.0f;
        R.deltaY[3] = 0.0f;
        setBit(M.prevLookAtUsed, k);
        *ctx.lookAtsMatched = 1;
    }
}

void matchProjectionGroups(const ProjectionMatchContext& ctx, const std::vector<ProjectionGroup>& C,
                           const std::vector<ProjectionGroup>& P) {
    MatchScratch& s = scratch();
    s.candidates.clear();
    auto cameraOf = [&](const ProjectionGroup& g, const Matrix4x4** view, const Matrix4x4** proj) {
        *view = *proj = nullptr;
        if (g.empty()) {
            return;
        }
        const Projection* p = projectionOf(ctx.processor, g[0]);
        if (p == nullptr) {
            return;
        }
        const DrawData& d = ctx.processor->slot(int32_t(g[0].workload)).drawData;
        *view = listEntry(d.viewTransforms, p->viewProjIndex);
        *proj = listEntry(d.projTransforms, p->viewProjIndex);
    };
    for (uint32_t i = 0; i < C.size(); i++) {
        const Matrix4x4 *cv, *cp;
        cameraOf(C[i], &cv, &cp);
        for (uint32_t j = 0; j < P.size(); j++) {
            const Matrix4x4 *pv, *pp;
            cameraOf(P[j], &pv, &pp);
            const float score =
                cv != nullptr && cp != nullptr && pv != nullptr && pp != nullptr
                    ? matrixDistance(*cv, *pv) + matrixDistance(*cp, *pp)
                    : FLT_MAX;
            s.candidates.push_back({i, j, score});
        }
    }
    s.currentTaken.assign(C.size(), false);
    s.previousTaken.assign(P.size(), false);
    std::stable_sort(s.candidates.begin(), s.candidates.end(),
                     [](const GroupCandidate& a, const GroupCandidate& b) { return a.score < b.score; });
    // The candidate list is scratch that matchProjectionGroup does not touch.
    for (size_t n = 0; n < s.candidates.size(); n++) {
        const GroupCandidate c = s.candidates[n];
        if (s.currentTaken[c.current] || s.previousTaken[c.previous]) {
            continue;
        }
        s.currentTaken[c.current] = true;
        s.previousTaken[c.previous] = true;
        matchProjectionGroup(ctx, C[c.current], P[c.previous]);
    }
}

void InterpolationFrame::matchWith(RenderWorker* worker, WorkloadProcessor* processor,
                                   const InterpolationFrame& previous, StagingUploader* uploader,
                                   uint8_t& uploadsSubmitted, uint8_t& tilesMoved, uint8_t& lookAtsMatched) {
    tilesMoved = 0;
    lookAtsMatched = 0;
    uploadsSubmitted = 0;
    matched = 1;
    MatchScratch& s = scratch();
    s.uploadFlags.clear();
    if (workloadMatches.size() < 4) {
        workloadMatches.resize(4);
    }
    const size_t positions = std::min(workloadIndices.size(), previous.workloadIndices.size());
    for (size_t i = 0; i < positions; i++) {
        const uint32_t sSlot = workloadIndices[i];
        const uint32_t pSlot = previous.workloadIndices[i];
        if (sSlot >= workloadMatches.size()) {
            continue;
        }
        Workload& W = processor->slot(int32_t(sSlot));
        const Workload& P = processor->slot(int32_t(pSlot));
        WorkloadMatch& M = workloadMatches[sSlot];
        M.prevWorkload = pSlot;
        M.valid = 1;
        M.viewTracks.assign(W.drawData.viewProjTransforms.size(), TransformTrack());
        M.worldTracks.assign(W.drawData.worldTransforms.size(), TransformTrack());
        M.tileMatches.assign(W.drawData.rdpTiles.size(), TileMatch());
        M.lookAtMatches.assign(W.drawData.lookAts.size(), LookAtMatch());
        M.prevWorldUsed.assign(P.drawData.worldTransforms.size(), false);
        M.prevTileUsed.assign(P.drawData.rdpTiles.size(), false);
        M.prevLookAtUsed.assign(P.drawData.lookAts.size(), false);
        // The previous workload's ids are read from its own groups, which stay
        // as they were while it is the partner.
        collectTransformIds(W, s.currentIds, s.currentZeroIds);
        collectTransformIds(P, s.previousIds, s.previousZeroIds);
        const WorkloadMatch* PM = nullptr;
        if (previous.matched == 1) {
            const WorkloadMatch* candidate = previous.matchOf(pSlot);
            PM = candidate != nullptr && candidate->valid == 1 ? candidate : nullptr;
        }
        uint8_t flags[2] = {0, 0};
        auto a = s.currentIds.begin();
        auto b = s.previousIds.begin();
        while (a != s.currentIds.end() && b != s.previousIds.end()) {
            if (a->first < b->first) {
                ++a;
            } else if (b->first < a->first) {
                ++b;
            } else {
                matchWorldTransform(W, P, M, PM, a->second, b->second, flags);
                ++a;
                ++b;
            }
        }
        if ((flags[0] | flags[1]) != 0) {
            VelocityUploads& up = s.uploadFlags[sSlot];
            up.positions |= flags[0];
            up.texcoords |= flags[1];
        }
        for (uint32_t t : s.currentZeroIds) {
            if (t < M.worldTracks.size()) {
                M.worldTracks[t] = TransformTrack();
            }
        }
    }

    const ProjectionMatchContext ctx{processor, this, &previous, &s.uploadFlags, &tilesMoved, &lookAtsMatched};
    matchProjectionGroups(ctx, perspectiveGroups, previous.perspectiveGroups);
    matchProjectionGroups(ctx, orthographicGroups, previous.orthographicGroups);

    if (s.uploadFlags.empty()) {
        return;
    }
    s.requests.clear();
    for (const auto& [slot, up] : s.uploadFlags) {
        Workload& W = processor->slot(int32_t(slot));
        auto add = [&](const std::vector<float>& list, uint32_t bufferSlot) {
            UploadRequest r;
            r.data = list.data();
            r.begin = 0;
            r.end = list.size();
            r.stride = 4;
            r.bufferFlags = 0x10;
            r.viewFormats = {uint32_t(cresk::RenderFormat::R32_FLOAT)};
            r.pair = &W.drawBuffers[bufferSlot];
            s.requests.push_back(std::move(r));
        };
        if (up.positions == 1) {
            add(W.drawData.vel, DrawBuffer::Vel);
        }
        if (up.texcoords == 1) {
            add(W.drawData.tcVel, DrawBuffer::TcVel);
        }
    }
    if (uploader != nullptr && !s.requests.empty()) {
        uploader->submit(worker, s.requests);
        uploadsSubmitted = 1;
    }
}

} // namespace Ilvo
