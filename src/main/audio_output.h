#pragma once
// The game's audio on an SDL device in queue mode: 16-bit console samples
// become float stereo, scaled by the main volume, with the queue kept short so
// sound stays in step with the picture.

#include <cstddef>
#include <cstdint>

namespace vd {

// What the output needs of an audio device; SDL's by default, a fake in tests.
struct AudioDeviceOps {
    uint32_t (*open)(uint32_t rate) = nullptr; // device id, 0 on failure
    void (*close)(uint32_t device) = nullptr;
    void (*unpause)(uint32_t device) = nullptr;
    uint32_t (*queued_bytes)(uint32_t device) = nullptr;
    void (*clear)(uint32_t device) = nullptr;
    int (*queue)(uint32_t device, const void* data, uint32_t bytes) = nullptr;
    const char* (*error)() = nullptr;
};
// Null restores SDL.
void set_audio_device_ops(const AudioDeviceOps* ops);

// The main volume as a percentage; 100 until a source is given.
void set_main_volume_source(int (*source)());

bool open_audio_device(uint32_t rate);
void reopen_audio_device(uint32_t rate);
void queue_audio_samples(const int16_t* samples, size_t count);
uint64_t audio_frames_remaining();
uint32_t audio_output_rate();

} // namespace vd
