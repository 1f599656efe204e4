// Drives the built program's windows with mouse and keyboard as a user would,
// on the X display it is given, from a data folder of its own:
//   escape     opens "Settings" with a click and closes it with Escape
//   configure  opens a mod's options with "Configure" and closes them again
//   install    drops a zip of a code mod and its library on the window: both
//              are installed and the mod menu lists the mod
//   nine_drop  opens and closes the Mods tab and the Settings, then drops
//              nine new mods: the Mods tab lists them
//   settings_drop  opens and closes the Settings, then drops nine new mods:
//              the Mods tab the drop shows is the one drawn selected (the
//              focus pulses on it), and Tab does not light General
//   overwrite_exit  drops a newer copy of an installed mod and closes the
//              window under the overwrite question: nothing staged is left
//   waiting_drop  drops 1.1.0 of an installed mod, then 1.2.0 while the
//              question is up, and clicks "Overwrite": the next question is
//              asked, 1.1.0 installed; closed under it, 1.1.0 stays
//   waiting_exit  drops 1.1.0 of an installed mod, then 1.2.0 of it and a
//              new mod with a broken file while the question is up, and
//              closes the window: nothing is installed, and the program's
//              message names every file of the two waiting drops
//   settings_exit  sets the volume and closes the window with the settings
//              open, starts again, sets the rumble and sends SIGTERM: both
//              are saved; and the window asks for its minimum size
//   fullscreen_exit  presses F11 on the launcher and closes the window: the
//              window mode is in graphics.json for the next start
//   names_drop  drops mods named in other scripts, with an emoji, spaces, a
//              backslash and bytes that are no UTF-8, as a file manager
//              does (the URIs percent-encoded): each installs under its very
//              name; then files named with a line feed and with ESC: the
//              window says why they cannot be installed, and no raw
//              control byte reaches the terminal
// and checks that the program is still running and shows what it should.
//
// ("tabs" only takes pictures of the configuration window's first tabs.)
//
// ui_smoke VDVESK ASSET_FOLDER SCENARIO [SCREENSHOT_PREFIX]
// Exit 0 pass, 1 fail, 77 skip (no display).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "x_driver.h"

namespace {

namespace fs = std::filesystem;
using smoke::Box;
using smoke::check;
using smoke::difference;
using smoke::light_pixels;
using smoke::pixels_over;
using smoke::read_all;
using smoke::Shot;

class Driver : public smoke::Driver {
public:
    // Drag and drop of files from a window of our own, as a file manager does
    // it: each a file URI, every byte but the unreserved ones percent-encoded.
    bool drop_file(const fs::path& file) { return drop_files({file}); }
    bool drop_files(const std::vector<fs::path>& files) {
        uri_list.clear();
        for (const fs::path& file : files) uri_list += "file://" + uri_path(fs::absolute(file).string()) + "\r\n";
        status_seen = drop_accepted = finished_seen = false;
        source = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(dpy, atom("XdndSelection"), source, CurrentTime);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, win, atom("XdndAware"), 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) != Success || count == 0) {
            std::printf("the window takes no drops\n");
            return false;
        }
        const long version = std::min<long>(5, long(*reinterpret_cast<unsigned long*>(data)));
        XFree(data);
        send(atom("XdndEnter"), {long(source), version << 24, long(atom("text/uri-list")), 0, 0});
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, win, root, 640, 360, &rx, &ry, &child);
        send(atom("XdndPosition"), {long(source), 0, (long(rx) << 16) | long(ry), CurrentTime, long(atom("XdndActionCopy"))});
        if (!wait_for([&] { return status_seen; }, patience_seconds) || !drop_accepted) {
            std::printf("the window did not accept the drop\n");
            return false;
        }
        send(atom("XdndDrop"), {long(source), 0, CurrentTime, 0, 0});
        return wait_for([&] { return finished_seen; }, patience_seconds);
    }

protected:
    void other_event(const XEvent& ev) override {
        if (ev.type == SelectionRequest) {
            answer_selection(ev.xselectionrequest);
        } else if (ev.type == ClientMessage && ev.xclient.message_type == atom("XdndStatus")) {
            status_seen = true;
            drop_accepted = (ev.xclient.data.l[1] & 1) != 0;
        } else if (ev.type == ClientMessage && ev.xclient.message_type == atom("XdndFinished")) {
            finished_seen = true;
        }
    }

private:
    Window source = 0;
    std::string uri_list;

    static std::string uri_path(const std::string& path) {
        static constexpr char digit[] = "0123456789ABCDEF";
        std::string out;
        for (const char c : path) {
            const auto u = static_cast<unsigned char>(c);
            if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '/' || c == '-' ||
                c == '.' || c == '_' || c == '~') {
                out += c;
            } else {
                out += '%';
                out += digit[u >> 4];
                out += digit[u & 0xF];
            }
        }
        return out;
    }
    bool status_seen = false, drop_accepted = false, finished_seen = false;

    Atom atom(const char* name) { return XInternAtom(dpy, name, False); }
    void send(Atom type, std::vector<long> l) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.display = dpy;
        ev.xclient.window = win;
        ev.xclient.message_type = type;
        ev.xclient.format = 32;
        for (size_t i = 0; i < 5 && i < l.size(); ++i) ev.xclient.data.l[i] = l[i];
        XSendEvent(dpy, win, False, NoEventMask, &ev);
        XFlush(dpy);
    }
    void answer_selection(const XSelectionRequestEvent& req) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = req.display;
        reply.xselection.requestor = req.requestor;
        reply.xselection.selection = req.selection;
        reply.xselection.target = req.target;
        reply.xselection.time = req.time;
        reply.xselection.property = None;
        if (req.target == atom("text/uri-list") && req.property != None) {
            XChangeProperty(dpy, req.requestor, req.property, req.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uri_list.data()), int(uri_list.size()));
            reply.xselection.property = req.property;
        }
        XSendEvent(dpy, req.requestor, False, NoEventMask, &reply);
        XFlush(dpy);
    }
};

void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A mod with one option, as a folder in the mods folder.
void add_mod_with_options(const fs::path& mods) {
    write_file(mods / "smoke_options" / "mod.json",
               R"({"game_id":"vd","id":"smoke_options","display_name":"Smoke Options","version":"1.0.0",)"
               R"("authors":["Smoke"],"minimum_vesk_version":"0.0.0","short_description":"A mod with options",)"
               R"("config_schema":{"options":[{"id":"fast","name":"Fast Mode","type":"Bool","default":false}]}})");
}

// A zip of a mod package and its native library, made with Python's zip
// writer (an independent producer of the archives users have).
bool make_code_mod_zip(const fs::path& scratch, const fs::path& zip) {
    fs::create_directories(scratch);
    const fs::path script = scratch / "make_zip.py";
    write_file(script,
               "import io, sys, zipfile\n"
               "pkg = io.BytesIO()\n"
               "with zipfile.ZipFile(pkg, 'w') as z:\n"
               "    z.writestr('mod.json', '{\"game_id\":\"vd\",\"id\":\"smoke_code\",\"display_name\":\"Smoke Code\","
               "\"version\":\"1.0.0\",\"authors\":[\"Smoke\"],\"minimum_vesk_version\":\"0.0.0\"}')\n"
               "    z.writestr('data.bin', 'payload')\n"
               "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
               "    z.writestr('smoke_code.vkm', pkg.getvalue())\n"
               "    z.writestr('smoke_native.so', b'\\x7fELF smoke library')\n");
    const std::string make = "python3 '" + script.string() + "' '" + zip.string() + "'";
    return std::system(make.c_str()) == 0;
}

// A mod package of the given version, written by Python's zipfile.
bool make_mod_package(const fs::path& scratch, const fs::path& package, const std::string& version,
                      const std::string& id = "smoke_code") {
    fs::create_directories(scratch);
    const fs::path script = scratch / "make_package.py";
    write_file(script,
               "import sys, zipfile\n"
               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
               "    z.writestr('mod.json', '{\"game_id\":\"vd\",\"id\":\"' + sys.argv[3] + '\",\"display_name\":\"Smoke Code\","
               "\"version\":\"' + sys.argv[2] + '\",\"authors\":[\"Smoke\"],\"minimum_vesk_version\":\"0.0.0\"}')\n"
               "    z.writestr('data.bin', 'payload ' + sys.argv[2])\n");
    const std::string make =
        "python3 '" + script.string() + "' '" + package.string() + "' '" + version + "' '" + id + "'";
    return std::system(make.c_str()) == 0;
}

// Nine new mods (smoke_nine_1 to 9) made and dropped on the window at once,
// installed into `mods`.
void drop_nine_mods(Driver& d, const fs::path& mods) {
    std::vector<fs::path> packages;
    fs::create_directories(d.home / "drops");
    for (int i = 1; i <= 9; ++i) {
        const std::string id = "smoke_nine_" + std::to_string(i);
        packages.push_back(d.home / "drops" / (id + ".vkm"));
        check(make_mod_package(d.home / "scratch", packages.back(), "1.0.0", id), "package " + id + " was made");
    }
    check(d.drop_files(packages), "the window took the drop");
    const bool installed = d.wait_for([&] {
        return std::all_of(packages.begin(), packages.end(), [&](const fs::path& p) { return fs::exists(mods / p.filename()); });
    }, Driver::patience_seconds);
    check(installed, "the nine mods were installed");
}

// Warm light pixels in a box: the orange the configuration window draws the
// focused tab and a focused slider's handle in.
size_t warm_pixels(const Shot& s, const Box& box) {
    size_t count = 0;
    for (int y = std::max(box.top, 0); y < box.bottom && y < s.h; ++y) {
        for (int x = std::max(box.left, 0); x < box.right && x < s.w; ++x) {
            const uint32_t p = s.at(x, y);
            const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
            count += r > 150 && g > 90 && r - b > 70;
        }
    }
    return count;
}

// The configuration window's tab labels along its top, and the handle of a
// slider under a point. The focus pulses: a wait looks until a picture
// shows it lit.
Box tab_box(int left, int right) { return {left, 50, right, 95}; }
Box handle_box(int x, int y) { return {x - 8, y - 8, x + 9, y + 9}; }

// A tab is drawn selected with a bar under its label, whether it has the
// focus or not; the focus alone lights the label, not the bar. A tab's bar
// spans the tab, its two rows just above the line under the tab row.
struct TabBar {
    int left, right;
};
constexpr int bar_top = 91, bar_bottom = 93;
bool tab_selected(const Shot& s, const TabBar& tab) {
    const size_t own = pixels_over(s, {tab.left, bar_top, tab.right, bar_bottom}, 150);
    const size_t all = pixels_over(s, {0, bar_top, s.w, bar_bottom}, 150);
    // Most of the bar's two rows, and no bar under another tab.
    return own >= size_t(tab.right - tab.left) * 2 * 4 / 5 && all - own < 8;
}

// The pages' first rows: General's has more options below its first, the
// Sound page has its one option (Main Volume) alone.
const Box first_option_label = {60, 112, 300, 134}, second_option = {60, 165, 410, 206};
constexpr TabBar general_bar{43, 178}, sound_bar{465, 576}, mods_bar{576, 676};
bool shows_general(const Shot& s) { return tab_selected(s, general_bar) && light_pixels(s, second_option) > 200; }
bool shows_sound(const Shot& s) {
    return tab_selected(s, sound_bar) && light_pixels(s, first_option_label) > 200 && light_pixels(s, second_option) == 0;
}

// The focused handle of a slider, lit under the point.
bool handle_at(const Shot& s, int x, int y) { return warm_pixels(s, handle_box(x, y)) > 20; }

// The overwrite question in the middle of the window: its title ("Overwrite
// Mods?", about 1500 light pixels) and its "Overwrite" button (about 550).
bool shows_question(const Shot& s) {
    return light_pixels(s, {415, 290, 660, 325}) > 1000 && light_pixels(s, {425, 385, 560, 420}) > 350;
}

// The mod menu in the Mods tab with one mod, "Smoke Code", in its list's
// first row (about 740 light pixels) and named in its details (about 1300).
bool lists_the_code_mod(const Shot& s) {
    return tab_selected(s, mods_bar) && light_pixels(s, {130, 100, 430, 130}) > 400 &&
           light_pixels(s, {525, 110, 700, 170}) > 800;
}

// The warm light pixels of the focus pulse in a box, the most of the pictures
// of at least 6 presented frames over at least one pulse (0.9 s).
size_t lit(Driver& d, const Box& box) {
    size_t most = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
    for (int i = 0; i < 6 || std::chrono::steady_clock::now() < until; ++i) {
        most = std::max(most, warm_pixels(smoke::capture(d.dpy, d.win), box));
        d.require(d.frames_after(1), "the program draws on while the focus pulses");
    }
    return most;
}

// Waits until a picture of the window shows the state; false once the time
// is up.
bool wait_until_shown(Driver& d, const std::function<bool(const Shot&)>& shows, int seconds = Driver::patience_seconds) {
    return d.wait_for([&] { return shows(smoke::capture(d.dpy, d.win)); }, seconds);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s VDVESK ASSET_FOLDER escape|configure|install|nine_drop|settings_drop|overwrite_exit|waiting_drop|waiting_exit|settings_exit|fullscreen_exit|names_drop [SCREENSHOT_PREFIX]\n", argv[0]);
        return 1;
    }
    const std::string program = fs::absolute(argv[1]).string();
    const fs::path run_folder = fs::absolute(argv[2]).parent_path();
    const std::string scenario = argv[3];

    Driver d;
    d.shot_prefix = argc > 4 ? argv[4] : "";
    if (const int skip = d.open(); skip != 0) return skip;
    const bool waiting = scenario == "waiting_drop" || scenario == "waiting_exit";
    if ((scenario == "install" || scenario == "overwrite_exit" || scenario == "nine_drop" || scenario == "settings_drop" ||
         scenario == "names_drop" || waiting) &&
        std::system("command -v python3 >/dev/null 2>&1") != 0) {
        std::printf("no python3 to make the zip; skipping\n");
        return 77;
    }

    if (!d.make_home("vdvesk_ui_smoke_")) return 1;
    const fs::path data = d.home / "data";
    const fs::path mods = data / "vdvesk" / "mods";
    fs::create_directories(mods);
    if (scenario == "configure") add_mod_with_options(mods);
    std::string installed;
    if (scenario == "overwrite_exit" || waiting) {
        if (!make_mod_package(d.home / "scratch", mods / "smoke_code.vkm", "1.0.0")) return 1;
        installed = read_all(mods / "smoke_code.vkm");
    }
    if (chdir(run_folder.c_str()) != 0) return 1;

    // Starts the program and waits for its launcher.
    const auto start = [&](const char* shot_name) {
        if (!d.start(program, {"--no-message-boxes"})) return Shot{};
        check(d.wait_for([&] { return d.mapped; }, Driver::patience_seconds), "the main window was mapped");
        // The launcher is drawn within a few frames, later on a busy machine.
        check(wait_until_shown(d, smoke::shows_launcher), "the launcher is drawn");
        return d.settled(shot_name);
    };

    // The launcher's rows, centred, in the 1280 x 720 window.
    constexpr int row_x = 640, settings_y = 409, mods_y = 460;
    // "Configure" at the foot of the mod menu's details panel.
    constexpr int configure_x = 1157, configure_y = 568;
    // The configuration window: the Sound tab, and a point on the slider of
    // its one option (Main Volume) and of the General tab's Rumble Strength.
    constexpr int sound_tab_x = 519, tab_y = 70, slider_x = 330, volume_y = 141, rumble_y = 141;
    // Its tabs' labels.
    const Box general_tab = tab_box(55, 170), mods_tab = tab_box(585, 665);

    const Shot launcher = start("launcher");
    check(!launcher.rgb.empty(), "the launcher can be read");

    if (scenario == "escape") {
        d.click(row_x, settings_y);
        const Shot settings = d.changed_from(launcher, 0.02, "settings");
        check(difference(settings, launcher) > 0.02, "a click on \"Settings\" shows the configuration window");
        // A click on an empty part of the page, as a user reading it does:
        // the focus goes to the window's document.
        d.click(900, 450);
        d.require(d.frames_after(3), "the program draws on after the click");
        d.key(XK_Escape);
        const Shot back = d.changed_from(settings, 0.02, "after_escape");
        check(d.alive(), "the program still runs");
        check(difference(back, settings) > 0.02, "Escape closes the window the mouse opened");
        check(difference(back, launcher) < 0.01, "the launcher shows again");
    } else if (scenario == "configure") {
        d.click(row_x, mods_y);
        const Shot menu = d.changed_from(launcher, 0.05, "mods");
        check(difference(menu, launcher) > 0.05, "a click on \"Mods\" shows the mod menu");
        // "Configure" at the foot of the details panel, right of the list.
        d.click(configure_x, configure_y);
        const Shot options = d.changed_from(menu, 0.05, "configure");
        check(d.alive(), "the program still runs after \"Configure\"");
        check(difference(options, menu) > 0.05, "\"Configure\" shows the mod's options");
        d.key(XK_Escape);
        const Shot closed = d.changed_from(options, 0.05, "configure_closed");
        check(d.alive(), "the program still runs after closing the options");
        check(difference(closed, options) > 0.05, "Escape closes the mod's options");
        check(fs::exists(data / "vdvesk" / "mod_config" / "smoke_options.json"), "closing saved the mod's options");
    } else if (scenario == "install") {
        const fs::path zip = d.home / "smoke_bundle.zip";
        check(make_code_mod_zip(d.home / "scratch", zip), "the mod zip was made");
        d.require(d.drop_file(zip), "the window took the drop");
        const bool installed = d.wait_for([&] { return fs::exists(mods / "smoke_code.vkm") && fs::exists(mods / "smoke_native.so"); },
                                          Driver::patience_seconds);
        check(fs::exists(mods / "smoke_code.vkm"), "the mod was installed");
        check(installed || fs::exists(mods / "smoke_native.so"), "its native library was installed beside it");
        d.require(wait_until_shown(d, lists_the_code_mod), "the mod menu lists the mod the drop installed");
        d.settled("dropped");
        check(d.alive(), "the program still runs after the drop");
    } else if (scenario == "overwrite_exit") {
        const fs::path update = d.home / "smoke_code.vkm";
        check(make_mod_package(d.home / "scratch", update, "1.1.0"), "the newer package was made");
        check(d.drop_file(update), "the window took the drop");
        const bool staged = d.wait_for([&] { return fs::exists(mods / "smoke_code.vkm.new"); }, Driver::patience_seconds);
        check(staged, "the drop was staged under the overwrite question");
        check(wait_until_shown(d, shows_question), "the overwrite question is drawn");
        d.settled("overwrite_question");
        d.close_window();
        check(d.ended_well(), "closing the window ended the program");
        check(!fs::exists(mods / "smoke_code.vkm.new"), "nothing staged was left in the mods folder");
        check(read_all(mods / "smoke_code.vkm") == installed, "the installed mod is as it was");
    } else if (waiting) {
        // The question's "Overwrite", left in its row below the one line.
        constexpr int overwrite_x = 484, overwrite_y = 403;
        const fs::path update = d.home / "smoke_code.vkm";
        const fs::path later = d.home / "later" / "smoke_code.vkm";
        fs::create_directories(later.parent_path());
        check(make_mod_package(d.home / "scratch", update, "1.1.0"), "the newer package was made");
        check(make_mod_package(d.home / "scratch", later, "1.2.0"), "the package after it was made");
        check(d.drop_file(update), "the window took the drop");
        check(d.wait_for([&] { return fs::exists(mods / "smoke_code.vkm.new"); }, Driver::patience_seconds),
              "the drop was staged");
        d.require(wait_until_shown(d, shows_question), "the overwrite question is drawn");
        const Shot asked = d.settled("question");
        std::vector<fs::path> second = {later};
        if (scenario == "waiting_exit") {
            const fs::path fresh = d.home / "smoke_new.vkm";
            check(make_mod_package(d.home / "scratch", fresh, "1.0.0", "smoke_new"), "a new package was made");
            write_file(d.home / "smoke_broken.vkm", "not a zip");
            check(d.drop_files({later}), "the window took the second drop");
            second = {fresh, d.home / "smoke_broken.vkm"};
        }
        check(d.drop_files(second), "the window took the drop behind the question");
        // The program has taken the drop in once it has drawn a few frames
        // after it.
        d.require(d.frames_after(10), "the program draws on after the drop");
        const Shot still = d.settled("question_still");
        check(difference(still, asked) < 0.01, "the question stays while the drop waits");
        if (scenario == "waiting_drop") {
            d.click(overwrite_x, overwrite_y);
            const bool next = d.wait_for([&] {
                return read_all(mods / "smoke_code.vkm").find("payload 1.1.0") != std::string::npos &&
                       fs::exists(mods / "smoke_code.vkm.new");
            }, Driver::patience_seconds);
            check(next, "1.1.0 was installed and the waiting 1.2.0 staged under its own question");
            check(wait_until_shown(d, shows_question), "the next question is drawn");
            d.settled("next_question");
            check(d.alive(), "the program still runs");
            d.close_window();
            check(d.ended_well(), "closing the window ended the program");
            check(read_all(mods / "smoke_code.vkm").find("payload 1.1.0") != std::string::npos,
                  "the version the first answer installed stays");
        } else {
            d.close_window();
            check(d.ended_well(), "closing the window ended the program");
            check(read_all(mods / "smoke_code.vkm") == installed, "the installed mod is as it was");
            check(!fs::exists(mods / "smoke_new.vkm"), "the waiting new mod was not installed");
            const std::string out = read_all(d.home / "stdout.txt");
            const std::string lead = "The mods dropped before the program ended were not installed:\n";
            check(out.find(lead + "smoke_code.vkm\n") != std::string::npos, "the waiting 1.2.0 is named");
            check(out.find(lead + "smoke_new.vkm\nsmoke_broken.vkm\n") != std::string::npos,
                  "both files of the drop after it are named");
        }
        bool staged_left = false;
        for (const auto& entry : fs::directory_iterator(mods)) staged_left |= entry.path().extension() == ".new";
        check(!staged_left, "nothing staged was left in the mods folder");
    } else if (scenario == "nine_drop") {
        // The Mods tab opened on the empty mods folder and closed, then the
        // Settings (another tab's page replaces the mod menu) and closed;
        // nine new mods dropped on the launcher are listed in the Mods tab
        // that the drop opens, without pressing its refresh button.
        // The focused tab's ring pulses, so no picture settles: each step
        // waits for what it shows.
        const auto after = [&](const std::function<bool(const Shot&)>& shows, const char* name) {
            d.require(wait_until_shown(d, shows), std::string("the window shows \"") + name + "\"");
            return d.shot(name);
        };
        const auto mods_tab_selected = [](const Shot& s) { return tab_selected(s, mods_bar); };
        const auto launcher_again = [&](const Shot& s) { return difference(s, launcher) < 0.01; };
        d.click(row_x, mods_y);
        const Shot empty = after(mods_tab_selected, "mods_empty");
        check(difference(empty, launcher) > 0.01, "a click on \"Mods\" shows the mod menu");
        d.key(XK_Escape);
        Shot last = after(launcher_again, "mods_closed");
        d.click(row_x, settings_y);
        last = after(shows_general, "settings");
        d.key(XK_Escape);
        last = after(launcher_again, "settings_closed");
        check(difference(last, launcher) < 0.01, "the launcher shows again");
        drop_nine_mods(d, mods);
        // The list and the details panel in place of "You have no mods".
        const Shot listed =
            after([&](const Shot& s) { return mods_tab_selected(s) && difference(s, empty) > 0.05; }, "nine_listed");
        check(d.alive(), "the program still runs after the drop");
        check(difference(listed, empty) > 0.05, "the Mods tab lists the dropped mods");
    } else if (scenario == "settings_drop") {
        d.click(row_x, settings_y);
        d.require(wait_until_shown(d, shows_general), "Settings opens on General, drawn selected");
        d.shot("settings");
        check(lit(d, general_tab) > 30, "General has the focus");
        d.key(XK_Escape);
        d.require(wait_until_shown(d, [&](const Shot& s) { return difference(s, launcher) < 0.01; }),
                "the launcher shows again");
        d.shot("settings_closed");
        drop_nine_mods(d, mods);
        d.require(wait_until_shown(d, [](const Shot& s) { return tab_selected(s, mods_bar); }),
                "the Mods tab shown is drawn selected");
        d.shot("dropped");
        check(lit(d, mods_tab) > 30, "the focus pulses on it");
        check(lit(d, general_tab) == 0, "General is not lit");
        d.key(XK_Tab);
        // Taken in once the program has drawn a few frames after it.
        d.require(d.frames_after(5), "the program draws on after Tab");
        d.shot("tab_pressed");
        check(lit(d, general_tab) == 0, "Tab does not light General");
        check(d.alive(), "the program still runs");
    } else if (scenario == "settings_exit") {
        // The window cannot be made too small to read.
        XSizeHints hints{};
        long supplied = 0;
        check(XGetWMNormalHints(d.dpy, d.win, &hints, &supplied) && (hints.flags & PMinSize) && hints.min_width == 960 &&
                  hints.min_height == 540,
              "the window asks for a minimum size of 960 x 540");
        // Settings, the Sound tab, a click on the volume slider; then the
        // window is closed with the configuration window still open. Each
        // step waits for the window to show the one before: General drawn
        // selected with its page, then Sound with its page, then the
        // slider's handle under the click there. The clicked tab has the
        // focus whether it is selected or not, and General's first slider
        // lies where the volume's does.
        d.click(row_x, settings_y);
        d.require(wait_until_shown(d, shows_general), "a click on \"Settings\" shows the configuration window on General");
        d.shot("settings");
        d.click(sound_tab_x, tab_y);
        d.require(wait_until_shown(d, shows_sound), "a click on \"Sound\" selects its tab and shows its page");
        d.shot("sound_tab");
        d.click(slider_x, volume_y);
        d.require(wait_until_shown(d, [&](const Shot& s) { return shows_sound(s) && handle_at(s, slider_x, volume_y); }),
                "the volume slider's handle moved to the click");
        d.shot("volume_set");
        d.close_window();
        d.require(d.ended_well(), "closing the window ended the program");
        const std::string sound = read_all(data / "vdvesk" / "sound.json");
        check(sound.find("\"main_volume\": 100") == std::string::npos && sound.find("main_volume") != std::string::npos,
              "the volume set before the close was saved: " + sound);

        // Started again: the General tab's rumble slider, then SIGTERM.
        const Shot again = start("launcher_again");
        d.require(!again.rgb.empty(), "the program started again");
        check(read_all(data / "vdvesk" / "sound.json") == sound, "the second start kept the saved volume");
        d.click(row_x, settings_y);
        d.require(wait_until_shown(d, shows_general), "the configuration window shows General again");
        d.shot("settings_again");
        d.click(slider_x, rumble_y);
        d.require(wait_until_shown(d, [&](const Shot& s) { return shows_general(s) && handle_at(s, slider_x, rumble_y); }),
                "the rumble slider's handle moved to the click");
        d.shot("rumble_set");
        kill(d.pid, SIGTERM);
        check(d.ended_well(), "SIGTERM ended the program");
        const std::string general = read_all(data / "vdvesk" / "general.json");
        check(general.find("\"rumble_strength\": 25") == std::string::npos && general.find("rumble_strength") != std::string::npos,
              "the rumble strength set before SIGTERM was saved: " + general);
    } else if (scenario == "fullscreen_exit") {
        // F11 on the launcher, then the window is closed: the next start
        // finds the window mode the key chose in graphics.json (Windowed is
        // the default) and keeps it. Whether the window fills the screen is
        // not checked: with no window manager here nothing resizes it.
        d.key(XK_F11);
        // Taken in once the program has drawn a few frames after it.
        d.require(d.frames_after(5), "the program draws on after F11");
        d.shot("fullscreen");
        d.close_window();
        d.require(d.ended_well(), "closing the window ended the program");
        const std::string graphics = read_all(data / "vdvesk" / "graphics.json");
        check(graphics.find("\"wm_option\": \"Fullscreen\"") != std::string::npos,
              "the window mode F11 chose was saved: " + graphics);
        const Shot again = start("launcher_again");
        check(!again.rgb.empty(), "the program started again");
        d.close_window();
        check(d.ended_well(), "closing the window ended the second run");
        check(read_all(data / "vdvesk" / "graphics.json") == graphics, "the second run kept the saved window mode");
    } else if (scenario == "names_drop") {
        // Names as Linux files may have them; each a mod of its own.
        const std::vector<std::string> installable = {
            "u_new_\xC3\xA9.vkm",                          // an accent
            "\xD0\x9C\xD0\xBE\xD0\xB4.vkm",                 // Cyrillic
            "\xE6\xA8\xA1\xE7\xB5\x84.vkm",                 // CJK
            "\xF0\x9F\x98\x80 two  spaces.vkm",              // an emoji and spaces
            "back\\slash%41.vkm",                         // a backslash, a percent sign
            "latin1_\xE9t\xE9.vkm",                        // bytes that are no UTF-8
        };
        const std::vector<std::string> refused = {"two\nlines.vkm", "esc\x1B[31m.vkm"};
        // Made under a plain name, then given its own.
        fs::create_directories(d.home / "drops");
        const auto make_named = [&](const std::string& name, const std::string& id) {
            const fs::path plain = d.home / "scratch" / "named.vkm", named = d.home / "drops" / name;
            check(make_mod_package(d.home / "scratch", plain, "1.0.0", id), "package " + id + " was made");
            fs::rename(plain, named);
            return named;
        };
        std::vector<fs::path> drops;
        std::vector<std::string> bytes;
        for (size_t i = 0; i < installable.size(); ++i) {
            drops.push_back(make_named(installable[i], "smoke_name_" + std::to_string(i + 1)));
            bytes.push_back(read_all(drops.back()));
        }
        d.require(d.drop_files(drops), "the window took the drop");
        const auto all_installed = [&] {
            for (size_t i = 0; i < drops.size(); ++i) {
                if (read_all(mods / installable[i]) != bytes[i]) return false;
            }
            return true;
        };
        check(d.wait_for(all_installed, Driver::patience_seconds), "each mod was installed under its very name");
        size_t in_mods = 0;
        for (const auto& entry : fs::directory_iterator(mods)) in_mods += entry.is_regular_file() ? 1 : 0;
        check(in_mods == installable.size(), "nothing else is in the mods folder");
        d.require(d.alive(), "the program still runs after the drop");
        // Each package is named "Smoke Code" inside.
        check(wait_until_shown(d, lists_the_code_mod), "the Mods tab lists the mods the drop installed");
        const Shot listed = d.shot("names_listed");
        std::vector<fs::path> bad;
        for (const std::string& name : refused) bad.push_back(make_named(name, "smoke_refused"));
        d.require(d.drop_files(bad), "the window took the second drop");
        // The message's title and its lines over the empty part of the
        // details panel (about 6900 light pixels; none there before).
        check(light_pixels(listed, {415, 255, 865, 385}) < 100, "the details panel is empty where the message goes");
        check(wait_until_shown(d, [](const Shot& s) { return light_pixels(s, {415, 255, 865, 385}) > 4000; }),
              "the window shows a message for the second drop");
        d.shot("names_refused");
        check(d.alive(), "the program still runs after it");
        size_t after = 0;
        for (const auto& entry : fs::directory_iterator(mods)) after += entry.is_regular_file() ? 1 : 0;
        check(after == installable.size(), "neither file of the second drop was installed");
        const std::string out = read_all(d.home / "stdout.txt") + read_all(d.home / "stderr.txt");
        check(out.find('\x1B') == std::string::npos, "no raw ESC reached the terminal");
    } else if (scenario == "tabs") {
        // Pictures of the first three tabs of the configuration window (for
        // a look at their tab bars; not a check).
        d.click(row_x, settings_y);
        wait_until_shown(d, shows_general);
        Shot last = d.settled("tab_general");
        const int tab_x[] = {249, 393};
        const char* names[] = {"tab_graphics", "tab_controls"};
        for (int i = 0; i < 2; ++i) {
            d.click(tab_x[i], 70);
            last = d.changed_from(last, 0.02, names[i]);
        }
        check(d.alive(), "the program still runs");
    } else {
        check(false, "known scenario");
    }

    const bool ended_as_asked =
        (scenario == "overwrite_exit" || scenario == "settings_exit" || scenario == "fullscreen_exit" || waiting) &&
        d.pid == 0;
    const bool was_alive = ended_as_asked || d.alive();
    d.finish(!was_alive || smoke::failures != 0);
    return smoke::failures == 0 ? 0 : 1;
}
