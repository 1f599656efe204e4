// Inner markup: a forgiving parser for the small subset of RML that text uses
// (entities, line breaks, emphasis and coloured spans). Malformed input never
// fails; what cannot be read as markup is kept as text.
#include "internal.h"

#include <cctype>

namespace Rml::internal {

namespace {

constexpr size_t kMaxDepth = 64;

bool IsTagChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':'; }

bool IsVoidTag(const String& tag) { return tag == "br" || tag == "img" || tag == "input" || tag == "hr"; }

// Decodes the entity at s[i] == '&'; on success appends it and advances i.
bool DecodeEntity(std::string_view s, size_t& i, String& out) {
    size_t semi = s.find(';', i);
    if (semi == std::string_view::npos || semi - i > 10) return false;
    std::string_view name = s.substr(i + 1, semi - i - 1);
    if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "amp") out += '&';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name == "nbsp") AppendUtf8(out, 0xA0);
    else if (name.size() > 1 && name[0] == '#') {
        unsigned long v = 0;
        bool hex = name[1] == 'x' || name[1] == 'X';
        std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return false;
        for (char c : digits) {
            int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : hex && std::isxdigit(static_cast<unsigned char>(c)) ? (std::tolower(c) - 'a' + 10) : -1;
            if (d < 0) return false;
            v = v * (hex ? 16 : 10) + static_cast<unsigned long>(d);
            if (v > 0x10FFFF) return false;
        }
        if (v == 0 || (v >= 0xD800 && v <= 0xDFFF)) v = 0xFFFD;
        AppendUtf8(out, static_cast<char32_t>(v));
    } else {
        return false;
    }
    i = semi + 1;
    return true;
}

String DecodeText(std::string_view s) {
    String out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '&' && DecodeEntity(s, i, out)) continue;
        out += s[i++];
    }
    return out;
}

struct Parser {
    std::string_view s;
    size_t i = 0;
    std::vector<Element*> stack;
    String text;

    void FlushText() {
        if (text.empty()) return;
        // Indentation between tags (white space with a line break) is not text.
        bool indentation = text.find('\n') != String::npos;
        for (char c : text)
            if (!std::isspace(static_cast<unsigned char>(c))) indentation = false;
        if (!indentation) stack.back()->AppendChild(std::make_unique<ElementText>(text));
        text.clear();
    }

    // Reads a start tag at s[i] == '<'; false when it is not one.
    bool StartTag() {
        size_t j = i + 1;
        size_t b = j;
        while (j < s.size() && IsTagChar(s[j])) ++j;
        if (j == b) return false;
        String tag = ToLower(s.substr(b, j - b));
        XMLAttributes attrs;
        std::vector<std::pair<String, String>> ordered;
        bool self_closing = false;
        for (;;) {
            while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
            if (j >= s.size()) return false;
            if (s[j] == '>') {
                ++j;
                break;
            }
            if (s[j] == '/' && j + 1 < s.size() && s[j + 1] == '>') {
                self_closing = true;
                j += 2;
                break;
            }
            size_t nb = j;
            while (j < s.size() && (IsTagChar(s[j]) || s[j] == '.')) ++j;
            if (j == nb) return false;
            String name = ToLower(s.substr(nb, j - nb));
            String value;
            while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
            if (j < s.size() && s[j] == '=') {
                ++j;
                while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
                if (j >= s.size()) return false;
                if (s[j] == '"' || s[j] == '\'') {
                    char q = s[j++];
                    size_t end = s.find(q, j);
                    if (end == std::string_view::npos) return false;
                    value = DecodeText(s.substr(j, end - j));
                    j = end + 1;
                } else {
                    size_t vb = j;
                    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])) && s[j] != '>' && !(s[j] == '/' && j + 1 < s.size() && s[j + 1] == '>')) ++j;
                    value = DecodeText(s.substr(vb, j - vb));
                }
            }
            attrs[name] = value;
            ordered.emplace_back(name, value);
        }
        FlushText();
        ElementPtr el = InstanceElementWith(stack.back(), tag, tag, attrs, &ordered);
        Element* e = stack.back()->AppendChild(std::move(el));
        if (!self_closing && !IsVoidTag(tag) && stack.size() < kMaxDepth) stack.push_back(e);
        i = j;
        return true;
    }

    bool EndTag() {
        size_t j = i + 2;
        size_t b = j;
        while (j < s.size() && IsTagChar(s[j])) ++j;
        String tag = ToLower(s.substr(b, j - b));
        while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
        if (j >= s.size() || s[j] != '>') return false;
        FlushText();
        // Close up to the matching open tag; a stray end tag is dropped.
        for (size_t k = stack.size(); k-- > 1;) {
            if (stack[k]->GetTagName() == tag) {
                stack.resize(k);
                break;
            }
        }
        i = j + 1;
        return true;
    }

    void Run() {
        while (i < s.size()) {
            char c = s[i];
            if (c == '<') {
                if (s.compare(i, 4, "<!--") == 0) {
                    size_t end = s.find("-->", i + 4);
                    FlushText();
                    i = end == std::string_view::npos ? s.size() : end + 3;
                    continue;
                }
                if (i + 1 < s.size() && s[i + 1] == '/' && EndTag()) continue;
                if (StartTag()) continue;
                text += c;
                ++i;
            } else if (c == '&') {
                if (!DecodeEntity(s, i, text)) {
                    text += c;
                    ++i;
                }
            } else {
                text += c;
                ++i;
            }
        }
        FlushText();
    }
};

}  // namespace

void ParseInnerRML(Element* element, const String& rml) {
    Parser p;
    p.s = rml;
    p.stack.push_back(element);
    p.Run();
}

void EscapeText(String& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

}  // namespace Rml::internal
