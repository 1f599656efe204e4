#include "screens/ui_prompt.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

#include "framework/ui_containers.h"
#include "framework/ui_document.h"
#include "framework/ui_shown_contexts.h"
#include "framework/ui_state.h"
#include "framework/ui_theme.h"
#include "rml/context.h"
#include "vesk/printable_text.h"

namespace veskui {

namespace {

// Lock order: ui_lock(), then any context, then `mutex` last. Callers may
// hold the UI lock and a context when they open a prompt, so `mutex` guards
// the record only and nothing is locked or called back while it is held.
struct PromptState {
    std::mutex mutex;
    PromptParts parts;
    std::function<void()> confirm_callback;
    std::function<void()> cancel_callback;
    // A button of the shown prompt was pressed: its other answer is never
    // run, also when the pressed one opens the next prompt.
    bool answered = false;
    // The shown prompt has a button: it waits for the user.
    bool waits = false;
    // What waits for such a prompt to be answered (when_no_prompt_waits);
    // read and changed under the UI lock.
    std::deque<std::function<void()>> after_answer;
    bool running_after_answer = false;
};

PromptState& prompt() {
    static PromptState* state = new PromptState; // lives while the UI runs
    return *state;
}

void fill(Element* e) {
    e->set_position(Position::Absolute);
    e->set_inset(0.0f);
}

// What the three kinds of prompt differ in.
struct PromptForm {
    bool show_confirm = false;
    bool show_cancel = false;
    bool show_row = false;
};

struct PromptCallbacks {
    std::function<void()> confirm;
    std::function<void()> cancel;
};

// Steps shared by the three kinds; `fill_in` runs with the prompt context
// current, sets the buttons and the new callbacks, and returns the element to
// focus first.
template <typename FillIn>
void open_prompt(const std::string& header, const std::string& content, const PromptForm& form, FillIn fill_in) {
    PromptState& state = prompt();
    std::lock_guard ui(ui_lock());
    std::function<void()> previous_cancel;
    PromptParts parts;
    {
        std::lock_guard lock(state.mutex);
        previous_cancel = std::move(state.cancel_callback);
        state.cancel_callback = nullptr;
        if (state.answered) {
            previous_cancel = nullptr;
        }
        state.answered = false;
        parts = state.parts;
    }

    {
        std::lock_guard lock(state.mutex);
        state.waits = form.show_row;
    }
    ContextId previous = try_close_current_context();
    parts.context.open();
    // Texts that quote files: what their builders did not make printable
    // still shows as escapes, never as control characters.
    parts.header->set_text(vesk::printable_lines(header));
    parts.content->set_text(vesk::printable_lines(content));
    if (Rml::Element* box = parts.text_box->get_rml_element()) {
        box->SetScrollTop(0.0f); // a new text is read from its start
    }
    const auto show_if = [](Element* e, bool on) { e->set_display(on ? Display::Flex : Display::None); };
    show_if(parts.button_row, form.show_row);
    show_if(parts.confirm, form.show_confirm);
    show_if(parts.cancel, form.show_cancel);
    PromptCallbacks callbacks;
    Element* focus = fill_in(parts, callbacks);
    {
        std::lock_guard lock(state.mutex);
        state.confirm_callback = std::move(callbacks.confirm);
        state.cancel_callback = std::move(callbacks.cancel);
    }
    parts.context.close();
    if (previous != ContextId::null()) {
        previous.open();
    }

    parts.context.set_autofocus_element(focus);
    if (is_context_shown(parts.context)) {
        if (previous_cancel) {
            previous_cancel();
        }
    } else {
        show_context(parts.context);
    }
    // The chosen answer has the focus, drawn, from the start, for a pointer
    // user and in a replaced prompt too: Return then takes that answer, not
    // whichever button comes first.
    focus->focus();
}

bool waiting_prompt_shown() {
    PromptState& state = prompt();
    ContextId context;
    {
        std::lock_guard lock(state.mutex);
        if (!state.waits) {
            return false;
        }
        context = state.parts.context;
    }
    return context != ContextId::null() && is_context_shown(context);
}

// Runs what waited, in turn, as long as no prompt waits for the user: work
// that opens such a prompt (a question of its own) leaves the rest waiting
// for that one. Holds the UI lock; never runs inside itself.
void run_after_answer() {
    PromptState& state = prompt();
    std::lock_guard ui(ui_lock());
    if (state.running_after_answer) {
        return;
    }
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(state.running_after_answer);
    while (!state.after_answer.empty() && !waiting_prompt_shown()) {
        std::function<void()> work = std::move(state.after_answer.front());
        state.after_answer.pop_front();
        work();
    }
}

// Takes the pressed button's callback out under the lock, runs it without.
// A prompt the callback opens (a failure to tell) stays shown.
void run_pressed(std::function<void()> PromptState::*which) {
    PromptState& state = prompt();
    std::function<void()> callback;
    {
        std::lock_guard ui(ui_lock());
        std::lock_guard lock(state.mutex);
        callback = std::move(state.*which);
        state.*which = nullptr;
        state.answered = true;
    }
    if (callback) {
        callback();
    }
    std::lock_guard ui(ui_lock());
    ContextId context;
    {
        std::lock_guard lock(state.mutex);
        if (!state.answered) {
            return; // another prompt took its place
        }
        context = state.parts.context;
    }
    if (is_context_shown(context)) {
        hide_context(context);
    }
    run_after_answer();
}

// How far one wheel notch moves the text, in dp: as far as a notch moves
// any list of the UI.
constexpr float scroll_step_dp = 40.0f;

// Moves the prompt's text by `by` pixels, as far as it goes; false when it
// fits its box and there is nothing to move.
bool scroll_text(Rml::Element* box, float by) {
    if (box == nullptr || box->GetScrollHeight() - box->GetClientHeight() <= 0.0f) {
        return false;
    }
    box->SetScrollTop(box->GetScrollTop() + by);
    return true;
}

float dp_ratio_of(Rml::Element* element) {
    Rml::Context* context = element != nullptr ? element->GetContext() : nullptr;
    return context != nullptr ? context->GetDensityIndependentPixelRatio() : 1.0f;
}

// The prompt's keys, from the keyboard or as a controller sends them (its
// d-pad and stick arrive as the arrow keys), whether a button or the
// document has the focus. Escape (the Toggle Menu key) answers with the
// cancel button, as it closes every other window; a notification has no
// button and stays. The arrows, Page Up and Down, Home and End move a text
// taller than its box; with nothing to scroll they do what they did.
class PromptKeys : public Rml::EventListener {
public:
    void ProcessEvent(Rml::Event& event) override {
        const auto key = static_cast<Rml::Input::KeyIdentifier>(event.GetParameter<int>("key_identifier", 0) & 0xFF);
        const PromptParts parts = get_prompt_parts();
        if (parts.text_box == nullptr || !is_context_shown(parts.context)) {
            return;
        }
        if (get_menu_action_for_key(key) == MenuAction::Toggle) {
            if (parts.button_row->get_display() == Display::None || parts.cancel->get_display() == Display::None) {
                return;
            }
            event.StopPropagation();
            if (Rml::Element* cancel = parts.cancel->get_rml_element()) {
                cancel->Click();
            }
            return;
        }
        Rml::Element* box = parts.text_box->get_rml_element();
        if (box == nullptr) {
            return;
        }
        // An arrow moves a quarter of what the box shows (a wheel notch at
        // least): a controller's d-pad reads on at a few presses a box.
        const float step = std::max(scroll_step_dp * dp_ratio_of(box), box->GetClientHeight() / 4.0f);
        const float page = std::max(step, box->GetClientHeight() - scroll_step_dp * dp_ratio_of(box));
        float by = 0.0f;
        switch (key) {
        case Rml::Input::KI_UP: by = -step; break;
        case Rml::Input::KI_DOWN: by = step; break;
        case Rml::Input::KI_PRIOR: by = -page; break;
        case Rml::Input::KI_NEXT: by = page; break;
        case Rml::Input::KI_HOME: by = -box->GetScrollHeight(); break;
        case Rml::Input::KI_END: by = box->GetScrollHeight(); break;
        default: return;
        }
        if (scroll_text(box, by)) {
            event.StopPropagation();
        }
    }
};

// The wheel moves the text wherever the pointer is over the prompt: over the
// text the box scrolls itself, anywhere else it is moved here.
class PromptWheel : public Rml::EventListener {
public:
    void ProcessEvent(Rml::Event& event) override {
        const PromptParts parts = get_prompt_parts();
        Rml::Element* box = parts.text_box != nullptr ? parts.text_box->get_rml_element() : nullptr;
        for (Rml::Element* e = event.GetTargetElement(); e != nullptr; e = e->GetParentNode()) {
            if (e == box) {
                return;
            }
        }
        const float delta = event.GetParameter<float>("wheel_delta", 0.0f);
        if (std::isfinite(delta) && scroll_text(box, delta * scroll_step_dp * dp_ratio_of(box))) {
            event.StopPropagation();
        }
    }
};

PromptKeys& prompt_keys() {
    static PromptKeys* listener = new PromptKeys; // lives while the UI runs
    return *listener;
}

PromptWheel& prompt_wheel() {
    static PromptWheel* listener = new PromptWheel; // lives while the UI runs
    return *listener;
}

} // namespace

void init_prompt_context() {
    ContextId context = create_context_with_document();
    PromptState& state = prompt();
    std::lock_guard ui(ui_lock());
    context.open();
    PromptParts parts;
    parts.context = context;

    if (Rml::Element* document = context.get_document()) {
        document->AddEventListener("keydown", &prompt_keys(), false);
        document->AddEventListener("mousescroll", &prompt_wheel(), false);
    }

    Element* wrapper = context.create_element<Element>(context.get_root_element(), 0u, "div", false);
    wrapper->set_display(Display::Flex);
    wrapper->set_flex_direction(FlexDirection::Column);
    wrapper->set_background_color(ThemeColor::Transparent);

    Element* overlay = context.create_element<Element>(wrapper, 0u, "div", false);
    overlay->set_background_color(ThemeColor::BGOverlay);
    fill(overlay);

    // A column: the box is centred across it and down it, and is a flex
    // item along the window's height, so that it gives up height to fit the
    // window rather than run off it; its text then scrolls, between a header
    // and buttons that stay in view.
    Element* centring = context.create_element<Element>(wrapper, 0u, "div", false);
    centring->set_display(Display::Flex);
    centring->set_flex_direction(FlexDirection::Column);
    fill(centring);
    centring->set_align_items(AlignItems::Center);
    centring->set_justify_content(JustifyContent::Center);

    Element* box = context.create_element<Element>(centring, 0u, "div", false);
    box->set_display(Display::Flex);
    box->set_position(Position::Relative);
    box->set_flex_grow(0.0f);
    box->set_flex_shrink(1.0f);
    box->set_flex_basis_auto();
    box->set_min_height(0.0f);
    box->set_flex_direction(FlexDirection::Column);
    box->set_width(100.0f, Unit::Percent);
    box->set_max_width(700.0f);
    box->set_height_auto();
    box->set_max_height(100.0f, Unit::Percent);
    box->set_margin_auto();
    box->set_border_width(theme_border_width);
    box->set_border_radius(theme_border_radius_large);
    box->set_border_color(ThemeColor::WhiteA20);
    box->set_background_color(ThemeColor::ModalOverlay);

    parts.header = context.create_element<Label>(box, "", LabelStyle::Huge);
    parts.header->set_margin(24.0f);
    parts.header->set_flex_shrink(0.0f);
    Element* text_box = context.create_element<Element>(box, 0u, "div", false);
    text_box->set_flex_grow(1.0f);
    text_box->set_flex_shrink(1.0f);
    text_box->set_flex_basis_auto();
    text_box->set_min_height(0.0f); // gives up height to the header and the buttons
    text_box->set_overflow_y(Overflow::Auto);
    parts.text_box = text_box;
    parts.content = context.create_element<Label>(text_box, "", LabelStyle::Normal);
    parts.content->set_margin(24.0f);
    parts.content->set_margin_top(0.0f);
    parts.content->set_overflow_wrap(OverflowWrap::BreakWord); // long paths stay inside

    Element* row = context.create_element<Element>(box, 0u, "div", false);
    row->set_display(Display::Flex);
    row->set_flex_direction(FlexDirection::Row);
    row->set_as_navigation_container(NavigationType::Horizontal);
    row->set_justify_content(JustifyContent::SpaceBetween);
    row->set_align_items(AlignItems::Center);
    row->set_padding(24.0f);
    row->set_border_top_width(theme_border_width);
    row->set_border_top_color(ThemeColor::BorderSoft);
    row->set_flex_shrink(0.0f);
    parts.button_row = row;

    parts.confirm = context.create_element<Button>(row, "", ButtonStyle::Success, 72);
    parts.confirm->set_min_width(185.0f);
    parts.confirm->add_pressed_callback(prompt_confirm_pressed);
    parts.cancel = context.create_element<Button>(row, "", ButtonStyle::Danger, 72);
    parts.cancel->set_min_width(185.0f);
    parts.cancel->add_pressed_callback(prompt_cancel_pressed);
    {
        std::lock_guard lock(state.mutex);
        state.parts = parts;
        state.confirm_callback = nullptr;
        state.cancel_callback = nullptr;
        state.answered = false;
        state.waits = false;
    }
    // Nothing waits for a prompt of a UI that is gone.
    state.after_answer.clear();
    context.close();
}

void open_choice_prompt(const std::string& header, const std::string& content, const std::string& confirm_label,
                        const std::string& cancel_label, std::function<void()> confirm_callback,
                        std::function<void()> cancel_callback, ButtonStyle confirm_style, ButtonStyle cancel_style,
                        uint8_t focus) {
    open_prompt(header, content, {true, true, true}, [&](PromptParts& parts, PromptCallbacks& callbacks) -> Element* {
        parts.confirm->set_text(confirm_label);
        parts.cancel->set_text(cancel_label);
        callbacks.confirm = std::move(confirm_callback);
        callbacks.cancel = std::move(cancel_callback);
        parts.confirm->set_style(confirm_style);
        parts.cancel->set_style(cancel_style);
        return focus == 0 ? static_cast<Element*>(parts.confirm) : parts.cancel;
    });
}

void open_info_prompt(const std::string& header, const std::string& content, const std::string& button_label,
                      std::function<void()> callback, ButtonStyle button_style) {
    open_prompt(header, content, {false, true, true}, [&](PromptParts& parts, PromptCallbacks& callbacks) -> Element* {
        parts.cancel->set_text(button_label);
        callbacks.cancel = std::move(callback);
        parts.cancel->set_style(button_style);
        return parts.cancel;
    });
}

void open_notification_prompt(const std::string& header, const std::string& content) {
    open_prompt(header, content, {false, false, false},
                [&](PromptParts& parts, PromptCallbacks&) -> Element* { return parts.confirm; });
}

void close_prompt() {
    PromptState& state = prompt();
    std::lock_guard ui(ui_lock());
    std::function<void()> callback;
    ContextId context;
    bool waited = false;
    {
        std::lock_guard lock(state.mutex);
        context = state.parts.context;
        callback = state.cancel_callback; // stays stored, as before a press
        waited = state.waits;
    }
    if (context == ContextId::null() || !is_context_shown(context)) {
        return;
    }
    // Run without the prompt lock: the callback may use the prompt again.
    if (callback) {
        callback();
    }
    if (is_context_shown(context)) {
        hide_context(context);
    }
    if (waited) {
        run_after_answer();
    }
}

bool prompt_waits_for_user() {
    std::lock_guard ui(ui_lock());
    return waiting_prompt_shown();
}

void when_no_prompt_waits(std::function<void()> work) {
    PromptState& state = prompt();
    std::lock_guard ui(ui_lock());
    state.after_answer.push_back(std::move(work));
    run_after_answer();
}

void prompt_confirm_pressed() { run_pressed(&PromptState::confirm_callback); }
void prompt_cancel_pressed() { run_pressed(&PromptState::cancel_callback); }

PromptParts get_prompt_parts() {
    PromptState& state = prompt();
    std::lock_guard ui(ui_lock());
    std::lock_guard lock(state.mutex);
    return state.parts;
}

} // namespace veskui
