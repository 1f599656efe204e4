// Preloaded into the program by the session end smoke check: a logout that
// lands at one exact point. Once the file SMOKE_CUT_ARMED names exists, the
// first focus change SDL reads (the focus coming to one of its windows) arms
// it; the next time SDL asks for the modifier map, as it does to bring its
// keyboard state up to date after such a change, the connection is shut down
// just before the request goes out, so that the request meets the lost
// display and its answer is empty. With SMOKE_CUT_SERVER holding the X
// server's process id, the server is told to end at the same moment (the
// file chooser's toolkit loses its display too), as a logout ends it. Then
// the file SMOKE_CUT_ARMED names with ".cut" added is made, so the check can
// tell that the cut came where it was meant to.
//
// Only SDL's own calls count: the file chooser's toolkit asks for the
// modifier map too. The library links no X library: it reaches the
// program's.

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
    if (focus_came.load() && called_from_sdl(__builtin_return_address(0)) && !cut.exchange(true)) {
        cut_now(display);
    }
    return next(display);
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
