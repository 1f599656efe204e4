// A logout while the program shows something of its own over the launcher:
// the X server of the test's own ends under it, as a session's end takes the
// display away. The program must end by itself with status 1, telling the
// lost display once, never crash, and save what it saves on exit.
//
// With the pointer over the program's window, the logout lands as SDL puts
// the UI's next cursor on it (cut_display.cpp, preloaded: the connection shut
// down under that request and the server told to end).
//
//   box       an error box is up (a damaged settings file read at the start
//             is told in one; SDL shows it from a child process of the
//             program's, on a display of the child's own, and draws its text
//             in a bitmap font of the server's: the server gets one of the
//             test's own)
//   settings  the configuration window is open, the volume just set on its
//             Sound tab, the pointer moving over it: the volume is saved
//   mods      the mod menu is open, the pointer moving over it
//
// logout_smoke VDVESK box|settings|mods
// Exit 0 pass, 1 fail, 77 skip (no Xvfb, no XTEST or DAMAGE).

#include <X11/Xlib.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../x_server.h"
#include "lost_display.h"
#include "vesk_test_paths.h"
#include "x_driver.h"

namespace {

namespace fs = std::filesystem;
using smoke::check;
using smoke::count_of;
using smoke::display_lost_text;
using smoke::sleep_ms;

constexpr int patience_seconds = smoke::Driver::patience_seconds;
// A hang guard, not a speed goal.
constexpr int end_seconds = 40;

// The launcher's rows, centred, in the 1280 x 720 window; the configuration
// window's Sound tab and the point on its volume slider.
constexpr int row_x = 640, settings_y = 409, mods_y = 460;
constexpr int sound_tab_x = 519, tab_y = 70, slider_x = 330, volume_y = 141;

// A folder with one bitmap font the X server can load, in the size SDL's
// box asks for (12 points): printable ASCII, each letter a hollow box.
bool write_box_font(const fs::path& folder) {
    const char* name = "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1";
    std::ofstream font(folder / "box.bdf");
    font << "STARTFONT 2.1\nFONT " << name << "\nSIZE 12 75 75\nFONTBOUNDINGBOX 7 13 0 -2\n"
         << "STARTPROPERTIES 3\nFONT_ASCENT 11\nFONT_DESCENT 2\nDEFAULT_CHAR 32\nENDPROPERTIES\nCHARS 95\n";
    for (int code = 32; code < 127; ++code) {
        font << "STARTCHAR c" << code << "\nENCODING " << code << "\nSWIDTH 538 0\nDWIDTH 7 0\nBBX 7 13 0 -2\nBITMAP\n";
        for (int row = 0; row < 13; ++row) {
            const bool edge = row == 1 || row == 9;
            font << (code == 32 || row == 0 || row > 9 ? "00" : edge ? "7C" : "44") << "\n";
        }
        font << "ENDCHAR\n";
    }
    font << "ENDFONT\n";
    std::ofstream(folder / "fonts.dir") << "1\nbox.bdf " << name << "\n";
    return font.good();
}

// Sees the error box come up: a window of its own mapped on the root.
struct Driver : smoke::Driver {
    bool box_seen = false;

protected:
    void other_event(const XEvent& ev) override {
        if (ev.type == MapNotify && ev.xmap.window != win && ev.xmap.event == root && !ev.xmap.override_redirect) {
            box_seen = true;
        }
    }
};

// On and off the window's tabs and about its page, as a hand moves: the UI
// changes its cursor as the pointer comes onto what it can be pressed on and
// leaves it.
void move_about(Driver& d) {
    for (int step = 0; step < 40; ++step) {
        if (step % 4 == 0) {
            d.move(sound_tab_x, tab_y);
        } else {
            d.move(100 + (step * 97) % 1080, 200 + (step * 61) % 450);
        }
        sleep_ms(20);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s VDVESK box|settings|mods\n", argv[0]);
        return 1;
    }
    const std::string program = fs::absolute(argv[1]).string();
    const std::string scenario = argv[2];
    if (scenario != "box" && scenario != "settings" && scenario != "mods") {
        std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
        return 1;
    }
    if (!vdtest::have_xvfb()) {
        std::printf("Xvfb not found; skipping\n");
        return 77;
    }
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    std::string font_template = (fs::temp_directory_path() / "vdvesk_logout_font_XXXXXX").string();
    if (mkdtemp(font_template.data()) == nullptr || !write_box_font(font_template)) return 1;
    const fs::path font_folder = font_template;
    std::string display_name;
    const pid_t server = vdtest::start_x_server(display_name, "1600x900x24", {"-fp", font_folder.string() + ",built-ins"});
    if (server < 0) {
        std::printf("Xvfb did not start; skipping\n");
        return 77;
    }
    setenv("DISPLAY", display_name.c_str(), 1);

    Driver d;
    if (const int skip = d.open(); skip != 0) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        return skip;
    }
    // This connection goes with the server.
    smoke::keep_going_when_lost(d.dpy);
    if (!d.make_home("vdvesk_logout_")) return 1;
    const fs::path data = d.home / "data" / "vdvesk";
    fs::create_directories(d.home / "work");
    if (chdir((d.home / "work").c_str()) != 0) return 1;
    std::vector<std::string> arguments = {"--no-message-boxes"};
    if (scenario == "box") {
        // Read at the start, told once the window is up: in a box.
        fs::create_directories(data);
        std::ofstream(data / "graphics.json") << R"({"res_option": "Orig)";
        std::ofstream(data / "graphics.json.bak") << R"({"res_option": "Auto"})";
        arguments.clear();
    }
    const fs::path cut_armed = d.home / "cut_armed";
    if (scenario != "box") {
        const char* preloaded = std::getenv("LD_PRELOAD");
        setenv("LD_PRELOAD", (std::string(SMOKE_CUT_LIBRARY) + (preloaded != nullptr ? std::string(":") + preloaded : "")).c_str(), 1);
        setenv("SMOKE_CUT_ARMED", cut_armed.c_str(), 1);
        setenv("SMOKE_CUT_AT", "cursor", 1);
        setenv("SMOKE_CUT_SERVER", std::to_string(server).c_str(), 1);
    }
    if (!d.start(program, arguments)) return 1;

    d.require(d.wait_for([&] { return d.mapped; }, patience_seconds), "the main window was mapped");
    if (scenario == "box") {
        d.require(d.wait_for([&] { return d.box_seen; }, patience_seconds), "the error box came up");
        sleep_ms(500); // drawn, and waiting for its answer
        d.move(640, 360);
    } else {
        d.require(d.wait_for([&] { return smoke::shows_launcher(smoke::capture(d.dpy, d.win)); }, patience_seconds),
                  "the launcher is drawn");
        const smoke::Shot launcher = d.settled("launcher");
        if (scenario == "settings") {
            d.click(row_x, settings_y);
            const smoke::Shot settings = d.changed_from(launcher, 0.02, "settings");
            d.require(smoke::difference(settings, launcher) > 0.02, "a click on \"Settings\" shows the configuration window");
            d.click(sound_tab_x, tab_y);
            const smoke::Shot sound = d.changed_from(settings, 0.005, "sound_tab");
            d.click(slider_x, volume_y);
            d.changed_from(sound, 0.0005, "volume_set");
        } else {
            d.click(row_x, mods_y);
            const smoke::Shot menu = d.changed_from(launcher, 0.01, "mods");
            d.require(smoke::difference(menu, launcher) > 0.01, "a click on \"Mods\" shows the mod menu");
        }
        // The pointer over it, the UI changing its cursor: the session ends
        // under the first change.
        // A busy machine may take the moves late, or all at once: the hand
        // goes on moving until the UI changes its cursor.
        std::ofstream(cut_armed) << "armed\n";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(patience_seconds);
        bool cut = false;
        while (!cut && std::chrono::steady_clock::now() < until) {
            move_about(d);
            cut = d.wait_for([&] { return fs::exists(cut_armed.string() + ".cut"); }, 1);
        }
        check(cut, "the display was cut as SDL put the UI's cursor on the window");
    }

    // The session ends: the display goes from under the program.
    kill(server, SIGTERM);
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(end_seconds);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ended = waitpid(d.pid, &status, WNOHANG) == d.pid;
        sleep_ms(10);
    }
    if (ended) d.pid = 0;
    waitpid(server, nullptr, 0);

    const std::string err = smoke::read_all(d.home / "stderr.txt");
    check(ended, "the program ended by itself once its display was gone");
    check(!ended || (WIFEXITED(status) && WEXITSTATUS(status) == 1),
          "it ended with status 1 (" + std::string(!ended ? "still running" : WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status)) : "signal " + std::to_string(WTERMSIG(status))) + ")");
    check(count_of(err, display_lost_text) == 1,
          "it told the lost display once (" + std::to_string(count_of(err, display_lost_text)) + " times)");
    check(err.find("crashed") == std::string::npos && !fs::exists(d.home / "work" / "crash_log.txt") &&
              !fs::exists(data / "crash_log.txt"),
          "it did not crash");
    check(err.find("The stop did not finish") == std::string::npos, "its stop finished");
    if (scenario == "settings") {
        const std::string sound = smoke::read_all(data / "sound.json");
        check(sound.find("main_volume") != std::string::npos && sound.find("\"main_volume\": 100") == std::string::npos,
              "the volume set before the logout was saved: " + sound);
    }
    d.finish(smoke::failures != 0);
    std::error_code ignored;
    fs::remove_all(font_folder, ignored);
    return smoke::failures == 0 ? 0 : 1;
}
