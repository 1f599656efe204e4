#pragma once
// The table of cached TMEM textures: small stable indices, per-index arrays
// the framebuffer renderer copies whole, least-recently-used eviction with a
// grace that grows with a texture's time in use.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "textures/ilvo_texture.h"
#include "textures/ilvo_replacement_map.h"

namespace Ilvo {

struct TextureFloat2 {
    float x = 0.0f, y = 0.0f;
};

struct TextureFloat3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct TextureAccess {
    uint32_t index = 0;
    uint64_t frame = 0;
};

struct TextureMap {
    using AccessList = std::list<TextureAccess>;

    std::unordered_map<uint64_t, uint32_t> hashMap;
    std::vector<std::unique_ptr<Texture>> textures;
    std::vector<TextureFloat3> cachedTextureDimensions;
    std::vector<Texture *> replacementTextures;
    std::vector<TextureFloat3> replacementDimensions;
    std::vector<bool> replacementHalfShift;
    std::vector<bool> replacementReferenced;
    std::vector<TextureFloat2> replacementScales;
    std::vector<uint64_t> hashes;
    std::vector<uint32_t> freeIndices;
    std::vector<uint32_t> versions;
    std::vector<uint64_t> creationFrames;
    uint32_t globalVersion = 0;
    AccessList accessList;
    std::vector<AccessList::iterator> accessIterators;
    std::vector<std::unique_ptr<Texture>> texturesToDelete;
    ReplacementMap replacementMap;
    // Flipped by a key outside the cache mutex.
    std::atomic<bool> replacementsEnabled{true};

    TextureMap() = default;
    TextureMap(const TextureMap &) = delete;
    TextureMap &operator=(const TextureMap &) = delete;

    // A hash already mapped keeps its index: the old texture goes to the
    // deletion list and its replacement attachment is released.
    void add(uint64_t hash, uint64_t creationFrame, std::unique_ptr<Texture> texture);
    void replace(uint64_t hash, Texture *replacement, bool halfShift, bool referenced);
    bool use(uint64_t hash, uint64_t frame, uint32_t &index, TextureFloat2 &scale, TextureFloat3 &dimensions,
             bool &replaced, bool &mipmapped, bool &halfShift);
    // A frame being recorded samples the texture: in use from that frame on,
    // so that the eviction at the frame's end leaves it for its draws.
    bool touch(uint64_t hash, uint64_t frame);
    bool evict(uint64_t frame, std::vector<uint64_t> &evictedHashes);

    // Frames without use a texture survives, given the frames it was in use.
    static uint64_t graceFrames(uint64_t age);

private:
    // The texture at the front of the access list, last used in the frame.
    void markUsed(uint32_t index, uint64_t frame);
    void detachReplacement(uint32_t index);
};

} // namespace Ilvo
