#pragma once
// A number between a minimum and a maximum: its text on the left, a track
// with a round thumb on the right. The pointer sets it anywhere on the
// track, left and right step it while the slider has focus.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/ui_element.h"

namespace veskui {

class Clickable;
class Label;

// 0 fixed decimals, 1 a percentage, anything else a whole number.
enum class SliderType : uint32_t { Double = 0, Percent = 1, Integer = 2 };

// The value's text as the slider shows it.
std::string format_slider_value(SliderType type, double value, int32_t precision);

class Slider : public Element {
public:
    Slider(ResourceId id, Element* parent, SliderType type);
    ~Slider() override;

    // These store only; the thumb and text follow at the next value change.
    void set_min(double value) { min_value = value; }
    void set_max(double value) { max_value = value; }
    void set_step(double value) { step = value; }
    void set_precision(int32_t value) { precision = value; }
    // Snaps to the step, no clamping, no callbacks.
    void set_value(double value) { set_value_internal(value, false, false); }
    void add_value_changed_callback(std::function<void(double)> callback) { value_changed_callbacks.push_back(std::move(callback)); }
    void set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

    void process_event(const Event& event) override;
    ElementValue get_input_value() override;
    void set_input_value(const ElementValue& value) override;
    std::string_view get_type_name() override { return "Slider"; }

    double get_value() const { return value; }
    double get_min() const { return min_value; }
    double get_max() const { return max_value; }
    double get_step() const { return step; }
    int32_t get_precision() const { return precision; }
    SliderType get_slider_type() const { return type; }
    Label* get_value_label() const { return value_label; }
    Clickable* get_track() const { return track; }
    Clickable* get_bar() const { return bar; }
    Clickable* get_thumb() const { return thumb; }

private:
    void set_value_internal(double x, bool force, bool notify);
    void place_thumb_and_text(double x);
    void pointer_to_value(float x);

    SliderType type;
    Label* value_label = nullptr;
    Clickable* track = nullptr;
    Clickable* bar = nullptr;
    Clickable* thumb = nullptr;
    double value = 50.0;
    double min_value = 0.0;
    double max_value = 100.0;
    double step = 0.0;
    int32_t precision = 0;
    std::vector<std::function<void(double)>> value_changed_callbacks;
    std::function<void(bool)> focus_callback;
};

} // namespace veskui
