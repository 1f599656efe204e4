#include "fixture.h"
#include "font.h"
#include "recording.h"
#include "vesk_test_paths.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace Rml;
using uitest::DocumentTest;

namespace {

std::string FindFont(const char* asset, const char* system) {
    std::string a = std::string(VESKUI_ASSETS_DIR) + "/" + asset;
    if (std::filesystem::exists(a)) return a;
    if (system && std::filesystem::exists(system)) return system;
    return {};
}

}  // namespace

class FontTest : public DocumentTest {
protected:
    void SetUp() override {
        SetRenderInterface(&render);
        DocumentTest::SetUp();
        primary = FindFont("Exo2.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        emoji = FindFont("NotoEmoji-Regular.ttf", nullptr);
        if (primary.empty()) GTEST_SKIP() << "no font available";
        ASSERT_TRUE(LoadFontFace(primary));
    }
    uitest::RecordingRender render;
    std::string primary, emoji;
};

TEST_F(FontTest, AdvancesFollowTheFace) {
    Sheet("div { display: block; font-size: 20px; line-height: 24px; position: absolute; }");
    Body(R"X(<div id="i">iiii</div><div id="w">WWWW</div><div id="s" style="letter-spacing: 3px">WWWW</div>)X");
    float wi = Get("i")->GetOffsetWidth(), ww = Get("w")->GetOffsetWidth(), ws = Get("s")->GetOffsetWidth();
    EXPECT_GT(wi, 0.f);
    EXPECT_GT(ww, wi * 1.5f);  // proportional, not fixed width
    EXPECT_FLOAT_EQ(ws, ww + 12.f);
    const ComputedValues& cv = Get("w")->GetChild(0)->GetComputedValues();
    internal::FontSize* fs = internal::GetFontSize(cv);
    ASSERT_NE(fs, nullptr);
    EXPECT_FLOAT_EQ(ww, 4 * fs->GetGlyph('W').advance);
    EXPECT_GT(fs->ascent, 0.f);

    // Drawing uploads the glyph atlas and textures the text with it.
    render.calls.clear();
    context->Render();
    ASSERT_FALSE(render.generated_dims.empty());
    EXPECT_EQ(render.generated_dims[0], Vector2i(internal::AtlasSize(), internal::AtlasSize()));
    ASSERT_EQ(render.calls.size(), 3u);  // one batch per text
    for (auto& c : render.calls) {
        EXPECT_EQ(c.texture, render.calls[0].texture);
        EXPECT_NE(c.texture, 0u);
        EXPECT_EQ(c.vertices.size(), 16u);  // four glyphs of four corners
    }
}

TEST_F(FontTest, MissingGlyphComesFromTheFallbackFace) {
    if (emoji.empty()) GTEST_SKIP() << "no emoji font available";
    ASSERT_TRUE(LoadFontFace(emoji, true));
    Body(R"X(<div id="t" style="font-size: 20px">A</div>)X");
    const ComputedValues& cv = Get("t")->GetChild(0)->GetComputedValues();
    int primary_face = internal::GetGlyphFace(cv, 'A');
    int emoji_face = internal::GetGlyphFace(cv, 0x1F600);
    EXPECT_NE(primary_face, emoji_face);
    EXPECT_NE(internal::GetFaceFamily(emoji_face).find("emoji"), std::string::npos) << internal::GetFaceFamily(emoji_face);
    EXPECT_GT(internal::GetFontSize(cv)->GetGlyph(0x1F600).advance, 0.f);
}

TEST_F(FontTest, FacesByWeightAndStyle) {
    // The same file registered as a bold family; bold text picks it.
    std::string bytes;
    {
        std::ifstream in(primary, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_TRUE(LoadFontFace(reinterpret_cast<const byte*>(bytes.data()), static_cast<int>(bytes.size()), "Test Face", Style::FontStyle::Normal, Style::FontWeight::Normal));
    ASSERT_TRUE(LoadFontFace(reinterpret_cast<const byte*>(bytes.data()), static_cast<int>(bytes.size()), "Test Face", Style::FontStyle::Italic, Style::FontWeight::Bold));
    Body(R"X(<div id="n" style="font-family: 'Test Face'">a</div><div id="b" style="font-family: 'Test Face'; font-weight: bold; font-style: italic">a</div>)X");
    int n = internal::GetGlyphFace(Get("n")->GetChild(0)->GetComputedValues(), 'a');
    int b = internal::GetGlyphFace(Get("b")->GetChild(0)->GetComputedValues(), 'a');
    EXPECT_NE(n, b);
    EXPECT_EQ(internal::GetFaceFamily(n), "test face");
    EXPECT_EQ(internal::GetFaceFamily(b), "test face");
}

TEST(FontFileTest, BadFontFilesAreRefused) {
    Initialise();
    EXPECT_FALSE(LoadFontFace("/nonexistent/font.ttf"));
    std::string junk(4096, '\x7f');
    junk.replace(0, 4, "\x00\x01\x00\x00", 4);  // a TrueType tag, then garbage
    EXPECT_FALSE(LoadFontFace(reinterpret_cast<const byte*>(junk.data()), static_cast<int>(junk.size()), "junk", Style::FontStyle::Normal));
    EXPECT_FALSE(LoadFontFace(nullptr, 0, "none", Style::FontStyle::Normal));
    Shutdown();
}
