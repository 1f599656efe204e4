#include "fixture.h"
#include "vesk_test_paths.h"

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

using namespace veskui;
using fwtest::Probe;
using fwtest::UiTest;

namespace {

using ContextTest = UiTest;

TEST_F(ContextTest, FirstContextRootAndElementIds) {
    ContextId ctx = create_context_with_document();
    EXPECT_EQ(ctx.slot_id, 0x00100000u);
    Document* root = ctx.get_root_element();
    EXPECT_EQ(root->get_resource_id().slot_id, 0x00100000u);
    EXPECT_EQ(root->get_type_name(), "Document");
    EXPECT_TRUE(root->is_navigation_container());
    EXPECT_EQ(root->get_navigation_type(), NavigationType::Vertical);
    EXPECT_EQ(root->get_events_mask(), 0x184u);

    ctx.open();
    Element* e = ctx.create_element<Element>(root, 0u, "div", false);
    // Tag bit, generation 1, page 0, slot 1.
    EXPECT_EQ(e->get_resource_id().slot_id, (1u << 30) | (1u << 20) | 1u);
    EXPECT_EQ(e->get_id(), "Element-1074790401");
    EXPECT_EQ(e->get_rml_element()->GetId(), "Element-1074790401");
    ctx.close();
}

TEST_F(ContextTest, NewContextIsHiddenMappedToItsDocumentAndReadsAssetsRelativeToAssets) {
    ContextId ctx = create_context_with_document();
    Rml::ElementDocument* doc = ctx.get_document();
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->IsShown());
    EXPECT_EQ(doc->GetSourceURL(), get_asset_path("").string());
    EXPECT_EQ(get_context_from_document(doc), ctx);
    Rml::ElementDocument stray("body");
    EXPECT_EQ(get_context_from_document(&stray).slot_id, 0xFFFFFFFFu);
    EXPECT_TRUE(ctx.captures_input());
    EXPECT_TRUE(ctx.captures_mouse());
    EXPECT_FALSE(ContextId{0x00500000u}.captures_input());
}

TEST_F(ContextTest, ContextOverNoDocumentUsesTheSharedEmptyOneAndIsNotMapped) {
    ContextId ctx = create_context(nullptr);
    Rml::ElementDocument* doc = ctx.get_document();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTagName(), "");
    EXPECT_EQ(get_context_from_document(doc).slot_id, 0xFFFFFFFFu);
    EXPECT_EQ(create_context(nullptr).get_document(), doc);
}

TEST_F(ContextTest, OpenCloseAndCurrentContext) {
    ContextId a = create_context_with_document();
    ContextId b = create_context_with_document();
    EXPECT_EQ(try_close_current_context(), ContextId::null());
    a.open();
    EXPECT_EQ(get_current_context(), a);
    EXPECT_FALSE(a.open_if_not_already());
    EXPECT_EQ(get_current_context(), a);
    EXPECT_EQ(try_close_current_context(), a);
    EXPECT_TRUE(b.open_if_not_already());
    EXPECT_EQ(get_current_context(), b);
    b.close();
}

TEST_F(ContextTest, ReusesAResourceSlotOnlyAfterSixtyFiveFrees) {
    ContextId ctx = create_context_with_document();
    ctx.open();
    Document* root = ctx.get_root_element();
    Element* first = ctx.create_element<Element>(root, 0u, "div", false);
    ResourceId first_id = first->get_resource_id();
    root->remove_child(first_id, true);
    Element* next = ctx.create_element<Element>(root, 0u, "div", false);
    EXPECT_EQ(next->get_resource_id().slot_id & 0xFFFFF, 2u);
    for (int i = 0; i < 64; ++i) {
        Element* e = ctx.create_element<Element>(root, 0u, "div", false);
        root->remove_child(e->get_resource_id(), true);
    }
    Element* reused = ctx.create_element<Element>(root, 0u, "div", false);
    EXPECT_EQ(reused->get_resource_id().slot_id, (1u << 30) | (2u << 20) | 1u);
    // The old id no longer resolves: an update for it is refused.
    EXPECT_DEATH(ctx.queue_element_update(first_id), "");
    ctx.close();
}

TEST_F(ContextTest, UpdatesAreDeliveredOncePerFrameAndOnlyToLiveTaggedIds) {
    ContextId ctx = create_context_with_document();
    ctx.open();
    Document* root = ctx.get_root_element();
    auto* probe = ctx.create_element<Probe>(root, 0u);
    auto* other = ctx.create_element<Probe>(root, 0u);
    // Every new element gets one update in the next frame.
    ctx.process_updates();
    EXPECT_EQ(probe->count(EventType::Update), 1u);
    probe->queue_update();
    probe->queue_update();
    ctx.queue_element_update(root->get_resource_id());  // the root id is accepted
    ctx.process_updates();
    EXPECT_EQ(probe->count(EventType::Update), 2u);
    EXPECT_EQ(other->count(EventType::Update), 1u);
    ctx.process_updates();
    EXPECT_EQ(probe->count(EventType::Update), 2u);

    // Without the tag the id is dropped (it is valid in the map all the same).
    ctx.queue_element_update(ResourceId{probe->get_resource_id().slot_id & 0x3FFFFFFFu});
    ctx.process_updates();
    EXPECT_EQ(probe->count(EventType::Update), 2u);
    ctx.close();
}

TEST_F(ContextTest, TextIsSetAtTheNextPassAndDroppedForDestroyedElements) {
    ContextId ctx = create_context_with_document();
    ctx.open();
    Document* root = ctx.get_root_element();
    auto* label = ctx.create_element<Probe>(root, 0u, true);
    auto* gone = ctx.create_element<Probe>(root, 0u, true);
    label->set_text("a < b");
    gone->set_text("never");
    EXPECT_EQ(label->get_rml_element()->GetInnerRML(), "");
    root->remove_child(gone->get_resource_id(), true);
    ctx.process_updates();
    EXPECT_EQ(label->get_rml_element()->GetInnerRML(), "a &lt; b");
    ctx.close();
}

TEST_F(ContextTest, DestroyingElementsEmptiesTheMapAndForgetsFocusRecords) {
    ContextId ctx = create_context_with_document();
    ctx.open();
    Document* root = ctx.get_root_element();
    Element* parent = ctx.create_element<Element>(root, 0u, "div", false);
    Element* child = ctx.create_element<Element>(parent, 0u, "div", false);
    Element* grandchild = ctx.create_element<Element>(child, 0u, "div", false);
    ResourceId ids[] = {parent->get_resource_id(), child->get_resource_id(), grandchild->get_resource_id()};
    Rml::Element* rml_parent = parent->get_rml_element();
    EXPECT_EQ(ctx.get_document()->GetNumChildren(), 1);
    EXPECT_EQ(rml_parent->GetNumChildren(), 1);
    ctx.set_autofocus_element(child);
    EXPECT_TRUE(root->remove_child(ids[0], true));
    EXPECT_FALSE(root->remove_child(ids[0], true));
    EXPECT_EQ(ctx.get_document()->GetNumChildren(), 0);
    EXPECT_EQ(ctx.get_autofocus_element(), nullptr);
    // Every id is gone: queueing for any of them now fails (error 9).
    for (ResourceId id : ids) {
        EXPECT_EXIT(ctx.queue_element_update(id), testing::ExitedWithCode(1), "");
    }
    ctx.close();
}

TEST_F(ContextTest, DestroyAllTearsDownAttachedLooseAndDetachedElements) {
    ContextId ctx = create_context_with_document();
    ctx.open();
    Document* root = ctx.get_root_element();
    Element* attached = ctx.create_element<Element>(root, 0u, "div", false);
    ctx.create_element<Element>(attached, 0u, "span", false);
    Element* detached = ctx.create_element<Element>(nullptr, 0u, "div", false);
    ctx.create_element<Element>(detached, 0u, "div", false);
    ctx.close();
    destroy_all_contexts();
    EXPECT_FALSE(ctx.captures_input());
    // A fresh map starts over.
    EXPECT_EQ(create_context_with_document().slot_id, 0x00100000u);
}

TEST(ContextErrorText, TableAndUnknown) {
    EXPECT_EQ(context_error_text(ContextErrorType::InternalError), "Fatal error in mod - Internal error in UI context.");
    EXPECT_EQ(context_error_text(static_cast<ContextErrorType>(21)), "Fatal error in mod - Unknown UI context error.");
    EXPECT_EQ(context_error_text(ContextErrorType::OpenWithoutClosingPrevious),
              "Fatal error in mod - Attempted to open a UI context without closing another UI context.");
}

// Standard output (the "[ERROR]" line) joins standard error so the death
// test sees it.
#define EXPECT_CONTEXT_ERROR(statement, message)                                                         \
    EXPECT_EXIT(                                                                                         \
        {                                                                                                \
            dup2(2, 1);                                                                                  \
            statement;                                                                                   \
        },                                                                                               \
        testing::ExitedWithCode(1), "\\[ERROR\\] Fatal error in mod - " message "\\.\n(.|\n)*Exiting with exit status '1'. Function .*, at file veskui/[a-z_/]+\\.cpp:[0-9]+\n")

using ContextDeathTest = UiTest;

TEST_F(ContextDeathTest, ErrorsEndTheProgramWithTheirText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ContextId a = create_context_with_document();
    ContextId b = create_context_with_document();
    EXPECT_CONTEXT_ERROR({ a.open(); a.open(); }, "Attempted to open a UI context without closing another UI context");
    EXPECT_CONTEXT_ERROR(a.close(), "Attempted to close a UI context without one being open");
    EXPECT_CONTEXT_ERROR({ a.open(); b.close(); }, "Attempted to close a different UI context than the one that's open");
    EXPECT_CONTEXT_ERROR(
        {
            b.open();
            ResourceId foreign = b.get_root_element()->get_resource_id();
            Element* e = b.create_element<Element>(b.get_root_element(), 0u, "div", false);
            foreign = e->get_resource_id();
            b.close();
            a.open();
            // Valid in b's map, not in a's.
            a.queue_element_update(foreign);
        },
        "Attempted to update a UI element in a different UI context than the one that's open");
    EXPECT_CONTEXT_ERROR(ContextId{0x00900000u}.open(), "Attempted to open an invalid UI context");
    EXPECT_CONTEXT_ERROR(context_error(static_cast<ContextErrorType>(21)), "Unknown UI context error");
}

TEST_F(ContextDeathTest, TheExitNamesTheSourceFileAndLineOfTheMisuse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ContextId a = create_context_with_document();
    EXPECT_EXIT({ a.open(); a.open(); }, testing::ExitedWithCode(1),
                "Function open, at file veskui/src/framework/ui_context\\.cpp:[0-9]+\n");
    // The file it names is one of this tree's.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(VESK_SOURCE_DIR) / "veskui/src/framework/ui_context.cpp"));
}

} // namespace
