#pragma once
// The on/off switch: a rounded track with a knob that slides at a fixed
// speed between two positions, one colour table per state and a pulsing
// focus ring; and the variant with an icon at each end of the track.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "framework/ui_element.h"

namespace veskui {

class PseudoBorder;
class FocusBorder;
class Svg;

// Outline, fill on hover and focus, knob, knob when disabled (at alpha 128).
using ToggleColors = std::array<ThemeColor, 4>;

// Geometry in dp by size: 0 normal, anything else large.
struct ToggleGeometry {
    float track_width, track_height, knob_size, knob_inset, knob_off, knob_on;
};
const ToggleGeometry& get_toggle_geometry(int32_t large);

// The knob's speed toward its target.
inline constexpr float toggle_knob_speed = 740.0f;

class Toggle : public Element {
public:
    Toggle(ResourceId id, Element* parent, int32_t large);
    ~Toggle() override;

    virtual ToggleColors get_off_colors();
    virtual ToggleColors get_on_colors();
    // The same state without force does nothing; notify runs the checked
    // callbacks; animate moves the knob over the next frames.
    virtual void set_checked(bool checked, bool animate, bool force, bool notify);
    // Shows a stored value: no animation, no callbacks.
    void set_checked(bool checked) { set_checked(checked, false, false, false); }
    void add_checked_callback(std::function<void(bool)> callback) { checked_callbacks.push_back(std::move(callback)); }
    // Told when the toggle gains (true) or loses (false) the focus.
    void set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "Toggle"; }

    bool is_checked() const { return checked; }
    float get_knob_position() const { return knob_position; }
    Element* get_knob() const { return knob; }
    PseudoBorder* get_inner_border() const { return inner_border; }
    FocusBorder* get_focus_ring() const { return focus_ring; }

protected:
    // Writes one colour table into the styles of the three targets.
    void apply_colors(bool on);

private:
    struct StateStyles {
        Style hover, focus, disabled, checked, checked_hover, checked_focus, checked_disabled;
    };
    void register_styles(Element& target, StateStyles& s);
    void set_state_on_targets(std::string_view name, bool on);
    float target_offset() const;

    Element* knob = nullptr;
    PseudoBorder* inner_border = nullptr;
    FocusBorder* focus_ring = nullptr;
    float knob_position = 0.0f;
    int64_t last_step_time = 0;
    std::vector<std::function<void(bool)>> checked_callbacks;
    std::function<void(bool)> focus_callback;
    StateStyles track_styles;
    StateStyles border_styles;
    StateStyles knob_styles;
    bool checked = false;
    int32_t large;
};

class IconToggle : public Toggle {
public:
    IconToggle(ResourceId id, Element* parent, std::string_view off_svg_src, std::string_view on_svg_src, int32_t large);
    ~IconToggle() override;

    ToggleColors get_off_colors() override;
    using Toggle::set_checked;
    void set_checked(bool checked, bool animate, bool force, bool notify) override;
    std::string_view get_type_name() override { return "IconToggle"; }

    Svg* get_off_icon() const { return off_icon; }
    Svg* get_on_icon() const { return on_icon; }

private:
    Svg* off_icon = nullptr;
    Svg* on_icon = nullptr;
};

} // namespace veskui
