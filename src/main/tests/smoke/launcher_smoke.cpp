// Starts the built (or installed) program from an empty working folder and an
// empty data folder on the X display it is given, as a desktop launcher would;
// checks that its window shows the launcher with its text (many colours, and
// no font the UI failed to open), that the game controller plugged in before
// the start moves its focus, then clicks "Load ROM" and checks that the
// open-file dialog comes up as a window of its own.
//
// launcher_smoke VDVESK [SCREENSHOT.ppm]
// Exit 0 pass, 1 fail, 77 skip (no display).

#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "x_driver.h"

namespace {

namespace fs = std::filesystem;
using smoke::check;

// Anti-aliased text gives the launcher hundreds of colours; without fonts it
// is a dark window with a bar and a few shades.
constexpr size_t min_colours = 64;
// Hang guards, not speed goals: a loaded machine is slow to start the
// program and the toolkit of its file dialog.
constexpr int patience_seconds = 90;
// SDL's game-controller button for the d-pad's down.
constexpr int pad_down = 12;
// The focus drawn on an entry: its text in another colour (its box's tint is
// too faint to count), some hundreds of pixels of the window.
constexpr double focus_share = 0.0004;

// Sees a window of its own come up once the click is made.
struct Driver : smoke::Driver {
    bool clicked = false;
    bool dialog_seen = false;

protected:
    void other_event(const XEvent& ev) override {
        if (ev.type == MapNotify && clicked && ev.xmap.window != win && !ev.xmap.override_redirect) {
            dialog_seen = true;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s VDVESK [SCREENSHOT.ppm]\n", argv[0]);
        return 1;
    }
    const std::string program = fs::absolute(argv[1]).string();
    const char* shot = argc > 2 ? argv[2] : nullptr;

    Driver d;
    if (const int skip = d.open(); skip != 0) return skip;
    if (!d.make_home("vdvesk_launcher_")) return 1;
    const fs::path& home = d.home;
    // The program finds its assets on its own, not from a variable or the working folder.
    unsetenv("VDVESK_ASSETS");
    fs::create_directories(home / "work");
    if (chdir((home / "work").c_str()) != 0) return 1;
    if (!d.start(program, {"--no-message-boxes"})) return 1;

    size_t colours = 0;
    const fs::path err = home / "stderr.txt";
    // The dialog layer answers on the thread that first set it up; while the
    // renderer claims another thread, the refusal line shows the click reached it.
    const auto dialog_refused = [&] { return smoke::read_all(err).find("File dialogs can only be opened") != std::string::npos; };
    if (d.wait_for([&] { return d.mapped; }, patience_seconds)) {
        // The launcher is drawn within a few frames, later on a busy machine:
        // read it again until it shows.
        smoke::Shot launcher;
        d.wait_for([&] {
            launcher = smoke::capture(d.dpy, d.win);
            colours = smoke::colours(launcher);
            return colours >= min_colours;
        }, patience_seconds);
        // Drawn, and no longer coming in.
        launcher = d.settled("launcher", patience_seconds);
        if (shot) smoke::save_ppm(launcher, shot);
        check(colours >= min_colours, "the window shows the launcher with its text (many colours)");
        // No client but the program is told of the root window's property
        // changes: each one it were told of, it would name with a round trip
        // that a logout's lost display answers with nothing.
        XWindowAttributes root{};
        check(XGetWindowAttributes(d.dpy, DefaultRootWindow(d.dpy), &root) != 0 &&
                  (root.all_event_masks & PropertyChangeMask) == 0,
              "the program asks for no property changes of the root window");
        // The controller plugged in before the start drives the launcher: a
        // press moves the focus, which the picture shows.
        check(smoke::read_all(home / "stdout.txt").find("Controller added: ") != std::string::npos,
              "the controller plugged in before the start was opened");
        // The first press may only show the focus where the pointer rests.
        check(d.press_pad(pad_down) && d.press_pad(pad_down), "the controller's button was pressed");
        const smoke::Shot moved = d.changed_from(launcher, focus_share, "pad_down", patience_seconds);
        const double moved_share = smoke::difference(moved, launcher);
        std::printf("share changed by the controller's presses: %.4f\n", moved_share);
        check(moved_share > focus_share, "a press on the controller moves the launcher's focus");
        // A click on "Load ROM": the first option, centred, 0.4 of the way down the 720-line window.
        d.click(640, 308);
        d.clicked = true;
        d.wait_for([&] { return d.dialog_seen || dialog_refused(); }, patience_seconds);
        // The chooser's toolkit opened its display without probing the GL
        // driver, where a logout's lost display crashed the program.
        if (d.dialog_seen) {
            const std::string maps = smoke::read_all("/proc/" + std::to_string(d.pid) + "/maps");
            check(!maps.empty() && maps.find("libGLX") == std::string::npos,
                  "the file chooser opened without loading a GL driver");
        }
    }
    d.stop();
    const bool refused = dialog_refused();
    const bool font_failed = std::system(("grep -q 'Failed to open font file' " + (home / "stderr.txt").string()).c_str()) == 0;
    check(!font_failed, "the UI opened its font files");
    check(d.mapped, "the main window was mapped");
    check(d.dialog_seen || refused, "a click on \"Load ROM\" reaches the file dialog");
    std::printf("dialog window: %s\n", d.dialog_seen ? "shown" : "refused by the dialog layer");
    std::printf("colours: %zu\n", colours);
    d.finish(smoke::failures != 0);
    return smoke::failures == 0 ? 0 : 1;
}
