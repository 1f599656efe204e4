#pragma once
// The RDP's tile descriptor as the texture cache copies it.

#include <cstdint>

namespace Ilvo {

struct LoadTile {
    uint8_t fmt = 0;     // 0 RGBA
    uint8_t siz = 0;     // 0 four bits, 1 eight, 2 sixteen, 3 thirty-two
    uint16_t line = 0;   // row stride in 8-byte words
    uint16_t tmem = 0;   // start in 8-byte words
    uint8_t palette = 0; // palette of a 4-bit texture
    uint8_t cms = 0, cmt = 0;
    uint8_t masks = 0, maskt = 0;
    uint8_t shifts = 0, shiftt = 0;
    uint16_t uls = 0, ult = 0, lrs = 0, lrt = 0;
};

} // namespace Ilvo
