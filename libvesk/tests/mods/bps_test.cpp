#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk/mods/bps.h"

using vesk::mods::apply_bps_patch;

namespace {

// A BPS writer of its own: numbers, actions and a footer of 12 zero bytes
// (the footer's CRCs are not checked).
struct BpsWriter {
    std::vector<uint8_t> bytes{'B', 'P', 'S', '1'};

    void number(uint64_t v) {
        for (;;) {
            uint8_t x = v & 0x7F;
            v >>= 7;
            if (v == 0) {
                bytes.push_back(0x80 | x);
                return;
            }
            bytes.push_back(x);
            --v;
        }
    }
    void signed_number(int64_t v) { number((uint64_t(v < 0 ? -v : v) << 1) | (v < 0 ? 1 : 0)); }
    BpsWriter& header(uint64_t source, uint64_t target, const std::string& metadata = "") {
        number(source);
        number(target);
        number(metadata.size());
        bytes.insert(bytes.end(), metadata.begin(), metadata.end());
        return *this;
    }
    BpsWriter& source_read(uint64_t length) { number(((length - 1) << 2) | 0); return *this; }
    BpsWriter& target_read(const std::string& data) {
        number(((data.size() - 1) << 2) | 1);
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    BpsWriter& source_copy(uint64_t length, int64_t delta) {
        number(((length - 1) << 2) | 2);
        signed_number(delta);
        return *this;
    }
    BpsWriter& target_copy(uint64_t length, int64_t delta) {
        number(((length - 1) << 2) | 3);
        signed_number(delta);
        return *this;
    }
    std::vector<uint8_t> finish() {
        std::vector<uint8_t> out = bytes;
        out.insert(out.end(), 12, 0xEE);
        return out;
    }
};

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

} // namespace

TEST(BpsPatch, NumberEncodingMatchesTheFormat) {
    // 128 takes two bytes, 0x00 0x80: the second byte's value counts once more.
    BpsWriter w;
    w.bytes.clear();
    w.number(128);
    EXPECT_EQ(w.bytes, (std::vector<uint8_t>{0x00, 0x80}));
    w.bytes.clear();
    w.number(127);
    EXPECT_EQ(w.bytes, (std::vector<uint8_t>{0xFF}));
}

TEST(BpsPatch, ActionsBuildTheTarget) {
    const std::vector<uint8_t> source = bytes_of("ABCDEFGH");
    // "ABC" + "xy" + source[6..7] "GH" + source[0..1] "AB" + 8 copies of the last byte.
    std::vector<uint8_t> patch = BpsWriter()
                                     .header(8, 99, "meta")
                                     .source_read(3)
                                     .target_read("xy")
                                     .source_copy(2, 6)
                                     .source_copy(2, -8)
                                     .target_copy(8, 8)
                                     .finish();
    std::vector<uint8_t> out;
    ASSERT_EQ(apply_bps_patch(source, patch, out), 0);
    EXPECT_EQ(std::string(out.begin(), out.end()), "ABCxyGHAB" + std::string(8, 'B'))
        << "target size 99 is not checked";
}

TEST(BpsPatch, RefusedPatches) {
    const std::vector<uint8_t> source = bytes_of("ABCDEFGH");
    struct Case {
        const char* name;
        std::vector<uint8_t> patch;
        int result;
    };
    // The TargetRead's data byte lands on the first byte of the footer.
    std::vector<uint8_t> into_footer = BpsWriter().header(8, 1).target_read("x").finish();
    into_footer.pop_back();
    BpsWriter huge_number;
    huge_number.header(8, 8);
    huge_number.bytes.insert(huge_number.bytes.end(), 20, 0x7F); // a number that never ends
    std::vector<uint8_t> huge_length = BpsWriter().header(8, 8).source_read(1).target_copy(uint64_t(1) << 60, 0).finish();
    std::vector<uint8_t> huge_target = BpsWriter().header(8, uint64_t(1) << 62).source_read(8).finish();
    const Case cases[] = {
        {"magic only", bytes_of("BPS1"), 1},
        {"wrong magic", bytes_of("BPS2\x88\x88\x80" + std::string(12, '\0')), 1},
        {"short", bytes_of("BP"), 1},
        {"wrong source size", BpsWriter().header(9, 8).source_read(8).finish(), 2},
        {"action into the footer", into_footer, 1},
        {"source read past the source", BpsWriter().header(8, 9).source_read(9).finish(), 1},
        {"source copy before the start", BpsWriter().header(8, 1).source_copy(1, -1).finish(), 1},
        {"target copy of nothing", BpsWriter().header(8, 1).target_copy(1, 0).finish(), 1},
        {"target read inside the patch", BpsWriter().header(8, 1).target_read("abcdefghijklmnop").finish(), 0},
        {"endless number", huge_number.finish(), 1},
        {"huge copy length", huge_length, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out = {1, 2, 3};
        EXPECT_EQ(apply_bps_patch(source, c.patch, out), c.result);
        if (c.result != 0) EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3})) << "nothing handed out";
    }
    // A huge claimed target size reserves nothing of that size and applies.
    std::vector<uint8_t> out;
    EXPECT_EQ(apply_bps_patch(source, huge_target, out), 0);
    EXPECT_EQ(out, source);
    EXPECT_LT(out.capacity(), 1u << 20);
}

TEST(BpsPatch, TargetReadRunningIntoTheFooterIsRefused) {
    const std::vector<uint8_t> source = bytes_of("ABCDEFGH");
    std::vector<uint8_t> patch = BpsWriter().header(8, 4).finish();
    // A TargetRead of 20 bytes where only the 12 footer bytes follow.
    patch.insert(patch.end() - 12, uint8_t(0x80 | ((19 << 2) | 1)));
    std::vector<uint8_t> out;
    EXPECT_EQ(apply_bps_patch(source, patch, out), 1);
}
