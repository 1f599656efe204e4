// Starts the built program from an empty data folder on the X display it is
// given, with no dialog program on the PATH (SDL's message boxes need one),
// as a user's desktop without one starts it: "Load ROM", keys typed into the
// program's window while the chooser is up, a text file picked in the
// chooser, and the refusal must be shown (and stay) in the program's own window.
// OK closes the message; closing the window ends the program.
//
// error_prompt_smoke VDVESK [SCREENSHOT_PREFIX]
// Exit 0 pass, 1 fail, 77 skip (no display, no XTEST, no file chooser).

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "x_driver.h"

namespace {

namespace fs = std::filesystem;
using smoke::check;
using smoke::Shot;
using smoke::sleep_ms;
using smoke::summed_difference;

// Hang guards, not speed goals: a loaded machine is slow to start the
// program and the toolkit of its file chooser.
constexpr int patience_seconds = 90;

struct Driver : smoke::Driver {
    Window chooser = 0;          // the open-file dialog
    std::vector<Window> others;  // any other top-level window mapped (a native box)

    // Waits until the window shows something and stops changing: the
    // toolkit has drawn what the last keys asked for.
    void settle(Window w) {
        Shot last = smoke::capture(dpy, w);
        wait_for([&] {
            sleep_ms(400);
            const Shot now = smoke::capture(dpy, w);
            const bool still = !now.rgb.empty() && smoke::colours(now) > 4 && smoke::difference(now, last) < 0.002;
            last = now;
            return still;
        }, patience_seconds);
    }
    // Sends a key to the chooser and waits for what it shows to change and settle.
    void chooser_key(KeySym sym, unsigned modifiers = 0) {
        const Shot before = smoke::capture(dpy, chooser);
        key(sym, modifiers);
        wait_for([&] { return smoke::difference(smoke::capture(dpy, chooser), before) > 0; }, patience_seconds);
        settle(chooser);
    }

    // The pointer off the launcher's rows, so that no row is lit by it.
    void rest_pointer() {
        move(20, 700);
        require(frames_after(3), "the program draws on after the pointer moved off its rows");
    }

protected:
    void other_event(const XEvent& ev) override {
        if (ev.type == MapNotify && win != 0 && ev.xmap.window != win && !ev.xmap.override_redirect) {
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
    if (const int skip = d.open(); skip != 0) return skip;
    if (!d.make_home("vdvesk_prompt_")) return 1;
    const fs::path& home = d.home;
    const fs::path no_programs = home / "bin";  // a PATH with no dialog program
    fs::create_directories(no_programs);
    fs::create_directories(home / "work");
    const fs::path not_a_rom = home / "notes.txt";
    std::ofstream(not_a_rom) << "Some notes, not a ROM.\n";
    setenv("PATH", no_programs.c_str(), 1);
    unsetenv("VDVESK_ASSETS");
    if (chdir((home / "work").c_str()) != 0) return 1;

    // No "--no-message-boxes": the user's error boxes are on.
    if (!d.start(program, {})) return 1;

    int result = 0;
    check(d.wait_for([&] { return d.mapped; }, patience_seconds), "the main window was mapped");
    check(d.wait_for([&] { return smoke::shows_launcher(smoke::capture(d.dpy, d.win)); }, patience_seconds),
          "the launcher is drawn");
    d.rest_pointer();
    const Shot launcher = d.settled("launcher", patience_seconds);
    check(!launcher.rgb.empty(), "the launcher can be read");

    // "Load ROM": the first row, centred, 0.43 of the way down the window.
    d.click(640, 308);
    // No chooser from a program that draws on: the machine has none to show.
    if (!d.wait_presenting([&] { return d.chooser != 0; }, patience_seconds, "while the chooser is awaited")) {
        std::printf("no file chooser came up; skipping\n");
        result = 77;
    } else {
        sleep_ms(1000);
        // The user types for the chooser before it has the keyboard: the keys
        // go to the program's window, and must not act once the chooser closes.
        d.typing_into = d.win;
        XSetInputFocus(d.dpy, d.win, RevertToParent, CurrentTime);
        XSync(d.dpy, False);
        sleep_ms(300);
        d.key(XK_l, Driver::Control);
        d.type(not_a_rom.string());
        d.key(XK_Return);
        sleep_ms(1000);
        d.typing_into = d.chooser;
        d.settle(d.chooser);
        XSetInputFocus(d.dpy, d.chooser, RevertToParent, CurrentTime);
        XSync(d.dpy, False);
        sleep_ms(300);
        // The location field, shown before anything is typed into it (a key
        // for a field not yet there is lost), and the name in it before Return.
        d.chooser_key(XK_l, Driver::Control);
        d.type(not_a_rom.string());
        d.settle(d.chooser);
        d.key(XK_Return);
        const bool refused = d.wait_for([&] {
            return smoke::read_all(home / "stderr.txt").find("This is not a valid ROM file.") != std::string::npos;
        }, patience_seconds);
        check(refused, "the file was refused");
        // Told in a box of its own or in the window.
        d.wait_for([&] {
            return !d.others.empty() || summed_difference(smoke::capture(d.dpy, d.win), launcher) > 0.3;
        }, patience_seconds);
        if (!d.others.empty()) {
            std::printf("a native message box came up (the display can show one); skipping\n");
            result = 77;
        } else {
            d.wait_for([&] { return summed_difference(smoke::capture(d.dpy, d.win), launcher) > 0.3; }, patience_seconds);
            const Shot told = d.settled("told", patience_seconds);
            check(d.alive(), "the program still runs");
            // The prompt dims the whole launcher behind its box.
            check(summed_difference(told, launcher) > 0.3, "the window shows the message over the launcher");
            // OK is the prompt's one button, left in its row below the text.
            d.click(484, 403);
            d.rest_pointer();
            d.wait_for([&] { return summed_difference(smoke::capture(d.dpy, d.win), launcher) < 0.06; }, patience_seconds);
            const Shot after = d.settled("after_ok", patience_seconds);
            check(summed_difference(after, told) > 0.3, "OK closes the message");
            // As before the click, but for the focused row (Load ROM) lit.
            check(summed_difference(after, launcher) < 0.06, "the launcher shows again");
            d.close_window();
            check(d.ended_well(), "closing the window ended the program");
        }
    }
    d.finish(smoke::failures != 0);
    return smoke::failures != 0 ? 1 : result;
}
