// The known microcode versions and the prefix hashes that identify them.
// A row names its records; rows are easy to add as more microcodes are met.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hle/ilvo_gbi.h"

namespace Ilvo {

namespace {

// Flags: lx, noN, rej, specialRecalc.
const GBI Records[] = {
    {"2.0D, 04-01-96 (F3D SDK 2.0E)", UcodeType::F3D, {0, 0, 0, 0}, false},
    {"2.0D, 04-01-96 (F3D SDK 2.0F)", UcodeType::F3D, {0, 0, 0, 0}, false},
    {"2.0G, 09-30-96 (F3D SDK Unknown)", UcodeType::F3D, {0, 0, 0, 0}, false},
    {"2.0H, 02-12-97 (F3D SDK Unknown)", UcodeType::F3D, {0, 0, 0, 0}, false},
    {"2.0D, 04-01-96 (F3D.fifo SDK 2.0E)", UcodeType::F3D, {0, 0, 0, 0}, false},
    {"2.0D, 04-01-96 (F3D Blast Corps)", UcodeType::F3D, {0, 0, 0, 0}, false},
    {"2.0D, 04-01-96 (F3D.fifo SM64)", UcodeType::F3D, {0, 0, 0, 0}, false},
    {"2.0H, 02-12-97 (F3D.fifo SM64 SH/iQue)", UcodeType::F3D, {0, 0, 0, 0}, false},
    {"2.0D, 04-01-96 (F3D.fifo SDK 2.0F)", UcodeType::F3D, {0, 0, 0, 0}, false},
    {"2.0G, 09-30-96 (F3D Freaky Boy Proto)", UcodeType::F3D, {0, 0, 0, 0}, false},
    {"2.0D, 04-01-96 (F3D WG 3D Hockey)", UcodeType::F3D, {0, 0, 0, 0}, false},
    {"2.0D, 04-01-96 (F3D.NoN SDK 2.0E)", UcodeType::F3D, {0, 1, 0, 0}, false},
    {"2.0G, 09-30-96 (F3D.NoN SDK Unknown)", UcodeType::F3D, {0, 1, 0, 0}, false},
    {"2.0D, 04-01-96 (F3D.NoN.fifo SDK 2.0E)", UcodeType::F3D, {0, 1, 0, 0}, false},
    {"SW Version: 2.0G, 09-30-96 (GE007)", UcodeType::F3DTri4, {0, 0, 0, 0}, false},
    {"SW Version: Unknown (PD)", UcodeType::F3DPackedVertex, {0, 0, 0, 0}, false},
    {"SW Version: 2.0D, 04-01-96 (Wave Race)", UcodeType::F3DIndex5, {0, 0, 0, 0}, false},
    {"F3DEX 0.95", UcodeType::F3DEX, {0, 0, 0, 0}, false},
    {"F3DEX 0.96", UcodeType::F3DEX, {0, 0, 0, 0}, false},
    {"F3DEX 1.00", UcodeType::F3DEX, {0, 0, 0, 0}, false},
    {"F3DEX 1.21", UcodeType::F3DEX, {0, 0, 0, 0}, false},
    {"F3DEX 1.23 (Variant)", UcodeType::F3DEX, {0, 0, 0, 0}, false},
    {"F3DEX 1.21 (Variant)", UcodeType::F3DEX, {0, 0, 0, 0}, false},
    {"F3DEX 1.23", UcodeType::F3DEX, {0, 0, 0, 0}, false},
    {"F3DEX.NoN 0.96", UcodeType::F3DEX, {0, 1, 0, 0}, false},
    {"F3DEX.NoN 1.00", UcodeType::F3DEX, {0, 1, 0, 0}, false},
    {"F3DEX.NoN 1.21", UcodeType::F3DEX, {0, 1, 0, 0}, false},
    {"F3DEX.NoN 1.22", UcodeType::F3DEX, {0, 1, 0, 0}, false},
    {"F3DEX.NoN 1.23 (Variant)", UcodeType::F3DEX, {0, 1, 0, 0}, false},
    {"F3DEX.NoN 1.21 (Variant)", UcodeType::F3DEX, {0, 1, 0, 0}, false},
    {"F3DEX.NoN 1.22 (Variant)", UcodeType::F3DEX, {0, 1, 0, 0}, false},
    {"F3DEX.NoN 1.23", UcodeType::F3DEX, {0, 1, 0, 0}, false},
    {"F3DLX 0.95", UcodeType::F3DEX, {1, 0, 0, 0}, false},
    {"F3DLX 1.21", UcodeType::F3DEX, {1, 0, 0, 0}, false},
    {"F3DLX 1.23 (Variant)", UcodeType::F3DEX, {1, 0, 0, 0}, false},
    {"F3DLX 1.22", UcodeType::F3DEX, {1, 0, 0, 0}, false},
    {"F3DLX 1.23", UcodeType::F3DEX, {1, 0, 0, 0}, false},
    {"F3DLP 0.96.Rej", UcodeType::F3DEX, {1, 0, 1, 0}, false},
    {"F3DLX 1.21.Rej", UcodeType::F3DEX, {1, 0, 1, 0}, false},
    {"F3DLP 1.21.Rej", UcodeType::F3DEX, {1, 0, 1, 0}, false},
    {"F3DLX 1.23.Rej", UcodeType::F3DEX, {1, 0, 1, 0}, false},
    {"F3DLX 1.23.Rej (Variant)", UcodeType::F3DEX, {1, 0, 1, 0}, false},
    {"F3DLP 1.23.Rej", UcodeType::F3DEX, {1, 0, 1, 0}, false},
    {"F3DLX.NoN 1.00", UcodeType::F3DEX, {1, 1, 0, 0}, false},
    {"F3DLX.NoN 1.21", UcodeType::F3DEX, {1, 1, 0, 0}, false},
    {"F3DLX.NoN 1.23 (Variant)", UcodeType::F3DEX, {1, 1, 0, 0}, false},
    {"F3DLX.NoN 1.23", UcodeType::F3DEX, {1, 1, 0, 0}, false},
    {"F3DEX2.fifo 2.03", UcodeType::F3DEX2, {0, 0, 0, 0}, false},
    {"F3DEX2.fifo 2.04", UcodeType::F3DEX2, {0, 0, 0, 0}, false},
    {"F3DEX2.fifo 2.05", UcodeType::F3DEX2, {0, 0, 0, 0}, false},
    {"F3DEX2.fifo 2.06", UcodeType::F3DEX2, {0, 0, 0, 0}, false},
    {"F3DEX2.fifo 2.07", UcodeType::F3DEX2, {0, 0, 0, 0}, false},
    {"F3DEX2.fifo 2.08", UcodeType::F3DEX2, {0, 0, 0, 0}, false},
    {"F3DEX2.xbus 2.05", UcodeType::F3DEX2, {0, 0, 0, 0}, false},
    {"F3DEX2.xbus 2.07", UcodeType::F3DEX2, {0, 0, 0, 0}, false},
    {"F3DEX2.xbus 2.08", UcodeType::F3DEX2, {0, 0, 0, 0}, false},
    {"F3DEX2.fifo 2.08 (POSLIGHT)", UcodeType::F3DEX2, {0, 0, 0, 0}, true},
    {"F3DEX2.fifo 2.04H", UcodeType::F3DEX2, {0, 0, 0, 1}, false},
    {"F3DEX2.fifo 2.05.Rej", UcodeType::F3DEX2, {0, 0, 1, 0}, false},
    {"F3DEX2.fifo 2.06.Rej", UcodeType::F3DEX2, {0, 0, 1, 0}, false},
    {"F3DEX2.fifo 2.08.Rej", UcodeType::F3DEX2, {0, 0, 1, 0}, false},
    {"F3DEX2.NoN.fifo 2.03", UcodeType::F3DEX2, {0, 1, 0, 0}, false},
    {"F3DEX2.NoN.fifo 2.04", UcodeType::F3DEX2, {0, 1, 0, 0}, false},
    {"F3DEX2.NoN.fifo 2.05", UcodeType::F3DEX2, {0, 1, 0, 0}, false},
    {"F3DEX2.NoN.fifo 2.06", UcodeType::F3DEX2, {0, 1, 0, 0}, false},
    {"F3DEX2.NoN.fifo 2.07", UcodeType::F3DEX2, {0, 1, 0, 0}, false},
    {"F3DEX2.NoN.fifo 2.08", UcodeType::F3DEX2, {0, 1, 0, 0}, false},
    {"F3DEX2.NoN.xbus 2.06", UcodeType::F3DEX2, {0, 1, 0, 0}, false},
    {"F3DEX2.NoN.xbus 2.08", UcodeType::F3DEX2, {0, 1, 0, 0}, false},
    {"F3DEX2.NoN.fifo 2.08H", UcodeType::F3DEX2, {0, 1, 0, 1}, false},
    {"F3DLX2.fifo 2.03.Rej", UcodeType::F3DEX2, {1, 0, 1, 0}, false},
    {"F3DLX2.fifo 2.05.Rej", UcodeType::F3DEX2, {1, 0, 1, 0}, false},
    {"F3DLX2.fifo 2.06.Rej", UcodeType::F3DEX2, {1, 0, 1, 0}, false},
    {"F3DLX2.fifo 2.08.Rej", UcodeType::F3DEX2, {1, 0, 1, 0}, false},
    {"F3DLX2.xbus 2.07.Rej", UcodeType::F3DEX2, {1, 0, 1, 0}, false},
    {"F3DLX2.xbus 2.08.Rej", UcodeType::F3DEX2, {1, 0, 1, 0}, false},
    {"F3DZEX2.NoN.fifo 2.06H", UcodeType::F3DZEX2, {0, 1, 0, 0}, false},
    {"F3DZEX2.NoN.fifo 2.08I", UcodeType::F3DZEX2, {0, 1, 0, 0}, true},
    {"F3DZEX2.NoN.fifo 2.08J", UcodeType::F3DZEX2, {0, 1, 0, 0}, true},
    {"S2DEX 1.03", UcodeType::S2DEX, {0, 0, 0, 0}, false},
    {"S2DEX 1.05", UcodeType::S2DEX, {0, 0, 0, 0}, false},
    {"S2DEX 1.06", UcodeType::S2DEX, {0, 0, 0, 0}, false},
    {"S2DEX 1.07", UcodeType::S2DEX, {0, 0, 0, 0}, false},
    {"S2DEX2.fifo 2.04", UcodeType::S2DEX2, {0, 0, 0, 0}, false},
    {"S2DEX2.fifo 2.05", UcodeType::S2DEX2, {0, 0, 0, 0}, false},
    {"S2DEX2.fifo 2.06", UcodeType::S2DEX2, {0, 0, 0, 0}, false},
    {"S2DEX2.fifo 2.07", UcodeType::S2DEX2, {0, 0, 0, 0}, false},
    {"S2DEX2.fifo 2.05 [Safe]", UcodeType::S2DEX2, {0, 0, 0, 0}, false},
    {"S2DEX2.fifo 2.08", UcodeType::S2DEX2, {0, 0, 0, 0}, false},
    {"S2DEX2.xbus 2.06", UcodeType::S2DEX2, {0, 0, 0, 0}, false},
    {"S2DEX2.xbus 2.08", UcodeType::S2DEX2, {0, 0, 0, 0}, false},
    {"L3DEX2.fifo 2.05", UcodeType::L3DEX2, {0, 0, 0, 0}, false},
    {"L3DEX2.fifo 2.08", UcodeType::L3DEX2, {0, 0, 0, 0}, false},
    {"F3DTEX/A 1.23", UcodeType::Unsupported, {0, 0, 0, 0}, false},
    {"F3DAM2.fifo 2.05", UcodeType::Unsupported, {0, 0, 0, 0}, false},
    {"F3DEX2.fifo 2.08 (Cruis'n Exotica)", UcodeType::Unsupported, {0, 0, 0, 0}, false},
    {"2.0H, 02-12-97 (S2D)", UcodeType::Unsupported, {0, 0, 0, 0}, false},
    {"2.0H, 02-12-97 (S2D Variant)", UcodeType::Unsupported, {0, 0, 0, 0}, false},
    {"2.0H, 02-12-97 (S2D.fifo)", UcodeType::Unsupported, {0, 0, 0, 0}, false},
    {"2.0H, 02-12-97 (S2D.fifo Variant)", UcodeType::Unsupported, {0, 0, 0, 0}, false},
    {"2.0D, 04-01-96 (L3D Blast Corps)", UcodeType::Unsupported, {0, 0, 0, 0}, false},
    {"L3DEX 1.00", UcodeType::Unsupported, {0, 0, 0, 0}, false},
    {"L3DEX 1.21", UcodeType::Unsupported, {0, 0, 0, 0}, false},
    {"L3DEX 1.23 (Variant)", UcodeType::Unsupported, {0, 0, 0, 0}, false},
    {"L3DEX 1.23", UcodeType::Unsupported, {0, 0, 0, 0}, false},
    {"L3DEX2.fifo 2.05 (Acclaim)", UcodeType::Unsupported, {0, 0, 0, 0}, false},
    {"ZSortp 0.33", UcodeType::Unsupported, {0, 0, 0, 0}, false},
    {"2.0D, 04-01-96 (F3D.NoN SDK Unknown)", UcodeType::Unsupported, {0, 1, 0, 0}, false},
    {"F3DEX2.NoN.fifo 2.05 (Acclaim)", UcodeType::Unsupported, {0, 1, 0, 0}, false},
    {"F3DFLX2.fifo 2.03F.ReJ", UcodeType::Unsupported, {1, 0, 1, 0}, false},
};

struct Row {
    uint32_t size;
    uint64_t hash;
    const char* names[3];
};

const Row TextRows[] = {
    {0x1400, 0x34EAA6E921BCF1B2ull,
     {"2.0D, 04-01-96 (F3D SDK 2.0F)", "2.0G, 09-30-96 (F3D SDK Unknown)", "2.0H, 02-12-97 (F3D SDK Unknown)"}},
    {0x1390, 0xCF55FAE288BFE48Dull, {"F3DEX2.fifo 2.08"}},
    {0x1630, 0x4588323F6F7E7720ull, {"F3DEX2.fifo 2.08 (POSLIGHT)"}},
    {0x18C0, 0x7F6DEA6A33FF67BDull, {"S2DEX2.fifo 2.05", "S2DEX2.fifo 2.06", "S2DEX2.fifo 2.07"}},
};

const Row DataRows[] = {
    {0x800, 0x276AC049785A7E70ull, {"2.0D, 04-01-96 (F3D.fifo SM64)", "2.0D, 04-01-96 (F3D.fifo SDK 2.0E)"}},
    {0x420, 0x3D4CAB9C82AD3772ull, {"F3DEX2.fifo 2.08"}},
    {0xFC0, 0xDC8A6B7535C3EC67ull, {"2.0H, 02-12-97 (S2D)", "2.0H, 02-12-97 (S2D Variant)"}},
};

template <size_t N> std::vector<GBIDatabaseEntry> buildEntries(const Row (&rows)[N]) {
    std::vector<GBIDatabaseEntry> entries;
    entries.reserve(N);
    for (const Row& row : rows) {
        GBIDatabaseEntry entry{row.size, row.hash, {}};
        for (size_t i = 0; i < 3 && row.names[i] != nullptr; i++) {
            entry.gbis[i] = findGBIRecord(row.names[i]);
            if (entry.gbis[i] == nullptr) {
                // A misspelt row is a build fault; refuse to run with it.
                std::fprintf(stderr, "GBI database names an unknown record: %s\n", row.names[i]);
                std::abort();
            }
        }
        entries.push_back(entry);
    }
    return entries;
}

const std::vector<GBIDatabaseEntry>& textEntries() {
    static const std::vector<GBIDatabaseEntry> entries = buildEntries(TextRows);
    return entries;
}

const std::vector<GBIDatabaseEntry>& dataEntries() {
    static const std::vector<GBIDatabaseEntry> entries = buildEntries(DataRows);
    return entries;
}

} // namespace

const GBI* gbiRecords() { return Records; }
uint32_t gbiRecordCount() { return static_cast<uint32_t>(sizeof(Records) / sizeof(Records[0])); }

const GBI* findGBIRecord(const char* name) {
    for (const GBI& record : Records) {
        if (std::strcmp(record.name, name) == 0) {
            return &record;
        }
    }
    return nullptr;
}

GBIDatabase builtinTextDatabase() {
    const auto& entries = textEntries();
    return GBIDatabase{entries.data(), static_cast<uint32_t>(entries.size())};
}

GBIDatabase builtinDataDatabase() {
    const auto& entries = dataEntries();
    return GBIDatabase{entries.data(), static_cast<uint32_t>(entries.size())};
}

} // namespace Ilvo
