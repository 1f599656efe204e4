// Starts the built program on the X display it is given, from a data folder
// of its own, with no game controller plugged in before the start, and drives
// its launcher with the keyboard and the mouse as a user would:
//   none            no controller at all, as on most desktops: none is
//                   opened, the arrow keys move the launcher's focus, a click
//                   on "Settings" and Escape open and close the settings, and
//                   a close of the window ends the program well
//   arrives_leaves  the same, with a controller that is plugged in while the
//                   launcher shows, moves its focus, and is pulled out again
//                   (twice), the keys and clicks going on between: each
//                   arrival and departure is told, and the program ends well
//
// controller_smoke VDVESK SCENARIO [SCREENSHOT_PREFIX]
// Exit 0 pass, 1 fail, 77 skip (no display).

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "x_driver.h"

namespace {

namespace fs = std::filesystem;
using smoke::check;
using smoke::difference;
using smoke::Shot;

// Hang guards, not speed goals.
constexpr int patience_seconds = 90;
// SDL's game-controller button for the d-pad's down.
constexpr int pad_down = 12;
// The focus drawn on an entry: its text in another colour, some hundreds of
// pixels of the window.
constexpr double focus_share = 0.0004;
// The launcher's "Settings" row, centred, in the 1280 x 720 window.
constexpr int row_x = 640, settings_y = 409;

size_t count_of(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s VDVESK none|arrives_leaves [SCREENSHOT_PREFIX]\n", argv[0]);
        return 1;
    }
    const std::string program = fs::absolute(argv[1]).string();
    const std::string scenario = argv[2];
    if (scenario != "none" && scenario != "arrives_leaves") {
        std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
        return 1;
    }

    smoke::Driver d;
    d.shot_prefix = argc > 3 ? argv[3] : "";
    d.pads = scenario == "none" ? smoke::Driver::Pads::Never : smoke::Driver::Pads::Later;
    if (const int skip = d.open(); skip != 0) return skip;
    if (!d.make_home("vdvesk_controller_")) return 1;
    fs::create_directories(d.home / "work");
    if (chdir((d.home / "work").c_str()) != 0) return 1;
    if (!d.start(program, {"--no-message-boxes"})) return 1;
    const fs::path out = d.home / "stdout.txt";
    const auto added = [&] { return count_of(smoke::read_all(out), "Controller added: "); };
    const auto removed = [&] { return count_of(smoke::read_all(out), "Controller removed: "); };

    check(d.wait_for([&] { return d.mapped; }, patience_seconds), "the main window was mapped");
    d.wait_for([&] { return smoke::colours(smoke::capture(d.dpy, d.win)) >= 64; }, patience_seconds);
    Shot last = d.settled("launcher", patience_seconds);
    const Shot launcher = last;
    check(smoke::colours(launcher) >= 64, "the window shows the launcher with its text");
    check(added() == 0, "no controller was opened at the start");

    // The arrow keys move the focus (the first press may only show it where
    // the pointer rests); a click on "Settings" opens the settings, Escape
    // closes them.
    const auto keys_and_clicks_drive_it = [&](const std::string& when) {
        std::string shot_name = when;
        for (char& c : shot_name) c = c == ' ' ? '_' : c;
        d.key(XK_Down);
        d.key(XK_Down);
        const Shot moved = d.changed_from(last, focus_share, ("keys_" + shot_name).c_str(), patience_seconds);
        check(difference(moved, last) > focus_share, "the arrow keys move the launcher's focus " + when);
        d.click(row_x, settings_y);
        const Shot settings = d.changed_from(moved, 0.02, ("settings_" + shot_name).c_str(), patience_seconds);
        check(difference(settings, moved) > 0.02, "a click on \"Settings\" opens the settings " + when);
        d.key(XK_Escape);
        last = d.changed_from(settings, 0.02, ("launcher_" + shot_name).c_str(), patience_seconds);
        check(difference(last, settings) > 0.02 && difference(last, launcher) < 0.02,
              "Escape closes the settings and the launcher shows again " + when);
        check(d.alive(), "the program still runs " + when);
    };

    keys_and_clicks_drive_it("with no controller");
    if (scenario == "arrives_leaves") {
        for (size_t round = 1; round <= 2; ++round) {
            const std::string nth = round == 1 ? "" : " again";
            check(d.plug_pad(), "a controller was plugged in" + nth);
            check(d.wait_for([&] { return added() == round; }, patience_seconds),
                  "the controller plugged in while the launcher shows was opened" + nth);
            check(d.press_pad(pad_down) && d.press_pad(pad_down), "the controller's button was pressed" + nth);
            const Shot moved = d.changed_from(last, focus_share, ("pad_down_" + std::to_string(round)).c_str(), patience_seconds);
            check(difference(moved, last) > focus_share, "the controller moves the launcher's focus" + nth);
            last = moved;
            keys_and_clicks_drive_it("with the controller in" + nth);
            check(d.unplug_pad(), "the controller was pulled out" + nth);
            check(d.wait_for([&] { return removed() == round; }, patience_seconds),
                  "the controller pulled out was told gone" + nth);
            keys_and_clicks_drive_it("after the controller left" + nth);
        }
    }

    d.close_window();
    check(d.ended_well(), "closing the window ended the program with status 0");
    check(smoke::read_all(d.home / "stderr.txt").find("pad_at_start") == std::string::npos,
          "the controller came and went as asked");
    if (scenario == "none") check(added() == 0 && removed() == 0, "no controller was opened or closed");
    std::printf("controllers added: %zu, removed: %zu\n", added(), removed());
    d.finish(smoke::failures != 0);
    return smoke::failures == 0 ? 0 : 1;
}
