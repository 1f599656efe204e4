#include "engine_fakes.h"
#include "translated_functions.h"
#include "vesk/testkit.h"

using engine_test::call_text;
using engine_test::EndOfScript;
using engine_test::EngineFakes;

namespace {

constexpr uint32_t fs = 0x8007A590;
constexpr uint32_t cont_queue = 0x8007AEE8;
constexpr uint32_t serial_queue = 0x8007AF38;
constexpr uint32_t rumble_queue = 0x8007A5B0;
constexpr uint32_t level = 0x8007A550;
constexpr uint32_t stop = 0x8007A554;
constexpr uint32_t pak = 0x8007A624;
constexpr uint32_t status = 0x8007A5C8;
constexpr uint32_t pfs0 = 0x8007AD08;
constexpr uint32_t rumble_k = 0x800284A0;
constexpr uint32_t msg_tick = 0xFFFFFFFF;

class ControllerTest : public vesk::test::GameTest {
protected:
    void SetUp() override {
        fakes.rdram = rdram;
        fakes.use_fake_queues();
        fakes.record_os_routines();
        fakes.queue(rumble_queue).capacity = 16;
        fakes.queue(cont_queue).capacity = 1;
        fakes.before_recv = [this](uint32_t q) {
            if (q == serial_queue) fakes.push(serial_queue, 0); // the SI answers at once
        };
        write_f32(rumble_k, 4.0f);
        write_u8(0x800A4749, 60); // refresh rate
    }
    // Runs the controller thread over the given requests.
    void run(std::initializer_list<uint32_t> messages) {
        for (uint32_t m : messages) fakes.push(cont_queue, m);
        set_args({fs});
        EXPECT_THROW(call(&func_80029C48), EndOfScript);
    }
    void rumble_capable(uint32_t pad) {
        write_u16(status + 4 * pad, 0x0005);
        write_u8(status + 4 * pad + 2, 0x01);
        write_u8(status + 4 * pad + 3, 0);
    }
    void request(uint32_t pad, float strength) {
        set_args({pad, vesk::f32_to_bits(strength)});
        call(&func_8002A354);
    }
    // Reads with a re-query: detects the Paks and takes queued rumble requests.
    void requery_read() {
        write_u8(fs + 0x16, 1);
        run({0});
    }
    void tick(uint32_t retrace) {
        write_u32(fs + 4, retrace);
        run({msg_tick});
    }
    std::vector<std::string> motor_calls() {
        auto v = fakes.calls({"motor"});
        fakes.clear_calls();
        return v;
    }
    int8_t level_of(uint32_t pad) { return static_cast<int8_t>(read_u8(level + pad)); }

    EngineFakes fakes;
};

const std::string motor_on = call_text("motor", {pfs0, 1});
const std::string motor_off = call_text("motor", {pfs0, 0});

} // namespace

TEST_F(ControllerTest, ReadCopiesThePreviousButtonsThenReadsAndClearsTheBusyFlag) {
    write_u16(0x8007AF00 + 6 * 2, 0xBEEF);
    write_u8(fs + 0x16, 0);
    run({0});
    EXPECT_EQ(read_u16(0x8007A5E0 + 2 * 2), 0xBEEF);
    EXPECT_EQ(fakes.calls({"readdata", "getread", "query"}),
              (std::vector<std::string>{call_text("readdata", {serial_queue}), call_text("getread", {0x8007AF00})}));
    EXPECT_EQ(read_u8(fs + 0x18), 0);
}

TEST_F(ControllerTest, LevelFourRunsTheMotorForHalfOfEveryEightRetraces) {
    rumble_capable(0);
    request(0, 1.0f); // 1.0 x 4.0 -> level 4
    EXPECT_EQ(fakes.drain(rumble_queue), std::vector<uint32_t>{0x400});
    request(0, 1.0f);
    requery_read();
    EXPECT_EQ(read_u8(pak), 1);
    EXPECT_EQ(level_of(0), 4);
    EXPECT_EQ(fakes.calls({"motorinit"}), std::vector<std::string>{call_text("motorinit", {serial_queue, pfs0, 0})});
    EXPECT_EQ(motor_calls(), std::vector<std::string>{motor_on}) << "the first request starts the motor";
    std::vector<std::string> expected;
    for (uint32_t r = 0; r < 16; ++r) {
        tick(r);
        auto calls = motor_calls();
        if (r % 8 == 0)
            EXPECT_EQ(calls, std::vector<std::string>{motor_on}) << r;
        else if (r % 8 == 4)
            EXPECT_EQ(calls, std::vector<std::string>{motor_off}) << r;
        else
            EXPECT_TRUE(calls.empty()) << r;
    }
}

TEST_F(ControllerTest, NegativeStrengthIsAPulseInSecondsCappedAtTwo) {
    struct Case {
        float seconds;
        int32_t level;
    } cases[] = {{-1.0f, -60}, {-5.0f, -120}, {-0.5f, -30}, {9.0f, 8}};
    for (const Case& c : cases) {
        request(1, c.seconds);
        auto q = fakes.drain(rumble_queue);
        ASSERT_EQ(q.size(), 1u) << c.seconds;
        EXPECT_EQ(q[0], static_cast<uint32_t>(c.level) * 256u + 1u) << c.seconds;
    }

    rumble_capable(0);
    request(0, -1.0f);
    requery_read();
    EXPECT_EQ(level_of(0), -60);
    EXPECT_EQ(motor_calls(), std::vector<std::string>{motor_on});
    for (uint32_t r = 0; r < 59; ++r) tick(r);
    EXPECT_EQ(level_of(0), -1);
    EXPECT_TRUE(motor_calls().empty()) << "a pulse sends nothing while it runs";
    tick(59);
    EXPECT_EQ(level_of(0), 0);
    EXPECT_EQ(read_u8(stop), 3);
    for (uint32_t r = 60; r < 64; ++r) tick(r);
    EXPECT_EQ(motor_calls(), std::vector<std::string>(4, motor_off)) << "stop commands until the next request";
    EXPECT_EQ(read_u8(stop), 3);
}

TEST_F(ControllerTest, ZeroStrengthStopsAndRequestsAreFilteredAndDroppedWhenFull) {
    write_u8(level + 2, 5);
    request(2, 0.0f);
    EXPECT_EQ(level_of(2), 0);
    EXPECT_EQ(read_u8(stop + 2), 3);
    EXPECT_TRUE(fakes.drain(rumble_queue).empty());

    request(4, 1.0f);
    write_u8(0x8006A201, 1); // attract demo
    request(0, 1.0f);
    EXPECT_TRUE(fakes.drain(rumble_queue).empty());
    write_u8(0x8006A201, 0);

    for (int i = 0; i < 20; ++i) request(0, 1.0f);
    EXPECT_EQ(fakes.drain(rumble_queue).size(), 16u);
}

TEST_F(ControllerTest, AFailedRumblePakInitSticksUntilStopAll) {
    rumble_capable(0);
    fakes.set_result("motorinit", -1);
    request(0, 1.0f);
    requery_read();
    EXPECT_EQ(static_cast<int8_t>(read_u8(pak)), -1);
    EXPECT_EQ(read_u8(stop), 0);
    EXPECT_EQ(level_of(0), 0) << "no Pak: the level falls back to 0";
    EXPECT_TRUE(motor_calls().empty());

    fakes.clear_calls();
    request(0, 1.0f);
    requery_read();
    EXPECT_TRUE(fakes.calls({"motorinit", "motor"}).empty()) << "a failed Pak is not tried again";

    call(&func_8002A304);
    EXPECT_EQ(read_u8(pak), 0);
    fakes.set_result("motorinit", 0);
    requery_read();
    EXPECT_EQ(fakes.calls({"motorinit"}).size(), 1u);
    EXPECT_EQ(read_u8(pak), 1);
}

TEST_F(ControllerTest, RequestsWaitWhileNoRequeryIsAskedAndPadsWithoutAPakAreReset) {
    rumble_capable(0);
    request(0, 1.0f);
    write_u8(fs + 0x16, 0);
    run({0});
    EXPECT_EQ(fakes.queue(rumble_queue).messages.size(), 1u);
    EXPECT_EQ(level_of(0), 0);

    write_u8(pak + 3, 1);
    write_u8(status + 4 * 3 + 3, 0x80); // no answer from pad 3
    requery_read();
    EXPECT_EQ(fakes.queue(rumble_queue).messages.size(), 0u);
    EXPECT_EQ(level_of(0), 4);
    EXPECT_EQ(read_u8(pak + 3), 0);
}

TEST_F(ControllerTest, AMotorThatFailsToStartClearsThePakAndTheLevel) {
    rumble_capable(0);
    requery_read();
    ASSERT_EQ(read_u8(pak), 1);
    fakes.set_result("motor", -1);
    request(0, 1.0f);
    requery_read();
    EXPECT_EQ(read_u8(pak), 0);
    EXPECT_EQ(level_of(0), 0);
}
