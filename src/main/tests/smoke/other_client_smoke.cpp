// What other X clients and keys do to the built program while it runs, on the
// X display it is given, from a data folder of its own:
//   dead_drag_source  a drag from a source window that is gone (a file
//       manager that quit mid-drag): the failed answers are noted once and the
//       program goes on; a later drop installs its mod; a close ends it, status 0
//   chooser_close     with the "Load ROM" chooser up, F11 and a drop on the
//       main window, then the window closed: the program ends, status 0
//   chooser_sigterm   the same, then SIGTERM: the program ends, status 0
//   chooser_cancel    the same, then the chooser cancelled with Escape: the
//       F11 and the drop that waited are done (the window mode saved, the mod
//       installed); a close ends it, status 0
//   chooser_destroyed with the chooser up, the main window destroyed from
//       here: the program says so and ends, status 1 (the chooser's toolkit
//       has X error handlers of its own in place around its error traps then)
//   early_drop        "Load ROM" clicked, F11 0.3 s later and a drop 0.3 s
//       after that, before the chooser shows: the chooser comes up over the
//       window and the F11 and the drop wait for it; SIGTERM then ends the
//       program, status 0, with the mod installed and the window mode saved.
//       RUNS starts (1 when not given), each a program of its own.
//   fifo_drop         a FIFO at the stored ROM copy's name before the start
//       and one dropped on the window: the start and the drop go on without
//       waiting for a writer, each is told as a FIFO, both stay where they
//       are; a close ends the program, status 0
//
// other_client_smoke VDVESK SCENARIO [RUNS]
// Exit 0 pass, 1 fail, 77 skip (no display, no XTEST, no python3, no chooser).

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "x_drag.h"
#include "x_driver.h"

namespace {

namespace fs = std::filesystem;
using smoke::check;
using smoke::read_all;
using smoke::Shot;

struct Driver : smoke::Driver {
    smoke::DragSource drag{*this};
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
        drag.handle(ev);
    }
};

// Hang guards, not speed goals: the sanitizers make the program slow to start,
// and on a loaded machine the end waits for the software driver's pipeline
// builds in progress.
constexpr int start_seconds = 120;
constexpr int end_seconds = 120;

// A mod package made with Python's zip writer, as users get them.
bool make_mod_package(const fs::path& package, const std::string& id) {
    const fs::path script = package.parent_path() / "make_package.py";
    std::ofstream(script) << "import sys, zipfile\n"
                             "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                             "    z.writestr('mod.json', '{\"game_id\":\"vd\",\"id\":\"' + sys.argv[2] + '\","
                             "\"display_name\":\"Smoke Drop\",\"version\":\"1.0.0\",\"authors\":[\"Smoke\"],"
                             "\"minimum_vesk_version\":\"0.0.0\"}')\n";
    const std::string make = "python3 '" + script.string() + "' '" + package.string() + "' '" + id + "'";
    return std::system(make.c_str()) == 0;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Waits for the program to end by itself; the status through *status.
bool ended(Driver& d, int* status) {
    const bool done = d.wait_for([&] { return waitpid(d.pid, status, WNOHANG) == d.pid; }, end_seconds);
    if (done) d.pid = 0;
    return done;
}

// The program's window mapped and its launcher drawn and settled.
void wait_for_launcher(Driver& d) {
    check(d.wait_for([&] { return d.mapped; }, start_seconds), "the main window was mapped");
    check(d.wait_for([&] { return smoke::shows_launcher(smoke::capture(d.dpy, d.win)); }, start_seconds),
          "the launcher is drawn");
    d.settled("launcher", start_seconds);
}

// The chooser up and drawn.
bool chooser_drawn(Driver& d) {
    return d.wait_for([&] { return d.chooser != 0 && smoke::colours(smoke::capture(d.dpy, d.chooser)) > 4; },
                      start_seconds);
}

// The chooser is drawn over the program's window: later among the root's
// children, which are stacked bottom first (there is no window manager).
bool stacked_above(Display* dpy, Window root, Window upper, Window lower) {
    Window r = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, root, &r, &parent, &children, &count)) return false;
    int at_upper = -1, at_lower = -1;
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == upper) at_upper = int(i);
        if (children[i] == lower) at_lower = int(i);
    }
    if (children != nullptr) XFree(children);
    return at_upper >= 0 && at_lower >= 0 && at_upper > at_lower;
}

// One start of the early_drop scenario; the failures of its checks.
int early_drop_run(const std::string& program, int run) {
    const int failures_before = smoke::failures;
    Driver d;
    if (const int skip = d.open(); skip != 0) return skip;
    if (!d.make_home("vdvesk_early_drop_")) return 1;
    const fs::path work = d.home / "work";
    const fs::path mods = d.home / "data" / "vdvesk" / "mods";
    fs::create_directories(work);
    const fs::path package = work / "early_drop.vkm";
    if (!make_mod_package(package, "early_drop") || chdir(work.c_str()) != 0) return 1;
    if (!d.start(program, {"--no-message-boxes"})) return 1;
    std::printf("-- run %d\n", run);
    wait_for_launcher(d);
    const auto installed = [&] { return fs::exists(mods / "early_drop.vkm"); };
    const fs::path graphics = d.home / "data" / "vdvesk" / "graphics.json";
    const auto fullscreen_saved = [&] {
        return read_all(graphics).find("\"wm_option\": \"Fullscreen\"") != std::string::npos;
    };

    d.click(640, 308); // "Load ROM"
    smoke::sleep_ms(300);
    d.key(XK_F11);
    smoke::sleep_ms(270); // the key's own 30 ms make the 0.3 s
    const bool chooser_before_drop = d.chooser != 0;
    check(d.drag.drop({package}), "the window takes the drop");
    if (chooser_before_drop) std::printf("(the chooser was up before the drop this time)\n");
    check(chooser_drawn(d), "the chooser comes up");
    d.pump();
    check(d.chooser != 0 && stacked_above(d.dpy, d.root, d.chooser, d.win), "the chooser is over the program's window");
    check(!installed(), "the drop waits while the chooser is up");
    check(!fullscreen_saved(), "so does the F11");
    kill(d.pid, SIGTERM);
    int status = 0;
    const bool done = ended(d, &status);
    check(done && WIFEXITED(status) && WEXITSTATUS(status) == 0, "SIGTERM ended the program with status 0");
    check(installed(), "the drop that waited installed its mod");
    check(fullscreen_saved(), "the F11 that waited saved the window mode");
    const std::string err = read_all(d.home / "stderr.txt");
    check(err.find("The stop did not finish") == std::string::npos, "the stop finished in order");
    const bool failed = smoke::failures != failures_before;
    if (chdir("/") != 0) return 1; // the next run's folder is made from outside this one
    d.finish(failed || std::getenv("OTHER_CLIENT_VERBOSE") != nullptr);
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 3 ? argv[2] : "";
    if (mode == "early_drop" && argc <= 4) {
        if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
            std::printf("no python3 to make the mod package; skipping\n");
            return 77;
        }
        const std::string program = fs::absolute(argv[1]).string();
        const int runs = argc == 4 ? std::max(1, std::atoi(argv[3])) : 1;
        int failed_runs = 0;
        for (int run = 1; run <= runs; ++run) {
            const int result = early_drop_run(program, run);
            if (result == 77) return 77;
            failed_runs += result != 0;
        }
        std::printf("%d of %d runs failed\n", failed_runs, runs);
        return failed_runs != 0 ? 1 : 0;
    }
    if (argc != 3 || (mode != "dead_drag_source" && mode != "chooser_close" && mode != "chooser_sigterm" &&
                      mode != "chooser_cancel" && mode != "chooser_destroyed" && mode != "fifo_drop")) {
        std::fprintf(stderr,
                     "usage: %s VDVESK dead_drag_source|chooser_close|chooser_sigterm|chooser_cancel|chooser_destroyed|"
                     "fifo_drop\n"
                     "       %s VDVESK early_drop [RUNS]\n",
                     argv[0], argv[0]);
        return 1;
    }
    const std::string program = fs::absolute(argv[1]).string();
    Driver d;
    if (const int skip = d.open(); skip != 0) return skip;
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
        std::printf("no python3 to make the mod package; skipping\n");
        return 77;
    }
    if (!d.make_home("vdvesk_other_client_")) return 1;
    const fs::path work = d.home / "work";
    const fs::path mods = d.home / "data" / "vdvesk" / "mods";
    fs::create_directories(work);
    const fs::path package = work / "smoke_drop.vkm";
    if (!make_mod_package(package, "smoke_drop")) return 1;
    if (chdir(work.c_str()) != 0) return 1;
    const fs::path stored_rom = d.home / "data" / "vdvesk" / "vd.n64.us.1.0.z64";
    const fs::path dropped_fifo = work / "pipe.vkm";
    if (mode == "fifo_drop") {
        fs::create_directories(stored_rom.parent_path());
        if (mkfifo(stored_rom.c_str(), 0600) != 0 || mkfifo(dropped_fifo.c_str(), 0600) != 0) return 1;
    }
    if (!d.start(program, {"--no-message-boxes"})) return 1;

    wait_for_launcher(d);
    const auto installed = [&] { return fs::exists(mods / "smoke_drop.vkm"); };
    const auto stderr_text = [&] { return read_all(d.home / "stderr.txt"); };
    int status = 0;

    if (mode == "fifo_drop") {
        const std::string out_path = (d.home / "stdout.txt").string();
        check(read_all(out_path).find("The stored ROM copy " + stored_rom.string() +
                                      " is a FIFO, not a file; it was left where it is.") != std::string::npos,
              "the start told the FIFO at the stored ROM copy's name");
        const Shot before = d.shot("fifo_launcher");
        check(d.drag.drop({dropped_fifo}), "the window takes the dropped FIFO");
        d.changed_from(before, 0.05, "fifo_drop_told");
        check(d.alive(), "the program goes on after the drop");
        const Shot told = d.shot("fifo_drop_told");
        check(smoke::difference(before, told) > 0.05, "the window shows something new after the drop");
        check(fs::is_fifo(stored_rom) && fs::is_fifo(dropped_fifo), "both FIFOs stay where they are");
        check(!fs::exists(mods / "pipe.vkm"), "nothing was installed");
        d.close_window();
        check(ended(d, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0, "a close ends it with status 0");
        check(fs::is_fifo(stored_rom), "the FIFO at the stored ROM copy's name is still there");
    } else if (mode == "dead_drag_source") {
        const Window gone = d.drag.drag_from_destroyed_window(3);
        check(gone != 0, "the window takes drops");
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(gone));
        // The failed answers come back to the program as X errors.
        const bool told = d.wait_for([&] { return !d.alive() || stderr_text().find(id) != std::string::npos; }, end_seconds);
        check(told, "the program said something about the dead drag source");
        check(d.alive(), "the program goes on after answering a dead drag source");
        check(d.drag.drop({package}), "a drop from a live source is taken afterwards");
        check(d.wait_for(installed, end_seconds), "that drop installs its mod");
        check(d.alive(), "the program still runs");
        d.close_window();
        check(ended(d, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0, "a close ends it with status 0");
        const std::string err = stderr_text();
        check(count_of(err, id) == 1, "the dead source is noted once, for three answers to it");
        check(err.find("going on") != std::string::npos, "the note says the program goes on");
        check(err.find("; ending.") == std::string::npos, "nothing ends the program before the close");
    } else {
        d.click(640, 308); // "Load ROM"
        // No chooser from a program that draws on: the machine has none to show.
        if (!d.wait_presenting([&] { return d.chooser != 0; }, start_seconds, "while the chooser is awaited")) {
            std::printf("no file chooser came up; skipping\n");
            d.finish(false);
            return 77;
        }
        check(chooser_drawn(d), "the chooser is drawn");
        if (mode == "chooser_destroyed") {
            XDestroyWindow(d.dpy, d.win);
            XSync(d.dpy, False);
            const bool done = ended(d, &status);
            check(done && WIFEXITED(status) && WEXITSTATUS(status) == 1, "the program ended with status 1");
            check(stderr_text().find("The window was destroyed from outside; ending.") != std::string::npos,
                  "it said the window was destroyed");
            check(stderr_text().find("The stop did not finish") == std::string::npos, "the stop finished in order");
            d.pump();
            check(d.chooser_gone, "the chooser went");
            d.finish(smoke::failures != 0 || std::getenv("OTHER_CLIENT_VERBOSE") != nullptr);
            return smoke::failures != 0 ? 1 : 0;
        }
        // The main window focused again, behind the chooser: F11, then a drop.
        d.typing_into = 0;
        d.key(XK_F11);
        check(d.drag.drop({package}), "the window takes a drop with the chooser up");
        check(!installed(), "the drop waits while the chooser is up");
        check(d.alive() && d.chooser != 0 && !d.chooser_gone, "the chooser is still up");
        const auto began = std::chrono::steady_clock::now();
        if (mode == "chooser_close") {
            d.close_window();
        } else if (mode == "chooser_sigterm") {
            kill(d.pid, SIGTERM);
        } else {
            d.typing_into = d.chooser;
            d.key(XK_Escape);
            check(d.wait_for([&] { return d.chooser_gone; }, end_seconds), "Escape closed the chooser");
            d.typing_into = 0;
            check(d.wait_for(installed, end_seconds), "the drop that waited installs its mod");
            const fs::path graphics = d.home / "data" / "vdvesk" / "graphics.json";
            check(d.wait_for([&] { return read_all(graphics).find("\"wm_option\": \"Fullscreen\"") != std::string::npos; }, end_seconds),
                  "the F11 that waited saved the window mode");
            check(d.alive(), "the program still runs");
            d.close_window();
        }
        const bool done = ended(d, &status);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::printf("the program ended %.1f s after the %s\n", seconds,
                    mode == "chooser_sigterm" ? "signal" : "close");
        check(done, "the program ended");
        check(done && WIFEXITED(status) && WEXITSTATUS(status) == 0, "with status 0");
        d.pump();
        check(d.chooser_gone, "the chooser went");
        check(stderr_text().find("The stop did not finish") == std::string::npos, "the stop finished in order");
    }
    check(!fs::exists(work / "crash_log.txt") && !fs::exists(d.home / "data" / "vdvesk" / "crash_log.txt"),
          "no crash log");
    d.finish(smoke::failures != 0 || std::getenv("OTHER_CLIENT_VERBOSE") != nullptr);
    return smoke::failures != 0 ? 1 : 0;
}
