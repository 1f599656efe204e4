#pragma once
// A BPS writer of the tests' own: numbers, actions, and a footer of CRC-32
// values computed bit by bit here (the reflected polynomial 0xEDB88320).

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::test {

inline uint32_t naive_crc32(const std::vector<uint8_t>& bytes, size_t count) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0u);
    }
    return ~crc;
}
inline uint32_t naive_crc32(const std::vector<uint8_t>& bytes) { return naive_crc32(bytes, bytes.size()); }

inline void put_le32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
}

// The footer of a finished patch written anew: source and target CRC as
// given, then the patch's own CRC over everything before it.
inline void seal_bps(std::vector<uint8_t>& patch, uint32_t source_crc, uint32_t target_crc) {
    put_le32(patch, patch.size() - 12, source_crc);
    put_le32(patch, patch.size() - 8, target_crc);
    put_le32(patch, patch.size() - 4, naive_crc32(patch, patch.size() - 4));
}

struct BpsWriter {
    std::vector<uint8_t> bytes;

    BpsWriter() {
        static const char magic[] = "BPS1";
        bytes.assign(magic, magic + 4);
    }

    void number(uint64_t v) {
        for (;;) {
            uint8_t x = v & 0x7F;
            v >>= 7;
            if (v == 0) {
                bytes.push_back(0x80 | x);
                return;
            }
            bytes.push_back(x);
            --v;
        }
    }
    void signed_number(int64_t v) { number((uint64_t(v < 0 ? -v : v) << 1) | (v < 0 ? 1 : 0)); }
    BpsWriter& header(uint64_t source, uint64_t target, const std::string& metadata = "") {
        number(source);
        number(target);
        number(metadata.size());
        bytes.insert(bytes.end(), metadata.begin(), metadata.end());
        return *this;
    }
    BpsWriter& source_read(uint64_t length) { number(((length - 1) << 2) | 0); return *this; }
    BpsWriter& target_read(const std::string& data) {
        number(((data.size() - 1) << 2) | 1);
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    BpsWriter& source_copy(uint64_t length, int64_t delta) {
        number(((length - 1) << 2) | 2);
        signed_number(delta);
        return *this;
    }
    BpsWriter& target_copy(uint64_t length, int64_t delta) {
        number(((length - 1) << 2) | 3);
        signed_number(delta);
        return *this;
    }
    // The patch with its footer for this source and target.
    std::vector<uint8_t> finish(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target) const {
        return finish_with(naive_crc32(source), naive_crc32(target));
    }
    std::vector<uint8_t> finish_with(uint32_t source_crc, uint32_t target_crc) const {
        std::vector<uint8_t> out = bytes;
        out.insert(out.end(), 12, 0);
        seal_bps(out, source_crc, target_crc);
        return out;
    }
};

} // namespace vesk::test
