#include "nuvoline/audio.h"

#include <atomic>

#include "vesk/memory.h"

namespace nuvoline {

namespace {
AudioCallbacks g_audio;
std::atomic<uint32_t> g_rate{48000};
} // namespace

void install_audio_callbacks(const AudioCallbacks& callbacks) { g_audio = callbacks; }

void reset_audio_rate() {
    g_rate = 48000;
    if (g_audio.reopen_output) g_audio.reopen_output(48000);
}

uint32_t audio_rate() { return g_rate; }

void ai_set_frequency(uint32_t rate) {
    if (g_audio.reopen_output) g_audio.reopen_output(rate);
    g_rate = rate;
}

void ai_queue_buffer(uint8_t* rdram, uint32_t buffer, uint32_t length) {
    // The samples stay in rdram's word order: the callback sees the two
    // samples of each word swapped.
    if (length < 2 || !g_audio.push_samples) return;
    g_audio.push_samples(reinterpret_cast<const int16_t*>(vesk::mem::host(rdram, buffer)), length / 2);
}

uint32_t ai_remaining() {
    uint32_t queued = g_audio.samples_pending ? static_cast<uint32_t>(g_audio.samples_pending()) * 4u : 100u;
    uint32_t margin = g_rate / 60;
    return queued < margin ? 0 : queued - margin;
}

} // namespace nuvoline
