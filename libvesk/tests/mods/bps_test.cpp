#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bps_writer.h"
#include "vesk/mods/bps.h"

using vesk::mods::apply_bps_patch;

using vesk::test::BpsWriter;
using vesk::test::naive_crc32;

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::string hex32(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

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

TEST(BpsPatch, NaiveCrcMatchesTheStandardCheckValue) {
    EXPECT_EQ(naive_crc32(bytes_of("123456789")), 0xCBF43926u);
}

TEST(BpsPatch, ActionsBuildTheTarget) {
    const std::vector<uint8_t> source = bytes_of("ABCDEFGH");
    // "ABC" + "xy" + source[6..7] "GH" + source[0..1] "AB" + 8 copies of the last byte.
    const std::vector<uint8_t> target = bytes_of("ABCxyGHAB" + std::string(8, 'B'));
    std::vector<uint8_t> patch = BpsWriter()
                                     .header(8, 17, "meta")
                                     .source_read(3)
                                     .target_read("xy")
                                     .source_copy(2, 6)
                                     .source_copy(2, -8)
                                     .target_copy(8, 8)
                                     .finish(source, target);
    std::vector<uint8_t> out;
    std::string reason = "untouched";
    ASSERT_EQ(apply_bps_patch(source, patch, out, reason), 0) << reason;
    EXPECT_EQ(out, target);
    EXPECT_EQ(reason, "untouched");
}

TEST(BpsPatch, RefusedPatchesSayWhichCheckFailed) {
    const std::vector<uint8_t> source = bytes_of("ABCDEFGH");
    const std::vector<uint8_t> nothing;
    struct Case {
        const char* name;
        std::vector<uint8_t> patch;
        int result;
        std::string reason;
    };
    // The TargetRead's data byte lands on the first byte of the footer.
    std::vector<uint8_t> into_footer = BpsWriter().header(8, 1).target_read("x").finish(source, bytes_of("x"));
    into_footer.pop_back();
    vesk::test::seal_bps(into_footer, naive_crc32(source), 0);
    BpsWriter huge_number;
    huge_number.header(8, 8);
    huge_number.bytes.insert(huge_number.bytes.end(), 20, 0x7F); // a number that never ends
    const std::vector<uint8_t> good = BpsWriter().header(8, 8).source_read(8).finish(source, source);
    std::vector<uint8_t> damaged = good;
    damaged[damaged.size() - 13] ^= 0x04; // the action, after the checksum was taken
    const uint64_t gib64 = uint64_t(64) << 30;
    const Case cases[] = {
        {"magic only", bytes_of("BPS1"), 1, "the patch ends inside its header"},
        {"wrong magic", bytes_of("BPS2\x88\x88\x80" + std::string(12, '\0')), 1, "not a BPS patch"},
        {"short", bytes_of("BP"), 1, "not a BPS patch"},
        {"wrong source size", BpsWriter().header(9, 8).source_read(8).finish(source, source), 2,
         "the patch is for a ROM of 9 bytes; this ROM has 8"},
        {"damaged patch", damaged, 3,
         "the patch file is damaged: its checksum is " + hex32(naive_crc32(damaged, damaged.size() - 4)) +
             ", not the " + hex32(naive_crc32(good, good.size() - 4)) + " it records"},
        // CRC-32 of "ABCDEFGH" is 0x68DCB61C (zlib's answer, worked out apart from this code).
        {"another source", BpsWriter().header(8, 8).source_read(8).finish_with(0x12345678, 0x68DCB61C), 4,
         "the patch is for another ROM: this ROM's checksum is 68DCB61C, the patch's source has 12345678"},
        {"wrong target checksum", BpsWriter().header(8, 8).source_read(8).finish_with(0x68DCB61C, 0xDEADBEEF), 6,
         "the patched ROM's checksum is 68DCB61C, not the DEADBEEF the patch records"},
        {"64 GiB claimed, 1 byte made", BpsWriter().header(8, gib64).target_read("x").finish(source, bytes_of("x")), 5,
         "the patch claims a patched ROM of 68719476736 bytes, more than it can make"},
        {"fewer bytes than claimed", BpsWriter().header(8, 100).source_read(8).finish(source, source), 5,
         "the patch made 8 bytes; its patched ROM should have 100"},
        {"more bytes than claimed", BpsWriter().header(8, 4).source_read(8).finish(source, source), 5,
         "the patch makes more than the 4 bytes its patched ROM should have"},
        {"action into the footer", into_footer, 1, "the patch is damaged: its last action runs into its checksums"},
        {"source read past the source", BpsWriter().header(8, 9).source_read(9).finish(source, nothing), 1,
         "the patch is damaged: a read passes the ROM's end"},
        {"source copy before the start", BpsWriter().header(8, 1).source_copy(1, -1).finish(source, nothing), 1,
         "the patch is damaged: a copy starts outside the ROM"},
        {"target copy of nothing", BpsWriter().header(8, 1).target_copy(1, 0).finish(source, nothing), 1,
         "the patch is damaged: a copy starts outside what it has made"},
        {"endless number", huge_number.finish(source, nothing), 1, "the patch is damaged: an action runs past its end"},
        {"huge copy length", BpsWriter().header(8, 8).source_read(1).target_copy(uint64_t(1) << 60, 0).finish(source, source),
         5, "the patch makes more than the 8 bytes its patched ROM should have"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out = {1, 2, 3};
        std::string reason;
        EXPECT_EQ(apply_bps_patch(source, c.patch, out, reason), c.result);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3})) << "nothing handed out";
        EXPECT_LT(out.capacity(), 1u << 20);
    }
}

TEST(BpsPatch, ATargetReadOfTheWholeTargetApplies) {
    const std::vector<uint8_t> source = bytes_of("ABCDEFGH");
    const std::vector<uint8_t> target = bytes_of("abcdefghijklmnop");
    std::vector<uint8_t> out;
    EXPECT_EQ(apply_bps_patch(source, BpsWriter().header(8, 16).target_read("abcdefghijklmnop").finish(source, target),
                              out),
              0);
    EXPECT_EQ(out, target);
}

TEST(BpsPatch, TargetReadRunningIntoTheFooterIsRefused) {
    const std::vector<uint8_t> source = bytes_of("ABCDEFGH");
    std::vector<uint8_t> patch = BpsWriter().header(8, 20).finish(source, {});
    // A TargetRead of 20 bytes where only the 12 footer bytes follow.
    patch.insert(patch.end() - 12, uint8_t(0x80 | ((19 << 2) | 1)));
    vesk::test::seal_bps(patch, naive_crc32(source), 0);
    std::vector<uint8_t> out;
    std::string reason;
    EXPECT_EQ(apply_bps_patch(source, patch, out, reason), 1);
    EXPECT_EQ(reason, "the patch is damaged: a read passes the patch's end");
}
