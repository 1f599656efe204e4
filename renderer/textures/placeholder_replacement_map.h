#pragma once
// Least replacement side of the texture cache: loaded replacement files,
// their references and the unused list the memory limit evicts from. The
// per-pack structures (file systems, database, waiting lists, low-mip
// cache) come with the replacement streaming work.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "textures/ilvo_texture.h"

namespace Ilvo {

struct ReplacementMap {
    struct LoadedEntry {
        uint32_t directoryIndex = 0;
        std::string relativePath;
        std::unique_ptr<Texture> texture;
        uint32_t references = 0;
        std::list<Texture *>::iterator unusedPosition;
        bool tracked = false;
    };

    std::map<std::pair<uint32_t, std::string>, LoadedEntry> loadedTextureMap;
    std::unordered_map<const Texture *, LoadedEntry *> textureEntries;
    std::list<Texture *> unusedTextureList;
    uint64_t usedMemorySize = 0;
    uint64_t cachedMemorySize = 0;
    uint64_t maxMemorySize = 0;

    // Untracked (preloaded) when `unused` is false: never referenced, never evicted.
    void addLoadedTexture(std::unique_ptr<Texture> texture, uint32_t directoryIndex, const std::string &relativePath,
                          bool unused);
    Texture *getLoadedTexture(uint32_t directoryIndex, const std::string &relativePath) const;
    // Only tracked textures take references; others are ignored.
    void incrementReference(Texture *texture);
    void decrementReference(Texture *texture);
    uint32_t referenceCount(const Texture *texture) const;
    bool isUnused(const Texture *texture) const;
    // Drops unused textures, longest released first, while over the limit.
    void evict(std::vector<std::unique_ptr<Texture>> &texturesToDelete);
};

} // namespace Ilvo
