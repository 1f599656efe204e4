#include "hle/placeholder_display_list_processor.h"

namespace Ilvo {

void DisplayListProcessor::loadUCodeGBI(uint32_t textAddress, uint32_t dataAddress, bool) {
    ucodeTextAddress = textAddress;
    ucodeDataAddress = dataAddress;
}

void DisplayListProcessor::processDisplayLists(uint32_t, const uint8_t*) { ++displayListCount; }

void DisplayListProcessor::processRDPLists(uint32_t, const uint8_t*, const uint8_t* end) {
    if (end != nullptr) {
        ++rdpListCount;
    }
}

} // namespace Ilvo
