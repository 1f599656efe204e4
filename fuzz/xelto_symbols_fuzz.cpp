// A mod's symbol file with its code file, read and translated. The input is
// a little-endian u32 length of the symbol file, the symbol file, then the
// code file.
#include <cstdio>
#include <unordered_map>

#include "fuzz_support.h"
#include "xelto/decoder.h"
#include "xelto_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Xelto::disable_pseudo_instructions();
    // Parse errors print a line each; keep the fuzzer's output readable.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t syms_size = vesk_fuzz::take_u32(data, size);
    if (syms_size > size) syms_size = static_cast<uint32_t>(size);
    // Game sections a mod may refer to by their ROM address.
    static const std::unordered_map<uint32_t, uint16_t> sections_by_vrom = {
        {0x00001000, 0}, {0x000A3870, 1}, {0x000F1550, 2}};
    Xelto::ModSymbols symbols;
    Xelto::ModSymbolsReadResult result =
        Xelto::read_mod_symbol_file(data, syms_size, data + syms_size, size - syms_size, sections_by_vrom, symbols);
    if (result == Xelto::ModSymbolsReadResult::Good) (void)vesk_fuzz::translate_all(symbols);
    return 0;
}
