// Layout: block flow with inline text, flex boxes, absolute and relative
// positioning, scroll containers.
#include "internal.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace Rml::internal {

namespace {

enum { T = 0, R = 1, B = 2, L = 3 };

struct Edges {
    float padding[4] = {}, border[4] = {}, margin[4] = {};
    bool margin_auto[4] = {};
    float PadBorderH() const { return padding[L] + padding[R] + border[L] + border[R]; }
    float PadBorderV() const { return padding[T] + padding[B] + border[T] + border[B]; }
    float MarginH() const { return margin[L] + margin[R]; }
    float MarginV() const { return margin[T] + margin[B]; }
};

float Finite(float v) { return std::isfinite(v) ? v : 0.f; }

Edges ResolveEdges(const ComputedValues& cv, float cbw) {
    Edges e;
    float base = std::max(0.f, cbw);
    for (int i = 0; i < 4; ++i) {
        e.padding[i] = std::max(0.f, Finite(cv.padding[i].Resolve(base)));
        e.border[i] = cv.border_width[i];
        e.margin_auto[i] = cv.margin[i].IsAuto();
        e.margin[i] = Finite(cv.margin[i].Resolve(base));
    }
    return e;
}

bool IsInlineLevel(const Element* c) {
    if (c->IsTextNode()) return true;
    auto d = c->ComputedUnchecked().display;
    return d == Style::Display::Inline || d == Style::Display::InlineBlock || d == Style::Display::InlineFlex;
}

bool IsAbsolute(const ComputedValues& cv) { return cv.position == Style::Position::Absolute || cv.position == Style::Position::Fixed; }

bool IsFlex(const ComputedValues& cv) { return cv.display == Style::Display::Flex || cv.display == Style::Display::InlineFlex; }

bool IsScrollbar(const Element* c) { return !c->IsDomElement() && (c->GetTagName() == "scrollbarvertical" || c->GetTagName() == "scrollbarhorizontal"); }

// Children that take part in flow and flex layout: all but the scroll bars.
std::vector<Element*> FlowChildren(Element* e) {
    std::vector<Element*> out;
    for (auto& c : Element::Internal::Children(e))
        if (!IsScrollbar(c.get())) out.push_back(c.get());
    return out;
}

bool IsScroller(const ComputedValues& cv) { return cv.overflow_x != Style::Overflow::Visible || cv.overflow_y != Style::Overflow::Visible; }

void HideSubtree(Element* e) {
    LayoutState& l = e->GetLayout();
    // Nothing under a box that is not laid out is laid out either.
    if (!l.laid_out && !l.cache_valid) return;
    l.laid_out = false;
    l.cache_valid = false;
    l.box_borrowed = false;
    l.box = Box();
    l.relative_offset = {};
    e->text_lines_.clear();
    for (auto& c : Element::Internal::Children(e)) HideSubtree(c.get());
}

Element* FindNonDom(Element* e, const char* tag) {
    for (auto& c : Element::Internal::Children(e))
        if (!c->IsDomElement() && c->GetTagName() == tag) return c.get();
    return nullptr;
}

// Text prepared for measuring and drawing: transformed, with white space handled.
String TransformText(const ComputedValues& cv, std::string_view text) {
    String out;
    out.reserve(text.size());
    bool word_start = true;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = NextCodepoint(text, i);
        switch (cv.text_transform) {
        case Style::TextTransform::Uppercase:
            if (cp >= 'a' && cp <= 'z') cp -= 32;
            break;
        case Style::TextTransform::Lowercase:
            if (cp >= 'A' && cp <= 'Z') cp += 32;
            break;
        case Style::TextTransform::Capitalize:
            if (word_start && cp >= 'a' && cp <= 'z') cp -= 32;
            break;
        default: break;
        }
        word_start = cp == ' ' || cp == '\t' || cp == '\n';
        AppendUtf8(out, cp);
    }
    return out;
}

bool CollapsesSpace(Style::WhiteSpace ws) { return ws == Style::WhiteSpace::Normal || ws == Style::WhiteSpace::Nowrap || ws == Style::WhiteSpace::Preline; }
bool Wraps(Style::WhiteSpace ws) { return ws == Style::WhiteSpace::Normal || ws == Style::WhiteSpace::Prewrap || ws == Style::WhiteSpace::Preline; }
bool BreaksOnNewline(Style::WhiteSpace ws) { return ws == Style::WhiteSpace::Pre || ws == Style::WhiteSpace::Prewrap || ws == Style::WhiteSpace::Preline; }

struct Token {
    enum Kind { Word, Space, Newline } kind;
    String text;
};

std::vector<Token> Tokenize(const ComputedValues& cv, std::string_view raw) {
    String text = TransformText(cv, raw);
    std::vector<Token> out;
    bool collapse = CollapsesSpace(cv.white_space);
    bool newlines = BreaksOnNewline(cv.white_space);
    String word;
    auto flush = [&] {
        if (!word.empty()) out.push_back({Token::Word, std::move(word)});
        word.clear();
    };
    for (char c : text) {
        if (c == '\n' && newlines) {
            flush();
            out.push_back({Token::Newline, {}});
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            flush();
            if (collapse) {
                if (out.empty() || out.back().kind != Token::Space) out.push_back({Token::Space, " "});
            } else {
                out.push_back({Token::Space, String(1, c == '\t' ? ' ' : c == '\r' ? ' ' : c)});
            }
        } else {
            word += c;
        }
    }
    flush();
    return out;
}

// A word cut into pieces no wider than w: each ends after its last '/' that
// fits, else at the last whole character that fits (at least one).
std::vector<String> BreakWord(const ComputedValues& cv, const String& word, float w) {
    std::vector<String> pieces;
    size_t start = 0;
    while (start < word.size()) {
        size_t fits = start, slash = 0;
        for (size_t end = start; end < word.size();) {
            size_t next = end + 1;
            while (next < word.size() && (static_cast<unsigned char>(word[next]) & 0xC0) == 0x80) ++next;
            if (fits > start && MeasureText(cv, word.substr(start, next - start)) > w + 0.01f) break;
            fits = next;
            if (word[end] == '/') slash = next;
            end = next;
        }
        const size_t cut = fits < word.size() && slash > start ? slash : fits;
        pieces.push_back(word.substr(start, cut - start));
        start = cut;
    }
    return pieces;
}

float TextMaxWidth(const ComputedValues& cv, std::string_view raw) {
    float best = 0, line = 0;
    bool at_start = true;
    for (auto& t : Tokenize(cv, raw)) {
        if (t.kind == Token::Newline) {
            best = std::max(best, line);
            line = 0;
            at_start = true;
            continue;
        }
        if (t.kind == Token::Space && CollapsesSpace(cv.white_space) && at_start) continue;
        line += MeasureText(cv, t.text);
        at_start = false;
    }
    return std::max(best, line);
}

// White space alone, in a mode that collapses it: no flex item of its own.
bool IsCollapsibleBlank(Element* t) {
    if (!CollapsesSpace(t->ComputedUnchecked().white_space)) return false;
    for (char c : static_cast<ElementText*>(t)->GetText())
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool set = false;
    void Add(float ax, float ay, float bx, float by) {
        if (!set) {
            x0 = ax, y0 = ay, x1 = bx, y1 = by;
            set = true;
            return;
        }
        x0 = std::min(x0, ax), y0 = std::min(y0, ay), x1 = std::max(x1, bx), y1 = std::max(y1, by);
    }
};

// Vertical margins that meet collapse into one: the largest positive one
// plus the most negative one.
struct Collapse {
    float pos = 0, neg = 0;
    void Add(float m) {
        if (m > 0) pos = std::max(pos, m);
        else neg = std::min(neg, m);
    }
    void Add(const Collapse& o) {
        pos = std::max(pos, o.pos);
        neg = std::min(neg, o.neg);
    }
    float Value() const { return pos + neg; }
};

// Block flow between a box and its first and last in-flow block children:
// whether their margins may meet the box's own, and what passed through.
struct FlowMargins {
    bool can_top = false, can_bottom = false;
    Collapse top, bottom;
};

struct Extents {
    float right = 0, bottom = 0;
    void Add(float r, float b) {
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    }
};

class Layouter {
public:
    explicit Layouter(Vector2i vp) : viewport_(vp) {}

    // in_flow: the box is a block in a block flow, so its margins may
    // collapse with its children's.
    void Format(Element* e, float cb_w, float cb_h, float forced_w, float forced_h, bool shrink, bool in_flow = false);

private:
    void FormatBox(Element* e, float cb_w, float cb_h, float forced_w, float forced_h, bool shrink, bool in_flow);
    // The border-box size Format would give, from the caches when they know it.
    Vector2f Measure(Element* e, float cb_w, float cb_h, float forced_w, float forced_h, bool shrink);
    float MaxContentUncached(Element* e, int depth);
    float LayoutChildren(Element* e, float w, float h, Vector2f origin, Extents& ext, FlowMargins& margins);
    float LayoutFlow(Element* e, float w, float h, Vector2f origin, Extents& ext, FlowMargins& margins);
    float LayoutFlex(Element* e, float w, float h, Vector2f origin, Extents& ext);
    void FormatText(Element* t);
    void LayoutAbsolute(Element* a, Element* cb);
    void ApplyRelative(Element* c, float cb_w, float cb_h);
    void RegisterAbsolute(Element* c);
    float MaxContentWidth(Element* e, int depth = 0);
    float OuterMaxContent(Element* c, int depth);
    float ClampWidth(const ComputedValues& cv, float content_w, float cb_w, float pb) const;
    float ClampHeight(const ComputedValues& cv, float content_h, float cb_h, float pb) const;

    Vector2i viewport_;
    std::unordered_map<Element*, std::vector<Element*>> absolutes_;
    // Absolutely placed elements in the order they were found, with their
    // containing blocks; a formatted box keeps those that escape it.
    std::vector<std::pair<Element*, Element*>> found_;
    std::uint32_t epoch_ = LayoutEpoch();
    int measuring_ = 0;  // inside a layout made only for a size
    int depth_ = 0;
};

Vector2f Layouter::Measure(Element* e, float cb_w, float cb_h, float forced_w, float forced_h, bool shrink) {
    ++measuring_;
    Format(e, cb_w, cb_h, forced_w, forced_h, shrink);
    --measuring_;
    return e->GetLayout().box.GetSize(BoxArea::Border);
}

constexpr int kMeasureSlots = static_cast<int>(sizeof(LayoutState::measured) / sizeof(LayoutState::measured[0]));

void RestoreBox(LayoutState& l) {
    if (!l.box_borrowed) return;
    l.box = l.final_box;
    l.box_borrowed = false;
}

// The request as far as the box can tell: containing-block sizes that no
// percentage of the box refers to, and shrinking a forced width, make no
// difference, so requests differing only there share one cache entry.
LayoutState::Request CanonicalRequest(const ComputedValues& cv, float cb_w, float cb_h, float forced_w, float forced_h, bool shrink, bool in_flow) {
    auto pct = [](const StyleLength& l) { return l.type == StyleLength::Percentage; };
    bool pct_h = pct(cv.height) || pct(cv.min_height) || pct(cv.max_height);
    bool pct_w = pct(cv.width) || pct(cv.min_width) || pct(cv.max_width);
    for (int i = 0; i < 4; ++i) pct_w = pct_w || pct(cv.padding[i]) || pct(cv.margin[i]);
    if (!pct_h || forced_h >= 0) cb_h = pct_h ? (cb_h < 0 ? -1.f : cb_h) : 0.f;
    if (forced_w >= 0) {
        shrink = false;
        if (!pct_w) cb_w = 0;
    }
    return {cb_w, cb_h, forced_w, forced_h, shrink, in_flow};
}

void Layouter::Format(Element* e, float cb_w, float cb_h, float forced_w, float forced_h, bool shrink, bool in_flow) {
    if (e->IsTextNode()) {
        FormatText(e);
        return;
    }
    LayoutState& l = e->GetLayout();
    LayoutState::Request req = CanonicalRequest(e->ComputedUnchecked(), cb_w, cb_h, forced_w, forced_h, shrink, in_flow);
    if (l.cache_epoch != epoch_) {
        l.cache_valid = false;
        l.num_measured = 0;
        l.max_content_valid = false;
        l.box_borrowed = false;
        l.cache_epoch = epoch_;
    }
    if (l.cache_valid && l.laid_out && l.last_request == req) {
        // Unchanged and asked the same: the boxes stand; only the absolutely
        // placed descendants an outer block lays out need finding again.
        RestoreBox(l);
        if (!measuring_)
            for (Element* a : l.escaping) RegisterAbsolute(a);
        return;
    }
    if (measuring_) {
        // Only the size is wanted: a known one is lent to the box without
        // touching the subtree, whose final layout stays valid.
        for (int i = 0; i < l.num_measured; ++i) {
            if (!(l.measured[i].request == req)) continue;
            if (l.cache_valid && !l.box_borrowed) {
                l.final_box = l.box;
                l.box_borrowed = true;
            }
            l.box = l.measured[i].box;
            return;
        }
    }
    ++Counters().formatted_elements;
    l.box_borrowed = false;
    size_t first_found = found_.size();
    FormatBox(e, cb_w, cb_h, forced_w, forced_h, shrink, in_flow);
    if (measuring_) {
        // The subtree now holds a measuring layout, not a final one.
        l.cache_valid = false;
        int slot = l.num_measured < kMeasureSlots ? l.num_measured++ : l.next_measured;
        if (slot == l.next_measured) l.next_measured = (l.next_measured + 1) % kMeasureSlots;
        l.measured[slot] = {req, l.box};
        return;
    }
    l.escaping.clear();
    for (size_t i = first_found; i < found_.size(); ++i) {
        Element* cb = found_[i].second;
        Element* a = found_[i].first;
        if (cb != e && cb->IsAncestorOf(e) && std::find(l.escaping.begin(), l.escaping.end(), a) == l.escaping.end()) l.escaping.push_back(a);
    }
    l.cache_valid = l.laid_out;
    l.last_request = req;
}

float Layouter::ClampWidth(const ComputedValues& cv, float w, float cb_w, float pb) const {
    bool border_box = cv.box_sizing == Style::BoxSizing::BorderBox;
    auto to_content = [&](float v) { return border_box ? v - pb : v; };
    if (!cv.max_width.IsAuto() && !(cv.max_width.type == StyleLength::Percentage && cb_w < 0)) w = std::min(w, to_content(cv.max_width.Resolve(cb_w)));
    if (!(cv.min_width.type == StyleLength::Percentage && cb_w < 0)) w = std::max(w, to_content(cv.min_width.Resolve(cb_w)));
    return std::max(0.f, w);
}

float Layouter::ClampHeight(const ComputedValues& cv, float h, float cb_h, float pb) const {
    bool border_box = cv.box_sizing == Style::BoxSizing::BorderBox;
    auto to_content = [&](float v) { return border_box ? v - pb : v; };
    if (!cv.max_height.IsAuto() && !(cv.max_height.type == StyleLength::Percentage && cb_h < 0)) h = std::min(h, to_content(cv.max_height.Resolve(cb_h)));
    if (!(cv.min_height.type == StyleLength::Percentage && cb_h < 0)) h = std::max(h, to_content(cv.min_height.Resolve(cb_h)));
    return std::max(0.f, h);
}

void Layouter::FormatText(Element* t) {
    const ComputedValues& cv = t->ComputedUnchecked();
    auto* text = static_cast<ElementText*>(t);
    LayoutState& l = t->GetLayout();
    l.laid_out = true;
    t->text_lines_.clear();
    float w = TextMaxWidth(cv, text->GetText());
    FontMetrics fm = GetFontMetrics(cv);
    TextLine line;
    for (auto& tok : Tokenize(cv, text->GetText()))
        if (tok.kind != Token::Newline) line.text += tok.text;
    line.position = {0, 0};
    line.width = w;
    line.baseline = (cv.line_height - (fm.ascent + fm.descent)) / 2 + fm.ascent;
    t->text_lines_.push_back(line);
    l.box = Box();
    l.box.SetContent({w, cv.line_height});
}

void Layouter::FormatBox(Element* e, float cb_w, float cb_h, float forced_w, float forced_h, bool shrink, bool in_flow) {
    if (++depth_ > 200) {
        // Pathologically deep trees are cut off instead of overflowing the stack.
        --depth_;
        HideSubtree(e);
        return;
    }
    const ComputedValues& cv = e->ComputedUnchecked();
    LayoutState& l = e->GetLayout();
    l.laid_out = true;
    Edges ed = ResolveEdges(cv, cb_w);
    float pbh = ed.PadBorderH(), pbv = ed.PadBorderV();
    bool border_box = cv.box_sizing == Style::BoxSizing::BorderBox;

    Vector2f intrinsic;
    float ratio = 0;
    bool replaced = e->GetIntrinsicDimensions(intrinsic, ratio);

    float content_w;
    bool definite_w = !cv.width.IsAuto() && !(cv.width.type == StyleLength::Percentage && cb_w < 0);
    bool definite_h = !cv.height.IsAuto() && !(cv.height.type == StyleLength::Percentage && cb_h < 0);
    float content_h = -1;
    if (forced_h >= 0) content_h = std::max(0.f, forced_h - pbv);
    else if (definite_h) {
        float h = cv.height.Resolve(cb_h);
        content_h = ClampHeight(cv, border_box ? h - pbv : h, cb_h, pbv);
    }

    if (forced_w >= 0) content_w = std::max(0.f, forced_w - pbh);
    else {
        if (definite_w) {
            float w = cv.width.Resolve(cb_w);
            content_w = border_box ? w - pbh : w;
        } else if (replaced) {
            content_w = content_h >= 0 && ratio > 0 ? content_h * ratio : intrinsic.x;
        } else {
            float avail = std::max(0.f, cb_w - (ed.margin_auto[L] ? 0 : ed.margin[L]) - (ed.margin_auto[R] ? 0 : ed.margin[R]) - pbh);
            content_w = shrink ? std::min(MaxContentWidth(e), avail) : avail;
        }
        content_w = ClampWidth(cv, content_w, cb_w, pbh);
    }
    if (content_h < 0 && replaced) {
        content_h = ClampHeight(cv, ratio > 0 ? content_w / ratio : intrinsic.y, cb_h, pbv);
    }

    Vector2f origin{ed.border[L] + ed.padding[L], ed.border[T] + ed.padding[T]};
    Element* vbar = FindNonDom(e, "scrollbarvertical");
    Element* hbar = FindNonDom(e, "scrollbarhorizontal");
    auto bar_size = [&](Element* bar, bool vertical) {
        if (!bar) return 0.f;
        const ComputedValues& bcv = bar->ComputedUnchecked();
        const StyleLength& s = vertical ? bcv.width : bcv.height;
        return s.type == StyleLength::Length ? std::max(0.f, s.value) : 0.f;
    };
    float bar_w = vbar && cv.overflow_y == Style::Overflow::Scroll ? bar_size(vbar, true) : 0;
    float bar_h = hbar && cv.overflow_x == Style::Overflow::Scroll ? bar_size(hbar, false) : 0;

    // An automatic bar starts as the last layout left it, so an unchanged
    // scroller lays its content out once; a guess that no longer holds is
    // taken back.
    bool auto_y = vbar && cv.overflow_y == Style::Overflow::Auto;
    bool auto_x = hbar && cv.overflow_x == Style::Overflow::Auto;
    if (auto_y && l.scrollbar_width > 0) bar_w = bar_size(vbar, true);
    if (auto_x && l.scrollbar_height > 0) bar_h = bar_size(hbar, false);
    bool guessed_y = auto_y && bar_w > 0, guessed_x = auto_x && bar_h > 0;

    // Margins meet through a block that has no border, padding or scrolling
    // between them and its children's.
    FlowMargins margins;
    bool plain_block = in_flow && cv.display == Style::Display::Block && !IsScroller(cv) && e != e->GetOwnerDocument() && !replaced;
    margins.can_top = plain_block && ed.border[T] == 0 && ed.padding[T] == 0;
    margins.can_bottom = plain_block && ed.border[B] == 0 && ed.padding[B] == 0 && cv.height.IsAuto() && forced_h < 0 &&
                         (cv.min_height.type != StyleLength::Percentage && cv.min_height.value <= 0);

    Extents ext;
    float flow_h = 0;
    for (int pass = 0; pass < 4; ++pass) {
        ext = Extents();
        margins.top = margins.bottom = Collapse();
        float inner_w = std::max(0.f, content_w - bar_w);
        float inner_h = content_h >= 0 ? std::max(0.f, content_h - bar_h) : -1;
        flow_h = LayoutChildren(e, inner_w, inner_h, origin, ext, margins);
        if (replaced) break;
        float used_h = content_h >= 0 ? content_h - bar_h : ClampHeight(cv, flow_h, cb_h, pbv);
        bool over_y = ext.bottom > used_h + 0.5f, over_x = ext.right > inner_w + 0.5f;
        bool more = false;
        if (auto_y && bar_w == 0 && over_y) {
            bar_w = bar_size(vbar, true);
            more = bar_w > 0;
        }
        if (auto_x && bar_h == 0 && over_x) {
            bar_h = bar_size(hbar, false);
            more = more || bar_h > 0;
        }
        if (!more && pass == 0) {
            if (guessed_y && !over_y) {
                bar_w = 0;
                more = true;
            }
            if (guessed_x && !over_x) {
                bar_h = 0;
                more = true;
            }
        }
        if (!more) break;
    }
    if (content_h < 0) content_h = ClampHeight(cv, flow_h + bar_h, cb_h, pbv);

    Box box;
    box.SetContent({content_w, content_h});
    for (int i = 0; i < 4; ++i) {
        box.SetEdge(BoxArea::Padding, static_cast<BoxEdge>(i), ed.padding[i]);
        box.SetEdge(BoxArea::Border, static_cast<BoxEdge>(i), ed.border[i]);
        box.SetEdge(BoxArea::Margin, static_cast<BoxEdge>(i), ed.margin_auto[i] ? 0 : ed.margin[i]);
    }
    l.box = box;
    {
        Collapse top, bottom;
        top.Add(ed.margin_auto[T] ? 0.f : ed.margin[T]);
        top.Add(margins.top);
        bottom.Add(ed.margin_auto[B] ? 0.f : ed.margin[B]);
        bottom.Add(margins.bottom);
        l.margin_top_pos = top.pos, l.margin_top_neg = top.neg;
        l.margin_bottom_pos = bottom.pos, l.margin_bottom_neg = bottom.neg;
    }
    l.scrollbar_width = bar_w;
    l.scrollbar_height = bar_h;
    l.scroll_size = {ed.padding[L] + ext.right + ed.padding[R], ed.padding[T] + ext.bottom + ed.padding[B]};
    {
        Vector2f pad = box.GetSize(BoxArea::Padding);
        float max_x = std::max(0.f, std::max(l.scroll_size.x, pad.x - bar_w) - (pad.x - bar_w));
        float max_y = std::max(0.f, std::max(l.scroll_size.y, pad.y - bar_h) - (pad.y - bar_h));
        if (!IsScroller(cv)) max_x = max_y = 0;
        // A layout made only for a size (auto height, say) must not lose
        // the scroll position.
        if (!measuring_) {
            l.scroll_offset.x = std::clamp(l.scroll_offset.x, 0.f, max_x);
            l.scroll_offset.y = std::clamp(l.scroll_offset.y, 0.f, max_y);
        }
    }
    // Scroll bars sit on the padding box's right and bottom edges.
    Vector2f pad = box.GetSize(BoxArea::Padding);
    if (vbar) {
        if (bar_w > 0) {
            vbar->GetLayout().laid_out = true;
            vbar->GetLayout().relative_offset = {ed.border[L] + pad.x - bar_w, ed.border[T]};
            Box b;
            b.SetContent({bar_w, std::max(0.f, pad.y - bar_h)});
            vbar->GetLayout().box = b;
        } else {
            HideSubtree(vbar);
        }
    }
    if (hbar) {
        if (bar_h > 0) {
            hbar->GetLayout().laid_out = true;
            hbar->GetLayout().relative_offset = {ed.border[L], ed.border[T] + pad.y - bar_h};
            Box b;
            b.SetContent({std::max(0.f, pad.x - bar_w), bar_h});
            hbar->GetLayout().box = b;
        } else {
            HideSubtree(hbar);
        }
    }

    // Absolutely placed descendants whose containing block this is.
    if (cv.position != Style::Position::Static || e == e->GetOwnerDocument()) {
        auto it = absolutes_.find(e);
        if (it != absolutes_.end()) {
            std::vector<Element*> list = std::move(it->second);
            absolutes_.erase(it);
            for (Element* a : list) LayoutAbsolute(a, e);
        }
    }
    --depth_;
}

void Layouter::RegisterAbsolute(Element* c) {
    Element* cb = c->GetParentNode();
    bool fixed = c->ComputedUnchecked().position == Style::Position::Fixed;
    while (cb && cb != cb->GetOwnerDocument() && (fixed || cb->ComputedUnchecked().position == Style::Position::Static)) cb = cb->GetParentNode();
    if (!cb) return;
    auto& list = absolutes_[cb];
    if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
    found_.emplace_back(c, cb);
}

void Layouter::LayoutAbsolute(Element* a, Element* cb) {
    const ComputedValues& cv = a->ComputedUnchecked();
    const Box& cbox = cb->GetLayout().box;
    Vector2f pad = cbox.GetSize(BoxArea::Padding);
    Vector2f pad_origin = cbox.GetPosition(BoxArea::Padding);
    Edges ed = ResolveEdges(cv, pad.x);
    bool has_l = !cv.left.IsAuto(), has_r = !cv.right.IsAuto(), has_t = !cv.top.IsAuto(), has_b = !cv.bottom.IsAuto();
    float l = cv.left.Resolve(pad.x), r = cv.right.Resolve(pad.x), t = cv.top.Resolve(pad.y), b = cv.bottom.Resolve(pad.y);
    float forced_w = -1, forced_h = -1;
    if (cv.width.IsAuto() && has_l && has_r) forced_w = std::max(0.f, pad.x - l - r - ed.MarginH());
    if (cv.height.IsAuto() && has_t && has_b) forced_h = std::max(0.f, pad.y - t - b - ed.MarginV());
    if (forced_w >= 0) forced_w = ClampWidth(cv, forced_w - (cv.box_sizing == Style::BoxSizing::BorderBox ? 0 : ed.PadBorderH()), pad.x, ed.PadBorderH()) + (cv.box_sizing == Style::BoxSizing::BorderBox ? 0 : ed.PadBorderH());
    Format(a, pad.x, pad.y, forced_w, forced_h, cv.width.IsAuto());
    Vector2f size = a->GetLayout().box.GetSize(BoxArea::Border);

    // Offset of the parent's border box within the containing block's border box.
    Element* parent = a->GetParentNode();
    Vector2f parent_in_cb;
    for (Element* p = parent; p && p != cb; p = p->GetParentNode()) parent_in_cb = parent_in_cb + p->GetLayout().relative_offset;
    Vector2f static_pos = parent_in_cb + parent->GetLayout().box.GetPosition(BoxArea::Content);

    float x, y;
    if (has_l) x = pad_origin.x + l + ed.margin[L];
    else if (has_r) x = pad_origin.x + pad.x - r - ed.margin[R] - size.x;
    else x = static_pos.x + ed.margin[L];
    if (has_t) y = pad_origin.y + t + ed.margin[T];
    else if (has_b) y = pad_origin.y + pad.y - b - ed.margin[B] - size.y;
    else y = static_pos.y + ed.margin[T];
    a->GetLayout().relative_offset = Vector2f(x, y) - parent_in_cb;
}

void Layouter::ApplyRelative(Element* c, float cb_w, float cb_h) {
    const ComputedValues& cv = c->ComputedUnchecked();
    if (cv.position != Style::Position::Relative) return;
    float base_h = cb_h < 0 ? 0 : cb_h;
    Vector2f d;
    if (!cv.left.IsAuto()) d.x = cv.left.Resolve(cb_w);
    else if (!cv.right.IsAuto()) d.x = -cv.right.Resolve(cb_w);
    if (!cv.top.IsAuto()) d.y = cv.top.Resolve(base_h);
    else if (!cv.bottom.IsAuto()) d.y = -cv.bottom.Resolve(base_h);
    c->GetLayout().relative_offset = c->GetLayout().relative_offset + d;
}

float Layouter::LayoutChildren(Element* e, float w, float h, Vector2f origin, Extents& ext, FlowMargins& margins) {
    if (IsFlex(e->ComputedUnchecked())) return LayoutFlex(e, w, h, origin, ext);
    return LayoutFlow(e, w, h, origin, ext, margins);
}

// Inline formatting: lines of words and atomic boxes.
struct InlineItem {
    enum Kind { Text, Atomic, Break, Open, Close } kind;
    Element* el;
};

void CollectInline(Element* c, std::vector<InlineItem>& items, std::vector<Element*>& hidden, std::vector<Element*>& absolute) {
    if (c->IsTextNode()) {
        items.push_back({InlineItem::Text, c});
        return;
    }
    const ComputedValues& cv = c->ComputedUnchecked();
    if (cv.display == Style::Display::None) {
        hidden.push_back(c);
        return;
    }
    if (IsAbsolute(cv)) {
        absolute.push_back(c);
        return;
    }
    if (c->GetTagName() == "br") {
        items.push_back({InlineItem::Break, c});
        return;
    }
    Vector2f dims;
    float ratio;
    if (cv.display != Style::Display::Inline || c->GetIntrinsicDimensions(dims, ratio)) {
        items.push_back({InlineItem::Atomic, c});
        return;
    }
    items.push_back({InlineItem::Open, c});
    for (Element* child : FlowChildren(c)) CollectInline(child, items, hidden, absolute);
    items.push_back({InlineItem::Close, c});
}

float Layouter::LayoutFlow(Element* e, float w, float h, Vector2f origin, Extents& ext, FlowMargins& margins) {
    const ComputedValues& ecv = e->ComputedUnchecked();
    float cursor = 0;
    std::vector<InlineItem> items;
    Collapse pending;            // margins met since the last content
    bool content_seen = false;   // anything between the box's top and the next block

    auto flush_inline = [&]() {
        if (items.empty()) return;
        // Line boxes end a run of margins.
        float before = cursor;
        cursor += pending.Value();
        struct Frag {
            Element* el;
            String text;
            float x, w, lh;
            int line;
            bool space;
        };
        struct Atom {
            Element* el;
            float x, w, h;
            int line;
        };
        struct Line {
            float width = 0, height = 0, y = 0;
        };
        std::vector<Frag> frags;
        std::vector<Atom> atoms;
        std::vector<Line> lines(1);
        std::vector<Element*> breaks;
        std::vector<std::pair<Element*, int>> breaks_line;
        float x = 0;
        int line = 0;
        bool last_space = true;
        auto new_line = [&]() {
            // Trailing collapsible spaces take no room.
            while (!frags.empty() && frags.back().line == line && frags.back().space && CollapsesSpace(frags.back().el->ComputedUnchecked().white_space)) {
                x -= frags.back().w;
                frags.pop_back();
            }
            lines[static_cast<size_t>(line)].width = x;
            lines.push_back({});
            ++line;
            x = 0;
            last_space = true;
        };
        for (auto& item : items) {
            switch (item.kind) {
            case InlineItem::Text: {
                const ComputedValues& cv = item.el->ComputedUnchecked();
                item.el->GetLayout().laid_out = true;
                bool wrap = Wraps(cv.white_space);
                for (auto& tok : Tokenize(cv, static_cast<ElementText*>(item.el)->GetText())) {
                    if (tok.kind == Token::Newline) {
                        lines[static_cast<size_t>(line)].height = std::max(lines[static_cast<size_t>(line)].height, cv.line_height);
                        new_line();
                        continue;
                    }
                    bool space = tok.kind == Token::Space;
                    if (space && CollapsesSpace(cv.white_space) && last_space) continue;
                    float tw = MeasureText(cv, tok.text);
                    if (!space && wrap && x > 0 && x + tw > w + 0.01f) new_line();
                    // A word wider than a whole line is broken into pieces that fit.
                    if (!space && wrap && cv.overflow_wrap != Style::OverflowWrap::Normal && tw > w + 0.01f) {
                        for (const String& piece : BreakWord(cv, tok.text, w)) {
                            if (x > 0) new_line();
                            float pw = MeasureText(cv, piece);
                            frags.push_back({item.el, piece, x, pw, cv.line_height, line, false});
                            lines[static_cast<size_t>(line)].height = std::max(lines[static_cast<size_t>(line)].height, cv.line_height);
                            x += pw;
                        }
                        last_space = false;
                        continue;
                    }
                    if (space && CollapsesSpace(cv.white_space) && x == 0) continue;
                    frags.push_back({item.el, tok.text, x, tw, cv.line_height, line, space});
                    lines[static_cast<size_t>(line)].height = std::max(lines[static_cast<size_t>(line)].height, cv.line_height);
                    x += tw;
                    last_space = space;
                }
                break;
            }
            case InlineItem::Atomic: {
                const ComputedValues& cv = item.el->ComputedUnchecked();
                Format(item.el, w, h, -1, -1, cv.width.IsAuto());
                Edges ed = ResolveEdges(cv, w);
                Vector2f size = item.el->GetLayout().box.GetSize(BoxArea::Border);
                float ow = size.x + ed.MarginH(), oh = size.y + ed.MarginV();
                if (x > 0 && x + ow > w + 0.01f && Wraps(ecv.white_space)) new_line();
                atoms.push_back({item.el, x + ed.margin[L], size.x, oh, line});
                lines[static_cast<size_t>(line)].height = std::max(lines[static_cast<size_t>(line)].height, oh);
                x += ow;
                last_space = false;
                break;
            }
            case InlineItem::Break:
                if (lines[static_cast<size_t>(line)].height == 0) lines[static_cast<size_t>(line)].height = item.el->ComputedUnchecked().line_height;
                breaks_line.emplace_back(item.el, line);
                new_line();
                break;
            case InlineItem::Open:
            case InlineItem::Close:
                break;
            }
        }
        lines[static_cast<size_t>(line)].width = x;
        // Drop trailing collapsible spaces of the last line.
        while (!frags.empty() && frags.back().line == line && frags.back().space && CollapsesSpace(frags.back().el->ComputedUnchecked().white_space)) {
            lines[static_cast<size_t>(line)].width -= frags.back().w;
            frags.pop_back();
        }
        if (lines.back().width == 0 && lines.back().height == 0 && lines.size() > 1) lines.pop_back();

        float y = cursor;
        for (auto& ln : lines) {
            ln.y = y;
            y += ln.height;
        }
        auto align_offset = [&](const Line& ln) {
            float free = w - ln.width;
            switch (ecv.text_align) {
            case Style::TextAlign::Right: return free;
            case Style::TextAlign::Center: return free / 2;
            default: return 0.f;
            }
        };

        // Rectangles in the container's content coordinates.
        std::unordered_map<Element*, Rect> rects;
        std::unordered_map<Element*, std::vector<TextLine>> text_lines;
        for (auto& f : frags) {
            const Line& ln = lines[static_cast<size_t>(f.line)];
            float fx = f.x + align_offset(ln);
            float fy = ln.y + (ln.height - f.lh) / 2;
            FontMetrics fm = GetFontMetrics(f.el->ComputedUnchecked());
            auto& tl = text_lines[f.el];
            if (!tl.empty() && tl.back().position.y == fy && std::abs(tl.back().position.x + tl.back().width - fx) < 0.01f) {
                tl.back().text += f.text;
                tl.back().width += f.w;
            } else {
                TextLine t;
                t.text = f.text;
                t.position = {fx, fy};
                t.width = f.w;
                t.baseline = (f.lh - (fm.ascent + fm.descent)) / 2 + fm.ascent;
                tl.push_back(t);
            }
            rects[f.el].Add(fx, fy, fx + f.w, fy + f.lh);
        }
        for (auto& a : atoms) {
            const Line& ln = lines[static_cast<size_t>(a.line)];
            float ax = a.x + align_offset(ln);
            Edges ed = ResolveEdges(a.el->ComputedUnchecked(), w);
            float ay = ln.y + ln.height - a.h + ed.margin[T];
            Vector2f size = a.el->GetLayout().box.GetSize(BoxArea::Border);
            rects[a.el].Add(ax, ay, ax + size.x, ay + size.y);
        }
        for (auto& [br, ln] : breaks_line) {
            const Line& l2 = lines[std::min(static_cast<size_t>(ln), lines.size() - 1)];
            float bx = l2.width + align_offset(l2);
            rects[br].Add(bx, l2.y, bx, l2.y + l2.height);
        }
        // Inline elements span their contents, innermost first.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (it->kind != InlineItem::Open) continue;
            Element* el = it->el;
            Rect& r = rects[el];
            for (Element* child : FlowChildren(el)) {
                auto found = rects.find(child);
                if (found != rects.end() && found->second.set) r.Add(found->second.x0, found->second.y0, found->second.x1, found->second.y1);
            }
            if (!r.set) r.Add(0, cursor, 0, cursor);
        }
        for (auto& [el, r] : rects) {
            Element* parent = el->GetParentNode();
            Vector2f top_left(r.x0, r.y0);
            if (parent == e) el->GetLayout().relative_offset = origin + top_left;
            else {
                auto pr = rects.find(parent);
                el->GetLayout().relative_offset = pr != rects.end() ? top_left - Vector2f(pr->second.x0, pr->second.y0) : top_left;
            }
            if (el->IsTextNode() || el->ComputedUnchecked().display == Style::Display::Inline) {
                bool atomic = false;
                for (auto& a : atoms)
                    if (a.el == el) atomic = true;
                if (!atomic) {
                    el->GetLayout().laid_out = true;
                    Box b;
                    b.SetContent({r.x1 - r.x0, r.y1 - r.y0});
                    el->GetLayout().box = b;
                }
            }
            if (el->IsTextNode()) {
                auto& tl = text_lines[el];
                for (auto& t : tl) t.position = t.position - top_left;
                el->text_lines_ = std::move(tl);
            }
            ext.Add(r.x1, r.y1);
            if (parent == e || !el->IsTextNode()) ApplyRelative(el, w, h);
        }
        for (auto& it : items)
            if (it.kind == InlineItem::Text && !rects.count(it.el)) {
                it.el->text_lines_.clear();
                it.el->GetLayout().box = Box();
                it.el->GetLayout().relative_offset = origin + Vector2f(0, cursor);
            }
        if (y > cursor) {
            pending = Collapse();
            content_seen = true;
            cursor = y;
        } else {
            cursor = before;  // nothing with height: the margins still meet
        }
        items.clear();
    };

    for (Element* c : FlowChildren(e)) {
        if (c->IsTextNode()) {
            items.push_back({InlineItem::Text, c});
            continue;
        }
        const ComputedValues& cv = c->ComputedUnchecked();
        if (cv.display == Style::Display::None) {
            HideSubtree(c);
            continue;
        }
        if (IsAbsolute(cv)) {
            c->GetLayout().laid_out = true;
            RegisterAbsolute(c);
            continue;
        }
        if (IsInlineLevel(c)) {
            std::vector<Element*> hidden, absolute;
            CollectInline(c, items, hidden, absolute);
            for (Element* hdn : hidden) HideSubtree(hdn);
            for (Element* a : absolute) RegisterAbsolute(a);
            continue;
        }
        flush_inline();
        Format(c, w, h, -1, -1, false, true);
        Edges ed = ResolveEdges(cv, w);
        Vector2f size = c->GetLayout().box.GetSize(BoxArea::Border);
        float x = ed.margin[L];
        if (ed.margin_auto[L] && ed.margin_auto[R]) x = (w - size.x) / 2;
        else if (ed.margin_auto[L]) x = w - size.x - (ed.margin_auto[R] ? 0 : ed.margin[R]);
        if (ed.margin_auto[L] || ed.margin_auto[R]) {
            Box b = c->GetLayout().box;
            b.SetEdge(BoxArea::Margin, BoxEdge::Left, x);
            b.SetEdge(BoxArea::Margin, BoxEdge::Right, std::max(0.f, w - size.x - x));
            c->GetLayout().box = b;
        }
        const LayoutState& cl = c->GetLayout();
        Collapse top;
        top.pos = cl.margin_top_pos, top.neg = cl.margin_top_neg;
        float y;
        if (!content_seen && margins.can_top) {
            // The first block's top margin passes out through this box's.
            margins.top.Add(top);
            margins.top.Add(pending);
            pending = Collapse();
            y = cursor;
        } else {
            pending.Add(top);
            y = cursor + pending.Value();
        }
        content_seen = true;
        c->GetLayout().relative_offset = origin + Vector2f(x, y);
        cursor = y + size.y;
        pending = Collapse();
        pending.pos = cl.margin_bottom_pos, pending.neg = cl.margin_bottom_neg;
        ext.Add(x + size.x + ed.margin[R], cursor + pending.Value());
        ApplyRelative(c, w, h);
    }
    flush_inline();
    if (margins.can_bottom && content_seen) {
        // The last block's bottom margin passes out through this box's.
        margins.bottom.Add(pending);
        return cursor;
    }
    return cursor + pending.Value();
}

float Layouter::LayoutFlex(Element* e, float w, float h, Vector2f origin, Extents& ext) {
    const ComputedValues& ecv = e->ComputedUnchecked();
    bool row = ecv.flex_direction == Style::FlexDirection::Row || ecv.flex_direction == Style::FlexDirection::RowReverse;
    bool reverse = ecv.flex_direction == Style::FlexDirection::RowReverse || ecv.flex_direction == Style::FlexDirection::ColumnReverse;
    float main_avail = row ? w : h;
    float cross_avail = row ? h : w;
    float gap = row ? ecv.column_gap.Resolve(w) : ecv.row_gap.Resolve(h < 0 ? 0 : h);
    gap = std::max(0.f, Finite(gap));

    struct Item {
        Element* el;
        Edges ed;
        float base = 0, hyp = 0, min_main = 0, max_main = 1e30f, target = 0;
        float margin_start = 0, margin_end = 0;  // main axis
        bool auto_start = false, auto_end = false;
        bool frozen = false;
        float cross = 0;
        bool stretch = false;
        Style::AlignItems align = Style::AlignItems::Stretch;
    };
    std::vector<Item> items;
    for (Element* c : FlowChildren(e)) {
        if (c->IsTextNode() && IsCollapsibleBlank(c)) {
            c->GetLayout().laid_out = false;
            c->text_lines_.clear();
            continue;
        }
        if (!c->IsTextNode()) {
            const ComputedValues& cv = c->ComputedUnchecked();
            if (cv.display == Style::Display::None) {
                HideSubtree(c);
                continue;
            }
            if (IsAbsolute(cv)) {
                c->GetLayout().laid_out = true;
                RegisterAbsolute(c);
                continue;
            }
        }
        Item it;
        it.el = c;
        items.push_back(it);
    }
    if (items.empty()) return 0;

    for (auto& it : items) {
        Element* c = it.el;
        const ComputedValues& cv = c->ComputedUnchecked();
        it.ed = ResolveEdges(cv, w);
        if (c->IsTextNode()) {
            FormatText(c);
            Vector2f s = c->GetLayout().box.GetSize(BoxArea::Border);
            it.base = it.hyp = row ? s.x : s.y;
            it.max_main = 1e30f;
            it.frozen = true;
            it.align = ecv.align_items;
            continue;
        }
        float pb_main = row ? it.ed.PadBorderH() : it.ed.PadBorderV();
        bool border_box = cv.box_sizing == Style::BoxSizing::BorderBox;
        auto to_border = [&](float v) { return border_box ? std::max(v, pb_main) : v + pb_main; };
        const StyleLength& size_prop = row ? cv.width : cv.height;
        const StyleLength& min_prop = row ? cv.min_width : cv.min_height;
        const StyleLength& max_prop = row ? cv.max_width : cv.max_height;
        it.min_main = (min_prop.type == StyleLength::Percentage && main_avail < 0) ? pb_main : std::max(pb_main, to_border(min_prop.Resolve(main_avail)));
        it.max_main = max_prop.IsAuto() || (max_prop.type == StyleLength::Percentage && main_avail < 0) ? 1e30f : to_border(max_prop.Resolve(main_avail));
        int ms = row ? L : T, me = row ? R : B;
        it.margin_start = it.ed.margin_auto[ms] ? 0 : it.ed.margin[ms];
        it.margin_end = it.ed.margin_auto[me] ? 0 : it.ed.margin[me];
        it.auto_start = it.ed.margin_auto[ms];
        it.auto_end = it.ed.margin_auto[me];

        Style::AlignSelf as = cv.align_self;
        it.align = as == Style::AlignSelf::Auto ? ecv.align_items : static_cast<Style::AlignItems>(static_cast<int>(as) - 1);
        const StyleLength& cross_prop = row ? cv.height : cv.width;
        int cs = row ? T : L, ce = row ? B : R;
        it.stretch = it.align == Style::AlignItems::Stretch && cross_prop.IsAuto() && !it.ed.margin_auto[cs] && !it.ed.margin_auto[ce];

        if (!cv.flex_basis.IsAuto() && !(cv.flex_basis.type == StyleLength::Percentage && main_avail < 0)) {
            it.base = to_border(cv.flex_basis.Resolve(main_avail));
        } else if (!size_prop.IsAuto() && !(size_prop.type == StyleLength::Percentage && main_avail < 0)) {
            it.base = to_border(size_prop.Resolve(main_avail));
        } else if (row) {
            Vector2f dims;
            float ratio;
            if (c->GetIntrinsicDimensions(dims, ratio)) {
                it.base = Measure(c, w, h, -1, -1, true).x;
            } else {
                it.base = MaxContentWidth(c) + pb_main;
            }
        } else {
            float cross_w = -1;
            if (it.stretch) cross_w = std::max(0.f, w - it.ed.MarginH());
            it.base = Measure(c, w, -1, cross_w, -1, cross_w < 0 && cv.width.IsAuto()).y;
        }
        // The automatic minimum of a flex item whose overflow is visible: it
        // does not shrink below its content (capped by a definite size and
        // the maximum). Only the column direction measures it; in a row the
        // minimum stays 0, as the engine has no min-content width.
        const Style::Overflow main_overflow = row ? cv.overflow_x : cv.overflow_y;
        if (!row && min_prop.IsAuto() && main_overflow == Style::Overflow::Visible) {
            float cross_w = -1;
            if (it.stretch) cross_w = std::max(0.f, w - it.ed.MarginH());
            float content = Measure(c, w, -1, cross_w, -1, cross_w < 0 && cv.width.IsAuto()).y;
            if (!size_prop.IsAuto() && !(size_prop.type == StyleLength::Percentage && main_avail < 0)) {
                content = std::min(content, to_border(size_prop.Resolve(main_avail)));
            }
            content = std::min(content, it.max_main);
            it.min_main = std::max(it.min_main, content);
        }
        it.hyp = std::clamp(it.base, it.min_main, std::max(it.min_main, it.max_main));
        it.frozen = false;
    }

    float gaps = gap * static_cast<float>(items.size() - 1);
    float margins = 0;
    for (auto& it : items) margins += it.margin_start + it.margin_end;
    for (auto& it : items) it.target = it.hyp;
    if (main_avail >= 0) {
        float sum_hyp = 0;
        for (auto& it : items) sum_hyp += it.hyp;
        bool grow = main_avail - margins - gaps - sum_hyp > 0;
        for (auto& it : items) {
            const ComputedValues& cv = it.el->ComputedUnchecked();
            float factor = it.el->IsTextNode() ? 0 : grow ? cv.flex_grow : cv.flex_shrink;
            if (factor == 0 || (grow && it.base > it.hyp) || (!grow && it.base < it.hyp)) {
                it.frozen = true;
                it.target = it.hyp;
            }
        }
        for (size_t iter = 0; iter <= items.size(); ++iter) {
            float used = margins + gaps;
            float sum_factor = 0, sum_scaled = 0;
            bool any = false;
            for (auto& it : items) {
                if (it.frozen) used += it.target;
                else {
                    used += it.base;
                    const ComputedValues& cv = it.el->ComputedUnchecked();
                    sum_factor += grow ? cv.flex_grow : cv.flex_shrink;
                    sum_scaled += cv.flex_shrink * it.base;
                    any = true;
                }
            }
            if (!any) break;
            float free = main_avail - used;
            if (grow && sum_factor < 1) free *= sum_factor;
            float violation = 0;
            for (auto& it : items) {
                if (it.frozen) continue;
                const ComputedValues& cv = it.el->ComputedUnchecked();
                float t;
                if (grow) t = it.base + (sum_factor > 0 ? free * cv.flex_grow / sum_factor : 0);
                else t = it.base + (sum_scaled > 0 ? free * cv.flex_shrink * it.base / sum_scaled : 0);
                float clamped = std::clamp(t, it.min_main, std::max(it.min_main, it.max_main));
                violation += clamped - t;
                it.target = clamped;
            }
            if (std::abs(violation) < 0.001f) {
                for (auto& it : items) it.frozen = true;
                break;
            }
            for (auto& it : items) {
                if (it.frozen) continue;
                const ComputedValues& cv = it.el->ComputedUnchecked();
                float t = grow ? it.base : it.base;
                (void)t;
                (void)cv;
                bool at_min = it.target <= it.min_main + 0.0001f;
                bool at_max = it.target >= it.max_main - 0.0001f;
                if ((violation > 0 && at_min) || (violation < 0 && at_max)) it.frozen = true;
            }
        }
    }

    // Cross sizes.
    float line_cross = cross_avail;
    auto format_item = [&](Item& it, float cross_forced) {
        if (it.el->IsTextNode()) return;
        float fw = row ? it.target : cross_forced;
        float fh = row ? cross_forced : it.target;
        bool shrink = !row && cross_forced < 0 && it.el->ComputedUnchecked().width.IsAuto();
        Format(it.el, w, h, fw, fh, shrink);
    };
    if (line_cross < 0) {
        line_cross = 0;
        for (auto& it : items) {
            Vector2f s = it.el->GetLayout().box.GetSize(BoxArea::Border);
            if (!it.el->IsTextNode()) {
                float fw = row ? it.target : -1;
                float fh = row ? -1 : it.target;
                bool shrink = !row && it.el->ComputedUnchecked().width.IsAuto();
                s = Measure(it.el, w, h, fw, fh, shrink);
            }
            float margin_cross = it.el->IsTextNode() ? 0 : (row ? it.ed.MarginV() : it.ed.MarginH());
            line_cross = std::max(line_cross, (row ? s.y : s.x) + margin_cross);
        }
    }
    for (auto& it : items) {
        float margin_cross = it.el->IsTextNode() ? 0 : (row ? it.ed.MarginV() : it.ed.MarginH());
        float forced = it.stretch ? std::max(0.f, line_cross - margin_cross) : -1;
        if (!row && forced < 0 && !it.el->IsTextNode() && it.el->ComputedUnchecked().width.IsAuto()) {
            // Shrink to fit within the column.
            float pb = it.ed.PadBorderH();
            forced = std::min(MaxContentWidth(it.el) + pb, std::max(0.f, w - margin_cross));
            const ComputedValues& cv = it.el->ComputedUnchecked();
            forced = ClampWidth(cv, forced - pb, w, pb) + pb;
        }
        format_item(it, forced);
        Vector2f s = it.el->GetLayout().box.GetSize(BoxArea::Border);
        it.cross = row ? s.y : s.x;
        if (it.el->IsTextNode()) it.target = row ? s.x : s.y;
    }

    // Main axis placement.
    float used = margins + gaps;
    for (auto& it : items) used += it.target;
    float main_size = main_avail >= 0 ? main_avail : used;
    float remaining = main_size - used;
    int auto_margins = 0;
    for (auto& it : items) auto_margins += (it.auto_start ? 1 : 0) + (it.auto_end ? 1 : 0);
    float auto_share = 0;
    if (auto_margins > 0 && remaining > 0) {
        auto_share = remaining / static_cast<float>(auto_margins);
        remaining = 0;
    }
    float offset = 0, between = 0;
    float count = static_cast<float>(items.size());
    switch (ecv.justify_content) {
    case Style::JustifyContent::FlexEnd: offset = remaining; break;
    case Style::JustifyContent::Center: offset = remaining / 2; break;
    case Style::JustifyContent::SpaceBetween: between = items.size() > 1 && remaining > 0 ? remaining / (count - 1) : 0; break;
    case Style::JustifyContent::SpaceAround:
        if (remaining > 0) {
            between = remaining / count;
            offset = between / 2;
        }
        break;
    case Style::JustifyContent::SpaceEvenly:
        if (remaining > 0) {
            between = remaining / (count + 1);
            offset = between;
        }
        break;
    default: break;
    }

    float cursor = offset;
    for (auto& it : items) {
        float ms = it.margin_start + (it.auto_start ? auto_share : 0);
        float me = it.margin_end + (it.auto_end ? auto_share : 0);
        float main_pos = cursor + ms;
        cursor = main_pos + it.target + me + gap + between;
        if (reverse) main_pos = main_size - main_pos - it.target;

        float cross_pos = 0;
        if (!it.el->IsTextNode()) {
            int cs = row ? T : L, ce = row ? B : R;
            float m_cs = it.ed.margin_auto[cs] ? 0 : it.ed.margin[cs];
            float m_ce = it.ed.margin_auto[ce] ? 0 : it.ed.margin[ce];
            float free_cross = line_cross - it.cross - m_cs - m_ce;
            if (it.ed.margin_auto[cs] && it.ed.margin_auto[ce]) cross_pos = m_cs + free_cross / 2;
            else if (it.ed.margin_auto[cs]) cross_pos = m_cs + free_cross;
            else if (it.ed.margin_auto[ce]) cross_pos = m_cs;
            else {
                switch (it.align) {
                case Style::AlignItems::FlexEnd: cross_pos = m_cs + free_cross; break;
                case Style::AlignItems::Center: cross_pos = m_cs + free_cross / 2; break;
                default: cross_pos = m_cs; break;
                }
            }
            // Record used auto margins so the box tells where the item sits.
            Box b = it.el->GetLayout().box;
            if (it.auto_start || it.auto_end) {
                b.SetEdge(BoxArea::Margin, row ? BoxEdge::Left : BoxEdge::Top, ms);
                b.SetEdge(BoxArea::Margin, row ? BoxEdge::Right : BoxEdge::Bottom, me);
            }
            it.el->GetLayout().box = b;
        } else {
            switch (it.align) {
            case Style::AlignItems::FlexEnd: cross_pos = line_cross - it.cross; break;
            case Style::AlignItems::Center: cross_pos = (line_cross - it.cross) / 2; break;
            default: break;
            }
        }
        Vector2f pos = row ? Vector2f(main_pos, cross_pos) : Vector2f(cross_pos, main_pos);
        it.el->GetLayout().relative_offset = origin + pos;
        Vector2f s = it.el->GetLayout().box.GetSize(BoxArea::Border);
        ext.Add(pos.x + s.x, pos.y + s.y);
        if (!it.el->IsTextNode()) ApplyRelative(it.el, w, h);
    }
    return row ? line_cross : used;
}

float Layouter::OuterMaxContent(Element* c, int depth) {
    if (c->IsTextNode()) return TextMaxWidth(c->ComputedUnchecked(), static_cast<ElementText*>(c)->GetText());
    const ComputedValues& cv = c->ComputedUnchecked();
    if (cv.display == Style::Display::None || IsAbsolute(cv)) return 0;
    Edges ed = ResolveEdges(cv, 0);
    float pb = ed.PadBorderH();
    float w;
    Vector2f dims;
    float ratio;
    if (cv.width.type == StyleLength::Length) w = cv.box_sizing == Style::BoxSizing::BorderBox ? std::max(cv.width.value, pb) : cv.width.value + pb;
    else if (c->GetIntrinsicDimensions(dims, ratio)) w = dims.x + pb;
    else w = MaxContentWidth(c, depth + 1) + pb;
    if (cv.max_width.type == StyleLength::Length) w = std::min(w, cv.box_sizing == Style::BoxSizing::BorderBox ? cv.max_width.value : cv.max_width.value + pb);
    if (cv.min_width.type != StyleLength::Percentage) w = std::max(w, cv.box_sizing == Style::BoxSizing::BorderBox ? cv.min_width.value : cv.min_width.value + pb);
    return w + (ed.margin_auto[L] ? 0 : ed.margin[L]) + (ed.margin_auto[R] ? 0 : ed.margin[R]);
}

float Layouter::MaxContentWidth(Element* e, int depth) {
    if (depth > 100) return 0;
    LayoutState& l = e->GetLayout();
    if (l.cache_epoch == epoch_ && l.max_content_valid) return l.max_content;
    float w = MaxContentUncached(e, depth);
    if (l.cache_epoch != epoch_) {
        // A first visit in this epoch: no earlier result of any kind holds.
        l.cache_valid = false;
        l.num_measured = 0;
        l.box_borrowed = false;
        l.cache_epoch = epoch_;
    }
    l.max_content = w;
    l.max_content_valid = true;
    return w;
}

float Layouter::MaxContentUncached(Element* e, int depth) {
    if (e->IsTextNode()) return TextMaxWidth(e->ComputedUnchecked(), static_cast<ElementText*>(e)->GetText());
    const ComputedValues& cv = e->ComputedUnchecked();
    std::vector<Element*> kids = FlowChildren(e);
    if (IsFlex(cv)) {
        bool row = cv.flex_direction == Style::FlexDirection::Row || cv.flex_direction == Style::FlexDirection::RowReverse;
        float sum = 0, best = 0;
        int count = 0;
        for (Element* c : kids) {
            if (!c->IsTextNode() && (c->ComputedUnchecked().display == Style::Display::None || IsAbsolute(c->ComputedUnchecked()))) continue;
            float w = OuterMaxContent(c, depth);
            sum += w;
            best = std::max(best, w);
            ++count;
        }
        if (row) return sum + (count > 1 ? std::max(0.f, cv.column_gap.Resolve(0)) * static_cast<float>(count - 1) : 0);
        return best;
    }
    float best = 0, line = 0;
    for (Element* c : kids) {
        if (c->IsTextNode() || IsInlineLevel(c)) {
            if (c->GetTagName() == "br") {
                best = std::max(best, line);
                line = 0;
                continue;
            }
            const ComputedValues& ccv = c->ComputedUnchecked();
            if (!c->IsTextNode() && ccv.display == Style::Display::Inline) {
                Vector2f dims;
                float ratio;
                if (!c->GetIntrinsicDimensions(dims, ratio)) {
                    line += MaxContentWidth(c, depth + 1);
                    continue;
                }
            }
            line += OuterMaxContent(c, depth);
        } else {
            best = std::max(best, line);
            line = 0;
            best = std::max(best, OuterMaxContent(c, depth));
        }
    }
    return std::max(best, line);
}

void LayoutScrollbarParts(Element* owner, Element* bar, bool vertical) {
    const LayoutState& ol = owner->GetLayout();
    Vector2f size = bar->GetLayout().box.GetContentSize();
    float track_len = vertical ? size.y : size.x;
    float thickness = vertical ? size.x : size.y;
    Element* dec = nullptr;
    Element* inc = nullptr;
    Element* track = nullptr;
    Element* slider = nullptr;
    for (auto& c : Element::Internal::Children(bar)) {
        const String& t = c->GetTagName();
        if (t == "sliderarrowdec") dec = c.get();
        else if (t == "sliderarrowinc") inc = c.get();
        else if (t == "slidertrack") track = c.get();
        else if (t == "sliderbar") slider = c.get();
    }
    auto arrow_len = [&](Element* a) {
        if (!a) return 0.f;
        const StyleLength& l = vertical ? a->ComputedUnchecked().height : a->ComputedUnchecked().width;
        return l.type == StyleLength::Length ? std::max(0.f, l.value) : 0.f;
    };
    float dec_len = arrow_len(dec), inc_len = arrow_len(inc);
    float inner = std::max(0.f, track_len - dec_len - inc_len);
    auto place = [&](Element* el, float start, float len) {
        if (!el) return;
        el->GetLayout().laid_out = len > 0 && thickness > 0;
        Box b;
        b.SetContent(vertical ? Vector2f(thickness, len) : Vector2f(len, thickness));
        el->GetLayout().box = b;
        el->GetLayout().relative_offset = vertical ? Vector2f(0, start) : Vector2f(start, 0);
    };
    place(dec, 0, dec_len);
    place(track, dec_len, inner);
    place(inc, dec_len + inner, inc_len);
    Vector2f pad = ol.box.GetSize(BoxArea::Padding);
    float client = vertical ? pad.y - ol.scrollbar_height : pad.x - ol.scrollbar_width;
    float total = std::max(client, vertical ? ol.scroll_size.y : ol.scroll_size.x);
    float scroll = vertical ? ol.scroll_offset.y : ol.scroll_offset.x;
    float len = total > 0 ? inner * client / total : inner;
    if (slider) {
        const StyleLength& min = vertical ? slider->ComputedUnchecked().min_height : slider->ComputedUnchecked().min_width;
        len = std::min(inner, std::max(len, min.type == StyleLength::Length ? min.value : 0.f));
    }
    float max_scroll = total - client;
    float pos = dec_len + (max_scroll > 0 ? (inner - len) * scroll / max_scroll : 0);
    place(slider, pos, len);
}

}  // namespace

void UpdatePositions(Element* e, Vector2f absolute) {
    LayoutState& l = e->GetLayout();
    l.absolute_offset = absolute;
    auto& children = Element::Internal::Children(e);
    for (auto& c : children) {
        if (!c->IsDomElement() && (c->GetTagName() == "scrollbarvertical" || c->GetTagName() == "scrollbarhorizontal")) {
            if (c->GetLayout().laid_out) LayoutScrollbarParts(e, c.get(), c->GetTagName() == "scrollbarvertical");
            UpdatePositions(c.get(), absolute + c->GetLayout().relative_offset);
            continue;
        }
        Vector2f scroll = c->IsDomElement() ? l.scroll_offset : Vector2f();
        UpdatePositions(c.get(), absolute + c->GetLayout().relative_offset - scroll);
    }
}

void LayoutDocument(ElementDocument* doc, Vector2i viewport) {
    ++Counters().layout_passes;
    Layouter layouter(viewport);
    float vw = static_cast<float>(viewport.x), vh = static_cast<float>(viewport.y);
    layouter.Format(doc, vw, vh, -1, -1, false);
    const ComputedValues& cv = doc->ComputedUnchecked();
    Edges ed = ResolveEdges(cv, vw);
    doc->GetLayout().relative_offset = {ed.margin[L], ed.margin[T]};
    UpdatePositions(doc, doc->GetLayout().relative_offset);
}

std::uint32_t& LayoutEpoch() {
    static std::uint32_t epoch = 1;
    return epoch;
}

}  // namespace Rml::internal
