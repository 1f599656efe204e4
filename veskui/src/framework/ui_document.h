#pragma once
// The root of a context: wraps the context's engine document and remembers
// the last focused and the last hovered element for the focus steps.

#include "framework/ui_element.h"

namespace veskui {

class Document : public Element {
public:
    Document(ResourceId id, Rml::Element* document);
    ~Document() override;

    bool handle_navigation(Rml::Event& event) override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Document"; }

    // Records the focused element one frame later, when the engine has settled.
    void request_focus_record();
    // Records at once an element given focus by its context's own code.
    void record_focus(Element* element) { last_focused = element; }
    void note_hovered_element(Element* element);
    void forget_element(Element* element);

    Element* get_last_focused() const { return last_focused; }
    Element* get_last_hovered() const { return last_hovered; }
    bool is_focus_record_pending() const { return focus_record_pending; }

private:
    friend ContextId create_context(Rml::ElementDocument* document);

    Element* last_focused = nullptr;
    Element* last_hovered = nullptr;
    bool focus_record_pending = false;
};

} // namespace veskui
