#include "ai_harness.h"
#include "records/ai.h"
#include "records/objects.h"

namespace {

class EscortListTest : public ai_test::TaskHarness {
protected:
    uint32_t c(TranslatedFunction f, std::initializer_list<uint32_t> a) {
        auto it = a.begin();
        if (a.size() == 1) return vesk::gc::call_u32(rdram, &ctx, f, {it[0]});
        return vesk::gc::call_u32(rdram, &ctx, f, {it[0], it[1]});
    }
    uint32_t changed(uint32_t rec, uint32_t unit) { return c(ovl1_func_8014F988, {rec, unit}); }
};

TEST_F(EscortListTest, MembersMarkEachOtherAndCountFromTheFirst) {
    const uint32_t rec = c(ovl1_func_8014F3F0, {target});
    EXPECT_EQ(c(ovl1_func_8014F3F0, {target}), rec);
    EXPECT_EQ(read_u32(EscortList::count), 1u);
    EXPECT_EQ(read_u32(rec + EscortRec::object), handle(2));
    const uint32_t a = object(3, 7, {}), b = object(4, 8, {});
    c(ovl1_func_8014F580, {rec, u});
    c(ovl1_func_8014FA04, {rec, u});
    EXPECT_EQ(changed(rec, u), 0u);
    c(ovl1_func_8014F580, {rec, a});
    EXPECT_EQ(changed(rec, u), 1u);
    c(ovl1_func_8014FA04, {rec, u});
    c(ovl1_func_8014FA04, {rec, a});
    c(ovl1_func_8014F580, {rec, b});
    EXPECT_EQ(c(ovl1_func_8014FBBC, {rec}), 3u);
    EXPECT_EQ(c(ovl1_func_8014F914, {rec, a}), 1u);
    EXPECT_EQ(c(ovl1_func_8014F914, {rec, target}), 3u); // absent: the count
    c(ovl1_func_8014FA04, {rec, u});
    c(ovl1_func_8014FA04, {rec, a});
    c(ovl1_func_8014F684, {rec, u});
    EXPECT_EQ(changed(rec, a), 1u);
    EXPECT_EQ(c(ovl1_func_8014F914, {rec, a}), 0u);
    // A record whose object died stays until its last member leaves.
    write_u32(target + GameObj::serial, 9);
    EXPECT_EQ(c(ovl1_func_8014FBC8, {rec}), 0u);
    EXPECT_EQ(read_u32(EscortList::count), 1u);
    c(ovl1_func_8014F684, {rec, a});
    EXPECT_EQ(read_u32(EscortList::count), 1u);
    c(ovl1_func_8014F684, {rec, b});
    EXPECT_EQ(read_u32(EscortList::count), 0u);
    EXPECT_TRUE(freed(rec));
}

TEST_F(EscortListTest, NullObjectGetsARecordWithHandleZero) {
    const uint32_t rec = c(ovl1_func_8014F3F0, {0u});
    EXPECT_EQ(read_u32(rec + EscortRec::object), 0u);
    EXPECT_EQ(c(ovl1_func_8014F3F0, {0u}), rec); // handle 0 resolves to no object
}

} // namespace
