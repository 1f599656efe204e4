// Starts an X server of its own and the built program on it, waits until the
// program's window shows presented frames, then kills the X server as a
// crashed or disconnected display would go. The program must end by itself,
// with a status and not a signal, leave no crash log and say why it ended.
//
// display_loss_smoke VDVESK
// Exit 0 pass, 1 fail, 77 skip (no Xvfb).

#include <X11/Xlib.h>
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
#include <thread>
#include <vector>

#include "../x_server.h"
#include "pad_at_start.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// Hang guards, not speed goals: a loaded machine is slow to start.
constexpr auto start_limit = std::chrono::seconds(120);
constexpr auto end_limit = std::chrono::seconds(40);
constexpr int frames_before_loss = 20;

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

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

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s VDVESK\n", argv[0]);
        return 1;
    }
    if (!vdtest::have_xvfb()) {
        std::printf("Xvfb not found; skipping\n");
        return 77;
    }
    const std::string program = fs::absolute(argv[1]).string();
    std::string display_name;
    const pid_t server = vdtest::start_x_server(display_name, "1920x1080x24");
    if (server < 0) {
        std::printf("Xvfb did not start; skipping\n");
        return 77;
    }
    Display* dpy = XOpenDisplay(display_name.c_str());
    if (!dpy) {
        kill(server, SIGKILL);
        vesk_test::reap_within(server, nullptr, 5000);
        std::printf("cannot open %s; skipping\n", display_name.c_str());
        return 77;
    }
    XSetErrorHandler(ignore_x_errors);
    int damage_event = 0, damage_error = 0;
    const bool have_damage = XDamageQueryExtension(dpy, &damage_event, &damage_error);
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    std::string dir_template = (std::filesystem::temp_directory_path() / "vdvesk_display_loss_XXXXXX").string();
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
    setenv("DISPLAY", display_name.c_str(), 1);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);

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
    bool mapped = false;
    Damage damage = 0;
    int frames = 0;
    int status = 0;
    bool ended_early = false;
    const auto start_deadline = clock_type::now() + start_limit;
    while (clock_type::now() < start_deadline && (!mapped || (have_damage && frames < frames_before_loss))) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == CreateNotify && ev.xcreatewindow.parent == root && ev.xcreatewindow.width == 1280 &&
                ev.xcreatewindow.height == 720) {
                main_window = ev.xcreatewindow.window;
            } else if (ev.type == MapNotify && main_window != 0 && ev.xmap.window == main_window) {
                mapped = true;
                if (have_damage) {
                    damage = XDamageCreate(dpy, main_window, XDamageReportNonEmpty);
                }
            } else if (have_damage && damage != 0 && ev.type == damage_event + XDamageNotify) {
                ++frames;
                XDamageSubtract(dpy, damage, None, None);
            }
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended_early = true;
            break;
        }
        pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&pfd, 1, 20);
    }
    const bool drawing = mapped && (!have_damage || frames >= frames_before_loss);
    // Our own connection goes first: it would lose the server too.
    XCloseDisplay(dpy);
    kill(server, SIGKILL);
    vesk_test::reap_within(server, nullptr, 5000);

    bool ended = ended_early;
    const auto end_deadline = clock_type::now() + end_limit;
    while (!ended && clock_type::now() < end_deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        vesk_test::reap_within(pid, &status, 5000);
    }

    const std::string out = read_file(home / "stdout.txt");
    const std::string err = read_file(home / "stderr.txt");
    check(!ended_early, "the program was running when the display went");
    check(drawing, "the window was mapped and showed frames");
    check(ended, "the program ended by itself after the display went");
    check(ended && WIFEXITED(status), "it ended with a status, not a signal");
    check(ended && WIFEXITED(status) && WEXITSTATUS(status) == 1, "the status is 1");
    check(!fs::exists(work / "crash_log.txt") && !fs::exists(data / "vdvesk" / "crash_log.txt"), "no crash log");
    check(err.find("The connection to the display was lost; ending.") != std::string::npos,
          "it said the display was lost");
    check(err.find("The stop did not finish") == std::string::npos, "the stop finished in order");
    check(fs::exists(data / "vdvesk" / "graphics.json"), "the settings are where they were");
    if (failures != 0 || std::getenv("DISPLAY_LOSS_VERBOSE") != nullptr) {
        if (ended && WIFSIGNALED(status)) {
            std::printf("ended by signal %d\n", WTERMSIG(status));
        }
        std::printf("--- stdout ---\n%s--- stderr ---\n%s", out.c_str(), err.c_str());
    }
    std::error_code ec;
    fs::remove_all(home, ec);
    return failures == 0 ? 0 : 1;
}
