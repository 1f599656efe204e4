#include "port_options.h"

#include <string>
#include <variant>

#include "vesk/config/config.h"

namespace vd {

using vesk::config::Config;
using vesk::config::EnumChoice;
using vesk::config::OptionValue;

const std::vector<EnumChoice> accessory_choices = {
    {0, "ControllerPak", "Controller Pak"}, {1, "RumblePak", "Rumble Pak"}, {2, "None", "None"}};
const std::vector<EnumChoice> screen_filter_choices = {
    {0, "None", "None"}, {1, "CRT", "CRT"}, {2, "Scanlines", "Scanlines"}, {3, "LCD", "LCD"}};
const std::vector<EnumChoice> bloom_choices = {{0, "Off", "Off"}, {1, "Low", "Low"}, {2, "High", "High"}};
const std::vector<EnumChoice> filter_choices = {{0, "Smooth", "Smooth"}, {1, "Sharp", "Sharp"}};

std::atomic<uint8_t> general_options_defined{0};
std::atomic<uint8_t> graphics_options_defined{0};

namespace {

// The applied value of each option, as a number (bools 0 or 1).
struct Mirror {
    std::atomic<uint32_t> p1_accessory{0};
    std::atomic<uint32_t> other_accessory{1};
    std::atomic<uint32_t> local_multiplayer{0};
    std::atomic<uint32_t> screen_filter{0};
    std::atomic<uint32_t> screen_filter_menus_only{0};
    std::atomic<uint32_t> bloom{0};
    std::atomic<uint32_t> texture_filter{0};
    std::atomic<uint32_t> hud_filter{0};
};

Mirror& mirror() {
    static Mirror m;
    return m;
}

uint32_t as_number(const OptionValue& value) {
    if (const auto* e = std::get_if<uint32_t>(&value)) {
        return *e;
    }
    if (const auto* b = std::get_if<bool>(&value)) {
        return *b ? 1 : 0;
    }
    return 0;
}

// The copy follows loads and applied changes, never pending edits.
void mirror_option(Config& group, const std::string& id, std::atomic<uint32_t>& copy) {
    group.follow_applied_value(id, [&copy](const OptionValue& value) { copy.store(as_number(value)); });
}

const char* const p1_description =
    "The pak plugged into player 1's controller. As on the N64, a controller holds one pak at a time: the "
    "<b>Controller Pak</b> stores saves (in the saves folder as a standard 32 KB .mpk file), the <b>Rumble Pak</b> "
    "vibrates your controller.<br/><br/>Changing this is like swapping paks: the game notices the next time it "
    "checks.";
const char* const other_description =
    "The pak plugged into the other players' controllers in local multiplayer. Each player's Controller Pak is a "
    "separate .mpk file.";
const char* const multiplayer_description =
    "Lets up to 4 players use their own controllers.<br/><br/><b>Restart the game after changing this.</b> Then open "
    "the Controls tab and use <b>Assign players</b> to choose each player's controller or keyboard.";
const char* const screen_filter_description =
    "A filter over the final picture, lined up with the N64's own lines at any resolution.<br/><br/><b>CRT</b>: a "
    "TV's scanlines, glow and shadow mask (CRT shader).<br/><b>Scanlines</b>: dark gaps between the lines "
    "only.<br/><b>LCD</b>: a handheld LCD's red, green and blue stripes (LCD3x).";
const char* const menus_only_description = "The screen filter in the menus only, not in play.";
const char* const bloom_description =
    "A glow around bright, strongly coloured parts of the picture, like fire, explosions and energy shots. The green "
    "HUD doesn't glow.";
const char* const texture_filter_description =
    "The game's world: Smooth is the game's own filtering, Sharp draws its textures with sharp pixels.";
const char* const hud_filter_description =
    "The HUD, text and menus: Smooth is the game's own filtering, Sharp draws them with sharp pixels.";

} // namespace

void add_general_options(Config& general) {
    general_options_defined.store(1);
    general.define_enum_option("p1_accessory", "Player 1 Accessory", p1_description, accessory_choices, 0, false);
    general.define_enum_option("other_accessory", "Players 2-4 Accessory", other_description, accessory_choices, 1,
                               false);
    general.define_bool_option("local_multiplayer", "Local Multiplayer", multiplayer_description, false, false);
    Mirror& m = mirror();
    mirror_option(general, "p1_accessory", m.p1_accessory);
    mirror_option(general, "other_accessory", m.other_accessory);
    mirror_option(general, "local_multiplayer", m.local_multiplayer);
}

void add_graphics_options(Config& graphics) {
    graphics_options_defined.store(1);
    graphics.define_enum_option("screen_filter", "Screen Filter", screen_filter_description, screen_filter_choices, 0,
                                false);
    graphics.define_bool_option("screen_filter_menus_only", "Menus Only", menus_only_description, false, false);
    graphics.grey_when("screen_filter_menus_only", "screen_filter", {OptionValue(uint32_t{0})});
    graphics.define_enum_option("bloom", "Bloom", bloom_description, bloom_choices, 0, false);
    graphics.define_enum_option("texture_filter", "Texture Filtering", texture_filter_description, filter_choices, 0,
                                false);
    graphics.define_enum_option("hud_filter", "HUD Filtering", hud_filter_description, filter_choices, 0, false);
    Mirror& m = mirror();
    mirror_option(graphics, "screen_filter", m.screen_filter);
    mirror_option(graphics, "screen_filter_menus_only", m.screen_filter_menus_only);
    mirror_option(graphics, "bloom", m.bloom);
    mirror_option(graphics, "texture_filter", m.texture_filter);
    mirror_option(graphics, "hud_filter", m.hud_filter);
}

uint32_t accessory_for_channel(uint32_t channel) {
    if (general_options_defined.load() == 0) {
        return 2;
    }
    return channel == 0 ? mirror().p1_accessory.load() : mirror().other_accessory.load();
}

bool local_multiplayer_enabled() { return general_options_defined.load() != 0 && mirror().local_multiplayer.load() != 0; }

uint32_t screen_filter_mode() { return graphics_options_defined.load() != 0 ? mirror().screen_filter.load() : 0; }

bool screen_filter_menus_only() {
    return graphics_options_defined.load() != 0 && mirror().screen_filter_menus_only.load() != 0;
}

uint32_t bloom_level() { return graphics_options_defined.load() != 0 ? mirror().bloom.load() : 0; }

bool texture_filter_sharp() { return graphics_options_defined.load() != 0 && mirror().texture_filter.load() == 1; }

bool hud_filter_sharp() { return graphics_options_defined.load() != 0 && mirror().hud_filter.load() == 1; }

void reset_port_options() {
    general_options_defined.store(0);
    graphics_options_defined.store(0);
    Mirror& m = mirror();
    m.p1_accessory = 0;
    m.other_accessory = 1;
    m.local_multiplayer = 0;
    m.screen_filter = 0;
    m.screen_filter_menus_only = 0;
    m.bloom = 0;
    m.texture_filter = 0;
    m.hud_filter = 0;
}

} // namespace vd
