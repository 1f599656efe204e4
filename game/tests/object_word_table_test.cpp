#include "object_fixture.h"

namespace objtest {
namespace {

class WordTableTest : public ObjectTest {
protected:
    static constexpr uint32_t rec = 0x80430000;
    void SetUp() override {
        ObjectTest::SetUp();
        for (uint32_t off = 0; off < 0x18; off += 4) write_u32(rec + off, 0);
    }
    void setup(uint32_t n) { run(ovl1_func_80171100, {rec, n}); }
    uint32_t begin() { return read_u32(rec + PtrVector::begin); }
};

TEST_F(WordTableTest, SizeZeroAllocatesAndWritesNothing) {
    setup(0);
    EXPECT_EQ(read_u32(rec + WordTable::count), 0u);
    EXPECT_EQ(begin(), 0u);
    EXPECT_TRUE(heap().allocated.empty());
}

TEST_F(WordTableTest, GrowthTakesExactlyTheNewSizeAndClearsEveryWord) {
    setup(3);
    const uint32_t first = begin();
    ASSERT_EQ(heap().allocated.size(), 1u);
    EXPECT_EQ(heap().allocated[0].second, 12u);
    for (uint32_t i = 0; i < 3; ++i) write_u32(first + 4 * i, 0x11 * (i + 1));
    setup(5);
    ASSERT_EQ(heap().allocated.size(), 2u);
    EXPECT_EQ(heap().allocated[1].second, 20u);
    EXPECT_EQ(heap().freed, std::vector<uint32_t>{first});
    EXPECT_EQ(begin(), heap().allocated[1].first);
    EXPECT_EQ(read_u32(rec + PtrVector::cap_end), begin() + 20);
    EXPECT_EQ(read_u32(rec + WordTable::count), 5u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read_u32(begin() + 4 * i), 0u) << i;
}

TEST_F(WordTableTest, ShrinkKeepsTheStorageAndTheWordsPastTheSize) {
    setup(5);
    const uint32_t words = begin();
    for (uint32_t i = 0; i < 5; ++i) write_u32(words + 4 * i, 7);
    setup(2);
    EXPECT_EQ(begin(), words);
    EXPECT_EQ(heap().allocated.size(), 1u);
    EXPECT_EQ(read_u32(rec + WordTable::count), 2u);
    const uint32_t expect[5] = {0, 0, 7, 7, 7};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read_u32(words + 4 * i), expect[i]) << i;
}

TEST_F(WordTableTest, DestructorFreesTheStorageAndTheRecordOnlyWithBitZero) {
    setup(2);
    const uint32_t words = begin();
    write_u32(rec + WordTable::vtable, 0x80118D1C);
    run(ovl1_func_8017122C, {rec, 0});
    EXPECT_EQ(read_u32(rec + WordTable::vtable), WordTable::base_vtable);
    EXPECT_EQ(heap().freed, std::vector<uint32_t>{words});
    for (uint32_t off : {PtrVector::begin, PtrVector::end, PtrVector::cap_end}) EXPECT_EQ(read_u32(rec + off), 0u);
    setup(1);
    run(ovl1_func_8017122C, {rec, 3});
    EXPECT_EQ(heap().freed.back(), rec);
}

TEST_F(WordTableTest, SizeResetAndTheRegisteringBase) {
    write_u32(WordTable::table_size, 9);
    run(ovl1_func_80171220, {});
    EXPECT_EQ(read_u32(WordTable::table_size), 0u);
    run(ovl1_func_801712A4, {rec, 2});
    EXPECT_EQ(read_u32(rec), WordTable::registrant_vtable);
    EXPECT_TRUE(heap().freed.empty());
    run(ovl1_func_801712A4, {rec, 1});
    EXPECT_EQ(heap().freed, std::vector<uint32_t>{rec});
}

} // namespace
} // namespace objtest
