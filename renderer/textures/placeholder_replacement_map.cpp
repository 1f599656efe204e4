#include "textures/placeholder_replacement_map.h"

namespace Ilvo {

void ReplacementMap::addLoadedTexture(std::unique_ptr<Texture> texture, uint32_t directoryIndex,
                                      const std::string &relativePath, bool unused) {
    if (!texture) {
        return;
    }
    LoadedEntry &entry = loadedTextureMap[{directoryIndex, relativePath}];
    if (entry.texture) {
        // A second load of one file keeps the first; the new one is not needed.
        return;
    }
    entry.directoryIndex = directoryIndex;
    entry.relativePath = relativePath;
    entry.texture = std::move(texture);
    entry.unusedPosition = unusedTextureList.end();
    if (!unused) {
        return;
    }
    entry.tracked = true;
    unusedTextureList.push_front(entry.texture.get());
    entry.unusedPosition = unusedTextureList.begin();
    textureEntries[entry.texture.get()] = &entry;
    cachedMemorySize += entry.texture->memorySize;
}

Texture *ReplacementMap::getLoadedTexture(uint32_t directoryIndex, const std::string &relativePath) const {
    auto it = loadedTextureMap.find({directoryIndex, relativePath});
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

uint32_t ReplacementMap::referenceCount(const Texture *texture) const {
    auto it = textureEntries.find(texture);
    return it != textureEntries.end() ? it->second->references : 0;
}

bool ReplacementMap::isUnused(const Texture *texture) const {
    auto it = textureEntries.find(texture);
    return it != textureEntries.end() && it->second->references == 0;
}

void ReplacementMap::evict(std::vector<std::unique_ptr<Texture>> &texturesToDelete) {
    while (cachedMemorySize > maxMemorySize && !unusedTextureList.empty()) {
        Texture *texture = unusedTextureList.back();
        LoadedEntry *entry = textureEntries[texture];
        cachedMemorySize -= texture->memorySize;
        texturesToDelete.push_back(std::move(entry->texture));
        textureEntries.erase(texture);
        unusedTextureList.pop_back();
        loadedTextureMap.erase({entry->directoryIndex, entry->relativePath});
    }
}

} // namespace Ilvo
