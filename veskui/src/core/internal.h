// Helpers shared by the engine's translation units; not part of the API.
#pragma once

#include "rml/context.h"

#include <mutex>
#include <string_view>

// Holds the UI lock for the rest of the enclosing scope.
#define RML_UI_LOCK() std::lock_guard<std::recursive_mutex> rml_ui_lock_guard_(::Rml::GetUILock())

namespace Rml {

struct Element::Internal {
    static void SetOwner(Element* e, ElementDocument* doc);
    static std::vector<Property>& Specified(Element* e) { return e->specified_; }
    static ComputedValues& Computed(Element* e) { return e->computed_; }
    static const PropertyDictionary& Local(const Element* e) { return e->local_; }
    static std::vector<ElementPtr>& Children(Element* e) { return e->children_; }
    static int NumDomChildren(const Element* e) { return e->num_dom_children_; }
    static void SetEffectiveOpacity(Element* e, float o) { e->effective_opacity_ = o; }
    static bool& Restyle(Element* e) { return e->restyle_; }
    static bool& RestyleSubtree(Element* e) { return e->restyle_subtree_; }
    static bool& RestyleChild(Element* e) { return e->restyle_child_; }
    static void InvalidateLayout(Element* e) { e->DirtyLayout(); }
    static const SharedStyleSheetContainer& Sheet(const ElementDocument* d) { return d->style_sheet_; }
    static bool& StyleDirty(ElementDocument* d) { return d->style_dirty_; }
    static bool& LayoutDirty(ElementDocument* d) { return d->layout_dirty_; }
    static bool& PositionsDirty(ElementDocument* d) { return d->positions_dirty_; }
    static std::unique_ptr<internal::PaintOrder>& PaintOrderOf(ElementDocument* d) { return d->paint_order_; }
    static bool& PaintDirty(ElementDocument* d) { return d->paint_dirty_; }
};

}  // namespace Rml

namespace Rml::internal {

std::string_view Trim(std::string_view s);
String ToLower(std::string_view s);
// Splits at a separator outside parentheses and quotes, trimming each part.
StringList Split(std::string_view s, char separator);
// Splits a value at white space outside parentheses and quotes.
StringList SplitValues(std::string_view s);
// Decodes one UTF-8 code point at i (advancing i); malformed bytes give U+FFFD.
char32_t NextCodepoint(std::string_view s, size_t& i);
void AppendUtf8(String& out, char32_t cp);

// Style: the whole subtree, or only what was marked out of date.
void ComputeStyle(Element* element, const Element* parent, float dp_ratio, Vector2i viewport);
void UpdateStyle(Element* element, const Element* parent, float dp_ratio, Vector2i viewport);
// Counters behind Diagnostics::GetLayoutCounters.
Diagnostics::LayoutCounters& Counters();
// Bumped when something every layout depends on changes (fonts).
std::uint32_t& LayoutEpoch();
void InvalidateAllLayouts();
// Layout of a whole document within the context's dimensions.
void LayoutDocument(ElementDocument* document, Vector2i viewport);
// Recomputes absolute positions after scrolling without a new layout.
void UpdatePositions(Element* element, Vector2f parent_absolute);
// Parses inner markup into children of the element.
void ParseInnerRML(Element* element, const String& rml);
void EscapeText(String& out, std::string_view text);

// Fonts: text measurement used by layout and the renderer.
struct FontMetrics {
    float ascent = 0, descent = 0, line_gap = 0;
};
FontMetrics GetFontMetrics(const ComputedValues& values);
float MeasureText(const ComputedValues& values, std::string_view text);
void ResetFonts();

// Renders a document through the render interface.
void RenderDocument(ElementDocument* document, RenderInterface* render, Vector2i viewport);
void ReleaseRenderResources();

// Instances an element with its attributes set before it joins a tree
// (in markup order when given), so instancers and OnChildAdd see them.
ElementPtr InstanceElementWith(Element* parent, const String& instancer, const String& tag, const XMLAttributes& attributes,
                               const std::vector<std::pair<String, String>>* ordered);
// Elements the engine itself provides, by tag.
ElementPtr InstanceBuiltIn(const String& instancer, const String& tag);

// Registered element instancers, plugins and listener instancer (global state).
struct Globals;
Globals& GetGlobals();

}  // namespace Rml::internal
