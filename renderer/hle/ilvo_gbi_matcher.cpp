#include "hle/ilvo_gbi_matcher.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <xxhash.h>

#include "hle/ilvo_gbi_extended.h"

namespace Ilvo {

namespace {

std::vector<GBIDatabaseEntry> sortedBySize(GBIDatabase database) {
    std::vector<GBIDatabaseEntry> entries(database.entries, database.entries + database.count);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const GBIDatabaseEntry& a, const GBIDatabaseEntry& b) { return a.size < b.size; });
    return entries;
}

// The index of the longest entry whose prefix hash matches, or -1. Entries are
// sorted by size, so the hash state only ever grows.
int32_t matchPrefix(const std::vector<GBIDatabaseEntry>& entries, const uint8_t* base, uint64_t memorySize,
                    uint32_t address) {
    XXH3_state_t* hashState = XXH3_createState();
    if (hashState == nullptr) {
        return -1;
    }
    XXH3_64bits_reset(hashState);
    uint64_t hashed = 0;
    uint64_t digest = 0;
    int32_t index = -1;
    for (size_t i = 0; i < entries.size(); i++) {
        const GBIDatabaseEntry& entry = entries[i];
        if (entry.size > hashed) {
            if (uint64_t(address) + entry.size > memorySize) {
                break; // no longer prefix lies inside console memory
            }
            XXH3_64bits_update(hashState, base + address + hashed, entry.size - hashed);
            digest = XXH3_64bits_digest(hashState);
            hashed = entry.size;
        }
        if (entry.hash == GBIPlaceholderHash) {
            std::printf("HASH: 0x%016llXULL SIZE: 0x%X\n", static_cast<unsigned long long>(digest),
                        static_cast<unsigned>(hashed));
        }
        if (digest == entry.hash) {
            index = static_cast<int32_t>(i);
        }
    }
    XXH3_freeState(hashState);
    return index;
}

void buildFamily(GBICommandTable& table, UcodeType type) {
    switch (type) {
    case UcodeType::F3D: GBICommandTable::setupF3D(table); break;
    case UcodeType::F3DTri4: GBICommandTable::setupF3DTri4(table); break;
    case UcodeType::F3DPackedVertex: GBICommandTable::setupF3DPackedVertex(table); break;
    case UcodeType::F3DIndex5: GBICommandTable::setupF3DIndex5(table); break;
    case UcodeType::F3DEX: GBICommandTable::setupF3DEX(table); break;
    case UcodeType::F3DEX2: GBICommandTable::setupF3DEX2(table); break;
    case UcodeType::F3DZEX2: GBICommandTable::setupF3DZEX2(table); break;
    case UcodeType::S2DEX: GBICommandTable::setupS2DEX(table); break;
    case UcodeType::S2DEX2: GBICommandTable::setupS2DEX2(table); break;
    case UcodeType::L3DEX2: GBICommandTable::setupL3DEX2(table); break;
    case UcodeType::Unsupported:
    case UcodeType::RDP: break;
    }
}

uint32_t consoleWord(const uint8_t* base, uint32_t address) {
    uint32_t word;
    std::memcpy(&word, base + address, sizeof(word));
    return word;
}

uint16_t consoleHalf(const uint8_t* base, uint32_t address) {
    uint16_t half;
    std::memcpy(&half, base + (address ^ 2), sizeof(half));
    return half;
}

} // namespace

GBIMatcher::GBIMatcher() : GBIMatcher(builtinTextDatabase(), builtinDataDatabase()) {}

GBIMatcher::GBIMatcher(GBIDatabase text, GBIDatabase data)
    : textEntries(sortedBySize(text)), dataEntries(sortedBySize(data)) {
    buildExtendedTable();
}

GBICommandTable* GBIMatcher::getGBIForUcode(const uint8_t* base, uint64_t memorySize, uint32_t text, uint32_t data) {
    lookupCount++;
    const int32_t textIndex = matchPrefix(textEntries, base, memorySize, text);
    const int32_t dataIndex = matchPrefix(dataEntries, base, memorySize, data);
    if (textIndex < 0 || dataIndex < 0) {
        std::fprintf(stderr,
                     "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n");
        detectUcodeName(base, memorySize, data);
        return nullptr;
    }

    const GBIDatabaseEntry& textEntry = textEntries[textIndex];
    const GBIDatabaseEntry& dataEntry = dataEntries[dataIndex];
    const GBI* shared = nullptr;
    for (const GBI* record : textEntry.gbis) {
        if (record != nullptr && std::find(dataEntry.gbis.begin(), dataEntry.gbis.end(), record) != dataEntry.gbis.end()) {
            shared = record;
        }
    }
    if (shared == nullptr) {
        std::fprintf(stderr, "Unable to find a GBI that is shared between the text and data segment. Is the GBI "
                             "database configured incorrectly?\n");
        return nullptr;
    }

    GBICommandTable& table = *buildTable(shared->ucodeType);
    table.flags = shared->flags;
    table.pointLighting = shared->pointLighting;
    lastRecord = shared;
    return &table;
}

GBICommandTable* GBIMatcher::buildTable(UcodeType type) {
    if (type == UcodeType::RDP) {
        return getRDPTable();
    }
    GBICommandTable& table = tables[static_cast<uint32_t>(type)];
    if (table.ucodeType == 0) {
        table.ucodeType = static_cast<uint32_t>(type);
        GBICommandTable::setupRDP(table, true);
        buildFamily(table, type);
    }
    return &table;
}

GBICommandTable* GBIMatcher::getRDPTable() {
    GBICommandTable& table = tables[static_cast<uint32_t>(UcodeType::RDP)];
    if (table.ucodeType == 0) {
        table.ucodeType = static_cast<uint32_t>(UcodeType::RDP);
        GBICommandTable::setupRDP(table, false);
    }
    return &table;
}

void GBIMatcher::detectUcodeName(const uint8_t* base, uint64_t memorySize, uint32_t data) {
    char copy[2048];
    uint32_t copied = 0;
    while (copied < sizeof(copy) && uint64_t(data) + (copied | 3) < memorySize) {
        copy[copied] = static_cast<char>(base[(data + copied) ^ 3]);
        copied++;
    }
    const std::string_view bytes(copy, copied);
    const size_t start = bytes.find("RSP");
    if (start == std::string_view::npos) {
        return;
    }
    size_t end = start;
    while (end < bytes.size() && static_cast<uint8_t>(bytes[end]) > 10) {
        end++;
    }
    const std::string_view name = bytes.substr(start, end - start);
    std::fprintf(stderr, "Detected name in data: %.*s\n", static_cast<int>(name.size()), name.data());
    if (name.size() < 5) {
        return;
    }
    const bool f3dex = name.find("F3DEX") != std::string_view::npos;
    const bool s2dex = name.find("S2DEX") != std::string_view::npos;
    const bool two = name.find("2.") != std::string_view::npos;
    if (f3dex && two && uint64_t(data) + 0x418 <= memorySize) {
        std::fprintf(stderr, "Detected text size is 0x%X\n",
                     consoleWord(base, data + 0x410) + consoleHalf(base, data + 0x414) + 1);
        std::fprintf(stderr, "Estimated data size is 0x%X\n", consoleHalf(base, data + 0x380));
    }
    if (s2dex && two && uint64_t(data) + 0x324 <= memorySize) {
        std::fprintf(stderr, "Detected text size is 0x%X\n",
                     consoleWord(base, data + 0x31C) + consoleHalf(base, data + 0x320) + 1);
    }
}

} // namespace Ilvo
