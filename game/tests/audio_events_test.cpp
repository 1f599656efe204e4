#include <cstdint>
#include <random>
#include <vector>

#include "records/audio.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

namespace {

// The interrupt mask: counts raises and checks the value it gave comes back.
int g_mask_raises, g_mask_restores, g_mask_bad;
void fake_mask(uint8_t*, CpuContext* ctx) {
    const uint32_t v = static_cast<uint32_t>(ctx->r[vesk::reg::a0]);
    if (v == 1) {
        ++g_mask_raises;
        ret_u32(ctx, 0x55);
    } else {
        if (v != 0x55) ++g_mask_bad;
        ++g_mask_restores;
        ret_u32(ctx, 1);
    }
}

class EventQueueTest : public vesk::test::GameTest {
protected:
    static constexpr uint32_t q = 0x80100000, pool = 0x80100100, ev = 0x80100040, out = 0x80100060;
    vesk::test::ScopedFunctionReplacement mask{&func_8003C3B0, &fake_mask};

    void SetUp() override { g_mask_raises = g_mask_restores = g_mask_bad = 0; }
    void TearDown() override {
        EXPECT_EQ(g_mask_raises, g_mask_restores);
        EXPECT_EQ(g_mask_bad, 0);
    }
    void make(int32_t count) { vesk::gc::call(rdram, &ctx, func_80040BA0, {q, pool, static_cast<uint32_t>(count)}); }
    void post(int16_t type, int32_t delay, uint32_t payload = 0) {
        write_u16(ev, static_cast<uint16_t>(type));
        write_u16(ev + 2, 0xABCD);
        write_u32(ev + 4, payload);
        write_u32(ev + 8, ~payload);
        write_u32(ev + 12, payload * 3);
        vesk::gc::call(rdram, &ctx, func_80040CB4, {q, ev, static_cast<uint32_t>(delay)});
    }
    int32_t take() { return vesk::gc::call_s32(rdram, &ctx, func_80040C1C, {q, out}); }
    // Pending (delta, type) pairs, earliest first.
    std::vector<std::pair<int32_t, int16_t>> pending() {
        std::vector<std::pair<int32_t, int16_t>> v;
        for (uint32_t n = read_u32(q + EventQueue::pending); n != 0; n = read_u32(n))
            v.push_back({static_cast<int32_t>(read_u32(n + EventNode::delta)),
                         static_cast<int16_t>(read_u16(n + EventNode::event))});
        return v;
    }
    std::vector<uint32_t> free_nodes() {
        std::vector<uint32_t> v;
        for (uint32_t n = read_u32(q + EventQueue::free_list); n != 0; n = read_u32(n)) v.push_back(n);
        return v;
    }
    using Pend = std::vector<std::pair<int32_t, int16_t>>;
};

TEST_F(EventQueueTest, MakeLinksThePoolFromLastToFirst) {
    for (uint32_t o = 0; o < 20; o += 4) write_u32(q + o, 0xFFFFFFFF);
    make(3);
    EXPECT_EQ(free_nodes(), (std::vector<uint32_t>{pool + 56, pool + 28, pool}));
    EXPECT_EQ(read_u32(q + EventQueue::pending), 0u);
    EXPECT_EQ(read_u32(q + EventQueue::spare), 0u);
    make(0);
    EXPECT_TRUE(free_nodes().empty());
    make(-4);
    EXPECT_TRUE(free_nodes().empty());
}

TEST_F(EventQueueTest, PostingKeepsDueOrderAndTiesGoAfter) {
    make(8);
    post(1, 100);
    post(2, 50);
    post(3, 100);
    EXPECT_EQ(pending(), (Pend{{50, 2}, {50, 1}, {0, 3}}));
}

TEST_F(EventQueueTest, EndRequest) {
    make(8);
    post(7, 0x7FFFFFFF);
    EXPECT_EQ(pending(), (Pend{{0, 7}}));
    make(8);
    post(1, 0x40000000);
    post(2, 0x7FFFFFFF);
    EXPECT_EQ(pending(), (Pend{{0x40000000, 1}, {0, 2}}));
    make(8);
    post(1, 0x40000000);
    post(2, 0x60000000); // deltas 0x40000000, 0x20000000
    post(3, 0x70000000); // deltas ..., 0x10000000
    post(4, 0x7FFFFFFF); // sums past it: lands before nothing it reaches, last with 0
    EXPECT_EQ(pending(), (Pend{{0x40000000, 1}, {0x20000000, 2}, {0x10000000, 3}, {0, 4}}));
}

TEST_F(EventQueueTest, EndRequestBeforeAnEventItDoesNotReach) {
    make(8);
    post(1, 0x40000000);
    post(2, 0x7FFFFFF0);
    // pending deltas 0x40000000, 0x3FFFFFF0; make the second reach past 0x7FFFFFFF
    const uint32_t second = read_u32(read_u32(q + EventQueue::pending));
    write_u32(second + EventNode::delta, 0x40000010);
    post(3, 0x7FFFFFFF);
    EXPECT_EQ(pending(), (Pend{{0x40000000, 1}, {0x3FFFFFFF, 3}, {0x11, 2}}));
}

TEST_F(EventQueueTest, TakeCopiesTheEventAndReturnsItsDelta) {
    make(2);
    post(9, 30, 0x11223344);
    EXPECT_EQ(take(), 30);
    EXPECT_EQ(read_u16(out), 9u);
    EXPECT_EQ(read_u16(out + 2), 0xABCDu);
    EXPECT_EQ(read_u32(out + 4), 0x11223344u);
    EXPECT_EQ(read_u32(out + 8), ~0x11223344u);
    EXPECT_EQ(read_u32(out + 12), 0x11223344u * 3);
    EXPECT_EQ(free_nodes().size(), 2u);
    write_u32(out + 4, 0x5A5A5A5A);
    EXPECT_EQ(take(), 0);
    EXPECT_EQ(read_u16(out), 0xFFFFu);
    EXPECT_EQ(read_u32(out + 4), 0x5A5A5A5Au); // only the type is written
}

TEST_F(EventQueueTest, FullPoolDropsTheEvent) {
    make(2);
    post(1, 10);
    post(2, 20);
    post(3, 5);
    EXPECT_EQ(pending(), (Pend{{10, 1}, {10, 2}}));
}

TEST_F(EventQueueTest, RemoveATypeKeepsLaterTimes) {
    make(8);
    post(5, 10);
    post(2, 30);
    vesk::gc::call(rdram, &ctx, func_80040E38, {q, 5u});
    EXPECT_EQ(pending(), (Pend{{30, 2}}));
    post(5, 40);
    post(5, 40);
    post(-1, 50);
    vesk::gc::call(rdram, &ctx, func_80040E38, {q, 0xFFFFFFFFu}); // type compared as s16
    EXPECT_EQ(pending(), (Pend{{30, 2}, {10, 5}, {0, 5}}));
    vesk::gc::call(rdram, &ctx, func_80040E38, {q, 5u});
    EXPECT_EQ(pending(), (Pend{{30, 2}}));
    EXPECT_EQ(free_nodes().size(), 7u);
}

TEST_F(EventQueueTest, EmptyMovesEveryPendingNodeToTheFreeFront) {
    make(3);
    post(1, 10);
    post(2, 20);
    const uint32_t first = read_u32(q + EventQueue::pending), second = read_u32(first);
    const uint32_t spare = read_u32(q + EventQueue::free_list);
    vesk::gc::call(rdram, &ctx, func_80040DC0, {q});
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(free_nodes(), (std::vector<uint32_t>{second, first, spare}));
}

TEST_F(EventQueueTest, RepostAfterTies) {
    make(4);
    post(1, 10);
    post(2, 30);
    const uint32_t n = read_u32(q + EventQueue::free_list);
    vesk::gc::call(rdram, &ctx, func_8003FFCC, {n});
    write_u16(n + EventNode::event, 3);
    write_u32(n + EventNode::delta, 30);
    vesk::gc::call(rdram, &ctx, func_800421D8, {q, n});
    EXPECT_EQ(pending(), (Pend{{10, 1}, {20, 2}, {0, 3}}));
    const uint32_t m = read_u32(q + EventQueue::free_list);
    vesk::gc::call(rdram, &ctx, func_8003FFCC, {m});
    write_u16(m + EventNode::event, 4);
    write_u32(m + EventNode::delta, 25);
    vesk::gc::call(rdram, &ctx, func_800421D8, {q, m});
    EXPECT_EQ(pending(), (Pend{{10, 1}, {15, 4}, {5, 2}, {0, 3}}));
}

// A model with absolute times: stable order by due time, takes move "now".
TEST_F(EventQueueTest, MatchesAbsoluteTimeModelOverRandomOperations) {
    struct Ev {
        int64_t due;
        int16_t type;
        uint32_t payload;
    };
    constexpr int pool_size = 12;
    std::mt19937 rng(109);
    make(pool_size);
    std::vector<Ev> model;
    int64_t now = 0;
    for (int step = 0; step < 5000; ++step) {
        const int op = static_cast<int>(rng() % 10);
        if (op < 5) {
            const int32_t d = static_cast<int32_t>(rng() % 4 == 0 ? rng() % 4 : rng() % 2000);
            const int16_t type = static_cast<int16_t>(rng() % 6);
            const uint32_t payload = rng();
            post(type, d, payload);
            if (model.size() < pool_size) {
                size_t i = 0;
                while (i < model.size() && model[i].due <= now + d) ++i;
                model.insert(model.begin() + static_cast<long>(i), Ev{now + d, type, payload});
            }
        } else if (op < 9) {
            const int32_t got = take();
            if (model.empty()) {
                EXPECT_EQ(got, 0);
                EXPECT_EQ(read_u16(out), 0xFFFFu);
            } else {
                EXPECT_EQ(got, model.front().due - now) << step;
                EXPECT_EQ(static_cast<int16_t>(read_u16(out)), model.front().type);
                EXPECT_EQ(read_u32(out + 4), model.front().payload);
                now = model.front().due;
                model.erase(model.begin());
            }
        } else {
            const int16_t type = static_cast<int16_t>(rng() % 6);
            vesk::gc::call(rdram, &ctx, func_80040E38, {q, static_cast<uint32_t>(type)});
            std::erase_if(model, [&](const Ev& e) { return e.type == type; });
        }
        ASSERT_EQ(pending().size(), model.size()) << step;
        ASSERT_EQ(free_nodes().size() + model.size(), static_cast<size_t>(pool_size));
    }
}

TEST_F(EventQueueTest, ByteCopy) {
    write_bytes(0x80100200, {1, 2, 3, 4, 5, 6});
    write_bytes(0x80100300, {9, 9, 9, 9, 9, 9});
    vesk::gc::call(rdram, &ctx, func_80040EF0, {0x80100200u, 0x80100301u, 4u});
    const uint8_t want[] = {9, 1, 2, 3, 4, 9};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(read_u8(0x80100300 + i), want[i]);
    vesk::gc::call(rdram, &ctx, func_80040EF0, {0x80100200u, 0x80100300u, 0xFFFFFFFFu});
    EXPECT_EQ(read_u8(0x80100300), 9u);
    // overlapping forward copy smears as byte-by-byte ascending copying does
    vesk::gc::call(rdram, &ctx, func_80040EF0, {0x80100200u, 0x80100201u, 4u});
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read_u8(0x80100200 + i), 1u);
}

} // namespace
