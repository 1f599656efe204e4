// The shared prompt: replacing, pressing, closing and literal texts.
#include "../framework/fixture.h"

#include <memory>
#include <string>
#include <vector>

#include "framework/ui_containers.h"
#include "framework/ui_shown_contexts.h"
#include "rml/context.h"
#include "screens/ui_prompt.h"

using namespace veskui;

namespace {

class Prompt : public fwtest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        init_prompt_context();
    }
    bool shown() { return is_context_shown(get_prompt_parts().context); }
    std::string inner(Element* e) {
        ContextId c = get_prompt_parts().context;
        c.open();
        c.process_updates();
        std::string text = e->get_rml_element()->GetInnerRML();
        c.close();
        return text;
    }
};

TEST_F(Prompt, ANewPromptRunsTheReplacedCancelOnce) {
    int cancels = 0;
    int confirms = 0;
    open_choice_prompt("Q", "Sure?", "Yes", "No", [&] { ++confirms; }, [&] { ++cancels; }, ButtonStyle::Success,
                       ButtonStyle::Danger, 1);
    EXPECT_TRUE(shown());
    EXPECT_EQ(get_prompt_parts().context.get_autofocus_element(), get_prompt_parts().cancel);
    open_notification_prompt("Installing", "Please wait");
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(confirms, 0);
    EXPECT_TRUE(shown());
    PromptParts parts = get_prompt_parts();
    EXPECT_EQ(parts.button_row->get_display(), Display::None);
    EXPECT_EQ(parts.confirm->get_display(), Display::None);
    EXPECT_EQ(parts.cancel->get_display(), Display::None);
    // The notification has no callbacks: closing it runs nothing more.
    close_prompt();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(shown());
}

TEST_F(Prompt, AfterAPressTheOtherCallbackIsDroppedUnrun) {
    int confirms = 0;
    int cancels = 0;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    open_choice_prompt("Q", "", "Apply", "Discard", [&] { ++confirms; }, [&, token] { ++cancels; },
                       ButtonStyle::Success, ButtonStyle::Danger, 0);
    token.reset();
    EXPECT_EQ(get_prompt_parts().context.get_autofocus_element(), get_prompt_parts().confirm);
    prompt_confirm_pressed();
    EXPECT_EQ(confirms, 1);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(watch.expired()) << "the cancel callback stays stored while hidden";
    open_info_prompt("Done", "Installed.", "OK", nullptr, ButtonStyle::Primary);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(cancels, 0);
    PromptParts parts = get_prompt_parts();
    EXPECT_EQ(parts.confirm->get_display(), Display::None);
    EXPECT_EQ(parts.cancel->get_display(), Display::Flex);
    EXPECT_EQ(parts.cancel->get_style(), ButtonStyle::Primary);
    EXPECT_EQ(parts.context.get_autofocus_element(), parts.cancel);
    prompt_cancel_pressed();
    EXPECT_FALSE(shown());
}

// A button's callback that has something to tell opens the next prompt: it
// stays shown, and the answer not given is not run.
TEST_F(Prompt, APromptOpenedByAButtonsCallbackStaysShown) {
    int cancels = 0;
    int oks = 0;
    open_choice_prompt(
        "Q", "Sure?", "Yes", "No",
        [&] { open_info_prompt("Failed", "It did not work.", "OK", [&] { ++oks; }, ButtonStyle::Tertiary); },
        [&] { ++cancels; }, ButtonStyle::Success, ButtonStyle::Danger, 1);
    prompt_confirm_pressed();
    EXPECT_TRUE(shown());
    EXPECT_EQ(inner(get_prompt_parts().header), "Failed");
    EXPECT_EQ(cancels, 0) << "the question's other answer ran";
    prompt_cancel_pressed();
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(cancels, 0);
    EXPECT_FALSE(shown());
}

// Escape as the draw hook passes it on: with the cancel button focused, or
// with only the prompt's document focused (after the mouse was used).
TEST_F(Prompt, EscapeAnswersWithTheCancelButtonAndANotificationStays) {
    for (bool button_focused : {true, false}) {
        int confirms = 0;
        int cancels = 0;
        open_choice_prompt("Apply changes?", "", "Apply", "Discard", [&] { ++confirms; }, [&] { ++cancels; },
                           ButtonStyle::Success, ButtonStyle::Danger, 0);
        ASSERT_TRUE(shown());
        Rml::ElementDocument* document = get_prompt_parts().context.get_document();
        if (button_focused) {
            ASSERT_TRUE(get_prompt_parts().cancel->get_rml_element()->Focus(false));
        } else {
            ASSERT_TRUE(document->Focus(false));
        }
        engine->ProcessKeyDown(Rml::Input::KI_ESCAPE, 0);
        EXPECT_EQ(cancels, 1) << button_focused;
        EXPECT_EQ(confirms, 0) << button_focused;
        EXPECT_FALSE(shown()) << button_focused;
    }
    int presses = 0;
    open_info_prompt("Error", "The file is not a mod.", "OK", [&] { ++presses; }, ButtonStyle::Danger);
    engine->ProcessKeyDown(Rml::Input::KI_ESCAPE, 0);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(shown());
    open_notification_prompt("Installing", "Please wait");
    get_prompt_parts().context.get_document()->Focus(false);
    engine->ProcessKeyDown(Rml::Input::KI_ESCAPE, 0);
    EXPECT_TRUE(shown()) << "a notification has no answer";
    close_prompt();
}

TEST_F(Prompt, ClosingWhenHiddenDoesNothing) {
    int cancels = 0;
    open_info_prompt("Error", "x", "OK", [&] { ++cancels; }, ButtonStyle::Danger);
    prompt_cancel_pressed();
    EXPECT_EQ(cancels, 1);
    close_prompt();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(shown());
    // Shown: close runs the stored cancel, which stays stored.
    open_info_prompt("Error", "x", "OK", [&] { ++cancels; }, ButtonStyle::Danger);
    close_prompt();
    EXPECT_EQ(cancels, 2);
    EXPECT_FALSE(shown());
}

TEST_F(Prompt, TextsShowLiterally) {
    open_choice_prompt("a <b> & c", "1 < 2 && 3 > 2", "<Yes>", "&No", nullptr, nullptr, ButtonStyle::Success,
                       ButtonStyle::Danger, 1);
    PromptParts parts = get_prompt_parts();
    EXPECT_EQ(inner(parts.header), "a &lt;b&gt; &amp; c");
    EXPECT_EQ(inner(parts.content), "1 &lt; 2 &amp;&amp; 3 &gt; 2");
    EXPECT_EQ(parts.confirm->get_style(), ButtonStyle::Success);
    EXPECT_EQ(parts.cancel->get_style(), ButtonStyle::Danger);
}

// A text quoting a file that its builder did not make printable shows its
// control characters and stray bytes as escapes; its own lines stay lines.
TEST_F(Prompt, ControlCharactersInTextsShowAsEscapes) {
    open_info_prompt("Head\x1b[31m", "one\x07\ntwo\xC3", "OK", nullptr, ButtonStyle::Tertiary);
    PromptParts parts = get_prompt_parts();
    EXPECT_EQ(inner(parts.header), "Head\\x1B[31m");
    EXPECT_EQ(inner(parts.content), "one\\x07<br/>two\\xC3");
    close_prompt();
}

} // namespace

namespace {

// The cancel callback run by close_prompt may use the prompt itself; the
// prompt lock is not held around it.
TEST_F(Prompt, CloseRunsTheCancelOutsideThePromptLock) {
    int cancels = 0;
    bool saw_context = false;
    open_info_prompt(
        "Error", "x", "OK",
        [&] {
            ++cancels;
            saw_context = get_prompt_parts().context != ContextId::null();
        },
        ButtonStyle::Danger);
    close_prompt();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(saw_context);
    EXPECT_FALSE(shown());
}

// A prompt opened while the caller already has a context open takes the UI
// lock first, as init and close do; the caller's context stays current.
TEST_F(Prompt, OpensFromInsideAnOpenContext) {
    ContextId other = create_context_with_document();
    other.open();
    open_info_prompt("Note", "y", "OK", nullptr, ButtonStyle::Primary);
    EXPECT_TRUE(shown());
    close_prompt();
    other.close();
    EXPECT_FALSE(shown());
}

} // namespace

namespace {

// Replacing a shown prompt runs the replaced cancel callback outside the
// prompt lock too: it may read the prompt.
TEST_F(Prompt, TheReplacedCancelMayUseThePrompt) {
    bool saw_context = false;
    open_info_prompt(
        "First", "x", "OK", [&] { saw_context = get_prompt_parts().context != ContextId::null(); },
        ButtonStyle::Danger);
    open_notification_prompt("Second", "y");
    EXPECT_TRUE(saw_context);
    EXPECT_TRUE(shown());
}

} // namespace

namespace {

// Work that must not take the window from a prompt waiting for the user runs
// at once when none waits (nothing shown, or only a notice), else in order
// once that prompt is answered or closed; work that opens a question of its
// own keeps the rest waiting for that one.
TEST_F(Prompt, WorkWaitsForAQuestionOrAMessageToBeAnsweredAndRunsInOrder) {
    std::vector<std::string> ran;
    when_no_prompt_waits([&] { ran.push_back("nothing shown"); });
    open_notification_prompt("Installing", "Please wait");
    EXPECT_FALSE(prompt_waits_for_user());
    when_no_prompt_waits([&] { ran.push_back("over a notice"); });
    EXPECT_EQ(ran, (std::vector<std::string>{"nothing shown", "over a notice"}));
    ran.clear();

    open_info_prompt("Error", "It failed", "OK", nullptr, ButtonStyle::Tertiary);
    EXPECT_TRUE(prompt_waits_for_user());
    when_no_prompt_waits([&] {
        ran.push_back("first");
        open_choice_prompt("Q", "Sure?", "Yes", "No", nullptr, nullptr, ButtonStyle::Success, ButtonStyle::Danger, 1);
    });
    when_no_prompt_waits([&] { ran.push_back("second"); });
    EXPECT_TRUE(ran.empty());
    prompt_cancel_pressed();  // OK
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(prompt_waits_for_user());
    close_prompt();  // the question, closed
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(shown());
}

} // namespace
