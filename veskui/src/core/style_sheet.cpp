// RCSS parsing, selectors and rule matching.
#include "internal.h"

#include <algorithm>
#include <cctype>

namespace Rml {

namespace internal {

std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

String ToLower(std::string_view s) {
    String out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

StringList Split(std::string_view s, char separator) {
    StringList out;
    int depth = 0;
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        char c = i < s.size() ? s[i] : separator;
        if (i < s.size()) {
            if (quote) {
                if (c == quote) quote = 0;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
                continue;
            }
            if (c == '(') ++depth;
            if (c == ')' && depth > 0) --depth;
        }
        if ((c == separator && depth == 0) || i == s.size()) {
            out.emplace_back(Trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    return out;
}

StringList SplitValues(std::string_view s) {
    StringList out;
    String cur;
    int depth = 0;
    char quote = 0;
    for (char c : s) {
        if (quote) {
            cur += c;
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') quote = c;
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
        if (std::isspace(static_cast<unsigned char>(c)) && depth == 0) {
            if (!cur.empty()) out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

char32_t NextCodepoint(std::string_view s, size_t& i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = b0 >= 0xF0 && b0 < 0xF5 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
    if (b0 >= 0xF5) len = 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = b0 & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms and surrogates are not characters.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

void AppendUtf8(String& out, char32_t cp) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace internal

namespace {

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

bool ParseCompound(std::string_view s, size_t& i, SelectorCompound& out);

bool ParseName(std::string_view s, size_t& i, String& out) {
    size_t b = i;
    while (i < s.size() && IsNameChar(s[i])) ++i;
    out = internal::ToLower(s.substr(b, i - b));
    return i > b;
}

bool ParseCompound(std::string_view s, size_t& i, SelectorCompound& out) {
    bool any = false;
    if (i < s.size() && s[i] == '*') {
        out.tag.assign(1, '*');
        ++i;
        any = true;
    } else if (i < s.size() && IsNameChar(s[i])) {
        ParseName(s, i, out.tag);
        any = true;
    }
    while (i < s.size()) {
        char c = s[i];
        if (c == '#') {
            ++i;
            size_t b = i;
            while (i < s.size() && IsNameChar(s[i])) ++i;
            if (i == b) return false;
            out.id = String(s.substr(b, i - b));
        } else if (c == '.') {
            ++i;
            size_t b = i;
            while (i < s.size() && IsNameChar(s[i])) ++i;
            if (i == b) return false;
            out.classes.emplace_back(s.substr(b, i - b));
        } else if (c == ':') {
            ++i;
            if (i < s.size() && s[i] == ':') ++i;
            String name;
            if (!ParseName(s, i, name)) return false;
            if (name == "not") {
                if (i >= s.size() || s[i] != '(') return false;
                ++i;
                SelectorCompound neg;
                while (i < s.size() && s[i] == ' ') ++i;
                if (!ParseCompound(s, i, neg)) return false;
                while (i < s.size() && s[i] == ' ') ++i;
                if (i >= s.size() || s[i] != ')') return false;
                ++i;
                out.negations.push_back(std::move(neg));
            } else if (name == "before" || name == "after") {
                out.pseudo_element = true;
            } else {
                out.pseudo_classes.push_back(name);
            }
        } else {
            break;
        }
        any = true;
    }
    return any;
}

bool ParseSelector(std::string_view text, Selector& out) {
    std::string_view s = internal::Trim(text);
    size_t i = 0;
    if (s.empty()) return false;
    while (i < s.size()) {
        SelectorCompound c;
        if (!ParseCompound(s, i, c)) return false;
        out.compounds.push_back(std::move(c));
        // Combinator.
        bool space = false;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) {
            ++i;
            space = true;
        }
        if (i >= s.size()) break;
        char comb = ' ';
        if (s[i] == '>') {
            comb = '>';
            ++i;
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        } else if (s[i] == '+' || s[i] == '~' || s[i] == '[' || s[i] == ',') {
            return false;  // not supported
        } else if (!space) {
            return false;
        }
        if (i >= s.size()) return false;
        out.combinators.push_back(comb);
    }
    out.specificity = 0;
    for (auto& c : out.compounds) out.specificity += c.Specificity();
    return true;
}

bool CompoundMatches(const SelectorCompound& c, const Element* e) {
    if (e->IsTextNode()) return false;
    if (c.pseudo_element) return false;
    if (!c.tag.empty() && c.tag != "*" && c.tag != e->GetTagName()) return false;
    if (!c.id.empty() && c.id != e->GetId()) return false;
    for (auto& cls : c.classes)
        if (!e->IsClassSet(cls)) return false;
    for (auto& pc : c.pseudo_classes)
        if (!e->IsPseudoClassSet(pc)) return false;
    for (auto& neg : c.negations)
        if (CompoundMatches(neg, e)) return false;
    return true;
}

bool MatchFrom(const Selector& sel, int index, const Element* e) {
    if (!CompoundMatches(sel.compounds[static_cast<size_t>(index)], e)) return false;
    if (index == 0) return true;
    char comb = sel.combinators[static_cast<size_t>(index - 1)];
    const Element* p = e->GetParentNode();
    if (comb == '>') return p && MatchFrom(sel, index - 1, p);
    for (; p; p = p->GetParentNode())
        if (MatchFrom(sel, index - 1, p)) return true;
    return false;
}

}  // namespace

int SelectorCompound::Specificity() const {
    int s = 0;
    if (!tag.empty() && tag != "*") s += 100;
    if (!id.empty()) s += 1000000;
    s += 10000 * static_cast<int>(classes.size() + pseudo_classes.size());
    if (pseudo_element) s += 100;
    for (auto& n : negations) s += n.Specificity();
    return s;
}

bool Selector::Matches(const Element* element) const {
    if (compounds.empty()) return false;
    return MatchFrom(*this, static_cast<int>(compounds.size()) - 1, element);
}

bool ParseSelectorList(std::string_view text, std::vector<Selector>& out) {
    std::vector<Selector> result;
    for (auto& part : internal::Split(text, ',')) {
        Selector s;
        if (!ParseSelector(part, s)) return false;
        result.push_back(std::move(s));
    }
    out.insert(out.end(), result.begin(), result.end());
    return !result.empty();
}

bool StyleSheetContainer::LoadStyleSheetContainer(Stream* stream, int) {
    if (!stream) return false;
    return LoadStyleSheetFromString(stream->ReadAll(), stream->GetSourceURL());
}

bool StyleSheetContainer::LoadStyleSheetFromString(const String& input, const String& source_url) {
    // Strip comments first.
    String text;
    text.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '/' && i + 1 < input.size() && input[i + 1] == '*') {
            size_t end = input.find("*/", i + 2);
            if (end == String::npos) break;
            i = end + 1;
            text += ' ';
            continue;
        }
        text += input[i];
    }
    auto source = std::make_shared<PropertySource>();
    source->url = source_url;

    size_t i = 0;
    bool all_ok = true;
    while (i < text.size()) {
        size_t open = text.find('{', i);
        if (open == String::npos) {
            if (!internal::Trim(std::string_view(text).substr(i)).empty()) all_ok = false;
            break;
        }
        // Find the matching close brace (nested blocks of at-rules included).
        int depth = 0;
        size_t close = open;
        for (; close < text.size(); ++close) {
            if (text[close] == '{') ++depth;
            else if (text[close] == '}' && --depth == 0) break;
        }
        std::string_view prelude = internal::Trim(std::string_view(text).substr(i, open - i));
        std::string_view body = std::string_view(text).substr(open + 1, std::min(close, text.size()) - open - 1);
        i = close + 1;
        // A stray declaration or garbage before a rule: skip to the last ';' or '}'.
        size_t junk = prelude.find_last_of(";}");
        if (junk != std::string_view::npos) {
            all_ok = false;
            prelude = internal::Trim(prelude.substr(junk + 1));
        }
        if (prelude.empty() || prelude[0] == '@') {
            if (prelude.empty()) all_ok = false;
            continue;  // at-rules are not used by this engine
        }
        std::vector<Selector> selectors;
        if (!ParseSelectorList(prelude, selectors)) {
            all_ok = false;
            continue;
        }
        PropertyDictionary props;
        StyleSheetProperties::ParseDeclarations(props, body);
        if (props.Empty()) continue;
        int order = next_order_++;
        for (auto& sel : selectors) {
            StyleRule rule;
            rule.selector = sel;
            rule.order = order;
            rule.properties = props;
            for (auto& [id, p] : rule.properties.GetProperties()) {
                Property q = p;
                q.specificity = sel.specificity;
                q.source = source;
                rule.properties.SetProperty(id, q);
            }
            rules_.push_back(std::move(rule));
            features_built_ = false;
        }
    }
    return all_ok;
}

void StyleSheetContainer::MergeStyleSheetContainer(const StyleSheetContainer& other) {
    int base = next_order_;
    for (const StyleRule& r : other.rules_) {
        StyleRule copy = r;
        copy.order = base + r.order;
        next_order_ = std::max(next_order_, copy.order + 1);
        rules_.push_back(std::move(copy));
        features_built_ = false;
    }
}

SharedStyleSheetContainer StyleSheetContainer::CombineStyleSheetContainer(const StyleSheetContainer& other) const {
    auto result = std::make_shared<StyleSheetContainer>();
    result->MergeStyleSheetContainer(*this);
    result->MergeStyleSheetContainer(other);
    return result;
}

void StyleSheetContainer::CollectMatches(const Element* element, std::vector<const StyleRule*>& out) const {
    size_t first = out.size();
    for (const StyleRule& r : rules_)
        if (r.selector.Matches(element)) out.push_back(&r);
    std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), [](const StyleRule* a, const StyleRule* b) {
        if (a->selector.specificity != b->selector.specificity) return a->selector.specificity < b->selector.specificity;
        return a->order < b->order;
    });
}

bool StyleSheetContainer::SeenByDescendants(char kind, const String& name) const {
    if (!features_built_) BuildAncestorFeatures();
    String key(1, kind);
    key += name;
    return ancestor_features_.count(key) != 0;
}

void StyleSheetContainer::BuildAncestorFeatures() const {
    ancestor_features_.clear();
    std::function<void(const SelectorCompound&)> add = [&](const SelectorCompound& c) {
        if (!c.id.empty()) ancestor_features_.insert("#" + c.id);
        for (auto& cls : c.classes) ancestor_features_.insert("." + cls);
        for (auto& pc : c.pseudo_classes) ancestor_features_.insert(":" + pc);
        for (auto& n : c.negations) add(n);
    };
    for (const StyleRule& r : rules_)
        for (size_t i = 0; i + 1 < r.selector.compounds.size(); ++i) add(r.selector.compounds[i]);
    features_built_ = true;
}

}  // namespace Rml
