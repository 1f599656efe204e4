// Starts the built program as a new user would (empty data folder, no
// portable.txt) on the X display it is given, watches its main window come up
// and receive presented frames, closes it as a user closes it and checks that
// the program then ends with status 0.
//
// vdvesk_smoke VDVESK quit
// Exit 0 pass, 1 fail, 77 skip (no display).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../../../rhi/tests/helper_process.h"
#include "pad_at_start.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* window_title = "Vandrel: Oskarune Veskiled";
// Hang guards, not speed goals: a loaded machine is slow to start and to end.
constexpr auto start_limit = std::chrono::seconds(120);
constexpr auto end_limit = std::chrono::seconds(60);
// Frames the window must have shown before it is closed: well past the first
// few, so presenting is known to go on.
constexpr int frames_before_close = 30;

int ignore_x_errors(Display*, XErrorEvent*) { return 0; } // windows of a dying client vanish

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int failures = 0;
void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    if (!ok) {
        ++failures;
    }
}

bool contains(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s VDVESK quit\n", argv[0]);
        return 1;
    }
    const std::string program = fs::absolute(argv[1]).string();
    if (std::string(argv[2]) != "quit") {
        std::fprintf(stderr, "unknown expectation %s\n", argv[2]);
        return 1;
    }

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::printf("no X display; skipping\n");
        return 77;
    }
    XSetErrorHandler(ignore_x_errors);
    int damage_event = 0, damage_error = 0;
    if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
        std::printf("the X server has no DAMAGE extension; skipping\n");
        return 77;
    }
    const Window root = DefaultRootWindow(dpy);
    // Selected before the program starts, so no window of it can be missed.
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);
    const Atom wm_protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom wm_delete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);

    // A fresh user: empty data folder, started from an empty folder.
    std::string dir_template = (std::filesystem::temp_directory_path() / "vdvesk_smoke_XXXXXX").string();
    if (!mkdtemp(dir_template.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path home = dir_template;
    const fs::path data = home / "data";
    const fs::path work = home / "work";
    fs::create_directories(data);
    fs::create_directories(work);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core); // a crash must not leave a core file behind

    if (chdir(work.c_str()) != 0) {
        std::perror("chdir");
        return 1;
    }
    // Started with a game controller plugged in, as many a user's is.
    std::vector<std::string> environment = smoke::environment_with_pad();
    std::vector<char*> env = smoke::environment_pointers(environment);
    const pid_t pid = vesk_test::spawn_helper({program, "--no-message-boxes"},
                                              {(home / "stdout.txt").string(), (home / "stderr.txt").string()}, env.data());
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }

    Window main_window = 0;
    bool window_mapped = false;
    bool title_seen = false;
    bool title_checked = false;
    bool quit_sent = false;
    bool running_at_close = false;
    Damage damage = 0;
    int frames = 0;
    int status = 0;
    bool ended = false;
    const auto started = std::chrono::steady_clock::now();
    auto deadline = started + start_limit;
    auto closed = started;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == CreateNotify && ev.xcreatewindow.parent == root && ev.xcreatewindow.width == 1280 &&
                ev.xcreatewindow.height == 720) {
                main_window = ev.xcreatewindow.window;
            } else if (ev.type == MapNotify && main_window != 0 && ev.xmap.window == main_window) {
                window_mapped = true;
                // The title is set before the window is mapped; the window
                // may already be gone when the program ends quickly.
                char* name = nullptr;
                if (XFetchName(dpy, main_window, &name) && name) {
                    title_checked = true;
                    title_seen = std::strcmp(name, window_title) == 0;
                    XFree(name);
                }
                // Every presented frame changes the window's contents.
                damage = XDamageCreate(dpy, main_window, XDamageReportNonEmpty);
            } else if (damage != 0 && ev.type == damage_event + XDamageNotify) {
                ++frames;
                XDamageSubtract(dpy, damage, None, None);
            }
        }
        if (window_mapped && frames >= frames_before_close && !quit_sent) {
            const pid_t reaped = waitpid(pid, &status, WNOHANG);
            running_at_close = reaped == 0;
            if (reaped == pid) {
                ended = true;
                break;
            }
            XEvent close{};
            close.xclient.type = ClientMessage;
            close.xclient.window = main_window;
            close.xclient.message_type = wm_protocols;
            close.xclient.format = 32;
            close.xclient.data.l[0] = static_cast<long>(wm_delete);
            close.xclient.data.l[1] = CurrentTime;
            XSendEvent(dpy, main_window, False, NoEventMask, &close);
            XFlush(dpy);
            quit_sent = true;
            closed = std::chrono::steady_clock::now();
            deadline = closed + end_limit;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&pfd, 1, 20);
    }
    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    const auto now = std::chrono::steady_clock::now();
    std::printf("closed after %.1f s; %s %.1f s after\n", seconds(closed - started), ended ? "ended" : "still running",
                seconds(now - closed));
    if (!ended) {
        kill(pid, SIGKILL);
        vesk_test::reap_within(pid, &status, 5000);
    }
    // Events that arrived while the program ended.
    XSync(dpy, False);
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == CreateNotify && ev.xcreatewindow.parent == root && ev.xcreatewindow.width == 1280 &&
            ev.xcreatewindow.height == 720) {
            main_window = ev.xcreatewindow.window;
        } else if (ev.type == MapNotify && main_window != 0 && ev.xmap.window == main_window) {
            window_mapped = true;
        }
    }

    const std::string out = read_file(home / "stdout.txt");
    const std::string err = read_file(home / "stderr.txt");

    check(ended, "the program ended within the time limits");
    check(window_mapped, "a 1280x720 main window was mapped");
    if (title_checked) {
        check(title_seen, "the window is titled \"Vandrel: Oskarune Veskiled\"");
    }
    check(fs::is_directory(data / "vdvesk" / "mods") && fs::is_directory(data / "vdvesk" / "mod_config"),
          "the data folder holds \"mods\" and \"mod_config\"");
    check(fs::exists(data / "vdvesk" / "graphics.json"), "the settings were written with their defaults");
    check(!fs::exists(work / "crash_log.txt") && !fs::exists(data / "vdvesk" / "crash_log.txt"), "no crash log");
    check(frames >= frames_before_close, "the window showed presented frames");
    std::printf("frames seen before the close: %d\n", frames);
    check(running_at_close, "the program was still running when its window was closed");
    check(contains(out, "Device Name: "), "the renderer named its device");
    check(contains(out, "Controller added: "), "the controller plugged in before the start was opened");
    check(!contains(err, "Unable to") && !contains(err, "UNHANDLED EXCEPTION"), "no set-up error or exception");
    check(quit_sent, "a quit request was sent to the window");
    check(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0, "the program ended with status 0");

    if (failures != 0) {
        std::printf("--- stdout ---\n%s--- stderr ---\n%s", out.c_str(), err.c_str());
    }
    XCloseDisplay(dpy);
    std::error_code ec;
    fs::remove_all(home, ec);
    return failures == 0 ? 0 : 1;
}
