#include <gtest/gtest.h>

#include <vector>

#include <SDL.h>

#include "audio_output.h"

namespace {

struct FakeDevice {
    uint32_t next_id = 7;
    bool fail = false;
    int opens = 0;
    int closes = 0;
    uint32_t queued = 0; // bytes the test says are queued before each call
    std::vector<float> last;
    int queue_calls = 0;
    int clears = 0;
} g;

uint32_t f_open(uint32_t) {
    ++g.opens;
    return g.fail ? 0 : g.next_id++;
}
void f_close(uint32_t) { ++g.closes; }
void f_unpause(uint32_t) {}
uint32_t f_queued(uint32_t) { return g.queued; }
void f_clear(uint32_t) { ++g.clears; }
int f_queue(uint32_t, const void* data, uint32_t bytes) {
    ++g.queue_calls;
    const float* f = static_cast<const float*>(data);
    g.last.assign(f, f + bytes / sizeof(float));
    return 0;
}
const char* f_error() { return "no device"; }
const vd::AudioDeviceOps fake_ops{f_open, f_close, f_unpause, f_queued, f_clear, f_queue, f_error};

int g_volume = 100;
int volume() { return g_volume; }

class AudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        g = FakeDevice{};
        g_volume = 100;
        vd::set_audio_device_ops(&fake_ops);
        vd::set_main_volume_source(volume);
        ASSERT_TRUE(vd::open_audio_device(44100));
        g.opens = 0;
        g.closes = 0; // a device left open by an earlier test was closed just now
    }
    void TearDown() override {
        vd::set_audio_device_ops(nullptr);
        vd::set_main_volume_source(nullptr);
    }
    // One stereo frame: the console's left sample is the second value in host order.
    const int16_t frame[2] = {-16384 /* right */, 16384 /* left */};
};

} // namespace

TEST_F(AudioOutputTest, ThresholdsKeepDropAndResync) {
    const uint32_t b = 352; // bytes per millisecond at 44,100 Hz
    struct Case {
        uint32_t queued;
        int queue_calls;
        int clears;
    } cases[] = {{200 * b, 1, 0}, {200 * b + 1, 0, 0}, {500 * b, 0, 0}, {500 * b + 1, 1, 1}, {0, 1, 0}};
    for (const Case& c : cases) {
        g.queue_calls = g.clears = 0;
        g.queued = c.queued;
        testing::internal::CaptureStdout();
        vd::queue_audio_samples(frame, 2);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(g.queue_calls, c.queue_calls) << c.queued;
        EXPECT_EQ(g.clears, c.clears) << c.queued;
        if (c.clears) {
            EXPECT_EQ(out, "[VD AUDIO] 500 ms queued, resyncing\n");
        }
    }
}

TEST_F(AudioOutputTest, LeftAndRightAreSwappedIntoPlaceAndScaledByVolume) {
    vd::queue_audio_samples(frame, 2);
    ASSERT_EQ(g.last.size(), 2u);
    EXPECT_EQ(g.last[0], 0.5f);
    EXPECT_EQ(g.last[1], -0.5f);
    g_volume = 50;
    vd::queue_audio_samples(frame, 2);
    EXPECT_EQ(g.last[0], 0.25f);
    g_volume = 0;
    g.queue_calls = 0;
    vd::queue_audio_samples(frame, 2);
    EXPECT_EQ(g.queue_calls, 1); // silence still counts
    EXPECT_EQ(g.last[0], 0.0f);
}

TEST_F(AudioOutputTest, PendingFramesNeverBelowZero) {
    g.queued = 0;
    EXPECT_EQ(vd::audio_frames_remaining(), 0u);
    g.queued = 1470 * 8;
    EXPECT_EQ(vd::audio_frames_remaining(), 0u);
    g.queued = 1500 * 8;
    EXPECT_EQ(vd::audio_frames_remaining(), 30u);
}

TEST_F(AudioOutputTest, ReopensOnlyOnARateChange) {
    vd::reopen_audio_device(44100);
    EXPECT_EQ(g.opens, 0);
    vd::reopen_audio_device(48000);
    EXPECT_EQ(g.opens, 1);
    EXPECT_EQ(g.closes, 1);
    EXPECT_EQ(vd::audio_output_rate(), 48000u);
}

TEST_F(AudioOutputTest, WithoutADeviceNothingIsQueued) {
    g.fail = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vd::open_audio_device(22050));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to open audio device: no device (continuing without sound)\n");
    g.queue_calls = 0;
    vd::queue_audio_samples(frame, 2);
    EXPECT_EQ(g.queue_calls, 0);
    EXPECT_EQ(vd::audio_frames_remaining(), 0u);
    vd::reopen_audio_device(22050); // a failed rate is not retried
    EXPECT_EQ(g.opens, 1);
}

TEST_F(AudioOutputTest, RateZeroDoesNotDivideByZero) {
    ASSERT_TRUE(vd::open_audio_device(0));
    g.queued = 1000;
    testing::internal::CaptureStdout();
    vd::queue_audio_samples(frame, 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(vd::audio_frames_remaining(), 125u);
}

TEST(AudioOutputSdl, DummyDriverOpensAndQueues) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    vd::set_audio_device_ops(nullptr);
    ASSERT_TRUE(vd::open_audio_device(44100));
    const int16_t samples[4] = {1, 2, 3, 4};
    vd::queue_audio_samples(samples, 4);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
