// The bounded JSON parse that every reader of a file a user can damage uses:
// it stops at the first byte past a bound instead of building the document
// first.
#include <istream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vesk/config/config.h"

using json = nlohmann::json;
using namespace vesk::config;

namespace {

// `head`, then `filler` without end (or the end), one byte per refill:
// taken() counts the bytes that left the source.
class EndlessBuffer : public std::streambuf {
public:
    EndlessBuffer(std::string head, std::optional<char> filler) : head_(std::move(head)), filler_(filler) {}
    size_t taken() const { return taken_; }

protected:
    int_type underflow() override {
        if (taken_ >= head_.size() && !filler_) {
            return traits_type::eof();
        }
        current_ = taken_ < head_.size() ? head_[taken_] : *filler_;
        ++taken_;
        setg(&current_, &current_, &current_ + 1);
        return traits_type::to_int_type(current_);
    }

private:
    std::string head_;
    std::optional<char> filler_;
    size_t taken_ = 0;
    char current_ = 0;
};

std::string repeat(const std::string& text, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

} // namespace

// Each bound stops the parse at the byte that passes it: no more is taken
// from the stream than that, and `out` keeps what it held.
TEST(BoundedJson, AParseStopsAtTheByteThatPassesABound) {
    using Kind = JsonParseFailure::Kind;
    const size_t n = max_json_nesting;
    struct Case {
        const char* what;
        std::string head;
        std::optional<char> filler; // none: the stream ends after the head
        uint64_t max_bytes;
        bool whole;
        Kind kind; // None: read
        size_t most_taken;
    };
    const Case cases[] = {
        {"arrays nested to the bound", std::string(n, '[') + std::string(n, ']'), {}, 1 << 20, true, Kind::None,
         2 * n + 1},
        {"a number at the deepest level", std::string(n, '[') + "1" + std::string(n, ']'), {}, 1 << 20, true,
         Kind::None, 2 * n + 2},
        {"an array a level past the bound, brackets without end", std::string(n + 1, '['), '[', 1 << 20, true,
         Kind::TooDeep, n + 2},
        {"objects past the bound", repeat(R"({"a":)", n + 1), '{', 1 << 20, true, Kind::TooDeep, 5 * (n + 1) + 1},
        {"a string without end", "\"", 'x', 1000, true, Kind::TooLarge, 1001},
        {"a whole value, then white space past the size", "{}", ' ', 1000, true, Kind::TooLarge, 1001},
        {"a value read alone, then anything", "{}", 'x', 1000, false, Kind::None, 3},
        {"a value read whole, then more", "{} x", {}, 1000, true, Kind::Syntax, 5},
        {"a value exactly the size", "[" + std::string(998, ' ') + "]", {}, 1000, true, Kind::None, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndlessBuffer buffer(c.head, c.filler);
        std::istream in(&buffer);
        json out = "untouched";
        JsonParseFailure failure;
        const bool read = parse_json_bounded(in, out, c.max_bytes, c.whole, &failure);
        EXPECT_EQ(read, c.kind == Kind::None);
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_LE(buffer.taken(), c.most_taken);
        if (read) {
            // What was read is the head's value.
            EXPECT_EQ(out, json::parse(c.head, nullptr, true, false));
        } else {
            EXPECT_EQ(out, "untouched");
        }
    }
}

// The document a bounded parse builds is the one the library's own parser
// builds from the same text, for every kind of value and where each goes: at
// the top, in arrays, as members, a key given twice (the last one holds).
TEST(BoundedJson, TheDocumentBuiltIsTheLibrarysOwn) {
    const std::string texts[] = {
        "null",
        "true",
        "-0",
        "18446744073709551615",
        "-9223372036854775808",
        "1.5e300",
        R"("\u00e9\ud83d\ude00 \"quoted\" \\")",
        "[]",
        "{}",
        R"([1, [2, [3, []], {}], "x", {"a": [null]}])",
        R"({"b": 1, "a": {"c": [true, false], "d": {}}, "": ""})",
        R"({"k": 1, "k": [2], "k": {"last": true}})",
        R"([{"a": 1}, {"a": 2, "b": [{"c": {"d": [[[]]]}}]}])",
        " \t\n{\"spaced\" : [ 1 , 2 ] }\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        json out;
        JsonParseFailure failure;
        ASSERT_TRUE(parse_json_bounded(std::string_view(text), out, &failure)) << failure.message;
        const json reference = json::parse(text);
        EXPECT_EQ(out, reference);
        EXPECT_EQ(out.dump(), reference.dump()) << "kinds of numbers and order alike";
    }
}

// A text the parser refuses tells where, and quotes at most an excerpt of
// the token it refused, however long: the start and the end of it, whole
// characters only.
TEST(BoundedJson, AFailureQuotesAShortExcerptOfWhatItCouldNotRead) {
    const std::string long_run(1 << 20, 'x');
    const std::string accents = [] {
        std::string text;
        for (int i = 0; i < 100000; ++i) text += "\xc3\xa9"; // é
        return text;
    }();
    struct Case {
        const char* what;
        std::string text;
        std::string head; // what the excerpt of the token begins with
        std::string tail; // and ends with
    };
    const Case cases[] = {
        {"a megabyte string cut by a line break", "{\"a\": \"" + long_run + "\n\"}", "\"xxxx", "xxx<U+000A>"},
        {"a megabyte key cut by a tab", "{\"" + long_run + "\t\": 1}", "\"xxxx", "xxx<U+0009>"},
        {"a string of accents cut by a tab", "[\"" + accents + "\t", "\"\xc3\xa9", "\xc3\xa9<U+0009>"},
        {"a megabyte number", "[1" + std::string(1 << 20, '0') + "e]", "1000", "00e]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json out;
        JsonParseFailure failure;
        ASSERT_FALSE(parse_json_bounded(std::string_view(c.text), out, &failure));
        EXPECT_EQ(failure.kind, JsonParseFailure::Kind::Syntax);
        EXPECT_LE(failure.message.size(), max_parse_message_bytes) << failure.message.substr(0, 400);
        EXPECT_NE(failure.message.find("parse error at line "), std::string::npos) << failure.message.substr(0, 400);
        // "...; last read: '<token>'", and for a key "; expected string literal".
        const size_t quoted = failure.message.find("last read: '");
        ASSERT_NE(quoted, std::string::npos) << failure.message.substr(0, 400);
        const size_t end = failure.message.find("'", failure.message.rfind(c.tail));
        ASSERT_NE(end, std::string::npos) << failure.message.substr(0, 400);
        const std::string token = failure.message.substr(quoted + 12, end - quoted - 12);
        EXPECT_LE(token.size(), max_token_excerpt_bytes);
        EXPECT_EQ(token.substr(0, c.head.size()), c.head) << token;
        ASSERT_GE(token.size(), c.tail.size());
        EXPECT_EQ(token.substr(token.size() - c.tail.size()), c.tail) << token;
        EXPECT_NE(token.find(" \u2026 "), std::string::npos) << token;
        // Whole UTF-8 characters: the message reads back as text.
        EXPECT_NO_THROW((void)json(failure.message).dump()) << token;
    }
}
