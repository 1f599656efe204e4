// What the smoke programs share to drive the built program on an X display as
// a user would: the program started from a data folder of its own, its window
// found and waited for, the pointer and keys through XTEST, and pictures of
// the window read back and compared.
#pragma once

#include <X11/Xlib.h>

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace smoke {

// Prints "ok" or "FAIL" and the check; failures counts the failed ones.
extern int failures;
void check(bool ok, const std::string& what);

void sleep_ms(int ms);
std::string read_all(const std::filesystem::path& path);

// A picture of a window, 0xRRGGBB a pixel, rows from the top.
struct Shot {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(w) + size_t(x)]; }
};

// Empty when the window cannot be read.
Shot capture(Display* dpy, Window win);
void save_ppm(const Shot& s, const std::string& path);
// Share of pixels that differ by more than a little in any channel (1 when
// the sizes differ or there is no picture).
double difference(const Shot& a, const Shot& b);
// The same with the channels' differences added up.
double summed_difference(const Shot& a, const Shot& b);
size_t colours(const Shot& s);

// A box of a picture: its left and top edges in it, its right and bottom
// ones not.
struct Box {
    int left, top, right, bottom;
};
// Pixels in a box whose channels add up to more than the brightness: the
// program's dark backgrounds are far below 150, its text above 300.
size_t pixels_over(const Shot& s, const Box& box, int brightness);
size_t light_pixels(const Shot& s, const Box& box);
// The launcher as drawn once it is up: its green title and its five rows'
// labels, whichever row is lit.
bool shows_launcher(const Shot& s);

// A window's title (WM_NAME); empty when it has none.
std::string window_title(Display* dpy, Window win);

class Driver {
public:
    Display* dpy = nullptr;
    Window root = 0;
    Window win = 0;          // the program's 1280 x 720 window
    Window typing_into = 0;  // where key() sends keys; the program's window when 0
    bool mapped = false;
    pid_t pid = 0;
    std::filesystem::path home;  // HOME of the program, its data folder in "data"
    std::string shot_prefix;     // where settled pictures are saved, if anywhere

    virtual ~Driver() = default;

    // The display, with the root's new windows watched: 0, or 77 (skip) when
    // there is no display or it has no XTEST.
    int open();
    // A new HOME "NAMEXXXXXX" in the temporary folder (TMPDIR) with an empty "data" folder as
    // XDG_DATA_HOME, and sound to the dummy driver.
    bool make_home(const std::string& name);

    // The game controllers of a start: one plugged in before it (as many a
    // user's is), never one (the usual desktop), or none until plug_pad().
    enum class Pads { AtStart, Never, Later };
    Pads pads = Pads::AtStart;

    // Starts the program with the arguments, its output appended to
    // stdout.txt and stderr.txt in HOME, and its game controllers as `pads`
    // says; the window is looked for anew.
    bool start(const std::string& program, const std::vector<std::string>& arguments);
    // A press and release of an SDL game-controller button on the first
    // controller.
    bool press_pad(int button);
    // A controller plugged in while the program runs, and the last one
    // pulled out.
    bool plug_pad();
    bool unplug_pad();
    bool alive();
    // Waits for the program to end; true when it ended with status 0.
    bool ended_well(int seconds = 60);
    // Kills the program if it still runs.
    void stop();
    // Stops the program, prints the ends of its output when asked, removes HOME.
    void finish(bool show_output);

    // Reads the X events; the program's window is the first 1280 x 720 child
    // of the root.
    void pump();
    // Waits until the condition holds or the time is up, pumping X events.
    bool wait_for(const std::function<bool()>& done, int seconds);

    // Frames the program has presented in its window since it was mapped,
    // counted by the window's damage reports: a program starved of the CPU
    // presents none, however long it is waited for.
    long frames = 0;
    std::chrono::steady_clock::time_point last_frame_at;
    // Waits until the program has presented `count` frames more: by then it
    // has read the events sent before.
    bool frames_after(int count, int seconds = patience_seconds);

    // The window's picture, saved under its name with the prefix.
    Shot shot(const char* name);
    // Waits for the picture to settle: two reads a few presented frames
    // apart nearly equal. Says so when it does not within the time (a
    // pulsing focus never settles); a window that presented no frame in the
    // last half of that time has frozen (a program that runs presents many
    // a second), which fails the step and ends the walk-through.
    Shot settled(const char* name, int seconds = patience_seconds);
    // Waits until the picture differs from the reference by more than the
    // share, then for it to settle; a window frozen meanwhile fails as above.
    Shot changed_from(const Shot& reference, double share, const char* name, int seconds = patience_seconds);
    // wait_for, for a step of the program's: when the time runs out, a window
    // that presented no frame in its last half has frozen, as above.
    bool wait_presenting(const std::function<bool()>& done, int seconds, const std::string& step);
    // A step the rest of the walk-through stands on: when it fails, the
    // walk-through ends there (the program stopped, its output shown),
    // within the step's own time, instead of running every later wait out.
    void require(bool ok, const std::string& what);
    // Ends the walk-through as failed: the program stopped, its output shown.
    [[noreturn]] void give_up();
    // The longest a wait for what the program shows holds out: long enough
    // for the program on two loaded cores. A wait ends as soon as what it
    // waits for comes.
    static constexpr int patience_seconds = 90;

    // The pointer to (x, y) of the program's window.
    void move(int x, int y);
    // A left click at (x, y), the pointer brought from afar as a hand comes.
    void click(int x, int y);
    enum Modifiers : unsigned { Shift = 1, Control = 2 };
    void key(KeySym sym, unsigned modifiers = 0);
    // Letters, digits and the few marks a temporary path holds.
    void type(const std::string& text);
    // The window manager's close button.
    void close_window();

protected:
    int pad_commands = -1;  // the pipe to the controller, once open
    int damage_event = 0;   // the damage extension's first event
    unsigned long damage = 0;  // the window's damage object, once mapped
    bool send_pad(const std::string& line);
    // No frame presented in the last half of the time.
    bool froze(int seconds) const;
    // Fails the step the window froze in, which ends the walk-through.
    [[noreturn]] void frozen(const std::string& step, int seconds);
    // Events pump() leaves to the program's own checks.
    virtual void other_event(const XEvent&) {}
};

} // namespace smoke
