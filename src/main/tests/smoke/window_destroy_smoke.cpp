// Starts the built program on the X display it is given and, once the
// launcher is drawn, destroys its window from this second client as xdotool's
// windowclose or some window managers do. The program must end by itself, in
// order, with a status and not a signal, leave no crash log and say why.
//
// window_destroy_smoke VDVESK launcher|after_dialog|close_during_dialog
// after_dialog opens and cancels the "Load ROM" chooser first: the chooser's
// toolkit puts X error handlers of its own in place when it starts.
// close_during_dialog closes the window with the chooser still up: the chooser
// goes as cancelled and the program ends with status 0, with nobody to answer it.
// Exit 0 pass, 1 fail, 77 skip (no display, no XTEST, no file chooser).

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "x_driver.h"

namespace {

namespace fs = std::filesystem;
using smoke::check;
using smoke::Shot;

struct Driver : smoke::Driver {
    Window chooser = 0;
    bool chooser_gone = false;

protected:
    void other_event(const XEvent& ev) override {
        if (ev.type == MapNotify && win != 0 && ev.xmap.window != win && !ev.xmap.override_redirect &&
            chooser == 0 && smoke::window_title(dpy, ev.xmap.window) == "Open File") {
            chooser = ev.xmap.window;
        } else if (ev.type == UnmapNotify && chooser != 0 && ev.xunmap.window == chooser) {
            chooser_gone = true;
        }
    }
};

// Hang guards, not speed goals: the sanitizers make the program slow to start.
constexpr int start_seconds = 120;
constexpr int end_seconds = 40;

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[2] : "";
    if (mode != "launcher" && mode != "after_dialog" && mode != "close_during_dialog") {
        std::fprintf(stderr, "usage: %s VDVESK launcher|after_dialog|close_during_dialog\n", argv[0]);
        return 1;
    }
    const std::string program = fs::absolute(argv[1]).string();
    const bool with_dialog = mode != "launcher";
    const bool close_during_dialog = mode == "close_during_dialog";
    Driver d;
    if (const int skip = d.open(); skip != 0) return skip;
    if (!d.make_home("vdvesk_window_destroy_")) return 1;
    const fs::path work = d.home / "work";
    fs::create_directories(work);
    if (chdir(work.c_str()) != 0) return 1;
    if (!d.start(program, {"--no-message-boxes"})) return 1;

    check(d.wait_for([&] { return d.mapped; }, start_seconds), "the main window was mapped");
    const bool drawn = d.wait_for([&] {
        const Shot s = smoke::capture(d.dpy, d.win);
        return !s.rgb.empty() && smoke::colours(s) > 16;
    }, start_seconds);
    check(drawn, "the launcher is drawn");
    d.settled("launcher", start_seconds);

    if (with_dialog) {
        d.click(640, 308); // "Load ROM"
        // No chooser from a program that draws on: the machine has none to show.
        if (!d.wait_presenting([&] { return d.chooser != 0; }, start_seconds, "while the chooser is awaited")) {
            std::printf("no file chooser came up; skipping\n");
            d.finish(false);
            return 77;
        }
        check(d.wait_for([&] { return smoke::colours(smoke::capture(d.dpy, d.chooser)) > 4; }, start_seconds),
              "the chooser is drawn");
    }
    if (close_during_dialog) {
        d.close_window();
        int status = 0;
        const bool ended = d.wait_for([&] { return waitpid(d.pid, &status, WNOHANG) == d.pid; }, end_seconds);
        if (ended) d.pid = 0;
        XSync(d.dpy, False);
        d.pump();
        const std::string err = smoke::read_all(d.home / "stderr.txt");
        check(ended, "the program ended with the chooser up");
        check(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0, "with status 0");
        check(d.chooser_gone, "the chooser went with it");
        check(err.find("The stop did not finish") == std::string::npos, "the stop finished in order");
        check(!fs::exists(work / "crash_log.txt") && !fs::exists(d.home / "data" / "vdvesk" / "crash_log.txt"),
              "no crash log");
        d.finish(smoke::failures != 0 || std::getenv("WINDOW_DESTROY_VERBOSE") != nullptr);
        return smoke::failures != 0 ? 1 : 0;
    }
    if (with_dialog) {
        d.typing_into = d.chooser;
        d.key(XK_Escape);
        check(d.wait_for([&] { return d.chooser_gone; }, end_seconds), "Escape closed the chooser");
        d.typing_into = 0;
        // Back in its own loop once it draws again.
        check(d.frames_after(5, start_seconds), "the program draws on after the chooser");
    }

    const bool running = d.alive();
    check(running, "the program runs when its window is destroyed");
    XDestroyWindow(d.dpy, d.win);
    XSync(d.dpy, False);

    int status = 0;
    const bool ended = running && d.wait_for([&] { return waitpid(d.pid, &status, WNOHANG) == d.pid; }, end_seconds);
    if (ended) d.pid = 0;
    const std::string err = smoke::read_all(d.home / "stderr.txt");
    const fs::path data = d.home / "data" / "vdvesk";
    check(ended, "the program ended by itself");
    check(ended && WIFEXITED(status), "it ended with a status, not a signal");
    check(ended && WIFEXITED(status) && WEXITSTATUS(status) == 1, "the status is 1");
    if (ended && WIFSIGNALED(status)) std::printf("ended by signal %d\n", WTERMSIG(status));
    check(err.find("The window was destroyed from outside; ending.") != std::string::npos,
          "it said the window was destroyed");
    check(err.find("failed with error code") == std::string::npos, "and printed no call's error code for it");
    check(err.find("The stop did not finish") == std::string::npos, "the stop finished in order");
    check(!fs::exists(work / "crash_log.txt") && !fs::exists(data / "crash_log.txt"), "no crash log");
    check(fs::exists(data / "graphics.json"), "the settings are where they were");
    d.finish(smoke::failures != 0 || std::getenv("WINDOW_DESTROY_VERBOSE") != nullptr);
    return smoke::failures != 0 ? 1 : 0;
}
