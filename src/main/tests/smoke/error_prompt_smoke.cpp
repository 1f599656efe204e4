// Starts the built program from an empty data folder on the X display it is
// given, with no dialog program on the PATH (SDL's message boxes need one),
// as a user's desktop without one starts it: "Load ROM", a text file picked
// in the chooser, and the refusal must be shown in the program's own window.
// OK closes the message; closing the window ends the program.
//
// error_prompt_smoke VDVESK [SCREENSHOT_PREFIX]
// Exit 0 pass, 1 fail, 77 skip (no display, no XTEST, no file chooser).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

int failures = 0;
void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    failures += !ok;
}

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }
void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Shot {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

Shot capture(Display* dpy, Window win) {
    Shot s;
    XWindowAttributes attrs;
    if (win == 0 || !XGetWindowAttributes(dpy, win, &attrs)) return s;
    XImage* image = XGetImage(dpy, win, 0, 0, unsigned(attrs.width), unsigned(attrs.height), AllPlanes, ZPixmap);
    if (!image) return s;
    s.w = attrs.width;
    s.h = attrs.height;
    s.rgb.reserve(size_t(s.w) * size_t(s.h) * 3);
    for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            s.rgb.push_back(uint8_t(p >> 16));
            s.rgb.push_back(uint8_t(p >> 8));
            s.rgb.push_back(uint8_t(p));
        }
    }
    XDestroyImage(image);
    return s;
}

void save_ppm(const Shot& s, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << s.w << " " << s.h << "\n255\n";
    out.write(reinterpret_cast<const char*>(s.rgb.data()), std::streamsize(s.rgb.size()));
}

// Share of pixels that differ clearly.
double difference(const Shot& a, const Shot& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 1.0;
    size_t changed = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
        const int d = std::abs(a.rgb[i] - b.rgb[i]) + std::abs(a.rgb[i + 1] - b.rgb[i + 1]) + std::abs(a.rgb[i + 2] - b.rgb[i + 2]);
        changed += d > 24;
    }
    return double(changed) / double(a.rgb.size() / 3);
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Driver {
    Display* dpy = nullptr;
    Window root = 0;
    Window win = 0;        // the program's window
    Window chooser = 0;    // the open-file dialog
    std::vector<Window> others;  // any other top-level window mapped (a native box)
    bool mapped = false;
    pid_t pid = 0;
    std::string shot_prefix;

    void pump() {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == CreateNotify && ev.xcreatewindow.parent == root && win == 0 && ev.xcreatewindow.width == 1280 &&
                ev.xcreatewindow.height == 720) {
                win = ev.xcreatewindow.window;
            } else if (ev.type == MapNotify && ev.xmap.window == win && win != 0) {
                mapped = true;
            } else if (ev.type == MapNotify && win != 0 && ev.xmap.window != win && !ev.xmap.override_redirect) {
                char* name = nullptr;
                XFetchName(dpy, ev.xmap.window, &name);
                if (name && std::string(name) == "Open File" && chooser == 0) {
                    chooser = ev.xmap.window;
                } else {
                    others.push_back(ev.xmap.window);
                }
                if (name) XFree(name);
            }
        }
    }
    bool wait_for(const std::function<bool()>& done, int seconds) {
        const auto deadline = clock_type::now() + std::chrono::seconds(seconds);
        while (clock_type::now() < deadline) {
            pump();
            if (done()) return true;
            sleep_ms(50);
        }
        pump();
        return done();
    }
    bool alive() {
        int status = 0;
        return pid != 0 && waitpid(pid, &status, WNOHANG) == 0;
    }
    // Waits for the picture to settle (two reads a moment apart nearly equal).
    Shot settled(const char* name, int seconds = 20) {
        Shot last = capture(dpy, win);
        const auto deadline = clock_type::now() + std::chrono::seconds(seconds);
        while (clock_type::now() < deadline) {
            sleep_ms(400);
            pump();
            Shot now = capture(dpy, win);
            if (difference(now, last) < 0.002) break;
            last = now;
        }
        Shot s = capture(dpy, win);
        if (!shot_prefix.empty()) save_ppm(s, shot_prefix + name + ".ppm");
        return s;
    }
    void click(int x, int y) {
        XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, win, root, x > 150 ? x - 150 : x + 150, y, &rx, &ry, &child);
        XTestFakeMotionEvent(dpy, -1, rx, ry, CurrentTime);
        XSync(dpy, False);
        sleep_ms(250);
        XTranslateCoordinates(dpy, win, root, x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(dpy, -1, rx, ry, CurrentTime);
        XSync(dpy, False);
        sleep_ms(250);
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XSync(dpy, False);
    }
    // The pointer off the launcher's rows, so that no row is lit by it.
    void rest_pointer() {
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, win, root, 20, 700, &rx, &ry, &child);
        XTestFakeMotionEvent(dpy, -1, rx, ry, CurrentTime);
        XSync(dpy, False);
        sleep_ms(300);
    }
    void key(KeySym sym, bool shift = false, bool control = false) {
        const KeyCode shift_code = XKeysymToKeycode(dpy, XK_Shift_L);
        const KeyCode control_code = XKeysymToKeycode(dpy, XK_Control_L);
        const KeyCode code = XKeysymToKeycode(dpy, sym);
        if (control) XTestFakeKeyEvent(dpy, control_code, True, CurrentTime);
        if (shift) XTestFakeKeyEvent(dpy, shift_code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(dpy, shift_code, False, CurrentTime);
        if (control) XTestFakeKeyEvent(dpy, control_code, False, CurrentTime);
        XSync(dpy, False);
        sleep_ms(30);
    }
    // Letters, digits and the few marks a temporary path holds.
    void type(const std::string& text) {
        for (char c : text) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (std::isalnum(u)) {
                const char lower[2] = {char(std::tolower(u)), 0};
                key(XStringToKeysym(lower), std::isupper(u) != 0);
            } else if (c == '/') {
                key(XK_slash);
            } else if (c == '.') {
                key(XK_period);
            } else if (c == '_') {
                key(XK_minus, true);
            } else if (c == '-') {
                key(XK_minus);
            }
        }
    }
    void close_window() {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = win;
        close.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy, win, False, NoEventMask, &close);
        XFlush(dpy);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s VDVESK [SCREENSHOT_PREFIX]\n", argv[0]);
        return 1;
    }
    const std::string program = fs::absolute(argv[1]).string();
    Driver d;
    d.shot_prefix = argc > 2 ? argv[2] : "";
    d.dpy = XOpenDisplay(nullptr);
    if (!d.dpy) {
        std::printf("no X display; skipping\n");
        return 77;
    }
    XSetErrorHandler(ignore_x_errors);
    int ev = 0, er = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d.dpy, &ev, &er, &major, &minor)) {
        std::printf("the X server has no XTEST extension; skipping\n");
        return 77;
    }
    d.root = DefaultRootWindow(d.dpy);
    XSelectInput(d.dpy, d.root, SubstructureNotifyMask);
    XSync(d.dpy, False);

    char dir_template[] = "/tmp/vdvesk_prompt_XXXXXX";
    if (!mkdtemp(dir_template)) return 1;
    const fs::path home = dir_template;
    const fs::path data = home / "data";
    const fs::path no_programs = home / "bin";  // a PATH with no dialog program
    fs::create_directories(data);
    fs::create_directories(no_programs);
    fs::create_directories(home / "work");
    const fs::path not_a_rom = home / "notes.txt";
    std::ofstream(not_a_rom) << "Some notes, not a ROM.\n";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("PATH", no_programs.c_str(), 1);
    unsetenv("VDVESK_ASSETS");
    if (chdir((home / "work").c_str()) != 0) return 1;

    // No "--no-message-boxes": the user's error boxes are on.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (home / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (home / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* child_argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const bool spawned = posix_spawn(&d.pid, program.c_str(), &actions, nullptr, child_argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) return 1;

    int result = 0;
    check(d.wait_for([&] { return d.mapped; }, 60), "the main window was mapped");
    d.wait_for([&] {
        const Shot s = capture(d.dpy, d.win);
        return !s.rgb.empty() && difference(s, Shot{s.w, s.h, std::vector<uint8_t>(s.rgb.size(), 0)}) > 0.3;
    }, 40);
    sleep_ms(1000);
    d.rest_pointer();
    const Shot launcher = d.settled("launcher", 30);
    check(!launcher.rgb.empty(), "the launcher can be read");

    // "Load ROM": the first row, centred, 0.43 of the way down the window.
    d.click(640, 308);
    if (!d.wait_for([&] { return d.chooser != 0; }, 20)) {
        std::printf("no file chooser came up; skipping\n");
        result = 77;
    } else {
        sleep_ms(1000);
        XSetInputFocus(d.dpy, d.chooser, RevertToParent, CurrentTime);
        XSync(d.dpy, False);
        sleep_ms(300);
        d.key(XK_l, false, true);  // the location field
        sleep_ms(300);
        d.type(not_a_rom.string());
        sleep_ms(300);
        d.key(XK_Return);
        const bool refused = d.wait_for([&] {
            return read_all(home / "stderr.txt").find("This is not a valid ROM file.") != std::string::npos;
        }, 20);
        check(refused, "the file was refused");
        sleep_ms(1500);
        d.pump();
        if (!d.others.empty()) {
            std::printf("a native message box came up (the display can show one); skipping\n");
            result = 77;
        } else {
            const Shot told = d.settled("told", 10);
            check(d.alive(), "the program still runs");
            // The prompt dims the whole launcher behind its box.
            check(difference(told, launcher) > 0.3, "the window shows the message over the launcher");
            // OK is the prompt's one button, left in its row below the text.
            d.click(484, 403);
            d.rest_pointer();
            const Shot after = d.settled("after_ok", 10);
            check(difference(after, told) > 0.3, "OK closes the message");
            // As before the click, but for the focused row (Load ROM) lit.
            check(difference(after, launcher) < 0.06, "the launcher shows again");
            d.close_window();
            int status = 0;
            const bool ended = d.wait_for([&] { return waitpid(d.pid, &status, WNOHANG) == d.pid; }, 60);
            if (ended) d.pid = 0;
            check(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0, "closing the window ended the program");
        }
    }
    if (d.pid != 0) {
        kill(d.pid, SIGKILL);
        int status = 0;
        waitpid(d.pid, &status, 0);
    }
    if (failures != 0) {
        std::printf("program output:\n");
        std::fflush(stdout);
        std::system(("/usr/bin/tail -n 20 " + (home / "stdout.txt").string() + " " + (home / "stderr.txt").string()).c_str());
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return failures != 0 ? 1 : result;
}
