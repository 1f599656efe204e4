#include "screens/placeholder_screens.h"

#include "framework/ui_program.h"
#include "framework/ui_typography.h"
#include "framework/ui_shown_contexts.h"
#include "rml/core.h"

namespace veskui {

namespace {

ContextId launcher = ContextId::null();
ContextId assign_players = ContextId::null();

// A hidden context whose document holds the given markup.
ContextId plain_context(const std::string& rml) {
    ContextId id = create_context_with_document();
    std::lock_guard lock(Rml::GetUILock());
    if (Rml::ElementDocument* document = id.get_document()) {
        document->SetInnerRML(rml);
    }
    return id;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

void init_launcher() {
    std::string name = "vdvesk";
    try {
        name = programconfig::get_program_name();
    } catch (const std::exception&) {
    }
    const std::string font = get_primary_font_family();
    launcher = plain_context(
        "<div id=\"window\" style=\"position: absolute; left: 0; top: 0; right: 0; bottom: 0; "
        "background-color: #08070dff; font-family: " + font + "; color: #f2f2f2ff;\">"
        "<div style=\"position: absolute; left: 64dp; top: 64dp; font-size: 64dp; font-weight: bold;\">" +
        escaped(name) +
        "</div>"
        "<div style=\"position: absolute; left: 64dp; top: 160dp; font-size: 28dp; color: #a0a0a0ff;\">"
        "Launcher</div>"
        "<div id=\"start\" style=\"position: absolute; left: 64dp; top: 240dp; padding: 16dp 32dp; font-size: 28dp; "
        "background-color: #3a3159ff; border-width: 2dp; border-color: #8c7fccff; border-radius: 12dp; "
        "tab-index: auto; focus: auto;\">Start game</div>"
        "</div>");
}

ContextId get_launcher_context() { return launcher; }

void update_launcher() {}

void init_assign_players_modal() { assign_players = plain_context("<div id=\"window\"></div>"); }

} // namespace veskui
