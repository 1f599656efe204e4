#include "fixture.h"
#include "recording.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

using namespace Rml;
using uitest::DocumentTest;
using uitest::DrawCall;
using uitest::RecordingRender;

class RenderTest : public DocumentTest {
protected:
    void SetUp() override {
        SetRenderInterface(&render);
        DocumentTest::SetUp();
        Sheet("div { display: block; box-sizing: border-box; }");
    }
    void Draw() {
        render.calls.clear();
        context->Update();
        context->Render();
    }
    RecordingRender render;
};

TEST_F(RenderTest, BorderedRoundedTranslucentRotatedBox) {
    Body(R"X(<div id="box" style="position: absolute; left: 100px; top: 50px; width: 200px; height: 100px;
            border-width: 4px; border-top-color: #ff0000; border-right-color: #00ff00; border-bottom-color: #0000ff; border-left-color: #ffff00;
            border-radius: 20px; background-color: #ffffff; opacity: 0.5; transform: rotate(90deg)"/>)X");
    Draw();
    ASSERT_EQ(render.calls.size(), 2u);  // background, then border
    const auto& bg = render.calls[0];
    const auto& border = render.calls[1];
    for (const auto* c : {&bg, &border}) {
        EXPECT_EQ(c->translation, Vector2f(100, 50));
        EXPECT_EQ(c->texture, 0u);
        for (int i : c->indices) {
            EXPECT_GE(i, 0);
            EXPECT_LT(i, static_cast<int>(c->vertices.size()));
        }
        EXPECT_EQ(c->indices.size() % 3, 0u);
        // Rotation by 90 degrees about the box centre (200, 100).
        ASSERT_TRUE(c->transformed);
        Vector2f p(300, 150);  // bottom-right corner
        float x = c->transform(0, 0) * p.x + c->transform(0, 1) * p.y + c->transform(0, 3);
        float y = c->transform(1, 0) * p.x + c->transform(1, 1) * p.y + c->transform(1, 3);
        EXPECT_NEAR(x, 150, 1e-3);
        EXPECT_NEAR(y, 200, 1e-3);
    }
    // Background: translucent white inside the border.
    for (auto& v : bg.vertices) {
        EXPECT_EQ(v.colour, Colourb(255, 255, 255, 128));
        EXPECT_GE(v.position.x, 4 - 1e-3);
        EXPECT_LE(v.position.x, 196 + 1e-3);
    }
    // Border: every side's colour, halved alpha, between the outlines.
    std::set<std::tuple<int, int, int, int>> colours;
    for (auto& v : border.vertices) colours.insert({v.colour.red, v.colour.green, v.colour.blue, v.colour.alpha});
    EXPECT_EQ(colours, (std::set<std::tuple<int, int, int, int>>{{255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128}, {255, 255, 0, 128}}));
    // Rounded: corner points lie on the arc of radius 20 about (20, 20).
    bool on_arc = false;
    for (auto& v : border.vertices) {
        float d = std::hypot(v.position.x - 20, v.position.y - 20);
        if (v.position.x < 20 && v.position.y < 20 && std::abs(d - 20) < 1e-3) on_arc = true;
    }
    EXPECT_TRUE(on_arc);
}

TEST_F(RenderTest, OverflowClipsWithScissor) {
    Body(R"X(<div id="clip" style="position: absolute; left: 10px; top: 20px; width: 50px; height: 30px; overflow: hidden; padding: 2px">
              <div style="height: 100px; background-color: #ff0000"/></div>
            <div style="height: 10px; background-color: #00ff00"/>)X");
    Draw();
    ASSERT_EQ(render.calls.size(), 2u);
    const DrawCall* red = nullptr;
    const DrawCall* green = nullptr;
    for (auto& c : render.calls) (c.vertices[0].colour.red ? red : green) = &c;
    ASSERT_TRUE(red && green);
    EXPECT_TRUE(red->scissor);
    EXPECT_EQ(red->scissor_rect[0], 10);
    EXPECT_EQ(red->scissor_rect[1], 20);
    EXPECT_EQ(red->scissor_rect[2], 50);
    EXPECT_EQ(red->scissor_rect[3], 30);
    EXPECT_FALSE(green->scissor);
    EXPECT_FALSE(render.scissor);  // left off at the end of the frame
}

TEST_F(RenderTest, ImagesByRegisteredNameAndImageColor) {
    Body(R"X(<img id="i" src="?/mods/a/thumb" style="image-color: #ff000080"/><img id="m" src="missing"/>)X");
    Draw();
    EXPECT_FLOAT_EQ(Get("i")->GetOffsetWidth(), 32.f);  // intrinsic size from the texture
    EXPECT_FLOAT_EQ(Get("i")->GetOffsetHeight(), 16.f);
    EXPECT_FLOAT_EQ(Get("m")->GetOffsetWidth(), 0.f);
    ASSERT_EQ(render.calls.size(), 1u);
    EXPECT_EQ(render.calls[0].texture, 2u);
    EXPECT_EQ(render.calls[0].vertices[0].colour, Colourb(255, 0, 0, 128));
    EXPECT_EQ(render.loads[0], "?/mods/a/thumb");
    EXPECT_TRUE(ReleaseTexture("?/mods/a/thumb"));
    EXPECT_FALSE(ReleaseTexture("?/mods/a/thumb"));
    EXPECT_EQ(render.released.back(), 2u);
}

TEST_F(RenderTest, ImagesFetchTheirTextureAgainAfterARelease) {
    Body(R"X(<img id="i" src="?/mods/a/thumb"/>)X");
    Draw();
    ASSERT_EQ(render.calls.size(), 1u);
    EXPECT_EQ(render.calls[0].texture, 2u);
    // Released by name (a mod's thumbnail replaced): the next frame loads it again
    // and draws the new handle, never the released one.
    EXPECT_TRUE(ReleaseTexture("?/mods/a/thumb"));
    Draw();
    ASSERT_EQ(render.calls.size(), 1u);
    EXPECT_EQ(render.calls[0].texture, 3u);
    EXPECT_EQ(render.loads.size(), 2u);
    // All released: again a fresh handle.
    ReleaseTextures();
    Draw();
    ASSERT_EQ(render.calls.size(), 1u);
    EXPECT_EQ(render.calls[0].texture, 4u);
    // Nothing released: the cached handle stays, nothing is loaded.
    Draw();
    EXPECT_EQ(render.calls[0].texture, 4u);
    EXPECT_EQ(render.loads.size(), 3u);
}

TEST_F(RenderTest, SvgIsRasterisedWhiteAndTintedByColour) {
    auto dir = std::filesystem::temp_directory_path() / ("uicore_svg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "icons");
    std::ofstream(dir / "icons" / "square.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect x="0" y="0" width="4" height="8" fill="#123456"/></svg>)";
    std::ofstream(dir / "icons" / "bad.svg") << "<svg <<< not xml \xff";
    DocumentHeader header;
    header.source = dir.string();
    document->ProcessHeader(&header);
    Body(R"X(<svg id="s" src="icons/square.svg" style="display: block; width: 16px; height: 16px; color: #00ff00"/><svg src="icons/bad.svg"/><svg src="icons/none.svg"/>)X");
    Draw();
    ASSERT_EQ(render.generated_dims.size(), 1u);
    EXPECT_EQ(render.generated_dims[0], Vector2i(16, 16));
    const auto& px = render.generated[0];
    EXPECT_EQ(px[0], 255);   // white ...
    EXPECT_EQ(px[3], 255);   // ... covered on the left half
    EXPECT_EQ(px[(15) * 4 + 3], 0);  // right half empty
    ASSERT_EQ(render.calls.size(), 1u);
    EXPECT_EQ(render.calls[0].vertices[0].colour, Colourb(0, 255, 0, 255));
    std::filesystem::remove_all(dir);
}
