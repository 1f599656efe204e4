#include "textures/ilvo_replacement_map.h"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <ostream>
#include <utility>

namespace Ilvo {

uint64_t ReplacementMap::loadedTextureKey(uint32_t directoryIndex, const std::string &relativePath) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    const uint8_t index[4] = {uint8_t(directoryIndex), uint8_t(directoryIndex >> 8), uint8_t(directoryIndex >> 16),
                              uint8_t(directoryIndex >> 24)};
    XXH3_64bits_update(&state, index, sizeof(index));
    XXH3_64bits_update(&state, relativePath.data(), relativePath.size());
    return XXH3_64bits_digest(&state);
}

bool ReplacementMap::addLoadedTexture(std::unique_ptr<Texture> texture, uint32_t directoryIndex,
                                      const std::string &relativePath, bool unused,
                                      TextureDeletionList &texturesToDelete) {
    if (!texture) {
        return false;
    }
    const uint64_t key = loadedTextureKey(directoryIndex, relativePath);
    LoadedEntry &entry = loadedTextureMap[key];
    if (entry.texture) {
        texturesToDelete.push_back(std::move(texture));
        return false;
    }
    entry.key = key;
    entry.directoryIndex = directoryIndex;
    entry.relativePath = relativePath;
    entry.texture = std::move(texture);
    entry.references = 0;
    entry.unusedPosition = unusedTextureList.end();
    if (!unused) {
        return true;
    }
    unusedTextureList.push_front(entry.texture.get());
    entry.unusedPosition = unusedTextureList.begin();
    textureEntries[entry.texture.get()] = &entry;
    cachedMemorySize += entry.texture->memorySize;
    return true;
}

Texture *ReplacementMap::getLoadedTexture(uint32_t directoryIndex, const std::string &relativePath) const {
    auto it = loadedTextureMap.find(loadedTextureKey(directoryIndex, relativePath));
    return it != loadedTextureMap.end() ? it->second.texture.get() : nullptr;
}

void ReplacementMap::incrementReference(Texture *texture) {
    auto it = textureEntries.find(texture);
    if (it == textureEntries.end()) {
        return;
    }
    LoadedEntry &entry = *it->second;
    if (entry.references == 0) {
        unusedTextureList.erase(entry.unusedPosition);
        entry.unusedPosition = unusedTextureList.end();
        usedMemorySize += texture->memorySize;
    }
    entry.references++;
}

void ReplacementMap::decrementReference(Texture *texture) {
    auto it = textureEntries.find(texture);
    if (it == textureEntries.end() || it->second->references == 0) {
        return;
    }
    LoadedEntry &entry = *it->second;
    entry.references--;
    if (entry.references == 0) {
        unusedTextureList.push_front(texture);
        entry.unusedPosition = unusedTextureList.begin();
        usedMemorySize -= texture->memorySize;
    }
}

bool ReplacementMap::isTracked(const Texture *texture) const { return textureEntries.count(texture) != 0; }

uint32_t ReplacementMap::referenceCount(const Texture *texture) const {
    auto it = textureEntries.find(texture);
    return it != textureEntries.end() ? it->second->references : 0;
}

bool ReplacementMap::isUnused(const Texture *texture) const {
    auto it = textureEntries.find(texture);
    return it != textureEntries.end() && it->second->references == 0;
}

void ReplacementMap::evict(TextureDeletionList &texturesToDelete) {
    while (cachedMemorySize > maxMemorySize && !unusedTextureList.empty()) {
        Texture *texture = unusedTextureList.back();
        auto found = textureEntries.find(texture);
        LoadedEntry *entry = found->second;
        // The file may be asked for again once it is gone.
        if (entry->directoryIndex < streamedPathSets.size()) {
            streamedPathSets[entry->directoryIndex].erase(entry->relativePath);
        }
        cachedMemorySize -= texture->memorySize;
        texturesToDelete.push_back(std::move(entry->texture));
        textureEntries.erase(found);
        unusedTextureList.pop_back();
        loadedTextureMap.erase(entry->key);
    }
}

void ReplacementMap::clear(TextureDeletionList &texturesToDelete) {
    for (auto &[key, entry] : loadedTextureMap) {
        if (entry.texture) {
            texturesToDelete.push_back(std::move(entry.texture));
        }
    }
    for (auto &[path, lowMip] : lowMipCacheTextures) {
        if (lowMip.texture) {
            texturesToDelete.push_back(std::move(lowMip.texture));
        }
    }
    loadedTextureMap.clear();
    textureEntries.clear();
    unusedTextureList.clear();
    lowMipCacheTextures.clear();
    directories.clear();
    hashVersions.clear();
    waitingReplacements.clear();
    // Nothing may find the old packs any more, not even a lookup that does
    // not go through the hash versions.
    fileSystems.clear();
    resolvedPathMaps.clear();
    resolvedHashVersions.clear();
    streamedPathSets.clear();
    singleDirectory = false;
    usedMemorySize = 0;
    cachedMemorySize = 0;
}

bool ReplacementMap::saveDatabase(std::ostream &stream) const {
    try {
        const std::string text = writeReplacementDatabase(database);
        stream.write(text.data(), std::streamsize(text.size()));
        stream.flush();
        return !stream.bad();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "JSON writing error: %s\n", e.what());
        return false;
    }
}

void ReplacementMap::removeUnusedEntriesFromDatabase() {
    std::vector<ReplacementTexture> kept;
    kept.reserve(database.textures.size());
    const ReplacementResolvedMap *firstPack = resolvedPathMaps.empty() ? nullptr : &resolvedPathMaps[0];
    for (ReplacementTexture &texture : database.textures) {
        const uint64_t hash = ReplacementDatabase::stringToHash(texture.hashes.ilvo);
        bool keep = !texture.path.empty();
        if (!keep && firstPack != nullptr) {
            auto it = firstPack->find(hash);
            keep = it != firstPack->end() && !it->second.relativePath.empty();
        }
        if (keep) {
            kept.push_back(std::move(texture));
        }
    }
    database.textures = std::move(kept);
    database.buildHashMaps();
}

} // namespace Ilvo
