// A pack's "ilvo.json" read into a database and resolved against a small pack
// folder, then written back.
#include <nlohmann/json.hpp>

#include <string>
#include <unordered_set>

#include "fuzz_support.h"
#include "textures/ilvo_file_system.h"
#include "textures/ilvo_replacement_database.h"
#include "vesk/config/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path pack = [] {
        const auto dir = vesk_fuzz::scratch_dir() / "pack";
        std::filesystem::create_directories(dir / "textures");
        for (const char* name : {"textures/a.png", "textures/00000000000000ab.dds", "GAME#1234#0#1_all.png"}) {
            std::ofstream(dir / name) << "x";
        }
        return dir;
    }();
    // As the texture cache reads a pack's database.
    nlohmann::json j;
    if (!vesk::config::parse_json_bounded(std::string_view(reinterpret_cast<const char*>(data), size), j)) {
        return 0;
    }
    Ilvo::ReplacementDatabase database;
    try {
        database = j.get<Ilvo::ReplacementDatabase>();
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    Ilvo::FileSystemDirectory folder(pack);
    Ilvo::ReplacementResolvedMap resolved;
    std::unordered_set<std::string> preload;
    database.resolvePaths(folder, 0, resolved, &preload);
    try {
        (void)Ilvo::writeReplacementDatabase(database);
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
