#include <random>

#include "vesk/game_heap.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

using namespace vesk;

class GameHeapTest : public vesk::test::GameTest {
protected:
    uint32_t valloc(uint32_t size) {
        set_args({size});
        vesk_alloc(rdram, &ctx);
        return result_u32();
    }
    void vfree(uint32_t vram) {
        set_args({vram});
        vesk_free(rdram, &ctx);
    }
};

TEST_F(GameHeapTest, StartIsRoundedAndReported) {
    struct Case {
        uint32_t start;
        const char* line;
    } cases[] = {{0x81000000, "Initializing vesk heap at offset 0x01000000 with size 0x1F000000\n"},
                 {0x81234567, "Initializing vesk heap at offset 0x01234570 with size 0x1EDCBA90\n"}};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        init_game_heap(rdram, c.start);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
}

// Mods that fill console memory to its end, or a start that is not in it at
// all, leave no room: every allocation gives 0 instead of a block outside it.
TEST_F(GameHeapTest, AStartAtOrPastTheEndGivesAnEmptyHeap) {
    for (uint32_t start : {0xA0000000u, 0xA0000400u, 0xBFFFFFFFu, 0xFFFFFFF8u, 0x00000000u, 0x7FFFFFF0u}) {
        SCOPED_TRACE(start);
        testing::internal::CaptureStdout();
        init_game_heap(rdram, start);
        const std::string line = testing::internal::GetCapturedStdout();
        EXPECT_NE(line.find("with size 0x00000000\n"), std::string::npos) << line;
        EXPECT_EQ(game_heap_stats().size, 0u);
        EXPECT_EQ(valloc(16), 0u);
        EXPECT_EQ(ctx.r[reg::v0], 0u);
    }
    testing::internal::CaptureStdout();
    init_game_heap(rdram, 0xA0000400);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Initializing vesk heap at offset 0x20000400 with size 0x00000000\n");
}

TEST_F(GameHeapTest, BlocksAreAlignedUsableAndInsideTheHeap) {
    testing::internal::CaptureStdout();
    init_game_heap(rdram, 0x81000000);
    testing::internal::GetCapturedStdout();
    uint32_t a = valloc(32);
    EXPECT_EQ(ctx.r[reg::v0], sext32(a));
    ASSERT_NE(a, 0u);
    EXPECT_GE(a, 0x81000000u);
    EXPECT_LT(a, 0xA0000000u);
    EXPECT_EQ(a % 16, 0u);
    for (uint32_t i = 0; i < 32; i += 4) write_u32(a + i, i);
    uint32_t b = valloc(1);
    EXPECT_EQ(b % 16, 0u);
    EXPECT_GE(b, a + 32);
    EXPECT_TRUE(game_heap_check());
    vfree(a);
    vfree(b);
    vfree(0);
    EXPECT_EQ(game_heap_stats().live_blocks, 0u);
    EXPECT_TRUE(game_heap_check());
}

TEST_F(GameHeapTest, ExhaustionGivesZeroAndFreeingRestoresIt) {
    testing::internal::CaptureStdout();
    init_game_heap(rdram, 0x9FFFF000); // a 4 KiB heap
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(valloc(0x2000), 0u);
    uint32_t a = valloc(0x800), b = valloc(0x800);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(valloc(16), 0u);
    EXPECT_GE(game_heap_stats().failed_allocations, 2u);
    vfree(a);
    vfree(b);
    EXPECT_NE(valloc(0x1000), 0u);
    EXPECT_TRUE(game_heap_check());
}

TEST_F(GameHeapTest, BadFreesAreRefused) {
    testing::internal::CaptureStdout();
    init_game_heap(rdram, 0x81000000);
    testing::internal::GetCapturedStdout();
    uint32_t a = valloc(64);
    testing::internal::CaptureStderr();
    vfree(a + 16);       // inside a block
    vfree(0x80001000);   // below the heap
    vfree(0x12345678);   // not console memory at all
    vfree(a);
    vfree(a);            // twice
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(game_heap_stats().live_blocks, 0u);
    EXPECT_EQ(game_heap_stats().refused_frees, 3u);
    EXPECT_NE(err.find("[WARN] vesk_free: 0x12345678"), std::string::npos);
    EXPECT_TRUE(game_heap_check());
}

TEST_F(GameHeapTest, OnlyTheStartOfALiveBlockFreesIt) {
    testing::internal::CaptureStdout();
    init_game_heap(rdram, 0x81000000);
    testing::internal::GetCapturedStdout();
    uint32_t a = valloc(64), b = valloc(32);
    vfree(b); // b's space merges into the free rest after a
    testing::internal::CaptureStderr();
    const uint32_t refused[] = {a + 1, a + 8, a + 63, a + 64, a + 96, a - 16, 0x9FFFFFF0};
    for (uint32_t r : refused) vfree(r);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(game_heap_stats().refused_frees, std::size(refused));
    EXPECT_EQ(game_heap_stats().live_blocks, 1u);
    vfree(a);
    EXPECT_EQ(game_heap_stats().live_blocks, 0u);
    EXPECT_EQ(game_heap_stats().free_fragments, 1u);
    EXPECT_TRUE(game_heap_check());
}

TEST_F(GameHeapTest, RandomScriptKeepsTheHeapConsistent) {
    testing::internal::CaptureStdout();
    init_game_heap(rdram, 0x9FF00000);
    testing::internal::GetCapturedStdout();
    std::mt19937 rng(3782);
    std::vector<uint32_t> live;
    for (int step = 0; step < 4000; ++step) {
        if (live.empty() || rng() % 3) {
            uint32_t a = valloc(1 + rng() % 3000);
            if (a) live.push_back(a);
        } else {
            size_t i = rng() % live.size();
            vfree(live[i]);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (step % 256 == 0) {
            ASSERT_TRUE(game_heap_check()) << step;
        }
    }
    for (uint32_t a : live) vfree(a);
    EXPECT_TRUE(game_heap_check());
    EXPECT_EQ(game_heap_stats().free_fragments, 1u);
}

TEST(GameHeapExports, AreRegisteredByName) {
    add_heap_exports();
    EXPECT_EQ(lookup_base_export("vesk_alloc"), &vesk_alloc);
    EXPECT_EQ(lookup_base_export("vesk_free"), &vesk_free);
}
