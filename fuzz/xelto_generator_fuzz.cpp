// The live generator on any code: the input's words are the functions of a
// one-section mod, each ending with the delay slot of a "jr ra".
#include <cstring>
#include <string>

#include "xelto/decoder.h"
#include "xelto_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Xelto::disable_pseudo_instructions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr uint32_t section_address = 0x80100000u;
    size = size & ~size_t{3};
    if (size == 0 || size > 4096) return 0;
    Xelto::ModSymbols symbols;
    Xelto::ModSection section;
    section.address = section_address;
    section.relocatable = true;
    section.name = "mod_section_0";
    section.size = static_cast<uint32_t>(size);
    symbols.sections.push_back(section);
    symbols.code_bytes.assign(data, data + size);
    uint32_t start = 0;
    bool after_return = false;
    for (uint32_t off = 0; off < size; off += 4) {
        uint32_t word = uint32_t{data[off]} << 24 | uint32_t{data[off + 1]} << 16 | uint32_t{data[off + 2]} << 8 |
                        data[off + 3];
        // A function ends with the delay slot of its "jr ra", or with the input.
        if (after_return || off + 4 == size) {
            uint32_t end = off + 4;
            Xelto::ModFunction f;
            f.address = section_address + start;
            f.file_offset = start;
            f.name = "func_" + std::to_string(symbols.functions.size());
            for (uint32_t w = start; w < end; w += 4) {
                uint32_t v;
                std::memcpy(&v, data + w, 4);
                f.words.push_back(v);
            }
            symbols.functions_by_address[f.address].push_back(symbols.functions.size());
            symbols.functions.push_back(std::move(f));
            start = end;
        }
        after_return = word == 0x03E00008u;
    }
    (void)vesk_fuzz::translate_all(symbols);
    return 0;
}
