#pragma once
// The window the renderer draws into: an SDL window the host opened (or one of
// its own), the SDL event filter that routes input to a listener, borderless
// full screen, the display's refresh rate and move detection.
//
// X11 is not thread-safe: calls that change the window run on the thread that
// owns it. From another thread they are queued and run by the owner's next
// runOwnerThreadRequests.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace Ilvo {

class ApplicationWindow {
public:
    class Listener {
    public:
        virtual bool usesWindowMessageFilter() = 0;
        virtual bool sdlEventFilter(SDL_Event* event) = 0;
        virtual bool windowMessageFilter(uint32_t message, uint64_t wParam, int64_t lParam) = 0;
        virtual ~Listener() = default;
    };

    using SdlFilter = int (*)(void* userdata, SDL_Event* event);

    ApplicationWindow() = default;
    // Restores the filter that was there before this one.
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    // Adopts the host's SDL window; threadId names the thread that owns it
    // (0 or 0xFFFFFFFF: the calling thread).
    void setupExisting(SDL_Window* window, Listener* listener, uint32_t threadId);
    // Opens a 1280 x 720 window of its own, centred, resizable.
    void setupNew(const char* title, Listener* listener);

    // Desktop-sized borderless full screen, or back to the window as it was.
    void setFullScreen(bool on);
    bool isFullScreen() const { return fullScreen; }
    // How often the mode was really changed (for diagnostics).
    uint32_t modeChangeCount() const { return modeChanges.load(); }

    void detectRefreshRate();
    uint32_t refreshRate() const { return refreshRateValue.load(); }
    // True when the top-left corner moved since the previous call (the first
    // call always reports a move).
    bool detectWindowMove();

    // Installs the SDL event filter once, when the listener wants input.
    void installSdlFilter();
    bool sdlFilterIsInstalled() const { return sdlFilterInstalled; }
    // After this returns no event reaches the listener any more.
    void disableInput();
    // Events reach the listener again.
    void enableInput();

    SDL_Window* window() const { return sdlWindow; }
    // True once after the window took another size (also when it went back
    // to the one it had), as its events tell.
    bool takeResized() { return resized.exchange(false); }

    // Runs the window changes queued for the owner thread; the host calls it
    // from its main loop.
    static void runOwnerThreadRequests();

    // 59 Hz is 60, 119 is 120: rates one below a multiple of ten are rounded up.
    static uint32_t roundRefreshRate(uint32_t hz);
    // The filter SDL calls; public so that it can be exercised directly.
    static int sdlFilter(void* userdata, SDL_Event* event);

private:
    bool onOwnerThread() const;
    void applyFullScreen(bool on);
    void watchResizes();
    // SDL calls it for every event it queues, on the thread that pumps them.
    static int resizeWatch(void* userdata, SDL_Event* event);

    SDL_Window* sdlWindow = nullptr;
    Listener* listener = nullptr;
    std::atomic<uint32_t> refreshRateValue{0};
    bool fullScreen = false;
    bool wasMaximized = false;
    int32_t lastX = 0x7FFFFFFF;
    int32_t lastY = 0x7FFFFFFF;
    SdlFilter previousFilter = nullptr;
    void* previousFilterData = nullptr;
    bool sdlFilterInstalled = false;
    uint32_t windowId = 0;
    bool resizesWatched = false;
    std::atomic<bool> resized{false};
    std::mutex inputMutex;
    bool inputEnabled = true;
    long ownerThread = 0;
    std::atomic<uint32_t> modeChanges{0};
};

} // namespace Ilvo
