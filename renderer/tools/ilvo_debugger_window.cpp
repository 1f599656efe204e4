#include "tools/ilvo_debugger_window.h"

#include <cinttypes>
#include <cstring>
#include <functional>
#include <cstdarg>
#include <cmath>
#include <cstdio>

#include <SDL2/SDL_keyboard.h>
#include <imgui.h>

#include "hle/ilvo_transform_math.h"
#include "render/ilvo_projection.h"
#include "render/ilvo_workload.h"
#include "tools/ilvo_call_picking.h"
#include "tools/ilvo_combiner_text.h"
#include "tools/ilvo_presets.h"
#include "tools/ilvo_render_mode_panels.h"
#include "tools/ilvo_texture_replacement_panel.h"
#include "tools/ilvo_debugger_details.h"
#include "core/ilvo_file_dialog.h"
#include "render/ilvo_framebuffer_manager.h"
#include "render/ilvo_raster_shader.h"
#include "textures/ilvo_texture_cache.h"
#include "vesk/printable_text.h"

namespace Ilvo {

namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof(buffer), fmt, args);
    va_end(args);
    return buffer;
}

uint32_t bitsOf(uint32_t word, uint32_t low, uint32_t high) {
    return (word >> low) & ((high - low == 31) ? 0xFFFFFFFFu : ((1u << (high - low + 1)) - 1u));
}

bool isPerspectiveOrOrthographic(uint32_t type) {
    return type == DrawCallKind::Perspective || type == DrawCallKind::Orthographic;
}

void burstLines(std::vector<IndentedLine>& out, uint32_t word) {
    out.push_back({2, format("H Sync Width: %u", bitsOf(word, 0, 7))});
    out.push_back({2, format("Color Width: %u", bitsOf(word, 8, 15))});
    out.push_back({2, format("V Sync Width: %u", bitsOf(word, 16, 19))});
    out.push_back({2, format("Color Start: %u", bitsOf(word, 20, 29))});
}


void drawLines(const std::vector<IndentedLine>& lines) {
    const float step = ImGui::GetStyle().IndentSpacing;
    for (const IndentedLine& line : lines) {
        if (line.text.empty()) {
            ImGui::NewLine();
            continue;
        }
        if (line.indent != 0) ImGui::Indent(step * float(line.indent));
        ImGui::TextUnformatted(line.text.c_str());
        if (line.indent != 0) ImGui::Unindent(step * float(line.indent));
    }
}

void drawLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) ImGui::TextUnformatted(line.c_str());
}

struct CallBodyContext {
    DebuggerInspector& debugger;
    Workload& workload;
    TileCopySource tileCopies;
    TextureCache* textureCache;
    const TextureLookup& lookup;
    const std::function<void(uint64_t, ReplacementShift)>& panel;
    DrawCallKey& drawCallKey;
    bool& createDrawCallMod;
};

// Serves a pending dump of this tile while the cache keeps its textures alive.
void serveDump(const CallBodyContext& c, uint64_t hash, bool png) {
    DebuggerInspector::FileDialogResults& r = *c.debugger.results;
    const std::filesystem::path& path = png ? r.pngDumpPath : r.tmemDumpPath;
    const uint64_t pending = png ? r.pngDumpTextureHash : r.tmemDumpTextureHash;
    if (path.empty() || pending != hash) return;
    if (c.textureCache != nullptr) c.textureCache->incrementLock();
    const std::string shown = vesk::printable(path.string());
    const DumpResult result = png ? servePngDump(r, hash, c.lookup) : serveTmemDump(r, hash, c.lookup);
    if (c.textureCache != nullptr) c.textureCache->decrementLock();
    c.debugger.dumpMessage = result.written ? "Saved " + shown : result.error;
    c.debugger.dumpMessageHash = hash;
}

void drawCallBody(const CallBodyContext& c, const FramebufferPair& pair, const Projection& projection,
                  DrawCall& call) {
    DebuggerInspector& d = c.debugger;
    const DrawData& data = c.workload.drawData;
    if (ImGui::Button("Create draw call mod")) {
        c.drawCallKey = debuggerPresetKey(call, data.callTiles);
        c.createDrawCallMod = true;
    }
    if (call.attributesChanged != 0) {
        ImGui::TextUnformatted("Draw Attributes Changed");
        ImGui::Indent();
        drawLines(changedAttributeNames(call.attributesChanged));
        ImGui::Unindent();
    }
    if (projection.type == DrawCallKind::Rectangle) {
        ImGui::NewLine();
        drawLines(rectangleLines(call));
    }
    ImGui::NewLine();
    ImGui::Text("Triangle count: %u", call.triangleCount);
    if (isPerspectiveOrOrthographic(projection.type)) {
        ImGui::Text("Face Indices Start: %u", call.faceIndicesStart);
        if (ImGui::TreeNode("Vertex contents")) {
            drawLines(vertexLines(data, call));
            ImGui::TreePop();
        }
        if (ImGui::TreeNode("Min/Max model matrix", "%s", modelMatrixLabel(call).c_str())) {
            drawLines(modelMatrixLines(data, call));
            ImGui::TreePop();
        }
        ImGui::NewLine();
    } else if (ImGui::TreeNode("Triangle contents")) {
        drawLines(rawVertexLines(data, call, projection.type == DrawCallKind::Rectangle));
        ImGui::TreePop();
    }

    for (uint32_t n = 0; n < call.loadCount; ++n) {
        const uint64_t g = uint64_t(call.loadIndex) + n;
        if (g >= data.loadOperations.size()) break;
        ImGui::PushID(int(n));
        const bool highlighted = d.selectionChanged && int64_t(g) == int64_t(d.highlightedLoadIndex);
        if (d.selectionChanged) ImGui::SetNextItemOpen(highlighted);
        if (ImGui::TreeNode("Load operation", "Load operation #%d:", int(n))) {
            if (highlighted) ImGui::SetScrollHereY(0.0f);
            drawLines(loadOperationLines(data.loadOperations[g]));
            ImGui::TreePop();
        }
        ImGui::PopID();
    }

    for (uint32_t n = 0; n < call.rdpTileCount; ++n) {
        const uint64_t g = uint64_t(call.rdpTileIndex) + n;
        if (g >= data.callTiles.size()) break;
        const DrawCallTile& tile = data.callTiles[g];
        ImGui::PushID(int(n));
        const bool highlighted = d.selectionChanged && int64_t(g) == int64_t(d.highlightedTileIndex);
        if (d.selectionChanged) ImGui::SetNextItemOpen(highlighted);
        if (ImGui::TreeNode("Texture tile", "Texture tile #%d:", int(n))) {
            if (highlighted) ImGui::SetScrollHereY(0.0f);
            drawLines(textureTileLines(tile));
            if (tile.isTileCopy != 0) {
                const std::optional<TileCopyDetails> copy = tileCopyDetails(c.tileCopies, tile);
                if (copy && ImGui::TreeNode("Tile Copy", "%s", copy->label.c_str())) {
                    drawLines(copy->lines);
                    ImGui::TreePop();
                }
            } else {
                c.panel(tile.hash, suggestedReplacementShift(call.otherModeH));
            }
            if (ImGui::Button("Dump PNG")) {
                const DrawCallTile tileCopy = tile;
                const DrawCall callCopy = call;
                FileDialog::saveFile({FileDialogFilter("PNG Files", "png")},
                                     [&d, tileCopy, callCopy](const std::filesystem::path& path) {
                                         DebuggerInspector::onPngFileChosen(d, tileCopy, callCopy, path);
                                     });
            }
            serveDump(c, tile.hash, true);
            ImGui::SameLine();
            if (ImGui::Button("Dump TMEM")) {
                const DrawCallTile tileCopy = tile;
                FileDialog::saveFile({FileDialogFilter("BIN Files", "bin")},
                                     [&d, tileCopy](const std::filesystem::path& path) {
                                         DebuggerInspector::onTmemFileChosen(d, tileCopy, path);
                                     });
            }
            serveDump(c, tile.hash, false);
            if (!d.dumpMessage.empty() && d.dumpMessageHash == tile.hash) {
                ImGui::TextUnformatted(d.dumpMessage.c_str());
            }
            if (tile.tmemOverflow) ImGui::TextUnformatted(MisconfiguredTileText);
            ImGui::TreePop();
        }
        ImGui::PopID();
    }

    if (ImGui::TreeNode("Combine", "Combine: %u %u", call.combineL, call.combineH)) {
        const uint32_t combine[2] = {call.combineL, call.combineH};
        for (uint32_t cycle = 0; cycle < 2; ++cycle) {
            ImGui::Text("Cycle #%u:", cycle);
            ImGui::Indent();
            ImGui::Text("Color: %s", colorCombinerFormula(combine, cycle).c_str());
            ImGui::Text("Alpha: %s", alphaCombinerFormula(combine, cycle).c_str());
            ImGui::Unindent();
        }
        ImGui::TreePop();
    }
    drawRenderModePanels(call.otherModeL, call.otherModeH, call.geometryMode, call.cullBothMask,
                         call.shadingSmoothMask);
    drawLines(colorLines(call, pair.colorSiz));

    const bool pixel = ImGui::Button("Dump Pixel Shader");
    const bool vertex = ImGui::Button("Dump Vertex Shader");
    if (pixel || vertex) {
        ShaderKey key;
        std::memcpy(&key, call.shaderKey, sizeof(key));
        const std::string text = shaderDumpText(SpecializedShader::generateSource(key), pixel, vertex);
        FileDialog::saveFile({FileDialogFilter("HLSL", "hlsl")}, [&d, text](const std::filesystem::path& path) {
            const std::string error = DebuggerInspector::onShaderFileChosen(text, path);
            d.dumpMessage = error;
            d.dumpMessageHash = 0;
        });
    }
}

} // namespace

uint32_t packDebugColor(const float (&color)[4]) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        float c = color[i];
        c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
        out = (out << 8) | uint32_t(std::lround(c * 255.0f));
    }
    return out;
}

uint32_t transformGroupColor(uint32_t groupId, uint32_t minWorldIndex) {
    if (groupId == 0) {
        return packDebugColor(DebuggerFalseColor::GroupZero);
    }
    DebugRandom random;
    if (groupId == 0xFFFFFFFFu) {
        random.state = minWorldIndex;
        const float r1 = random.next();
        const float r2 = random.next();
        const float color[4] = {0.0f, 0.25f * r2, 0.25f + 0.75f * r1, 0.5f};
        return packDebugColor(color);
    }
    random.state = groupId;
    const float r1 = random.next();
    const float r2 = random.next();
    const float color[4] = {0.25f + 0.75f * r2, 0.25f * r1, 0.0f, 0.5f};
    return packDebugColor(color);
}

FrameStatistics frameStatisticsPass(Workload& workload, DebuggerInspector& debugger) {
    FrameStatistics stats;
    const DrawData& data = workload.drawData;
    const uint32_t pairs = std::min<uint32_t>(workload.framebufferPairCount, uint32_t(workload.framebufferPairs.size()));
    stats.framebufferPairs = pairs;
    for (uint32_t i = 0; i < pairs; ++i) {
        FramebufferPair& pair = workload.framebufferPairs[i];
        if (int32_t(i) == debugger.viewFramebuffer) {
            debugger.viewedFramebufferAddress = debugger.viewDepthBuffer ? pair.depthAddress : pair.colorAddress;
        }
        if ((pair.colorFlags & PairNeedsSync) != 0 || i + 1 == pairs) {
            ++stats.rdramSynchronizations;
        }
        const uint32_t projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t j = 0; j < projections; ++j) {
            Projection& projection = pair.projections[j];
            const uint32_t calls = std::min<uint32_t>(projection.callCount, uint32_t(projection.calls.size()));
            stats.drawCalls += calls;
            for (uint32_t k = 0; k < calls; ++k) {
                DrawCall& call = projection.calls[k];
                stats.triangles += call.triangleCount;
                if (debugger.hoveredCall && debugger.hoveredCall->pair == i && debugger.hoveredCall->projection == j &&
                    debugger.hoveredCall->call == k) {
                    continue;
                }
                if (debugger.viewNativeSamplers) {
                    const uint32_t n = call.rdpTileCount;
                    uint32_t s = 0;
                    for (uint32_t t = 0; t < n; ++t) {
                        const uint64_t at = uint64_t(call.rdpTileIndex) + t;
                        if (at < data.rdpTiles.size() && data.rdpTiles[at].nativeSampler != 0) {
                            ++s;
                        }
                    }
                    call.highlightColor = packDebugColor(n == 0   ? DebuggerFalseColor::NoTiles
                                                         : s == n ? DebuggerFalseColor::AllNative
                                                         : s == 0 ? DebuggerFalseColor::NoneNative
                                                                  : DebuggerFalseColor::SomeNative);
                } else if (debugger.viewTransformGroups && isPerspectiveOrOrthographic(projection.type)) {
                    uint32_t groupId = 0xFFFFFFFFu;
                    if (call.minWorldIndex < data.worldTransformGroups.size()) {
                        const uint32_t group = data.worldTransformGroups[call.minWorldIndex];
                        if (group < data.transformGroups.size()) {
                            groupId = data.transformGroups[group].groupId;
                        }
                    }
                    call.highlightColor = transformGroupColor(groupId, call.minWorldIndex);
                } else {
                    call.highlightColor = 0;
                }
            }
        }
    }
    return stats;
}

bool pauseToggled(bool buttonClicked, bool f4Pressed) { return buttonClicked || f4Pressed; }

int32_t clampToMaximum(int32_t value, int32_t maximum) { return value > maximum ? maximum : value; }

std::vector<IndentedLine> viLines(const VI& vi) {
    static const char* const types[4] = {"BLANK", "RESERVED", "16_BIT", "TYPE_32_BIT"};
    static const char* const modes[4] = {"RESAMP_ALWAYS_FETCH", "RESAMP_FETCH_IF_NEEDED", "RESAMP_ONLY", "Unknown"};
    std::vector<IndentedLine> out;
    const uint32_t s = vi.status;
    out.push_back({0, "Status:"});
    out.push_back({1, std::string("Type: ") + types[s & 3]});
    out.push_back({1, format("Gamma Dither Enable: %u", bitsOf(s, 2, 2))});
    out.push_back({1, format("Gamma Correction Enable: %u", bitsOf(s, 3, 3))});
    out.push_back({1, format("Divot Enable: %u", bitsOf(s, 4, 4))});
    out.push_back({1, format("V Bus Clock Enable: %u", bitsOf(s, 5, 5))});
    out.push_back({1, format("Serrate: %u", bitsOf(s, 6, 6))});
    out.push_back({1, format("Test Mode: %u", bitsOf(s, 7, 7))});
    out.push_back({1, std::string("Anti-Aliasing Mode: ") + modes[bitsOf(s, 8, 9)]});
    out.push_back({1, format("Reserved: %u", bitsOf(s, 10, 10))});
    out.push_back({1, format("Diagnostics: %u", bitsOf(s, 11, 11))});
    out.push_back({1, format("Pixel Advance: %u", bitsOf(s, 12, 15))});
    out.push_back({1, format("Dither Filter: %u", bitsOf(s, 16, 16))});
    out.push_back({0, format("Origin: %u / 0x%X", vi.origin, vi.origin)});
    out.push_back({0, format("Width: %u", vi.width)});
    out.push_back({0, format("Intr: %u", vi.interrupt)});
    out.push_back({0, format("V Current Line: %u", vi.currentLine)});
    out.push_back({0, "Burst:"});
    burstLines(out, vi.burst);
    out.push_back({0, format("V Sync: %u", vi.vSync)});
    out.push_back({0, "H Sync:"});
    out.push_back({1, format("H Sync: %u", bitsOf(vi.hSync, 0, 11))});
    out.push_back({1, format("Leap: %u", bitsOf(vi.hSync, 16, 20))});
    out.push_back({0, "Leap:"});
    out.push_back({1, format("Leap A: %u", bitsOf(vi.leap, 16, 27))});
    out.push_back({1, format("Leap B: %u", bitsOf(vi.leap, 0, 11))});
    out.push_back({0, "H Region:"});
    out.push_back({1, format("H Start: %u", bitsOf(vi.hVideo, 16, 25))});
    out.push_back({1, format("H End: %u", bitsOf(vi.hVideo, 0, 9))});
    out.push_back({0, "V Region:"});
    out.push_back({1, format("V Start: %u", bitsOf(vi.vVideo, 16, 25))});
    out.push_back({1, format("V End: %u", bitsOf(vi.vVideo, 0, 9))});
    out.push_back({0, "V Burst:"});
    burstLines(out, vi.vBurst);
    for (IndentedLine& line : out) {
        if (line.indent == 2) line.indent = 1;
    }
    out.push_back({0, "X Transform:"});
    out.push_back({1, format("X Scale: %f", vi.xScaleInverse())});
    out.push_back({1, format("X Offset: %f", vi.xOffset())});
    out.push_back({0, "Y Transform:"});
    out.push_back({1, format("Y Scale: %f", vi.yScaleInverse())});
    out.push_back({1, format("Y Offset: %f", vi.yOffset())});
    return out;
}

DrawCallNode debuggerPresetKey(const DrawCall& call, const std::vector<DrawCallTile>& callTiles) {
    DrawCallNode key;
    for (uint64_t& hash : key.tmemHashes) hash = 0;
    for (uint32_t i = 0; i < call.rdpTileCount && i < 8; ++i) {
        const uint64_t at = uint64_t(call.rdpTileIndex) + i;
        if (at < callTiles.size() && callTiles[at].hash != 0) {
            key.tmemHashes[i] = callTiles[at].hash;
        }
    }
    key.combineL = call.combineL;
    key.combineH = call.combineH;
    key.otherModeL = call.otherModeL;
    key.otherModeH = call.otherModeH;
    key.geometryMode = call.geometryMode;
    return key;
}

bool selectWarningTarget(const Workload& workload, const WorkloadMessage& warning, DebuggerInspector& debugger) {
    if (warning.kind == 2) {
        debugger.selectedPair = warning.indices[0];
        debugger.selectedProjection = warning.indices[1];
        debugger.selectedCall = warning.indices[2];
        debugger.highlightedLoadIndex = -1;
        debugger.highlightedTileIndex = -1;
        debugger.selectionChanged = true;
        return true;
    }
    if (warning.kind != 0 && warning.kind != 1) {
        return false;
    }
    const uint32_t a = warning.indices[0];
    bool found = false;
    const uint32_t pairs = std::min<uint32_t>(workload.framebufferPairCount, uint32_t(workload.framebufferPairs.size()));
    for (uint32_t i = 0; i < pairs; ++i) {
        const FramebufferPair& pair = workload.framebufferPairs[i];
        const uint32_t projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t j = 0; j < projections; ++j) {
            const Projection& projection = pair.projections[j];
            const uint32_t calls = std::min<uint32_t>(projection.callCount, uint32_t(projection.calls.size()));
            for (uint32_t k = 0; k < calls; ++k) {
                const DrawCall& call = projection.calls[k];
                const uint64_t first = warning.kind == 0 ? call.loadIndex : call.rdpTileIndex;
                const uint64_t count = warning.kind == 0 ? call.loadCount : call.rdpTileCount;
                if (a < first || a >= first + count) {
                    continue;
                }
                if (warning.kind == 0) {
                    debugger.highlightedLoadIndex = int32_t(a);
                } else {
                    debugger.highlightedTileIndex = int32_t(a);
                }
                debugger.selectedPair = i;
                debugger.selectedProjection = j;
                debugger.selectedCall = k;
                debugger.selectionChanged = true;
                found = true;
            }
        }
    }
    return found;
}

void DebuggerInspector::inspect(RenderWorker*, const VI& vi, Workload& workload,
                                const FramebufferManager& framebufferManager, TextureCache* textureCache,
                                DrawCallKey& drawCallKey, bool& createDrawCallMod, void*, std::mutex* framebufferLock) {
    createDrawCallMod = false;
    std::lock_guard lock(results->mutex);
    std::unique_ptr<TextureCacheReplacementSource> source;
    if (textureCache != nullptr) {
        source = std::make_unique<TextureCacheReplacementSource>(*textureCache);
    }
    const std::function<void(uint64_t, ReplacementShift)> panel = [&](uint64_t hash, ReplacementShift shift) {
        if (source) {
            TextureReplacementPanel{*source, *this}.draw(hash, shift);
        } else {
            ImGui::Text("Hash: 0x%s", textureHashText(hash).c_str());
        }
    };
    ImGui::BeginChild("##debugger", ImVec2(0, 0), false, 0);

    const bool clicked = ImGui::Button(paused ? "Resume (F4)" : "Pause (F4)");
    const bool f4 = !clicked && ImGui::IsKeyPressed(SDL_SCANCODE_F4, true);
    if (pauseToggled(clicked, f4)) {
        paused = !paused;
    }
    const uint32_t pairCount =
        std::min<uint32_t>(workload.framebufferPairCount, uint32_t(workload.framebufferPairs.size()));
    const int32_t lastPair = int32_t(pairCount) - 1;
    ImGui::SliderInt("View Framebuffer", &viewFramebuffer, -1, lastPair, "%d");
    viewFramebuffer = clampToMaximum(viewFramebuffer, lastPair);
    ImGui::SameLine();
    ImGui::BeginDisabled(viewFramebuffer < 0);
    ImGui::Checkbox("View Depth Buffer", &viewDepthBuffer);
    ImGui::EndDisabled();
    const int32_t callTotal = int32_t(workload.drawCallCounter);
    ImGui::SliderInt("View Draw Call", &viewDrawCall, -1, callTotal, "%d");
    viewDrawCall = clampToMaximum(viewDrawCall, callTotal);
    ImGui::SliderFloat("Interpolation Weight", &interpolationWeight, 0.0f, 1.0f, "%.3f");
    ImGui::Checkbox("View Transform Groups", &viewTransformGroups);
    ImGui::Checkbox("View Native Samplers", &viewNativeSamplers);
    ImGui::NewLine();

    const FrameStatistics stats = frameStatisticsPass(workload, *this);
    ImGui::Text("Frame stats");
    ImGui::Text("Draw calls: %u", stats.drawCalls);
    ImGui::Text("Triangles: %u", stats.triangles);
    ImGui::Text("Framebuffer Pairs: %u", stats.framebufferPairs);
    ImGui::Text("RDRAM Synchronizations: %u", stats.rdramSynchronizations);
    ImGui::NewLine();

    const bool cameraWasOn = camera.enabled;
    ImGui::Checkbox("Free Camera Enabled", &camera.enabled);
    if (camera.enabled && !cameraWasOn) {
        for (uint32_t i = 0; i < pairCount; ++i) {
            const FramebufferPair& pair = workload.framebufferPairs[i];
            for (uint32_t j = 0; j < pair.projectionCount && j < pair.projections.size(); ++j) {
                if (pair.projections[j].type == DrawCallKind::Perspective) {
                    setCameraFromProjection(workload, i, j);
                    break;
                }
            }
        }
    }

    auto paint = [&](uint32_t pair, uint32_t projection, uint32_t first, uint32_t count) {
        if (pair >= pairCount) return;
        FramebufferPair& p = workload.framebufferPairs[pair];
        if (projection >= p.projectionCount || projection >= p.projections.size()) return;
        Projection& proj = p.projections[projection];
        const uint64_t calls = std::min<uint64_t>(proj.callCount, proj.calls.size());
        for (uint64_t k = first; k < uint64_t(first) + count && k < calls; ++k) {
            proj.calls[k].highlightColor = DebuggerColors::Hovered;
        }
    };

    if (ImGui::CollapsingHeader("VI")) {
        ImGui::Indent();
        for (const IndentedLine& line : viLines(vi)) {
            ImGui::Indent(float(line.indent) * ImGui::GetStyle().IndentSpacing + 1.0f);
            ImGui::TextUnformatted(line.text.c_str());
            ImGui::Unindent(float(line.indent) * ImGui::GetStyle().IndentSpacing + 1.0f);
        }
        ImGui::Unindent();
    }
    if (!workload.messages.empty() && ImGui::CollapsingHeader("Warnings")) {
        ImGui::Indent();
        for (size_t i = 0; i < workload.messages.size(); ++i) {
            ImGui::PushID(int(i));
            if (ImGui::Selectable(workload.messages[i].text.c_str(), false)) {
                selectWarningTarget(workload, workload.messages[i], *this);
            }
            ImGui::PopID();
        }
        ImGui::Unindent();
    }
    if (!workload.callGroups.empty()) {
        const bool open = ImGui::CollapsingHeader("S2D Commands");
        if (ImGui::IsItemHovered()) {
            for (const DrawCallGroup& g : workload.callGroups) paint(g.pairIndex, g.projectionIndex, g.callIndex, g.count);
        }
        if (open) {
            ImGui::Indent();
            for (size_t i = 0; i < workload.callGroups.size(); ++i) {
                const DrawCallGroup& g = workload.callGroups[i];
                ImGui::PushID(int(i));
                const bool commandOpen = ImGui::CollapsingHeader(("Command #" + std::to_string(i)).c_str());
                if (ImGui::IsItemHovered()) paint(g.pairIndex, g.projectionIndex, g.callIndex, g.count);
                if (commandOpen) panel(g.key, ReplacementShift::Auto);
                ImGui::PopID();
            }
            ImGui::Unindent();
        }
    }
    const DrawData& data = workload.drawData;
    if (!data.fogs.empty() && ImGui::CollapsingHeader("Fog")) {
        ImGui::Indent();
        for (size_t i = 0; i < data.fogs.size(); ++i) {
            ImGui::Text("Fog #%zu: Mul %f Offset %f", i, data.fogs[i].mul, data.fogs[i].offset);
        }
        ImGui::Unindent();
    }
    if (!data.lights.empty() && ImGui::CollapsingHeader("Lights")) {
        ImGui::Indent();
        for (size_t i = 0; i < data.lights.size(); ++i) {
            const RSPLight& l = data.lights[i];
            ImGui::Text("Light #%zu: DirPos %f %f %f COL %f %f %f COLC %f %f %f KC %u KL %u KQ %u", i, l.posDir[0],
                        l.posDir[1], l.posDir[2], l.col[0], l.col[1], l.col[2], l.colc[0], l.colc[1], l.colc[2], l.kc,
                        l.kl, l.kq);
        }
        ImGui::Unindent();
    }
    if (!data.lookAts.empty() && ImGui::CollapsingHeader("LookAt")) {
        ImGui::Indent();
        for (size_t i = 0; i < data.lookAts.size(); ++i) {
            const RSPLookAt& l = data.lookAts[i];
            ImGui::Text("LookAt #%zu: X %f %f %f Y %f %f %f", i, l.x[0], l.x[1], l.x[2], l.y[0], l.y[1], l.y[2]);
        }
        ImGui::Unindent();
    }
    if (data.modifyPos.size() >= 2 && ImGui::CollapsingHeader("Modify")) {
        ImGui::Indent();
        for (size_t i = 0; i + 1 < data.modifyPos.size(); i += 2) {
            const uint32_t packed = data.modifyPos[i];
            ImGui::Text("%s", (packed & 1) != 0 ? "Modify Z" : "Modify XY");
            ImGui::SameLine();
            ImGui::Text("#%u: %u (Raw value)", packed >> 1, data.modifyPos[i + 1]);
        }
        ImGui::Unindent();
    }
    ImGui::NewLine();

    // The frame tree: pairs, their operations and projections, and calls.
    const TextureLookup lookup = [&](uint64_t hash) -> const Texture* {
        if (textureCache == nullptr) return nullptr;
        uint32_t index = 0;
        if (!textureCache->useTexture(hash, workload.id, index)) return nullptr;
        return textureCache->getTexture(index);
    };
    const CallBodyContext context{*this, workload, {&framebufferManager, framebufferLock}, textureCache, lookup,
                                  panel, drawCallKey, createDrawCallMod};
    for (uint32_t i = 0; i < pairCount; ++i) {
        FramebufferPair& pair = workload.framebufferPairs[i];
        ImGui::PushID(int(i));
        const bool pairSelected = selectionChanged && i == selectedPair;
        if (selectionChanged) ImGui::SetNextItemOpen(pairSelected);
        const bool pairOpen = ImGui::CollapsingHeader(framebufferPairLabel(i).c_str());
        const bool pairHovered = ImGui::IsItemHovered();
        const uint32_t projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        if (pairHovered) {
            for (uint32_t j = 0; j < projections; ++j) paint(i, j, 0, pair.projections[j].callCount);
        }
        if (pairOpen) {
            ImGui::Indent();
            drawLines(framebufferPairLines(pair));
            ImGui::Unindent();
            ImGui::NewLine();
            for (int list = 0; list < 2; ++list) {
                const std::vector<FramebufferOperation>& operations = list == 0 ? pair.startOperations : pair.endOperations;
                if (operations.empty()) continue;
                ImGui::PushID(list);
                if (ImGui::TreeNode("Framebuffer Operations", "Framebuffer Operations%s", list == 0 ? "(Start)" : "(End)")) {
                    for (size_t n = 0; n < operations.size(); ++n) {
                        ImGui::PushID(int(n));
                        if (ImGui::TreeNode("Operation", "Operation #%zu", n)) {
                            const std::vector<std::string> lines = framebufferOperationLines(operations[n]);
                            ImGui::SameLine();
                            ImGui::TextUnformatted(lines[0].c_str());
                            for (size_t l = 1; l < lines.size(); ++l) ImGui::TextUnformatted(lines[l].c_str());
                            ImGui::TreePop();
                        }
                        ImGui::PopID();
                    }
                    ImGui::TreePop();
                }
                ImGui::PopID();
            }
            ImGui::Indent();
            for (uint32_t j = 0; j < projections; ++j) {
                Projection& projection = pair.projections[j];
                ImGui::PushID(int(j));
                const bool projectionSelected = pairSelected && j == selectedProjection;
                if (selectionChanged) ImGui::SetNextItemOpen(projectionSelected);
                const bool projectionOpen = ImGui::CollapsingHeader(projectionLabel(workload, i, j).c_str());
                const bool highlightAll = pairHovered || ImGui::IsItemHovered();
                const uint32_t calls = std::min<uint32_t>(projection.callCount, uint32_t(projection.calls.size()));
                if (projectionOpen) {
                    ImGui::Indent();
                    drawLines(projectionLines(workload.drawData, projection));
                    for (uint32_t k = 0; k < calls; ++k) {
                        DrawCall& call = projection.calls[k];
                        ImGui::PushID(int(k));
                        const bool callSelected = projectionSelected && k == selectedCall;
                        if (selectionChanged) ImGui::SetNextItemOpen(callSelected);
                        const bool callOpen = ImGui::CollapsingHeader(("Call #" + std::to_string(k)).c_str());
                        if (highlightAll || ImGui::IsItemHovered()) call.highlightColor = DebuggerColors::Hovered;
                        if (callSelected) ImGui::SetScrollHereY(0.0f);
                        if (callOpen) {
                            ImGui::Indent();
                            drawCallBody(context, pair, projection, call);
                            ImGui::Unindent();
                        }
                        ImGui::PopID();
                    }
                    ImGui::Unindent();
                } else if (highlightAll) {
                    paint(i, j, 0, calls);
                }
                ImGui::PopID();
            }
            ImGui::Unindent();
        }
        ImGui::PopID();
    }

    ImGui::EndChild();
    selectionChanged = false;
}

} // namespace Ilvo
