#include "tools/ilvo_render_mode_panels.h"

#include <cstdio>

#include <imgui.h>

namespace Ilvo {

namespace {

uint32_t field(uint32_t word, uint32_t low, uint32_t width) { return (word >> low) & ((1u << width) - 1u); }

const char* const InputNames[4] = {"CC_OR_BLENDER", "FRAMEBUFFER_COLOR", "BLEND_COLOR", "FOG_COLOR"};
const char* const AlphaNames[4] = {"CC_ALPHA", "FOG_ALPHA", "SHADE_ALPHA", "ZERO"};
const char* const FactorNames[4] = {"ONE_MINUS_A", "FRAMEBUFFER_ALPHA", "ONE", "ZERO"};

std::string line(const char* fmt, int value) {
    char text[128];
    std::snprintf(text, sizeof(text), fmt, value);
    return text;
}

void drawLines(const std::vector<IndentedLine>& lines) {
    for (const IndentedLine& l : lines) {
        const float indent = float(l.indent) * ImGui::GetStyle().IndentSpacing + 1.0f;
        ImGui::Indent(indent);
        ImGui::TextUnformatted(l.text.c_str());
        ImGui::Unindent(indent);
    }
}

} // namespace

BlenderSelectors blenderSelectors(uint32_t l, uint32_t cycle) {
    if (cycle == 0) {
        return {field(l, 30, 2), field(l, 26, 2), field(l, 22, 2), field(l, 18, 2)};
    }
    return {field(l, 28, 2), field(l, 24, 2), field(l, 20, 2), field(l, 16, 2)};
}

BlenderAnalysis analyzeBlender(uint32_t l, uint32_t h) {
    BlenderAnalysis r;
    const uint32_t cycleType = field(h, 20, 2);
    r.cyclesUsed = cycleType == 0 ? 1 : (cycleType == 1 ? 2 : 0);
    const bool force = (l & (1u << 14)) != 0;
    r.cyclesComputed = force ? r.cyclesUsed : (r.cyclesUsed > 0 ? r.cyclesUsed - 1 : 0);
    if (r.cyclesComputed == 0) {
        r.simpleEmulation = true;
        return r;
    }
    const BlenderSelectors s[2] = {blenderSelectors(l, 0), blenderSelectors(l, 1)};
    for (int c = 0; c < r.cyclesComputed; ++c) {
        const BlenderSelectors& x = s[c];
        r.passthrough[c] = x.a == BlenderAlpha::Zero || x.b == BlenderFactor::Zero ||
                           (x.b == BlenderFactor::OneMinusA && x.p == x.m);
        r.numeratorCanOverflow[c] = !r.passthrough[c] && x.b != BlenderFactor::OneMinusA;
        r.usesFramebufferColor[c] = x.p == BlenderInput::FramebufferColor || x.m == BlenderInput::FramebufferColor;
    }
    if (r.cyclesComputed == 1) {
        r.simpleEmulation = !(r.numeratorCanOverflow[0] && r.usesFramebufferColor[0]);
        return r;
    }
    r.simpleEmulation = (!r.usesFramebufferColor[0] || r.passthrough[0]) &&
                        !(r.numeratorCanOverflow[1] && r.usesFramebufferColor[1]);
    if (!r.simpleEmulation) {
        const bool bothMReadFramebuffer =
            s[0].m == BlenderInput::FramebufferColor && s[1].m == BlenderInput::FramebufferColor;
        const bool bothOneMinusA = s[0].b == BlenderFactor::OneMinusA && s[1].b == BlenderFactor::OneMinusA;
        if (bothMReadFramebuffer && bothOneMinusA && s[0].p == BlenderInput::CCOrBlender &&
            s[1].p == BlenderInput::CCOrBlender && s[0].a == BlenderAlpha::CCAlpha && s[1].a == BlenderAlpha::CCAlpha) {
            r.approximation = 1;
        } else if (bothMReadFramebuffer && bothOneMinusA && s[1].p == BlenderInput::CCOrBlender &&
                   s[0].p != BlenderInput::FramebufferColor) {
            r.approximation = 2;
        }
    }
    return r;
}

std::vector<IndentedLine> otherModeLowLines(uint32_t l, uint32_t h) {
    static const char* const alphaCompare[4] = {"Alpha compare: G_AC_NONE", "Alpha compare: G_AC_THRESHOLD",
                                                "Alpha compare: UNKNOWN", "Alpha compare: G_AC_DITHER"};
    static const char* const coverage[4] = {
        "Coverage destination: CVG_DST_CLAMP", "Coverage destination: CVG_DST_WRAP",
        "Coverage destination: CVG_DST_FULL", "Coverage destination: CVG_DST_SAVE"};
    static const char* const zModes[4] = {"Z mode: ZMODE_OPA", "Z mode: ZMODE_INTER", "Z mode: ZMODE_XLU",
                                          "Z mode: ZMODE_DEC"};
    std::vector<IndentedLine> out;
    out.push_back({0, alphaCompare[field(l, 0, 2)]});
    out.push_back({0, coverage[field(l, 8, 2)]});
    out.push_back({0, line("Coverage multiply alpha: %d", int(field(l, 12, 1)))});
    out.push_back({0, line("Alpha coverage select: %d", int(field(l, 13, 1)))});
    out.push_back({0, line("Color on coverage: %d", int(field(l, 7, 1)))});
    out.push_back({0, line("Anti-aliasing enabled: %d", int(field(l, 3, 1)))});
    out.push_back({0, field(l, 2, 1) != 0 ? "Z source: G_ZS_PRIM" : "Z source: G_ZS_PIXEL"});
    out.push_back({0, line("Z compare: %d", int(field(l, 4, 1)))});
    out.push_back({0, line("Z update: %d", int(field(l, 5, 1)))});
    out.push_back({0, zModes[field(l, 10, 2)]});
    out.push_back({0, line("Force blender: %d", int(field(l, 14, 1)))});
    const BlenderAnalysis a = analyzeBlender(l, h);
    out.push_back({0, line("Blender cycles used: %d", a.cyclesUsed)});
    out.push_back({0, line("Blender cycles computed: %d", a.cyclesComputed)});
    out.push_back({0, line("Blender simple emulation: %d", int(a.simpleEmulation))});
    if (!a.simpleEmulation) {
        out.push_back({0, line("Blender approximation: %d", a.approximation)});
    }
    for (int m = 0; m < 2; ++m) {
        const BlenderSelectors s = blenderSelectors(l, uint32_t(m));
        out.push_back({0, line("Cycle #%d:", m)});
        out.push_back({1, std::string("P: ") + InputNames[s.p]});
        out.push_back({1, std::string("M: ") + InputNames[s.m]});
        out.push_back({1, std::string("A: ") + AlphaNames[s.a]});
        out.push_back({1, std::string("B: ") + FactorNames[s.b]});
        std::string color = std::string("Color = (") + InputNames[s.p] + " * " + AlphaNames[s.a] + " + " +
                            InputNames[s.m] + " * " + FactorNames[s.b] + ")";
        if (m == a.cyclesComputed - 1) {
            color += std::string(" / (") + AlphaNames[s.a] + " + " + FactorNames[s.b] + ")";
        }
        out.push_back({1, color});
        if (!a.simpleEmulation) {
            out.push_back({1, line("Passthrough: %d", int(a.passthrough[m]))});
            out.push_back({1, line("Numerator can overflow: %d", int(a.numeratorCanOverflow[m]))});
            out.push_back({1, line("Uses framebuffer color: %d", int(a.usesFramebufferColor[m]))});
        }
    }
    return out;
}

std::vector<IndentedLine> otherModeHighLines(uint32_t h) {
    struct Row {
        const char* label;
        uint32_t low;
        const char* names[4];
    };
    static const Row rows[] = {
        {"Cycle type: ", 20, {"G_CYC_1CYCLE", "G_CYC_2CYCLE", "G_CYC_COPY", "G_CYC_FILL"}},
        {"Texture filtering: ", 12, {"G_TF_POINT", "Unknown", "G_TF_BILERP", "G_TF_AVERAGE"}},
        {"Texture detail: ", 17, {"G_TD_CLAMP", "G_TD_SHARPEN", "G_TD_DETAIL", "G_TD_SHARPEN | G_TD_DETAIL"}},
        {"Texture LUT: ", 14, {"G_TT_NONE", "Unknown", "G_TT_RGBA16", "G_TT_IA16"}},
        {"Alpha Dither: ", 4, {"G_AD_PATTERN", "G_AD_NOTPATTERN", "G_AD_NOISE", "G_AD_DISABLE"}},
        {"RGB Dither: ", 6, {"G_CD_MAGICSQ", "G_CD_BAYER", "G_CD_NOISE", "G_CD_DISABLE"}},
    };
    std::vector<IndentedLine> out;
    for (const Row& row : rows) {
        out.push_back({0, std::string(row.label) + row.names[field(h, row.low, 2)]});
    }
    out.push_back({0, std::string("Combiner key: ") + (field(h, 8, 1) ? "G_CK_KEY" : "G_CK_NONE")});
    out.push_back({0, std::string("Texture LOD: ") + (field(h, 16, 1) ? "G_TL_LOD" : "G_TL_TILE")});
    out.push_back({0, std::string("Texture perspective: ") + (field(h, 19, 1) ? "G_TP_PERSP" : "G_TP_NONE")});
    return out;
}

std::vector<IndentedLine> geometryModeLines(uint32_t g, uint32_t cullMask, uint32_t smoothMask) {
    std::vector<IndentedLine> out;
    out.push_back({0, line("Lighting: %d", int(field(g, 17, 1)))});
    out.push_back({0, line("Point lighting: %d", int(field(g, 22, 1)))});
    out.push_back({0, line("Texture gen: %d", int(field(g, 18, 1)))});
    out.push_back({0, line("Texture gen linear: %d", int(field(g, 19, 1)))});
    out.push_back({0, line("Fog: %d", int(field(g, 16, 1)))});
    char text[64];
    std::snprintf(text, sizeof(text), "Cull flags: %u", g & cullMask);
    out.push_back({0, text});
    std::snprintf(text, sizeof(text), "Shading: %u", field(g, 2, 1));
    out.push_back({0, text});
    std::snprintf(text, sizeof(text), "Shading smooth: %u", (g & smoothMask) != 0 ? 1u : 0u);
    out.push_back({0, text});
    return out;
}

void drawRenderModePanels(uint32_t l, uint32_t h, uint32_t g, uint32_t cullMask, uint32_t smoothMask) {
    if (ImGui::TreeNode("Other mode low", "Other mode low: %u", l)) {
        drawLines(otherModeLowLines(l, h));
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Other mode high", "Other mode high: %u", h)) {
        drawLines(otherModeHighLines(h));
        ImGui::TreePop();
    }
    if (ImGui::TreeNode("Geometry mode", "Geometry mode: %u", g)) {
        drawLines(geometryModeLines(g, cullMask, smoothMask));
        ImGui::TreePop();
    }
}

} // namespace Ilvo
