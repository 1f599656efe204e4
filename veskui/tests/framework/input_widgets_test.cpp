// Radio, slider, text input, select, binding button and game option.
#include "fixture.h"

#include <cstdio>

#include "framework/ui_binding_button.h"
#include "framework/ui_buttons.h"
#include "framework/ui_containers.h"
#include "framework/ui_game_option.h"
#include "framework/ui_images.h"
#include "framework/ui_radio.h"
#include "framework/ui_select.h"
#include "framework/ui_slider.h"
#include "framework/ui_text_input.h"
#include "nuvoline/time.h"
#include "rml/context.h"
#include "rml/controls.h"

using namespace veskui;
using P = Rml::PropertyId;

namespace {

class InputWidgetTest : public fwtest::WidgetTest {
protected:
    std::string shown(Element* e) {
        ctx.process_updates();
        return e->get_rml_element()->GetInnerRML();
    }
    static std::string nav(Element* e, P id) {
        const Rml::Property* p = local(e, id);
        if (!p) return "";
        return p->unit == Rml::Unit::KEYWORD ? (p->value.Get<int>() == 0 ? "none" : "auto") : p->value.Get<std::string>();
    }

};

TEST_F(InputWidgetTest, RadioSelectsWithoutCallbacksFromTheProgram) {
    Radio* radio = ctx.create_element<Radio>(root);
    EXPECT_EQ(radio->get_type_name(), "LabelRadio");
    radio->set_nav_auto(NavDirection::Down);  // no options: nobody else
    for (const char* name : {"Off", "Low", "High"}) radio->add_option(name);
    const auto& opts = radio->get_options();
    EXPECT_TRUE(opts[0]->is_style_enabled("checked"));
    EXPECT_TRUE(opts[0]->is_primary_focus());
    std::vector<uint32_t> calls;
    radio->add_index_changed_callback([&](uint32_t i) { calls.push_back(i); });

    radio->set_selected_index(2);
    radio->set_input_value(2.9f);
    radio->set_input_value(std::monostate{});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(radio->get_selected_index(), 2u);
    EXPECT_TRUE(opts[2]->is_style_enabled("checked"));
    EXPECT_FALSE(opts[0]->is_style_enabled("checked"));
    radio->set_input_value(1.0);
    EXPECT_EQ(std::get<uint32_t>(radio->get_input_value()), 1u);

    opts[1]->handle_event(Event::click(0, 0));  // already selected: no callback
    EXPECT_TRUE(calls.empty());
    opts[0]->handle_event(Event::click(0, 0));
    EXPECT_EQ(calls, (std::vector<uint32_t>{0}));
    radio->select_index(0, true, true);
    EXPECT_EQ(calls, (std::vector<uint32_t>{0, 0}));

    radio->set_selected_index(3);  // past the end: none checked
    for (RadioOption* o : opts) EXPECT_FALSE(o->is_style_enabled("checked"));
    EXPECT_EQ(std::get<uint32_t>(radio->get_input_value()), 3u);

    radio->set_nav_none(NavDirection::Down);
    radio->set_nav_none(NavDirection::Right);
    radio->set_nav_none(NavDirection::Left);
    for (RadioOption* o : opts) EXPECT_EQ(nav(o, P::NavDown), "none");
    EXPECT_EQ(nav(opts[2], P::NavRight), "none");
    EXPECT_EQ(nav(opts[0], P::NavLeft), "none");
    EXPECT_EQ(nav(opts[1], P::NavRight), "#" + opts[2]->get_id());
    EXPECT_EQ(nav(opts[1], P::NavLeft), "#" + opts[0]->get_id());

    radio->set_enabled(false);
    for (RadioOption* o : opts) {
        EXPECT_TRUE(o->is_style_enabled("disabled"));
        EXPECT_EQ(local(o, P::Focus)->value.Get<int>(), 0);
    }
}

TEST_F(InputWidgetTest, SliderSnapsFormatsAndNotifiesOnlyFromKeysAndPointer) {
    Slider* s = ctx.create_element<Slider>(root, SliderType::Percent);
    EXPECT_EQ(shown(s->get_value_label()), "50%");
    EXPECT_EQ(length(s->get_thumb(), P::Left), 50.0f);
    std::vector<double> calls;
    s->add_value_changed_callback([&](double v) { calls.push_back(v); });
    s->set_step(5);
    struct Case {
        double in, stored;
    };
    for (Case c : {Case{12.4, 10}, Case{12.5, 15}, Case{-2.5, -5}, Case{97.6, 100}}) {
        s->set_value(c.in);
        EXPECT_EQ(s->get_value(), c.stored) << c.in;
    }
    s->set_value(140);  // unclamped
    EXPECT_EQ(s->get_value(), 140.0);
    EXPECT_EQ(length(s->get_thumb(), P::Left), 100.0f);
    EXPECT_EQ(shown(s->get_value_label()), "140%");
    EXPECT_TRUE(calls.empty());

    s->set_value(95);
    s->handle_event(Event::navigate(NavDirection::Right));
    EXPECT_EQ(s->get_value(), 100.0);
    s->handle_event(Event::navigate(NavDirection::Right));  // at max: nothing
    s->handle_event(Event::navigate(NavDirection::Up));
    EXPECT_EQ(calls, (std::vector<double>{100}));
    s->set_value(2);  // snaps to 0
    s->handle_event(Event::navigate(NavDirection::Left));
    EXPECT_EQ(calls.size(), 1u);  // clamped to min, which is the value
    s->set_step(0);
    s->handle_event(Event::navigate(NavDirection::Right));
    EXPECT_EQ(calls.size(), 1u);

    struct Format {
        SliderType type;
        double value;
        int precision;
        const char* text;
    };
    for (Format f : {Format{SliderType::Percent, 33.9, 0, "33%"}, Format{SliderType::Integer, -0.5, 0, "0"},
                     Format{SliderType::Double, 1, 2, "1.00"}, Format{SliderType(9), 7.8, 3, "7"}}) {
        EXPECT_EQ(format_slider_value(f.type, f.value, f.precision), f.text);
    }
    Slider* d = ctx.create_element<Slider>(root, SliderType::Double);
    d->set_value(1);
    d->set_precision(2);
    d->set_value(1);  // the same value: the text keeps its decimals
    EXPECT_EQ(shown(d->get_value_label()), "1");
    d->set_input_value(uint32_t{3});
    EXPECT_EQ(shown(d->get_value_label()), "3.00");
    EXPECT_EQ(std::get<double>(d->get_input_value()), 3.0);
}

TEST_F(InputWidgetTest, SliderPointerFollowsTheTrack) {
    Element* box = ctx.create_element<Element>(root, 0u, "div", false);
    box->set_width(400.0f, Unit::Px);
    Slider* s = ctx.create_element<Slider>(box, SliderType::Integer);
    s->set_step(5);
    std::vector<double> calls;
    s->add_value_changed_callback([&](double v) { calls.push_back(v); });
    ctx.get_document()->Show();
    engine->Update();
    Clickable* track = s->get_track();
    float left = track->get_absolute_left();
    float width = track->get_client_width();
    ASSERT_GT(width, 0.0f);
    track->handle_event(Event::mouse_button(left + width * 0.124f, 0, 0, true));
    EXPECT_EQ(s->get_value(), 10.0);
    s->get_bar()->handle_event(Event::drag(left + width * 0.126f, 0, DragPhase::Move));
    EXPECT_EQ(s->get_value(), 15.0);
    s->get_thumb()->handle_event(Event::drag(left + width * 2, 0, DragPhase::Move));  // clamps to the track
    EXPECT_EQ(s->get_value(), 100.0);
    s->get_thumb()->handle_event(Event::mouse_button(left, 0, 0, true));  // focus only
    EXPECT_EQ(s->get_value(), 100.0);
    EXPECT_EQ(calls, (std::vector<double>{10, 15, 100}));

    s->set_enabled(false);
    EXPECT_EQ(colour(s->get_thumb(), P::BackgroundColor), theme(ThemeColor::BW25));
    track->handle_event(Event::mouse_button(left, 0, 0, true));  // a disabled slider ignores the pointer
    EXPECT_EQ(s->get_value(), 100.0);
}

TEST_F(InputWidgetTest, TextInputReportsEditsButNotProgramSets) {
    TextInput* input = ctx.create_element<TextInput>(root, false);
    EXPECT_EQ(input->get_rml_element()->GetAttribute<std::string>("type", ""), "password");
    std::vector<std::string> calls;
    std::vector<std::string> order;
    input->add_text_changed_callback([&](const std::string& t) { calls.push_back(t); });
    input->set_focus_callback([&](bool) { order.push_back(input->is_style_enabled("focus") ? "after" : "before"); });
    input->set_text("hunter2");
    EXPECT_TRUE(calls.empty());
    auto* field = static_cast<Rml::ElementFormControlInput*>(input->get_rml_element());
    EXPECT_EQ(field->GetValue(), "hunter2");
    EXPECT_NE(field->GetDisplayText(), "hunter2");
    input->handle_event(Event::text("hunter22"));
    EXPECT_EQ(calls, (std::vector<std::string>{"hunter22"}));
    EXPECT_EQ(input->get_text(), "hunter22");
    input->handle_event(Event::focus(true));
    EXPECT_EQ(order, (std::vector<std::string>{"before"}));
    EXPECT_EQ(colour(input, P::BorderTopColor), theme(ThemeColor::Primary));
}

TEST_F(InputWidgetTest, SelectCallsBackPerMatchingValueAndTheLastDuplicateWins) {
    std::vector<SelectOption> entries{{"One", "1", 0}, {"Two", "2", 0}, {"Again", "2", 7}, {"Three", "3", 0}};
    Select* none = ctx.create_element<Select>(root, entries, "9");
    EXPECT_EQ(none->get_selected_index(), -1);
    for (Option* o : none->get_option_elements()) EXPECT_FALSE(o->is_style_enabled("active"));

    Select* s = ctx.create_element<Select>(root, entries, "2");
    EXPECT_EQ(s->get_selected_index(), 2);
    EXPECT_TRUE(s->get_option_elements()[1]->is_style_enabled("active"));
    EXPECT_TRUE(s->get_option_elements()[2]->is_style_enabled("active"));
    EXPECT_EQ(s->get_wrapper()->get_rml_element(), s->get_rml_element()->GetParentNode());
    std::vector<std::pair<std::string, int>> calls;
    s->add_change_callback([&](SelectOption& o, int i) { calls.emplace_back(o.text, i); });
    s->handle_event(Event::text("3"));
    s->handle_event(Event::text("3"));  // again: called again
    s->handle_event(Event::text("2"));
    s->handle_event(Event::text("nope"));
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, int>>{{"Three", 3}, {"Three", 3}, {"Again", 2}}));
    EXPECT_EQ(s->get_selected_index(), 2);
    for (Option* o : s->get_option_elements()) EXPECT_FALSE(o->is_style_enabled("active"));

    s->set_enabled(false);
    s->handle_event(Event::hover(true));
    EXPECT_EQ(colour(s, P::Color), theme(ThemeColor::TextDim, 128));
    // The caret turns over while the list is open.
    auto* control = static_cast<Rml::ElementFormControlSelect*>(s->get_rml_element());
    control->ShowSelectBox();
    ctx.process_updates();
    EXPECT_TRUE(s->is_open());
    control->HideSelectBox();
    ctx.process_updates();
    EXPECT_FALSE(s->is_open());
}

TEST_F(InputWidgetTest, OptionHoverPrintsALineEachWay) {
    Select* s = ctx.create_element<Select>(root, std::vector<SelectOption>{{"Keyboard", "k", 0}}, "");
    testing::internal::CaptureStdout();
    s->get_option_elements()[0]->handle_event(Event::hover(true));
    s->get_option_elements()[0]->handle_event(Event::hover(false));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Option hovered: Keyboard\nOption hovered: Keyboard\n");
}

TEST_F(InputWidgetTest, BindingButtonUnknownAndTheRecordingToggle) {
    BindingButton* b = ctx.create_element<BindingButton>(root, "UNKNOWN");
    EXPECT_EQ(local(b->get_glyph(), P::Display)->value.Get<int>(), 0);
    EXPECT_EQ(local(b->get_question_icon(), P::Display)->value.Get<int>(), 1);
    EXPECT_EQ(shown(b->get_glyph()), "");
    b->set_binding_text("");
    EXPECT_EQ(local(b->get_glyph(), P::Display)->value.Get<int>(), 1);
    EXPECT_EQ(local(b->get_question_icon(), P::Display)->value.Get<int>(), 0);
    b->set_binding_text("A");
    EXPECT_EQ(shown(b->get_glyph()), "A");

    std::vector<bool> seen;
    b->add_pressed_callback([&] { seen.push_back(b->is_recording()); });
    b->handle_event(Event::click(0, 0));
    EXPECT_TRUE(b->is_recording());
    EXPECT_EQ(length(b->get_glyph(), P::Opacity), 0.0f);
    EXPECT_EQ(length(b->get_recording_overlay(), P::Opacity), 1.0f);
    EXPECT_EQ(local(b->get_glyph(), P::Display)->value.Get<int>(), 1);  // display kept
    now() = 375'000'000;  // a quarter period: sin = 1
    ctx.process_updates();
    Rml::TransformPtr scale = b->get_record_dot()->get_transform();
    ASSERT_NE(scale, nullptr);
    EXPECT_NEAR(get_record_dot_scale(375'000'000), 0.925f, 1e-5);
    EXPECT_NEAR(get_record_dot_scale(1'125'000'000), 0.775f, 1e-5);
    b->handle_event(Event::click(0, 0));
    EXPECT_FALSE(b->is_recording());
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_EQ(length(b->get_glyph(), P::Opacity), 1.0f);
    EXPECT_EQ(length(b->get_recording_overlay(), P::Opacity), 0.0f);
    b->set_enabled(false);
    b->handle_event(Event::click(0, 0));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(b->is_recording());
}

TEST_F(InputWidgetTest, GameOptionClicksAlignmentAndThePulse) {
    int first = 0, second = 0;
    GameOption* o = ctx.create_element<GameOption>(root, "Start Game", [&] { ++first; }, 1);
    EXPECT_EQ(local(o, P::JustifyContent)->value.Get<int>(), static_cast<int>(JustifyContent::Center));
    GameOption* loose = ctx.create_element<GameOption>(root, "Exit", [] {}, 3);
    EXPECT_EQ(local(loose, P::JustifyContent), nullptr);
    o->handle_event(Event::click(0, 0));
    o->set_callback([&] { ++second; });
    o->handle_event(Event::click(0, 0));
    o->set_enabled(false);
    o->handle_event(Event::click(0, 0));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    o->set_text("Load ROM");
    EXPECT_EQ(o->get_text(), "Load ROM");
    EXPECT_EQ(shown(o->get_label()), "Load ROM");
    o->set_enabled(true);
    now() = 375'000'000;
    o->handle_event(Event::focus(true));
    ctx.process_updates();
    EXPECT_EQ(colour(o, P::Color), theme(ThemeColor::Secondary));
    EXPECT_EQ(colour(o, P::BackgroundColor), theme(ThemeColor::Elevated));
    o->handle_event(Event::focus(false));
    ctx.process_updates();
    EXPECT_EQ(colour(o, P::Color), theme(ThemeColor::TextDim));
}

} // namespace
