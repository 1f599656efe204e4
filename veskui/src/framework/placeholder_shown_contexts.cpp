#include "framework/placeholder_shown_contexts.h"

#include <algorithm>
#include <mutex>

#include "framework/ui_state.h"

namespace veskui {

namespace {

std::vector<ShownContext>::iterator find_shown(UiState& state, ContextId context) {
    return std::find_if(state.shown.begin(), state.shown.end(), [&](const ShownContext& s) { return s.id == context; });
}

} // namespace

bool is_context_shown(ContextId context) {
    std::lock_guard lock(ui_lock());
    UiState* state = get_ui_state();
    return state && find_shown(*state, context) != state->shown.end();
}

void show_context(ContextId context) {
    std::lock_guard lock(ui_lock());
    UiState* state = get_ui_state();
    if (!state || find_shown(*state, context) != state->shown.end()) {
        return;
    }
    Rml::ElementDocument* document = context.get_document();
    state->shown.push_back(ShownContext{context, document});
    if (document) {
        document->Show(Rml::ModalFlag::None, Rml::FocusFlag::None);
    }
}

void hide_context(ContextId context) {
    std::lock_guard lock(ui_lock());
    UiState* state = get_ui_state();
    if (!state) {
        return;
    }
    auto it = find_shown(*state, context);
    if (it == state->shown.end()) {
        return;
    }
    if (it->document) {
        it->document->Hide();
    }
    state->shown.erase(it);
}

bool is_controller_input_active() {
    std::lock_guard lock(ui_lock());
    UiState* state = get_ui_state();
    return state && state->controller_active;
}

} // namespace veskui
