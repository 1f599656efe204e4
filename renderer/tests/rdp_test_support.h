#pragma once
// A frame state for RDP tests, and stand-ins for what texture loads ask
// beyond the RDP: replacement packs that answer every hash alike, and stored
// framebuffers given as a list, which record what the RDP tells them.

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hle/ilvo_tmem.h"
#include "hle/ilvo_state.h"

namespace ilvo_test {

struct FakeReplacements : Ilvo::TMEMReplacementLookup {
    bool answer = true;
    mutable std::vector<uint64_t> asked;

    bool findReplacementIndex(uint64_t hash) const override {
        asked.push_back(hash);
        return answer;
    }
};

inline std::string hex(uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%" PRIX64, v);
    return text;
}

// A value as the call log prints an argument.
inline std::string logged(uint64_t v) {
    char text[32];
    const int64_t s = static_cast<int64_t>(v);
    if (s > 0xFFFF) {
        std::snprintf(text, sizeof(text), "0x%" PRIX64, v);
    } else {
        std::snprintf(text, sizeof(text), "%" PRId64, s);
    }
    return text;
}

struct FakeFramebuffers : Ilvo::TMEMFramebufferAccess {
    struct Stored {
        uint32_t address = 0, end = 0;
        uint64_t modification = 0;
        bool maps = true;
        Ilvo::TileCopyCache cache;
    };
    std::vector<Stored> stored;
    std::vector<std::string> log;
    std::vector<Ilvo::TileCopySlot> slotStore = std::vector<Ilvo::TileCopySlot>(8);
    uint64_t frame = 1;
    uint64_t nextId = 1;

    void markTMEMRange(uint32_t tmemStart, uint32_t sizeWords, uint32_t mask) override {
        log.push_back("mark(" + std::to_string(tmemStart) + "," + std::to_string(sizeWords) + "," +
                      std::to_string(mask) + ")");
    }
    bool findMostRecentContaining(uint32_t start, uint32_t end, Ilvo::StoredFramebuffer& out) override {
        for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
            if (it->address < end && start < it->end) {
                out.address = it->address;
                out.end = it->end;
                out.modification = it->modification;
                out.tileCopies = &it->cache;
                out.handle = &*it;
                return true;
            }
        }
        return false;
    }
    bool tileRegion(const Ilvo::StoredFramebuffer& fb, uint32_t start, uint32_t, uint32_t lineTexels, uint32_t rows,
                    bool, uint8_t, Ilvo::FramebufferTileKey& out) override {
        if (!static_cast<Stored*>(fb.handle)->maps) {
            return false;
        }
        out = {};
        out.address = fb.address;
        out.left = start - fb.address;
        out.right = out.left + lineTexels;
        out.bottom = rows;
        out.lineWidth = lineTexels;
        return true;
    }
    void checkTileOperation(uint32_t address, uint32_t tmemStart, uint32_t sizeWords, uint32_t mask, bool rgba32,
                            bool inside, std::vector<Ilvo::TileCopySlot*>* slots) override {
        log.push_back("check(" + hex(address) + "," + std::to_string(tmemStart) + "," + std::to_string(sizeWords) +
                      "," + std::to_string(mask) + "," + std::to_string(rgba32) + "," + std::to_string(inside) +
                      "," + (slots != nullptr ? "slots" : "none") + ")");
        if (slots != nullptr) {
            slots->push_back(&slotStore[0]);
            if (rgba32) {
                slots->push_back(&slotStore[1]);
            }
        }
    }
    uint64_t frameCounter() const override { return frame; }
    uint64_t acquireTileCopyId(uint32_t width, uint32_t height) override {
        log.push_back("acquire(" + std::to_string(width) + "," + std::to_string(height) + ")");
        return nextId++;
    }
    Ilvo::FramebufferOperation makeCreateTileCopy(uint64_t id, const Ilvo::FramebufferTileKey&) override {
        Ilvo::FramebufferOperation op;
        op.kind = Ilvo::FramebufferOperationKind::CreateTileCopy;
        op.id = id;
        return op;
    }
};

} // namespace ilvo_test

namespace ilvo_test {

// A frame state over a little console memory, with helpers that lay bytes out
// as the console does (byte a at host a ^ 3).
struct RDPBench {
    static constexpr uint32_t MemorySize = 0x20000;

    std::vector<uint64_t> storage = std::vector<uint64_t>(MemorySize / 8, 0);
    uint8_t* rdram = reinterpret_cast<uint8_t*>(storage.data());
    std::unique_ptr<Ilvo::State> state;
    Ilvo::RDP* rdp = nullptr;

    RDPBench() {
        state = std::make_unique<Ilvo::State>(rdram, nullptr, nullptr);
        state->rdramSize = MemorySize;
        rdp = &state->rdp;
    }

    void put8(uint32_t address, uint8_t v) { rdram[address ^ 3] = v; }
    uint8_t get8(uint32_t address) const { return rdram[address ^ 3]; }
    // Fills [address, address + count) with a byte pattern of the address.
    void pattern(uint32_t address, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t a = address + i;
            put8(a, static_cast<uint8_t>((a * 7) ^ (a >> 8)));
        }
    }
    bool marked(uint32_t attribute) const { return (state->dirtyAttributes >> attribute) & 1; }
    const Ilvo::FramebufferPair& pair() const {
        const Ilvo::Workload& w = state->workload;
        return w.framebufferPairs[w.currentFramebufferPairIndex()];
    }
};

} // namespace ilvo_test
