// The MIPS decoder on any words, with and without pseudo-instructions.
#include <cstring>

#include "xelto/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Xelto::DecoderConfig plain = Xelto::decoder_config();
    Xelto::DecoderConfig no_pseudo = plain;
    no_pseudo.pseudo = false;
    for (size_t i = 0; i + 4 <= size; i += 4) {
        uint32_t word = uint32_t{data[i]} << 24 | uint32_t{data[i + 1]} << 16 | uint32_t{data[i + 2]} << 8 | data[i + 3];
        uint32_t vram = 0x80000000u + static_cast<uint32_t>(i);
        Xelto::Instruction a = Xelto::decode(word, vram, plain);
        Xelto::Instruction b = Xelto::decode(word, vram, no_pseudo);
        (void)Xelto::instr_name(a.id());
        (void)Xelto::instr_name(b.id());
    }
    return 0;
}
