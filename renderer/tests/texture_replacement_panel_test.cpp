#include "tools/ilvo_texture_replacement_panel.h"

#include <fstream>

#include <gtest/gtest.h>
#include <imgui.h>

#include "scripted_file_dialog.h"
#include "temp_dir.h"
#include "textures/ilvo_replacement_map.h"
#include "tools/ilvo_inspector.h"

namespace Ilvo {
namespace {

namespace fs = std::filesystem;

struct FakeSource : TextureReplacementSource {
    bool single = true;
    uint32_t version = 5;
    fs::path directory;
    std::optional<ReplacementResolvedPath> entry;
    std::vector<std::pair<uint64_t, std::string>> loads;
    std::vector<ReplacementShift> loadShifts;
    bool singleDirectory() const override { return single; }
    uint32_t hashVersion() const override { return version; }
    fs::path firstPackDirectory() const override { return directory; }
    std::optional<ReplacementResolvedPath> findEntry(uint64_t) const override { return entry; }
    bool loadReplacement(uint64_t hash, const std::string& path, ReplacementShift shift) override {
        loads.emplace_back(hash, path);
        loadShifts.push_back(shift);
        return true;
    }
    void setShift(uint64_t, ReplacementShift) override {}
    void setOperation(uint64_t, ReplacementOperation) override {}
};

class ReplacementPanel : public ::testing::Test {
protected:
    void SetUp() override {
        auto backend = std::make_unique<ilvo_test::ScriptedFileDialog>();
        script = backend.get();
        FileDialog::setBackend(std::move(backend));
        source.directory = temp.path() / "pack";
        fs::create_directories(source.directory / "sub");
        fs::create_directories(temp.path() / "sibling");
    }
    void TearDown() override { FileDialog::setBackend(nullptr); }

    ilvo_test::TempDir temp;
    ilvo_test::ScriptedFileDialog* script = nullptr;
    FakeSource source;
    DebuggerInspector debugger;
    TextureReplacementPanel panel{source, debugger};
};

TEST(ReplacementPanelText, TheHashHasSixteenDigits) {
    EXPECT_EQ(textureHashText(0x1F), "000000000000001f");
    EXPECT_EQ(textureHashText(0xFEDCBA9876543210ull), "fedcba9876543210");
}

TEST(ReplacementPanelText, OnlyASingleUpToDateFolderOpensTheDialog) {
    EXPECT_EQ(replaceRequest(false, 5), ReplaceRequest::DirectoryOnly);
    EXPECT_EQ(replaceRequest(false, 3), ReplaceRequest::DirectoryOnly);
    EXPECT_EQ(replaceRequest(true, 4), ReplaceRequest::Outdated);
    EXPECT_EQ(replaceRequest(true, 5), ReplaceRequest::ChooseFile);
}

TEST_F(ReplacementPanel, NotASingleDirectoryOrAnOldDatabaseOpensNoDialog) {
    source.single = false;
    EXPECT_EQ(panel.replaceClicked(7), ReplaceRequest::DirectoryOnly);
    source.single = true;
    source.version = 4;
    EXPECT_EQ(panel.replaceClicked(7), ReplaceRequest::Outdated);
    EXPECT_TRUE(script->calls.empty());
    source.version = 5;
    script->answers = {source.directory / "a.png"};
    EXPECT_EQ(panel.replaceClicked(7), ReplaceRequest::ChooseFile);
    ASSERT_EQ(script->calls.size(), 1u);
    EXPECT_EQ(script->calls[0].kind, ilvo_test::ScriptedFileDialog::Kind::OpenFile);
    ASSERT_EQ(script->calls[0].filters.size(), 2u);
    EXPECT_EQ(script->calls[0].filters[0].name, u"Image Files");
    EXPECT_EQ(script->calls[0].filters[0].spec, u"dds");
    EXPECT_EQ(script->calls[0].filters[1].spec, u"png");
}

TEST_F(ReplacementPanel, AChosenFileIsUsedOnceForItsOwnHash) {
    script->answers = {source.directory / "sub" / "a.png"};
    panel.replaceClicked(7);
    // Another texture's panel leaves it waiting.
    EXPECT_EQ(panel.consumeChoice(8, ReplacementShift::Auto), ReplacementResult::None);
    EXPECT_EQ(panel.consumeChoice(7, ReplacementShift::None), ReplacementResult::Loaded);
    ASSERT_EQ(source.loads.size(), 1u);
    EXPECT_EQ(source.loads[0], (std::pair<uint64_t, std::string>{7, "sub/a.png"}));
    EXPECT_EQ(source.loadShifts[0], ReplacementShift::None);
    EXPECT_EQ(panel.consumeChoice(7, ReplacementShift::None), ReplacementResult::None);
    EXPECT_EQ(source.loads.size(), 1u);
}

// A chosen file's name may be any bytes, UTF-8 or not: the pack is asked for
// the file by exactly those.
TEST_F(ReplacementPanel, AChosenFileOfAnyNameIsAskedForByItsBytes) {
    const std::string names[] = {"\xC3\xA9t\xC3\xA9.png", "\xF0\x9F\x98\x80 a b.png", "latin1_\xE9\xFF.png",
                                 "back\\slash.dds"};
    uint64_t hash = 20;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        script->answers = {source.directory / "sub" / name};
        panel.replaceClicked(++hash);
        EXPECT_EQ(panel.consumeChoice(hash, ReplacementShift::Auto), ReplacementResult::Loaded);
        ASSERT_FALSE(source.loads.empty());
        EXPECT_EQ(source.loads.back(), (std::pair<uint64_t, std::string>{hash, "sub/" + name}));
    }
}

TEST_F(ReplacementPanel, ACancelIsNeverServed) {
    script->answers = {""};
    panel.replaceClicked(7);
    EXPECT_TRUE(debugger.results->replacementPath.empty());
    EXPECT_EQ(panel.consumeChoice(7, ReplacementShift::Auto), ReplacementResult::None);
    EXPECT_TRUE(source.loads.empty());
}

TEST_F(ReplacementPanel, FilesOutsideThePackAreRefusedAndForgotten) {
    const fs::path outside[] = {temp.path() / "sibling" / "b.png", source.directory / ".." / "sibling" / "c.png",
                                temp.path() / "b.png", source.directory};
    for (const fs::path& file : outside) {
        SCOPED_TRACE(file.string());
        script->answers = {file};
        panel.replaceClicked(9);
        EXPECT_EQ(panel.consumeChoice(9, ReplacementShift::Auto), ReplacementResult::Refused);
        EXPECT_TRUE(debugger.results->replacementPath.empty());
    }
    EXPECT_TRUE(source.loads.empty());
    // A path that only passes through ".." and ends inside is inside.
    EXPECT_EQ(packRelativePath(source.directory / "sub" / ".." / "d.dds", source.directory), "d.dds");
    EXPECT_EQ(packRelativePath(temp.path() / "sibling" / "e.png", source.directory), "");
    EXPECT_EQ(packRelativePath(source.directory / "f.png", fs::path()), "");
}

TEST(ReplacementEntries, TheNewestPackWins) {
    ReplacementMap map;
    map.resolvedPathMaps.resize(3);
    ReplacementResolvedPath older;
    older.hash = 5;
    older.relativePath = "old.dds";
    ReplacementResolvedPath newer = older;
    newer.directoryIndex = 1;
    newer.relativePath = "new.dds";
    map.resolvedPathMaps[0][5] = older;
    map.resolvedPathMaps[1][5] = newer;
    map.resolvedPathMaps[2][6] = older;
    const ReplacementResolvedPath* found = newestReplacementEntry(map, 5);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->relativePath, "new.dds");
    EXPECT_EQ(newestReplacementEntry(map, 7), nullptr);
}

TEST_F(ReplacementPanel, ThePanelDrawsInAFrame) {
    Inspector overlay(nullptr, nullptr, InspectorAPI::D3D12, nullptr);
    ImGui::GetIO().IniFilename = nullptr; // no settings file from tests
    ReplacementResolvedPath entry;
    entry.hash = 0x1F;
    entry.relativePath = "x.dds";
    source.entry = entry;
    source.single = false;
    for (int frame = 0; frame < 2; ++frame) {
        overlay.newFrame();
        ImGui::Begin("Debugger");
        std::lock_guard lock(debugger.results->mutex);
        panel.draw(0x1F, ReplacementShift::Auto);
        panel.draw(0x20, ReplacementShift::Auto);
        ImGui::End();
        overlay.endFrame();
    }
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
}

} // namespace
} // namespace Ilvo
