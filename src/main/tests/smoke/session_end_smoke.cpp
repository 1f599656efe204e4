// The end of a desktop session, as a logout goes: the X server and the
// program are told to end at the same moment (SIGTERM to both), the pointer
// moving over the launcher just before, so that the UI is changing its
// cursor. Many times over, as the two ends race each other differently each
// time, half of the runs with a game controller plugged in, a third with the
// "Load ROM" file chooser up (a display of its own toolkit's). Then as many
// again (BUILDING_RUNS) with the session ended while the chooser opens:
// "Load ROM" clicked, and the end a little later each run, after the click
// (as the toolkit starts) or after the toolkit's first line on standard error
// or its first window (as it builds and draws its half-built dialog), the
// user turning to the program's window as the chooser comes up (the pointer
// over it, the focus leaving it for the desktop and coming back). Then
// CUT_RUNS where the logout lands at one exact point, each time: the focus
// comes back to the program's window, and as SDL asks for the modifier map
// to bring its keyboard state up to date the connection is shut down under
// the request and the server told to end (cut_display.cpp, preloaded; its
// answer is empty); on the launcher, and with the chooser opening or being
// built. Every run must end by itself with the program's ordinary status (0
// for the signal, 1 for the lost display, told once), never a crash, and
// leave the data folder as an ordinary end (the signal alone, on a display
// that stays) leaves it.
//
// session_end_smoke VDVESK [RUNS [BUILDING_RUNS [CUT_RUNS]]]
// Exit 0 pass, 1 fail, 77 skip (no Xvfb, or no XTEST or DAMAGE).

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../x_server.h"
#include "lost_display.h"
#include "pad_at_start.h"

namespace {

namespace fs = std::filesystem;
using smoke::count_of;
using smoke::display_lost_text;
using clock_type = std::chrono::steady_clock;

// Hang guards, not speed goals: a loaded machine is slow to start.
constexpr auto start_limit = std::chrono::seconds(120);
constexpr auto end_limit = std::chrono::seconds(40);
constexpr int frames_before_end = 5;
constexpr int default_runs = 8;
// Half the building runs end the session a step after the toolkit's first
// line, stepping through the dialog's build; the others a step after the
// click, through the toolkit's start and the opening of its display (here
// some 50 to 100 ms after the click, its first line at 200).
constexpr int building_step_ms = 7;
constexpr int building_steps = 12;
constexpr int click_first_ms = 45;
constexpr int click_step_ms = 9;
constexpr int click_steps = 12;
constexpr int default_cut_runs = 4;
// The cut runs' points: on the launcher (no chooser asked for), the focus
// coming back this long after the click (the toolkit starting, then opening
// its display), or after the toolkit first spoke (its dialog being built).
struct CutPoint {
    bool chooser;
    bool from_click;
    int delay_ms;
};
constexpr CutPoint cut_points[] = {{false, true, 0}, {true, true, 45}, {true, true, 120}, {true, false, 20}};

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// As a user turns to the program while the chooser comes up: the pointer
// over its window, the focus leaving it for the desktop and coming back.
void turn_to_window(Display* dpy, Window root, Window window, int left, int top) {
    for (int step = 0; step < 8; ++step) {
        XTestFakeMotionEvent(dpy, -1, left + 300 + step * 83, top + 200 + step * 41, CurrentTime);
        XFlush(dpy);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XSetInputFocus(dpy, root, RevertToParent, CurrentTime);
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
    XFlush(dpy);
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files the program left in its own data folder, by their names there.
std::set<std::string> files_under(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        names.insert(fs::relative(it->path(), folder).string());
    }
    return names;
}

std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

enum class Ending { SignalOnly, ServerFirst, ProgramFirst };
// Where the "Load ROM" chooser is when the session ends.
enum class Chooser { Unasked, Up, Building };

struct RunResult {
    bool drawing = false;     // the window was mapped and showed frames
    bool chooser = false;     // the file chooser came up (Up), its toolkit spoke (Building)
    bool cut = false;         // the cut came where it was meant to (cut runs)
    bool ended = false;       // by itself, within the limit
    int status = 0;           // waitpid's
    std::string err;          // its standard error
    std::set<std::string> files;  // what it left in its data folder
    bool crash_log = false;
};

// One start and one end of the program on an X server of its own. With
// `cut`, the preloaded cut ends the session (and `ending` is not used).
RunResult run_once(const std::string& program, Ending ending, bool with_pad, Chooser with_chooser,
                   int building_delay_ms = 0, bool from_click = false, bool cut = false) {
    RunResult result;
    std::string display_name;
    const pid_t server = vdtest::start_x_server(display_name, "1600x900x24");
    if (server < 0) {
        return result;
    }
    Display* dpy = XOpenDisplay(display_name.c_str());
    if (dpy == nullptr) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        return result;
    }
    XSetErrorHandler(ignore_x_errors);
    // The cut runs' server ends under this connection too.
    smoke::keep_going_when_lost(dpy);
    int damage_event = 0, damage_error = 0;
    XDamageQueryExtension(dpy, &damage_event, &damage_error);
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    std::string dir_template = (fs::temp_directory_path() / "vdvesk_session_end_XXXXXX").string();
    if (mkdtemp(dir_template.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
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
    if (chdir(work.c_str()) != 0) {
        std::perror("chdir");
        std::exit(1);
    }
    std::vector<std::string> environment = with_pad ? smoke::environment_with_pad() : smoke::environment_without_pad();
    const fs::path cut_armed = home / "cut_armed";
    if (cut) {
        bool preloaded = false;
        for (std::string& entry : environment) {
            if (entry.rfind("LD_PRELOAD=", 0) == 0) {
                entry += std::string(":") + SMOKE_CUT_LIBRARY;
                preloaded = true;
            }
        }
        if (!preloaded) {
            environment.push_back(std::string("LD_PRELOAD=") + SMOKE_CUT_LIBRARY);
        }
        environment.push_back("SMOKE_CUT_ARMED=" + cut_armed.string());
        environment.push_back("SMOKE_CUT_SERVER=" + std::to_string(server));
    }
    std::vector<char*> env = smoke::environment_pointers(environment);
    const pid_t pid = vesk_test::spawn_helper({program, "--no-message-boxes"},
                                              {(home / "stdout.txt").string(), (home / "stderr.txt").string()}, env.data());
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }

    Window window = 0;
    bool mapped = false;
    Damage damage = 0;
    int frames = 0;
    bool ended_early = false;
    const auto start_deadline = clock_type::now() + start_limit;
    while (clock_type::now() < start_deadline && (!mapped || frames < frames_before_end)) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == CreateNotify && ev.xcreatewindow.parent == root && ev.xcreatewindow.width == 1280 &&
                ev.xcreatewindow.height == 720) {
                window = ev.xcreatewindow.window;
            } else if (ev.type == MapNotify && window != 0 && ev.xmap.window == window) {
                mapped = true;
                damage = XDamageCreate(dpy, window, XDamageReportNonEmpty);
            } else if (damage != 0 && ev.type == damage_event + XDamageNotify) {
                ++frames;
                XDamageSubtract(dpy, damage, None, None);
            }
        }
        if (waitpid(pid, &result.status, WNOHANG) == pid) {
            ended_early = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.drawing = mapped && frames >= frames_before_end;

    int left = 0, top = 0;
    if (result.drawing) {
        Window child = 0;
        XTranslateCoordinates(dpy, window, root, 0, 0, &left, &top, &child);
    }
    if (result.drawing && with_chooser != Chooser::Unasked) {
        XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
        XTestFakeMotionEvent(dpy, -1, left + 490, top + 308, CurrentTime);
        XSync(dpy, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        XTestFakeMotionEvent(dpy, -1, left + 640, top + 308, CurrentTime); // "Load ROM"
        XSync(dpy, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const size_t said_before = read_file(home / "stderr.txt").size();
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XSync(dpy, False);
        const auto clicked = clock_type::now();
        const auto chooser_deadline = clicked + std::chrono::seconds(30);
        // The toolkit's first line (here its settings' store is missing), or
        // its dialog's window where it says nothing (not the small hidden ones
        // it makes as it starts): its dialog is being built. Before either the
        // toolkit starts and opens its display.
        const auto toolkit_spoke = [&] {
            const std::string said = read_file(home / "stderr.txt");
            bool made_window = false;
            while (XPending(dpy)) {
                XEvent ev;
                XNextEvent(dpy, &ev);
                made_window |= ev.type == CreateNotify && ev.xcreatewindow.parent == root &&
                               ev.xcreatewindow.window != window && ev.xcreatewindow.width >= 100 &&
                               ev.xcreatewindow.height >= 100;
            }
            return made_window || (said.size() > said_before && said.find('\n', said_before) != std::string::npos);
        };
        while (with_chooser == Chooser::Building && !from_click && !result.chooser &&
               clock_type::now() < chooser_deadline) {
            result.chooser = toolkit_spoke();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (with_chooser == Chooser::Building) {
            std::this_thread::sleep_until((from_click ? clicked : clock_type::now()) +
                                          std::chrono::milliseconds(building_delay_ms));
            if (!cut) {
                result.chooser = result.chooser || toolkit_spoke();
            }
        }
        while (with_chooser == Chooser::Up && !result.chooser && clock_type::now() < chooser_deadline) {
            while (XPending(dpy)) {
                XEvent ev;
                XNextEvent(dpy, &ev);
                result.chooser |= ev.type == MapNotify && ev.xmap.window != window && ev.xmap.event == root;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Drawn, and its toolkit's connection busy.
        if (with_chooser == Chooser::Up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    if (result.drawing && with_chooser == Chooser::Building && !cut) {
        turn_to_window(dpy, root, window, left, top);
    }
    if (result.drawing && cut) {
        // The cut comes as SDL takes in the focus's return: the server goes
        // with it, this connection too.
        // A busy machine may take the focus's going and return together:
        // the focus goes on turning until SDL asks.
        std::ofstream(cut_armed.string()) << "armed\n";
        const auto cut_deadline = clock_type::now() + std::chrono::seconds(60);
        auto next_turn = clock_type::now();
        while (!result.ended && !result.cut && clock_type::now() < cut_deadline) {
            if (clock_type::now() >= next_turn) {
                turn_to_window(dpy, root, window, left, top);
                next_turn = clock_type::now() + std::chrono::seconds(1);
            }
            result.ended = waitpid(pid, &result.status, WNOHANG) == pid;
            result.cut = fs::exists(cut_armed.string() + ".cut");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (result.drawing && with_chooser != Chooser::Building && !cut) {
        // Over the launcher's rows and off them: the UI's cursor changes as
        // the pointer crosses its buttons, each change a request on the display.
        for (int step = 0; step < 60; ++step) {
            XTestFakeMotionEvent(dpy, -1, left + 100 + (step * 97) % 1080, top + 120 + (step * 61) % 480, CurrentTime);
            XFlush(dpy);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The last moves are on their way; this connection goes with the server.
    XCloseDisplay(dpy);
    if (!ended_early && cut) {
        // The program is told to end too, as a logout tells it, once the
        // cut was made (the server is ending already).
        if (!result.ended) {
            kill(pid, SIGTERM);
        }
    } else if (!ended_early) {
        switch (ending) {
        case Ending::SignalOnly: kill(pid, SIGTERM); break;
        case Ending::ServerFirst:
            kill(server, SIGTERM);
            kill(pid, SIGTERM);
            break;
        case Ending::ProgramFirst:
            kill(pid, SIGTERM);
            kill(server, SIGTERM);
            break;
        }
    }
    if (!ended_early && !result.ended) {
        const auto end_deadline = clock_type::now() + end_limit;
        while (clock_type::now() < end_deadline) {
            if (waitpid(pid, &result.status, WNOHANG) == pid) {
                result.ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!result.ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &result.status, 0);
        }
    }
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);

    result.err = read_file(home / "stderr.txt");
    result.crash_log = fs::exists(work / "crash_log.txt") || fs::exists(data / "vdvesk" / "crash_log.txt");
    result.files = files_under(data / "vdvesk");
    if (chdir("/") != 0) {
        std::perror("chdir");
    }
    std::error_code ec;
    fs::remove_all(home, ec);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: %s VDVESK [RUNS [BUILDING_RUNS [CUT_RUNS]]]\n", argv[0]);
        return 1;
    }
    if (!vdtest::have_xvfb()) {
        std::printf("Xvfb not found; skipping\n");
        return 77;
    }
    const std::string program = fs::absolute(argv[1]).string();
    const int runs = argc >= 3 ? std::atoi(argv[2]) : default_runs;
    const int building_runs = argc >= 4 ? std::atoi(argv[3]) : runs;
    const int cut_runs = argc >= 5 ? std::atoi(argv[4]) : default_cut_runs;
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);

    // The reference: the signal alone, the display staying.
    const RunResult reference = run_once(program, Ending::SignalOnly, true, Chooser::Unasked);
    if (!reference.drawing) {
        std::printf("the program showed no frames on its own X server; skipping\n%s", reference.err.c_str());
        return 77;
    }
    const bool reference_ok = reference.ended && WIFEXITED(reference.status) && WEXITSTATUS(reference.status) == 0;
    std::printf("%s: the signal alone ends the program with status 0\n", reference_ok ? "ok" : "FAIL");
    if (!reference_ok) {
        std::printf("--- stderr ---\n%s", reference.err.c_str());
        return 1;
    }
    std::set<std::string> expected_files = reference.files;
    expected_files.erase("instance.lock");

    int failed = 0;
    const int all_runs = runs + building_runs + cut_runs;
    for (int run = 0; run < all_runs; ++run) {
        const bool cut = run >= runs + building_runs;
        const CutPoint& point = cut_points[(run - runs - building_runs) % std::size(cut_points)];
        const bool building = run >= runs && !cut;
        const int building_run = run - runs;
        // The building runs take turns at what they step through, each way with both endings.
        const Ending ending = (building ? building_run / 2 : run) % 2 == 0 ? Ending::ServerFirst : Ending::ProgramFirst;
        const bool with_pad = (run / 2) % 2 == 0;
        const Chooser with_chooser = cut        ? (point.chooser ? Chooser::Building : Chooser::Unasked)
                                     : building ? Chooser::Building
                                     : run % 3 == 2 ? Chooser::Up
                                                    : Chooser::Unasked;
        const bool from_click = cut ? point.from_click : building && building_run % 2 == 1;
        const int delay = cut          ? point.delay_ms
                          : !building  ? 0
                          : from_click ? click_first_ms + (building_run / 2 * 5 % click_steps) * click_step_ms
                                       : (building_run / 2 * 5 % building_steps) * building_step_ms;
        RunResult r = run_once(program, ending, with_pad, with_chooser, delay, from_click, cut);
        r.files.erase("instance.lock");
        std::vector<std::string> problems;
        if (!r.drawing) problems.push_back("the window showed no frames before the end");
        if (cut && r.drawing && !r.cut) {
            problems.push_back("SDL asked for no modifier map after the focus came back: the cut was not made");
        }
        if (cut && r.cut && r.ended && !(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1)) {
            problems.push_back("the display lost under its request did not end it with status 1");
        }
        if (count_of(r.err, display_lost_text) > 1) problems.push_back("the lost display was told more than once");
        if (!r.ended) problems.push_back("it did not end by itself");
        if (r.ended && !WIFEXITED(r.status)) {
            problems.push_back("it ended by signal " + std::to_string(WTERMSIG(r.status)));
        }
        if (r.ended && WIFEXITED(r.status) && WEXITSTATUS(r.status) != 0 && WEXITSTATUS(r.status) != 1) {
            problems.push_back("its status is " + std::to_string(WEXITSTATUS(r.status)));
        }
        if (r.err.find("crashed") != std::string::npos || r.crash_log) problems.push_back("it crashed");
        if (r.err.find("would exceed buffer size") != std::string::npos) {
            problems.push_back("it made a request on the lost display");
        }
        if (r.err.find("The stop did not finish") != std::string::npos) problems.push_back("its stop did not finish");
        // Status 1 is the program's for a lost display, told as it ends; a
        // toolkit's own handler ends the process with it too, silently and
        // without the saves of the program's end.
        if (r.ended && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1 &&
            r.err.find(display_lost_text) == std::string::npos &&
            r.err.find("The window was destroyed from outside; ending.") == std::string::npos) {
            problems.push_back("it ended with status 1 without telling a lost display");
        }
        if (r.files != expected_files) {
            problems.push_back("its data folder holds [" + joined(r.files) + "], an ordinary end leaves [" +
                               joined(expected_files) + "]");
        }
        const std::string chooser_text = cut && with_chooser == Chooser::Unasked ? ", the cut on the launcher"
                                         : with_chooser == Chooser::Unasked ? ""
                                         : with_chooser == Chooser::Up
                                             ? (r.chooser ? ", the chooser up" : ", no chooser came up")
                                         : from_click ? ", the chooser opening (" + std::to_string(delay) +
                                                            " ms after the click" +
                                                            (cut ? ")" : r.chooser ? ", its toolkit spoke)"
                                                                                   : ", its toolkit silent)")
                                         : r.chooser ? ", the chooser being built (" + std::to_string(delay) +
                                                           " ms after its toolkit's first line or window)"
                                                     : ", the chooser's toolkit said nothing";
        std::printf("%s: run %d (%s, %s controller%s): status %d\n", problems.empty() ? "ok" : "FAIL", run + 1,
                    cut ? "the display cut under SDL's request"
                        : ending == Ending::ServerFirst ? "server first" : "program first",
                    with_pad ? "a" : "no", chooser_text.c_str(), WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1);
        if (!problems.empty()) {
            ++failed;
            for (const std::string& problem : problems) {
                std::printf("  %s\n", problem.c_str());
            }
            std::printf("--- stderr ---\n%s--- end ---\n", r.err.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", all_runs - failed, failed);
    return failed == 0 ? 0 : 1;
}
