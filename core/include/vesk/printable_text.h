#pragma once
// Text from a file (a name, a manifest's value, an excerpt) as a message may
// show it: on a terminal an escape sequence would recolour or move the
// cursor, a NUL cuts a C string short, a line feed breaks the message's own
// lines, and bytes that are no UTF-8 show as nothing or garble a label.
// Every such character is written as a visible escape instead: "\n", "\r",
// "\t", "\x1B" for the other C0 controls and DEL, "\u0085" for the C1
// controls, the line and paragraph separators and the marks that turn the
// direction of what follows; "\xC3" for a byte that starts no well-formed
// UTF-8 sequence. Everything else, backslashes too, stays as it is, so that
// a text already made printable comes out the same.

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

namespace printable_detail {

inline void hex(std::string& out, uint32_t value, int digits) {
    static constexpr char digit[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += digit[(value >> shift) & 0xF];
    }
}

// The code point of a well-formed sequence at text[at] and its length, or 0
// for a byte that starts none (overlong forms, surrogates and values past
// U+10FFFF included).
inline size_t decode(std::string_view text, size_t at, uint32_t& code) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char first = byte(0);
    if (first < 0x80) {
        code = first;
        return 1;
    }
    size_t length = 0;
    uint32_t low = 0;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2, code = first & 0x1F, low = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3, code = first & 0x0F, low = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4, code = first & 0x07, low = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i) & 0x3F);
    }
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Characters that change how the rest of a line reads without being seen.
inline bool invisible_control(uint32_t code) {
    return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

inline std::string printable(std::string_view text, bool keep_lines) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        uint32_t code = 0;
        const size_t length = decode(text, at, code);
        if (length == 0) {
            out += "\\x";
            hex(out, static_cast<unsigned char>(text[at]), 2);
            at += 1;
            continue;
        }
        if ((code == '\n' || code == '\t') && keep_lines) {
            out += static_cast<char>(code);
        } else if (code == '\n' || code == '\t') {
            out += code == '\n' ? "\\n" : "\\t";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code < 0x20 || code == 0x7F) {
            out += "\\x";
            hex(out, code, 2);
        } else if (invisible_control(code)) {
            out += "\\u";
            hex(out, code, 4);
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

} // namespace printable_detail

// Whether the text is UTF-8 throughout (as JSON and the UI's text must be):
// a file's name need not be.
inline bool is_well_formed_utf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        uint32_t code = 0;
        const size_t length = printable_detail::decode(text, at, code);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

// A name or an excerpt quoted in a message: one line, every control
// character and ill-formed byte escaped.
inline std::string printable(std::string_view text) { return printable_detail::printable(text, false); }

// A whole message: its line feeds and tabs are its own layout and stay;
// everything else as printable() writes it.
inline std::string printable_lines(std::string_view text) { return printable_detail::printable(text, true); }

} // namespace vesk
