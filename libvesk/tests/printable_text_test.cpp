#include "vesk/printable_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using vesk::printable;
using vesk::printable_lines;

TEST(PrintableText, EscapesWhatATerminalOrALabelWouldActOn) {
    const struct {
        std::string in, line, lines;
    } table[] = {
        {"u_over.vkm", "u_over.vkm", "u_over.vkm"},
        // The manifest value of the report: a NUL, a line feed, an escape sequence.
        {std::string("a\0b\ncd\x1b[31m", 11), "a\\x00b\\ncd\\x1B[31m", "a\\x00b\ncd\\x1B[31m"},
        {"tab\there\r\n", "tab\\there\\r\\n", "tab\there\\r\n"},
        {"bell\a del\x7F", "bell\\x07 del\\x7F", "bell\\x07 del\\x7F"},
        {"c1 \xC2\x85 \xC2\x9B", "c1 \\u0085 \\u009B", "c1 \\u0085 \\u009B"},
        {"line\xE2\x80\xA8para\xE2\x80\xA9", "line\\u2028para\\u2029", "line\\u2028para\\u2029"},
        {"txt.\xE2\x80\xAEgpj.exe", "txt.\\u202Egpj.exe", "txt.\\u202Egpj.exe"},  // right-to-left override
        {"\xEF\xBB\xBFmod", "\\uFEFFmod", "\\uFEFFmod"},
        // Kept: letters of any script, no-break space, the ellipsis excerpts use, backslashes.
        {"\xC3\xA9 \xC2\xA0 \xE2\x80\xA6 \xF0\x9F\x98\x80 C:\\mods", "\xC3\xA9 \xC2\xA0 \xE2\x80\xA6 \xF0\x9F\x98\x80 C:\\mods",
         "\xC3\xA9 \xC2\xA0 \xE2\x80\xA6 \xF0\x9F\x98\x80 C:\\mods"},
        // Ill-formed: cut short, a lone continuation, overlong, a surrogate, past U+10FFFF, bytes no text has.
        {"cut \xC3", "cut \\xC3", "cut \\xC3"},
        {"cut \xE2\x80", "cut \\xE2\\x80", "cut \\xE2\\x80"},
        {"\x80x", "\\x80x", "\\x80x"},
        {"\xC0\xAF", "\\xC0\\xAF", "\\xC0\\xAF"},
        {"\xE0\x80\xAF", "\\xE0\\x80\\xAF", "\\xE0\\x80\\xAF"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80"},
        {"\xFE\xFF", "\\xFE\\xFF", "\\xFE\\xFF"},
        {"", "", ""},
    };
    for (const auto& c : table) {
        EXPECT_EQ(printable(c.in), c.line) << c.line;
        EXPECT_EQ(printable_lines(c.in), c.lines) << c.lines;
    }
}

// Well-formed UTF-8 as the Unicode standard's table of byte sequences gives
// it, range by range: a reference built apart from the code under test.
size_t well_formed_length(const std::string& s, size_t at) {
    const auto b = [&](size_t i) { return at + i < s.size() ? static_cast<unsigned char>(s[at + i]) : 0u; };
    const auto in = [](unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; };
    const unsigned b0 = b(0);
    if (b0 <= 0x7F) return 1;
    if (in(b0, 0xC2, 0xDF)) return in(b(1), 0x80, 0xBF) ? 2 : 0;
    if (b0 == 0xE0) return in(b(1), 0xA0, 0xBF) && in(b(2), 0x80, 0xBF) ? 3 : 0;
    if (in(b0, 0xE1, 0xEC) || in(b0, 0xEE, 0xEF)) return in(b(1), 0x80, 0xBF) && in(b(2), 0x80, 0xBF) ? 3 : 0;
    if (b0 == 0xED) return in(b(1), 0x80, 0x9F) && in(b(2), 0x80, 0xBF) ? 3 : 0;
    if (b0 == 0xF0) return in(b(1), 0x90, 0xBF) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
    if (in(b0, 0xF1, 0xF3)) return in(b(1), 0x80, 0xBF) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
    if (b0 == 0xF4) return in(b(1), 0x80, 0x8F) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
    return 0;
}

// The escapes read back, naively: "\n", "\r", "\t", "\xHH" give a byte,
// "\uHHHH" the character's UTF-8.
std::string read_back(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        const char kind = s[++i];
        if (kind == 'n' || kind == 'r' || kind == 't') {
            out += kind == 'n' ? '\n' : kind == 'r' ? '\r' : '\t';
        } else if (kind == 'x') {
            out += static_cast<char>(std::stoul(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            const unsigned long code = std::stoul(s.substr(i + 1, 4), nullptr, 16);
            i += 4;
            if (code < 0x800) {
                out += static_cast<char>(0xC0 | (code >> 6));
            } else {
                out += static_cast<char>(0xE0 | (code >> 12));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            }
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// Over random bytes, biased towards UTF-8 lead and continuation bytes: what
// comes out is well-formed, holds no control byte, reads back to what went
// in, and comes out the same when made printable again; and the text is told
// well-formed exactly when the standard's table reads it whole.
TEST(PrintableText, AnyBytesComeOutWellFormedWithoutControlsAndReadBack) {
    std::mt19937 random(7);
    const unsigned char pool[] = {'a', ' ', '\n', '\t', '\r', 0x00, 0x1B, 0x7F, 0x80, 0x85, 0x9F, 0xA0, 0xBF,
                                  0xC0, 0xC2, 0xC3, 0xDF, 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    for (int round = 0; round < 20000; ++round) {
        std::string in;
        const size_t length = random() % 12;
        for (size_t i = 0; i < length; ++i) {
            in += static_cast<char>(random() % 3 == 0 ? random() % 256 : pool[random() % sizeof(pool)]);
        }
        bool whole = true;
        for (size_t at = 0; whole && at < in.size();) {
            const size_t n = well_formed_length(in, at);
            whole = n != 0;
            at += n;
        }
        ASSERT_EQ(vesk::is_well_formed_utf8(in), whole) << in;
        if (in.find('\\') != std::string::npos) {
            continue; // a backslash of its own would read back as an escape
        }
        const std::string out = printable(in);
        for (size_t at = 0; at < out.size();) {
            const size_t n = well_formed_length(out, at);
            ASSERT_NE(n, 0u) << out;
            const auto c = static_cast<unsigned char>(out[at]);
            ASSERT_FALSE(c < 0x20 || c == 0x7F) << out;
            at += n;
        }
        ASSERT_EQ(read_back(out), in) << out;
        ASSERT_EQ(printable(out), out);
        ASSERT_EQ(printable_lines(printable_lines(in)), printable_lines(in));
    }
}

} // namespace
