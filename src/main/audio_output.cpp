#include "audio_output.h"

#include <SDL.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace vd {

namespace {

uint32_t sdl_open(uint32_t rate) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = nullptr;
    return SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
}
void sdl_close(uint32_t d) { SDL_CloseAudioDevice(d); }
void sdl_unpause(uint32_t d) { SDL_PauseAudioDevice(d, 0); }
uint32_t sdl_queued(uint32_t d) { return SDL_GetQueuedAudioSize(d); }
void sdl_clear(uint32_t d) { SDL_ClearQueuedAudio(d); }
int sdl_queue(uint32_t d, const void* data, uint32_t bytes) { return SDL_QueueAudio(d, data, bytes); }
const char* sdl_error() { return SDL_GetError(); }

const AudioDeviceOps sdl_ops{sdl_open, sdl_close, sdl_unpause, sdl_queued, sdl_clear, sdl_queue, sdl_error};

const AudioDeviceOps* g_ops = &sdl_ops;
int (*g_volume)() = nullptr;

std::mutex g_mutex;
uint32_t g_rate = 44100;
uint32_t g_device = 0;
std::vector<float> g_buffer;

// Bytes of one millisecond of queued float stereo; never 0, so a rate of 0
// cannot divide by zero.
uint32_t bytes_per_ms(uint32_t rate) {
    uint32_t b = (2u * rate) / 250u;
    return b ? b : 1u;
}

} // namespace

void set_audio_device_ops(const AudioDeviceOps* ops) { g_ops = ops ? ops : &sdl_ops; }
void set_main_volume_source(int (*source)()) { g_volume = source; }

bool open_audio_device(uint32_t rate) {
    std::lock_guard lock(g_mutex);
    if (g_device != 0) {
        g_ops->close(g_device);
        g_device = 0;
    }
    g_device = g_ops->open(rate);
    g_rate = rate;
    if (g_device != 0)
        g_ops->unpause(g_device);
    else
        std::fprintf(stderr, "Failed to open audio device: %s (continuing without sound)\n", g_ops->error());
    return g_device != 0;
}

void reopen_audio_device(uint32_t rate) {
    uint32_t current;
    {
        std::lock_guard lock(g_mutex);
        current = g_rate;
    }
    if (rate != current) open_audio_device(rate);
}

void queue_audio_samples(const int16_t* samples, size_t count) {
    if (g_device == 0) return;
    g_buffer.resize(count);
    int volume = g_volume ? g_volume() : 100;
    float scale = static_cast<float>(volume / 100.0) * 0.000030517578125f;
    // Each word's halves lie swapped in host memory: index 2k+1 is the left sample.
    for (size_t i = 1; i < count; i += 2) {
        g_buffer[i - 1] = static_cast<float>(samples[i]) * scale;
        g_buffer[i] = static_cast<float>(samples[i - 1]) * scale;
    }
    std::lock_guard lock(g_mutex);
    if (g_device == 0) return;
    uint32_t b = bytes_per_ms(g_rate);
    uint32_t q = g_ops->queued_bytes(g_device);
    uint32_t bytes = static_cast<uint32_t>(count * sizeof(float));
    if (q > 500u * b) {
        std::printf("[VD AUDIO] %zu ms queued, resyncing\n", static_cast<size_t>(q / b));
        std::fflush(stdout);
        g_ops->clear(g_device);
        g_ops->queue(g_device, g_buffer.data(), bytes);
    } else if (q <= 200u * b) {
        g_ops->queue(g_device, g_buffer.data(), bytes);
    }
}

uint64_t audio_frames_remaining() {
    if (g_device == 0) return 0;
    std::lock_guard lock(g_mutex);
    if (g_device == 0) return 0;
    uint32_t frames = g_ops->queued_bytes(g_device) / 8u;
    uint32_t margin = 2u * (g_rate / 60u);
    return frames > margin ? frames - margin : 0;
}

uint32_t audio_output_rate() {
    std::lock_guard lock(g_mutex);
    return g_rate;
}

} // namespace vd
