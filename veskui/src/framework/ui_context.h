#pragma once
// UI contexts: one document and every host object built in it, named by
// 32-bit ids that are checked on every use. A thread opens a context, builds
// or changes its elements and closes it again; misuse ends the program.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Rml {
class ElementDocument;
}

namespace veskui {

class Style;
class Element;
class Document;

// Bits 0-11 slot, 12-19 page, 20-29 generation, 30 host tag; 0xFFFFFFFF is null.
struct ResourceId {
    uint32_t slot_id = 0xFFFFFFFFu;
    friend bool operator==(const ResourceId&, const ResourceId&) = default;
};

inline constexpr uint32_t host_tag_bit = 1u << 30;

enum class ContextErrorType : uint32_t {
    OpenWithoutClosingPrevious = 0,
    OpenInvalidContext = 1,
    CloseWithoutOpen = 2,
    CloseWrongContext = 3,
    DestroyInvalidElement = 4,
    GetContextWithoutOpen = 5,
    AddResourceWithoutOpen = 6,
    AddResourceToWrongContext = 7,
    UpdateElementWithoutContext = 8,
    UpdateElementInWrongContext = 9,
    SetTextElementWithoutContext = 10,
    SetTextElementInWrongContext = 11,
    GetResourceWithoutOpen = 12,
    GetResourceFailed = 13,
    DestroyResourceWithoutOpen = 14,
    DestroyResourceInWrongContext = 15,
    DestroyResourceNotFound = 16,
    GetDocumentInvalidContext = 17,
    GetAutofocusInvalidContext = 18,
    SetAutofocusInvalidContext = 19,
    InternalError = 20,
};

// "Fatal error in mod - " + message + "." for the error; "Unknown UI context
// error" for numbers past the table.
std::string context_error_text(ContextErrorType error);

struct ContextId {
    uint32_t slot_id = 0xFFFFFFFFu;
    friend bool operator==(const ContextId&, const ContextId&) = default;

    static ContextId null() { return ContextId{}; }

    void open();
    void close();
    // False, changing nothing, when this context is already the current one.
    bool open_if_not_already();

    bool captures_input();
    bool captures_mouse();

    ResourceId reserve_resource(bool host_tag);
    Style* add_resource(ResourceId id, std::unique_ptr<Style> resource);
    void add_loose_element(Element* element);
    // Safe from destructors: does nothing when no context is open.
    void forget_loose_element(Element* element);
    void queue_element_update(ResourceId id);
    void queue_set_text(Element* element, std::string text);
    void destroy_resource(Element* element);
    void process_updates();

    // Every element class is made through this: reserve a tagged id, build T
    // with the id first, then hand it to the resource map.
    template <typename T, typename... Args>
    T* create_element(Args&&... args) {
        ResourceId id = reserve_resource(true);
        auto made = std::make_unique<T>(id, std::forward<Args>(args)...);
        T* raw = made.get();
        add_resource(id, std::move(made));
        return raw;
    }

    // These work under the context map's lock alone; no need to open the context.
    Document* get_root_element();
    Rml::ElementDocument* get_document();
    Element* get_autofocus_element();
    void set_autofocus_element(Element* element);
    Element* get_last_focused_element();

    // The context's element that has the engine's focus, or null.
    Element* get_focused_element();
};

ContextId create_context_with_document();
// Null: the shared empty document.
ContextId create_context(Rml::ElementDocument* document);
void destroy_all_contexts();
ContextId get_current_context();
// Closes the thread's open context and returns it; the null id when none.
ContextId try_close_current_context();
ContextId get_context_from_document(Rml::ElementDocument* document);
// The exit names the caller's file, line and function (the compilers'
// builtins: Clang 14 cannot use libstdc++ 12's std::source_location).
[[noreturn]] void context_error(ContextErrorType error, const char* file = __builtin_FILE(),
                                int line = __builtin_LINE(), const char* function = __builtin_FUNCTION());

} // namespace veskui

template <>
struct std::hash<veskui::ResourceId> {
    size_t operator()(const veskui::ResourceId& id) const noexcept { return std::hash<uint32_t>{}(id.slot_id); }
};
template <>
struct std::hash<veskui::ContextId> {
    size_t operator()(const veskui::ContextId& id) const noexcept { return std::hash<uint32_t>{}(id.slot_id); }
};
