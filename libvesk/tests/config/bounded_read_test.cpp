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
