#pragma once
// The framebuffer manager as the frame state drives it while a frame is
// interpreted. Least form until the framebuffer manager lands: framebuffers
// are remembered by address with their sizes, flags and write stamps; no TMEM
// load is ever traced to a framebuffer and RDRAM is never found changed.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "render/placeholder_framebuffer_operation.h"

namespace Ilvo {

// Bits of a framebuffer pair's colour and depth flag words.
constexpr uint32_t PairReadBack = 1;         // the framebuffer is read back before drawing
constexpr uint32_t PairReadsFramebuffer = 2; // colour word: a tile reads framebuffer memory
constexpr uint32_t PairNeedsSync = 4;        // colour word: framebuffer synchronisation needed

struct Framebuffer {
    uint32_t address = 0;
    uint8_t siz = 0;
    uint16_t width = 0;
    uint32_t height = 0;
    // Set when the CPU or an overlapping framebuffer changed the bytes.
    bool modifiedByCPU = false;
    bool overwritten = false;
    // Set when a TMEM load read the framebuffer back.
    bool readBack = false;
    uint64_t writtenBytes = 0;
    uint8_t lastFormat = 0;
    uint64_t writeTimestamp = 0;
};

struct TMEMSource {
    uint64_t tileCopyId = 0;
    uint32_t width = 0, height = 0, lineWidth = 0;
    uint8_t siz = 0, fmt = 0, reinterpret = 0, framebufferOverlap = 0;
};

struct FramebufferManager {
    std::unordered_map<uint32_t, Framebuffer> framebuffers;
    uint64_t frameCounter = 0;
    uint64_t writeCounter = 0;

    Framebuffer& get(uint32_t address, uint8_t siz, uint16_t width, uint32_t height) {
        Framebuffer& fb = framebuffers[address];
        fb.address = address;
        fb.siz = siz;
        fb.width = width;
        if (height > fb.height) {
            fb.height = height;
        }
        return fb;
    }

    Framebuffer* find(uint32_t address) {
        auto it = framebuffers.find(address);
        return it == framebuffers.end() ? nullptr : &it->second;
    }

    TMEMSource findTMEMSources(uint32_t, uint32_t, uint32_t, uint8_t, uint8_t, bool, uint32_t) const { return {}; }

    void markOverlapping(const Framebuffer& source, uint32_t start, uint32_t end) {
        for (auto& [address, fb] : framebuffers) {
            if (&fb == &source) {
                continue;
            }
            const uint64_t fbEnd = uint64_t(fb.address) + fb.writtenBytes;
            if (fb.address < end && start < fbEnd) {
                fb.overwritten = true;
            }
        }
    }

    uint64_t nextWriteTimestamp() { return ++writeCounter; }
    void resetTMEMUsage() {}
    void logRanges(ByteRangeLog& log, const uint8_t*, uint32_t pairIndex) const {
        for (const auto& [address, fb] : framebuffers) {
            log.entries.push_back({pairIndex, address, static_cast<uint32_t>(fb.writtenBytes)});
        }
    }
    void collectChangedRanges(const uint8_t*, std::vector<Framebuffer*>& changed, bool) { changed.clear(); }
    void discardFramebuffers(const std::vector<uint32_t>& addresses) {
        for (uint32_t a : addresses) {
            framebuffers.erase(a);
        }
    }
};

} // namespace Ilvo
