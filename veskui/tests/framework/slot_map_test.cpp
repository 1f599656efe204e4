#include "framework/slot_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using veskui::SlotMap;

namespace {

uint32_t index_of(uint32_t id) { return id & 0xFFFFF; }
uint32_t generation_of(uint32_t id) { return (id >> 20) & 0x3FF; }

TEST(SlotMap, FirstIdIsIndexZeroGenerationOne) {
    SlotMap<int> map;
    EXPECT_EQ(map.insert(7), 0x00100000u);
    EXPECT_EQ(map.insert(8), 0x00100001u);
    EXPECT_EQ(*map.get(0x00100000u), 7);
    EXPECT_EQ(map.size(), 2u);
    // The tag bit is not looked at.
    EXPECT_EQ(*map.get(0x40100001u), 8);
    EXPECT_EQ(map.get(0x00200000u), nullptr);  // wrong generation
    EXPECT_EQ(map.get(0x00100002u), nullptr);  // past the max index
    EXPECT_EQ(map.get(0xFFFFFFFFu), nullptr);
}

TEST(SlotMap, FreedSlotComesBackOnlyAfterSixtyFiveFrees) {
    SlotMap<int> map;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 65; ++i) ids.push_back(map.insert(i));
    ASSERT_TRUE(map.erase(ids[0]));
    // One free queued: a new slot, not the freed one.
    uint32_t fresh = map.insert(100);
    EXPECT_EQ(index_of(fresh), 65u);
    for (int i = 1; i < 65; ++i) ASSERT_TRUE(map.erase(ids[i]));
    EXPECT_EQ(map.queued_free_ids(), 65u);
    uint32_t reused = map.insert(200);
    EXPECT_EQ(index_of(reused), 0u);
    EXPECT_EQ(generation_of(reused), 2u);
    EXPECT_EQ(reused, 0x00200000u);
    EXPECT_EQ(map.get(ids[0]), nullptr);
    EXPECT_EQ(*map.get(reused), 200);
    // The second one waits again: 64 left in the queue.
    EXPECT_EQ(index_of(map.insert(300)), 66u);
}

TEST(SlotMap, EraseRejectsStaleAndUnknownIds) {
    SlotMap<int> map;
    uint32_t id = map.insert(1);
    EXPECT_TRUE(map.erase(id));
    EXPECT_FALSE(map.erase(id));           // already free
    EXPECT_FALSE(map.erase(0x00000000u));  // generation 0
    EXPECT_FALSE(map.erase(0x00100005u));  // never handed out
    EXPECT_EQ(map.size(), 0u);
}

TEST(SlotMap, SlotIsRetiredWhenItsGenerationNoLongerFitsAnId) {
    SlotMap<int> map;
    // 65 slots cycle through the free queue; slot 0 comes back every 65th insert.
    std::vector<uint32_t> live;
    for (int i = 0; i < 65; ++i) live.push_back(map.insert(i));
    for (uint32_t id : live) map.erase(id);
    uint32_t last_slot0 = 0;
    for (int round = 0; round < 65 * 1100; ++round) {
        uint32_t id = map.insert(round);
        ASSERT_NE(id, veskui::null_slot_id);
        ASSERT_NE(generation_of(id), 0u) << "an id no validity test could pass";
        ASSERT_TRUE(map.get(id) != nullptr);
        if (index_of(id) == 0) last_slot0 = id;
        ASSERT_TRUE(map.erase(id));
    }
    // Slot 0 reached generation 1023 and was then retired.
    EXPECT_EQ(generation_of(last_slot0), 1023u);
    EXPECT_EQ(map.get(last_slot0), nullptr);
    EXPECT_GT(map.max_index(), 64u);  // new slots took the retired ones' place
}

TEST(SlotMap, IterationVisitsLiveValuesInIndexOrderAndClearDestroysThem) {
    auto counter = std::make_shared<int>(0);
    struct Counted {
        std::shared_ptr<int> c;
        int v;
        Counted(std::shared_ptr<int> c_, int v_) : c(std::move(c_)), v(v_) { ++*c; }
        ~Counted() { --*c; }
    };
    SlotMap<Counted> map;
    uint32_t a = map.insert(counter, 1);
    uint32_t b = map.insert(counter, 2);
    uint32_t c = map.insert(counter, 3);
    map.erase(b);
    EXPECT_EQ(*counter, 2);
    std::vector<std::pair<uint32_t, int>> seen;
    map.for_each([&](uint32_t id, Counted& v) { seen.emplace_back(id, v.v); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(a, 1));
    EXPECT_EQ(seen[1], std::make_pair(c, 3));
    map.clear();
    EXPECT_EQ(*counter, 0);
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.page_count(), 0u);
    EXPECT_EQ(map.insert(counter, 4), 0x00100000u);
}

TEST(SlotMap, PagesHoldFourThousandNinetySixSlotsAndValuesNeverMove) {
    SlotMap<int> map;
    uint32_t first = map.insert(0);
    int* address = map.get(first);
    uint32_t last = 0;
    for (int i = 1; i <= 4096; ++i) last = map.insert(i);
    EXPECT_EQ(map.page_count(), 2u);
    EXPECT_EQ(last, 0x00101000u);  // page 1, slot 0
    EXPECT_EQ(map.get(first), address);
    EXPECT_EQ(*map.get(last), 4096);
}

} // namespace
