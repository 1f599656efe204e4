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
    std::string why;
    if (!fileSystem.read(path, bytes, budget, &why)) {
        unread = why.empty() ? "it cannot be read" : std::move(why);
        return false;
    }
    return true;
}

// The line told of one of a pack's own files that is there and cannot be read.
void tellUnreadPackFile(const std::filesystem::path &pack, const char *name, const std::string &why) {
    std::fprintf(stderr, "Texture pack %s: %s cannot be read: %s.\n", vesk::printable(pack.string()).c_str(), name,
                 vesk::printable(vesk::config::excerpt(why, vesk::config::max_parse_message_bytes)).c_str());
}

// The line told of one of a pack's own files whose text or records are not
// what they should be, in the words of the failure.
void tellDamagedPackFile(const char *failure, const std::filesystem::path &pack, const char *name,
                         const std::string &why) {
    std::fprintf(stderr, "%s: %s (%s of pack %s)\n", failure,
                 vesk::printable(vesk::config::excerpt(why, vesk::config::max_parse_message_bytes)).c_str(), name,
                 vesk::printable(pack.string()).c_str());
}

constexpr const char *jsonParsingError = "JSON parsing error";

// A database lists a pack's textures: tens of thousands of them take a few
// megabytes. A larger one is refused unread.
constexpr uint64_t maxDatabaseSize = 64ull << 20;

// A pack's database, parsed no deeper than any file the program reads; false
// (the reason told with the pack and the file) when it cannot be read or
// parsed.
bool readPackDatabase(const FileSystem &fileSystem, const std::filesystem::path &pack, ReadBudget &budget,
                      nlohmann::json &document) {
    FileBytes bytes;
    std::string unread;
    const uint64_t size = fileSystem.getSize(databaseName);
    if (size > maxDatabaseSize) {
        tellUnreadPackFile(pack, databaseName,
                           "it holds " + std::to_string(size) + " bytes, more than the " +
                               std::to_string(maxDatabaseSize) + " a database may hold");
        return false;
    }
    if (!readPackFile(fileSystem, databaseName, budget, bytes, unread)) {
        if (!unread.empty()) {
            tellUnreadPackFile(pack, databaseName, unread);
        }
        return false;
    }
    vesk::config::JsonParseFailure failure;
    if (vesk::config::parse_json_bounded(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
                                         document, &failure)) {
        return true;
    }
    tellDamagedPackFile(jsonParsingError, pack, databaseName, failure.message);
    return false;
}

// One pack being opened, before it is installed in the replacement map.
struct OpenedPack {
    ReplacementDirectory directory;
    std::shared_ptr<FileSystem> fileSystem;
    ReplacementResolvedMap resolvedMap;
    uint32_t hashVersion = 0;
    std::unordered_set<std::string> streamSet;
};

// The pack at the entry's path, or null with the one line that says why it
// is left out: an archive that cannot be read, a folder that cannot be
// looked into, or nothing a pack can be.
std::shared_ptr<FileSystem> openPack(const ReplacementDirectory &directory) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(directory.path, error);
    if (std::filesystem::is_regular_file(status)) {
        std::string why;
        std::shared_ptr<FileSystem> zip = FileSystemZip::create(directory.path, directory.baseDirectory, &why);
        if (!zip) {
            tellUnreadablePack(unreadableArchive, directory.path, why);
        }
        return zip;
    }
    if (std::filesystem::is_directory(status)) {
        // Nothing in a folder that may not be searched can be reached.
        (void)std::filesystem::symlink_status(directory.path / ".", error);
        if (error) {
            tellUnreadablePack(unreadableFolder, directory.path, "it cannot be looked into: " + error.message());
            return nullptr;
        }
        return std::make_shared<FileSystemDirectory>(directory.path);
    }
    const bool lookedAt = !error || error == std::errc::no_such_file_or_directory ||
                          error == std::errc::not_a_directory || error == std::errc::too_many_symbolic_link_levels;
    tellUnreadablePack(unidentifiedPack, directory.path,
                       lookedAt ? "it " + vesk::is_not_a_file(directory.path)
                                : "it cannot be looked at: " + error.message());
    return nullptr;
}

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

    // A pack that cannot be opened is left out, told; the others load as
    // they would without it, at their places in what is loaded.
    std::vector<OpenedPack> packs;
    packs.reserve(directories.size());
    for (const ReplacementDirectory &directory : directories) {
        if (std::shared_ptr<FileSystem> fileSystem = openPack(directory)) {
            packs.push_back({directory, std::move(fileSystem), {}, 0, {}});
        }
    }
    const bool everyPackOpened = packs.size() == directories.size();
    map.directories.clear();
    for (const OpenedPack &pack : packs) {
        map.directories.push_back(pack.directory);
    }
    map.singleDirectory = packs.size() == 1 && dynamic_cast<const FileSystemDirectory *>(packs[0].fileSystem.get());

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
        const std::filesystem::path &location = pack.directory.path;
        if (readPackDatabase(*pack.fileSystem, location, readBudget, document)) {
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
                tellDamagedPackFile(jsonParsingError, location, databaseName, e.what());
                pack.resolvedMap.clear();
                pack.streamSet.clear();
            } catch (const std::filesystem::filesystem_error &e) {
                std::fprintf(stderr, "Texture pack %s: %s\n", vesk::printable(location.string()).c_str(),
                             toldPackName(e.what()).c_str());
                pack.resolvedMap.clear();
                pack.streamSet.clear();
            }
        }
        FileBytes bytes;
        std::string unread;
        if (canUpload && readPackFile(*pack.fileSystem, lowMipCacheName, readBudget, bytes, unread)) {
            lowMipUploadBuffers.emplace_back();
            std::string damage;
            if (!loadLowMipCache(copyDevice, loaderList, bytes.data(), bytes.size(), lowMipUploadBuffers.back(),
                                 map.lowMipCacheTextures, lowMipBytes, &damage)) {
                tellDamagedPackFile("Failed to load low mip cache", location, lowMipCacheName, damage);
            }
        } else if (!unread.empty()) {
            tellUnreadPackFile(location, lowMipCacheName, unread);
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
    return everyPackOpened;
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
