#pragma once
// Gives the entries of a zip archive their true checksums, so that a change
// to their bytes reaches what reads the entry instead of stopping at the
// archive's checksum check. Stored entries are mended first inside (a stored
// package within an archive is an archive of its own), then summed; deflated
// ones are summed from what they inflate to, when that is small and whole.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk_fuzz {

namespace zip_detail {

inline uint32_t le16(const uint8_t* b, size_t at) { return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8; }
inline uint32_t le32(const uint8_t* b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
inline void put32(uint8_t* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

// The checksum of what a raw deflate stream inflates to, when it ends within
// `most` bytes and gives exactly `expected` of them.
inline bool inflated_crc(const uint8_t* data, size_t size, uint32_t expected, size_t most, uint32_t& crc) {
    if (expected > most) return false;
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    std::vector<uint8_t> out(size_t(expected) + 1);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.total_out == expected;
    inflateEnd(&stream);
    if (whole) crc = uint32_t(crc32(0, out.data(), expected));
    return whole;
}

inline void fix(uint8_t* zip, size_t n, int depth) {
    if (n < 22 || depth > 3) return;
    size_t end = n - 22;
    while (le32(zip, end) != 0x06054B50) {
        if (end == 0 || n - end > 22 + 0xFFFF) return;
        end--;
    }
    size_t at = le32(zip, end + 16);
    for (uint32_t i = 0, count = le16(zip, end + 10); i < count; i++) {
        if (at > n || n - at < 46 || le32(zip, at) != 0x02014B50) return;
        const uint32_t method = le16(zip, at + 10);
        const size_t local = le32(zip, at + 42);
        const uint32_t packed = le32(zip, at + 20);
        const uint32_t unpacked = le32(zip, at + 24);
        if (local <= n && n - local >= 30 && le32(zip, local) == 0x04034B50) {
            const size_t data = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
            if (data <= n && packed <= n - data) {
                uint32_t crc = 0;
                bool known = false;
                if (method == 0) {
                    fix(zip + data, packed, depth + 1);
                    crc = uint32_t(crc32(0, zip + data, packed));
                    known = true;
                } else if (method == 8) {
                    known = inflated_crc(zip + data, packed, unpacked, size_t(1) << 20, crc);
                }
                if (known) {
                    put32(zip, at + 16, crc);
                    put32(zip, local + 14, crc);
                }
            }
        }
        at += 46 + le16(zip, at + 28) + le16(zip, at + 30) + le16(zip, at + 32);
    }
}

} // namespace zip_detail

inline void fix_zip_checksums(std::vector<uint8_t>& zip) { zip_detail::fix(zip.data(), zip.size(), 0); }

} // namespace vesk_fuzz
