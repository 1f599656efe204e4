// Microcode identification on synthetic segments hashed into test databases.
#include <gtest/gtest.h>

#include <xxhash.h>

#include "gbi_test_support.h"
#include "hle/ilvo_gbi_matcher.h"

namespace {

using Ilvo::GBI;
using Ilvo::GBIDatabase;
using Ilvo::GBIDatabaseEntry;
using Ilvo::GBIMatcher;
using Ilvo::UcodeType;

constexpr uint32_t Text = 0x1000;
constexpr uint32_t Data = 0x4000;

const GBI F3DRecord{"test F3D", UcodeType::F3D, {0, 0, 0, 0}, false};
const GBI F3DEXRecord{"test F3DEX", UcodeType::F3DEX, {1, 0, 1, 0}, false};
const GBI S2DEXRecord{"test S2DEX", UcodeType::S2DEX, {0, 0, 0, 0}, false};
const GBI F3DEX2Recalc{"test F3DEX2 recalc", UcodeType::F3DEX2, {0, 0, 0, 1}, true};
const GBI F3DEX2Plain{"test F3DEX2", UcodeType::F3DEX2, {0, 1, 0, 0}, false};
const GBI S2DEX2Record{"test S2DEX2", UcodeType::S2DEX2, {0, 0, 0, 0}, false};
const GBI UnsupportedRecord{"test unsupported", UcodeType::Unsupported, {0, 0, 0, 0}, false};

void fillSegment(uint8_t* rdram, uint32_t address, uint32_t size, uint32_t seed) {
    uint32_t x = seed;
    for (uint32_t i = 0; i < size; i++) {
        x = x * 1664525u + 1013904223u;
        rdram[address + i] = static_cast<uint8_t>(x >> 24);
    }
}

uint64_t hashOf(const uint8_t* rdram, uint32_t address, uint32_t size) { return XXH3_64bits(rdram + address, size); }

GBIDatabase view(const std::vector<GBIDatabaseEntry>& entries) {
    return GBIDatabase{entries.data(), static_cast<uint32_t>(entries.size())};
}

struct MatcherBench {
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x8000, 0);
    uint8_t* rdram = memory.data();
    MatcherBench() {
        fillSegment(rdram, Text, 0x2000, 1);
        fillSegment(rdram, Data, 0x1000, 2);
    }
    GBIDatabaseEntry text(uint32_t size, std::array<const GBI*, 3> gbis) {
        return GBIDatabaseEntry{size, hashOf(rdram, Text, size), gbis};
    }
    GBIDatabaseEntry data(uint32_t size, std::array<const GBI*, 3> gbis) {
        return GBIDatabaseEntry{size, hashOf(rdram, Data, size), gbis};
    }
};

TEST(GBIMatcher, TheLongestMatchingTextPrefixWins) {
    MatcherBench b;
    // Listed longest first: the matcher sorts by size itself.
    const std::vector<GBIDatabaseEntry> text = {b.text(0x200, {&F3DEXRecord}), b.text(0x100, {&F3DRecord}),
                                                GBIDatabaseEntry{0x300, 0x1234, {&S2DEXRecord}}};
    const std::vector<GBIDatabaseEntry> data = {b.data(0x80, {&F3DRecord, &F3DEXRecord})};
    GBIMatcher matcher(view(text), view(data));
    Ilvo::GBICommandTable* table = matcher.getGBIForUcode(b.rdram, b.memory.size(), Text, Data);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->ucodeType, static_cast<uint32_t>(UcodeType::F3DEX));
    EXPECT_EQ(matcher.lastRecord, &F3DEXRecord);
    EXPECT_EQ(table->flags.lx, 1);
    EXPECT_EQ(table->flags.rej, 1);
    EXPECT_EQ(table, &matcher.tables[6]);
}

TEST(GBIMatcher, TheLastTextRecordThatTheDataSharesWins) {
    MatcherBench b;
    const std::vector<GBIDatabaseEntry> text = {b.text(0x100, {&F3DRecord, &F3DEXRecord, &S2DEXRecord})};
    const std::vector<GBIDatabaseEntry> data = {b.data(0x100, {&S2DEXRecord, &F3DRecord})};
    GBIMatcher matcher(view(text), view(data));
    Ilvo::GBICommandTable* table = matcher.getGBIForUcode(b.rdram, b.memory.size(), Text, Data);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->ucodeType, static_cast<uint32_t>(UcodeType::S2DEX));
    EXPECT_EQ(matcher.lastRecord, &S2DEXRecord);
}

TEST(GBIMatcher, FlagsFollowTheLastMatchIntoTheSharedTable) {
    MatcherBench b;
    fillSegment(b.rdram, Text + 0x1000, 0x800, 3); // a second microcode's text
    const std::vector<GBIDatabaseEntry> text = {b.text(0x100, {&F3DEX2Recalc}),
                                                GBIDatabaseEntry{0x100, hashOf(b.rdram, Text + 0x1000, 0x100),
                                                                 {&F3DEX2Plain}}};
    const std::vector<GBIDatabaseEntry> data = {b.data(0x100, {&F3DEX2Recalc, &F3DEX2Plain})};
    GBIMatcher matcher(view(text), view(data));
    Ilvo::GBICommandTable* first = matcher.getGBIForUcode(b.rdram, b.memory.size(), Text, Data);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->flags.specialRecalc, 1);
    EXPECT_TRUE(first->pointLighting);
    Ilvo::GBICommandTable* second = matcher.getGBIForUcode(b.rdram, b.memory.size(), Text + 0x1000, Data);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->flags.specialRecalc, 0);
    EXPECT_EQ(second->flags.noN, 1);
    EXPECT_FALSE(second->pointLighting);
}

TEST(GBIMatcher, AnUnknownMicrocodeGivesNullAndOneMessage) {
    MatcherBench b;
    const std::vector<GBIDatabaseEntry> text = {GBIDatabaseEntry{0x100, 1, {&F3DRecord}}};
    const std::vector<GBIDatabaseEntry> data = {b.data(0x100, {&F3DRecord})};
    GBIMatcher matcher(view(text), view(data));
    testing::internal::CaptureStderr();
    EXPECT_EQ(matcher.getGBIForUcode(b.rdram, b.memory.size(), Text, Data), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n");
    EXPECT_EQ(matcher.lastRecord, nullptr);
}

TEST(GBIMatcher, RecordsTheSegmentsDoNotShareGiveNull) {
    MatcherBench b;
    const std::vector<GBIDatabaseEntry> text = {b.text(0x100, {&F3DRecord})};
    const std::vector<GBIDatabaseEntry> data = {b.data(0x100, {&F3DEXRecord})};
    GBIMatcher matcher(view(text), view(data));
    testing::internal::CaptureStderr();
    EXPECT_EQ(matcher.getGBIForUcode(b.rdram, b.memory.size(), Text, Data), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to find a GBI that is shared between the text and data segment. Is the GBI database "
              "configured incorrectly?\n");
}

TEST(GBIMatcher, APrefixBeyondConsoleMemoryMatchesNothing) {
    MatcherBench b;
    const std::vector<GBIDatabaseEntry> text = {b.text(0x100, {&F3DRecord})};
    const std::vector<GBIDatabaseEntry> data = {b.data(0x100, {&F3DRecord})};
    GBIMatcher matcher(view(text), view(data));
    testing::internal::CaptureStderr();
    EXPECT_EQ(matcher.getGBIForUcode(b.rdram, b.memory.size(), 0x7F80, Data), nullptr);
    testing::internal::GetCapturedStderr();
}

// The data segment's bytes in console order: byte i at host (address + i) ^ 3.
void putConsoleText(uint8_t* rdram, uint32_t address, const char* text) {
    for (uint32_t i = 0; text[i] != 0; i++) {
        rdram[(address + i) ^ 3] = static_cast<uint8_t>(text[i]);
    }
}

TEST(GBIMatcher, TheNameDiagnosticReadsTheDataSegmentInConsoleOrder) {
    MatcherBench b;
    std::fill(b.memory.begin() + Data, b.memory.begin() + Data + 0x800, 0);
    putConsoleText(b.rdram, Data + 0x1F0, "RSP SW Version: 2.0H F3DEX 2.08\n");
    const uint32_t textWord = 0x1200;
    std::memcpy(b.rdram + Data + 0x410, &textWord, 4);
    const uint16_t textHalf = 0x0187, dataHalf = 0x03F0;
    std::memcpy(b.rdram + ((Data + 0x414) ^ 2), &textHalf, 2);
    std::memcpy(b.rdram + ((Data + 0x380) ^ 2), &dataHalf, 2);
    testing::internal::CaptureStderr();
    GBIMatcher::detectUcodeName(b.rdram, b.memory.size(), Data);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Detected name in data: RSP SW Version: 2.0H F3DEX 2.08\n"
                                                      "Detected text size is 0x1388\n"
                                                      "Estimated data size is 0x3F0\n");
}

TEST(GBIMatcher, AnS2DEXNameReportsItsTextSize) {
    MatcherBench b;
    std::fill(b.memory.begin() + Data, b.memory.begin() + Data + 0x800, 0);
    putConsoleText(b.rdram, Data + 0x10, "RSP Gfx ucode S2DEX  fifo 2.05");
    const uint32_t textWord = 0x1800;
    std::memcpy(b.rdram + Data + 0x31C, &textWord, 4);
    const uint16_t textHalf = 0x00BF;
    std::memcpy(b.rdram + ((Data + 0x320) ^ 2), &textHalf, 2);
    testing::internal::CaptureStderr();
    GBIMatcher::detectUcodeName(b.rdram, b.memory.size(), Data);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Detected name in data: RSP Gfx ucode S2DEX  fifo 2.05\n"
                                                      "Detected text size is 0x18C0\n");
}

TEST(GBIMatcher, AShortNameEndsTheDiagnostic) {
    MatcherBench b;
    std::fill(b.memory.begin() + Data, b.memory.begin() + Data + 0x800, 0);
    putConsoleText(b.rdram, Data, "RSP");
    testing::internal::CaptureStderr();
    GBIMatcher::detectUcodeName(b.rdram, b.memory.size(), Data);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Detected name in data: RSP\n");
}

TEST(GBIMatcher, APlaceholderEntryPrintsTheHashItWouldNeed) {
    MatcherBench b;
    const std::vector<GBIDatabaseEntry> text = {GBIDatabaseEntry{0x40, Ilvo::GBIPlaceholderHash, {&F3DRecord}},
                                                b.text(0x80, {&F3DRecord})};
    const std::vector<GBIDatabaseEntry> data = {b.data(0x80, {&F3DRecord})};
    GBIMatcher matcher(view(text), view(data));
    char expected[64];
    std::snprintf(expected, sizeof(expected), "HASH: 0x%016llXULL SIZE: 0x40\n",
                  static_cast<unsigned long long>(hashOf(b.rdram, Text, 0x40)));
    testing::internal::CaptureStdout();
    EXPECT_NE(matcher.getGBIForUcode(b.rdram, b.memory.size(), Text, Data), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

TEST(GBIMatcher, TheBuiltInDatabasesNameKnownRecords) {
    EXPECT_EQ(Ilvo::gbiRecordCount(), 110u);
    const GBIDatabase text = Ilvo::builtinTextDatabase();
    const GBIDatabase data = Ilvo::builtinDataDatabase();
    ASSERT_EQ(text.count, 4u);
    ASSERT_EQ(data.count, 3u);
    const GBI* f3dex2 = Ilvo::findGBIRecord("F3DEX2.fifo 2.08");
    ASSERT_NE(f3dex2, nullptr);
    EXPECT_EQ(f3dex2->ucodeType, UcodeType::F3DEX2);
    EXPECT_EQ(text.entries[1].size, 0x1390u);
    EXPECT_EQ(text.entries[1].hash, 0xCF55FAE288BFE48Dull);
    EXPECT_EQ(text.entries[1].gbis[0], f3dex2);
    EXPECT_EQ(data.entries[1].gbis[0], f3dex2);
    const GBI* poslight = Ilvo::findGBIRecord("F3DEX2.fifo 2.08 (POSLIGHT)");
    ASSERT_NE(poslight, nullptr);
    EXPECT_TRUE(poslight->pointLighting);
    const GBI* recalc = Ilvo::findGBIRecord("F3DEX2.NoN.fifo 2.08H");
    ASSERT_NE(recalc, nullptr);
    EXPECT_EQ(recalc->flags.noN, 1);
    EXPECT_EQ(recalc->flags.specialRecalc, 1);
    EXPECT_EQ(Ilvo::findGBIRecord("ZSortp 0.33")->ucodeType, UcodeType::Unsupported);
    EXPECT_EQ(Ilvo::findGBIRecord("no such microcode"), nullptr);
}

// The processor looks a microcode up only when its masked addresses change.
TEST(GBIMatcher, TheProcessorDoesNotLookTheSameMicrocodeUpTwice) {
    ilvo_test::GBIBench bench;
    fillSegment(bench.rdram, Text, 0x200, 1);
    fillSegment(bench.rdram, Data, 0x200, 2);
    const std::vector<GBIDatabaseEntry> text = {
        GBIDatabaseEntry{0x100, hashOf(bench.rdram, Text, 0x100), {&F3DEX2Plain}}};
    const std::vector<GBIDatabaseEntry> data = {
        GBIDatabaseEntry{0x100, hashOf(bench.rdram, Data, 0x100), {&F3DEX2Plain}}};
    ilvo_test::GBIBench b(std::make_unique<Ilvo::DisplayListProcessor>(view(text), view(data)));
    std::memcpy(b.rdram, bench.rdram, ilvo_test::GBIBench::MemorySize);

    b.processor->loadUCodeGBI(Text, Data, true);
    EXPECT_EQ(b.processor->matcher.lookupCount, 1u);
    ASSERT_NE(b.processor->currentTable, nullptr);
    EXPECT_EQ(b.processor->currentTable->ucodeType, static_cast<uint32_t>(UcodeType::F3DEX2));
    // The RSP took the table's settings; the reset hook ran.
    EXPECT_EQ(b.state->rsp.noN, 1);
    EXPECT_EQ(b.state->rsp.mtxPushBit, 0x1u);
    EXPECT_EQ(b.state->rsp.cullBothMask, 0x600u);
    EXPECT_EQ(b.calls("RSP.setClipRatios"), std::vector<std::string>{"RSP.setClipRatios(2)"});

    b.processor->loadUCodeGBI(Text | 7, Data | 3, true);
    EXPECT_EQ(b.processor->matcher.lookupCount, 1u);
    b.processor->loadUCodeGBI(Text + 8, Data, true);
    EXPECT_EQ(b.processor->matcher.lookupCount, 2u);
    EXPECT_EQ(b.processor->currentTable, nullptr);
    // A failed lookup is not repeated either.
    testing::internal::CaptureStderr();
    b.processor->loadUCodeGBI(Text + 8, Data, false);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(b.processor->matcher.lookupCount, 2u);
}

TEST(GBIMatcher, AnUnsupportedMicrocodeSkipsItsListsWithOneMessage) {
    ilvo_test::GBIBench probe;
    fillSegment(probe.rdram, Text, 0x200, 1);
    fillSegment(probe.rdram, Data, 0x200, 2);
    const std::vector<GBIDatabaseEntry> text = {
        GBIDatabaseEntry{0x100, hashOf(probe.rdram, Text, 0x100), {&UnsupportedRecord}}};
    const std::vector<GBIDatabaseEntry> data = {
        GBIDatabaseEntry{0x100, hashOf(probe.rdram, Data, 0x100), {&UnsupportedRecord}}};
    ilvo_test::GBIBench b(std::make_unique<Ilvo::DisplayListProcessor>(view(text), view(data)));
    std::memcpy(b.rdram, probe.rdram, ilvo_test::GBIBench::MemorySize);
    b.processor->loadUCodeGBI(Text, Data, true);
    ASSERT_NE(b.processor->currentTable, nullptr);
    EXPECT_EQ(b.processor->currentTable->ucodeType, 0u);
    b.log.calls.clear();

    b.list(0x6000, {{0xFF100000, 0x1000}, {0xE9000000, 0}}); // colour image, full sync
    testing::internal::CaptureStderr();
    b.run(0x6000);
    b.run(0x6000);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages, "Display list at 0x00006000 skipped: no supported microcode is selected: test unsupported.\n");
    EXPECT_TRUE(b.calls().empty());
    EXPECT_EQ(b.state->displayListCount, 2u);
}

TEST(GBIMatcher, ALoadInsideAListRunsTheContinueHookAfterSubmitting) {
    ilvo_test::GBIBench probe;
    fillSegment(probe.rdram, Text, 0x200, 1);
    fillSegment(probe.rdram, Data, 0x200, 2);
    fillSegment(probe.rdram, Text + 0x400, 0x200, 5);
    const std::vector<GBIDatabaseEntry> text = {
        GBIDatabaseEntry{0x100, hashOf(probe.rdram, Text, 0x100), {&F3DEX2Plain}},
        GBIDatabaseEntry{0x100, hashOf(probe.rdram, Text + 0x400, 0x100), {&S2DEX2Record}}};
    const std::vector<GBIDatabaseEntry> data = {
        GBIDatabaseEntry{0x100, hashOf(probe.rdram, Data, 0x100), {&F3DEX2Plain, &S2DEX2Record}}};
    ilvo_test::GBIBench b(std::make_unique<Ilvo::DisplayListProcessor>(view(text), view(data)));
    std::memcpy(b.rdram, probe.rdram, ilvo_test::GBIBench::MemorySize);
    b.processor->loadUCodeGBI(Text, Data, true);
    b.state->rsp.objTextureStatus[0] = 7;
    b.log.calls.clear();

    // rdpHalf1 carries the data address; 0xDD loads the 2D microcode, whose
    // 0x0B is the object render mode.
    b.list(0x6000, {{0xE1000000, Data}, {0xDD000000, Text + 0x400}, {0x0B000000, 0x8}, {0xDF000000, 0}});
    b.run(0x6000);
    EXPECT_EQ(b.processor->currentTable->ucodeType, static_cast<uint32_t>(UcodeType::S2DEX2));
    EXPECT_EQ(b.calls(), (std::vector<std::string>{"State.submitDrawCall()", "RSP.setGBI(10)",
                                                   "RSP.setObjRenderMode(8)"}));
    EXPECT_EQ(b.state->rsp.objRenderMode, 8u);
    EXPECT_EQ(b.state->rsp.objTextureStatus[0], 0u); // the S2DEX2 continue hook ran
}

} // namespace

namespace {

TEST(GBIMatcher, ALoadOfAnUnknownMicrocodeInsideAListEndsIt) {
    ilvo_test::GBIBench probe;
    fillSegment(probe.rdram, Text, 0x200, 1);
    fillSegment(probe.rdram, Data, 0x200, 2);
    const std::vector<GBIDatabaseEntry> text = {
        GBIDatabaseEntry{0x100, hashOf(probe.rdram, Text, 0x100), {&F3DEX2Plain}}};
    const std::vector<GBIDatabaseEntry> data = {
        GBIDatabaseEntry{0x100, hashOf(probe.rdram, Data, 0x100), {&F3DEX2Plain}}};
    ilvo_test::GBIBench b(std::make_unique<Ilvo::DisplayListProcessor>(view(text), view(data)));
    std::memcpy(b.rdram, probe.rdram, ilvo_test::GBIBench::MemorySize);
    b.processor->loadUCodeGBI(Text, Data, true);
    b.list(0x6000, {{0xDE000000, 0x6100}, {0xD9000000, 1}, {0xDF000000, 0}});
    b.list(0x6100, {{0xE1000000, Data}, {0xDD000000, Text + 0x800}, {0xD9000000, 2}, {0xDF000000, 0}});
    b.log.calls.clear();
    testing::internal::CaptureStderr();
    b.run(0x6000);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("Unable to find a matching GBI"), std::string::npos);
    EXPECT_NE(messages.find("Display list at 0x00006000: the microcode it loaded is not interpreted"),
              std::string::npos);
    EXPECT_EQ(b.calls("RSP.modifyGeometryMode"), std::vector<std::string>{});
    EXPECT_TRUE(b.state->returnStack.empty());
    EXPECT_EQ(b.processor->currentTable, nullptr);
}

} // namespace
