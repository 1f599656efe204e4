#pragma once
// The display-list processor's entry points as the application calls them.
// Least form until the display-list processor lands: nothing is interpreted;
// the calls are only counted.

#include <cstdint>

namespace Ilvo {

struct State;

struct DisplayListProcessor {
    State* state = nullptr;
    uint32_t ucodeTextAddress = 0;
    uint32_t ucodeDataAddress = 0;
    uint64_t displayListCount = 0;
    uint64_t rdpListCount = 0;

    void setState(State* s) { state = s; }
    void loadUCodeGBI(uint32_t textAddress, uint32_t dataAddress, bool resetFromTask);
    void processDisplayLists(uint32_t address, const uint8_t* displayList);
    // A null end runs no command.
    void processRDPLists(uint32_t address, const uint8_t* start, const uint8_t* end);
};

} // namespace Ilvo
