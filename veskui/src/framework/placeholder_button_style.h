#pragma once
// Least form of the button colour styles until the buttons land: the values
// only, for callers that pass a style along.

#include <cstdint>

namespace veskui {

enum class ButtonStyle : uint32_t {
    Primary = 0,
    Secondary = 1,
    Tertiary = 2,
    Success = 3,
    Warning = 4,
    Danger = 5,
    Basic = 6,
};

} // namespace veskui
