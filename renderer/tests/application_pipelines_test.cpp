// Set-up fails, with result 3, when the device cannot make the renderer's
// built-in pipelines: nothing could be drawn or presented with it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>

#include "core/ilvo_application.h"
#include "fake_render_device.h"

namespace {

// Hands out the in-memory device, which makes no pipelines.
struct PipelinelessInterface final : cresk::RenderInterface {
    std::unique_ptr<cresk::RenderDevice> createDevice(const std::string&) override {
        return std::make_unique<Ilvo::test::FakeDevice>();
    }
    const std::vector<std::string>& getDeviceNames() const override { return names; }
    const cresk::RenderInterfaceCapabilities& getCapabilities() const override { return capabilities; }
    std::vector<std::string> names;
    cresk::RenderInterfaceCapabilities capabilities;
};

std::unique_ptr<cresk::RenderInterface> pipelineless() { return std::make_unique<PipelinelessInterface>(); }

TEST(ApplicationPipelines, AMissingBuiltInPipelineFailsTheSetUp) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("ilvo", 0, 0, 320, 240, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        Ilvo::ApplicationConfiguration config;
        config.detectDataPath = false;
        Ilvo::ConsoleLink link;
        link.hostWindow = window;
        Ilvo::Application app(link, config);
        app.userConfig.graphicsAPI = Ilvo::UserConfiguration::GraphicsAPI::Vulkan;
        app.factories.host.hasD3D12 = false;
        app.factories.d3d12 = nullptr;
        app.factories.vulkan = &pipelineless;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const Ilvo::Application::SetupResult result = app.setup(0);
        testing::internal::GetCapturedStdout();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, Ilvo::Application::GraphicsAPIInitFailed);
        EXPECT_NE(errors.find("Unable to create the renderer's built-in pipelines.\n"), std::string::npos) << errors;
        // No processor was started on the unusable library.
        EXPECT_EQ(app.workloadProcessor, nullptr);
        EXPECT_EQ(app.presentProcessor, nullptr);
        app.end();
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    unsetenv("SDL_VIDEODRIVER");
}

} // namespace
