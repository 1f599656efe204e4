#pragma once
// SDL and the main window on the main thread, and the per-pass update that
// pumps events and hands the picture settings to the renderer and the hooks.

#include <cstdint>
#include <string>

#include "vesk/startup.h"

struct SDL_Window;

namespace vd {

// The program's display name: window title and message-box title.
inline constexpr const char* program_name = "Vandrel: Oskarune Veskiled";

// The UI is laid out for 1920 x 1080 and scaled to the window by the smaller
// ratio of the sides; below half of that its smallest text (18 units) falls
// under 9 pixels. The window cannot be made smaller than this.
inline constexpr int min_window_width = 960;
inline constexpr int min_window_height = 540;

// max(1, (w / h) / (4 / 3)) when the aspect-ratio option is 1 (expand) and both
// sides are positive, else 1.
float compute_aspect_scale(int32_t ar_option, int32_t width, int32_t height);

// The screen filter to show: none outside the front end (module 0) when the
// filter is for the menus only.
uint32_t crt_mode_for(bool menus_only, int32_t module, uint32_t screen_filter);

// The SDL hints the program runs with. Set once, before SDL starts anything:
// SDL's audio thread reads the hint list, which SDL does not lock.
void set_sdl_hints();

// Starts SDL's video subsystem (left running for init_sdl) and makes and
// drops a hidden window of the main window's kind.
// Empty when that works; otherwise what the user is told (no display).
std::string window_problem();

// The runtime's gfx callbacks. Failures end the program with an error box.
vesk::GfxCallbacks::GfxData init_sdl();
// With the X11 video driver: a lost display connection ends the program in
// order (as a closed window does) with status 1, and the thread that met the
// loss never goes back into the call it met it in; other X protocol errors
// are noted on standard error and the program goes on. False elsewhere.
bool install_display_loss_handler();
// Watches the window's display: the window destroyed by another client ends
// the program in order, with status 1, and the connection's loss is found
// before a request is made on it where it can be. False without the X11
// driver.
bool watch_window_display(SDL_Window* window);
// Makes the requests a lost display still takes harmless. Once the connection
// is lost Xlib sends nothing more, but while the connection's other library
// (the swap chain's) had the socket last, Xlib has no room for a request and
// hands out a null one, which some of its calls write through: this gives them
// room in the display's own buffer, whose requests are never sent. For the
// loss handler, with Xlib's lock on the display held.
void give_lost_display_scratch_room(void* display);
// Notes how much room the display's buffer has, for the scratch room above.
// With Xlib's lock on the display held.
void note_display_room(void* display);
vesk::WindowHandle create_main_window(vesk::GfxCallbacks::GfxData data);
void per_frame_update(vesk::GfxCallbacks::GfxData data);

// Null until create_main_window.
SDL_Window* main_window();

// Decodes the embedded icon and sets it on the window; false when it cannot.
bool apply_window_icon(SDL_Window* window);

} // namespace vd
