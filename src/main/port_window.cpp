#include "port_window.h"

#include <algorithm>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "hooks.h"
#include "nuvoline/renderer.h"
#include "port_display_flags.h"
#include "port_errors.h"
#include "port_icon.h"
#include "port_options.h"
#include "core/ilvo_application_window.h"
#include "render/ilvo_post_filters.h"
#include "veskinput/events.h"
#include "vesk/startup.h"

namespace vd {

namespace {
SDL_Window* g_main_window = nullptr;
}

float compute_aspect_scale(int32_t ar_option, int32_t width, int32_t height) {
    if (ar_option != 1 || width <= 0 || height <= 0) {
        return 1.0f;
    }
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    return std::max(1.0f, ratio / 1.3333334f);
}

uint32_t crt_mode_for(bool menus_only, int32_t module, uint32_t screen_filter) {
    return menus_only && module != 0 ? 0 : screen_filter;
}

namespace {

using UnlockDisplay = void (*)(void*);
using ExitHandler = void (*)(void*, void*);
using SetExitHandler = void (*)(void*, ExitHandler, void*);
UnlockDisplay x_unlock_display = nullptr;
SetExitHandler x_set_exit_handler = nullptr;
// The display whose loss goes through on_display_exit: SDL's, once the main
// window is there.
std::atomic<void*> exit_handled_display{nullptr};

constexpr char display_lost_text[] = "The connection to the display was lost; ending.\n";

// Xlib's default ends the process with exit() here, running static
// destructors under the threads still drawing. Where the library lets the
// program go on (an exit handler of its own for the display), this returns
// and the exit handler asks for the ordinary end; otherwise it never returns.
int on_display_lost(void* display) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, display_lost_text, sizeof display_lost_text - 1);
    if (display != nullptr && display == exit_handled_display.load()) {
        return 0;
    }
    vesk::end_runtime_now(1);
}

// Called after on_display_lost returned. Xlib holds the display for the exit
// it expects; once released, every call on it fails at once, so the threads
// can stop as they do after a closed window, and the main loop ends.
void on_display_exit(void* display, void*) {
    x_unlock_display(display);
    vesk::request_exit_with_status(1);
    // Should a thread stay stuck on the dead connection, the stop would never end.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(20));
        std::fprintf(stderr, "[WARN] The stop did not finish; ending now\n");
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(1);
    }).detach();
}

} // namespace

bool install_display_loss_handler() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
        return false;
    }
    // SDL opened the X library itself; the handler is the library's, for every display.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (x11 == nullptr) {
        return false;
    }
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    auto set_handler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler"));
    x_unlock_display = reinterpret_cast<UnlockDisplay>(dlsym(x11, "XUnlockDisplay"));
    // Older libraries have no exit handler: the loss then ends the program from the handler.
    x_set_exit_handler = reinterpret_cast<SetExitHandler>(dlsym(x11, "XSetIOErrorExitHandler"));
    if (set_handler != nullptr) {
        set_handler(on_display_lost);
    }
    dlclose(x11); // still loaded: SDL holds it
    return set_handler != nullptr;
}

bool watch_window_display(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (x_set_exit_handler == nullptr || x_unlock_display == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr) {
        return false;
    }
    x_set_exit_handler(info.info.x11.display, on_display_exit, nullptr);
    exit_handled_display.store(info.info.x11.display);
    return true;
}

namespace {
void set_sdl_hints() {
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
}
} // namespace

std::string window_problem() {
    set_sdl_hints();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return std::string("Failed to initialize SDL2: ") + SDL_GetError();
    }
    // Without a display SDL may still start, on a driver that has no windows
    // the renderer can draw into: a hidden window of the main window's kind
    // tells.
    SDL_Window* probe = SDL_CreateWindow(program_name, 0, 0, 64, 64, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    if (probe == nullptr) {
        return std::string("Failed to create window: ") + SDL_GetError();
    }
    SDL_DestroyWindow(probe);
    return {};
}

vesk::GfxCallbacks::GfxData init_sdl() {
    set_sdl_hints();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER) != 0) {
        exit_error("Failed to initialize SDL2: %s", SDL_GetError());
    }
    install_display_loss_handler();
    return 0;
}

bool apply_window_icon(SDL_Window* window) {
    IconPixels icon;
    if (!decode_icon_png(window_icon_png, window_icon_png_size, icon)) {
        return false;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32,
                                                              icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        return false;
    }
    SDL_SetWindowIcon(window, surface); // SDL keeps its own copy
    SDL_FreeSurface(surface);
    return true;
}

vesk::WindowHandle create_main_window(vesk::GfxCallbacks::GfxData) {
    // The Vulkan renderer makes its surface from this window.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_VULKAN | SDL_WINDOW_ALLOW_HIGHDPI;
    SDL_Window* window = SDL_CreateWindow(program_name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, flags);
    if (!window) {
        exit_error("Failed to create window: %s", SDL_GetError());
    }
    g_main_window = window;
    SDL_SetWindowMinimumSize(window, min_window_width, min_window_height);
    apply_window_icon(window); // a window without its icon still works
    watch_window_display(window);

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) {
        exit_error("Failed to get window info: %s", SDL_GetError());
    }
    // The renderer reaches the native window through SDL.
    vesk::WindowHandle handle;
    handle.window = window;
    handle.thread_id = static_cast<uint32_t>(syscall(SYS_gettid));
    return handle;
}

void per_frame_update(vesk::GfxCallbacks::GfxData) {
    // Window changes the renderer asked for from its own threads.
    Ilvo::ApplicationWindow::runOwnerThreadRequests();
    veskinput::poll_sdl_events();

    int width = 0, height = 0;
    if (g_main_window) {
        SDL_GetWindowSize(g_main_window, &width, &height);
    }
    set_aspect_scale(compute_aspect_scale(nuvoline::renderer::current_graphics_config().ar_option, width, height));

    Ilvo::PostFilters::setCrtMode(static_cast<int32_t>(
        crt_mode_for(screen_filter_menus_only(), loaded_module(), screen_filter_mode())));
    set_filter_flags(texture_filter_sharp(), hud_filter_sharp());
    Ilvo::PostFilters::setGlowLevel(static_cast<int32_t>(bloom_level()));
}

SDL_Window* main_window() { return g_main_window; }

} // namespace vd
