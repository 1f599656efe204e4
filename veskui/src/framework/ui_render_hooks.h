#pragma once
// The three hooks through which the renderer builds, draws and tears down the
// UI, and the small services that live beside them.

#include <cstdint>
#include <string>

struct SDL_Window;

namespace cresk {
struct RenderInterface;
struct RenderDevice;
struct RenderCommandList;
struct RenderFramebuffer;
} // namespace cresk

namespace veskui {

// The program's window, which the init hook sizes the engine's context by.
void set_main_window(SDL_Window* window);
SDL_Window* get_main_window();

// Installs the three hooks below as the renderer's UI hooks.
void set_render_hooks();
// Renderer set-up, on the "Gfx Thread". Throws std::runtime_error when no
// primary font was registered; the screens are then not built.
void init_hook(cresk::RenderInterface* render_interface, cresk::RenderDevice* device);
void init_ui_screens();
// Once per presented frame, on the presentation thread.
void draw_hook(cresk::RenderCommandList* list, cresk::RenderFramebuffer* framebuffer);
void deinit_hook();

void open_quit_game_prompt();
// Releases the texture loaded for the source in every context; true when one was.
bool release_image(const std::string& src);

// Forgets the held key, its repeat time and the last frame size (the init
// hook starts from here).
void reset_draw_hook_state();

// Pixels per dp for a frame: the screens are laid out for 1920 x 1080 dp, so
// the smaller of the two proportions keeps a narrow window from squeezing
// rows that fit at that size.
float ui_dp_ratio(uint32_t width, uint32_t height);

// The key-repeat clock: 100-nanosecond ticks of the runtime's clock.
int64_t ui_clock_ticks();

} // namespace veskui
