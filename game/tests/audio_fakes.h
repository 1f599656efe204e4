#pragma once
// Fakes of the game's audio library for the sound manager's tests: the list
// links and the heap as the library defines them, and a sound player whose
// sound states the test drives. Every call is logged in the engine fakes.

#include <cstdint>
#include <vector>

#include "engine_fakes.h"

namespace audio_test {

class AudioFakes {
public:
    explicit AudioFakes(engine_test::EngineFakes& fakes);
    ~AudioFakes();
    AudioFakes(const AudioFakes&) = delete;
    AudioFakes& operator=(const AudioFakes&) = delete;

    // func_8003FFAC and func_8003FFCC: insert after, unlink (logged "link n after", "unlink n").
    void use_list_links();
    // func_80040040 hands out blocks from base upward, rounded to 16 ("alloc count size").
    void use_heap(uint32_t base);
    // The sound player's routines on `states` sound states ("sfxalloc sound", "sfxfree s",
    // "play s", "stop s", "pitch s bits", "vol s v", "pan s p", "fx s m"; s the selected state).
    void use_sound_player(int states);

    static AudioFakes& current();

    engine_test::EngineFakes& fakes;
    uint32_t heap_next = 0;
    int32_t selected = -1;
    std::vector<uint32_t> sound_of; // 0 for a free state
    std::vector<uint32_t> word;     // state word per sound state, 0 stopped
};

} // namespace audio_test
