// The display-list walk: ends, calls, branches, extended dispatch, raw RDP
// ranges with cut commands, and the bounds a list cannot leave.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "gbi_test_support.h"
#include "hle/ilvo_gbi_functions.h"
#include "vesk/runtime.h"

namespace {

using ilvo_test::GBIBench;
using Ilvo::UcodeType;
using Strings = std::vector<std::string>;

// F3DEX2: 0xD9 geometry mode marks where the walk went; 0xDE call (w0 bit 16:
// branch); 0xDF end.
constexpr uint32_t Mark = 0xD9000000;
constexpr uint32_t Call = 0xDE000000;
constexpr uint32_t Branch = 0xDE010000;
constexpr uint32_t End = 0xDF000000;

std::string mark(uint32_t n) { return "RSP.modifyGeometryMode(0," + std::to_string(n) + ")"; }

TEST(DisplayListProcessor, AnEndOnAnEmptyStackEndsTheList) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.list(0x100, {{End, 0}, {Mark, 1}});
    b.run(0x100);
    EXPECT_EQ(b.processor->commandCount, 1u);
    EXPECT_TRUE(b.calls().empty());
    EXPECT_EQ(b.state->displayListAddress, 0x100u);
    EXPECT_EQ(b.state->displayListCount, 1u);
}

TEST(DisplayListProcessor, NestedCallsReturnBehindTheirCall) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.list(0x100, {{Mark, 1}, {Call, 0x200}, {Mark, 5}, {End, 0}});
    b.list(0x200, {{Mark, 2}, {Call, 0x300}, {Mark, 4}, {End, 0}});
    b.list(0x300, {{Mark, 3}, {End, 0}});
    b.run(0x100);
    EXPECT_EQ(b.calls(), (Strings{mark(1), mark(2), mark(3), mark(4), mark(5)}));
    EXPECT_TRUE(b.state->returnStack.empty());
}

TEST(DisplayListProcessor, ABranchThatEndsEndsTheWholeList) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.list(0x100, {{Mark, 1}, {Branch, 0x200}, {Mark, 9}, {End, 0}});
    b.list(0x200, {{Mark, 2}, {End, 0}});
    b.run(0x100);
    EXPECT_EQ(b.calls(), (Strings{mark(1), mark(2)}));
}

TEST(DisplayListProcessor, CallAddressesGoThroughTheSegmentTable) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.state->rsp.segments[6] = 0x2000;
    b.list(0x100, {{Call, 0x06000404}, {Mark, 2}, {End, 0}}); // low bits masked to 8 bytes
    b.list(0x2400, {{Mark, 1}, {End, 0}});
    b.run(0x100);
    EXPECT_EQ(b.calls(), (Strings{mark(1), mark(2)}));
}

TEST(DisplayListProcessor, AnEnabledExtendedOpcodeBeatsTheTable) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    // Extended command 0x2F (near clipping) under the geometry-mode opcode.
    b.list(0x100, {{0xD900002F, 1}, {End, 0}});
    b.processor->extendedOpcode = 0xD9;
    b.run(0x100);
    EXPECT_EQ(b.calls(), (Strings{"RSP.setNoN(0)"}));
    b.log.calls.clear();
    b.processor->extendedOpcode = 0;
    b.run(0x100);
    EXPECT_EQ(b.calls(), (Strings{"RSP.modifyGeometryMode(47,1)"}));
}

TEST(DisplayListProcessor, ANullListRunsNothingButIsCounted) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.processor->processDisplayLists(0x1234, nullptr);
    EXPECT_EQ(b.processor->commandCount, 0u);
    EXPECT_EQ(b.state->displayListAddress, 0x1234u);
    EXPECT_EQ(b.state->displayListCount, 1u);
}

TEST(DisplayListProcessor, WithoutATableAListIsSkippedWithOneMessage) {
    GBIBench b;
    b.list(0x100, {{Mark, 1}, {End, 0}});
    testing::internal::CaptureStderr();
    b.run(0x100);
    b.run(0x100);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Display list at 0x00000100 skipped: no supported microcode is selected.\n");
    EXPECT_EQ(b.processor->commandCount, 0u);
    EXPECT_EQ(b.state->displayListCount, 2u);
}

TEST(DisplayListProcessor, AListWithoutAnEndStopsAtTheEndOfConsoleMemory) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.put(0x100, Call, 0x200); // leaves a return address behind
    testing::internal::CaptureStderr();
    b.run(0x100); // zeroes are RDP no-operations all the way up
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Display list at 0x00000100: a command lies outside console memory; the rest of the list is skipped.\n");
    EXPECT_EQ(b.processor->commandCount, 1 + (GBIBench::MemorySize - 0x200) / 8);
    EXPECT_TRUE(b.state->returnStack.empty());
}

TEST(DisplayListProcessor, ACallOutsideConsoleMemoryEndsTheList) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.list(0x100, {{Mark, 1}, {Call, 0xFF0000}, {Mark, 2}, {End, 0}});
    testing::internal::CaptureStderr();
    b.run(0x100);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("outside console memory"), std::string::npos);
    EXPECT_EQ(b.calls(), (Strings{mark(1)}));
    EXPECT_TRUE(b.state->returnStack.empty());
}

TEST(DisplayListProcessor, AListThatCallsItselfStopsAtTheDepthBound) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.list(0x100, {{Mark, 1}, {Call, 0x100}});
    testing::internal::CaptureStderr();
    b.run(0x100);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages, "Display list at 0x00000100: calls nest deeper than 1024 levels; the rest of the list is "
                        "skipped.\n");
    EXPECT_EQ(b.calls().size(), 1025u);
    EXPECT_TRUE(b.state->returnStack.empty());
    // The next list starts clean.
    b.log.calls.clear();
    b.list(0x400, {{Mark, 7}, {End, 0}});
    b.run(0x400);
    EXPECT_EQ(b.calls(), (Strings{mark(7)}));
}

// Runs the list on a thread of its own; a walk that never ends fails the test
// and ends the process, whose memory the walk would go on reading.
void runBounded(GBIBench& b, uint32_t address) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread walker([&] {
        b.run(address);
        done.set_value();
    });
    if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the list at " << address << " did not end within a minute";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    walker.join();
}

TEST(DisplayListProcessor, ABranchToItselfStopsAtTheFramesCommandBound) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.state->callLog = nullptr;
    b.list(0x100, {{Mark, 1}, {Branch, 0x108}});
    testing::internal::CaptureStderr();
    runBounded(b, 0x100);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Display list at 0x00000100: more than 1048576 commands in one frame (the list branches back into "
              "itself or has no end); the rest of the list is skipped.\n");
    EXPECT_EQ(b.processor->commandCount, 1048576u);
    EXPECT_TRUE(b.state->returnStack.empty());
    // The bound is per list: the next one runs whole.
    b.state->callLog = &b.log;
    b.list(0x400, {{Mark, 7}, {End, 0}});
    b.run(0x400);
    EXPECT_EQ(b.calls(), (Strings{mark(7)}));
}

TEST(DisplayListProcessor, AListWithoutAnEndStopsAtTheMemorySizeTheBootLeft) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    // The boot's memory-size word: the console's memory ends at 0x8000 here,
    // below the end of what the host maps.
    b.put(0x318, 0x8000, 0);
    b.put(0x7000, Call, 0x7100); // leaves a return address behind
    testing::internal::CaptureStderr();
    b.run(0x7000); // zeroes are no-operations up to the end
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Display list at 0x00007000: it runs on past the end of console memory at 0x00008000 without an "
              "end; the rest of the list is skipped.\n");
    EXPECT_EQ(b.processor->commandCount, 1u + (0x8000u - 0x7100u) / 8);
    EXPECT_TRUE(b.state->returnStack.empty());
}

TEST(DisplayListProcessor, ABranchBeyondTheMemorySizeStillRuns) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.put(0x318, 0x8000, 0);
    b.list(0x100, {{Mark, 1}, {Call, 0x9000}, {Mark, 3}, {End, 0}});
    b.list(0x9000, {{Mark, 2}, {End, 0}});
    b.run(0x100);
    EXPECT_EQ(b.calls(), (Strings{mark(1), mark(2), mark(3)}));
}

TEST(DisplayListProcessor, AnEndlessListAnswersTheProgramsExitRequest) {
    GBIBench b;
    b.use(UcodeType::F3DEX2);
    b.state->callLog = nullptr;
    b.list(0x100, {{Branch, 0x100}});
    struct ExitRequest {
        ExitRequest() { vesk::exit_requested.store(true); }
        ~ExitRequest() { vesk::exit_requested.store(false); }
    } request;
    runBounded(b, 0x100);
    EXPECT_EQ(b.processor->commandCount, 4096u);
    EXPECT_TRUE(b.state->returnStack.empty());
}

TEST(DisplayListProcessor, ATriangleCutOverThreeRangesRunsOnceWhenComplete) {
    GBIBench b;
    // Shaded textured triangle with depth: 22 words, 176 bytes.
    b.put(0x1000, 0x0F000000 | 0x123, 0x456);
    for (uint32_t i = 1; i < 22; i++) {
        b.put(0x1000 + i * 8, i, i);
    }
    b.put(0x1000 + 176, 0x37000000, 0xFFFF0001); // fill colour after it
    Ilvo::RDP& rdp = b.state->rdp;

    b.processor->processRDPLists(0x1000, b.at(0x1000), b.at(0x1008));
    EXPECT_EQ(rdp.carryOffset, 8u);
    EXPECT_EQ(rdp.carryRemaining, 168u);
    b.processor->processRDPLists(0x1008, b.at(0x1008), b.at(0x1010));
    EXPECT_EQ(rdp.carryOffset, 16u);
    EXPECT_EQ(rdp.carryRemaining, 160u);
    EXPECT_TRUE(b.calls().empty());
    b.processor->processRDPLists(0x1010, b.at(0x1010), b.at(0x10B0 + 8));
    EXPECT_EQ(rdp.carryRemaining, 0u);
    EXPECT_EQ(rdp.carryOffset, 0u);
    EXPECT_EQ(b.calls(), (Strings{"RDP.drawRawTriangle(0xF000123,1110)", "RDP.setFillColor(0xFFFF0001)"}));
    EXPECT_EQ(b.state->displayListCount, 3u);
}

TEST(DisplayListProcessor, RawRangesUseSixBitOpcodes) {
    GBIBench b;
    b.processor->extendedOpcode = 0x64;
    // 0x64 is texture rectangle 0x24 in a raw range: two words.
    b.list(0x1000, {{0x64000000 | (40 << 12) | 20, (2u << 24) | (8 << 12) | 4}, {0x00200040, 0x04000400},
                    {0xE9000000, 0}});
    b.processor->processRDPLists(0x1000, b.at(0x1000), b.at(0x1018));
    EXPECT_EQ(b.calls(), (Strings{"RDP.texRect(8,4,40,20,2,32,64,1024,1024,0)", "State.flush()",
                                  "State.raiseDPInterrupt()"}));
}

TEST(DisplayListProcessor, ARangeWithoutAnEndRunsNothing) {
    GBIBench b;
    b.put(0x1000, 0x37000000, 1);
    b.processor->processRDPLists(0x1000, b.at(0x1000), nullptr);
    EXPECT_TRUE(b.calls().empty());
    EXPECT_EQ(b.processor->rdpListCount, 0u);
    EXPECT_EQ(b.state->displayListCount, 1u);
    b.processor->processRDPLists(0x1000, b.at(0x1000), b.at(0x1000));
    EXPECT_TRUE(b.calls().empty());
}

TEST(DisplayListProcessor, ARangeIsCutAtTheEndOfConsoleMemory) {
    GBIBench b;
    b.put(GBIBench::MemorySize - 8, 0x37000000, 5);
    b.processor->processRDPLists(GBIBench::MemorySize - 8, b.at(GBIBench::MemorySize - 8),
                                 b.at(GBIBench::MemorySize + 0x100));
    EXPECT_EQ(b.calls(), (Strings{"RDP.setFillColor(5)"}));
}

TEST(DisplayListProcessor, RawCommandLengthsFollowTheTriangleBits) {
    const uint32_t expected[8] = {4, 6, 12, 14, 12, 14, 20, 22};
    for (uint32_t op = 0; op < 8; op++) {
        EXPECT_EQ(Ilvo::GBICommandTable::rdpCommandLength(0x08 + op), expected[op]);
    }
    EXPECT_EQ(Ilvo::GBICommandTable::rdpCommandLength(0x24), 2u);
    EXPECT_EQ(Ilvo::GBICommandTable::rdpCommandLength(0x25), 2u);
    EXPECT_EQ(Ilvo::GBICommandTable::rdpCommandLength(0x36), 1u);
    EXPECT_EQ(Ilvo::GBICommandTable::rdpCommandLength(0x07), 1u);
}

} // namespace
