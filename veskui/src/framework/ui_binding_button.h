#pragma once
// The controls page's cell for one binding: the binding's glyph or text, a
// question mark when it cannot be shown, and a pulsing red dot while the
// program waits for the new input.

#include <functional>
#include <string>
#include <vector>

#include "framework/ui_element.h"

namespace veskui {

class Svg;

// The record dot's scale at a time: 0.85 + 0.075 sin(2 pi ms / 1500).
float get_record_dot_scale(int64_t nanos_since_start);

class BindingButton : public Element {
public:
    BindingButton(ResourceId id, Element* parent, std::string binding_text);
    ~BindingButton() override;

    // "UNKNOWN" shows the question icon, an empty text "Not bound", anything
    // else the glyph.
    void set_binding_text(std::string text);
    void set_recording(bool on);
    void add_pressed_callback(std::function<void()> callback) { pressed_callbacks.push_back(std::move(callback)); }

    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "BindingButton"; }

    bool is_recording() const { return recording; }
    const std::string& get_binding_text() const { return binding_text; }
    Element* get_glyph() const { return glyph; }
    Svg* get_question_icon() const { return question_icon; }
    Element* get_empty_label() const { return empty_label; }
    Element* get_recording_overlay() const { return recording_overlay; }
    Element* get_record_dot() const { return record_dot; }
    Svg* get_ring_icon() const { return ring_icon; }
    Style& get_focus_style() { return focus_style; }

private:
    bool recording = false;
    std::string binding_text;
    Element* glyph = nullptr;
    Svg* question_icon = nullptr;
    Element* empty_label = nullptr;
    Element* recording_overlay = nullptr;
    Element* record_dot = nullptr;
    Element* ring_holder = nullptr;
    Svg* ring_icon = nullptr;
    Style hover_style;
    Style focus_style;
    Style disabled_style;
    Style hover_disabled_style;
    std::vector<std::function<void()>> pressed_callbacks;
};

} // namespace veskui
