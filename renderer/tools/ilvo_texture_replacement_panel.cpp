#include "tools/ilvo_texture_replacement_panel.h"

#include <cinttypes>
#include <cstdio>
#include <system_error>

#include <imgui.h>

#include "textures/ilvo_replacement_map.h"
#include "textures/ilvo_texture_cache.h"

namespace Ilvo {

bool TextureCacheReplacementSource::singleDirectory() const {
    std::lock_guard lock(cache.textureMapMutex);
    return cache.textureMap.replacementMap.singleDirectory;
}

uint32_t TextureCacheReplacementSource::hashVersion() const {
    std::lock_guard lock(cache.textureMapMutex);
    return cache.textureMap.replacementMap.database.configuration.hashVersion;
}

std::filesystem::path TextureCacheReplacementSource::firstPackDirectory() const {
    std::lock_guard lock(cache.textureMapMutex);
    const ReplacementMap& map = cache.textureMap.replacementMap;
    return map.directories.empty() ? std::filesystem::path() : map.directories[0].path;
}

std::optional<ReplacementResolvedPath> TextureCacheReplacementSource::findEntry(uint64_t hash) const {
    std::lock_guard lock(cache.textureMapMutex);
    const ReplacementResolvedPath* entry = newestReplacementEntry(cache.textureMap.replacementMap, hash);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return *entry;
}

bool TextureCacheReplacementSource::loadReplacement(uint64_t hash, const std::string& relativePath,
                                                    ReplacementShift shift) {
    return cache.loadReplacementForDebugger(hash, relativePath, shift);
}

void TextureCacheReplacementSource::setShift(uint64_t hash, ReplacementShift shift) {
    cache.setReplacementShift(hash, shift);
}

void TextureCacheReplacementSource::setOperation(uint64_t hash, ReplacementOperation operation) {
    cache.setReplacementOperation(hash, operation);
}

std::string textureHashText(uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

const ReplacementResolvedPath* newestReplacementEntry(const ReplacementMap& map, uint64_t hash) {
    for (auto it = map.resolvedPathMaps.rbegin(); it != map.resolvedPathMaps.rend(); ++it) {
        auto found = it->find(hash);
        if (found != it->end()) {
            return &found->second;
        }
    }
    return nullptr;
}

std::string packRelativePath(const std::filesystem::path& file, const std::filesystem::path& packDirectory) {
    if (file.empty() || packDirectory.empty()) {
        return {};
    }
    std::error_code error;
    const std::filesystem::path canonicalFile = std::filesystem::weakly_canonical(file, error);
    if (error) {
        return {};
    }
    const std::filesystem::path canonicalPack = std::filesystem::weakly_canonical(packDirectory, error);
    if (error) {
        return {};
    }
    const std::filesystem::path relative = canonicalFile.lexically_relative(canonicalPack);
    if (relative.empty() || relative == ".") {
        return {};
    }
    // A path that climbs out is not inside the pack, whatever it names.
    if (*relative.begin() == "..") {
        return {};
    }
    return relative.generic_string();
}

ReplaceRequest replaceRequest(bool singleDirectory, uint32_t hashVersion) {
    if (!singleDirectory) {
        return ReplaceRequest::DirectoryOnly;
    }
    if (hashVersion <= 4) {
        return ReplaceRequest::Outdated;
    }
    return ReplaceRequest::ChooseFile;
}

std::vector<FileDialogFilter> replacementImageFilters() {
    // One extension per filter in the dialogs; both under the same name.
    return {FileDialogFilter("Image Files", "dds"), FileDialogFilter("Image Files", "png")};
}

ReplaceRequest TextureReplacementPanel::replaceClicked(uint64_t hash) {
    const ReplaceRequest request = replaceRequest(source.singleDirectory(), source.hashVersion());
    if (request != ReplaceRequest::ChooseFile) {
        return request;
    }
    std::shared_ptr<DebuggerInspector::FileDialogResults> results = debugger.results;
    FileDialog::openFile(replacementImageFilters(), [results, hash](const std::filesystem::path& path) {
        std::lock_guard lock(results->mutex);
        results->replacementPath = path;
        results->replacementHash = hash;
    });
    return request;
}

ReplacementResult TextureReplacementPanel::consumeChoice(uint64_t hash, ReplacementShift shift) {
    std::lock_guard lock(debugger.results->mutex);
    DebuggerInspector::FileDialogResults& results = *debugger.results;
    if (results.replacementPath.empty() || results.replacementHash != hash) {
        return ReplacementResult::None;
    }
    const std::filesystem::path chosen = results.replacementPath;
    results.replacementPath.clear();
    const std::string relative = packRelativePath(chosen, source.firstPackDirectory());
    if (relative.empty()) {
        return ReplacementResult::Refused;
    }
    source.loadReplacement(hash, relative, shift);
    return ReplacementResult::Loaded;
}

void TextureReplacementPanel::draw(uint64_t hash, ReplacementShift shift) {
    ImGui::PushID(static_cast<int>(hash ^ (hash >> 32)));
    const std::string text = textureHashText(hash);
    ImGui::Text("Hash: 0x%s", text.c_str());
    ImGui::SameLine();
    if (ImGui::Button("Replace")) {
        switch (replaceClicked(hash)) {
        case ReplaceRequest::DirectoryOnly: ImGui::OpenPopup(DirectoryOnlyPopup); break;
        case ReplaceRequest::Outdated: ImGui::OpenPopup(OutdatedPopup); break;
        case ReplaceRequest::ChooseFile: break;
        }
    }
    if (consumeChoice(hash, shift) == ReplacementResult::Refused) {
        ImGui::OpenPopup(ErrorPopup);
    }
    ImGui::SameLine();
    if (ImGui::Button("Copy hash")) {
        ImGui::SetClipboardText(text.c_str());
    }
    struct Popup {
        const char* id;
        const char* message;
        const char* button;
    };
    static const Popup popups[] = {
        {ErrorPopup, "The texture must be relative to the current texture pack's directory.", "Close##replaceError"},
        {OutdatedPopup,
         "The texture database must be upgraded before being able to do manual replacements (use the texture "
         "hasher tool).",
         "Close##replaceOutdated"},
        {DirectoryOnlyPopup, "Textures can only be replaced when loading a texture pack as a single directory.",
         "Close##replaceDirectoryOnly"},
    };
    for (const Popup& popup : popups) {
        if (ImGui::BeginPopupModal(popup.id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::Text("%s", popup.message);
            if (ImGui::Button(popup.button)) {
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
    }

    const std::optional<ReplacementResolvedPath> entry = source.findEntry(hash);
    if (entry && entry->hash != 0) {
        const bool single = source.singleDirectory();
        ImGui::BeginDisabled(!single);
        ImGui::Text("Replacement: %s", entry->relativePath.c_str());
        static const char* const shifts[] = {"None", "Half", "Auto"};
        static const char* const operations[] = {"Preload", "Stream", "Stall", "Auto"};
        int shiftValue = int(entry->shift);
        if (ImGui::Combo("Shift", &shiftValue, shifts, 3)) {
            source.setShift(hash, ReplacementShift(shiftValue));
        }
        int operationValue = int(entry->operation);
        if (ImGui::Combo("Operation", &operationValue, operations, 4)) {
            source.setOperation(hash, ReplacementOperation(operationValue));
        }
        ImGui::EndDisabled();
        if (!single) {
            ImGui::Text("Properties can only be edited when loading a texture pack as a single directory.");
        }
    }
    ImGui::PopID();
}

} // namespace Ilvo
