#include "framework/ui_render_hooks.h"

#include <algorithm>

#include <SDL2/SDL.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "core/ilvo_render_hooks.h"
#include "cresk/rhi.h"
#include "framework/ui_base_styles.h"
#include "framework/ui_program.h"
#include "framework/ui_typography.h"
#include "framework/ui_render_interface.h"
#include "framework/ui_shown_contexts.h"
#include "framework/ui_state.h"
#include "framework/ui_system_interface.h"
#include "nuvoline/time.h"
#include "screens/ui_config.h"
#include "screens/ui_launcher.h"
#include "screens/ui_player_assignment.h"
#include "screens/ui_prompt.h"
#include "vesk/game.h"
#include "vesk/runtime.h"
#include "veskinput/assignment.h"
#include "veskinput/controllers.h"
#include "veskinput/events.h"
#include "veskinput/profiles.h"

namespace veskui {

namespace {

using veskinput::GameInput;

constexpr int64_t repeat_delay_ticks = 5'000'000;    // 500 ms
constexpr int64_t repeat_interval_ticks = 500'000;   // 50 ms
constexpr uint32_t key_up = 0x40000052;
constexpr uint32_t key_down = 0x40000051;
constexpr uint32_t key_left = 0x40000050;
constexpr uint32_t key_right = 0x4000004F;
constexpr int escape_scancode = 41;
constexpr int f8_scancode = 65;

SDL_Window* main_window = nullptr;

struct HookState {
    bool background_hint_applied = false;
    bool last_background_input = false;
    uint32_t held_key = 0;
    int64_t next_repeat_time = 0;
    // Who holds what: the arrow or menu key of the last controller button
    // pressed, and the arrow each stick axis points to (0 while it rests, or
    // while a capture marked it deflected without saying which way).
    uint32_t button_key = 0;
    uint32_t stick_key[2] = {0, 0};
    uint32_t last_width = 0;
    uint32_t last_height = 0;
};
HookState hook_state;

// A message no native box could show, in the program's own prompt. One at a
// time, and never over another prompt (a question waiting for its answer).
void show_waiting_error_message() {
    const PromptParts prompt = get_prompt_parts();
    if (prompt.header == nullptr || is_context_shown(prompt.context)) {
        return;
    }
    std::optional<std::string> text = take_window_error_message();
    if (!text) {
        return;
    }
    std::string title = "Error";
    try {
        title = programconfig::get_program_name();
    } catch (const std::runtime_error&) {
    }
    open_info_prompt(title, *text, "OK", nullptr, ButtonStyle::Tertiary);
}

// Calls the callback with the text after the event name in an inline value.
class UiEventListener : public Rml::EventListener {
public:
    using Callback = void (*)(const std::string&, Rml::Event&);
    UiEventListener(Callback callback_, std::string argument_) : callback(callback_), argument(std::move(argument_)) {}
    void ProcessEvent(Rml::Event& event) override { callback(argument, event); }

private:
    Callback callback;
    std::string argument;
};

class UiEventListenerInstancer : public Rml::EventListenerInstancer {
public:
    Rml::EventListener* InstanceEventListener(const Rml::String& value, Rml::Element*) override {
        if (auto cached = listeners.find(value); cached != listeners.end()) {
            return &cached->second;
        }
        const size_t colon = value.find(':');
        const std::string name = value.substr(0, colon);
        auto callback = callbacks.find(name);
        if (callback == callbacks.end()) {
            return nullptr;
        }
        const std::string argument = colon == std::string::npos ? std::string() : value.substr(colon);
        return &listeners.try_emplace(value, callback->second, argument).first->second;
    }

    // Nothing registers callbacks yet; the table stays empty.
    std::unordered_map<std::string, UiEventListener::Callback> callbacks;
    std::unordered_map<std::string, UiEventListener> listeners;
};

// An RmlUi key for an SDL keycode; F15 to F24 come through here when the
// conversion has no identifier for them.
Rml::Input::KeyIdentifier menu_key_identifier(uint32_t sdl_key) {
    Rml::Input::KeyIdentifier key = convert_sdl_key(sdl_key);
    if (key == Rml::Input::KI_UNKNOWN && sdl_key >= 0x4000006A && sdl_key <= 0x40000073) {
        key = Rml::Input::KeyIdentifier(Rml::Input::KI_F15 + (sdl_key - 0x4000006A));
    }
    return key;
}

bool binding_matches(int32_t profile, GameInput input, int32_t button) {
    for (uint64_t slot = 0; slot < veskinput::bindings_per_input; ++slot) {
        const veskinput::InputField field = veskinput::get_binding(profile, input, slot);
        if (field.input_type != 0 && field.input_id == button) {
            return true;
        }
    }
    return false;
}

constexpr MenuAction menu_action_order[] = {MenuAction::Accept, MenuAction::Apply,   MenuAction::Back,
                                            MenuAction::Toggle, MenuAction::TabLeft, MenuAction::TabRight};

// The key a controller button stands for in menus: a menu-action row bound
// to it in player 1's controller profile, else a d-pad arrow; 0 for none.
uint32_t menu_key_for_button(int32_t button) {
    const int32_t profile = veskinput::get_player_profile_index(0, veskinput::InputDevice::Controller);
    for (MenuAction action : menu_action_order) {
        if (binding_matches(profile, GameInput(get_menu_action_input(action)), button)) {
            return uint32_t(get_menu_action_sdl_key(action));
        }
    }
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return key_up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return key_down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return key_left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return key_right;
    default: return 0;
    }
}

void send_menu_key(UiState& state, uint32_t sdl_key) {
    if (state.context != nullptr) {
        state.context->ProcessKeyDown(menu_key_identifier(sdl_key), 0);
    }
}

void hold_key(uint32_t sdl_key) {
    hook_state.held_key = sdl_key;
    hook_state.next_repeat_time = ui_clock_ticks() + repeat_delay_ticks;
}

// The held key's control was let go (and forgotten by the caller): a key
// another control still holds repeats again, after the first delay, else the
// repeat ends.
void release_held_key(const UiState& state) {
    uint32_t still = hook_state.button_key;
    const bool held[2] = {state.stick_x_held, state.stick_y_held};
    for (int axis = 0; axis < 2 && still == 0; ++axis) {
        if (held[axis]) {
            still = hook_state.stick_key[axis];
        }
    }
    if (still != 0) {
        hold_key(still);
    } else {
        hook_state.held_key = 0;
    }
}

bool toggles_menu(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN) {
        return event.key.keysym.scancode == escape_scancode;
    }
    if (event.type != SDL_CONTROLLERBUTTONDOWN) {
        return false;
    }
    int32_t profile = -1;
    if (veskinput::is_single_player_mode()) {
        profile = veskinput::get_sp_controller_profile_index();
    } else {
        profile = veskinput::get_controller_profile_index(veskinput::get_controller_by_instance(event.cbutton.which));
    }
    return binding_matches(profile, GameInput::TOGGLE_MENU, event.cbutton.button);
}

void apply_background_input_hint() {
    bool on = false;
    try {
        on = config::get_background_input_mode();
    } catch (const std::exception&) {
        // No general settings yet: the controllers stay foreground-only.
    }
    if (!hook_state.background_hint_applied || on != hook_state.last_background_input) {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, on ? "1" : "0");
        hook_state.background_hint_applied = true;
    }
    hook_state.last_background_input = on;
}

bool debug_mode() {
    try {
        return config::get_debug_mode();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

void set_main_window(SDL_Window* window) { main_window = window; }
SDL_Window* get_main_window() { return main_window; }

void reset_draw_hook_state() { hook_state = HookState{}; }

int64_t ui_clock_ticks() { return nuvoline::nanos_since_start() / 100; }

void set_render_hooks() { Ilvo::RenderHooks::set(&init_hook, &draw_hook, &deinit_hook); }

void init_hook(cresk::RenderInterface* render_interface, cresk::RenderDevice* device) {
    {
        std::lock_guard lock(ui_lock());
        auto state = std::make_unique<UiState>();
        state->event_listener_instancer = std::make_unique<UiEventListenerInstancer>();
        state->system_interface = std::make_unique<SystemInterface_SDL>();
        state->render_interface = std::make_unique<RmlRenderInterface_Ilvo>();
        state->render_interface->init(render_interface, device);
        Rml::SetSystemInterface(state->system_interface.get());
        Rml::SetRenderInterface(state->render_interface->get_rml_interface());
        Rml::Factory::RegisterEventListenerInstancer(state->event_listener_instancer.get());
        Rml::Initialise();
        register_color_element();
        install_color_parser();
        int width = 0;
        int height = 0;
        if (main_window != nullptr) {
            SDL_GetWindowSizeInPixels(main_window, &width, &height);
        }
        state->context = Rml::CreateContext("main", {width, height});
        Rml::Debugger::Initialise(state->context);

        const auto font_path = [](const std::string& name) { return get_asset_path(name.c_str()).string(); };
        Rml::LoadFontFace(font_path("NotoEmoji-Regular.ttf"), true);
        Rml::LoadFontFace(font_path("promptfont/promptfont.ttf"), false);
        const std::string primary = get_primary_font_file();
        if (primary.empty()) {
            // The half-built state goes, and the engine forgets its interfaces.
            Rml::Debugger::Shutdown();
            Rml::Shutdown();
            throw std::runtime_error("No primary font was registered with veskui::register_primary_font");
        }
        Rml::LoadFontFace(font_path(primary), false);
        set_ui_state(std::move(state));
        reset_draw_hook_state();
    }
    init_ui_screens();
}

void init_ui_screens() {
    load_stylesheets(get_asset_path("vesk.rcss").string());
    init_launcher();
    init_prompt_context();
    init_assign_players_modal();
    config::init_modal();
}

void draw_hook(cresk::RenderCommandList* list, cresk::RenderFramebuffer* framebuffer) {
    apply_background_input_hint();
    // Held for the whole frame; what is called below takes it again.
    std::lock_guard lock(ui_lock());
    UiState* state = get_ui_state();
    if (state == nullptr) {
        return;
    }
    if (state->shown.empty() && !vesk::game_has_started()) {
        show_context(get_launcher_context());
    }
    show_waiting_error_message();
    bool modal_shown = false;
    try {
        modal_shown = is_context_shown(config::get_modal_context());
    } catch (const std::exception&) {
    }
    const bool capturing = veskinput::is_capturing_input();
    // Players join by key and pad presses: the pointer still works the
    // assignment window (its ✕) while it waits; a binding capture holds it too.
    const bool pointer_held = veskinput::is_scanning_input();
    bool keyboard_input = false;
    bool controller_input = false;
    bool navigation_input = false;
    bool mouse_input = false;
    Rml::Context* context = state->context;

    // Work the main loop asked for after these events waits until they are handled.
    const uint64_t drained_position = ui_event_position();
    SDL_Event event;
    while (try_deque_event(event)) {
        note_event_modifiers(event);
        const bool captures_input = any_shown_context_captures_input();
        const bool captures_mouse = any_shown_context_captures_mouse();
        const auto to_rml = [&] {
            if (captures_input && context != nullptr) {
                process_sdl_event_for_rml(context, event);
            }
        };
        const auto mouse_route = [&] {
            if (captures_mouse && context != nullptr) {
                process_sdl_event_for_rml(context, event);
            }
        };

        if (event.type == SDL_CONTROLLERBUTTONUP) {
            const uint32_t key = menu_key_for_button(event.cbutton.button);
            if (key != 0 && key == hook_state.button_key) {
                hook_state.button_key = 0;
            }
            if (key != 0 && key == hook_state.held_key) {
                release_held_key(*state);
            }
        }
        if (veskinput::is_pointer_event(event.type) ? !pointer_held : !capturing) {
            switch (event.type) {
            case SDL_KEYDOWN:
                if (event.key.keysym.scancode == escape_scancode) {
                    to_rml();
                    break;
                }
                if (event.key.keysym.scancode == f8_scancode && debug_mode()) {
                    Rml::Debugger::SetVisible(!Rml::Debugger::IsVisible());
                }
                keyboard_input = true;
                navigation_input = true;
                if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
                    // After the mouse nothing has focus: the focus the frame
                    // would show goes first, so that Return presses it
                    // rather than being lost on the document.
                    update_focus(*state, true);
                }
                to_rml();
                break;
            case SDL_MOUSEMOTION: {
                if (!state->mouse_active) {
                    const double dx = double(event.motion.x) - state->last_mouse_x;
                    const double dy = double(event.motion.y) - state->last_mouse_y;
                    if (std::sqrt(dx * dx + dy * dy) < 100.0) {
                        to_rml();
                        break;
                    }
                }
                state->last_mouse_x = event.motion.x;
                state->last_mouse_y = event.motion.y;
                if (state->controller_active) {
                    to_rml();
                } else {
                    mouse_input = true;
                    mouse_route();
                }
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                mouse_input = true;
                mouse_route();
                break;
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEWHEEL:
                mouse_route();
                break;
            case SDL_CONTROLLERBUTTONDOWN: {
                const uint32_t key = menu_key_for_button(event.cbutton.button);
                if (key != 0 && captures_input) {
                    send_menu_key(*state, key);
                    hold_key(key);
                    hook_state.button_key = key;
                }
                controller_input = true;
                navigation_input = true;
                to_rml();
                break;
            }
            case SDL_CONTROLLERAXISMOTION: {
                const uint8_t axis = event.caxis.axis;
                if (axis == SDL_CONTROLLER_AXIS_LEFTX || axis == SDL_CONTROLLER_AXIS_LEFTY) {
                    const float v = float(event.caxis.value) * (1.0f / 32768.0f);
                    const bool is_x = axis == SDL_CONTROLLER_AXIS_LEFTX;
                    const uint32_t key = is_x ? (v < 0 ? key_left : key_right) : (v < 0 ? key_up : key_down);
                    bool& held = is_x ? state->stick_x_held : state->stick_y_held;
                    uint32_t& own = hook_state.stick_key[is_x ? 0 : 1];
                    const float magnitude = std::fabs(v);
                    if (magnitude > 0.5f) {
                        // A push, or a sweep through the centre within one
                        // report: the other side of a held stick is a new push.
                        const bool pushed = !held || (own != 0 && own != key);
                        if (held && own == 0) {
                            own = key;  // deflected by a capture: this is the side it took
                        }
                        held = true;
                        if (pushed) {
                            own = key;
                            if (captures_input) {
                                send_menu_key(*state, key);
                                hold_key(key);
                            }
                        }
                        controller_input = true;
                        navigation_input = true;
                    } else if (magnitude < 0.15f && held) {
                        held = false;
                        // A stick let go comes to rest at 0 or a little past
                        // it: the sign of v no longer says which way it was,
                        // the key it pressed does. A key another control
                        // holds is not the stick's to end.
                        const uint32_t was = own;
                        own = 0;
                        if (was != 0 && hook_state.held_key == was) {
                            release_held_key(*state);
                        }
                    }
                }
                to_rml();
                break;
            }
            case SDL_USEREVENT:
                // A capture took the stick: its side comes with the next report.
                if (event.user.code == 0) {
                    state->stick_x_held = true;
                    hook_state.stick_key[0] = 0;
                } else if (event.user.code == 1) {
                    state->stick_y_held = true;
                    hook_state.stick_key[1] = 0;
                }
                to_rml();
                break;
            default: to_rml(); break;
            }
        }
        if (!modal_shown && vesk::game_has_started() && toggles_menu(event)) {
            config::open_modal();
        }
    }
    note_ui_events_handled(drained_position);

    if (hook_state.held_key != 0) {
        const int64_t now = ui_clock_ticks();
        if (now >= hook_state.next_repeat_time) {
            send_menu_key(*state, hook_state.held_key);
            hook_state.next_repeat_time += repeat_interval_ticks;
        }
    }

    if (keyboard_input || controller_input || mouse_input) {
        state->controller_active = controller_input;
    }
    set_input_mode(*state, mouse_input, navigation_input);
    update_focus(*state, navigation_input);

    if (state->shown.empty()) {
        return;
    }
    const ContextId launcher = get_launcher_context();
    for (const ShownContext& shown : state->shown) {
        if (shown.id == launcher) {
            update_launcher();
            break;
        }
    }
    // Updates may show or hide contexts: walk a copy.
    const std::vector<ShownContext> shown = state->shown;
    for (const ShownContext& entry : shown) {
        ContextId id = entry.id;
        id.open();
        id.process_updates();
        id.close();
    }

    const uint32_t width = framebuffer != nullptr ? framebuffer->width() : 0;
    const uint32_t height = framebuffer != nullptr ? framebuffer->height() : 0;
    if (context == nullptr) {
        return;
    }
    context->SetDensityIndependentPixelRatio(ui_dp_ratio(width, height));
    if (state->render_interface) {
        state->render_interface->start(list, width, height);
    }
    if (width != hook_state.last_width || height != hook_state.last_height) {
        context->SetDimensions({int(width), int(height)});
        hook_state.last_width = width;
        hook_state.last_height = height;
    }
    context->Update();
    context->Render();
    if (state->render_interface) {
        state->render_interface->end(list, framebuffer);
    }
}

void deinit_hook() {
    // The renderer ends with the program: what the open windows hold is saved
    // as closing them saves it.
    try {
        std::lock_guard lock(ui_lock());
        config::close_modal_for_exit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[WARN] The settings window could not be closed at the end: %s\n", e.what());
    }
    destroy_all_contexts();
    std::lock_guard lock(ui_lock());
    Rml::Debugger::Shutdown();
    Rml::Shutdown();
    if (UiState* state = get_ui_state()) {
        if (state->render_interface) {
            state->render_interface->reset();
        }
    }
    // Dropped under the lock: nothing may see the state half destroyed.
    std::unique_ptr<UiState> gone = set_ui_state(nullptr);
    gone.reset();
}

float ui_dp_ratio(uint32_t width, uint32_t height) {
    return std::min(float(height) / 1080.0f, float(width) / 1920.0f);
}

void open_quit_game_prompt() {
    std::lock_guard lock(ui_lock());
    // Asked once at a time; a message or question up first (an error a drop
    // met) keeps the window until it is answered.
    static std::atomic<bool> asked{false};
    if (asked.exchange(true)) {
        return;
    }
    when_no_prompt_waits([] {
        open_choice_prompt(
            "Are you sure you want to quit?", "Any progress since your last save will be lost.", "Quit", "Cancel",
            [] {
                asked = false;
                vesk::request_exit();
            },
            [] { asked = false; }, ButtonStyle::Danger, ButtonStyle::Tertiary, 1);
    });
}

bool release_image(const std::string& src) { return Rml::ReleaseTexture(src); }

} // namespace veskui
