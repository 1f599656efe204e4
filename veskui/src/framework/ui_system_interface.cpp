#include "framework/ui_system_interface.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "vesk/window_system.h"

namespace {

// SDL's cursor, mouse capture and clipboard are requests on the window
// system's connection. The UI asks for them from the thread that draws it;
// the main thread, which reads SDL's events, makes them, so that no other
// thread is ever inside the connection's calls when it is lost.
std::atomic<int> wanted_cursor{-1};  // an SDL_SystemCursor; -1 before any
std::atomic<int> wanted_capture{-1}; // 1 captured, 0 let go, -1 nothing new

std::mutex clipboard_mutex;
std::string clipboard_text;     // as of the last paste key, or the UI's last copy
bool clipboard_to_set = false;  // the UI's copy waits for the main thread

} // namespace

double SystemInterface_SDL::GetElapsedTime() {
    // Fixed by the first query, for the whole process.
    static const std::pair<uint64_t, uint64_t> origin{SDL_GetPerformanceCounter(), SDL_GetPerformanceFrequency()};
    return double(SDL_GetPerformanceCounter() - origin.first) / double(origin.second);
}

int SystemInterface_SDL::cursor_for(const Rml::String& name) {
    if (name.empty() || name == "arrow") return SDL_SYSTEM_CURSOR_ARROW;
    if (name == "move") return SDL_SYSTEM_CURSOR_SIZEALL;
    if (name == "pointer") return SDL_SYSTEM_CURSOR_HAND;
    if (name == "resize") return SDL_SYSTEM_CURSOR_SIZENWSE;
    if (name == "cross") return SDL_SYSTEM_CURSOR_CROSSHAIR;
    if (name == "text") return SDL_SYSTEM_CURSOR_IBEAM;
    if (name == "unavailable") return SDL_SYSTEM_CURSOR_NO;
    if (name.rfind("rmlui-scroll", 0) == 0) return SDL_SYSTEM_CURSOR_SIZEALL;
    return -1;
}

void SystemInterface_SDL::SetMouseCursor(const Rml::String& name) {
    if (const int cursor = cursor_for(name); cursor >= 0) {
        wanted_cursor.store(cursor);
    }
}

void SystemInterface_SDL::SetClipboardText(const Rml::String& text) {
    std::lock_guard lock(clipboard_mutex);
    clipboard_text = text;
    clipboard_to_set = true;
}

void SystemInterface_SDL::GetClipboardText(Rml::String& text) {
    std::lock_guard lock(clipboard_mutex);
    text = clipboard_text;
}

namespace veskui {

namespace KI = Rml::Input;

namespace {
// The modifiers as of the last key event handled, in queue order. Events are
// handled a frame after SDL saw them, when SDL's own state may already be
// past them (a quick Shift+Tab is handled with Shift up); mouse events carry
// no modifiers of their own and take these.
constexpr uint32_t no_key_seen = 0xFFFFFFFFu;
std::atomic<uint32_t> queued_modifiers{no_key_seen};

uint32_t modifiers_for_pointer() {
    const uint32_t noted = queued_modifiers.load(std::memory_order_relaxed);
    return noted != no_key_seen ? noted : uint32_t(SDL_GetModState());
}
} // namespace

void note_event_modifiers(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        queued_modifiers.store(event.key.keysym.mod, std::memory_order_relaxed);
    }
}

int convert_key_modifiers(uint32_t mod) {
    int out = 0;
    if (mod & KMOD_CTRL) out |= KI::KM_CTRL;
    if (mod & KMOD_SHIFT) out |= KI::KM_SHIFT;
    if (mod & KMOD_ALT) out |= KI::KM_ALT;
    if (mod & KMOD_CAPS) out |= KI::KM_CAPSLOCK;
    if (mod & KMOD_NUM) out |= KI::KM_NUMLOCK;
    return out;
}

int convert_mouse_button(uint32_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return 3;
    }
}

KI::KeyIdentifier convert_sdl_key(uint32_t key) {
    if (key >= SDLK_a && key <= SDLK_z) return KI::KeyIdentifier(KI::KI_A + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return KI::KeyIdentifier(KI::KI_0 + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return KI::KeyIdentifier(KI::KI_F1 + (key - SDLK_F1));
    if (key >= SDLK_F13 && key <= SDLK_F15) return KI::KeyIdentifier(KI::KI_F13 + (key - SDLK_F13));
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return KI::KeyIdentifier(KI::KI_NUMPAD1 + (key - SDLK_KP_1));
    switch (key) {
    case SDLK_KP_0: return KI::KI_NUMPAD0;
    case SDLK_BACKSPACE: return KI::KI_BACK;
    case SDLK_TAB: return KI::KI_TAB;
    case SDLK_RETURN: return KI::KI_RETURN;
    case SDLK_ESCAPE: return KI::KI_ESCAPE;
    case SDLK_SPACE: return KI::KI_SPACE;
    case SDLK_QUOTEDBL: return KI::KI_OEM_7;
    case SDLK_PLUS: return KI::KI_OEM_PLUS;
    case SDLK_COMMA: return KI::KI_OEM_COMMA;
    case SDLK_MINUS: return KI::KI_OEM_MINUS;
    case SDLK_PERIOD: return KI::KI_OEM_PERIOD;
    case SDLK_SLASH: return KI::KI_OEM_2;
    case SDLK_SEMICOLON: return KI::KI_OEM_1;
    case SDLK_LEFTBRACKET: return KI::KI_OEM_4;
    case SDLK_BACKSLASH: return KI::KI_OEM_5;
    case SDLK_RIGHTBRACKET: return KI::KI_OEM_6;
    case SDLK_BACKQUOTE: return KI::KI_OEM_3;
    case SDLK_DELETE: return KI::KI_DELETE;
    case SDLK_CAPSLOCK: return KI::KI_CAPITAL;
    case SDLK_SCROLLLOCK: return KI::KI_SCROLL;
    case SDLK_PAUSE: return KI::KI_PAUSE;
    case SDLK_INSERT: return KI::KI_INSERT;
    case SDLK_HOME: return KI::KI_HOME;
    case SDLK_PAGEUP: return KI::KI_PRIOR;
    case SDLK_END: return KI::KI_END;
    case SDLK_PAGEDOWN: return KI::KI_NEXT;
    case SDLK_RIGHT: return KI::KI_RIGHT;
    case SDLK_LEFT: return KI::KI_LEFT;
    case SDLK_DOWN: return KI::KI_DOWN;
    case SDLK_UP: return KI::KI_UP;
    case SDLK_NUMLOCKCLEAR: return KI::KI_NUMLOCK;
    case SDLK_KP_DIVIDE: return KI::KI_DIVIDE;
    case SDLK_KP_MULTIPLY: return KI::KI_MULTIPLY;
    case SDLK_KP_MINUS: return KI::KI_SUBTRACT;
    case SDLK_KP_PLUS: return KI::KI_ADD;
    case SDLK_KP_ENTER: return KI::KI_NUMPADENTER;
    case SDLK_KP_PERIOD: return KI::KI_DECIMAL;
    case SDLK_KP_EQUALS: return KI::KI_OEM_NEC_EQUAL;
    case SDLK_HELP: return KI::KI_HELP;
    case SDLK_CLEAR: return KI::KI_CLEAR;
    case SDLK_LCTRL: return KI::KI_LCONTROL;
    case SDLK_LSHIFT: return KI::KI_LSHIFT;
    case SDLK_LALT: return KI::KI_LMENU;
    case SDLK_LGUI: return KI::KI_LMETA;
    case SDLK_RCTRL: return KI::KI_RCONTROL;
    case SDLK_RSHIFT: return KI::KI_RSHIFT;
    case SDLK_RALT: return KI::KI_RMENU;
    case SDLK_RGUI: return KI::KI_RMETA;
    default: return KI::KI_UNKNOWN;
    }
}

bool process_sdl_event_for_rml(Rml::Context* context, const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            context->SetDimensions({event.window.data1, event.window.data2});
        } else if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
            context->ProcessMouseLeave();
        }
        return true;
    case SDL_KEYDOWN: {
        note_event_modifiers(event);
        const uint32_t key = uint32_t(event.key.keysym.sym);
        const int mods = convert_key_modifiers(event.key.keysym.mod);
        bool result = context->ProcessKeyDown(convert_sdl_key(key), mods);
        if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
            result &= context->ProcessTextInput('\n');
        }
        return result;
    }
    case SDL_KEYUP:
        note_event_modifiers(event);
        return context->ProcessKeyUp(convert_sdl_key(uint32_t(event.key.keysym.sym)),
                                     convert_key_modifiers(event.key.keysym.mod));
    case SDL_TEXTINPUT:
        // Text carries no modifiers: the engine takes none with it.
        return context->ProcessTextInput(Rml::String(event.text.text));
    case SDL_MOUSEMOTION:
        return context->ProcessMouseMove(event.motion.x, event.motion.y, convert_key_modifiers(modifiers_for_pointer()));
    case SDL_MOUSEBUTTONDOWN: {
        const bool result =
            context->ProcessMouseButtonDown(convert_mouse_button(event.button.button), convert_key_modifiers(modifiers_for_pointer()));
        // A release outside the window still arrives.
        wanted_capture.store(1);
        return result;
    }
    case SDL_MOUSEBUTTONUP:
        wanted_capture.store(0);
        return context->ProcessMouseButtonUp(convert_mouse_button(event.button.button),
                                             convert_key_modifiers(modifiers_for_pointer()));
    case SDL_MOUSEWHEEL:
        return context->ProcessMouseWheel(float(-event.wheel.y), convert_key_modifiers(modifiers_for_pointer()));
    default: return true;
    }
}

bool is_paste_key(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_v && (event.key.keysym.mod & KMOD_CTRL) != 0;
}

void read_clipboard_for_paste() {
    const vesk::WindowSystemCall call;
    if (!call) {
        return;
    }
    char* raw = SDL_GetClipboardText();
    std::lock_guard lock(clipboard_mutex);
    clipboard_text = raw != nullptr ? raw : "";
    SDL_free(raw);
}

void apply_pointer_requests() {
    const vesk::WindowSystemCall call;
    if (!call) {
        return;
    }
    // Made once each, as first wanted, and kept: SDL frees them with its video.
    static SDL_Cursor* made[SDL_NUM_SYSTEM_CURSORS] = {};
    if (const int wanted = wanted_cursor.load(); wanted >= 0 && SDL_GetCursor() != made[wanted]) {
        SDL_Cursor*& cursor = made[wanted];
        if (cursor != nullptr) {
            SDL_SetCursor(cursor);
        }
        // Not made yet, or gone with an earlier start of SDL's video (SDL
        // refuses a cursor it does not hold).
        if (cursor == nullptr || SDL_GetCursor() != cursor) {
            cursor = SDL_CreateSystemCursor(SDL_SystemCursor(wanted));
            if (cursor != nullptr) {
                SDL_SetCursor(cursor);
            }
        }
    }
    if (const int capture = wanted_capture.exchange(-1); capture >= 0) {
        SDL_CaptureMouse(capture == 1 ? SDL_TRUE : SDL_FALSE);
    }
    std::string copied;
    {
        std::lock_guard lock(clipboard_mutex);
        if (!clipboard_to_set) {
            return;
        }
        clipboard_to_set = false;
        copied = clipboard_text;
    }
    SDL_SetClipboardText(copied.c_str());
}

} // namespace veskui
