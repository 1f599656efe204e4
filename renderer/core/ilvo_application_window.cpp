#include "core/ilvo_application_window.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#include <SDL2/SDL.h>

#include "vesk/window_system.h"

namespace Ilvo {

namespace {

long currentThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

struct OwnerRequest {
    ApplicationWindow* window;
    std::function<void()> run;
};

std::timed_mutex requestMutex;
std::vector<OwnerRequest> requests;

// The owner thread runs the requests holding the lock. Should the window
// system's connection be lost under one of them, that thread never comes back
// from it, and nothing it holds is waited for: the requests are of no use
// once the connection is gone.
std::unique_lock<std::timed_mutex> lockRequests() {
    std::unique_lock lock(requestMutex, std::defer_lock);
    while (!lock.try_lock_for(std::chrono::milliseconds(50)) && !vesk::window_system_lost()) {
    }
    return lock;
}

void queueRequest(ApplicationWindow* window, std::function<void()> run) {
    if (const auto lock = lockRequests(); lock.owns_lock()) {
        requests.push_back({window, std::move(run)});
    }
}

void dropRequests(ApplicationWindow* window) {
    if (const auto lock = lockRequests(); lock.owns_lock()) {
        std::erase_if(requests, [window](const OwnerRequest& r) { return r.window == window; });
    }
}

} // namespace

ApplicationWindow::~ApplicationWindow() {
    dropRequests(this);
    if (resizesWatched) {
        SDL_DelEventWatch(&ApplicationWindow::resizeWatch, this);
        resizesWatched = false;
    }
    if (sdlFilterInstalled) {
        // SDL holds its filter lock while it calls the filter, so once this
        // returns no call into this window is in flight.
        SDL_EventFilter current = nullptr;
        void* currentData = nullptr;
        if (SDL_GetEventFilter(&current, &currentData) == SDL_TRUE && current == &ApplicationWindow::sdlFilter &&
            currentData == this) {
            SDL_SetEventFilter(previousFilter, previousFilterData);
        }
        sdlFilterInstalled = false;
    }
}

bool ApplicationWindow::onOwnerThread() const { return ownerThread == 0 || ownerThread == currentThreadId(); }

void ApplicationWindow::setupExisting(SDL_Window* window, Listener* listener_, uint32_t threadId) {
    sdlWindow = window;
    listener = listener_;
    ownerThread = (threadId == 0 || threadId == 0xFFFFFFFFu) ? currentThreadId() : static_cast<long>(threadId);
    watchResizes();
}

void ApplicationWindow::setupNew(const char* title, Listener* listener_) {
    listener = listener_;
    ownerThread = currentThreadId();
    SDL_Rect bounds{0, 0, 1280, 720};
    SDL_GetDisplayBounds(0, &bounds);
    const int left = bounds.x + (bounds.w - 1280) / 2;
    const int top = bounds.y + (bounds.h - 720) / 2;
    sdlWindow = SDL_CreateWindow(title, left, top, 1280, 720, SDL_WINDOW_RESIZABLE | SDL_WINDOW_VULKAN);
    if (sdlWindow == nullptr) {
        std::fprintf(stderr, "Unable to create a window: %s\n", SDL_GetError());
    }
    watchResizes();
}

void ApplicationWindow::watchResizes() {
    if (sdlWindow == nullptr || resizesWatched) {
        return;
    }
    windowId = SDL_GetWindowID(sdlWindow);
    SDL_AddEventWatch(&ApplicationWindow::resizeWatch, this);
    resizesWatched = true;
}

int ApplicationWindow::resizeWatch(void* userdata, SDL_Event* event) {
    auto* self = static_cast<ApplicationWindow*>(userdata);
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
        event->window.windowID == self->windowId) {
        self->resized.store(true);
    }
    return 0;
}

void ApplicationWindow::setFullScreen(bool on) {
    if (on == fullScreen) {
        return;
    }
    fullScreen = on;
    if (sdlWindow == nullptr) {
        return;
    }
    if (onOwnerThread()) {
        applyFullScreen(on);
    } else {
        queueRequest(this, [this, on] { applyFullScreen(on); });
    }
}

void ApplicationWindow::applyFullScreen(bool on) {
    // The mode asked for is kept; a lost display has no window to change.
    const vesk::WindowSystemCall call;
    if (!call) {
        return;
    }
    if (on) {
        wasMaximized = (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_MAXIMIZED) != 0;
        SDL_SetWindowFullscreen(sdlWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        // SDL puts the window back where and as large as it was.
        SDL_SetWindowFullscreen(sdlWindow, 0);
        if (wasMaximized) {
            SDL_MaximizeWindow(sdlWindow);
        }
    }
    modeChanges.fetch_add(1);
}

uint32_t ApplicationWindow::roundRefreshRate(uint32_t hz) { return (hz % 10 == 9) ? hz + 1 : hz; }

void ApplicationWindow::detectRefreshRate() {
    if (sdlWindow == nullptr) {
        return;
    }
    const int display = SDL_GetWindowDisplayIndex(sdlWindow);
    if (display < 0) {
        std::fprintf(stderr, "The window's display cannot be found: %s\n", SDL_GetError());
        return;
    }
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0) {
        std::fprintf(stderr, "The display mode cannot be read: %s\n", SDL_GetError());
        return;
    }
    if (mode.refresh_rate <= 0) {
        return; // the display does not say: keep what was known
    }
    refreshRateValue.store(roundRefreshRate(static_cast<uint32_t>(mode.refresh_rate)));
}

bool ApplicationWindow::detectWindowMove() {
    int x = 0, y = 0;
    if (sdlWindow != nullptr) {
        SDL_GetWindowPosition(sdlWindow, &x, &y);
    }
    const bool moved = x != lastX || y != lastY;
    lastX = x;
    lastY = y;
    return moved;
}

void ApplicationWindow::installSdlFilter() {
    if (sdlFilterInstalled || sdlWindow == nullptr || listener == nullptr || !listener->usesWindowMessageFilter()) {
        return;
    }
    SDL_EventFilter current = nullptr;
    void* currentData = nullptr;
    if (SDL_GetEventFilter(&current, &currentData) == SDL_TRUE) {
        previousFilter = current;
        previousFilterData = currentData;
    } else {
        previousFilter = nullptr;
        previousFilterData = nullptr;
    }
    SDL_SetEventFilter(&ApplicationWindow::sdlFilter, this);
    sdlFilterInstalled = true;
}

void ApplicationWindow::disableInput() {
    std::lock_guard lock(inputMutex);
    inputEnabled = false;
}

void ApplicationWindow::enableInput() {
    std::lock_guard lock(inputMutex);
    inputEnabled = true;
}

int ApplicationWindow::sdlFilter(void* userdata, SDL_Event* event) {
    auto* self = static_cast<ApplicationWindow*>(userdata);
    {
        std::lock_guard lock(self->inputMutex);
        if (self->inputEnabled && self->listener != nullptr && self->listener->sdlEventFilter(event)) {
            return 0;
        }
    }
    if (self->previousFilter != nullptr) {
        return self->previousFilter(self->previousFilterData, event);
    }
    return 1;
}

void ApplicationWindow::runOwnerThreadRequests() {
    // Run under the lock: a window being destroyed waits until its requests
    // have run or been dropped.
    std::lock_guard lock(requestMutex);
    for (OwnerRequest& r : requests) {
        r.run();
    }
    requests.clear();
}

} // namespace Ilvo
