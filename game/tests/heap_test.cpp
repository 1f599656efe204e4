#include <cstdlib>
#include <vector>

#include "translated_functions.h"
#include "vesk/sections.h"
#include "vesk/testkit.h"

namespace {

constexpr uint32_t arena = 0x80202EE0;
constexpr uint32_t handle_word = 0x800582E0;

struct Block {
    uint32_t header;
    uint32_t size;
    bool used;
};

class DefaultHeapTest : public vesk::test::GameTest {
protected:
    void init(uint32_t base, uint32_t len) {
        set_args({base, len});
        call(&func_8002C594);
    }
    uint32_t alloc(uint32_t n) {
        set_args({n});
        call(&func_8002C5CC);
        return result_u32();
    }
    uint32_t release(uint32_t p) {
        set_args({p});
        call(&func_8002C5F4);
        return result_u32();
    }
    uint32_t resize(uint32_t p, uint32_t n) {
        set_args({p, n});
        call(&func_8002C480);
        return result_u32();
    }
    // Walks the list and checks that the blocks tile the arena and that no two
    // free blocks are neighbours.
    std::vector<Block> walk(uint32_t end) {
        std::vector<Block> blocks;
        uint32_t h = read_u32(handle_word);
        bool prev_free = false;
        while (h != 0) {
            uint32_t next = read_u32(h), size = read_u32(h + 4);
            Block b{h, size & 0x7FFFFFFF, (size & 0x80000000u) != 0};
            EXPECT_EQ(b.size % 8, 0u);
            EXPECT_FALSE(prev_free && !b.used) << "two free neighbours at " << std::hex << h;
            if (next != 0) {
                EXPECT_EQ(next, h + 8 + b.size) << std::hex << h;
            } else {
                EXPECT_EQ(h + 8 + b.size, end);
            }
            prev_free = !b.used;
            blocks.push_back(b);
            h = next;
        }
        return blocks;
    }
};

} // namespace

TEST_F(DefaultHeapTest, InitialisationAligns) {
    init(arena, 0x7A120);
    EXPECT_EQ(read_u32(handle_word), arena);
    EXPECT_EQ(read_u32(arena + 4), 0x7A118u);
    EXPECT_EQ(read_u32(arena), 0u);
    set_args({0x80300003, 0x1000});
    call(&func_8002C640);
    EXPECT_EQ(result_u32(), 0x80300008u);
    EXPECT_EQ(read_u32(0x80300008 + 4), 0x1000u - 13);
}

TEST_F(DefaultHeapTest, BestFitSplitsAndKeepsWhole) {
    init(arena, 0x400);
    uint32_t end = arena + 0x400;
    // Holes of 24 (at b) and 40 (at d) bytes, then the rest of the arena.
    uint32_t a = alloc(64), b = alloc(24), c = alloc(64), d = alloc(40), e = alloc(8);
    release(b);
    release(d);
    walk(end);

    struct Case {
        const char* what;
        uint32_t request;
        uint32_t at;
        uint32_t size_word;
        uint32_t free_after; // payload size of a split-off free block, or 0
    } cases[] = {
        {"exact fit stops the walk", 24, b, 0x80000000u | 24, 0},
        {"8 spare bytes: taken whole", 16, b, 0x80000000u | 24, 0},
        {"+8 in the bigger hole: taken whole", 32, d, 0x80000000u | 40, 0},
        {"one byte takes 8 and splits the 24 hole", 1, b, 0x80000000u | 8, 8},
    };
    for (const Case& k : cases) {
        uint32_t p = alloc(k.request);
        EXPECT_EQ(p, k.at) << k.what;
        EXPECT_EQ(read_u32(p - 4), k.size_word) << k.what;
        if (k.free_after) {
            EXPECT_EQ(read_u32(p + (k.size_word & 0x7FFFFFFF) + 4), k.free_after) << k.what;
        }
        walk(end);
        EXPECT_EQ(release(p), 0u) << k.what;
        walk(end);
    }
    // +16: with the 24 hole taken, 24 more bytes split the 40 hole and leave 8 free.
    uint32_t p1 = alloc(24), p2 = alloc(24);
    EXPECT_EQ(p1, b);
    EXPECT_EQ(p2, d);
    EXPECT_EQ(read_u32(p2 - 4), 0x80000000u | 24);
    EXPECT_EQ(read_u32(p2 + 24 + 4), 8u);
    walk(end);
    EXPECT_EQ(alloc(0), 0u);
    EXPECT_EQ(alloc(0x10000), 0u);
    (void)a, (void)c, (void)e;
}

TEST_F(DefaultHeapTest, EqualSizesTakeTheLowerBlockAndClearingIsIn16ByteSteps) {
    init(arena, 0x200);
    uint32_t a = alloc(24), s1 = alloc(8), b = alloc(24), s2 = alloc(8);
    release(a);
    release(b);
    for (uint32_t i = 0; i < 24; i += 4) write_u32(a + i, 0xFFFFFFFF);
    uint32_t p = alloc(24);
    EXPECT_EQ(p, a);
    EXPECT_EQ(read_u32(p), 0u);
    EXPECT_EQ(read_u32(p + 12), 0u);
    EXPECT_EQ(read_u32(p + 16), 0xFFFFFFFFu); // an odd multiple of 8 keeps its last 8 bytes
    EXPECT_EQ(read_u32(p + 20), 0xFFFFFFFFu);
    (void)s1, (void)s2;
}

TEST_F(DefaultHeapTest, FreeingMergesAndRefusesTwice) {
    init(arena, 0x200);
    uint32_t end = arena + 0x200;
    uint32_t a = alloc(16), b = alloc(16), c = alloc(16), d = alloc(16);
    release(a);
    release(c);
    EXPECT_EQ(release(b), 0u); // between two free blocks: one block spans all three
    std::vector<Block> blocks = walk(end);
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_FALSE(blocks[0].used);
    EXPECT_EQ(blocks[0].size, 16u * 3 + 16);
    EXPECT_EQ(release(d), 0u); // its predecessor is free: merges back into one block
    blocks = walk(end);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, 0x200u - 8);

    // A block whose neighbours are in use keeps its own header, so a second free is refused.
    uint32_t x = alloc(16), y = alloc(16), z = alloc(16);
    EXPECT_EQ(release(y), 0u);
    EXPECT_EQ(release(y), 1u);
    EXPECT_EQ(release(0), 1u);
    walk(end);
    // The first block of the arena merges only forward.
    EXPECT_EQ(release(x), 0u);
    blocks = walk(end);
    EXPECT_EQ(blocks[0].size, 16u + 8 + 16);
    (void)z;
}

TEST_F(DefaultHeapTest, ResizeCases) {
    init(arena, 0x200);
    uint32_t end = arena + 0x200;
    uint32_t p = resize(0, 20); // address 0 allocates
    ASSERT_NE(p, 0u);
    EXPECT_EQ(read_u32(p - 4), 0x80000000u | 24);
    write_u32(p, 0x12345678);
    uint32_t q = alloc(48), r = alloc(8);
    // growing past a used neighbour moves the block and copies it
    uint32_t moved = resize(p, 64);
    EXPECT_NE(moved, p);
    EXPECT_GT(moved, r);
    EXPECT_EQ(read_u32(moved), 0x12345678u);
    walk(end);
    // shrinking stays in place; the free rest after it is absorbed and split off again
    EXPECT_EQ(resize(moved, 40), moved);
    EXPECT_EQ(read_u32(moved - 4), 0x80000000u | 40);
    walk(end);
    // exactly 16 bytes more than the new size: not split by a resize
    EXPECT_EQ(resize(q, 32), q);
    EXPECT_EQ(read_u32(q - 4), 0x80000000u | 48);
    EXPECT_EQ(resize(q, 24), q);
    EXPECT_EQ(read_u32(q - 4), 0x80000000u | 24);
    walk(end);
    // resize to 0 frees and gives 0; a block not in use is refused
    EXPECT_EQ(resize(moved, 0), 0u);
    EXPECT_EQ(read_u32(moved - 4) & 0x80000000u, 0u);
    EXPECT_EQ(resize(moved, 16), 0u);
    walk(end);
}

class ObjectRuntimeTest : public DefaultHeapTest {};

namespace {
uint32_t g_hog;
int g_handler_calls;
// An out-of-memory handler that frees the block hogging the heap.
void freeing_handler(uint8_t* rdram, CpuContext* ctx) {
    ++g_handler_calls;
    vesk::gc::call(rdram, ctx, func_8002C5F4, {g_hog});
}
} // namespace

TEST_F(ObjectRuntimeTest, NewNeverReturnsZeroAndRetriesThroughTheHandler) {
    vesk::set_section_tables(nullptr, 0, 0);
    vesk::reset_overlays();
    init(arena, 0x100);
    set_args({0});
    call(&func_8003C2A0);
    uint32_t tiny = result_u32();
    EXPECT_NE(tiny, 0u);
    EXPECT_EQ(read_u32(tiny - 4), 0x80000000u | 8);

    g_hog = alloc(0x80);
    ASSERT_NE(g_hog, 0u);
    g_handler_calls = 0;
    vesk::add_function_address(0x80124220, freeing_handler);
    set_args({0x80124220});
    call(&func_8003C354);
    EXPECT_EQ(result_u32(), 0u); // the word held 0
    set_args({0x80});
    call(&func_8003C2A0);
    EXPECT_EQ(result_u32(), g_hog);
    EXPECT_EQ(g_handler_calls, 1);

    set_args({0});
    call(&func_8003C354);
    EXPECT_EQ(result_u32(), 0x80124220u);
    EXPECT_EQ(read_u32(0x8006C040), 0x8003C330u);

    set_args({0});
    call(&func_8003C380); // delete of 0 does nothing
    set_args({tiny});
    call(&func_8003C380);
    EXPECT_EQ(read_u32(tiny - 4) & 0x80000000u, 0u);
}

namespace {
int g_module_calls;
// The front end's routine that the default handler calls each time it runs:
// a second run means the allocator retried, and the child ends there.
void counting_module_routine(uint8_t*, CpuContext*) {
    if (++g_module_calls > 1) std::_Exit(7);
}
} // namespace

// Outside a level no handler of the game's is installed: the default one ends
// the game with its message instead of letting the allocator retry for ever.
TEST_F(ObjectRuntimeTest, TheDefaultHandlerEndsWithItsMessage) {
    vesk::set_section_tables(nullptr, 0, 0);
    vesk::reset_overlays();
    vesk::add_function_address(0x8003C330, func_8003C330);
    write_u32(0x8006C040, 0); // the default handler
    init(arena, 0x100);
    g_module_calls = 0;
    vesk::test::ScopedFunctionReplacement module_routine(ovl0_func_8011F9A0, counting_module_routine);
    set_args({0x200});
    EXPECT_EXIT(call(&func_8003C2A0), ::testing::ExitedWithCode(1), "ran out of game memory");
}

namespace {
int g_ctor_calls;
void ctor(uint8_t*, CpuContext*) { ++g_ctor_calls; }
} // namespace

TEST_F(ObjectRuntimeTest, ConstructorTablesSkipEmptySlots) {
    vesk::set_section_tables(nullptr, 0, 0);
    vesk::reset_overlays();
    vesk::add_function_address(0x80130000, ctor);
    uint32_t table = 0x8011F580;
    write_u32(table, 0x80130000);
    write_u32(table + 4, 0);
    write_u32(table + 8, 0x80130000);
    g_ctor_calls = 0;
    set_args({table, table + 12});
    call(&func_8003C240);
    EXPECT_EQ(g_ctor_calls, 2);
    set_args({table, table});
    call(&func_8003C240);
    set_args({table + 4, table + 8});
    call(&func_8003C240);
    EXPECT_EQ(g_ctor_calls, 2);
}

namespace {
std::vector<uint32_t> snapshot(uint8_t* rdram, uint32_t from, uint32_t bytes) {
    std::vector<uint32_t> w;
    for (uint32_t a = from; a < from + bytes; a += 4) w.push_back(vesk::ld_u32(rdram, a));
    return w;
}
} // namespace

// Sizes of 2 GiB or more round to a value that reads negative, and sizes near
// 4 GiB wrap to small ones: none may take an in-use block or grow one past the heap.
TEST_F(DefaultHeapTest, HugeAndWrappingSizesInEveryRoutine) {
    init(arena, 0x400);
    uint32_t end = arena + 0x400;
    uint32_t used = alloc(64), hole = alloc(24), p = alloc(16);
    release(hole);
    write_u32(used, 0x5A5A5A5A);
    std::vector<uint32_t> before = snapshot(rdram, arena - 0x10, 0x420);
    auto unchanged = [&](const char* what, uint32_t n) {
        EXPECT_EQ(snapshot(rdram, arena - 0x10, 0x420), before) << what << " " << std::hex << n;
    };

    const uint32_t huge[] = {0x80000000u, 0x7FFFFFF9u, 0xFFFFFFF0u, 0xFFFFFFF8u, 0x7FFFFFF8u, 0xFFFFFFF9u, 0x401u};
    for (uint32_t n : huge) {
        EXPECT_EQ(alloc(n), 0u) << std::hex << n;
        unchanged("allocate", n);
        set_args({read_u32(handle_word), n});
        call(&func_8002C664);
        EXPECT_EQ(result_u32(), 0u) << std::hex << n;
        unchanged("allocate from the arena", n);
        EXPECT_EQ(resize(p, n), 0u) << std::hex << n;
        unchanged("resize", n);
    }

    // count x size keeps the low 32 bits of the product.
    struct Product {
        uint32_t count, size;
        bool served;
    } products[] = {{0x10000, 0x8000, false}, {0x40000000, 4, false}, {0x10001, 0x10000, false}, {3, 0x55555556, true}};
    for (const Product& k : products) {
        set_args({k.count, k.size});
        call(&func_8002C61C);
        if (k.served) {
            ASSERT_NE(result_u32(), 0u);
            EXPECT_EQ(read_u32(result_u32() - 4), 0x80000000u | 8) << "3 x 0x55555556 is 2 in 32 bits";
            release(result_u32());
            before = snapshot(rdram, arena - 0x10, 0x420); // the split header stays behind in free bytes
        } else {
            EXPECT_EQ(result_u32(), 0u) << std::hex << k.count << " x " << k.size;
            unchanged("count x size", k.count);
        }
    }
    walk(end);
    EXPECT_EQ(read_u32(used), 0x5A5A5A5Au);

    // A block below the arena has no predecessor: freeing it touches its own header only.
    uint32_t stray = arena - 0x100;
    write_u32(stray, 0);
    write_u32(stray + 4, 0x80000000u | 8);
    set_args({stray + 8});
    call(&func_8002C5F4);
    EXPECT_EQ(result_u32(), 0u);
    EXPECT_EQ(read_u32(stray + 4), 8u);
    unchanged("free below the arena", stray);
}

TEST_F(DefaultHeapTest, AnArenaTooShortForItsHeaderServesNothing) {
    // 4 bytes at an aligned base, or 8 bytes 3 past one: the size word wraps and reads as in use.
    struct Case {
        uint32_t base, len, header, size;
    } cases[] = {{0x80300000, 4, 0x80300000, 0xFFFFFFFCu}, {0x80300103, 8, 0x80300108, 0xFFFFFFFBu}};
    for (const Case& c : cases) {
        init(c.base, c.len);
        EXPECT_EQ(read_u32(handle_word), c.header);
        EXPECT_EQ(read_u32(c.header + 4), c.size);
        for (uint32_t n : {8u, 0x80000000u, 0xFFFFFFF0u}) EXPECT_EQ(alloc(n), 0u) << std::hex << n;
        EXPECT_EQ(read_u32(c.header + 4), c.size);
        EXPECT_EQ(read_u32(c.header + 8), 0u) << "nothing cleared";
    }
}
