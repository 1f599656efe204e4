// The overlay on lavapipe in an X window, with the validation layer watching:
// repeated creation and destruction leaves nothing behind, a draw before the
// first finished frame records nothing, and input is taken by event type.
#include "tools/ilvo_inspector.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <imgui.h>

#include "cresk/vulkan_native.h"
#include "temp_dir.h"
#include "vesk/window_system.h"
#include "window_test.h"

namespace Ilvo {
namespace {

TEST(InspectorInput, EventsAreTakenByTheirType) {
    struct Case {
        bool processed;
        uint32_t type;
        bool mouse, keyboard, taken;
    };
    const Case cases[] = {
        {false, SDL_MOUSEBUTTONDOWN, true, true, false}, {true, SDL_MOUSEMOTION, true, false, true},
        {true, SDL_MOUSEBUTTONDOWN, true, false, true},  {true, SDL_MOUSEBUTTONUP, true, false, true},
        {true, SDL_MOUSEWHEEL, true, false, true},       {true, SDL_MOUSEWHEEL, false, true, false},
        {true, SDL_KEYDOWN, false, true, true},          {true, SDL_KEYUP, false, true, true},
        {true, SDL_KEYDOWN, true, false, false},         {true, SDL_TEXTINPUT, true, true, false},
        {true, SDL_WINDOWEVENT, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(inspectorTakesEvent(c.processed, c.type, c.mouse, c.keyboard), c.taken);
    }
}

TEST(InspectorHeadless, FramesBuildWithoutBackEnds) {
    Inspector inspector(nullptr, nullptr, InspectorAPI::D3D12, nullptr);
    ImGui::GetIO().IniFilename = nullptr; // no settings file from tests
    EXPECT_FALSE(inspector.hasRendererBackend());
    EXPECT_FALSE(inspector.draw(nullptr));
    // A new window shows from its second frame on.
    for (int frame = 0; frame < 2; ++frame) {
        inspector.newFrame();
        ImGui::Begin("Game editor");
        ImGui::Text("frame");
        ImGui::End();
        inspector.endFrame();
    }
    ASSERT_NE(ImGui::GetDrawData(), nullptr);
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
    // No renderer back end: nothing to record into.
    EXPECT_FALSE(inspector.draw(nullptr));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    EXPECT_FALSE(inspector.captureSdlEvent(key));
    EXPECT_FALSE(inspector.captureWindowMessage(0x100, 0x70, 0));
}

TEST(InspectorHeadless, TheSettingsFileFollowsTheGivenPath) {
    Inspector inspector(nullptr, nullptr, InspectorAPI::D3D12, nullptr);
    ImGui::GetIO().IniFilename = nullptr; // no settings file from tests
    inspector.setIniPath(std::filesystem::path(u8"/tmp/ilvo-\u00e9/ilvo-imgui.ini"));
    EXPECT_STREQ(ImGui::GetIO().IniFilename, "/tmp/ilvo-\xc3\xa9/ilvo-imgui.ini");
    ImGui::GetIO().IniFilename = nullptr;
}

// The layout file goes where the application says (its data folder), and
// without a path nowhere: never into the working folder.
TEST(InspectorHeadless, TheLayoutFileIsKeptOnlyAtTheGivenPath) {
    ilvo_test::TempDir work;
    ilvo_test::TempDir data;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    const auto twoFrames = [](Inspector& inspector) {
        for (int frame = 0; frame < 2; ++frame) {
            inspector.newFrame();
            ImGui::Begin("Game editor");
            ImGui::Text("frame");
            ImGui::End();
            inspector.endFrame();
        }
    };
    {
        Inspector inspector(nullptr, nullptr, InspectorAPI::D3D12, nullptr);
        EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
        twoFrames(inspector);
    }
    EXPECT_TRUE(std::filesystem::is_empty(work.path())) << "a layout file was written into the working folder";
    {
        Inspector inspector(nullptr, nullptr, InspectorAPI::D3D12, nullptr);
        inspector.setIniPath(data.path() / "ilvo-imgui.ini");
        twoFrames(inspector);
    }
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
    EXPECT_TRUE(std::filesystem::is_regular_file(data.path() / "ilvo-imgui.ini"));
}

// The loader tells the messenger which layers its environment settings turn
// off (sanitizer runs turn off the implicit ones): a notice, not a finding.
std::string withoutLoaderSettingsNotices(const std::string& messages) {
    std::istringstream lines(messages);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("because name matches filter of env var") == std::string::npos) {
            kept += line + "\n";
        }
    }
    return kept;
}

class InspectorVulkan : public ilvo_test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        setenv("CRESK_VULKAN_VALIDATION", "1", 1);
        testing::internal::CaptureStderr();
        capturing = true;
        renderInterface = cresk::createVulkanInterface();
        unsetenv("CRESK_VULKAN_VALIDATION");
        if (renderInterface == nullptr) {
            GTEST_SKIP() << "Vulkan is not available here";
        }
        ASSERT_TRUE(ilvo_test::validationWatches(renderInterface.get())) << cresk::test::missingValidationLayerText;
        device = renderInterface->createDevice();
        if (device == nullptr) {
            GTEST_SKIP() << "no Vulkan device";
        }
        queue = device->createCommandQueue(cresk::RenderCommandListType::DIRECT);
        cresk::RenderSwapChainDesc desc;
        desc.renderWindow.window = window;
        swapChain = queue->createSwapChain(desc);
        if (swapChain == nullptr) {
            GTEST_SKIP() << "no swap chain";
        }
        fence = device->createCommandFence();
        list = queue->createCommandList();
    }
    void TearDown() override {
        list.reset();
        fence.reset();
        swapChain.reset();
        queue.reset();
        device.reset();
        renderInterface.reset();
        if (capturing) {
            const std::string messages = withoutLoaderSettingsNotices(testing::internal::GetCapturedStderr());
            EXPECT_EQ(messages.find("Vulkan: "), std::string::npos) << messages;
            EXPECT_EQ(messages.find("ImGui Vulkan Backend failed"), std::string::npos) << messages;
        }
        WindowTest::TearDown();
    }

    // One list into a colour target of the swap chain's format.
    bool drawInto(Inspector& inspector) {
        const cresk::VulkanNativeSwapChain chain = cresk::vulkanNativeSwapChain(swapChain.get());
        const cresk::RenderFormat format = chain.format == VK_FORMAT_R8G8B8A8_UNORM
                                               ? cresk::RenderFormat::R8G8B8A8_UNORM
                                               : cresk::RenderFormat::B8G8R8A8_UNORM;
        auto target = device->createTexture(cresk::RenderTextureDesc::ColorTarget(320, 240, format));
        const cresk::RenderTexture* attachments[] = {target.get()};
        cresk::RenderFramebufferDesc framebufferDesc;
        framebufferDesc.colorAttachments = attachments;
        framebufferDesc.colorAttachmentsCount = 1;
        auto framebuffer = device->createFramebuffer(framebufferDesc);
        list->begin();
        const cresk::RenderTextureBarrier toTarget{target.get(), cresk::RenderTextureLayout::COLOR_WRITE};
        list->resourceBarriers(cresk::RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, cresk::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
        const bool recorded = inspector.draw(list.get());
        list->setFramebuffer(nullptr);
        list->end();
        cresk::RenderCommandList* lists[] = {list.get()};
        queue->submit(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForFence(fence.get());
        return recorded;
    }

    bool capturing = false;
    std::unique_ptr<cresk::RenderInterface> renderInterface;
    std::unique_ptr<cresk::RenderDevice> device;
    std::unique_ptr<cresk::RenderCommandQueue> queue;
    std::unique_ptr<cresk::RenderSwapChain> swapChain;
    std::unique_ptr<cresk::RenderCommandFence> fence;
    std::unique_ptr<cresk::RenderCommandList> list;
};

TEST_F(InspectorVulkan, RepeatedCyclesLeaveNothingBehind) {
    for (int cycle = 0; cycle < 4; ++cycle) {
        SCOPED_TRACE(cycle);
        Inspector inspector(device.get(), swapChain.get(), InspectorAPI::Vulkan, window);
        ImGui::GetIO().IniFilename = nullptr; // no settings file from tests
        ASSERT_TRUE(inspector.hasRendererBackend());
        // Nothing finished yet: nothing recorded.
        EXPECT_FALSE(drawInto(inspector));
        inspector.newFrame();
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::Begin("Game editor");
        ImGui::Text("cycle %d", cycle);
        ImGui::End();
        inspector.endFrame();
        EXPECT_TRUE(drawInto(inspector));
        // A second draw shows the same finished frame.
        EXPECT_TRUE(drawInto(inspector));
    }
}

TEST_F(InspectorVulkan, MouseOverEmptySpaceIsLeftToTheGame) {
    Inspector inspector(device.get(), swapChain.get(), InspectorAPI::Vulkan, window);
    ImGui::GetIO().IniFilename = nullptr; // no settings file from tests
    inspector.newFrame();
    inspector.endFrame();
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 300;
    click.button.y = 200;
    EXPECT_FALSE(inspector.captureSdlEvent(click));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    EXPECT_FALSE(inspector.captureSdlEvent(text));
}

// The display lost with the inspector up on its window: its frames and its
// end make no request on the lost connection. Xlib's own handler, in place
// here, ends the process at the first one.
TEST(InspectorDisplayLoss, FramesAndTheEndMakeNoRequestOnTheLostDisplay) {
    if (std::system("command -v Xvfb > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no Xvfb to start a server of the test's own";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string display;
            const pid_t server = vesk_test::start_xvfb("640x480x24", display);
            if (server < 0) {
                std::_Exit(1);
            }
            setenv("DISPLAY", display.c_str(), 1);
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
            SDL_Window* window = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0
                                     ? SDL_CreateWindow("inspector", 0, 0, 320, 240, SDL_WINDOW_SHOWN)
                                     : nullptr;
            if (window == nullptr) {
                std::_Exit(2);
            }
            auto* inspector = new Inspector(nullptr, nullptr, InspectorAPI::D3D12, window);
            ImGui::GetIO().IniFilename = nullptr;
            const auto frame = [inspector] {
                inspector->newFrame();
                ImGui::Begin("Game editor");
                ImGui::Text("frame");
                ImGui::End();
                inspector->endFrame();
            };
            frame();
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
            vesk::note_window_system_lost();
            frame();
            frame();
            delete inspector;
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Ilvo
