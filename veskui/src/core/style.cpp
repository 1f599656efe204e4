// The cascade: matching rules, local properties, inheritance and resolved values.
#include "internal.h"

#include <algorithm>
#include <cmath>

namespace Rml::internal {

namespace {

const StyleSheetContainer& BuiltInSheet() {
    // Defaults for the inline markup elements; everything else comes from the
    // documents' own sheets.
    static const StyleSheetContainer sheet = [] {
        StyleSheetContainer s;
        s.LoadStyleSheetFromString("b, strong { font-weight: bold; } em, i { font-style: italic; }", "[engine]");
        return s;
    }();
    return sheet;
}

struct Resolver {
    float dp;
    Vector2i viewport;
    float font_size;       // this element's font size, for em
    float parent_font_size;

    StyleLength Length(const Property& p, bool allow_auto = true) const {
        StyleLength l;
        float v = p.value.Get<float>();
        if (!std::isfinite(v)) v = 0;
        switch (p.unit) {
        case Unit::KEYWORD: l.type = allow_auto ? StyleLength::Auto : StyleLength::Length; l.value = 0; break;
        case Unit::PERCENT: l.type = StyleLength::Percentage; l.value = v; break;
        default: l.type = StyleLength::Length; l.value = Px(p.unit, v); break;
        }
        return l;
    }
    float Px(Unit u, float v) const {
        switch (u) {
        case Unit::DP: return v * dp;
        case Unit::EM: return v * font_size;
        case Unit::REM: return v * 16.f * dp;
        case Unit::VW: return v * static_cast<float>(viewport.x) * 0.01f;
        case Unit::VH: return v * static_cast<float>(viewport.y) * 0.01f;
        default: return v;
        }
    }
    float PxOf(const Property& p) const { return Px(p.unit, p.value.Get<float>()); }
};

template <typename E>
E Keyword(const Property& p, int count, E def) {
    int v = p.value.Get<int>(-1);
    if (p.unit != Unit::KEYWORD || v < 0 || v >= count) return def;
    return static_cast<E>(v);
}

void EnsureScrollbar(Element* e, const char* tag, bool wanted) {
    auto& children = Element::Internal::Children(e);
    for (size_t i = 0; i < children.size(); ++i) {
        if (!children[i]->IsDomElement() && children[i]->GetTagName() == tag) {
            if (!wanted) e->RemoveChild(children[i].get());
            return;
        }
    }
    if (!wanted) return;
    auto bar = std::make_unique<Element>(tag);
    for (const char* part : {"slidertrack", "sliderbar", "sliderarrowdec", "sliderarrowinc"}) bar->AppendChild(std::make_unique<Element>(part), false);
    e->AppendChild(std::move(bar), false);
}


bool operator==(const StyleLength& a, const StyleLength& b) { return a.type == b.type && a.value == b.value; }

// Whether two computed styles lay out alike: everything but what only paints
// (colours, opacity, transform, radii, visibility, stacking, cursor, focus
// and navigation) counts.
bool SameLayout(const ComputedValues& a, const ComputedValues& b) {
    if (a.position != b.position || a.display != b.display || a.box_sizing != b.box_sizing || a.overflow_x != b.overflow_x || a.overflow_y != b.overflow_y ||
        a.justify_content != b.justify_content || a.align_items != b.align_items || a.align_self != b.align_self || a.flex_direction != b.flex_direction ||
        a.flex_wrap != b.flex_wrap || a.font_style != b.font_style || a.text_align != b.text_align || a.white_space != b.white_space ||
        a.overflow_wrap != b.overflow_wrap ||
        a.text_transform != b.text_transform)
        return false;
    if (!(a.width == b.width && a.height == b.height && a.min_width == b.min_width && a.min_height == b.min_height && a.max_width == b.max_width &&
          a.max_height == b.max_height && a.top == b.top && a.right == b.right && a.bottom == b.bottom && a.left == b.left && a.flex_basis == b.flex_basis &&
          a.row_gap == b.row_gap && a.column_gap == b.column_gap))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!(a.padding[i] == b.padding[i]) || !(a.margin[i] == b.margin[i]) || a.border_width[i] != b.border_width[i]) return false;
    return a.flex_grow == b.flex_grow && a.flex_shrink == b.flex_shrink && a.font_family == b.font_family && a.font_size == b.font_size &&
           a.font_weight == b.font_weight && a.letter_spacing == b.letter_spacing && a.line_height == b.line_height;
}

struct StyleChange {
    bool layout = false;     // the element must be laid out again
    bool inherited = false;  // its children must be styled again
};

StyleChange ComputeOne(Element* e, const Element* parent, float dp, Vector2i viewport) {
    using P = PropertyId;
    ++Counters().styled_elements;
    // The new values are built aside and compared with the old ones.
    thread_local std::vector<Property> fresh;
    fresh.resize(kNumPropertyIds);
    auto& spec = fresh;
    const std::vector<Property>* parent_spec = parent ? &Element::Internal::Specified(const_cast<Element*>(parent)) : nullptr;
    const ComputedValues* parent_cv = parent ? &Element::Internal::Computed(const_cast<Element*>(parent)) : nullptr;
    for (size_t i = 1; i < kNumPropertyIds; ++i) {
        const PropertyDefinition* d = StyleSheetProperties::GetProperty(static_cast<PropertyId>(i));
        if (parent_spec && d->inherited) spec[i] = (*parent_spec)[i];
        else spec[i] = d->default_value;
    }
    if (parent_cv) {
        // Relative lengths are inherited as the parent's computed length, so
        // an em size does not compound down the tree.
        auto relative = [](Unit u) { return u == Unit::EM || u == Unit::PERCENT || u == Unit::REM || u == Unit::VW || u == Unit::VH || u == Unit::DP; };
        auto inherit_px = [&](PropertyId id, float px) {
            Property& p = spec[static_cast<size_t>(id)];
            if (!relative(p.unit)) return;
            const PropertyDefinition* d = p.definition;
            p = Property(px, Unit::PX);
            p.definition = d;
        };
        inherit_px(P::FontSize, parent_cv->font_size);
        inherit_px(P::LetterSpacing, parent_cv->letter_spacing);
        inherit_px(P::LineHeight, parent_cv->line_height);
    }
    if (!e->IsTextNode()) {
        thread_local std::vector<const StyleRule*> matches;
        matches.clear();
        BuiltInSheet().CollectMatches(e, matches);
        size_t builtin = matches.size();
        if (ElementDocument* doc = e->GetOwnerDocument())
            if (auto& sheet = Element::Internal::Sheet(doc)) sheet->CollectMatches(e, matches);
        (void)builtin;
        for (const StyleRule* r : matches)
            for (auto& [id, p] : r->properties.GetProperties()) spec[static_cast<size_t>(id)] = p;
    }
    for (auto& [id, p] : Element::Internal::Local(e).GetProperties()) spec[static_cast<size_t>(id)] = p;

    StyleChange change;
    {
        auto& old = Element::Internal::Specified(e);
        for (size_t i = 1; i < kNumPropertyIds && !change.inherited; ++i) {
            const PropertyDefinition* d = StyleSheetProperties::GetProperty(static_cast<PropertyId>(i));
            if (d->inherited && !(old[i] == spec[i])) change.inherited = true;
        }
        old.swap(fresh);
    }
    const auto& S_spec = Element::Internal::Specified(e);
    ComputedValues& cv = Element::Internal::Computed(e);
    const ComputedValues* pcv = parent ? &Element::Internal::Computed(const_cast<Element*>(parent)) : nullptr;
    ComputedValues before = std::move(cv);
    cv = ComputedValues();
    auto S = [&](P id) -> const Property& { return S_spec[static_cast<size_t>(id)]; };

    Resolver r{dp, viewport, 0, pcv ? pcv->font_size : 12.f * dp};
    {
        const Property& fs = S(P::FontSize);
        float v = fs.value.Get<float>();
        if (fs.unit == Unit::PERCENT) cv.font_size = r.parent_font_size * v * 0.01f;
        else if (fs.unit == Unit::EM) cv.font_size = r.parent_font_size * v;
        else {
            r.font_size = r.parent_font_size;
            cv.font_size = r.PxOf(fs);
        }
        if (!std::isfinite(cv.font_size) || cv.font_size < 0) cv.font_size = 0;
        cv.font_size = std::min(cv.font_size, 4096.f);
        r.font_size = cv.font_size;
    }

    cv.position = Keyword(S(P::Position), 4, Style::Position::Static);
    cv.display = Keyword(S(P::Display), 14, Style::Display::Inline);
    cv.visibility = Keyword(S(P::Visibility), 2, Style::Visibility::Visible);
    cv.box_sizing = Keyword(S(P::BoxSizing), 2, Style::BoxSizing::ContentBox);
    cv.overflow_x = Keyword(S(P::OverflowX), 4, Style::Overflow::Visible);
    cv.overflow_y = Keyword(S(P::OverflowY), 4, Style::Overflow::Visible);
    cv.justify_content = Keyword(S(P::JustifyContent), 6, Style::JustifyContent::FlexStart);
    cv.align_items = Keyword(S(P::AlignItems), 5, Style::AlignItems::Stretch);
    cv.align_self = Keyword(S(P::AlignSelf), 6, Style::AlignSelf::Auto);
    cv.flex_direction = Keyword(S(P::FlexDirection), 4, Style::FlexDirection::Row);
    cv.flex_wrap = Keyword(S(P::FlexWrap), 3, Style::FlexWrap::Nowrap);
    cv.font_style = Keyword(S(P::FontStyle), 2, Style::FontStyle::Normal);
    cv.text_align = Keyword(S(P::TextAlign), 4, Style::TextAlign::Left);
    cv.white_space = Keyword(S(P::WhiteSpace), 5, Style::WhiteSpace::Normal);
    cv.overflow_wrap = Keyword(S(P::OverflowWrap), 3, Style::OverflowWrap::Normal);
    cv.text_transform = Keyword(S(P::TextTransform), 4, Style::TextTransform::None);
    cv.drag = Keyword(S(P::Drag), 5, Style::Drag::None);
    cv.tab_index = Keyword(S(P::TabIndex), 2, Style::TabIndex::None);
    cv.focus = Keyword(S(P::Focus), 2, Style::Focus::Auto);
    cv.pointer_events = Keyword(S(P::PointerEvents), 2, Style::PointerEvents::Auto);

    cv.width = r.Length(S(P::Width));
    cv.height = r.Length(S(P::Height));
    cv.min_width = r.Length(S(P::MinWidth));
    cv.min_height = r.Length(S(P::MinHeight));
    cv.max_width = r.Length(S(P::MaxWidth));
    cv.max_height = r.Length(S(P::MaxHeight));
    cv.top = r.Length(S(P::Top));
    cv.right = r.Length(S(P::Right));
    cv.bottom = r.Length(S(P::Bottom));
    cv.left = r.Length(S(P::Left));
    for (int i = 0; i < 4; ++i) {
        cv.padding[i] = r.Length(S(static_cast<P>(static_cast<int>(P::PaddingTop) + i)), false);
        if (cv.padding[i].value < 0) cv.padding[i].value = 0;
        cv.margin[i] = r.Length(S(static_cast<P>(static_cast<int>(P::MarginTop) + i)));
        cv.border_width[i] = std::max(0.f, r.PxOf(S(static_cast<P>(static_cast<int>(P::BorderTopWidth) + i))));
        if (!std::isfinite(cv.border_width[i])) cv.border_width[i] = 0;
        cv.border_color[i] = S(static_cast<P>(static_cast<int>(P::BorderTopColor) + i)).value.Get<Colourb>(Colourb(255, 255, 255, 255));
        cv.border_radius[i] = r.Length(S(static_cast<P>(static_cast<int>(P::BorderTopLeftRadius) + i)), false);
    }
    cv.flex_basis = r.Length(S(P::FlexBasis));
    cv.row_gap = r.Length(S(P::RowGap), false);
    cv.column_gap = r.Length(S(P::ColumnGap), false);
    cv.flex_grow = std::max(0.f, S(P::FlexGrow).value.Get<float>());
    cv.flex_shrink = std::max(0.f, S(P::FlexShrink).value.Get<float>(1));
    cv.z_index_auto = S(P::ZIndex).unit == Unit::KEYWORD;
    cv.z_index = cv.z_index_auto ? 0 : S(P::ZIndex).value.Get<int>();

    cv.background_color = S(P::BackgroundColor).value.Get<Colourb>(Colourb(0, 0, 0, 0));
    cv.color = S(P::Color).value.Get<Colourb>(Colourb(255, 255, 255, 255));
    cv.image_color = S(P::ImageColor).value.Get<Colourb>(Colourb(255, 255, 255, 255));
    cv.opacity = std::clamp(S(P::Opacity).value.Get<float>(1), 0.f, 1.f);
    if (!std::isfinite(cv.opacity)) cv.opacity = 1;
    cv.cursor = S(P::Cursor).value.Get<String>();
    cv.font_family = internal::ToLower(S(P::FontFamily).value.Get<String>());
    {
        int w = S(P::FontWeight).value.Get<int>(400);
        cv.font_weight = w <= 0 ? 400 : std::min(w, 1000);
    }
    {
        const Property& ls = S(P::LetterSpacing);
        cv.letter_spacing = ls.unit == Unit::KEYWORD ? 0 : r.PxOf(ls);
        if (!std::isfinite(cv.letter_spacing)) cv.letter_spacing = 0;
        const Property& lh = S(P::LineHeight);
        float v = lh.value.Get<float>();
        if (lh.unit == Unit::KEYWORD) cv.line_height = 1.2f * cv.font_size;
        else if (lh.unit == Unit::NUMBER) cv.line_height = v * cv.font_size;
        else if (lh.unit == Unit::PERCENT) cv.line_height = v * 0.01f * cv.font_size;
        else cv.line_height = r.PxOf(lh);
        if (!std::isfinite(cv.line_height) || cv.line_height < 0) cv.line_height = 0;
    }
    for (int i = 0; i < 4; ++i) {
        const Property& nav = S(static_cast<P>(static_cast<int>(P::NavUp) + i));
        if (nav.unit == Unit::KEYWORD) cv.nav[i] = Keyword(nav, 4, Style::Nav::None);
        else {
            cv.nav[i] = Style::Nav::None;
            cv.nav_target[i] = nav.value.Get<String>();
        }
    }
    cv.transform = S(P::Transform).value.Get<TransformPtr>();
    if (cv.transform && cv.transform->GetNumPrimitives() == 0) cv.transform.reset();

    if (!e->IsTextNode() && e->IsDomElement()) {
        EnsureScrollbar(e, "scrollbarvertical", cv.overflow_y == Style::Overflow::Auto || cv.overflow_y == Style::Overflow::Scroll);
        EnsureScrollbar(e, "scrollbarhorizontal", cv.overflow_x == Style::Overflow::Auto || cv.overflow_x == Style::Overflow::Scroll);
    }
    change.layout = !SameLayout(before, cv);
    if (before.font_size != cv.font_size || before.line_height != cv.line_height || before.letter_spacing != cv.letter_spacing) change.inherited = true;
    return change;
}

void Update(Element* e, const Element* parent, float dp, Vector2i viewport, bool force) {
    bool& restyle = Element::Internal::Restyle(e);
    bool& subtree = Element::Internal::RestyleSubtree(e);
    bool& child = Element::Internal::RestyleChild(e);
    bool children_too = false;
    if (force || restyle) {
        children_too = force || subtree;
        restyle = subtree = false;
        StyleChange change = ComputeOne(e, parent, dp, viewport);
        if (change.layout) Element::Internal::InvalidateLayout(e);
        children_too = children_too || change.inherited;
    }
    if (!children_too && !child) return;
    // Clear first: styling a child may mark it again (a new scroll bar).
    child = false;
    auto& children = Element::Internal::Children(e);
    for (size_t i = 0; i < children.size(); ++i) {
        Element* c = children[i].get();
        if (children_too || Element::Internal::Restyle(c) || Element::Internal::RestyleChild(c)) Update(c, e, dp, viewport, children_too);
    }
}

}  // namespace

void ComputeStyle(Element* e, const Element* parent, float dp, Vector2i viewport) { Update(e, parent, dp, viewport, true); }

void UpdateStyle(Element* e, const Element* parent, float dp, Vector2i viewport) {
    ++Counters().style_passes;
    Update(e, parent, dp, viewport, false);
}

}  // namespace Rml::internal
