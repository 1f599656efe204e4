#pragma once
// The debugger's per-texture replacement panel: the texture's hash, a button
// to replace the texture by hand with an image inside the loaded folder pack,
// and the replacement's shift and load operation. Only a pack loaded as a
// single folder can be edited.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/ilvo_file_dialog.h"
#include "textures/ilvo_replacement_database.h"
#include "tools/ilvo_debugger_state.h"

namespace Ilvo {

struct ReplacementMap;
struct TextureCache;

// What the panel reads and edits of the loaded packs.
class TextureReplacementSource {
public:
    virtual ~TextureReplacementSource() = default;
    virtual bool singleDirectory() const = 0;
    virtual uint32_t hashVersion() const = 0;
    // The folder of the first loaded pack; empty when none is loaded.
    virtual std::filesystem::path firstPackDirectory() const = 0;
    // The entry of the most recently loaded pack that replaces the hash.
    virtual std::optional<ReplacementResolvedPath> findEntry(uint64_t hash) const = 0;
    virtual bool loadReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift) = 0;
    virtual void setShift(uint64_t hash, ReplacementShift shift) = 0;
    virtual void setOperation(uint64_t hash, ReplacementOperation operation) = 0;
};

// The texture cache's packs, read under the cache's lock.
class TextureCacheReplacementSource final : public TextureReplacementSource {
public:
    explicit TextureCacheReplacementSource(TextureCache& cache) : cache(cache) {}
    bool singleDirectory() const override;
    uint32_t hashVersion() const override;
    std::filesystem::path firstPackDirectory() const override;
    std::optional<ReplacementResolvedPath> findEntry(uint64_t hash) const override;
    bool loadReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift) override;
    void setShift(uint64_t hash, ReplacementShift shift) override;
    void setOperation(uint64_t hash, ReplacementOperation operation) override;

private:
    TextureCache& cache;
};

// Sixteen lowercase hexadecimal digits.
std::string textureHashText(uint64_t hash);

// The newest pack's entry for the hash, searching the packs' maps from the
// last loaded back; null when none has it.
const ReplacementResolvedPath* newestReplacementEntry(const ReplacementMap& map, uint64_t hash);

// The file's path relative to the pack's folder, in UTF-8; empty when the
// file is not inside that folder (another drive, or a path that climbs out
// of it with "..").
std::string packRelativePath(const std::filesystem::path& file, const std::filesystem::path& packDirectory);

enum class ReplaceRequest { DirectoryOnly, Outdated, ChooseFile };
// Hash versions up to 4 predate manual replacement.
ReplaceRequest replaceRequest(bool singleDirectory, uint32_t hashVersion);

std::vector<FileDialogFilter> replacementImageFilters();

enum class ReplacementResult { None, Loaded, Refused };

struct TextureReplacementPanel {
    static constexpr const char* DirectoryOnlyPopup = "Replace directory only";
    static constexpr const char* OutdatedPopup = "Replace outdated";
    static constexpr const char* ErrorPopup = "Replace error";

    TextureReplacementSource& source;
    DebuggerInspector& debugger;

    // "Replace" was clicked: the popup to open, or the file dialog, whose
    // choice is stored with the hash.
    ReplaceRequest replaceClicked(uint64_t hash);
    // Uses a chosen file for this hash once: loads it, or refuses one
    // outside the pack. The results' lock is taken (again) here.
    ReplacementResult consumeChoice(uint64_t hash, ReplacementShift shift);
    // The whole panel, drawn with the results' lock held by the window.
    void draw(uint64_t hash, ReplacementShift shift);
};

} // namespace Ilvo
