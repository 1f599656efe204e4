#include <vector>

#include "records/audio.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

class AudioHeapTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t heap = 0x80180000;
    uint32_t alloc(uint32_t count, uint32_t size) {
        return vesk::gc::call_u32(rdram, &ctx, func_80040040, {0u, 0u, heap, count, size});
    }
};

TEST_F(AudioHeapTest, HeapStartsAlignedAndNeverPassesTheArea) {
    struct Row {
        uint32_t area, length, base, usable;
    };
    for (const Row& r : {Row{0x80100000, 0x100, 0x80100000, 0x100}, Row{0x80100008, 0x108, 0x80100010, 0x100},
                         Row{0x80100001, 0x10F, 0x80100010, 0x100}}) {
        EXPECT_EQ(vesk::gc::call_u32(rdram, &ctx, func_80040000, {heap, r.area, r.length}), r.base);
        EXPECT_EQ(read_u32(heap + AudioHeap::base), r.base);
        EXPECT_EQ(read_u32(heap + AudioHeap::current), r.base);
        EXPECT_EQ(read_u32(heap + AudioHeap::length), r.usable);
        EXPECT_EQ(read_u32(heap + AudioHeap::count), 0u);
        // Exactly to the end fits; one byte more does not and takes nothing.
        EXPECT_EQ(alloc(1, r.usable - 16), r.base);
        EXPECT_EQ(alloc(0, 5), r.base + r.usable - 16);
        EXPECT_EQ(alloc(17, 1), 0u);
        EXPECT_EQ(read_u32(heap + AudioHeap::current), r.base + r.usable - 16);
        EXPECT_EQ(alloc(3, 5), r.base + r.usable - 16);
        EXPECT_EQ(read_u32(heap + AudioHeap::current), r.base + r.usable);
        EXPECT_EQ(alloc(1, 1), 0u);
    }
}

TEST_F(AudioHeapTest, SizesRoundUpToSixteen) {
    vesk::gc::call(rdram, &ctx, func_80040000, {heap, 0x80100000u, 0x1000u});
    struct Row {
        uint32_t count, size, taken;
    };
    uint32_t at = 0x80100000;
    for (const Row& r : {Row{3, 5, 16}, Row{0, 100, 0}, Row{1, 16, 16}, Row{1, 17, 32}, Row{4, 28, 112}}) {
        EXPECT_EQ(alloc(r.count, r.size), at);
        at += r.taken;
        EXPECT_EQ(read_u32(heap + AudioHeap::current), at);
    }
}

TEST_F(AudioHeapTest, LinkAndUnlink) {
    const uint32_t head = 0x80100000, a = 0x80100010, b = 0x80100020, c = 0x80100030;
    write_u32(head, 0);
    write_u32(head + 4, 0xDEAD);
    vesk::gc::call(rdram, &ctx, func_8003FFAC, {a, head});
    vesk::gc::call(rdram, &ctx, func_8003FFAC, {c, a});
    vesk::gc::call(rdram, &ctx, func_8003FFAC, {b, a}); // head a b c
    EXPECT_EQ(read_u32(head), a);
    EXPECT_EQ(read_u32(a), b);
    EXPECT_EQ(read_u32(b), c);
    EXPECT_EQ(read_u32(c), 0u);
    EXPECT_EQ(read_u32(c + 4), b);
    EXPECT_EQ(read_u32(b + 4), a);
    EXPECT_EQ(read_u32(a + 4), head);
    EXPECT_EQ(read_u32(head + 4), 0xDEADu);
    vesk::gc::call(rdram, &ctx, func_8003FFCC, {b});
    EXPECT_EQ(read_u32(a), c);
    EXPECT_EQ(read_u32(c + 4), a);
    EXPECT_EQ(read_u32(b), c); // its own links stay
    EXPECT_EQ(read_u32(b + 4), a);
    vesk::gc::call(rdram, &ctx, func_8003FFCC, {c}); // last: no successor to touch
    EXPECT_EQ(read_u32(a), 0u);
}

class BankRelocationTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t F = 0x80200000, S = 0x10A00000;
    void SetUp() override {
        write_u16(F, 0x4231);
        write_u16(F + 2, 2);
        write_u32(F + 4, 0x10);
        write_u32(F + 8, 0);
        // bank: two instrument slots, the percussion and slot 0 share one instrument
        write_u16(F + 0x10, 2);
        write_u32(F + 0x18, 0x30);
        write_u32(F + 0x1C, 0x30);
        write_u32(F + 0x20, 0);
        // instrument with two sounds sharing one wave through two sound records
        write_u16(F + 0x30 + 0x0E, 2);
        write_u32(F + 0x40, 0x50);
        write_u32(F + 0x44, 0x60);
        for (uint32_t s : {0x50u, 0x60u}) {
            write_u32(F + s, 0x70);
            write_u32(F + s + 4, 0x80);
            write_u32(F + s + 8, 0x90);
        }
        // ADPCM wave with a loop and a codebook
        write_u32(F + 0x90, 0x100);
        write_u32(F + 0x94, 900);
        write_u8(F + 0x98, 0);
        write_u32(F + 0x9C, 0xB0);
        write_u32(F + 0xA0, 0xD0);
    }
};

TEST_F(BankRelocationTest, SharedRecordsAreRelocatedOnce) {
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) vesk::gc::call(rdram, &ctx, func_8003FCC0, {F, S});
        else vesk::gc::call(rdram, &ctx, func_8003FD54, {F + 0x10, F, S}); // flags keep a second pass out
        EXPECT_EQ(read_u32(F + 4), F + 0x10);
        EXPECT_EQ(read_u32(F + 8), 0u);
        EXPECT_EQ(read_u8(F + 0x12), 1u);
        EXPECT_EQ(read_u32(F + 0x18), F + 0x30);
        EXPECT_EQ(read_u32(F + 0x1C), F + 0x30);
        EXPECT_EQ(read_u32(F + 0x20), 0u);
        EXPECT_EQ(read_u8(F + 0x33), 1u);
        EXPECT_EQ(read_u32(F + 0x40), F + 0x50);
        EXPECT_EQ(read_u32(F + 0x44), F + 0x60);
        for (uint32_t s : {0x50u, 0x60u}) {
            EXPECT_EQ(read_u32(F + s), F + 0x70);
            EXPECT_EQ(read_u32(F + s + 4), F + 0x80);
            EXPECT_EQ(read_u32(F + s + 8), F + 0x90);
            EXPECT_EQ(read_u8(F + s + 0x0E), 1u);
        }
        EXPECT_EQ(read_u32(F + 0x90), S + 0x100);
        EXPECT_EQ(read_u32(F + 0x94), 900u);
        EXPECT_EQ(read_u8(F + 0x99), 1u);
        EXPECT_EQ(read_u32(F + 0x9C), F + 0xB0);
        EXPECT_EQ(read_u32(F + 0xA0), F + 0xD0);
    }
}

TEST_F(BankRelocationTest, WaveKinds) {
    const uint32_t w = 0x80210000;
    struct Row {
        uint8_t kind;
        uint32_t loop, book, want_loop, want_book;
    };
    for (const Row& r : {Row{0, 0, 0x40, 0, F + 0x40}, Row{0, 0x20, 0, F + 0x20, F}, Row{1, 0, 0x1234, 0, 0x1234},
                         Row{1, 0x20, 0x1234, F + 0x20, 0x1234}, Row{2, 0x20, 0x1234, 0x20, 0x1234}}) {
        write_u32(w, 0x10);
        write_u8(w + 8, r.kind);
        write_u8(w + 9, 0);
        write_u32(w + 0x0C, r.loop);
        write_u32(w + 0x10, r.book);
        vesk::gc::call(rdram, &ctx, func_8003FEEC, {w, F, S});
        EXPECT_EQ(read_u32(w), S + 0x10);
        EXPECT_EQ(read_u32(w + 0x0C), r.want_loop) << int(r.kind);
        EXPECT_EQ(read_u32(w + 0x10), r.want_book) << int(r.kind);
    }
}

TEST_F(BankRelocationTest, AnotherMagicIsLeftUntouched) {
    write_u16(F, 0x4232);
    std::vector<uint32_t> before;
    for (uint32_t o = 0; o < 0x100; o += 4) before.push_back(read_u32(F + o));
    vesk::gc::call(rdram, &ctx, func_8003FCC0, {F, S});
    for (uint32_t o = 0; o < 0x100; o += 4) EXPECT_EQ(read_u32(F + o), before[o / 4]) << o;
}

TEST_F(AudioHeapTest, SequenceBankEntriesGetTheBase) {
    const uint32_t f = 0x80200000;
    write_u16(f + 2, 3);
    const uint32_t offs[] = {0x1C, 0, 0x400};
    for (uint32_t i = 0; i < 3; ++i) {
        write_u32(f + 4 + 8 * i, offs[i]);
        write_u32(f + 8 + 8 * i, 100 + i);
    }
    write_u32(f + 4 + 24, 0x77); // past the count
    vesk::gc::call(rdram, &ctx, func_8003FC80, {f, 0x00B00000u});
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read_u32(f + 4 + 8 * i), 0x00B00000u + offs[i]);
        EXPECT_EQ(read_u32(f + 8 + 8 * i), 100 + i);
    }
    EXPECT_EQ(read_u32(f + 4 + 24), 0x77u);
}

} // namespace
