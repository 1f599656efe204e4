#include "x_driver.h"

#include <sys/stat.h>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "../../../../rhi/tests/helper_process.h"
#include "pad_at_start.h"

namespace smoke {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    failures += !ok;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Shot capture(Display* dpy, Window win) {
    Shot s;
    XWindowAttributes attrs;
    if (win == 0 || !XGetWindowAttributes(dpy, win, &attrs)) return s;
    XImage* image = XGetImage(dpy, win, 0, 0, unsigned(attrs.width), unsigned(attrs.height), AllPlanes, ZPixmap);
    if (!image) return s;
    s.w = attrs.width;
    s.h = attrs.height;
    s.rgb.resize(size_t(s.w) * size_t(s.h));
    // Pictures are read while the program draws on the same cores: 32-bit
    // pixels in this machine's byte order are copied by rows, the words
    // XGetPixel would give, at a fraction of a call per pixel.
    const bool native_order = (image->byte_order == LSBFirst) == (std::endian::native == std::endian::little);
    if (image->bits_per_pixel == 32 && native_order) {
        for (int y = 0; y < s.h; ++y) {
            const char* row = image->data + size_t(y) * size_t(image->bytes_per_line);
            uint32_t* out = s.rgb.data() + size_t(y) * size_t(s.w);
            std::memcpy(out, row, size_t(s.w) * 4);
            for (int x = 0; x < s.w; ++x) out[x] &= 0xFFFFFF;
        }
    } else {
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) s.rgb[size_t(y) * size_t(s.w) + size_t(x)] = uint32_t(XGetPixel(image, x, y) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return s;
}

void save_ppm(const Shot& s, const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    std::fprintf(out, "P6\n%d %d\n255\n", s.w, s.h);
    for (uint32_t p : s.rgb) {
        const unsigned char c[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
        std::fwrite(c, 1, 3, out);
    }
    std::fclose(out);
}

namespace {

// Share of pixels for which changed(channel differences) holds.
template <typename Changed>
double share_changed(const Shot& a, const Shot& b, Changed changed) {
    if (a.w != b.w || a.h != b.h || a.rgb.empty()) return 1.0;
    size_t count = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        int d[3];
        for (int c = 0; c < 3; ++c) {
            const int shift = 8 * c;
            d[c] = std::abs(int((a.rgb[i] >> shift) & 0xFF) - int((b.rgb[i] >> shift) & 0xFF));
        }
        count += changed(d) ? 1 : 0;
    }
    return double(count) / double(a.rgb.size());
}

} // namespace

double difference(const Shot& a, const Shot& b) {
    return share_changed(a, b, [](const int (&d)[3]) { return d[0] > 24 || d[1] > 24 || d[2] > 24; });
}

double summed_difference(const Shot& a, const Shot& b) {
    return share_changed(a, b, [](const int (&d)[3]) { return d[0] + d[1] + d[2] > 24; });
}

size_t colours(const Shot& s) {
    std::vector<uint32_t> sorted = s.rgb;
    std::sort(sorted.begin(), sorted.end());
    return size_t(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

size_t pixels_over(const Shot& s, const Box& box, int brightness) {
    size_t count = 0;
    for (int y = std::max(box.top, 0); y < box.bottom && y < s.h; ++y) {
        for (int x = std::max(box.left, 0); x < box.right && x < s.w; ++x) {
            const uint32_t p = s.at(x, y);
            count += (int(p >> 16) & 0xFF) + (int(p >> 8) & 0xFF) + (int(p) & 0xFF) > brightness;
        }
    }
    return count;
}

size_t light_pixels(const Shot& s, const Box& box) { return pixels_over(s, box, 300); }

bool shows_launcher(const Shot& s) {
    // Drawn whole, the title has about 7000 green pixels and the rows'
    // labels about 3200 light ones.
    size_t green = 0;
    for (int y = 155; y < 210 && y < s.h; ++y) {
        for (int x = 300; x < 980 && x < s.w; ++x) {
            const uint32_t p = s.at(x, y);
            const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
            green += g > 150 && r < 120 && b < 150;
        }
    }
    return green > 5000 && light_pixels(s, {540, 290, 740, 530}) > 2400;
}

std::string window_title(Display* dpy, Window win) {
    char* name = nullptr;
    XFetchName(dpy, win, &name);
    std::string title = name != nullptr ? name : "";
    if (name != nullptr) XFree(name);
    return title;
}

namespace {
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }
} // namespace

int Driver::open() {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::printf("no X display; skipping\n");
        return 77;
    }
    XSetErrorHandler(ignore_x_errors);
    int ev = 0, er = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &ev, &er, &major, &minor)) {
        std::printf("the X server has no XTEST extension; skipping\n");
        return 77;
    }
    int damage_error = 0;
    if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
        std::printf("the X server has no DAMAGE extension; skipping\n");
        return 77;
    }
    root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);
    return 0;
}

bool Driver::make_home(const std::string& name) {
    std::string dir_template = (fs::temp_directory_path() / (name + "XXXXXX")).string();
    if (!mkdtemp(dir_template.data())) return false;
    home = dir_template;
    fs::create_directories(home / "data");
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return true;
}

bool Driver::start(const std::string& program, const std::vector<std::string>& arguments) {
    win = 0;
    mapped = false;
    if (damage != 0) XDamageDestroy(dpy, damage);
    damage = 0;
    frames = 0;
    last_frame_at = clock_type::now();
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    if (pad_commands != -1) ::close(pad_commands);
    pad_commands = -1;
    const fs::path pipe = home / "pad_commands";
    fs::remove(pipe);
    std::vector<std::string> environment =
        pads == Pads::Never ? environment_without_pad()
                           : environment_with_pad(mkfifo(pipe.c_str(), 0600) == 0 ? pipe.string() : std::string(),
                                                  pads == Pads::Later ? 0 : -1);
    std::vector<char*> env = environment_pointers(environment);
    pid = vesk_test::spawn_helper(words, {(home / "stdout.txt").string(), (home / "stderr.txt").string(), true}, env.data());
    if (pid < 0) pid = 0;
    return pid != 0;
}

bool Driver::send_pad(const std::string& line) {
    // The program's end opens once its joystick subsystem has started.
    for (int tries = 0; pad_commands == -1 && tries < 100; ++tries) {
        pad_commands = ::open((home / "pad_commands").c_str(), O_WRONLY | O_NONBLOCK);
        if (pad_commands == -1) sleep_ms(50);
    }
    if (pad_commands == -1) return false;
    const std::string text = line + "\n";
    return ::write(pad_commands, text.data(), text.size()) == ssize_t(text.size());
}

bool Driver::press_pad(int button) { return send_pad("press " + std::to_string(button)); }

bool Driver::plug_pad() { return send_pad("plug"); }

bool Driver::unplug_pad() { return send_pad("unplug"); }

bool Driver::alive() {
    int status = 0;
    return pid != 0 && waitpid(pid, &status, WNOHANG) == 0;
}

bool Driver::ended_well(int seconds) {
    int status = 0;
    const bool ended = wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
    if (ended) pid = 0;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Driver::stop() {
    if (pad_commands != -1) ::close(pad_commands);
    pad_commands = -1;
    if (pid == 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    vesk_test::reap_within(pid, &status, 5000);
    pid = 0;
}

void Driver::finish(bool show_output) {
    stop();
    if (show_output) {
        std::printf("program output:\n");
        std::fflush(stdout);
        // By its path: a test may leave a PATH without it.
        std::system(("/usr/bin/tail -n 20 " + (home / "stdout.txt").string() + " " + (home / "stderr.txt").string()).c_str());
    }
    std::error_code ignored;
    if (!home.empty()) fs::remove_all(home, ignored);
}

void Driver::pump() {
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == CreateNotify && ev.xcreatewindow.parent == root && win == 0 && ev.xcreatewindow.width == 1280 &&
            ev.xcreatewindow.height == 720) {
            win = ev.xcreatewindow.window;
        } else if (ev.type == MapNotify && ev.xmap.window == win && win != 0) {
            mapped = true;
            // Every presented frame changes the window's contents.
            if (damage == 0) damage = XDamageCreate(dpy, win, XDamageReportNonEmpty);
        } else if (damage != 0 && ev.type == damage_event + XDamageNotify &&
                   reinterpret_cast<const XDamageNotifyEvent&>(ev).damage == damage) {
            ++frames;
            last_frame_at = clock_type::now();
            XDamageSubtract(dpy, damage, None, None);
        } else {
            other_event(ev);
        }
    }
}

bool Driver::wait_for(const std::function<bool()>& done, int seconds) {
    const auto deadline = clock_type::now() + std::chrono::seconds(seconds);
    while (clock_type::now() < deadline) {
        pump();
        if (done()) return true;
        sleep_ms(50);
    }
    pump();
    return done();
}

Shot Driver::shot(const char* name) {
    Shot s = capture(dpy, win);
    if (!shot_prefix.empty()) save_ppm(s, shot_prefix + name + ".ppm");
    return s;
}

bool Driver::frames_after(int count, int seconds) {
    pump();
    const long until = frames + count;
    return wait_for([&] { return frames >= until; }, seconds);
}

Shot Driver::settled(const char* name, int seconds) {
    // Apart by frames, not by time: a program that draws nothing for a while
    // has not settled.
    constexpr int frames_apart = 4;
    const auto deadline = clock_type::now() + std::chrono::seconds(seconds);
    Shot last = capture(dpy, win);
    bool still = false;
    while (!still && clock_type::now() < deadline) {
        const long until = frames + frames_apart;
        const int left = int(std::chrono::duration_cast<std::chrono::seconds>(deadline - clock_type::now()).count());
        if (!wait_for([&] { return frames >= until; }, std::max(left, 1))) break;
        Shot now = capture(dpy, win);
        still = difference(now, last) < 0.002;
        last = std::move(now);
    }
    if (!still && froze(seconds)) frozen("at \"" + std::string(name) + "\"", seconds);
    if (!still) std::printf("note: the picture \"%s\" did not settle within %d s\n", name, seconds);
    return shot(name);
}

Shot Driver::changed_from(const Shot& reference, double share, const char* name, int seconds) {
    // Frames without the change are the caller's to judge once the picture
    // settled.
    wait_presenting([&] { return difference(capture(dpy, win), reference) > share; }, seconds,
                    "before \"" + std::string(name) + "\"");
    return settled(name, seconds);
}

bool Driver::wait_presenting(const std::function<bool()>& done, int seconds, const std::string& step) {
    if (wait_for(done, seconds)) return true;
    if (froze(seconds)) frozen(step, seconds);
    return false;
}

bool Driver::froze(int seconds) const {
    return clock_type::now() - last_frame_at >= std::chrono::milliseconds(seconds * 500);
}

void Driver::frozen(const std::string& step, int seconds) {
    check(false, "the window presents frames " + step + " (none in the last " + std::to_string(seconds / 2) +
                     " s: the program froze)");
    give_up();
}

void Driver::require(bool ok, const std::string& what) {
    check(ok, what);
    if (!ok) give_up();
}

void Driver::give_up() {
    finish(true);
    std::exit(1);
}

void Driver::move(int x, int y) {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, win, root, x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy, -1, rx, ry, CurrentTime);
    XSync(dpy, False);
}

void Driver::click(int x, int y) {
    XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
    move(x > 150 ? x - 150 : x + 150, y);
    sleep_ms(250);
    move(x, y);
    sleep_ms(250);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
}

void Driver::key(KeySym sym, unsigned modifiers) {
    // Focus that does not move sends the window no focus events.
    XSetInputFocus(dpy, typing_into != 0 ? typing_into : win, RevertToParent, CurrentTime);
    const KeyCode shift_code = XKeysymToKeycode(dpy, XK_Shift_L);
    const KeyCode control_code = XKeysymToKeycode(dpy, XK_Control_L);
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    const bool shift = (modifiers & Shift) != 0, control = (modifiers & Control) != 0;
    if (control) XTestFakeKeyEvent(dpy, control_code, True, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy, shift_code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy, shift_code, False, CurrentTime);
    if (control) XTestFakeKeyEvent(dpy, control_code, False, CurrentTime);
    XSync(dpy, False);
    sleep_ms(30);
}

void Driver::type(const std::string& text) {
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) {
            const char lower[2] = {char(std::tolower(u)), 0};
            key(XStringToKeysym(lower), std::isupper(u) != 0 ? unsigned(Shift) : 0u);
        } else if (c == '/') {
            key(XK_slash);
        } else if (c == '.') {
            key(XK_period);
        } else if (c == '_') {
            key(XK_minus, Shift);
        } else if (c == '-') {
            key(XK_minus);
        }
    }
}

void Driver::close_window() {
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

} // namespace smoke
