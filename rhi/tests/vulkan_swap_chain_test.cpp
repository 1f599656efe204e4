// The swap chain: pure clamps, and real presents in an SDL window on an X
// display the test starts itself (skipped when none can be had).
#include "vulkan_fixture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "helper_process.h"

namespace cresk {
namespace {

TEST(VulkanSwapChainMath, ImageCounts) {
    EXPECT_EQ(vulkanSwapChainImageCount(3, 2, 8), 3u);
    EXPECT_EQ(vulkanSwapChainImageCount(1, 2, 8), 2u);
    EXPECT_EQ(vulkanSwapChainImageCount(10, 2, 8), 8u);
    // A maximum of 0 is no upper limit.
    EXPECT_EQ(vulkanSwapChainImageCount(3, 2, 0), 3u);
    EXPECT_EQ(vulkanSwapChainImageCount(1, 2, 0), 2u);
}

TEST(VulkanSwapChainMath, ExtentsAndPresentWaits) {
    VkSurfaceCapabilitiesKHR caps{};
    caps.minImageExtent = {1, 1};
    caps.maxImageExtent = {800, 600};
    VkExtent2D e = vulkanSwapChainExtent(1000, 500, caps);
    EXPECT_EQ(e.width, 800u);
    EXPECT_EQ(e.height, 500u);
    e = vulkanSwapChainExtent(0, 0, caps);
    EXPECT_EQ(e.width, 1u);
    EXPECT_EQ(e.height, 1u);
    // Latency 2: nothing to wait for after one present; after three, id 2.
    EXPECT_EQ(vulkanPresentWaitTarget(1, 2), 0u);
    EXPECT_EQ(vulkanPresentWaitTarget(3, 2), 2u);
    EXPECT_EQ(vulkanPresentWaitTarget(3, 1), 3u);
    // A latency of 0 counts as 1 instead of wrapping around.
    EXPECT_EQ(vulkanPresentWaitTarget(3, 0), 3u);
    EXPECT_EQ(vulkanPresentWaitTarget(0, 0), 0u);
}

// An X server of the test's own, which ends with the test. Each test starts
// one and puts DISPLAY back as it was when it ends, so that no test inherits a
// display an earlier one has already shut down. Only where no server can be
// started is the display the process was given used.
class OwnDisplay {
public:
    OwnDisplay() {
        const char *previous = std::getenv("DISPLAY");
        hadDisplay = previous != nullptr;
        if (hadDisplay) previousDisplay = previous;
        if (start()) {
            ready = true;
        } else if (inheritedDisplay() != nullptr) {
            setenv("DISPLAY", inheritedDisplay(), 1);
            ready = true;
        }
    }
    ~OwnDisplay() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (hadDisplay) {
            setenv("DISPLAY", previousDisplay.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }
    OwnDisplay(const OwnDisplay &) = delete;
    OwnDisplay &operator=(const OwnDisplay &) = delete;
    bool ready = false;
    // True when this object started the server it points DISPLAY at.
    bool owned() const { return pid > 0; }

    // DISPLAY as the process received it, read before any test changed it.
    static const char *inheritedDisplay() {
        static const std::string value = [] {
            const char *d = std::getenv("DISPLAY");
            return std::string(d != nullptr ? d : "");
        }();
        return value.empty() ? nullptr : value.c_str();
    }

private:
    bool start() {
        std::string display;
        pid = vesk_test::start_xvfb("640x480x24", display);
        if (pid < 0) {
            pid = 0;
            return false;
        }
        setenv("DISPLAY", display.c_str(), 1);
        return true;
    }

    pid_t pid = 0;
    bool hadDisplay = false;
    std::string previousDisplay;
};

// Read DISPLAY before the first test can change it.
[[maybe_unused]] const char *const kInheritedDisplay = OwnDisplay::inheritedDisplay();

class VulkanSwapChainTest : public test::VulkanTest {
protected:
    void SetUp() override {
        display = std::make_unique<OwnDisplay>();
        if (!display->ready) {
            GTEST_SKIP() << "no X display could be started";
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            GTEST_SKIP() << "SDL video: " << SDL_GetError();
        }
        window = SDL_CreateWindow("cresk", 0, 0, 160, 120, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        if (window == nullptr) {
            GTEST_SKIP() << "no window: " << SDL_GetError();
        }
        test::VulkanTest::SetUp();
    }
    void TearDown() override {
        if (device != nullptr) {
            vkDeviceWaitIdle(vulkanDevice()->vk);
        }
        acquired.reset();
        rendered.clear();
        test::VulkanTest::TearDown();
        if (window != nullptr) SDL_DestroyWindow(window);
        // The errors of the requests on a destroyed window come back later;
        // SDL's end puts Xlib's default handler back before its last round
        // trip, which would end the test program on the first.
        if (xErrorsIgnored && sdlDisplay != nullptr) XSync(sdlDisplay, False);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (xErrorsIgnored) {
            XSetErrorHandler(previousXErrorHandler);
            xErrorsIgnored = false;
        }
        display.reset();
    }

    // SDL's own requests on a window another client destroyed fail; Xlib's
    // default would end the test program on the first.
    static int ignoreXError(Display *, XErrorEvent *) { return 0; }
    void ignoreXErrorsToTheEnd() {
        previousXErrorHandler = XSetErrorHandler(ignoreXError);
        xErrorsIgnored = true;
    }
    bool xErrorsIgnored = false;
    Display *sdlDisplay = nullptr;
    int (*previousXErrorHandler)(Display *, XErrorEvent *) = nullptr;

    std::unique_ptr<RenderSwapChain> makeSwapChain(uint32_t count = 3) {
        RenderSwapChainDesc desc;
        desc.renderWindow.window = window;
        desc.format = RenderFormat::B8G8R8A8_UNORM;
        desc.textureCount = count;
        desc.maxFrameLatency = 0;
        desc.presentWait = true; // ignored where the device has no present waits
        return queue->createSwapChain(desc);
    }

    // Acquire, clear, present: one frame.
    void frame(RenderSwapChain *swapChain, RenderCommandList *list, float shade) {
        uint32_t index = 0;
        ASSERT_TRUE(swapChain->acquireImage(acquired.get(), &index));
        ASSERT_LT(index, swapChain->textureCount());
        RenderTexture *image = swapChain->texture(index);
        const RenderTexture *colors[] = {image};
        RenderFramebufferDesc fbDesc;
        fbDesc.colorAttachments = colors;
        fbDesc.colorAttachmentsCount = 1;
        auto framebuffer = device->createFramebuffer(fbDesc);
        list->begin();
        RenderTextureBarrier toTarget{image, RenderTextureLayout::COLOR_WRITE};
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, RenderColor{shade, 0.5f, 0.25f, 1.0f});
        RenderTextureBarrier toPresent{image, RenderTextureLayout::PRESENT};
        list->resourceBarriers(RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
        list->end();
        RenderCommandList *lists[] = {list};
        RenderCommandSemaphore *waits[] = {acquired.get()};
        if (rendered.size() < swapChain->textureCount()) {
            rendered.resize(swapChain->textureCount());
        }
        if (!rendered[index]) rendered[index] = device->createCommandSemaphore();
        RenderCommandSemaphore *signals[] = {rendered[index].get()};
        queue->submit(lists, 1, waits, 1, signals, 1, fence.get());
        EXPECT_TRUE(swapChain->present(index, signals, 1));
        swapChain->waitForPresent();
        queue->waitForFence(fence.get());
    }

    std::unique_ptr<OwnDisplay> display;
    SDL_Window *window = nullptr;
    std::unique_ptr<RenderCommandSemaphore> acquired;
    std::vector<std::unique_ptr<RenderCommandSemaphore>> rendered;
};

TEST_F(VulkanSwapChainTest, PresentsWithVsyncOnAndOffAndResizes) {
    auto swapChain = makeSwapChain();
    auto *vs = static_cast<VulkanSwapChain *>(swapChain.get());
    ASSERT_NE(vs->surface, VK_NULL_HANDLE);
    EXPECT_TRUE(swapChain->needsResize()); // no chain yet
    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_FALSE(swapChain->isZeroSized());
    EXPECT_EQ(swapChain->width(), 160u);
    EXPECT_EQ(swapChain->height(), 120u);
    EXPECT_TRUE(swapChain->vsyncEnabled());
    EXPECT_GE(swapChain->textureCount(), 2u);
    EXPECT_EQ(swapChain->window().window, window);
    // What the overlay's back end reads of the chain.
    const VulkanNativeSwapChain native = vulkanNativeSwapChain(swapChain.get());
    EXPECT_EQ(native.format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(native.queueFamilyIndex, static_cast<VulkanCommandQueue *>(queue.get())->familyIndex);
    EXPECT_EQ(native.queue, static_cast<VulkanCommandQueue *>(queue.get())->queue->vk);
    EXPECT_EQ(native.queueMutex, static_cast<VulkanCommandQueue *>(queue.get())->queue->mutex.get());
    EXPECT_EQ(native.imageCount, swapChain->textureCount());
    // No display timing on this device: no refresh rate, and no null call.
    if (!device->getCapabilities().displayTiming) {
        EXPECT_EQ(swapChain->refreshRate(), 0u);
    }
    acquired = device->createCommandSemaphore();
    auto list = queue->createCommandList();
    for (int i = 0; i < 100; i++) {
        frame(swapChain.get(), list.get(), float(i) / 100.0f);
        if (HasFatalFailure()) return;
    }

    swapChain->setVsync(false);
    if (vs->immediatePresentModeSupported) {
        EXPECT_TRUE(swapChain->needsResize());
        ASSERT_TRUE(swapChain->resize());
        EXPECT_FALSE(swapChain->vsyncEnabled());
        EXPECT_EQ(vs->createdPresentMode, VK_PRESENT_MODE_IMMEDIATE_KHR);
    } else {
        EXPECT_FALSE(swapChain->needsResize());
        std::printf("immediate presents: not offered by this surface\n");
    }
    for (int i = 0; i < 100; i++) {
        frame(swapChain.get(), list.get(), float(i) / 100.0f);
        if (HasFatalFailure()) return;
    }

    // A new window size: the chain follows it, images start again untracked.
    SDL_SetWindowSize(window, 200, 90);
    SDL_PumpEvents();
    EXPECT_TRUE(swapChain->needsResize());
    ASSERT_TRUE(swapChain->resize());
    EXPECT_EQ(swapChain->width(), 200u);
    EXPECT_EQ(swapChain->height(), 90u);
    EXPECT_EQ(static_cast<VulkanTexture *>(swapChain->texture(0))->textureLayout, RenderTextureLayout::UNKNOWN);
    swapChain->setVsync(true);
    EXPECT_EQ(swapChain->needsResize(), vs->immediatePresentModeSupported);
    ASSERT_TRUE(swapChain->resize());
    EXPECT_TRUE(swapChain->vsyncEnabled());
    for (int i = 0; i < 10; i++) {
        frame(swapChain.get(), list.get(), 0.5f);
        if (HasFatalFailure()) return;
    }
}

bool zeroSize(void *, uint32_t *w, uint32_t *h) {
    *w = 0;
    *h = 0;
    return true;
}

TEST_F(VulkanSwapChainTest, ZeroSizedWindowKeepsTheChain) {
    auto swapChain = makeSwapChain(2);
    ASSERT_TRUE(swapChain->resize());
    auto *vs = static_cast<VulkanSwapChain *>(swapChain.get());
    const VkSwapchainKHR chain = vs->vk;
    vs->clientSizeOverride = zeroSize;
    EXPECT_FALSE(swapChain->resize());
    EXPECT_EQ(swapChain->width(), 0u);
    EXPECT_EQ(swapChain->height(), 0u);
    EXPECT_TRUE(swapChain->isZeroSized());
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_EQ(vs->vk, chain); // the old chain and its images stay
    EXPECT_NE(static_cast<VulkanTexture *>(swapChain->texture(0))->imageView, VK_NULL_HANDLE);
    vs->clientSizeOverride = nullptr;
    EXPECT_TRUE(swapChain->needsResize());
    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->isZeroSized());
}

// The window destroyed by another client: no chain can be made on it, and no
// failed call's error code is printed for that (the program's window-system
// side tells the user the window is gone).
TEST_F(VulkanSwapChainTest, ALostWindowIsNoFailedCallToReport) {
    auto swapChain = makeSwapChain(2);
    ASSERT_TRUE(swapChain->resize());
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    ignoreXErrorsToTheEnd();
    sdlDisplay = info.info.x11.display;
    Display *other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XDestroyWindow(other, info.info.x11.window);
    XSync(other, False);
    XCloseDisplay(other);
    testing::internal::CaptureStderr();
    const bool made = swapChain->resize();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(made);
    EXPECT_EQ(err.find("failed with error code"), std::string::npos) << err;
}

// Two displays one after the other in one process: the second is a live
// server of its own, and DISPLAY is back as it was afterwards.
TEST(VulkanSwapChainDisplay, EachOwnerGetsALiveDisplay) {
    const char *before = std::getenv("DISPLAY");
    const std::string saved = before != nullptr ? before : "<unset>";
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        OwnDisplay display;
        if (!display.ready || !display.owned()) {
            GTEST_SKIP() << "no X server could be started here";
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Window *window = SDL_CreateWindow("cresk", 0, 0, 32, 32, SDL_WINDOW_HIDDEN);
        EXPECT_NE(window, nullptr) << SDL_GetError();
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    const char *after = std::getenv("DISPLAY");
    EXPECT_EQ(after != nullptr ? after : "<unset>", saved);
}

} // namespace
} // namespace cresk
