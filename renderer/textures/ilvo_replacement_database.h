#pragma once
// A texture pack's database ("ilvo.json"): which game texture (by hash) is
// replaced by which file, how it loads and how its coordinates shift, with
// pack-wide defaults and wildcard filters; and the matching of its entries
// with the pack's files.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "textures/ilvo_texture_hash.h"

namespace Ilvo {

class FileSystem;

enum class ReplacementAutoPath : uint32_t { Ilvo = 0, Rice = 1 };
enum class ReplacementOperation : uint32_t { Preload = 0, Stream = 1, Stall = 2, Auto = 3 };
enum class ReplacementShift : uint32_t { None = 0, Half = 1, Auto = 2 };

struct ReplacementConfiguration {
    ReplacementAutoPath autoPath = ReplacementAutoPath::Ilvo;
    ReplacementOperation defaultOperation = ReplacementOperation::Stream;
    ReplacementShift defaultShift = ReplacementShift::Half;
    uint32_t configurationVersion = 3;
    uint32_t hashVersion = currentHashVersion;
};

struct ReplacementHashes {
    std::string ilvo;
    std::string rice;
};

struct ReplacementTexture {
    std::string path;
    ReplacementHashes hashes;
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
};

struct ReplacementOperationFilter {
    std::string wildcard;
    ReplacementOperation operation = ReplacementOperation::Stream;
};

struct ReplacementShiftFilter {
    std::string wildcard;
    ReplacementShift shift = ReplacementShift::Half;
};

struct ReplacementResolvedPath {
    uint32_t directoryIndex = 0;
    uint64_t hash = 0;
    std::string relativePath;
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementOperation originalOperation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
    ReplacementShift originalShift = ReplacementShift::Auto;
};

using ReplacementResolvedMap = std::unordered_map<uint64_t, ReplacementResolvedPath>;

struct ReplacementDatabase {
    ReplacementConfiguration configuration;
    std::vector<ReplacementTexture> textures;
    std::vector<ReplacementOperationFilter> operationFilters;
    std::vector<ReplacementShiftFilter> shiftFilters;
    std::vector<std::string> extraFiles;
    std::unordered_map<uint64_t, uint32_t> hashIndex;

    void buildHashMaps();
    uint32_t addReplacement(const ReplacementTexture &texture);
    ReplacementTexture getReplacement(uint64_t hash) const;

    // Fills the pack's resolved map (and preload set) from its files. Throws
    // the standard file-system error when a folder walk fails.
    void resolvePaths(FileSystem &fileSystem, uint32_t directoryIndex, ReplacementResolvedMap &resolvedMap,
                      std::unordered_set<std::string> *preloadSet = nullptr) const;
    ReplacementOperation resolveOperation(const std::string &relativePath, ReplacementOperation operation) const;
    ReplacementShift resolveShift(const std::string &relativePath, ReplacementShift shift) const;
    void resolveOperations(ReplacementResolvedMap &resolvedMap) const;
    void resolveShifts(ReplacementResolvedMap &resolvedMap) const;

    static std::string removeKnownExtension(const std::string &path);
    static bool wildcardMatch(const std::string &text, const std::string &pattern);
    // Matching costs text length times pattern length / 64 (times the pattern
    // length for a text holding '*'), and runs per path per filter: filters
    // longer than this, and paths longer than that, take part in no filter
    // (the resolution says so once per pack).
    static constexpr size_t maxFilterLength = 256;
    static constexpr size_t maxFilteredPathLength = 1024;
    static bool filterApplies(const std::string &relativePath, const std::string &wildcard);
    static std::string hashToString(uint64_t hash);
    static uint64_t stringToHash(const std::string &text);
};

// The JSON library's conversions; reading throws its type error on values of
// the wrong type.
void from_json(const nlohmann::json &j, ReplacementDatabase &database);
void to_json(nlohmann::json &j, const ReplacementDatabase &database);

// A whole "ilvo.json" text as written: four-space indentation, a final line break.
std::string writeReplacementDatabase(const ReplacementDatabase &database);

} // namespace Ilvo
