#pragma once
// Least forms of what the UI hooks use of the screens, until the prompt and
// configuration window land: each context exists (hidden) with a plain
// document; the choice prompt is a native box.

#include <functional>
#include <string>

#include "framework/ui_buttons.h"
#include "framework/ui_context.h"

namespace veskui {

void init_prompt_context();

void open_choice_prompt(const std::string& header_text, const std::string& content_text,
                        const std::string& confirm_label, const std::string& cancel_label,
                        std::function<void()> confirm_action, std::function<void()> cancel_action,
                        ButtonStyle confirm_style, ButtonStyle cancel_style, int focus_button);

namespace config {
void init_modal();
// Both throw std::runtime_error "Config modal has not been initialized." before init_modal.
ContextId get_modal_context();
void open_modal();
// Both throw like get_general_config() before the general tab exists.
bool get_background_input_mode();
bool get_debug_mode();
} // namespace config

} // namespace veskui
