#include "screens/placeholder_screens.h"

#include <SDL2/SDL.h>

#include <stdexcept>

#include "framework/ui_shown_contexts.h"
#include "rml/core.h"
#include "screens/placeholders_config.h"

namespace veskui {

namespace {

ContextId prompt = ContextId::null();
ContextId config_modal = ContextId::null();

// A hidden context whose document holds the given markup.
ContextId plain_context(const std::string& rml) {
    ContextId id = create_context_with_document();
    std::lock_guard lock(Rml::GetUILock());
    if (Rml::ElementDocument* document = id.get_document()) {
        document->SetInnerRML(rml);
    }
    return id;
}

} // namespace

void init_prompt_context() { prompt = plain_context("<div id=\"window\"></div>"); }

void open_choice_prompt(const std::string& header_text, const std::string& content_text,
                        const std::string& confirm_label, const std::string& cancel_label,
                        std::function<void()> confirm_action, std::function<void()> cancel_action, ButtonStyle,
                        ButtonStyle, int focus_button) {
    const SDL_MessageBoxButtonData buttons[] = {
        {focus_button == 1 ? Uint32(SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT)
                           : Uint32(SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT),
         0, cancel_label.c_str()},
        {focus_button == 0 ? Uint32(SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT) : 0u, 1, confirm_label.c_str()},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_WARNING;
    box.title = header_text.c_str();
    box.message = content_text.c_str();
    box.numbuttons = 2;
    box.buttons = buttons;
    int pressed = 0;
    if (SDL_ShowMessageBox(&box, &pressed) == 0 && pressed == 1) {
        if (confirm_action) confirm_action();
    } else if (cancel_action) {
        cancel_action();
    }
}

namespace config {

void init_modal() { config_modal = plain_context("<div id=\"window\"></div>"); }

ContextId get_modal_context() {
    if (config_modal == ContextId::null()) {
        throw std::runtime_error("Config modal has not been initialized.");
    }
    return config_modal;
}

void open_modal() { show_context(get_modal_context()); }

bool get_background_input_mode() {
    return std::get<uint32_t>(get_general_config().current_value("background_input_mode")) == 1;
}

bool get_debug_mode() { return std::get<bool>(get_general_config().current_value("debug_mode")); }

} // namespace config

} // namespace veskui
