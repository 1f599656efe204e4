#pragma once
// The audio interface, handed to the port's audio callbacks.

#include <cstddef>
#include <cstdint>

namespace nuvoline {

struct AudioCallbacks {
    void (*push_samples)(const int16_t* samples, size_t count) = nullptr;
    uint64_t (*samples_pending)() = nullptr; // stereo frames queued, not yet played
    void (*reopen_output)(uint32_t rate) = nullptr;
};

void install_audio_callbacks(const AudioCallbacks& callbacks);
// Back to 48000 Hz, reopening the port's output; once when the game starts.
void reset_audio_rate();
uint32_t audio_rate();

void ai_set_frequency(uint32_t rate);
// buffer is a console address; length in bytes.
void ai_queue_buffer(uint8_t* rdram, uint32_t buffer, uint32_t length);
uint32_t ai_remaining();

} // namespace nuvoline
