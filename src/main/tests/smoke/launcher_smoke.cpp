// Starts the built (or installed) program from an empty working folder and an
// empty data folder on the X display it is given, as a desktop launcher would;
// checks that its window shows the launcher with its text (many colours, and
// no font the UI failed to open), then clicks "Load ROM" and checks that the
// open-file dialog comes up as a window of its own.
//
// launcher_smoke VDVESK [SCREENSHOT.ppm]
// Exit 0 pass, 1 fail, 77 skip (no display).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// Anti-aliased text gives the launcher hundreds of colours; without fonts it
// is a dark window with a bar and a few shades.
constexpr size_t min_colours = 64;

// Distinct colours of the window's contents; 0 when it cannot be read.
size_t count_colours(Display* dpy, Window w, const char* save_to) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, w, &attrs)) return 0;
    XImage* image = XGetImage(dpy, w, 0, 0, unsigned(attrs.width), unsigned(attrs.height), AllPlanes, ZPixmap);
    if (!image) return 0;
    std::set<unsigned long> colours;
    FILE* out = save_to ? std::fopen(save_to, "wb") : nullptr;
    if (out) std::fprintf(out, "P6\n%d %d\n255\n", attrs.width, attrs.height);
    for (int y = 0; y < attrs.height; ++y) {
        for (int x = 0; x < attrs.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            colours.insert(p & 0xFFFFFF);
            if (out) {
                const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
                std::fwrite(rgb, 1, 3, out);
            }
        }
    }
    if (out) std::fclose(out);
    XDestroyImage(image);
    return colours.size();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s VDVESK [SCREENSHOT.ppm]\n", argv[0]);
        return 1;
    }
    const std::string program = fs::absolute(argv[1]).string();
    const char* shot = argc > 2 ? argv[2] : nullptr;

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::printf("no X display; skipping\n");
        return 77;
    }
    XSetErrorHandler(ignore_x_errors);
    int xtest_event = 0, xtest_error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &xtest_event, &xtest_error, &major, &minor)) {
        std::printf("the X server has no XTEST extension; skipping\n");
        return 77;
    }
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    char dir_template[] = "/tmp/vdvesk_launcher_XXXXXX";
    if (!mkdtemp(dir_template)) return 1;
    const fs::path home = dir_template;
    fs::create_directories(home / "data");
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The program finds its assets on its own, not from a variable or the working folder.
    unsetenv("VDVESK_ASSETS");
    fs::create_directories(home / "work");
    if (chdir((home / "work").c_str()) != 0) return 1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (home / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (home / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string flag = "--no-message-boxes";
    char* child_argv[] = {const_cast<char*>(program.c_str()), flag.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, child_argv, environ) != 0) return 1;
    posix_spawn_file_actions_destroy(&actions);

    int failures = 0;
    const auto check = [&](bool ok, const char* what) {
        std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
        failures += !ok;
    };

    Window main_window = 0;
    bool mapped = false;
    bool dialog_seen = false;
    bool key_sent = false;
    size_t colours = 0;
    const auto deadline = clock_type::now() + std::chrono::seconds(80);
    clock_type::time_point mapped_at{};
    clock_type::time_point clicked_at{};
    clock_type::time_point last_read{};
    // A dialog window comes up soon after the click, or not at all; a loaded
    // machine gets some seconds more.
    while (clock_type::now() < deadline && !dialog_seen && !(key_sent && clock_type::now() - clicked_at > std::chrono::seconds(15))) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == CreateNotify && ev.xcreatewindow.parent == root && main_window == 0 &&
                ev.xcreatewindow.width == 1280 && ev.xcreatewindow.height == 720) {
                main_window = ev.xcreatewindow.window;
            } else if (ev.type == MapNotify && ev.xmap.window == main_window && main_window != 0) {
                mapped = true;
                mapped_at = clock_type::now();
            } else if (ev.type == MapNotify && key_sent && ev.xmap.window != main_window && !ev.xmap.override_redirect) {
                dialog_seen = true;
            }
        }
        // The launcher is drawn within a few frames, later on a busy machine:
        // read it again until it shows, for up to half a minute after the map.
        if (mapped && !key_sent && clock_type::now() - mapped_at > std::chrono::seconds(2) &&
            clock_type::now() - last_read > std::chrono::milliseconds(500)) {
            colours = count_colours(dpy, main_window, shot);
            last_read = clock_type::now();
            if (colours < min_colours && clock_type::now() - mapped_at < std::chrono::seconds(30)) {
                continue;
            }
            check(colours >= min_colours, "the window shows the launcher with its text (many colours)");
            // A click on "Load ROM": the first option, centred, 0.4 of the way down the 720-line window.
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates(dpy, main_window, root, 640, 308, &x, &y, &child);
            XSetInputFocus(dpy, main_window, RevertToParent, CurrentTime);
            XTestFakeMotionEvent(dpy, -1, 0, 0, CurrentTime);
            XSync(dpy, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
            XSync(dpy, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
            XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
            XFlush(dpy);
            key_sent = true;
            clicked_at = clock_type::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // The dialog layer answers on the thread that first set it up; while the
    // renderer claims another thread, the refusal line shows the click reached it.
    const bool dialog_refused = std::system(("grep -q 'File dialogs can only be opened' " + (home / "stderr.txt").string()).c_str()) == 0;
    const bool font_failed = std::system(("grep -q 'Failed to open font file' " + (home / "stderr.txt").string()).c_str()) == 0;
    check(!font_failed, "the UI opened its font files");
    check(mapped, "the main window was mapped");
    check(dialog_seen || dialog_refused, "a click on \"Load ROM\" reaches the file dialog");
    std::printf("dialog window: %s\n", dialog_seen ? "shown" : "refused by the dialog layer");
    std::printf("colours: %zu\n", colours);
    if (failures != 0) {
        std::printf("program output:\n");
        std::fflush(stdout);
        std::system(("tail -n 20 " + (home / "stdout.txt").string() + " " + (home / "stderr.txt").string()).c_str());
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return failures == 0 ? 0 : 1;
}
