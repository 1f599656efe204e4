// Preloaded into the program by the smoke checks of a logout: a logout that
// lands at one exact point, in a request SDL makes on the program's display.
// The connection is shut down just before the request goes out, so that it
// meets the lost display (a request for an answer gets an empty one); with
// SMOKE_CUT_SERVER holding the X server's process id, the server is told to
// end at the same moment (the file chooser's toolkit loses its display too),
// as a logout ends it. Nothing happens until the file SMOKE_CUT_ARMED names
// exists; once the cut is made, that name with ".cut" added is made too, so
// the check can tell that the cut came where it was meant to.
//
// SMOKE_CUT_AT says where:
//   modifier_map (or unset)  the first focus change SDL reads (the focus
//                            coming to one of its windows), then the modifier
//                            map SDL asks for after it, as it does to bring
//                            its keyboard state up to date
//   cursor                   the next cursor SDL puts on a window (the UI's
//                            cursor changing as the pointer crosses it)
//
// Only SDL's own calls count: the file chooser's toolkit makes such requests
// too. The library links no X library: it reaches the program's.

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> focus_came{false};
std::atomic<bool> cut{false};

bool called_from_sdl(void* return_address) {
    Dl_info info;
    return dladdr(return_address, &info) != 0 && info.dli_fname != nullptr &&
           std::strstr(info.dli_fname, "libSDL2") != nullptr;
}

const char* armed_file() { return std::getenv("SMOKE_CUT_ARMED"); }

bool armed() {
    const char* file = armed_file();
    return file != nullptr && access(file, F_OK) == 0;
}

bool cut_at(const char* point) {
    const char* at = std::getenv("SMOKE_CUT_AT");
    return std::strcmp(at != nullptr && *at != '\0' ? at : "modifier_map", point) == 0;
}

void note_focus(const XEvent* event, void* return_address) {
    if (event->type == FocusIn && !focus_came.load() && called_from_sdl(return_address) && armed()) {
        focus_came.store(true);
    }
}

void cut_now(Display* display) {
    shutdown(ConnectionNumber(display), SHUT_RDWR);
    if (const char* server = std::getenv("SMOKE_CUT_SERVER"); server != nullptr && std::atoi(server) > 0) {
        kill(pid_t(std::atoi(server)), SIGTERM);
    }
    const std::string done = std::string(armed_file()) + ".cut";
    const int fd = open(done.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
    }
}

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

XModifierKeymap* XGetModifierMapping(Display* display) {
    static const auto next = real<XModifierKeymap* (*)(Display*)>("XGetModifierMapping");
    if (focus_came.load() && cut_at("modifier_map") && called_from_sdl(__builtin_return_address(0)) &&
        !cut.exchange(true)) {
        cut_now(display);
    }
    return next(display);
}

int XDefineCursor(Display* display, Window window, Cursor cursor) {
    static const auto next = real<int (*)(Display*, Window, Cursor)>("XDefineCursor");
    if (cut_at("cursor") && called_from_sdl(__builtin_return_address(0)) && armed() && !cut.exchange(true)) {
        cut_now(display);
    }
    return next(display, window, cursor);
}

// SDL reads its events with these.
Bool XCheckIfEvent(Display* display, XEvent* event, Bool (*predicate)(Display*, XEvent*, XPointer), XPointer arg) {
    static const auto next =
        real<Bool (*)(Display*, XEvent*, Bool (*)(Display*, XEvent*, XPointer), XPointer)>("XCheckIfEvent");
    const Bool found = next(display, event, predicate, arg);
    if (found) {
        note_focus(event, __builtin_return_address(0));
    }
    return found;
}

int XNextEvent(Display* display, XEvent* event) {
    static const auto next = real<int (*)(Display*, XEvent*)>("XNextEvent");
    const int result = next(display, event);
    note_focus(event, __builtin_return_address(0));
    return result;
}

} // extern "C"
