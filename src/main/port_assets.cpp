#include "port_assets.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "framework/ui_program.h"
#include "port_errors.h"

namespace vd {

namespace {

void report(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    if (message_boxes_enabled()) {
        veskui::show_error_message(text, true); // printed above
    }
}

} // namespace

bool check_assets(const std::string& primary_font_file) {
    const veskui::AssetSearchResult found = veskui::find_asset_folder(veskui::current_asset_search_inputs());
    if (found.folder.empty()) {
        report(veskui::missing_assets_message(found));
        return false;
    }
    std::error_code ec;
    const std::filesystem::path font = found.folder / primary_font_file;
    if (!primary_font_file.empty() && !std::filesystem::is_regular_file(font, ec)) {
        report("The font file " + font.string() + " is missing, so the program could show no text. " +
               "scripts/setup fetches it; install the program again after that.");
        return false;
    }
    return true;
}

} // namespace vd
