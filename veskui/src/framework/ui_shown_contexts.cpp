#include "framework/ui_shown_contexts.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "framework/ui_program.h"
#include "framework/ui_typography.h"
#include "framework/ui_document.h"
#include "framework/ui_element.h"
#include "framework/ui_state.h"

namespace veskui {

namespace {

// The answer of any_shown_context_captures_input, kept for threads that must
// not wait for the UI lock.
std::atomic<bool> shown_captures_input{false};

// The top context for mode and focus: the topmost one that takes the mouse.
ContextId top_mouse_context(UiState& state) {
    for (auto it = state.shown.rbegin(); it != state.shown.rend(); ++it) {
        if (it->id.captures_mouse()) {
            return it->id;
        }
    }
    return ContextId::null();
}

bool tabbable(Rml::Element* e) {
    const Rml::ComputedValues& values = e->GetComputedValues();
    return values.tab_index == Rml::Style::TabIndex::Auto && values.focus == Rml::Style::Focus::Auto &&
           e->IsVisible(true);
}

void collect_tabbable(Rml::Element* e, std::vector<Rml::Element*>& out) {
    for (int i = 0; i < e->GetNumChildren(); ++i) {
        Rml::Element* child = e->GetChild(i);
        if (child->GetComputedValues().display == Rml::Style::Display::None) {
            continue;
        }
        if (tabbable(child)) {
            out.push_back(child);
        }
        collect_tabbable(child, out);
    }
}

bool is_tabbable(Element* e) { return e != nullptr && e->get_visibility_state() == 1; }

// Blurs the document's element that has the engine's focus.
void blur_focused(Rml::ElementDocument* document) {
    Rml::Context* context = document->GetContext();
    Rml::Element* focus = context ? context->GetFocusElement() : nullptr;
    if (focus != nullptr && focus != document && document->IsAncestorOf(focus)) {
        focus->Blur();
    }
}

} // namespace

void set_input_mode(UiState& state, bool mouse, bool navigation) {
    state.mode_changed = false;
    if (navigation) {
        if (state.mouse_active) {
            state.mouse_active = false;
            state.mode_changed = true;
        }
    } else if (mouse) {
        if (!state.mouse_active) {
            state.mouse_active = true;
            state.mode_changed = true;
        }
    }
    if (mouse || navigation) {
        state.input_mode_known = true;
    }
    if (state.input_mode_known) {
        mouse_active_copy().exchange(state.mouse_active);
    }
    ContextId top = top_mouse_context(state);
    if (top == ContextId::null()) {
        return;
    }
    Rml::ElementDocument* document = top.get_document();
    if (document == nullptr) {
        return;
    }
    Rml::Element* window = document->GetElementById("window");
    if (window == nullptr) {
        return;
    }
    if (state.mouse_active) {
        if (!window->HasAttribute("mouse-active")) {
            window->SetAttribute("mouse-active", true);
        }
    } else if (window->HasAttribute("mouse-active")) {
        window->RemoveAttribute("mouse-active");
    }
}

void update_focus(UiState& state, bool navigation) {
    ContextId top = top_mouse_context(state);
    if (top == ContextId::null()) {
        return;
    }
    Rml::ElementDocument* document = top.get_document();
    if (document == nullptr) {
        return;
    }
    if (navigation || state.controller_active) {
        if (!navigation) {
            return;
        }
        top.open();
        Element* focused = top.get_focused_element();
        if (!is_tabbable(focused)) {
            Element* hovered = top.get_root_element()->get_last_hovered();
            Element* autofocus = top.get_autofocus_element();
            if (is_tabbable(hovered)) {
                hovered->focus();
            } else if (is_tabbable(autofocus)) {
                autofocus->focus(); // a question's safe answer rather than its first button
            } else if (Rml::Element* first = find_first_focusable(document)) {
                first->Focus(false);
            }
        }
        top.close();
    } else if (state.mouse_active && state.mode_changed) {
        blur_focused(document);
    }
}

void notify_mouse_input() {
    std::lock_guard lock(ui_lock());
    UiState* state = get_ui_state();
    if (state == nullptr) {
        return;
    }
    set_input_mode(*state, true, false);
    if (state->mouse_active && state->mode_changed) {
        ContextId top = top_mouse_context(*state);
        if (top != ContextId::null()) {
            if (Rml::ElementDocument* document = top.get_document()) {
                blur_focused(document);
            }
        }
    }
}

bool is_mouse_input_active() { return mouse_active_copy().load(); }

bool is_controller_input_active() {
    std::lock_guard lock(ui_lock());
    UiState* state = get_ui_state();
    return state != nullptr && state->controller_active;
}

void show_context(ContextId id) {
    ContextId previous = try_close_current_context();
    {
        std::lock_guard lock(ui_lock());
        if (UiState* state = get_ui_state()) {
            if (std::any_of(state->shown.begin(), state->shown.end(), [&](const ShownContext& s) { return s.id == id; })) {
                show_error_message("Attemped to show the same context twice");
            }
            Rml::ElementDocument* document = id.get_document();
            state->shown.push_back({id, document});
            note_shown_contexts_changed();
            if (document != nullptr) {
                document->PullToFront();
                document->Show(Rml::ModalFlag::None, Rml::FocusFlag::Auto);
            }
            if (!state->mouse_active) {
                if (Element* autofocus = id.get_autofocus_element()) {
                    autofocus->focus();
                }
            }
        }
    }
    if (previous != ContextId::null()) {
        previous.open();
    }
}

void hide_context(ContextId id) {
    ContextId noted = ContextId::null();
    {
        std::lock_guard lock(ui_lock());
        if (UiState* state = get_ui_state()) {
            noted = top_mouse_context(*state);
        }
    }
    ContextId previous = try_close_current_context();
    {
        std::lock_guard lock(ui_lock());
        UiState* state = get_ui_state();
        if (state != nullptr) {
            const size_t before = state->shown.size();
            std::erase_if(state->shown, [&](const ShownContext& s) { return s.id == id; });
            note_shown_contexts_changed();
            if (state->shown.size() == before) {
                show_error_message("Attemped to hide a context that isn't shown");
            }
        }
        if (Rml::ElementDocument* document = id.get_document()) {
            document->Hide();
        }
    }
    if (previous != ContextId::null()) {
        previous.open();
    }
    if (noted != id || noted == ContextId::null()) {
        return;
    }
    std::lock_guard lock(ui_lock());
    UiState* state = get_ui_state();
    if (state == nullptr) {
        return;
    }
    ContextId top = top_mouse_context(*state);
    if (top == ContextId::null()) {
        return;
    }
    Element* last = top.get_last_focused_element();
    if (is_tabbable(last)) {
        last->focus();
    } else if (Element* autofocus = top.get_autofocus_element()) {
        autofocus->focus();
    }
}

void hide_all_contexts() {
    std::lock_guard lock(ui_lock());
    UiState* state = get_ui_state();
    if (state == nullptr) {
        return;
    }
    for (const ShownContext& s : state->shown) {
        if (s.document != nullptr) {
            s.document->Hide();
        }
    }
    state->shown.clear();
    note_shown_contexts_changed();
}

bool is_context_shown(ContextId id) {
    std::lock_guard lock(ui_lock());
    UiState* state = get_ui_state();
    return state != nullptr &&
           std::any_of(state->shown.begin(), state->shown.end(), [&](const ShownContext& s) { return s.id == id; });
}

bool any_shown_context_captures_input() { return shown_captures_input.load(); }

void note_shown_contexts_changed() {
    UiState* state = get_ui_state();
    shown_captures_input.store(state != nullptr && std::any_of(state->shown.begin(), state->shown.end(),
                                                               [](ShownContext s) { return s.id.captures_input(); }));
}

bool any_shown_context_captures_mouse() {
    std::lock_guard lock(ui_lock());
    UiState* state = get_ui_state();
    return state != nullptr &&
           std::any_of(state->shown.begin(), state->shown.end(), [](ShownContext s) { return s.id.captures_mouse(); });
}

Rml::Element* find_first_focusable(Rml::Element* document) {
    if (document == nullptr) {
        return nullptr;
    }
    if (document->HasAttribute("autofocus")) {
        return document;
    }
    std::vector<Rml::Element*> order;
    collect_tabbable(document, order);
    for (Rml::Element* e : order) {
        if (e->HasAttribute("autofocus")) {
            return e;
        }
    }
    return order.empty() ? nullptr : order.front();
}

} // namespace veskui
