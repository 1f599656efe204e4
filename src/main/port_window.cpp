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
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "hooks.h"
#include "nuvoline/renderer.h"
#include "port_display_flags.h"
#include "port_errors.h"
#include "port_icon.h"
#include "port_options.h"
#include "core/ilvo_application_window.h"
#include "core/ilvo_file_dialog.h"
#include "render/ilvo_post_filters.h"
#include "veskinput/events.h"
#include "vesk/startup.h"
#include "vesk/window_system.h"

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

using LockDisplay = void (*)(void*);
using UnlockDisplay = void (*)(void*);
using IOErrorHandler = int (*)(void*);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
using ProtocolErrorHandler = int (*)(Display*, XErrorEvent*);
using SetProtocolErrorHandler = ProtocolErrorHandler (*)(ProtocolErrorHandler);
LockDisplay x_lock_display = nullptr;
UnlockDisplay x_unlock_display = nullptr;
SetIOErrorHandler x_set_io_error_handler = nullptr;
SetProtocolErrorHandler x_set_protocol_error_handler = nullptr;
using DefaultRootWindowOf = unsigned long (*)(void*);
using SelectInput = int (*)(void*, unsigned long, long);
DefaultRootWindowOf x_default_root_window = nullptr;
SelectInput x_select_input = nullptr;
// The process the handlers were put in place for; a child inherits them.
std::atomic<pid_t> handling_process{0};
// SDL's display and the main window on it, once the window is there.
std::atomic<Display*> window_display{nullptr};
std::atomic<unsigned long> window_id{0};
// The handler a toolkit put in place over ours for a display of its own (the
// file chooser's): its errors, and its error traps, stay its own.
std::atomic<ProtocolErrorHandler> toolkit_protocol_handler{nullptr};
std::atomic<bool> window_loss_met{false};
// The window display's connection as its other library sees it, and that
// library's check of it: the swap chain sends through it, and meets a lost
// server first.
using ConnectionHasError = int (*)(void*);
std::atomic<void*> window_connection{nullptr};
std::atomic<ConnectionHasError> connection_has_error{nullptr};
std::atomic<bool> loss_told{false};

constexpr char display_lost_text[] = "The connection to the display was lost; ending.\n";
constexpr char window_destroyed_text[] = "The window was destroyed from outside; ending.\n";

void write_stderr(const char* text, size_t size) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, size);
}

// Asks for the ordinary end. Should a thread stay stuck on a dead window or
// connection, the stop would never end.
void request_end_after_x_failure() {
    static std::atomic<bool> asked{false};
    if (asked.exchange(true)) {
        return;
    }
    vesk::request_exit_with_status(1);
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(20));
        std::fprintf(stderr, "[WARN] The stop did not finish; ending now\n");
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(1);
    }).detach();
}

void note_room_of(void* display) {
    x_lock_display(display);
    note_display_room(display);
    x_unlock_display(display);
}

// From here on no call into SDL's video is begun (WindowSystemCall refuses it).
void note_display_lost() {
    vesk::note_window_system_lost();
    if (!loss_told.exchange(true)) {
        write_stderr(display_lost_text, sizeof display_lost_text - 1);
    }
}

// The window's connection found lost before a request was made on it: the
// swap chain's sends met the lost server first. Any thread, at every call
// into SDL's video, so no lock and no request.
bool window_connection_lost() {
    void* connection = window_connection.load();
    const ConnectionHasError has_error = connection_has_error.load();
    if (connection == nullptr || has_error == nullptr || has_error(connection) == 0) {
        return false;
    }
    note_display_lost();
    request_end_after_x_failure();
    return true;
}

// Xlib's default ends the process with exit() here, running static
// destructors under the threads still drawing; returning would send the
// thread back into the call that met the loss, which Xlib (and SDL or the
// toolkit above it) goes on with as if the lost display had answered, each
// empty answer read as one. So this never returns. Runs with Xlib's lock on
// the display held, on whichever thread met the loss; the lock stays with
// that thread, so that any other thread that makes a request on the display
// from then on waits there, to the end, instead of reading what it cannot get.
int on_display_lost(void* display) {
    if (getpid() != handling_process.load()) {
        // A child of the program's, with the program's memory and handlers
        // (SDL shows its message boxes from one): its box goes with the
        // display. The program tells the loss and ends; not the child.
        _exit(1);
    }
    // The file chooser's thread, on its toolkit's display: the UI waiting
    // for the chooser goes on as after a cancel, and the main loop ends.
    if (Ilvo::FileDialog::onDialogThread()) {
        note_display_lost();
        request_end_after_x_failure();
        Ilvo::FileDialog::leaveDialogThread();
    }
    if (display != nullptr) {
        give_lost_display_scratch_room(display);
    }
    note_display_lost();
    // The main loop's thread ends the program from here; another thread
    // stays here while the main loop (or the runtime in its stead) does.
    vesk::end_runtime_now(1);
}

// Errors about what is not the program's window (a drag source or a
// selection requestor that went away, another program's window) are no reason
// to end: each resource is noted once, the program goes on.
void note_other_x_error(const XErrorEvent& error) {
    static std::mutex noted_mutex;
    static unsigned long noted[16] = {};
    static size_t next_note = 0;
    {
        std::lock_guard lock(noted_mutex);
        if (std::find(std::begin(noted), std::end(noted), error.resourceid) != std::end(noted)) {
            return;
        }
        noted[next_note] = error.resourceid;
        next_note = (next_note + 1) % std::size(noted);
    }
    char text[200];
    const int size = std::snprintf(text, sizeof text,
                                   "X error %u on request %u.%u (resource 0x%lx), not about the program's window; "
                                   "going on.\n",
                                   unsigned(error.error_code), unsigned(error.request_code),
                                   unsigned(error.minor_code), static_cast<unsigned long>(error.resourceid));
    write_stderr(text, size > 0 ? std::min(size_t(size), sizeof text - 1) : 0);
}

void end_for_destroyed_window() {
    if (window_loss_met.exchange(true)) {
        return; // the errors that follow on the dead window
    }
    write_stderr(window_destroyed_text, sizeof window_destroyed_text - 1);
    request_end_after_x_failure();
}

// Xlib's default prints the error and calls exit(), as above. Only the
// program's own window gone ends the program, in order; the loss of the
// connection goes through on_display_lost. Runs with Xlib's state taken: no X
// calls here.
int on_protocol_error(Display* display, XErrorEvent* error) {
    const ProtocolErrorHandler toolkit = toolkit_protocol_handler.load();
    if (toolkit != nullptr && display != window_display.load()) {
        return toolkit(display, error);
    }
    const unsigned long window = window_id.load();
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && window != 0 &&
        error->resourceid == window && display == window_display.load()) {
        end_for_destroyed_window();
    } else {
        note_other_x_error(*error);
    }
    return 0;
}

// Puts the program's X error handlers back in place; a handler that another
// part of the process installed since keeps its own display's errors.
void claim_x_error_handlers(void* toolkit_display) {
    if (toolkit_display != nullptr && x_lock_display != nullptr && x_unlock_display != nullptr) {
        note_room_of(toolkit_display);
    }
    if (x_set_protocol_error_handler != nullptr) {
        const ProtocolErrorHandler previous = x_set_protocol_error_handler(on_protocol_error);
        if (previous != on_protocol_error) {
            toolkit_protocol_handler.store(previous);
        }
    }
    if (x_set_io_error_handler != nullptr) {
        x_set_io_error_handler(on_display_lost);
    }
}

// The window system's own notice that the window was destroyed. The errors
// that follow it reach on_protocol_error only while the handler in place is
// this program's: Xlib keeps one for the whole process, and the file chooser's
// toolkit puts its own there around each of its error traps, which drops the
// errors of displays it did not open. Main thread, as SDL reads its events.
SDL_EventFilter filter_before_watch = nullptr;
void* filter_before_watch_data = nullptr;

int watch_destroy_notice(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT) {
        return filter_before_watch != nullptr ? filter_before_watch(filter_before_watch_data, event) : 1;
    }
    const SDL_SysWMmsg* message = event->syswm.msg;
    const unsigned long window = window_id.load();
    if (message != nullptr && message->subsystem == SDL_SYSWM_X11 && window != 0 &&
        message->msg.x11.event.type == DestroyNotify && message->msg.x11.event.xdestroywindow.window == window) {
        end_for_destroyed_window();
    }
    return 0; // nothing else reads the window system's events
}

// Put in place once: a new filter drops every event SDL holds. Until a window
// is watched it passes everything on.
void install_window_event_filter() {
    SDL_EventFilter current = nullptr;
    void* current_data = nullptr;
    if (SDL_GetEventFilter(&current, &current_data) == SDL_TRUE && current == watch_destroy_notice) {
        return;
    }
    filter_before_watch = current;
    filter_before_watch_data = current_data;
    SDL_SetEventFilter(watch_destroy_notice, nullptr);
}

// The connection's other library is loaded with the swap chain's (and with
// SDL's own Vulkan support); without it the loss is met in Xlib only.
void watch_window_connection(void* display) {
    void* x11_xcb = dlopen("libX11-xcb.so.1", RTLD_LAZY);
    void* xcb = dlopen("libxcb.so.1", RTLD_LAZY);
    if (x11_xcb == nullptr || xcb == nullptr) {
        return;
    }
    // Neither library is closed: the check uses them to the end.
    using ConnectionOf = void* (*)(void*);
    const auto connection_of = reinterpret_cast<ConnectionOf>(dlsym(x11_xcb, "XGetXCBConnection"));
    const auto has_error = reinterpret_cast<ConnectionHasError>(dlsym(xcb, "xcb_connection_has_error"));
    if (connection_of == nullptr || has_error == nullptr) {
        return;
    }
    connection_has_error.store(has_error);
    window_connection.store(connection_of(display));
    vesk::set_window_system_check(window_connection_lost);
}

} // namespace

bool install_display_loss_handler() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
        return false;
    }
    // SDL opened the X library itself; the handlers are the library's, for every display.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (x11 == nullptr) {
        return false;
    }
    x_set_io_error_handler = reinterpret_cast<SetIOErrorHandler>(dlsym(x11, "XSetIOErrorHandler"));
    x_set_protocol_error_handler = reinterpret_cast<SetProtocolErrorHandler>(dlsym(x11, "XSetErrorHandler"));
    x_lock_display = reinterpret_cast<LockDisplay>(dlsym(x11, "XLockDisplay"));
    x_unlock_display = reinterpret_cast<UnlockDisplay>(dlsym(x11, "XUnlockDisplay"));
    x_default_root_window = reinterpret_cast<DefaultRootWindowOf>(dlsym(x11, "XDefaultRootWindow"));
    x_select_input = reinterpret_cast<SelectInput>(dlsym(x11, "XSelectInput"));
    // SDL's own handler, replaced here, only hands the error on to Xlib's
    // default after restoring changed display modes, which the program never
    // changes (its full screen is the desktop's).
    if (x_set_protocol_error_handler != nullptr) {
        x_set_protocol_error_handler(on_protocol_error);
    }
    handling_process.store(getpid());
    if (x_set_io_error_handler != nullptr) {
        x_set_io_error_handler(on_display_lost);
    }
    // The file chooser's toolkit installs handlers of its own when it starts.
    Ilvo::FileDialog::afterToolkitStart.store(claim_x_error_handlers);
    dlclose(x11); // still loaded: SDL holds it
    return x_set_io_error_handler != nullptr && x_set_protocol_error_handler != nullptr;
}

bool watch_window_display(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr) {
        return false;
    }
    window_display.store(info.info.x11.display);
    window_id.store(info.info.x11.window);
    // SDL asks for every property change on the root window (only to tell a
    // new colour profile, which the program never reads) and names each
    // changed property with a round trip whose empty answer, once the
    // display is lost, it reads as a name: a logout, while other programs
    // (the file chooser's toolkit among them) change the root's properties,
    // crashed the program there. Those events are not asked for.
    if (x_select_input != nullptr && x_default_root_window != nullptr) {
        void* display = info.info.x11.display;
        x_select_input(display, x_default_root_window(display), 0);
    }
    install_window_event_filter();
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    if (x_lock_display == nullptr || x_unlock_display == nullptr) {
        return false;
    }
    note_room_of(info.info.x11.display);
    watch_window_connection(info.info.x11.display);
    return true;
}

void set_sdl_hints() {
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
}

namespace {

// SDL's stand-ins for a screen: when it falls back on one that nobody asked
// for, neither display the environment names could be opened, and the
// window's later failure (no Vulkan there) would only hide that.
bool on_unasked_screenless_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) {
        return false;
    }
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked == nullptr || std::strstr(asked, driver) == nullptr;
}

std::string named_display(const char* variable, const char* kind) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') {
        return {};
    }
    return std::string("the ") + kind + " display \"" + value + "\" (" + variable + ")";
}

// That no display could be opened, and which ones the environment names.
std::string no_display_text() {
    const std::string x = named_display("DISPLAY", "X");
    const std::string wayland = named_display("WAYLAND_DISPLAY", "Wayland");
    std::string text = "No display could be opened: ";
    if (x.empty() && wayland.empty()) {
        return text + "neither DISPLAY nor WAYLAND_DISPLAY is set, so there is no X or Wayland display to show the "
                      "window on.";
    }
    if (!x.empty() && !wayland.empty()) {
        return text + "neither " + x + " nor " + wayland + " could be opened.";
    }
    return text + (x.empty() ? wayland : x) + " could not be opened.";
}

} // namespace

std::string window_problem() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return std::string("Failed to initialize SDL2: ") + SDL_GetError();
    }
    if (on_unasked_screenless_driver()) {
        return no_display_text();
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
    // Setting SDL's event filter drops every pending event, and the game
    // controllers' subsystem queues the arrival of each controller present
    // as it starts: the filter the window needs goes in before.
    install_window_event_filter();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER) != 0) {
        exit_error("Failed to initialize SDL2: %s", SDL_GetError());
    }
    install_display_loss_handler();
    // A chooser left open at a quit would hold the stop until someone closed it.
    Ilvo::FileDialog::cancelWanted.store(+[] { return vesk::exit_requested_now(); });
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
    // After the display's loss its events, cursor and window calls go
    // nowhere but into Xlib's refusal; the stop asked for runs without them.
    if (const vesk::WindowSystemCall call; call) {
        // Window changes the renderer asked for from its own threads.
        Ilvo::ApplicationWindow::runOwnerThreadRequests();
        veskinput::poll_sdl_events();
    }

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
