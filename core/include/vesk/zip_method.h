#pragma once
// What a zip archive's compression method is called, for the messages that
// refuse an entry packed with one the reader does not decode: the mods' and
// the texture packs' readers tell it alike.

#include <cstdint>

namespace vesk {

// The method's common name ("bzip2", "LZMA", ...), or null for a number no
// zip writer is known to use.
inline const char* zip_method_name(uint32_t method) {
    switch (method) {
    case 0: return "stored";
    case 1: return "shrink";
    case 2:
    case 3:
    case 4:
    case 5: return "reduce";
    case 6: return "implode";
    case 8: return "deflate";
    case 9: return "deflate64";
    case 10: return "PKWARE implode";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 18: return "IBM TERSE";
    case 19: return "IBM LZ77";
    case 93: return "Zstandard";
    case 94: return "MP3";
    case 95: return "XZ";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    case 99: return "AES encryption";
    default: return nullptr;
    }
}

} // namespace vesk
