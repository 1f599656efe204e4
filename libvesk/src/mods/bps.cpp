#include "vesk/mods/bps.h"

#include <zlib.h>

#include <cstdio>

namespace vesk::mods {

namespace {

uint32_t crc32_of(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(crc32_z(crc32_z(0, nullptr, 0), bytes.data(), bytes.size()));
}

uint32_t le32_at(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

struct Reader {
    std::span<const uint8_t> patch;
    size_t pos = 0;

    // False when the number runs to the end of the patch, or grows past what
    // 64 bits hold (no patch of a real image needs such a number).
    bool number(uint64_t& out) {
        uint64_t value = 0;
        uint64_t factor = 1;
        for (int bytes = 0;; ++bytes) {
            if (pos >= patch.size() || bytes >= 10) return false;
            const uint8_t b = patch[pos++];
            const uint64_t part = uint64_t(b & 0x7F);
            if (factor != 0 && part > (UINT64_MAX - value) / factor) return false;
            value += part * factor;
            if (b & 0x80) break;
            if (factor > UINT64_MAX / 128) return false;
            factor *= 128;
            if (value > UINT64_MAX - factor) return false;
            value += factor;
        }
        out = value;
        return true;
    }

    bool signed_number(int64_t& out) {
        uint64_t v = 0;
        if (!number(v)) return false;
        const int64_t magnitude = static_cast<int64_t>(v >> 1);
        out = (v & 1) ? -magnitude : magnitude;
        return true;
    }
};

// offset += delta without overflow; false when the result is negative.
bool move_offset(int64_t& offset, int64_t delta) {
    if (__builtin_add_overflow(offset, delta, &offset)) return false;
    return offset >= 0;
}

} // namespace

int apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch, std::vector<uint8_t>& out) {
    std::string reason;
    return apply_bps_patch(source, patch, out, reason);
}

int apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch, std::vector<uint8_t>& out,
                    std::string& reason) {
    const auto refuse = [&reason](int result, std::string text) {
        reason = std::move(text);
        return result;
    };
    if (patch.size() < 4 || patch[0] != 'B' || patch[1] != 'P' || patch[2] != 'S' || patch[3] != '1')
        return refuse(1, "not a BPS patch");
    Reader r{patch, 4};
    uint64_t source_size = 0, target_size = 0, metadata_size = 0;
    if (!r.number(source_size) || !r.number(target_size) || !r.number(metadata_size) ||
        metadata_size >= patch.size() - r.pos)
        return refuse(1, "the patch ends inside its header");
    r.pos += metadata_size;
    if (source_size != source.size())
        return refuse(2, "the patch is for a ROM of " + std::to_string(source_size) + " bytes; this ROM has " +
                             std::to_string(source.size()));
    if (patch.size() < 12 || r.pos > patch.size() - 12) return refuse(1, "the patch ends before its checksums");

    // The footer: source, target and patch CRC-32, little-endian.
    const size_t footer = patch.size() - 12;
    const uint32_t patch_crc = crc32_of(patch.first(patch.size() - 4));
    if (patch_crc != le32_at(patch, footer + 8))
        return refuse(3, "the patch file is damaged: its checksum is " + hex32(patch_crc) + ", not the " +
                             hex32(le32_at(patch, footer + 8)) + " it records");
    const uint32_t source_crc = crc32_of(source);
    if (source_crc != le32_at(patch, footer))
        return refuse(4, "the patch is for another ROM: this ROM's checksum is " + hex32(source_crc) +
                             ", the patch's source has " + hex32(le32_at(patch, footer)));

    // Every action appends at least one byte; a cap keeps a patch of tiny
    // actions with huge lengths from running the output out of memory. A
    // target beyond it is refused before anything is made.
    const uint64_t output_cap = uint64_t(source.size()) * 2 + uint64_t(patch.size()) * 128 + (64ull << 20);
    if (target_size > output_cap)
        return refuse(5, "the patch claims a patched ROM of " + std::to_string(target_size) +
                             " bytes, more than it can make");
    const auto too_long = [&] {
        return refuse(5, "the patch makes more than the " + std::to_string(target_size) +
                             " bytes its patched ROM should have");
    };

    // Reserve only what the patch could plausibly produce, never a size it
    // merely claims.
    std::vector<uint8_t> target;
    const uint64_t plausible = uint64_t(source.size()) + patch.size();
    target.reserve(static_cast<size_t>(target_size < plausible ? target_size : plausible));

    const size_t actions_end = footer;
    int64_t source_offset = 0;
    int64_t target_offset = 0;
    const auto failed = [&](const char* what) { return refuse(1, std::string("the patch is damaged: ") + what); };
    while (r.pos < actions_end) {
        uint64_t action = 0;
        if (!r.number(action)) return failed("an action runs past its end");
        const uint64_t kind = action & 3;
        const uint64_t length = (action >> 2) + 1;
        if (target.size() > target_size || length > target_size - target.size()) return too_long();
        switch (kind) {
        case 0: { // SourceRead
            const uint64_t at = target.size();
            if (at > source.size() || length > source.size() - at) return failed("a read passes the ROM's end");
            target.insert(target.end(), source.begin() + at, source.begin() + at + length);
            break;
        }
        case 1: { // TargetRead
            if (length > patch.size() - r.pos) return failed("a read passes the patch's end");
            target.insert(target.end(), patch.begin() + r.pos, patch.begin() + r.pos + length);
            r.pos += length;
            break;
        }
        case 2: { // SourceCopy
            int64_t delta = 0;
            if (!r.signed_number(delta) || !move_offset(source_offset, delta))
                return failed("a copy starts outside the ROM");
            const uint64_t at = static_cast<uint64_t>(source_offset);
            if (at > source.size() || length > source.size() - at) return failed("a copy passes the ROM's end");
            target.insert(target.end(), source.begin() + at, source.begin() + at + length);
            source_offset += static_cast<int64_t>(length);
            break;
        }
        default: { // TargetCopy: may read what it has just written
            int64_t delta = 0;
            if (!r.signed_number(delta) || !move_offset(target_offset, delta) ||
                static_cast<uint64_t>(target_offset) >= target.size())
                return failed("a copy starts outside what it has made");
            for (uint64_t i = 0; i < length; ++i) target.push_back(target[target_offset++]);
            break;
        }
        }
    }
    if (r.pos != actions_end) return failed("its last action runs into its checksums");
    if (target.size() != target_size)
        return refuse(5, "the patch made " + std::to_string(target.size()) + " bytes; its patched ROM should have " +
                             std::to_string(target_size));
    const uint32_t target_crc = crc32_of(target);
    if (target_crc != le32_at(patch, footer + 4))
        return refuse(6, "the patched ROM's checksum is " + hex32(target_crc) + ", not the " +
                             hex32(le32_at(patch, footer + 4)) + " the patch records");
    out = std::move(target);
    return 0;
}

} // namespace vesk::mods
