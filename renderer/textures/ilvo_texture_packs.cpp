// The texture cache's operations on texture packs: loading an ordered list
// of packs, finding a texture's replacement across them, and editing and
// saving the database of a single folder pack.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/ilvo_render_worker.h"
#include "textures/ilvo_low_mip_cache.h"
#include "textures/ilvo_texture_cache.h"
#include "textures/ilvo_texture_hash.h"
#include "vesk/config/config.h"
#include "vesk/files/regular_file.h"
#include "vesk/printable_text.h"

namespace Ilvo {

namespace {

constexpr const char *databaseName = "ilvo.json";
constexpr const char *lowMipCacheName = "ilvo-low-mip-cache.bin";

// A pack's own file; a missing or empty one is no error of its own, so
// `unread` is set only for one that is there and cannot be read.
bool readPackFile(const FileSystem &fileSystem, const std::string &path, ReadBudget &budget, FileBytes &bytes,
                  std::string &unread) {
    unread.clear();
    if (fileSystem.getSize(path) == 0) {
        // A FIFO or a folder at its name is told; nothing there is not.
        unread = fileSystem.whyNotAFile(path);
        return false;
    }
    return readReplacementFile(fileSystem, path, budget, bytes, unread);
}

// A database lists a pack's textures: tens of thousands of them take a few
// megabytes. A larger one is refused unread.
constexpr uint64_t maxDatabaseSize = 64ull << 20;

// A pack's database, parsed no deeper than any file the program reads; false
// (the reason printed with the pack) when it cannot be read as JSON.
bool readPackDatabase(const FileSystem &fileSystem, const std::filesystem::path &pack, ReadBudget &budget,
                      nlohmann::json &document) {
    vesk::config::JsonParseFailure failure;
    FileBytes bytes;
    std::string unread;
    if (fileSystem.getSize(databaseName) > maxDatabaseSize) {
        failure.message = "larger than " + std::to_string(maxDatabaseSize) + " bytes";
    } else if (!readPackFile(fileSystem, databaseName, budget, bytes, unread)) {
        if (unread.empty()) {
            return false;
        }
        failure.message = std::move(unread);
    } else if (vesk::config::parse_json_bounded(
                   std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()), document, &failure)) {
        return true;
    }
    std::fprintf(stderr, "JSON parsing error: %s (pack %s)\n", vesk::printable(failure.message).c_str(),
                 vesk::printable(pack.string()).c_str());
    return false;
}

// One pack being opened, before it is installed in the replacement map.
struct OpenedPack {
    std::shared_ptr<FileSystem> fileSystem;
    ReplacementResolvedMap resolvedMap;
    uint32_t hashVersion = 0;
    std::unordered_set<std::string> streamSet;
};

} // namespace

void TextureCache::clearReplacementDirectories() {
    waitForStreamWorkers(true);
    {
        std::lock_guard<std::mutex> lock(streamStatsMutex);
        streamTimeTotal = 0;
        streamCount = 0;
    }
    {
        std::lock_guard<std::mutex> lock(uploadQueueMutex);
        streamResults.clear();
    }
    std::lock_guard<std::mutex> lock(textureMapMutex);
    for (size_t i = 0; i < textureMap.replacementTextures.size(); i++) {
        if (textureMap.replacementTextures[i] != nullptr) {
            textureMap.replacementTextures[i] = nullptr;
            textureMap.replacementHalfShift[i] = false;
            textureMap.replacementReferenced[i] = false;
            textureMap.replacementScales[i] = {1.0f, 1.0f};
            textureMap.versions[i]++;
        }
    }
    textureMap.globalVersion++;
    textureMap.replacementMap.clear(textureMap.texturesToDelete);
    {
        // Records made for the old packs are stale from here on.
        std::lock_guard<std::mutex> uploadLock(uploadQueueMutex);
        pendingReplacements.clear();
        replacementGeneration++;
    }
    {
        // Files of the next packs are named afresh, even under the same names.
        std::lock_guard<std::mutex> refusedLock(refusedMutex);
        refusedReplacements.clear();
    }
}

bool TextureCache::loadReplacementDirectory(const ReplacementDirectory &directory) {
    return loadReplacementDirectories({directory});
}

bool TextureCache::loadReplacementDirectories(const std::vector<ReplacementDirectory> &directories) {
    clearReplacementDirectories();
    std::lock_guard<std::mutex> lock(textureMapMutex);
    ReplacementMap &map = textureMap.replacementMap;
    map.directories = directories;

    std::vector<OpenedPack> packs(directories.size());
    for (size_t i = 0; i < directories.size(); i++) {
        const ReplacementDirectory &directory = directories[i];
        std::error_code error;
        if (std::filesystem::is_regular_file(directory.path, error)) {
            packs[i].fileSystem = FileSystemZip::create(directory.path, directory.baseDirectory);
            if (!packs[i].fileSystem) {
                std::fprintf(stderr, "Failed to load file system as a pack for replacements.\n");
                map.directories.clear();
                return false;
            }
        } else if (std::filesystem::is_directory(directory.path, error)) {
            if (!std::filesystem::exists(directory.path, error)) {
                std::fprintf(stderr, "Failed to load file system as a directory for replacements.\n");
                map.directories.clear();
                map.singleDirectory = false;
                return false;
            }
            packs[i].fileSystem = std::make_shared<FileSystemDirectory>(directory.path);
            map.singleDirectory = directories.size() == 1;
        } else {
            std::fprintf(stderr, "Failed to identify what type of filesystem the path is: %s %s.\n",
                         vesk::printable(directory.path.string()).c_str(), vesk::is_not_a_file(directory.path).c_str());
            map.directories.clear();
            map.singleDirectory = false;
            return false;
        }
    }

    cresk::RenderCommandList *loaderList = loaderCommandList.get();
    cresk::RenderDevice *copyDevice = copyWorker != nullptr ? copyWorker->device : nullptr;
    const bool canUpload = loaderList != nullptr && loaderCommandFence && copyDevice != nullptr &&
                           copyWorker->commandQueue;
    if (canUpload) {
        loaderList->begin();
    }
    std::set<uint32_t> versions;
    std::vector<std::unique_ptr<cresk::RenderBuffer>> lowMipUploadBuffers;
    uint64_t lowMipBytes = 0;
    for (size_t i = packs.size(); i-- > 0;) {
        OpenedPack &pack = packs[i];
        nlohmann::json document;
        if (readPackDatabase(*pack.fileSystem, directories[i].path, readBudget, document)) {
            try {
                ReplacementDatabase database = document.get<ReplacementDatabase>();
                if (database.configuration.hashVersion <= currentHashVersion) {
                    database.resolvePaths(*pack.fileSystem, uint32_t(i), pack.resolvedMap, &pack.streamSet);
                    pack.hashVersion = database.configuration.hashVersion;
                    versions.insert(pack.hashVersion);
                    if (map.singleDirectory) {
                        map.database = std::move(database);
                    }
                }
            } catch (const nlohmann::json::exception &e) {
                std::fprintf(stderr, "JSON parsing error: %s (pack %s)\n",
                             vesk::printable(vesk::config::excerpt(e.what(), vesk::config::max_parse_message_bytes))
                                 .c_str(),
                             vesk::printable(directories[i].path.string()).c_str());
                pack.resolvedMap.clear();
                pack.streamSet.clear();
            } catch (const std::filesystem::filesystem_error &e) {
                std::fprintf(stderr, "Texture pack %s: %s\n", vesk::printable(directories[i].path.string()).c_str(),
                             toldPackName(e.what()).c_str());
                pack.resolvedMap.clear();
                pack.streamSet.clear();
            }
        }
        FileBytes bytes;
        std::string unread;
        if (canUpload && readPackFile(*pack.fileSystem, lowMipCacheName, readBudget, bytes, unread)) {
            lowMipUploadBuffers.emplace_back();
            if (!loadLowMipCache(copyDevice, loaderList, bytes.data(), bytes.size(), lowMipUploadBuffers.back(),
                                 map.lowMipCacheTextures, lowMipBytes)) {
                std::fprintf(stderr, "Failed to load low mip cache.\n");
            }
        } else if (!unread.empty()) {
            std::fprintf(stderr, "Failed to load low mip cache: %s (pack %s).\n", vesk::printable(unread).c_str(),
                         vesk::printable(directories[i].path.string()).c_str());
        }
    }
    if (canUpload) {
        loaderList->end();
        if (!map.lowMipCacheTextures.empty()) {
            copyWorker->commandQueue->submit(&loaderList, 1, nullptr, 0, nullptr, 0, loaderCommandFence.get());
            copyWorker->commandQueue->waitForFence(loaderCommandFence.get());
            map.usedMemorySize += lowMipBytes;
            map.cachedMemorySize += lowMipBytes;
        }
        lowMipUploadBuffers.clear();
    }

    map.hashVersions.assign(versions.begin(), versions.end());
    map.fileSystems.clear();
    map.resolvedPathMaps.clear();
    map.resolvedHashVersions.clear();
    map.streamedPathSets.clear();
    for (OpenedPack &pack : packs) {
        map.fileSystems.push_back(std::move(pack.fileSystem));
        map.resolvedPathMaps.push_back(std::move(pack.resolvedMap));
        map.resolvedHashVersions.push_back(pack.hashVersion);
        map.streamedPathSets.push_back(std::move(pack.streamSet));
    }
    map.waitingReplacements.assign(packs.size(), WaitingReplacements{});

    bool queued = false;
    {
        std::lock_guard<std::mutex> streamLock(streamMutex);
        for (uint32_t i = 0; i < map.streamedPathSets.size(); i++) {
            for (const std::string &path : map.streamedPathSets[i]) {
                // A preload serves no one texture: only the budget bounds it.
                ReplacementLimits limits;
                limits.memoryBudget = map.maxMemorySize;
                streamQueue.push_back({i, path, true, map.fileSystems[i], limits});
                queued = true;
            }
        }
    }
    if (queued) {
        streamCondition.notify_all();
        waitForStreamWorkers(false);
    }
    refreshReplacements(true, 0);
    return true;
}

void TextureCache::lookupReplacement(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut,
                                     const LoadTile &tile, const std::vector<uint8_t> &tmem, bool hasTMEM,
                                     std::vector<ReplacementResolvedPath> &found, uint64_t hashFilter) {
    const ReplacementMap &map = textureMap.replacementMap;
    uint64_t hashes[currentHashVersion + 1];
    for (uint64_t &h : hashes) {
        h = hash;
    }
    // Older versions need the image itself; a short one cannot be hashed.
    const bool image = hasTMEM && tmem.size() >= tmemByteCount;
    for (uint32_t version : map.hashVersions) {
        if (image && version <= 4) {
            hashes[version] = hashTMEMTexture(tmem.data(), tile, uint16_t(width), uint16_t(height), tlut, version);
        }
    }
    for (size_t i = map.resolvedPathMaps.size(); i-- > 0;) {
        const uint32_t version = std::min(map.resolvedHashVersions[i], currentHashVersion);
        const uint64_t packHash = hashes[version];
        if (hashFilter != 0 && packHash != hashFilter) {
            continue;
        }
        auto it = map.resolvedPathMaps[i].find(packHash);
        if (it != map.resolvedPathMaps[i].end()) {
            found.push_back(it->second);
            found.back().hash = hash;
            return;
        }
    }
}

void TextureCache::refreshReplacements(bool clearPending, uint64_t hashFilter) {
    {
        std::lock_guard<std::mutex> lock(uploadQueueMutex);
        if (clearPending) {
            pendingReplacements.clear();
        }
        for (size_t i = 0; i < textureMap.textures.size(); i++) {
            const Texture *texture = textureMap.textures[i].get();
            if (texture == nullptr) {
                continue;
            }
            lookupReplacement(textureMap.hashes[i], texture->width, texture->height, texture->tlut, texture->loadTile,
                              texture->bytesTMEM, texture->decodeTMEM, pendingReplacements, hashFilter);
        }
    }
    uploadQueueChanged.notify_all();
}

bool TextureCache::findReplacementIndex(uint64_t hash) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    const ReplacementMap &map = textureMap.replacementMap;
    for (size_t i = map.resolvedPathMaps.size(); i-- > 0;) {
        if (map.resolvedPathMaps[i].count(hash) != 0) {
            return true;
        }
    }
    return false;
}

bool TextureCache::loadReplacementForDebugger(uint64_t hash, const std::string &relativePath, ReplacementShift shift) {
    waitForStreamWorkers(false);
    {
        std::unique_lock<std::mutex> lock(uploadQueueMutex);
        uploadQueueFinished.wait(lock, [this] { return uploadQueue.empty(); });
    }
    std::lock_guard<std::mutex> lock(textureMapMutex);
    ReplacementMap &map = textureMap.replacementMap;
    if (!map.singleDirectory || map.fileSystems.empty()) {
        return false;
    }
    // Pack paths use '/' alone; a path typed with '\\' is read the same.
    std::string path = relativePath;
    std::replace(path.begin(), path.end(), '\\', '/');
    FileBytes bytes;
    std::string unread;
    if (!readReplacementFile(*map.fileSystems[0], path, readBudget, bytes, unread)) {
        reportRefusedReplacement(path, unread);
        return false;
    }
    const bool loaded = map.getLoadedTexture(0, path) != nullptr;
    std::unique_ptr<Texture> texture;
    if (!loaded) {
        cresk::RenderCommandList *loaderList = loaderCommandList.get();
        if (loaderList == nullptr || !loaderCommandFence || copyWorker == nullptr || !copyWorker->commandQueue) {
            return false;
        }
        std::unique_ptr<cresk::RenderBuffer> uploadBuffer;
        const ReplacementLimits limits = replacementLimits(hash);
        std::string refusal;
        loaderList->begin();
        texture = Texture::fromFileBytes(copyWorker->device, loaderList, bytes.data(), bytes.size(), uploadBuffer,
                                         nullptr, nullptr, &limits, &refusal);
        bytes.clear();
        loaderList->end();
        copyWorker->commandQueue->submit(&loaderList, 1, nullptr, 0, nullptr, 0, loaderCommandFence.get());
        copyWorker->commandQueue->waitForFence(loaderCommandFence.get());
        if (!texture) {
            reportRefusedReplacement(path, refusal);
            return false;
        }
    }

    ReplacementTexture entry;
    entry.path = ReplacementDatabase::removeKnownExtension(path);
    entry.hashes.ilvo = ReplacementDatabase::hashToString(hash);
    entry.operation = ReplacementOperation::Auto;
    entry.shift = shift;
    map.database.addReplacement(entry);

    ReplacementResolvedPath record;
    record.directoryIndex = 0;
    record.hash = hash;
    record.relativePath = path;
    record.operation = map.database.resolveOperation(entry.path, ReplacementOperation::Auto);
    record.originalOperation = ReplacementOperation::Auto;
    record.shift = map.database.resolveShift(entry.path, shift);
    record.originalShift = shift;
    map.resolvedPathMaps[0][hash] = record;

    {
        std::lock_guard<std::mutex> uploadLock(uploadQueueMutex);
        if (loaded) {
            pendingReplacements.push_back(record);
        } else {
            streamResults.push_back({std::move(texture), 0, path, false, map.fileSystems[0]});
            map.waitingReplacements[0][path].push_back(record);
        }
    }
    uploadQueueChanged.notify_all();
    return true;
}

void TextureCache::setDefaultShift(ReplacementShift shift) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    ReplacementMap &map = textureMap.replacementMap;
    if (!map.singleDirectory || map.resolvedPathMaps.empty()) {
        return;
    }
    map.database.configuration.defaultShift = shift;
    map.database.resolveShifts(map.resolvedPathMaps[0]);
    refreshReplacements(false, 0);
}

void TextureCache::setDefaultOperation(ReplacementOperation operation) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    ReplacementMap &map = textureMap.replacementMap;
    if (!map.singleDirectory || map.resolvedPathMaps.empty()) {
        return;
    }
    map.database.configuration.defaultOperation = operation;
    map.database.resolveOperations(map.resolvedPathMaps[0]);
    refreshReplacements(false, 0);
}

void TextureCache::setReplacementShift(uint64_t hash, ReplacementShift shift) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    ReplacementMap &map = textureMap.replacementMap;
    if (!map.singleDirectory) {
        return;
    }
    ReplacementTexture entry = map.database.getReplacement(hash);
    if (entry.hashes.ilvo.empty()) {
        return;
    }
    entry.shift = shift;
    updateReplacement(hash, entry);
}

void TextureCache::setReplacementOperation(uint64_t hash, ReplacementOperation operation) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    ReplacementMap &map = textureMap.replacementMap;
    if (!map.singleDirectory) {
        return;
    }
    ReplacementTexture entry = map.database.getReplacement(hash);
    if (entry.hashes.ilvo.empty()) {
        return;
    }
    entry.operation = operation;
    updateReplacement(hash, entry);
}

void TextureCache::updateReplacement(uint64_t hash, const ReplacementTexture &texture) {
    ReplacementMap &map = textureMap.replacementMap;
    if (!map.singleDirectory) {
        return;
    }
    map.database.addReplacement(texture);
    if (map.resolvedPathMaps.empty()) {
        return;
    }
    auto it = map.resolvedPathMaps[0].find(hash);
    if (it == map.resolvedPathMaps[0].end()) {
        return;
    }
    ReplacementResolvedPath &record = it->second;
    record.originalOperation = texture.operation;
    record.originalShift = texture.shift;
    record.operation = map.database.resolveOperation(record.relativePath, texture.operation);
    record.shift = map.database.resolveShift(record.relativePath, texture.shift);
    refreshReplacements(false, hash);
}

void TextureCache::removeUnusedEntriesFromDatabase() {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    if (textureMap.replacementMap.singleDirectory) {
        textureMap.replacementMap.removeUnusedEntriesFromDatabase();
    }
}

bool TextureCache::saveReplacementDirectory() {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    const ReplacementMap &map = textureMap.replacementMap;
    if (!map.singleDirectory || map.directories.empty()) {
        return false;
    }
    const std::filesystem::path folder = map.directories[0].path;
    const std::filesystem::path current = folder / databaseName;
    std::filesystem::path newFile = current, oldFile = current;
    newFile += ".new";
    oldFile += ".old";
    {
        std::ofstream stream(newFile, std::ios::binary | std::ios::trunc);
        if (!stream.is_open() || !map.saveDatabase(stream)) {
            return false;
        }
    }
    std::error_code error;
    auto failed = [&error] {
        std::fprintf(stderr, "%s\n", error.message().c_str());
        return false;
    };
    if (std::filesystem::exists(current, error)) {
        if (std::filesystem::exists(oldFile, error) && !std::filesystem::remove(oldFile, error)) {
            return failed();
        }
        std::filesystem::rename(current, oldFile, error);
        if (error) {
            return failed();
        }
    }
    std::filesystem::rename(newFile, current, error);
    if (error) {
        return failed();
    }
    return true;
}

uint64_t TextureCache::averageStreamTime() {
    std::lock_guard<std::mutex> lock(streamStatsMutex);
    return streamTimeTotal == 0 || streamCount == 0 ? 0 : streamTimeTotal / streamCount;
}

void TextureCache::setPoolLimit(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    textureMap.replacementMap.maxMemorySize = bytes;
}

void TextureCache::poolStatistics(uint64_t &used, uint64_t &cached, uint64_t &limit) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    used = textureMap.replacementMap.usedMemorySize;
    cached = textureMap.replacementMap.cachedMemorySize;
    limit = textureMap.replacementMap.maxMemorySize;
}

} // namespace Ilvo
