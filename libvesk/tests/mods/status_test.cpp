#include <gtest/gtest.h>

#include "vesk/mods/status.h"

using namespace vesk::mods;

TEST(ModStatus, OpenTexts) {
    EXPECT_EQ(open_status_text(ModOpenStatus::Good), "Good");
    EXPECT_EQ(open_status_text(ModOpenStatus::MinimumVersionTextInvalid),
              "Invalid minimum vesk version string in mod.json");
    EXPECT_EQ(open_status_text(ModOpenStatus::EnumStringsDuplicated),
              "Duplicate enum strings found in mod.json (enum strings are case insensitive)");
    EXPECT_EQ(open_status_text(ModOpenStatus::NamedAsInstallerCopy),
              "Named as the mod installer names its copies");
    EXPECT_EQ(open_status_text(static_cast<ModOpenStatus>(22)), "Unknown mod opening error: 22");
    EXPECT_EQ(open_status_text(static_cast<ModOpenStatus>(0xFFFFFFFFu)), "Unknown mod opening error: -1");
}

TEST(ModStatus, LoadTexts) {
    EXPECT_EQ(load_status_text(ModLoadStatus::Good), "Good");
    EXPECT_EQ(load_status_text(ModLoadStatus::GameInvalid), "Invalid game");
    EXPECT_EQ(load_status_text(ModLoadStatus::RomPatchInvalid), "Invalid ROM patch");
    EXPECT_EQ(load_status_text(static_cast<ModLoadStatus>(8)), "Unknown mod loading error 8");
}

TEST(ModStatus, CodeTexts) {
    EXPECT_EQ(code_status_text(ModCodeStatus::Good), "Good");
    EXPECT_EQ(code_status_text(ModCodeStatus::SymbolsUnparsable), "Failed to parse mod symbol file");
    EXPECT_EQ(code_status_text(ModCodeStatus::ApiVersionUnsupported), "Mod DLL has an unsupported API version");
}
