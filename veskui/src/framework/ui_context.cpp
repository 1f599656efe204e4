#include "framework/ui_context.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/ui_program.h"
#include "framework/slot_map.h"
#include "framework/ui_document.h"
#include "framework/ui_shown_contexts.h"
#include "framework/ui_state.h"
#include "nuvoline/error.h"
#include "rml/context.h"

namespace veskui {

namespace {

struct QueuedText {
    std::string text;
    ResourceId id;
};

struct ContextDetails {
    explicit ContextDetails(Rml::ElementDocument* document_) : document(document_), root(ResourceId{0}, document_) {}

    std::mutex lock;
    SlotMap<std::unique_ptr<Style>> resources;
    Rml::ElementDocument* document;
    Document root;
    Element* autofocus_element = nullptr;
    std::vector<Element*> loose_elements;
    std::unordered_set<ResourceId> queued_updates;
    std::vector<QueuedText> queued_text;
    bool captures_input = true;
    bool captures_mouse = true;
};

struct Globals {
    std::recursive_mutex lock;
    SlotMap<ContextDetails> contexts;
    std::unordered_map<Rml::ElementDocument*, ContextId> documents;
};

Globals& globals() {
    // Never destroyed: contexts are torn down by destroy_all_contexts, not at exit.
    static auto* g = new Globals;
    return *g;
}

thread_local ContextId current_id;
thread_local ContextDetails* current_details = nullptr;

Rml::ElementDocument* shared_empty_document() {
    static std::unique_ptr<Rml::ElementDocument> document = [] {
        std::lock_guard lock(ui_lock());
        return std::make_unique<Rml::ElementDocument>("");
    }();
    return document.get();
}

constexpr std::array<const char*, 21> error_messages = {
    "Attempted to open a UI context without closing another UI context",
    "Attempted to open an invalid UI context",
    "Attempted to close a UI context without one being open",
    "Attempted to close a different UI context than the one that's open",
    "Attempted to destroy an invalid UI element",
    "Attempted to get the current UI context with no UI context open",
    "Attempted to create a UI resource with no open UI context",
    "Attempted to create a UI resource in a different UI context than the one that's open",
    "Attempted to update a UI element with no open UI context",
    "Attempted to update a UI element in a different UI context than the one that's open",
    "Attempted to set the text of a UI element with no open UI context",
    "Attempted to set the text of a UI element in a different UI context than the one that's open",
    "Attempted to get a UI resource with no open UI context",
    "Failed to get a UI resource from the current open UI context",
    "Attempted to destroy a UI resource with no open UI context",
    "Attempted to destroy a UI resource in a different UI context than the one that's open",
    "Attempted to destroy a UI resource that doesn't exist in the current context",
    "Attempted to get the document of an invalid UI context",
    "Attempted to get the autofocus element of an invalid UI context",
    "Attempted to set the autofocus element of an invalid UI context",
    "Internal error in UI context",
};

bool is_null(ContextId id) { return id == ContextId::null(); }

// The receiver must be the calling thread's open context.
ContextDetails* require_current(ContextId id, ContextErrorType none_open, ContextErrorType other_open) {
    if (is_null(current_id)) {
        context_error(none_open);
    }
    if (!(current_id == id)) {
        context_error(other_open);
    }
    return current_details;
}

ContextDetails* lookup_locked(ContextId id) { return globals().contexts.get(id.slot_id); }

Element* as_element(Style* style) { return style && style->is_element() ? static_cast<Element*>(style) : nullptr; }

// Takes an element out of its slot and destroys it; false when the id does not resolve.
bool take_and_destroy(ContextDetails* d, ResourceId id) {
    std::unique_ptr<Style>* slot = d->resources.get(id.slot_id);
    if (!slot) {
        return false;
    }
    std::unique_ptr<Style> owned = std::move(*slot);
    d->resources.erase(id.slot_id);
    owned.reset();
    return true;
}

} // namespace

std::string context_error_text(ContextErrorType error) {
    uint32_t n = static_cast<uint32_t>(error);
    const char* message = n < error_messages.size() ? error_messages[n] : "Unknown UI context error";
    return std::string("Fatal error in mod - ") + message + ".";
}

void context_error(ContextErrorType error, const char* file, int line, const char* function) {
    try {
        show_error_message(context_error_text(error));
    } catch (const std::exception&) {
        // No program name yet: the exit below must still happen.
    }
    nuvoline::fatal_exit(file, line, function, 1);
}

// Document

namespace {
std::atomic<uint32_t> document_counter{0};
}

Document::Document(ResourceId id_, Rml::Element* document) : Element(id_, document) {
    set_width(100, Unit::Percent);
    set_height(100, Unit::Percent);
    nav_container = true;
    navigation_type = NavigationType::Vertical;
    debug_name = "Document #" + std::to_string(document_counter.fetch_add(1));
    set_events_enabled(events(EventType::Focus, EventType::Update, EventType::Navigate));
}

Document::~Document() = default;

// handle_navigation lives with the navigation code (ui_navigation.cpp).

void Document::process_event(const Event& event) {
    if (event.type != EventType::Update || !focus_record_pending) {
        return;
    }
    if (Element* focused = get_current_context().get_focused_element()) {
        last_focused = focused;
    }
    focus_record_pending = false;
}

void Document::request_focus_record() {
    if (focus_record_pending) {
        return;
    }
    focus_record_pending = true;
    queue_update();
}

void Document::note_hovered_element(Element* element) {
    if (element && element->get_visibility_state() == 1) {
        last_hovered = element;
    }
}

void Document::forget_element(Element* element) {
    if (last_focused == element) {
        last_focused = nullptr;
    }
    if (last_hovered == element) {
        last_hovered = nullptr;
    }
}

// Free functions

ContextId create_context(Rml::ElementDocument* document) {
    std::lock_guard ui(ui_lock());
    bool given = document != nullptr;
    if (!document) {
        document = shared_empty_document();
    }
    Globals& g = globals();
    std::lock_guard lock(g.lock);
    uint32_t slot = g.contexts.insert(document);
    if (slot == null_slot_id) {
        context_error(ContextErrorType::InternalError);
    }
    ContextId id{slot};
    ContextDetails* d = g.contexts.get(slot);
    uint32_t root = d->resources.insert(nullptr);
    d->root.set_resource_id(ResourceId{root});
    *d->resources.get(root) = std::make_unique<Element>(ResourceId{root}, document);
    if (given) {
        g.documents[document] = id;
    }
    return id;
}

ContextId create_context_with_document() {
    Rml::ElementDocument* document = create_empty_document();
    ContextId id = create_context(document);
    if (document) {
        id.open();
        Rml::DocumentHeader header;
        header.source = get_asset_path("").string();
        document->ProcessHeader(&header);
        id.close();
        document->Hide();
    }
    return id;
}

void destroy_all_contexts() {
    std::lock_guard ui(ui_lock());
    if (UiState* state = get_ui_state()) {
        for (ShownContext& shown : state->shown) {
            if (shown.document) {
                shown.document->Hide();
            }
        }
        state->shown.clear();
        note_shown_contexts_changed();
    }
    // The UI lock keeps every other thread out of the contexts (opening one
    // takes it first), so the map's lock is dropped while each context is
    // torn down and the usual order, a context's lock then the map's, holds.
    Globals& g = globals();
    std::vector<std::pair<uint32_t, ContextDetails*>> live;
    {
        std::lock_guard lock(g.lock);
        g.contexts.for_each([&](uint32_t id, ContextDetails& d) { live.emplace_back(id, &d); });
    }
    for (auto [slot, d] : live) {
        std::lock_guard context_lock(d->lock);
        current_id = ContextId{slot};
        current_details = d;
        d->root.clear_children();
        std::vector<Element*> loose = std::move(d->loose_elements);
        d->loose_elements.clear();
        for (Element* element : loose) {
            if (!take_and_destroy(d, element->get_resource_id())) {
                context_error(ContextErrorType::DestroyResourceNotFound);
            }
        }
        // Elements never attached anywhere go while the context is still
        // open, since their destructors destroy their children through it.
        std::vector<ResourceId> rest;
        uint32_t root_id = d->root.get_resource_id().slot_id;
        d->resources.for_each([&](uint32_t id, std::unique_ptr<Style>& value) {
            if (id != (root_id & 0x3FFFFFFFu) && value) {
                rest.push_back(ResourceId{id | (value->get_resource_id().slot_id & host_tag_bit)});
            }
        });
        for (ResourceId id : rest) {
            take_and_destroy(d, id);
        }
        d->loose_elements.clear();
        current_id = ContextId::null();
        current_details = nullptr;
    }
    std::lock_guard lock(g.lock);
    g.contexts.clear();
    g.documents.clear();
}

ContextId get_current_context() {
    if (is_null(current_id)) {
        context_error(ContextErrorType::GetContextWithoutOpen);
    }
    return current_id;
}

ContextId try_close_current_context() {
    if (is_null(current_id)) {
        return ContextId::null();
    }
    ContextId id = current_id;
    id.close();
    return id;
}

ContextId get_context_from_document(Rml::ElementDocument* document) {
    Globals& g = globals();
    std::lock_guard lock(g.lock);
    auto it = g.documents.find(document);
    return it == g.documents.end() ? ContextId::null() : it->second;
}

// ContextId

void ContextId::open() {
    if (!is_null(current_id)) {
        context_error(ContextErrorType::OpenWithoutClosingPrevious);
    }
    // The UI lock comes first: everything done in an open context reaches
    // the engine, which takes it on every call.
    ui_lock().lock();
    ContextDetails* d;
    {
        std::lock_guard lock(globals().lock);
        d = lookup_locked(*this);
    }
    if (!d) {
        ui_lock().unlock();
        context_error(ContextErrorType::OpenInvalidContext);
    }
    d->lock.lock();
    current_id = *this;
    current_details = d;
}

void ContextId::close() {
    if (is_null(current_id)) {
        context_error(ContextErrorType::CloseWithoutOpen);
    }
    if (!(current_id == *this)) {
        context_error(ContextErrorType::CloseWrongContext);
    }
    ContextDetails* d = current_details;
    current_id = ContextId::null();
    current_details = nullptr;
    d->lock.unlock();
    ui_lock().unlock();
}

bool ContextId::open_if_not_already() {
    if (current_id == *this) {
        return false;
    }
    open();
    return true;
}

bool ContextId::captures_input() {
    std::lock_guard lock(globals().lock);
    ContextDetails* d = lookup_locked(*this);
    return d && d->captures_input;
}

bool ContextId::captures_mouse() {
    std::lock_guard lock(globals().lock);
    ContextDetails* d = lookup_locked(*this);
    return d && d->captures_mouse;
}

ResourceId ContextId::reserve_resource(bool host_tag) {
    ContextDetails* d = require_current(*this, ContextErrorType::AddResourceWithoutOpen, ContextErrorType::AddResourceToWrongContext);
    uint32_t id = d->resources.insert(nullptr);
    if (id == null_slot_id) {
        context_error(ContextErrorType::InternalError);
    }
    if (host_tag) {
        id = (id & 0x3FFFFFFFu) | host_tag_bit;
    }
    return ResourceId{id};
}

Style* ContextId::add_resource(ResourceId id, std::unique_ptr<Style> resource) {
    ContextDetails* d = require_current(*this, ContextErrorType::AddResourceWithoutOpen, ContextErrorType::AddResourceToWrongContext);
    bool element = resource && resource->is_element();
    std::unique_ptr<Style>* slot = d->resources.get(id.slot_id);
    if (!slot) {
        context_error(ContextErrorType::InternalError);
    }
    *slot = std::move(resource);
    Style* raw = slot->get();
    if (element) {
        Element* e = static_cast<Element*>(raw);
        e->set_id(std::string(e->get_type_name()) + "-" + std::to_string(id.slot_id));
        d->queued_updates.insert(id);
    }
    return raw;
}

void ContextId::add_loose_element(Element* element) {
    ContextDetails* d = require_current(*this, ContextErrorType::AddResourceWithoutOpen, ContextErrorType::AddResourceToWrongContext);
    d->loose_elements.push_back(element);
}

void ContextId::forget_loose_element(Element* element) {
    ContextDetails* d = current_details;
    if (!d) {
        return;
    }
    auto loose = std::find(d->loose_elements.begin(), d->loose_elements.end(), element);
    if (loose != d->loose_elements.end()) {
        d->loose_elements.erase(loose);
    }
}

void ContextId::queue_element_update(ResourceId id) {
    ContextDetails* d = require_current(*this, ContextErrorType::UpdateElementWithoutContext, ContextErrorType::UpdateElementInWrongContext);
    if (!d->resources.valid(id.slot_id) && !(id == d->root.get_resource_id())) {
        context_error(ContextErrorType::UpdateElementInWrongContext);
    }
    d->queued_updates.insert(id);
}

void ContextId::queue_set_text(Element* element, std::string text) {
    ContextDetails* d = require_current(*this, ContextErrorType::SetTextElementWithoutContext, ContextErrorType::SetTextElementInWrongContext);
    d->queued_text.push_back(QueuedText{std::move(text), element->get_resource_id()});
}

void ContextId::destroy_resource(Element* element) {
    get_root_element()->forget_element(element);
    ContextDetails* d = require_current(*this, ContextErrorType::DestroyResourceWithoutOpen, ContextErrorType::DestroyResourceInWrongContext);
    ResourceId id = element->get_resource_id();
    std::unique_ptr<Style>* slot = d->resources.get(id.slot_id);
    if (!slot) {
        context_error(ContextErrorType::DestroyResourceNotFound);
    }
    // No list may keep a pointer to a destroyed element.
    auto loose = std::find(d->loose_elements.begin(), d->loose_elements.end(), element);
    if (loose != d->loose_elements.end()) {
        d->loose_elements.erase(loose);
    }
    if (d->autofocus_element == element) {
        d->autofocus_element = nullptr;
    }
    element->detach_from_parent();
    std::unique_ptr<Style> owned = std::move(*slot);
    d->resources.erase(id.slot_id);
    owned.reset();
}

void ContextId::process_updates() {
    if (is_null(current_id) || !(current_id == *this)) {
        context_error(ContextErrorType::InternalError);
    }
    ContextDetails* d = current_details;
    std::unordered_set<ResourceId> updates = std::move(d->queued_updates);
    d->queued_updates.clear();
    const Event update = Event::update();
    ResourceId root_id = d->root.get_resource_id();
    for (ResourceId id : updates) {
        if (id == root_id) {
            d->root.handle_event(update);
        } else if ((id.slot_id >> 30) == 1) {
            std::unique_ptr<Style>* slot = d->resources.get(id.slot_id);
            if (Element* e = slot ? as_element(slot->get()) : nullptr) {
                e->handle_event(update);
            }
        }
    }
    std::vector<QueuedText> texts = std::move(d->queued_text);
    d->queued_text.clear();
    for (QueuedText& text : texts) {
        std::unique_ptr<Style>* slot = d->resources.get(text.id.slot_id);
        Element* e = slot ? as_element(slot->get()) : nullptr;
        if (Rml::Element* rml = e ? e->get_rml_element() : nullptr) {
            rml->SetInnerRML(text.text);
        }
    }
}

Document* ContextId::get_root_element() {
    std::lock_guard lock(globals().lock);
    ContextDetails* d = lookup_locked(*this);
    if (!d) {
        context_error(ContextErrorType::GetDocumentInvalidContext);
    }
    return &d->root;
}

Rml::ElementDocument* ContextId::get_document() {
    std::lock_guard lock(globals().lock);
    ContextDetails* d = lookup_locked(*this);
    if (!d) {
        context_error(ContextErrorType::GetDocumentInvalidContext);
    }
    return d->document;
}

Element* ContextId::get_autofocus_element() {
    std::lock_guard lock(globals().lock);
    ContextDetails* d = lookup_locked(*this);
    if (!d) {
        context_error(ContextErrorType::GetAutofocusInvalidContext);
    }
    return d->autofocus_element;
}

void ContextId::set_autofocus_element(Element* element) {
    std::lock_guard lock(globals().lock);
    ContextDetails* d = lookup_locked(*this);
    if (!d) {
        context_error(ContextErrorType::SetAutofocusInvalidContext);
    }
    d->autofocus_element = element;
}

Element* ContextId::get_last_focused_element() {
    std::lock_guard lock(globals().lock);
    return get_root_element()->get_last_focused();
}

Element* ContextId::get_focused_element() {
    ContextDetails* d = require_current(*this, ContextErrorType::AddResourceWithoutOpen, ContextErrorType::AddResourceToWrongContext);
    Rml::ElementDocument* document = d->document;
    Rml::Context* context = document ? document->GetContext() : nullptr;
    Rml::Element* focus = context ? context->GetFocusElement() : nullptr;
    if (!focus) {
        return nullptr;
    }
    // The element itself, not one of the same id: every document has an
    // empty id, so with another context's window focused (a prompt over this
    // one) an id would name this context's own document.
    Element* found = nullptr;
    d->resources.for_each([&](uint32_t, std::unique_ptr<Style>& value) {
        Element* e = found ? nullptr : as_element(value.get());
        if (e && e->get_rml_element() == focus) {
            found = e;
        }
    });
    return found;
}

} // namespace veskui
