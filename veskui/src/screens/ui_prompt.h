#pragma once
// The one message box of the program: a dimmed overlay with a header, a text
// and up to two buttons. Opening a prompt while one is shown replaces it and
// runs the replaced prompt's cancel callback. A button's callback may open
// the next prompt: that one stays shown, and the pressed prompt's other
// callback is dropped unrun. Texts are plain, never markup. The box is never
// taller than the window: a longer text scrolls between the header and the
// buttons, with the wheel, the arrows, Page Up and Down, Home and End, and a
// controller's d-pad and stick.

#include <cstdint>
#include <functional>
#include <string>

#include "framework/ui_buttons.h"
#include "framework/ui_context.h"

namespace veskui {

class Label;

void init_prompt_context();

// focus 0 gives the confirm button the first focus, 1 the cancel button.
void open_choice_prompt(const std::string& header, const std::string& content, const std::string& confirm_label,
                        const std::string& cancel_label, std::function<void()> confirm_callback,
                        std::function<void()> cancel_callback, ButtonStyle confirm_style, ButtonStyle cancel_style,
                        uint8_t focus);
// One button, which is the cancel button: pressing it runs callback.
void open_info_prompt(const std::string& header, const std::string& content, const std::string& button_label,
                      std::function<void()> callback, ButtonStyle button_style);
// No buttons: it ends by close_prompt or by being replaced.
void open_notification_prompt(const std::string& header, const std::string& content);
// Runs the stored cancel callback and hides the prompt; nothing when hidden.
void close_prompt();

// Whether the shown prompt waits for the user: a question, or a message
// with its button. A notification does not.
bool prompt_waits_for_user();
// What would take the window (a drop, the quit question) must not hide or
// replace such a prompt, or its answer (or its message) would be lost: the
// work runs at once when no prompt waits, else once the one that waits has
// been answered or closed, in the order given, holding the UI lock, on the
// thread that answered it. Work waiting behind work that opened another
// prompt that waits goes on waiting for that one.
void when_no_prompt_waits(std::function<void()> work);

// The buttons' pressed handlers.
void prompt_confirm_pressed();
void prompt_cancel_pressed();

// What the prompt is made of, for its readers (tests, screenshots).
struct PromptParts {
    ContextId context;
    Label* header = nullptr;
    Element* text_box = nullptr; // the box that scrolls the content
    Label* content = nullptr;
    Element* button_row = nullptr;
    Button* confirm = nullptr;
    Button* cancel = nullptr;
};
PromptParts get_prompt_parts();

} // namespace veskui
