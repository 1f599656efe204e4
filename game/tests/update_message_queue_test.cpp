// The message request queue and the mission message calls.
#include <string>
#include <vector>

#include "hud_harness.h"

namespace {

using hud_test::Harness;
using vesk::test::EngineFakes;
using Q = MessageQueue;

constexpr uint32_t queue = Q::at;
constexpr uint32_t presenter = 0x80440000;
constexpr uint32_t box_words[] = {0x802D9664, 0x802D967C};

// The message box calls as the mission interface has them.
void fake_box_clear(uint8_t* rdram, CpuContext*) {
    EngineFakes::current().log("box clear");
    for (uint32_t w : box_words) vesk::st_u32(rdram, w, 0);
}
void fake_box_state(uint8_t* rdram, CpuContext* ctx) {
    vesk::gc::set_reg(ctx, vesk::reg::v0, vesk::ld_u32(rdram, 0x802D967C));
}
void fake_box_queue(uint8_t*, CpuContext* ctx) {
    EngineFakes::current().log("box queue " + std::to_string(vesk::gc::reg_u32(ctx, vesk::reg::a0)));
    vesk::gc::set_reg(ctx, vesk::reg::v0, 5);
}

class MessageQueueTest : public Harness {
protected:
    MessageQueueTest() {
        fakes.rdram = rdram;
        fakes.replace(ovl1_func_801BC56C, fake_box_clear);
        fakes.replace(ovl1_func_801BC55C, fake_box_state);
        fakes.replace(ovl1_func_801BC51C, fake_box_queue);
        call(ovl1_func_8016942C);
        set_args({queue});
        call(ovl1_func_801694E0);
    }
    int32_t push(uint32_t id) {
        set_args({queue, id});
        call(ovl1_func_80168DC0);
        return result_s32();
    }
    uint32_t done(int32_t serial) {
        set_args({queue, static_cast<uint32_t>(serial)});
        call(ovl1_func_80168E7C);
        return result_u32();
    }
    void update() {
        set_args({queue});
        call(ovl1_func_8016910C);
    }
    void remove(int32_t serial) {
        set_args({queue, static_cast<uint32_t>(serial)});
        call(ovl1_func_80168F0C);
    }
    // {id, serial} of the waiting requests.
    std::vector<std::pair<uint32_t, int32_t>> waiting() {
        std::vector<std::pair<uint32_t, int32_t>> v;
        const uint32_t s = read_u32(queue + Q::sentinel);
        for (uint32_t n = read_u32(s); n != s; n = read_u32(n)) {
            const uint32_t r = read_u32(n + 8);
            v.push_back({read_u16(r), static_cast<int16_t>(read_u16(r + 2))});
        }
        EXPECT_EQ(read_u32(queue + Q::count), v.size());
        return v;
    }
    EngineFakes fakes;
};

TEST_F(MessageQueueTest, ConstructionAndInit) {
    EXPECT_EQ(read_u32(queue + UpdateItem::vtable), Q::vtable_address);
    EXPECT_EQ(read_u32(queue + UpdateItem::flags), UpdateItem::flag_update);
    EXPECT_EQ(update_list(), std::vector<uint32_t>{queue});
    const uint32_t s = read_u32(queue + Q::sentinel);
    EXPECT_EQ(read_u32(s), s);
    EXPECT_EQ(read_u32(s + 4), s);
    EXPECT_EQ(push(0x10), 1);
    EXPECT_EQ(push(0x20), 2);
    EXPECT_EQ(waiting(), (std::vector<std::pair<uint32_t, int32_t>>{{0x10, 1}, {0x20, 2}}));
    const uint32_t other = 0x80450000;
    set_args({other});
    call(ovl1_func_801695F8);
    EXPECT_EQ(result_u32(), other);
    EXPECT_EQ(read_u32(other + UpdateItem::vtable), Q::vtable_address);
    for (TranslatedFunction f : {ovl1_func_801694AC, ovl1_func_801694B4}) {
        ctx.r[vesk::reg::v0] = 0;
        call(f);
        EXPECT_EQ(result_u32(), 1u);
    }
}

TEST_F(MessageQueueTest, WithoutAPresenterARequestIsDroppedAfterOneUpdate) {
    const int32_t s = push(0x44);
    EXPECT_EQ(done(s), 0u);
    const size_t freed = frees.size();
    update();
    EXPECT_TRUE(waiting().empty());
    EXPECT_EQ(frees.size(), freed + 2); // the request and its node
    EXPECT_EQ(done(s), 1u);
    EXPECT_EQ(read_u32(queue + Q::busy), 0u);
    EXPECT_EQ(read_u16(queue + Q::last_id), 0u);
    EXPECT_EQ(done(0), 1u);
}

TEST_F(MessageQueueTest, APresenterHoldsTheHeadUntilItsEnd) {
    write_u32(queue + Q::presenter, presenter);
    const int32_t a = push(0x11), b = push(0x22);
    update();
    EXPECT_EQ(read_u32(queue + Q::busy), 1u);
    EXPECT_EQ(read_u32(presenter + Q::presenter_queue), queue);
    EXPECT_EQ(read_u32(queue + Q::current), static_cast<uint32_t>(a));
    EXPECT_EQ(read_u16(queue + Q::last_id), 0x11u);
    EXPECT_EQ(waiting().size(), 2u);
    EXPECT_EQ(done(a), 0u);
    EXPECT_EQ(done(b), 0u);
    set_args({queue});
    call(ovl1_func_801695EC);
    EXPECT_EQ(result_u32(), 1u);
    call(ovl1_func_80169570);
    EXPECT_EQ(result_u32(), 1u);
    update(); // busy: nothing
    EXPECT_EQ(waiting().size(), 2u);
    // The presenter's end finishes the head and clears the presenter.
    set_args({presenter});
    call(ovl1_func_801694BC);
    EXPECT_EQ(read_u32(queue + Q::busy), 0u);
    EXPECT_EQ(read_u32(queue + Q::presenter), 0u);
    EXPECT_EQ(read_u32(queue + Q::current), 0u);
    EXPECT_EQ(waiting(), (std::vector<std::pair<uint32_t, int32_t>>{{0x22, b}}));
    EXPECT_EQ(done(a), 1u);
    write_u32(queue + Q::presenter, presenter);
    update();
    EXPECT_EQ(read_u32(queue + Q::current), static_cast<uint32_t>(b));
    EXPECT_EQ(read_u16(queue + Q::last_id), 0x22u);
    // Removing the current serial finishes it.
    remove(b);
    EXPECT_TRUE(waiting().empty());
    EXPECT_EQ(read_u32(queue + Q::busy), 0u);
    EXPECT_EQ(read_u32(queue + Q::current), 0u);
}

TEST_F(MessageQueueTest, RemovingAWaitingRequest) {
    const int32_t a = push(1), b = push(2), c = push(3);
    const size_t freed = frees.size();
    remove(0);
    remove(77);
    EXPECT_EQ(frees.size(), freed);
    remove(b);
    EXPECT_EQ(waiting(), (std::vector<std::pair<uint32_t, int32_t>>{{1, a}, {3, c}}));
    EXPECT_EQ(frees.size(), freed + 2);
    EXPECT_EQ(done(b), 1u);
}

TEST_F(MessageQueueTest, TheMissionCalls) {
    push(9);
    for (uint32_t w : box_words) write_u32(w, 0xFFFFFFFF);
    call(ovl1_func_801695B0);
    EXPECT_EQ(result_u32(), 0u);
    // Cancel with the handle the queue call leaves: nothing removed, the box cleared.
    set_args({0xFFFFFFFF});
    call(ovl1_func_80169584);
    EXPECT_EQ(waiting().size(), 1u);
    for (uint32_t w : box_words) EXPECT_EQ(read_u32(w), 0u);
    call(ovl1_func_801695B0);
    EXPECT_EQ(result_u32(), 1u);
    for (uint32_t id : {0u, 7u, 0xFFFFu}) {
        set_args({id});
        call(ovl1_func_801695D0);
        EXPECT_EQ(result_s32(), -1);
    }
    EXPECT_EQ(fakes.calls({"box queue"}), (std::vector<std::string>{"box queue 0", "box queue 7", "box queue 65535"}));
}

TEST_F(MessageQueueTest, RepeatAndClear) {
    call(ovl1_func_80169550); // last id 0: nothing
    EXPECT_TRUE(waiting().empty());
    write_u32(queue + Q::presenter, presenter);
    push(0x33);
    update();
    set_args({queue, presenter});
    call(ovl1_func_80169044);
    EXPECT_EQ(result_u32(), 0u);
    set_args({queue});
    call(ovl1_func_80169528);
    EXPECT_EQ(waiting(), (std::vector<std::pair<uint32_t, int32_t>>{{0x33, 2}}));
    push(0x44);
    write_u32(queue + Q::presenter, presenter);
    write_u32(queue + Q::current, 5);
    write_u32(queue + Q::busy, 1);
    set_args({queue});
    call(ovl1_func_80169228);
    EXPECT_TRUE(waiting().empty());
    EXPECT_EQ(read_u32(queue + Q::busy), 0u);
    EXPECT_EQ(read_u16(queue + Q::last_id), 0u);
    EXPECT_EQ(read_u32(queue + Q::presenter), presenter);
    EXPECT_EQ(read_u32(queue + Q::current), 5u);
    EXPECT_EQ(push(1), 1);
}

TEST_F(MessageQueueTest, TheDestructorReleasesTheNodesButNotTheRequests) {
    push(1);
    push(2);
    const uint32_t s = read_u32(queue + Q::sentinel);
    const uint32_t n1 = read_u32(s), n2 = read_u32(n1);
    const uint32_t r1 = read_u32(n1 + 8);
    frees.clear();
    call(ovl1_func_80169488);
    EXPECT_EQ(frees, (std::vector<uint32_t>{n1, n2, s}));
    EXPECT_NE(r1, 0u);
    EXPECT_EQ(read_u32(queue + Q::sentinel), 0u);
    EXPECT_EQ(read_u32(queue + Q::count), 0u);
    EXPECT_EQ(read_u32(queue + UpdateItem::vtable), Q::vtable_address);
    const uint32_t other = 0x80450000;
    set_args({other});
    call(ovl1_func_801695F8);
    set_args({other, 1});
    call(ovl1_func_80169300);
    EXPECT_EQ(frees.back(), other);
}

} // namespace
