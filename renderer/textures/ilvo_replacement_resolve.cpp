#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ilvo_file_system.h"
#include "ilvo_replacement_database.h"

namespace Ilvo {

namespace {

std::string lower(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string forwardSlashes(std::string text) {
    for (char &c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}

// The last component's extension: from its last '.', a leading '.' and ".."
// giving none.
std::string extensionOf(const std::string &path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == "..") {
        return "";
    }
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) {
        return "";
    }
    return name.substr(dot);
}

const char *const knownExtensions[] = {".dds", ".png"};

// The matcher as the packs' format defines it: a star remembered once, taken
// again one character at a time. A '*' in the text is matched by a '*' of the
// pattern as that character before the pattern's '*' counts as a star.
bool greedyMatch(const std::string &text, const std::string &pattern) {
    const size_t n = text.size();
    const size_t m = pattern.size();
    if (n == 0) {
        return pattern.find_first_not_of('*') == std::string::npos;
    }
    size_t i = 0, j = 0;
    size_t s = 0, k = 0;
    bool star = false;
    while (true) {
        if (j < m && (pattern[j] == '?' || pattern[j] == text[i])) {
            i++;
        } else if (j < m && pattern[j] == '*') {
            s = i;
            k = j;
            star = true;
        } else {
            if (!star) {
                return false;
            }
            s++;
            i = s;
            j = k;
        }
        j++;
        if (i >= n) {
            break;
        }
    }
    while (j < m && pattern[j] == '*') {
        j++;
    }
    return j == m;
}

// For texts without '*' the greedy matcher is ordinary glob matching ('?' one
// character, '*' any run), which this follows as a set of pattern positions,
// 64 to a word: text length times pattern words, never a restart per star.
bool globMatch(const std::string &text, const std::string &pattern) {
    std::string p;
    p.reserve(pattern.size());
    for (char c : pattern) {
        if (c != '*' || p.empty() || p.back() != '*') {
            p.push_back(c); // a run of stars is one star
        }
    }
    const size_t m = p.size();
    const size_t words = (m + 1 + 63) / 64; // positions 0..m
    std::vector<uint64_t> anyChar(words), stars(words), masks;
    std::array<int32_t, 256> slot;
    slot.fill(-1);
    for (size_t j = 0; j < m; j++) {
        const uint64_t bit = uint64_t(1) << (j % 64);
        const unsigned char c = static_cast<unsigned char>(p[j]);
        if (c == '*') {
            stars[j / 64] |= bit;
        } else if (c == '?') {
            anyChar[j / 64] |= bit;
        } else {
            if (slot[c] < 0) {
                slot[c] = static_cast<int32_t>(masks.size() / words);
                masks.resize(masks.size() + words);
            }
            masks[size_t(slot[c]) * words + j / 64] |= bit;
        }
    }
    for (size_t k = 0; k < masks.size(); k++) {
        masks[k] |= anyChar[k % words];
    }
    // A star position also stands for the position after it.
    auto closeOverStars = [&](std::vector<uint64_t> &state) {
        uint64_t carry = 0;
        for (size_t w = 0; w < words; w++) {
            const uint64_t starred = state[w] & stars[w];
            state[w] |= (starred << 1) | carry;
            carry = starred >> 63;
        }
    };
    std::vector<uint64_t> state(words), next(words);
    state[0] = 1;
    closeOverStars(state);
    for (char ch : text) {
        const int32_t s = slot[static_cast<unsigned char>(ch)];
        const uint64_t *mask = s >= 0 ? &masks[size_t(s) * words] : anyChar.data();
        uint64_t carry = 0;
        uint64_t live = 0;
        for (size_t w = 0; w < words; w++) {
            const uint64_t advanced = state[w] & mask[w];
            next[w] = (advanced << 1) | carry | (state[w] & stars[w]);
            carry = advanced >> 63;
            live |= next[w];
        }
        if (live == 0) {
            return false;
        }
        closeOverStars(next);
        state.swap(next);
    }
    return (state[m / 64] >> (m % 64)) & 1;
}

} // namespace

bool ReplacementDatabase::wildcardMatch(const std::string &text, const std::string &pattern) {
    return text.find('*') == std::string::npos ? globMatch(text, pattern) : greedyMatch(text, pattern);
}

bool ReplacementDatabase::filterApplies(const std::string &relativePath, const std::string &wildcard) {
    return relativePath.size() <= maxFilteredPathLength && wildcard.size() <= maxFilterLength &&
           wildcardMatch(relativePath, wildcard);
}

ReplacementOperation ReplacementDatabase::resolveOperation(const std::string &relativePath,
                                                           ReplacementOperation operation) const {
    if (operation != ReplacementOperation::Auto) {
        return operation;
    }
    ReplacementOperation result = configuration.defaultOperation;
    for (const ReplacementOperationFilter &filter : operationFilters) {
        if (filterApplies(relativePath, filter.wildcard)) {
            result = filter.operation;
        }
    }
    return result;
}

ReplacementShift ReplacementDatabase::resolveShift(const std::string &relativePath, ReplacementShift shift) const {
    if (shift != ReplacementShift::Auto) {
        return shift;
    }
    ReplacementShift result = configuration.defaultShift;
    for (const ReplacementShiftFilter &filter : shiftFilters) {
        if (filterApplies(relativePath, filter.wildcard)) {
            result = filter.shift;
        }
    }
    return result;
}

void ReplacementDatabase::resolveOperations(ReplacementResolvedMap &resolvedMap) const {
    for (auto &[hash, resolved] : resolvedMap) {
        resolved.operation = resolveOperation(resolved.relativePath, resolved.originalOperation);
    }
}

void ReplacementDatabase::resolveShifts(ReplacementResolvedMap &resolvedMap) const {
    for (auto &[hash, resolved] : resolvedMap) {
        resolved.shift = resolveShift(resolved.relativePath, resolved.originalShift);
    }
}

std::string ReplacementDatabase::removeKnownExtension(const std::string &path) {
    const std::string low = lower(path);
    for (const char *extension : knownExtensions) {
        if (low.size() >= 4 && low.compare(low.size() - 4, 4, extension) == 0) {
            return path.substr(0, path.size() - 4);
        }
    }
    return path;
}

void ReplacementDatabase::resolvePaths(FileSystem &fileSystem, uint32_t directoryIndex,
                                       ReplacementResolvedMap &resolvedMap,
                                       std::unordered_set<std::string> *preloadSet) const {
    std::unordered_map<std::string, std::string> names;
    const FileSystemIterator end = fileSystem.end();
    for (FileSystemIterator it = fileSystem.begin(); !it->equals(*end); it->increment()) {
        const std::string &relative = it->value();
        const std::string extension = lower(extensionOf(relative));
        if (extension != ".dds" && extension != ".png") {
            continue;
        }
        const size_t slash = relative.find_last_of("/\\");
        const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        std::string key;
        if (configuration.autoPath == ReplacementAutoPath::Ilvo) {
            key = lower(name.substr(0, name.find('.')));
        } else if (configuration.autoPath == ReplacementAutoPath::Rice) {
            const size_t hashMark = name.find('#');
            const size_t underscore = name.find_last_of('_');
            if (hashMark == std::string::npos || underscore == std::string::npos || hashMark >= underscore) {
                continue;
            }
            key = lower(name.substr(hashMark + 1, underscore - hashMark - 1));
        } else {
            continue;
        }
        names[key] = forwardSlashes(relative);
    }

    PackLeftOut longPaths;
    auto registerPath = [&](uint64_t hash, const std::string &relativePath, const ReplacementTexture &texture) {
        if (resolvedMap.count(hash) != 0) {
            return; // the first entry of a hash wins
        }
        if (relativePath.size() > maxFilteredPathLength) {
            longPaths.add(relativePath, std::to_string(relativePath.size()) + " bytes");
        }
        ReplacementResolvedPath resolved;
        resolved.directoryIndex = directoryIndex;
        resolved.hash = hash;
        resolved.relativePath = relativePath;
        resolved.operation = resolveOperation(relativePath, texture.operation);
        resolved.originalOperation = texture.operation;
        resolved.shift = resolveShift(relativePath, texture.shift);
        resolved.originalShift = texture.shift;
        resolvedMap.emplace(hash, resolved);
        if (resolved.operation == ReplacementOperation::Preload && preloadSet != nullptr) {
            preloadSet->insert(relativePath);
        }
    };

    // Paths the database names where nothing stands, or something that is
    // no file of the pack (a FIFO, a link loop, a link to a device): left
    // out, and told.
    PackLeftOut noFile;
    for (const ReplacementTexture &texture : textures) {
        const uint64_t hash = stringToHash(texture.hashes.ilvo);
        if (!texture.path.empty()) {
            const std::string base = removeKnownExtension(forwardSlashes(texture.path));
            std::string notAFile, named;
            bool found = false;
            for (const char *extension : knownExtensions) {
                const std::string candidate = base + extension;
                const std::string canonical = fileSystem.makeCanonical(candidate);
                const bool there = !canonical.empty() && fileSystem.exists(canonical);
                std::string why = fileSystem.whyNotAFile(there ? canonical : candidate);
                if (there && why.empty()) {
                    registerPath(hash, forwardSlashes(canonical), texture);
                    found = true;
                    break;
                }
                if (notAFile.empty() && !why.empty()) {
                    notAFile = std::move(why);
                    named = candidate;
                }
            }
            if (!found && resolvedMap.count(hash) == 0) {
                if (notAFile.empty()) {
                    noFile.add(texture.path, "there is no such .dds or .png file");
                } else {
                    noFile.add(named, std::move(notAFile));
                }
            }
            continue;
        }
        const std::string &key = configuration.autoPath == ReplacementAutoPath::Ilvo ? texture.hashes.ilvo
                                 : configuration.autoPath == ReplacementAutoPath::Rice ? texture.hashes.rice
                                                                                        : std::string();
        const auto found = names.find(key);
        if (!key.empty() && found != names.end()) {
            registerPath(hash, found->second, texture);
        }
    }

    noFile.tell(fileSystem.location(), "path the database names leads to no file and is",
                "paths the database names lead to no file and are");

    PackLeftOut longFilters;
    for (const ReplacementOperationFilter &filter : operationFilters) {
        if (filter.wildcard.size() > maxFilterLength) {
            longFilters.add(filter.wildcard, std::to_string(filter.wildcard.size()) + " bytes");
        }
    }
    for (const ReplacementShiftFilter &filter : shiftFilters) {
        if (filter.wildcard.size() > maxFilterLength) {
            longFilters.add(filter.wildcard, std::to_string(filter.wildcard.size()) + " bytes");
        }
    }
    const std::string filterLimit = std::to_string(maxFilterLength);
    longFilters.say(fileSystem.location(), "filter is longer than " + filterLimit + " bytes and is not applied",
                    "filters are longer than " + filterLimit + " bytes and are not applied");
    const std::string pathLimit = std::to_string(maxFilteredPathLength);
    longPaths.say(fileSystem.location(), "path is longer than " + pathLimit + " bytes and takes part in no filter",
                  "paths are longer than " + pathLimit + " bytes and take part in no filter");
}

} // namespace Ilvo
