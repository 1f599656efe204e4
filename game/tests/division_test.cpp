#include <random>

#include "format_fixture.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

class DivisionTest : public vesk::test::GameTest {
protected:
    void SetUp() override { format_fixture::plant_bit_tables(rdram); }

    uint64_t div64(TranslatedFunction f, uint64_t n, uint64_t d) {
        return vesk::gc::call_u64(rdram, &ctx, f, {vesk::gc::arg_u64(n), vesk::gc::arg_u64(d)});
    }

    // Operands of every size, so that each path of the long division runs.
    uint64_t operand(std::mt19937_64& rng) {
        uint64_t v = rng();
        uint32_t shift = static_cast<uint32_t>(rng() % 64);
        v >>= shift;
        if (rng() % 8 == 0) v |= 0xFFFFFFFFull << (rng() % 33); // long runs of ones
        return v;
    }
};

TEST_F(DivisionTest, UnsignedQuotientAndRemainderMatchWideDivision) {
    std::mt19937_64 rng(69);
    for (int i = 0; i < 20000; ++i) {
        uint64_t n = operand(rng), d = operand(rng);
        if (d == 0) d = 1;
        if (i % 5 == 0) n = d * (rng() % 7) + rng() % 3; // near multiples
        const unsigned __int128 wn = n, wd = d;
        EXPECT_EQ(div64(func_8004AE40, n, d), static_cast<uint64_t>(wn / wd)) << n << " / " << d;
        EXPECT_EQ(div64(func_8004B3D0, n, d), static_cast<uint64_t>(wn % wd)) << n << " % " << d;
    }
}

TEST_F(DivisionTest, SignedQuotientTruncatesTowardZero) {
    std::mt19937_64 rng(4104);
    for (int i = 0; i < 20000; ++i) {
        int64_t n = static_cast<int64_t>(operand(rng)), d = static_cast<int64_t>(operand(rng));
        if (rng() & 1) n = -n;
        if (rng() & 1) d = -d;
        if (d == 0) d = -1;
        const __int128 q = static_cast<__int128>(n) / static_cast<__int128>(d);
        EXPECT_EQ(div64(func_8004BA90, static_cast<uint64_t>(n), static_cast<uint64_t>(d)), static_cast<uint64_t>(q))
            << n << " / " << d;
    }
}

TEST_F(DivisionTest, QuotientAndRemainderRecords) {
    const uint32_t rec = 0x80100000;
    struct Row {
        int64_t n, d, q, r;
    };
    for (const Row& row : {Row{17, 5, 3, 2}, Row{-17, 5, -3, -2}, Row{0, 7, 0, 0},
                           // a negative quotient with a positive remainder is raised by one
                           Row{17, -5, -2, 7},
                           Row{INT64_MAX, 10, INT64_MAX / 10, 7}}) {
        vesk::gc::call(rdram, &ctx, func_8004B954,
                       {rec, vesk::gc::arg_u64(static_cast<uint64_t>(row.n)), vesk::gc::arg_u64(static_cast<uint64_t>(row.d))});
        EXPECT_EQ(result_u32(), rec);
        EXPECT_EQ(static_cast<int64_t>(vesk::ld_u64(rdram, rec)), row.q) << row.n << " / " << row.d;
        EXPECT_EQ(static_cast<int64_t>(vesk::ld_u64(rdram, rec + 8)), row.r) << row.n << " % " << row.d;

        if (row.n >= INT32_MIN && row.n <= INT32_MAX) {
            set_args({rec + 0x20, static_cast<uint32_t>(row.n), static_cast<uint32_t>(row.d)});
            call(func_8004B8D0);
            EXPECT_EQ(result_u32(), rec + 0x20);
            EXPECT_EQ(static_cast<int32_t>(read_u32(rec + 0x20)), row.q);
            EXPECT_EQ(static_cast<int32_t>(read_u32(rec + 0x24)), row.r);
        }
    }
}

using DivisionDeathTest = DivisionTest;

TEST_F(DivisionDeathTest, AZeroDivisorBreaksAtTheRoutinesTrap) {
    struct Row {
        TranslatedFunction f;
        const char* where;
    };
    for (const Row& row : {Row{func_8004AE40, "0x8004AFB4"}, Row{func_8004B3D0, "0x8004B484"},
                           Row{func_8004BA90, "0x8004BC4C"}}) {
        VESK_EXPECT_EXIT_STDOUT(div64(row.f, 5, 0), 1, std::string("Encountered break at original vram ") + row.where);
    }
    set_args({0x80100000, 5, 0});
    VESK_EXPECT_EXIT_STDOUT(call(func_8004B8D0), 1, "Encountered break at original vram 0x8004B8DC");
    set_args({0x80100000, 0x80000000u, 0xFFFFFFFFu});
    VESK_EXPECT_EXIT_STDOUT(call(func_8004B8D0), 1, "Encountered break at original vram 0x8004B8F4");
    VESK_EXPECT_EXIT_STDOUT(call(func_8004C07C), 1, "Encountered break at original vram 0x8004C07C");
}

} // namespace
