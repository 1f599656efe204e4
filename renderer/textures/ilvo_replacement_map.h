#pragma once
// The replacement side of the texture cache: every replacement image loaded
// from the texture packs, which of them are in use, the memory limit that
// drops the longest-unused ones, and the per-pack lookup structures. Every
// member is used under the cache mutex.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "textures/ilvo_file_system.h"
#include "textures/ilvo_replacement_database.h"
#include "textures/ilvo_texture.h"

namespace Ilvo {

// One pack location: an archive file or a folder.
struct ReplacementDirectory {
    std::filesystem::path path;
    std::string baseDirectory; // folder inside an archive; empty for all of it
};

// A file a stream worker is to load. The request holds its pack's file
// system, so a worker never reads the per-pack vectors that loads replace.
struct StreamRequest {
    uint32_t directoryIndex = 0;
    std::string relativePath;
    bool preloaded = false;
    std::shared_ptr<FileSystem> fileSystem;
    ReplacementLimits limits; // what the file may decode to, fixed when it is asked for
};

// A streamed texture on its way to the upload thread. The file system tells
// whether the pack is still the one loaded at that index.
struct StreamResult {
    std::unique_ptr<Texture> texture;
    uint32_t directoryIndex = 0;
    std::string relativePath;
    bool preloaded = false;
    std::shared_ptr<FileSystem> fileSystem;
};

struct LowMipCacheTexture {
    std::unique_ptr<Texture> texture;
    bool transitioned = false; // made readable by shaders
};

using LowMipCacheTextures = std::unordered_map<std::string, LowMipCacheTexture>;
using TextureDeletionList = std::vector<std::unique_ptr<Texture>>;
// Records waiting for a streaming file, by relative path, in arrival order.
using WaitingReplacements = std::unordered_map<std::string, std::vector<ReplacementResolvedPath>>;

struct ReplacementMap {
    struct LoadedEntry {
        uint64_t key = 0;
        uint32_t directoryIndex = 0;
        std::string relativePath;
        std::unique_ptr<Texture> texture;
        uint32_t references = 0;
        std::list<Texture *>::iterator unusedPosition;
    };

    std::unordered_map<uint64_t, LoadedEntry> loadedTextureMap;
    std::unordered_map<const Texture *, LoadedEntry *> textureEntries;
    std::list<Texture *> unusedTextureList;
    std::vector<uint32_t> hashVersions;
    LowMipCacheTextures lowMipCacheTextures;
    std::vector<std::shared_ptr<FileSystem>> fileSystems;
    std::vector<ReplacementResolvedMap> resolvedPathMaps;
    std::vector<uint32_t> resolvedHashVersions;
    std::vector<std::unordered_set<std::string>> streamedPathSets;
    std::vector<WaitingReplacements> waitingReplacements;
    std::vector<ReplacementDirectory> directories;
    uint64_t usedMemorySize = 0;
    uint64_t cachedMemorySize = 0;
    uint64_t maxMemorySize = 0;
    ReplacementDatabase database;
    bool singleDirectory = false;

    ReplacementMap() = default;
    ReplacementMap(const ReplacementMap &) = delete;
    ReplacementMap &operator=(const ReplacementMap &) = delete;

    // XXH3-64 of the directory index (4 bytes, little-endian) and the path.
    static uint64_t loadedTextureKey(uint32_t directoryIndex, const std::string &relativePath);

    // Untracked when `unused` is false (preloaded): never referenced, never
    // evicted. A file already loaded keeps its texture, which the texture map
    // and workloads may be using; the new one goes to the deletion list and
    // false comes back.
    bool addLoadedTexture(std::unique_ptr<Texture> texture, uint32_t directoryIndex, const std::string &relativePath,
                          bool unused, TextureDeletionList &texturesToDelete);
    Texture *getLoadedTexture(uint32_t directoryIndex, const std::string &relativePath) const;
    // Only tracked textures take references; others are ignored.
    void incrementReference(Texture *texture);
    void decrementReference(Texture *texture);
    bool isTracked(const Texture *texture) const;
    uint32_t referenceCount(const Texture *texture) const;
    bool isUnused(const Texture *texture) const;
    // Drops unused textures, longest released first, while over the limit.
    void evict(TextureDeletionList &texturesToDelete);
    // Hands every replacement and low-mip texture to the deletion list and
    // forgets the packs. Only while no stream worker is busy.
    void clear(TextureDeletionList &texturesToDelete);
    bool saveDatabase(std::ostream &stream) const;
    void removeUnusedEntriesFromDatabase();
};

} // namespace Ilvo
