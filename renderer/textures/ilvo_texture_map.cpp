#include "textures/ilvo_texture_map.h"

#include <algorithm>
#include <utility>

namespace Ilvo {

uint64_t TextureMap::graceFrames(uint64_t age) {
    if (age < 9) {
        return 8;
    }
    if (age >= 128) {
        return 128;
    }
    return age;
}

void TextureMap::detachReplacement(uint32_t index) {
    Texture *previous = replacementTextures[index];
    if (previous != nullptr && replacementReferenced[index]) {
        replacementMap.decrementReference(previous);
    }
    replacementTextures[index] = nullptr;
    replacementHalfShift[index] = false;
    replacementReferenced[index] = false;
}

void TextureMap::add(uint64_t hash, uint64_t creationFrame, std::unique_ptr<Texture> texture) {
    uint32_t index;
    auto existing = hashMap.find(hash);
    if (existing != hashMap.end()) {
        // Overwriting the mapping alone would orphan the old index: its
        // eviction would later erase this new mapping and leak the texture.
        index = existing->second;
        if (textures[index]) {
            texturesToDelete.push_back(std::move(textures[index]));
        }
        detachReplacement(index);
        accessList.erase(accessIterators[index]);
        accessIterators[index] = accessList.end();
    } else if (!freeIndices.empty()) {
        index = freeIndices.back();
        freeIndices.pop_back();
    } else {
        index = uint32_t(textures.size());
        textures.emplace_back();
        cachedTextureDimensions.push_back({});
        replacementTextures.push_back(nullptr);
        replacementDimensions.push_back({});
        replacementHalfShift.push_back(false);
        replacementReferenced.push_back(false);
        replacementScales.push_back({1.0f, 1.0f});
        hashes.push_back(0);
        versions.push_back(0);
        creationFrames.push_back(0);
        accessIterators.push_back(accessList.end());
    }

    hashMap[hash] = index;
    const uint32_t width = texture ? texture->width : 0;
    const uint32_t height = texture ? texture->height : 0;
    textures[index] = std::move(texture);
    cachedTextureDimensions[index] = {float(width), float(height), 1.0f};
    replacementTextures[index] = nullptr;
    replacementHalfShift[index] = false;
    replacementReferenced[index] = false;
    replacementScales[index] = {1.0f, 1.0f};
    hashes[index] = hash;
    versions[index]++;
    creationFrames[index] = creationFrame;
    globalVersion++;
    accessList.push_front({index, creationFrame});
    accessIterators[index] = accessList.begin();
}

void TextureMap::replace(uint64_t hash, Texture *replacement, bool halfShift, bool referenced) {
    auto found = hashMap.find(hash);
    if (found == hashMap.end()) {
        return;
    }
    const uint32_t index = found->second;
    if (replacementTextures[index] == replacement) {
        replacementHalfShift[index] = halfShift;
        return;
    }
    if (replacementTextures[index] != nullptr && replacementReferenced[index]) {
        replacementMap.decrementReference(replacementTextures[index]);
    }
    replacementTextures[index] = replacement;
    replacementHalfShift[index] = halfShift;
    replacementReferenced[index] = referenced;
    const Texture *cached = textures[index].get();
    if (replacement != nullptr) {
        const float cachedWidth = cached ? float(cached->width) : 0.0f;
        const float cachedHeight = cached ? float(cached->height) : 0.0f;
        replacementScales[index] = {float(replacement->width) / cachedWidth,
                                    float(replacement->height) / cachedHeight};
        replacementDimensions[index] = {float(replacement->width), float(replacement->height),
                                        float(replacement->mipmaps)};
    } else {
        replacementScales[index] = {1.0f, 1.0f};
        replacementDimensions[index] = {};
    }
    versions[index]++;
    globalVersion++;
    if (referenced && replacement != nullptr) {
        replacementMap.incrementReference(replacement);
    }
}

bool TextureMap::use(uint64_t hash, uint64_t frame, uint32_t &index, TextureFloat2 &scale,
                     TextureFloat3 &dimensions, bool &replaced, bool &mipmapped, bool &halfShift) {
    scale = {1.0f, 1.0f};
    mipmapped = false;
    halfShift = false;
    auto found = hashMap.find(hash);
    if (found == hashMap.end()) {
        index = 0;
        return false;
    }
    index = found->second;
    const Texture *replacement = replacementTextures[index];
    if (replacementsEnabled.load(std::memory_order_relaxed) && replacement != nullptr) {
        replaced = true;
        scale = replacementScales[index];
        dimensions = replacementDimensions[index];
        mipmapped = replacement->mipmaps > 1;
        halfShift = replacementHalfShift[index];
    } else {
        replaced = false;
        dimensions = cachedTextureDimensions[index];
    }
    markUsed(index, frame);
    return true;
}

bool TextureMap::touch(uint64_t hash, uint64_t frame) {
    auto found = hashMap.find(hash);
    if (found == hashMap.end()) {
        return false;
    }
    const uint32_t index = found->second;
    markUsed(index, std::max(accessIterators[index]->frame, frame));
    return true;
}

void TextureMap::markUsed(uint32_t index, uint64_t frame) {
    accessList.erase(accessIterators[index]);
    accessList.push_front({index, frame});
    accessIterators[index] = accessList.begin();
}

bool TextureMap::evict(uint64_t frame, std::vector<uint64_t> &evictedHashes) {
    evictedHashes.clear();
    auto it = accessList.end();
    while (it != accessList.begin()) {
        --it;
        const uint32_t index = it->index;
        const uint64_t lastUse = it->frame;
        if (lastUse > frame) {
            // Used by a frame after the one evicting.
            continue;
        }
        const uint64_t grace = graceFrames(lastUse - std::min(creationFrames[index], lastUse));
        if (frame - lastUse >= grace) {
            if (textures[index]) {
                texturesToDelete.push_back(std::move(textures[index]));
            }
            replacementScales[index] = {1.0f, 1.0f};
            const uint64_t hash = hashes[index];
            hashes[index] = 0;
            creationFrames[index] = 0;
            freeIndices.push_back(index);
            accessIterators[index] = accessList.end();
            hashMap.erase(hash);
            evictedHashes.push_back(hash);
            it = accessList.erase(it);
            detachReplacement(index);
        } else if (lastUse == frame) {
            break;
        }
    }
    return !evictedHashes.empty();
}

} // namespace Ilvo
