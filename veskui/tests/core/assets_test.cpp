// Everything the UI reads from its asset folder is there and loads: the
// program's style sheet, the fonts and the icons.
#include "fixture.h"
#include "font.h"
#include "recording.h"
#include "vesk_test_paths.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using namespace Rml;
using uitest::DocumentTest;

namespace {

std::string Asset(const std::string& name) { return std::string(VESKUI_ASSETS_DIR) + "/" + name; }

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every font file in the asset folder is one its README names (by its path
// in the folder): the UI reads only those, so another is dead weight.
TEST(AssetFolder, EveryFontFileIsOneTheReadmeNames) {
    const std::string readme = Read(Asset("README.md"));
    ASSERT_FALSE(readme.empty());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(VESKUI_ASSETS_DIR)) {
        const std::filesystem::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".ttf" && path.extension() != ".otf")) {
            continue;
        }
        const std::string relative = std::filesystem::relative(path, VESKUI_ASSETS_DIR).generic_string();
        EXPECT_NE(readme.find("`" + relative + "`"), std::string::npos) << relative;
    }
}

// Code points the binding texts use (controller buttons, axes, keyboard).
std::vector<char32_t> BindingGlyphs() {
    std::vector<char32_t> out = {
        0x21A7, 0x21A6, 0x21A4, 0x21A5, 0x21FA, 0x21F9, 0x21FB, 0x21BA, 0x21BB, 0x2198, 0x2199, 0x219F, 0x21A1, 0x219E, 0x21A0, 0x21E5,
        0x2276, 0x2277, 0x2278, 0x2279, 0x21E7,                                                   // buttons 0 to 20
        0x21C0, 0x21BC, 0x21C2, 0x21BE, 0x21C1, 0x21BD, 0x21C3, 0x21BF, 0x2196, 0x21DC, 0x2197, 0x21DD,  // axes
        0x23F5, 0x23F4, 0x23F7, 0x23F6, 0x242E, 0x242F, 0x242D, 0x242B, 0x243A, 0x242C,
        0x2430, 0x2431, 0x2432, 0x2434, 0x2435, 0x2436, 0x2437, 0x2438, 0x2439, 0x2433, 0x2429,
    };
    for (char32_t c = 0xFF21; c <= 0xFF3A; ++c) out.push_back(c);  // A to Z
    for (char32_t c = 0xFF10; c <= 0xFF19; ++c) out.push_back(c);  // digits
    for (char32_t c = 0x2460; c <= 0x246B; ++c) out.push_back(c);  // F1 to F12
    // Plain texts drawn in the same family: "UNKNOWN", "F13" to "F24", "L" and "R" before Shift.
    for (char c : std::string("UNKOWFLR0123456789")) out.push_back(static_cast<char32_t>(c));
    return out;
}

// The front end's button glyph codes.
const char32_t kConsoleGlyphs[] = {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x98, 0x51};

}  // namespace

class AssetsTest : public DocumentTest {
protected:
    void SetUp() override {
        SetRenderInterface(&render);
        DocumentTest::SetUp();
    }
    void TearDown() override {
        DocumentTest::TearDown();
        SetRenderInterface(nullptr);
    }
    uitest::RecordingRender render;
};

TEST_F(AssetsTest, StyleSheetParsesWholly) {
    std::string text = Read(Asset("vesk.rcss"));
    ASSERT_FALSE(text.empty()) << "assets/vesk.rcss";
    StyleSheetContainer sheet;
    EXPECT_TRUE(sheet.LoadStyleSheetFromString(text, Asset("vesk.rcss")));
    ASSERT_GT(sheet.GetNumRules(), 0u);
    // Every declaration of the file survives parsing.
    size_t declared = 0, parsed = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == ':' && text.find('{', i) > text.find('}', i) && text.rfind('{', i) != std::string::npos && text.rfind('{', i) > text.rfind('}', i)) ++declared;
    std::set<int> orders;
    for (auto& r : sheet.GetRules())
        if (orders.insert(r.order).second) parsed += r.properties.GetNumProperties();
    EXPECT_GE(parsed, declared);  // shorthands may expand
}

TEST_F(AssetsTest, PrimaryFontHasRegularAndBold) {
    ASSERT_TRUE(std::filesystem::exists(Asset("Exo2.ttf"))) << "run scripts/setup to fetch the fonts";
    ASSERT_TRUE(LoadFontFace(Asset("Exo2.ttf")));
    std::set<int> weights;
    for (int f = 0; f < internal::GetNumFaces(); ++f)
        if (internal::GetFaceFamily(f) == "exo 2") weights.insert(internal::GetFaceWeight(f));
    EXPECT_EQ(weights, (std::set<int>{400, 700}));
    // Bold text is drawn with the bold face: it is wider.
    Sheet("body { font-family: \"Exo 2\"; font-size: 20px; } div { display: block; position: absolute; }");
    Body(R"(<div id="r">Bold text</div><div id="b" style="font-weight: bold">Bold text</div>)");
    EXPECT_GT(Get("b")->GetOffsetWidth(), Get("r")->GetOffsetWidth());
}

TEST_F(AssetsTest, EmojiFallbackLoads) {
    ASSERT_TRUE(std::filesystem::exists(Asset("NotoEmoji-Regular.ttf"))) << "run scripts/setup to fetch the fonts";
    EXPECT_TRUE(LoadFontFace(Asset("NotoEmoji-Regular.ttf"), true));
}

TEST_F(AssetsTest, GlyphFontCoversEveryBindingAndConsoleGlyph) {
    ASSERT_TRUE(std::filesystem::exists(Asset("promptfont/promptfont.ttf"))) << "the build makes it from assets/promptfont";
    ASSERT_TRUE(LoadFontFace(Asset("promptfont/promptfont.ttf")));
    int face = -1;
    for (int f = 0; f < internal::GetNumFaces(); ++f)
        if (internal::GetFaceFamily(f) == "promptfont") face = f;
    ASSERT_GE(face, 0);
    std::vector<char32_t> all = BindingGlyphs();
    all.insert(all.end(), std::begin(kConsoleGlyphs), std::end(kConsoleGlyphs));
    for (char32_t cp : all) EXPECT_TRUE(internal::FaceHasGlyph(face, cp)) << std::hex << static_cast<unsigned>(cp);
    // Drawn: a glyph has ink.
    Sheet("body { font-family: promptfont; font-size: 32px; line-height: 32px; }");
    Body("<div>&#x21A7;</div>");
    render.calls.clear();
    context->Render();
    bool ink = false;
    for (auto& g : render.generated)
        for (size_t i = 3; i < g.size(); i += 4) ink = ink || g[i] > 0;
    EXPECT_TRUE(ink);
}

TEST_F(AssetsTest, EveryIconLoadsAndHasInk) {
    for (const char* name : {"Caret", "Cont", "Keyboard", "PlusKeyboard", "Question", "Quit", "RecordBorder", "RecordSpinner", "Reset", "Trash", "X"}) {
        std::string data = Read(Asset(std::string("icons/") + name + ".svg"));
        ASSERT_FALSE(data.empty()) << name;
        Vector2f size;
        EXPECT_TRUE(GetSvgDimensions(data, size)) << name;
        std::vector<byte> px;
        ASSERT_TRUE(RasteriseSvg(data, {32, 32}, px, true)) << name;
        int covered = 0;
        for (size_t i = 3; i < px.size(); i += 4) covered += px[i] > 128;
        EXPECT_GT(covered, 20) << name;
        EXPECT_LT(covered, 32 * 32 * 3 / 4) << name;  // a drawing, not a filled square
    }
    // Through the document: an icon by its asset path, relative to the asset folder.
    DocumentHeader header;
    header.source = VESKUI_ASSETS_DIR;
    document->ProcessHeader(&header);
    Body(R"(<svg id="x" src="icons/X.svg" style="display: block; width: 24px; height: 24px"/>)");
    render.generated_dims.clear();
    context->Render();
    ASSERT_EQ(render.generated_dims.size(), 1u);
    EXPECT_EQ(render.generated_dims[0], Vector2i(24, 24));
}
