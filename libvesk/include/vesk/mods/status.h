#pragma once
// Results of opening mods, loading them for a game and loading their code.
// Each travels with a detail text naming what failed.

#include <cstdint>
#include <string>

namespace vesk::mods {

enum class ModOpenStatus : uint32_t {
    Good = 0,
    ModMissing = 1,
    NotFileNorFolder = 2,
    ReadFailure = 3,
    BadZip = 4,
    ManifestMissing = 5,
    ManifestUnparsable = 6,
    ManifestSchemaInvalid = 7,
    ManifestFieldWrongType = 8,
    ConfigSchemaFieldMissing = 9,
    ConfigSchemaFieldWrongType = 10,
    ConfigSchemaDefaultInvalid = 11,
    VersionTextInvalid = 12,
    MinimumVersionTextInvalid = 13,
    DependencyTextInvalid = 14,
    ManifestFieldMissing = 15,
    ModDuplicated = 16,
    OtherGame = 17,
    DisableDependencyInvalid = 18,
    HideDependencyInvalid = 19,
    EnumStringsDuplicated = 20,
    // A folder that bears the name of a copy the installer makes (left out
    // of the scan: the installer owns those names).
    NamedAsInstallerCopy = 21,
};

enum class ModLoadStatus : uint32_t {
    Good = 0,
    GameInvalid = 1,
    ProjectTooOld = 2,
    DependencyMissing = 3,
    DependencyVersionWrong = 4,
    CodeLoadFailed = 5,
    RomPatchConflicting = 6,
    RomPatchInvalid = 7,
};

enum class ModCodeStatus : uint32_t {
    Good = 0,
    LoaderInternal = 1,
    SymbolsWithoutCode = 2,
    CodeWithoutSymbols = 3,
    SymbolsUnparsable = 4,
    DependencyNotDeclared = 5,
    OfflineLibraryLoadFailed = 6,
    LibraryLoadFailed = 7,
    NativeExportMissing = 8,
    VeskileFailed = 9,
    ReferenceSymbolMissing = 10,
    ImportMissing = 11,
    CallbackEventMissing = 12,
    ReplacedFunctionMissing = 13,
    HooksNotAvailable = 14,
    HookedFunctionMissing = 15,
    FunctionNotHookable = 16,
    ReplacementFunctionMissing = 17,
    BasePatchedFunction = 18,
    ConflictWithMod = 19,
    ExportDuplicated = 20,
    OfflineFunctionHooked = 21,
    ApiVersionMissing = 22,
    ApiVersionUnsupported = 23,
};

std::string open_status_text(ModOpenStatus status);
std::string load_status_text(ModLoadStatus status);
std::string code_status_text(ModCodeStatus status);

} // namespace vesk::mods
