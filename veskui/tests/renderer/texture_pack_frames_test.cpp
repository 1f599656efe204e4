// A mod's texture pack through the renderer context on lavapipe: a display
// list draws a blue 32 x 16 texture into a green image; once the context has
// loaded the pack of an enabled mod (a folder holding its database and a red
// replacement written by ImageMagick), the block is red in console memory and
// in the window, and F4 switches back to the game's own texture.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../framework/mod_saves.h"
#include "console_memory.h"
#include "core/ilvo_application.h"
#include "core/ilvo_render_hooks.h"
#include "hle/ilvo_display_list_processor.h"
#include "hle/ilvo_gbi.h"
#include "hle/ilvo_state.h"
#include "render/ilvo_present_processor.h"
#include "render/ilvo_workload_processor.h"
#include "renderer/ilvo_context.h"
#include "rml/core.h"
#include "screens/ui_config.h"
#include "textures/ilvo_replacement_database.h"
#include "vesk/mods/interface.h"
#include "vesk/mods/registry.h"
#include "vesk/runtime.h"
#include "window_test.h"
#include "window_screenshot.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t MemorySize = 0x200000;
constexpr uint32_t Image = 0x100000;
constexpr uint32_t Texture = 0x180000;
constexpr uint32_t Width = 320, Height = 240;
constexpr uint32_t BlockW = 32, BlockH = 16;
constexpr uint32_t ListAddress = 0x2000;
constexpr uint16_t Green = 0x07C1, Blue = 0x003F, Red = 0xF801;

class NoSystem : public Rml::SystemInterface {
public:
    double GetElapsedTime() override { return 0; }
};

class TexturePackFrames : public ilvo_test::WindowTest, protected ilvo_test::ConsoleMemory {
public:
    TexturePackFrames() : ConsoleMemory(MemorySize) {}

protected:
    uint32_t registers[14] = {0x0000320E, Image + Width * 2, Width, 0, 0, 0, 0, 0, 0,
                              (108u << 16) | 748u, (37u << 16) | 511u, 0, 0x200, 0x400};
    uint32_t mi = 0;
    fs::path root;
    fs::path previousDataDir;
    NoSystem system;
    Ilvo::RenderHooks::InitHook hookInit = nullptr;
    Ilvo::RenderHooks::DrawHook hookDraw = nullptr;
    Ilvo::RenderHooks::DeinitHook hookDeinit = nullptr;

    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The context reports the window's refresh rate to the graphics tab.
        Rml::SetSystemInterface(&system);
        Rml::Initialise();
        std::string pattern = (std::filesystem::temp_directory_path() / "ilvo_pack_frames_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        previousDataDir = vesk::app_data_dir();
        vesk::set_app_data_dir(root);
        veskui::config::detail::reset_registry();
        veskui::config::create_graphics_tab("Graphics");
        veskui::config::finalize();
        // No UI draws over these frames.
        hookInit = Ilvo::RenderHooks::getInitHook();
        hookDraw = Ilvo::RenderHooks::getDrawHook();
        hookDeinit = Ilvo::RenderHooks::getDeinitHook();
        Ilvo::RenderHooks::set(nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        if (!root.empty()) {
            Ilvo::RenderHooks::set(hookInit, hookDraw, hookDeinit);
            fwtest::leave_mod_list();
            {
                std::lock_guard lock(vesk::mods::registry_lock());
                vesk::mods::registry().clear_opened();
            }
            veskui::config::detail::reset_registry();
            Rml::Shutdown();
            vesk::set_app_data_dir(previousDataDir);
            std::error_code ec;
            fs::remove_all(root, ec);
        }
        WindowTest::TearDown();
    }

    void writeList() {
        constexpr uint32_t a = 15, b = 15, c = 31, d = 1, aa = 7, ab = 7, ac = 7, ad = 1;
        constexpr uint32_t TexelFirst = a << 20 | c << 15 | aa << 12 | ac << 9 | a << 5 | c;
        constexpr uint32_t TexelSecond =
            b << 28 | b << 24 | aa << 21 | ac << 18 | d << 15 | ab << 12 | ad << 9 | d << 6 | ab << 3 | ad;
        const std::pair<uint32_t, uint32_t> list[] = {
            {0xFF100000u | (Width - 1), Image},                                      // colour image
            {0xED000000u, (Width * 4) << 12 | Height * 4},                           // scissor
            {0xE3001801u, 3u << 6},                                                  // no alpha dither
            {0xE3000A01u, 3u << 20},                                                 // fill cycle
            {0xF7000000u, uint32_t(Green) << 16 | Green},                            // fill colour
            {0xF6000000u | ((Width - 1) * 4) << 12 | (Height - 1) * 4, 0},           // fill rectangle
            {0xE7000000u, 0},                                                        // pipe sync
            {0xE3000A01u, 0},                                                        // one cycle
            {0xE200001Fu, 0},                                                        // other mode low 0
            {0xFC000000u | TexelFirst, TexelSecond},                                 // texel 0
            {0xFD100000u | (BlockW - 1), Texture},                                   // texture image
            {0xE8000000u, 0},                                                        // tile sync
            {0xF5100000u | (BlockW * 2 / 8) << 9, 0x07000000u},                      // load tile 7
            {0xE6000000u, 0},                                                        // load sync
            {0xF4000000u, 0x07000000u | ((BlockW - 1) * 4) << 12 | (BlockH - 1) * 4}, // load tile
            {0xE7000000u, 0},
            {0xF5100000u | (BlockW * 2 / 8) << 9, 0},                                // render tile 0
            {0xF2000000u, ((BlockW - 1) * 4) << 12 | (BlockH - 1) * 4},              // tile size
            {0xE4000000u | (BlockW * 4) << 12 | BlockH * 4, 0},                      // texture rectangle
            {0xE1000000u, 0},                                                        // s 0, t 0
            {0xF1000000u, 0x04000400u},                                              // steps 1.0
            {0xE9000000u, 0},                                                        // full sync
            {0xDF000000u, 0},                                                        // end
        };
        uint32_t at = ListAddress;
        for (const auto& [w0, w1] : list) {
            put32(at, w0);
            put32(at + 4, w1);
            at += 8;
        }
        for (uint32_t i = 0; i < BlockW * BlockH; i++) {
            put16(Texture + 2 * i, Blue);
        }
    }

    Ilvo::ConsoleLink link() {
        Ilvo::ConsoleLink l;
        l.hostWindow = window;
        l.rdram = rdram;
        l.miInterrupt = &mi;
        const uint32_t** cells[14] = {&l.viStatus, &l.viOrigin, &l.viWidth,  &l.viInterrupt, &l.viCurrent,
                                      &l.viBurst,  &l.viVSync,  &l.viHSync,  &l.viLeap,      &l.viHStart,
                                      &l.viVStart, &l.viVBurst, &l.viXScale, &l.viYScale};
        for (int i = 0; i < 14; ++i) {
            *cells[i] = &registers[i];
        }
        return l;
    }

    // A mod folder with the pack switch in its options, scanned and enabled.
    fs::path writeMod() {
        const fs::path folder = root / "mods" / "redpack";
        fs::create_directories(folder);
        std::ofstream(folder / "mod.json")
            << R"({"game_id": "vd", "id": "redpack", "display_name": "Red pack", "version": "1.0.0",)"
            << R"( "authors": ["A"], "minimum_vesk_version": "0.0.0", "config_schema": {"options": [)"
            << R"({"id": "_vesk_texture_pack_enabled", "name": "HD textures", "type": "Bool", "default": true}]}})";
        std::lock_guard lock(vesk::mods::registry_lock());
        auto& registry = vesk::mods::registry();
        registry.clear_opened(); // mods other tests scanned
        registry.add_game("vd");
        registry.set_mods_json_path(root / "mods.json");
        registry.set_mod_config_folder(root / "mod_config");
        fs::create_directories(root / "mod_config");
        testing::internal::CaptureStdout();
        registry.scan_folder(root / "mods");
        testing::internal::GetCapturedStdout();
        registry.set_enabled("redpack", true, false);
        return folder;
    }

    // The pack: its database names the texture, the replacement twice its size.
    static bool writePack(const fs::path& folder, uint64_t hash) {
        const std::string name = Ilvo::ReplacementDatabase::hashToString(hash);
        std::ofstream(folder / "ilvo.json")
            << R"({"configuration":{"configurationVersion":3,"hashVersion":5,"defaultOperation":"stall"},)"
            << R"("textures":[{"hashes":{"ilvo":")" << name << R"("}}]})";
        const std::string command = "convert -size 64x32 xc:'#FF0000' -alpha set -define dds:compression=none "
                                    "-define dds:mipmaps=0 '" +
                                    (folder / (name + ".dds")).string() + "' 2>/dev/null";
        return std::system(command.c_str()) == 0 && fs::exists(folder / (name + ".dds"));
    }

    bool screenshot(std::vector<uint8_t>& rgb, int& w, int& h) { return ilvo_test::windowScreenshot(window, rgb, w, h); }

    // Every pixel of the block's inside holds the value, the image around it green.
    bool blockInMemory(uint16_t value) const {
        for (uint32_t y = 1; y + 1 < BlockH; y++) {
            for (uint32_t x = 1; x + 1 < BlockW; x++) {
                if (consoleHalf(Image + (y * Width + x) * 2) != value) {
                    return false;
                }
            }
        }
        return consoleHalf(Image + (40 * Width + 40) * 2) == Green;
    }

    // Frames through the context until the block shows in the window in the
    // colour (r, g, b each 0 or 255) and the image around it green; bounded.
    bool runUntilShown(veskui::renderer::IlvoContext& context, Ilvo::Application& app, uint32_t rgbWanted,
                       std::string& seen) {
        uint8_t task[64] = {};
        const uint32_t list = ListAddress;
        std::memcpy(task + 48, &list, 4);
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        auto at = [&](int x, int y) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        };
        auto near = [](uint32_t c, uint32_t want) {
            for (int shift : {0, 8, 16}) {
                const int got = int((c >> shift) & 0xFF), expected = int((want >> shift) & 0xFF);
                if (std::abs(got - expected) > 0x40) {
                    return false;
                }
            }
            return true;
        };
        for (int frame = 0; frame < 60; ++frame) {
            context.render_task(reinterpret_cast<const OSTask*>(task));
            context.present_field();
            app.workloadProcessor->waitForWorkloadId(app.state->lastWorkloadId);
            app.presentProcessor->waitForPresentId(app.state->lastPresentId);
            app.presentProcessor->waitForIdle();
            if (frame < 2 || !screenshot(rgb, w, h) || w != int(Width) || h != int(Height)) {
                continue;
            }
            seen = std::to_string(at(16, 8)) + " / " + std::to_string(at(100, 100));
            if (near(at(16, 8), rgbWanted) && near(at(4, 4), rgbWanted) && near(at(28, 12), rgbWanted) &&
                near(at(100, 100), 0x00FF00) && near(at(40, 8), 0x00FF00)) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(TexturePackFrames, AModsPackReplacesTheTextureAndF4SwitchesItOff) {
    writeList();
    const fs::path mod = writeMod();
    Ilvo::ApplicationConfiguration config;
    config.detectDataPath = false;
    auto owned = std::make_unique<Ilvo::Application>(link(), config);
    Ilvo::Application& app = *owned;
    app.userConfig.graphicsAPI = Ilvo::UserConfiguration::GraphicsAPI::Vulkan;
    app.threadCount = 1;
    testing::internal::CaptureStdout();
    const Ilvo::Application::SetupResult result = app.setup(0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, Ilvo::Application::Success);
    app.state->rdramSize = MemorySize;
    // The task's microcode addresses are the ones already loaded: the table stays.
    Ilvo::DisplayListProcessor& processor = *app.displayListProcessor;
    processor.currentTable = processor.matcher.buildTable(Ilvo::UcodeType::F3DEX2);
    app.state->rsp.setGBI(processor.currentTable);
    veskui::renderer::IlvoContext context(rdram, veskui::renderer::make_application_backend(std::move(owned), rdram),
                                          0, nuvoline::renderer::GraphicsApi::Vulkan);
    context.apply_texture_pack_actions(); // whatever other tests left queued

    // Without the pack: the game's blue texture.
    std::string seen;
    ASSERT_TRUE(runUntilShown(context, app, 0x0000FF, seen)) << seen;
    EXPECT_TRUE(blockInMemory(Blue));
    const std::vector<Ilvo::DrawCallTile>& tiles = app.state->lastFlushedWorkload().drawData.callTiles;
    ASSERT_FALSE(tiles.empty());
    ASSERT_TRUE(writePack(mod, tiles[0].hash));

    // The enabled mod's pack is loaded by the next task.
    veskui::renderer::queue_enabled_mod_texture_packs("vd");
    const bool replaced = runUntilShown(context, app, 0xFF0000, seen);
    EXPECT_TRUE(replaced) << seen;
    EXPECT_TRUE(blockInMemory(Red));

    // F4: the game's texture again, then the pack's.
    SDL_Event f4{};
    f4.type = SDL_KEYDOWN;
    f4.key.keysym.scancode = SDL_SCANCODE_F4;
    EXPECT_TRUE(app.sdlEventFilter(&f4));
    EXPECT_TRUE(runUntilShown(context, app, 0x0000FF, seen)) << seen;
    EXPECT_TRUE(blockInMemory(Blue));
    EXPECT_TRUE(app.sdlEventFilter(&f4));
    EXPECT_TRUE(runUntilShown(context, app, 0xFF0000, seen)) << seen;
    EXPECT_TRUE(blockInMemory(Red));

    // The pack's own switch off: the cache lets every pack go.
    veskui::renderer::suppress_texture_pack("redpack");
    EXPECT_TRUE(runUntilShown(context, app, 0x0000FF, seen)) << seen;
    EXPECT_TRUE(blockInMemory(Blue));
    context.tear_down();
}

} // namespace
