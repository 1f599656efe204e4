#include "core/ilvo_heap_policy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
// Frees count blocks of 64 KiB from the top down and returns how much free
// memory the heap then keeps at its top.
size_t keptAfterFreeing(size_t count) {
    constexpr size_t Block = 64 * 1024;
    std::vector<void*> blocks(count);
    for (void*& b : blocks) {
        b = malloc(Block);
    }
    for (size_t i = count; i-- > 0;) {
        free(blocks[i]);
    }
    return mallinfo2().keepcost;
}

// Blocks below the size the C library maps on their own come from the heap;
// freed from the top down they join its free top, which the library hands
// back to the system once it passes its threshold. The check runs in a fresh
// copy of this program, whose heap no earlier test has cut up.
TEST(HeapPolicy, FreedMemoryAtTheTopOfTheHeapStaysWithTheProcessUpToTheLimit) {
#ifdef VESK_SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizer's allocator replaces the C library's heap and has no trim threshold";
#endif
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto check = [] {
        Ilvo::retainFreedHeapMemory();
        // 8 MiB stay; of 32 MiB, what passed the limit went back.
        const bool kept = keptAfterFreeing(128) >= size_t(127) * 64 * 1024;
        const bool bounded = keptAfterFreeing(512) < Ilvo::RetainedHeapBytes;
        std::exit(kept && bounded ? 0 : 1);
    };
    EXPECT_EXIT(check(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
#endif

} // namespace
