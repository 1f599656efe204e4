#include "vesk/mods/bps.h"

namespace vesk::mods {

namespace {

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
    if (patch.size() < 4 || patch[0] != 'B' || patch[1] != 'P' || patch[2] != 'S' || patch[3] != '1') return 1;
    Reader r{patch, 4};
    uint64_t source_size = 0, target_size = 0, metadata_size = 0;
    if (!r.number(source_size) || !r.number(target_size) || !r.number(metadata_size)) return 1;
    if (metadata_size >= patch.size() - r.pos) return 1;
    r.pos += metadata_size;
    if (source_size != source.size()) return 2;
    if (patch.size() < 12 || r.pos > patch.size() - 12) return 1;

    // The target size comes from the patch: reserve only what the patch could
    // plausibly produce, never a size it merely claims.
    std::vector<uint8_t> target;
    const uint64_t plausible = uint64_t(source.size()) + patch.size();
    target.reserve(static_cast<size_t>(target_size < plausible ? target_size : plausible));

    const size_t actions_end = patch.size() - 12;
    int64_t source_offset = 0;
    int64_t target_offset = 0;
    // Every action appends at least one byte; a cap keeps a patch of tiny
    // actions with huge lengths from running the output out of memory.
    const uint64_t output_cap = uint64_t(source.size()) * 2 + uint64_t(patch.size()) * 128 + (64ull << 20);
    while (r.pos < actions_end) {
        uint64_t action = 0;
        if (!r.number(action)) return 1;
        const uint64_t kind = action & 3;
        const uint64_t length = (action >> 2) + 1;
        if (length > output_cap - target.size() || target.size() > output_cap) return 1;
        switch (kind) {
        case 0: { // SourceRead
            const uint64_t at = target.size();
            if (at > source.size() || length > source.size() - at) return 1;
            target.insert(target.end(), source.begin() + at, source.begin() + at + length);
            break;
        }
        case 1: { // TargetRead
            if (length > patch.size() - r.pos) return 1;
            target.insert(target.end(), patch.begin() + r.pos, patch.begin() + r.pos + length);
            r.pos += length;
            break;
        }
        case 2: { // SourceCopy
            int64_t delta = 0;
            if (!r.signed_number(delta) || !move_offset(source_offset, delta)) return 1;
            const uint64_t at = static_cast<uint64_t>(source_offset);
            if (at > source.size() || length > source.size() - at) return 1;
            target.insert(target.end(), source.begin() + at, source.begin() + at + length);
            source_offset += static_cast<int64_t>(length);
            break;
        }
        default: { // TargetCopy: may read what it has just written
            int64_t delta = 0;
            if (!r.signed_number(delta) || !move_offset(target_offset, delta)) return 1;
            if (static_cast<uint64_t>(target_offset) >= target.size()) return 1;
            for (uint64_t i = 0; i < length; ++i) target.push_back(target[target_offset++]);
            break;
        }
        }
    }
    if (r.pos != actions_end) return 1;
    out = std::move(target);
    return 0;
}

} // namespace vesk::mods
