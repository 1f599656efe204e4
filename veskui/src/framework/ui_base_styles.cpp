#include "framework/ui_base_styles.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "framework/ui_theme.h"
#include "framework/ui_typography.h"
#include "framework/ui_state.h"

namespace veskui {

namespace {

constexpr const char* fixed_sheet = R"(*, *:before, *:after {
  box-sizing: border-box;
}
div, p, h1 {
  display: block;
}
em {
  font-style: italic;
}
strong {
  font-weight: bold;
}
select {
  text-align: left;
}
p {
  text-align: left;
}
input.text, input.password, select, textarea {
  height: auto;
}
input.radio {
  flex: 0;
  width: 0dp;
  nav-up: auto;
  nav-right: auto;
  nav-down: auto;
  nav-left: auto;
  tab-index: auto;
  focus: auto;
}
input.checkbox {
  width: 20dp;
  height: 20dp;
  nav-up: auto;
  nav-right: auto;
  nav-down: auto;
  nav-left: auto;
  tab-index: auto;
  focus: auto;
}
scrollbarvertical, scrollbarhorizontal {
  margin: 0;
  border: 0;
}
scrollbarvertical slidertrack, scrollbarhorizontal slidertrack {
  background: PrimaryL;
  opacity: 0.05;
}
scrollbarvertical sliderbar, scrollbarhorizontal sliderbar {
  border-radius: 5dp;
  background: PrimaryL;
  opacity: 0.1;
}
scrollbarvertical sliderbar:hover:not(:active), scrollbarhorizontal sliderbar:hover:not(:active) {
  opacity: 0.2;
}
scrollbarvertical sliderbar:active, scrollbarhorizontal sliderbar:active {
  opacity: 0.3;
}
scrollbarvertical sliderarrowdec, scrollbarvertical sliderarrowinc, scrollbarhorizontal sliderarrowdec, scrollbarhorizontal sliderarrowinc {
  width: 0;
  height: 0;
}
scrollbarvertical {
  width: 12dp;
}
scrollbarvertical slidertrack {
  width: 12dp;
}
scrollbarvertical sliderbar {
  width: 12dp;
}
scrollbarhorizontal {
  height: 12dp;
}
scrollbarhorizontal slidertrack {
  height: 12dp;
}
scrollbarhorizontal sliderbar {
  height: 12dp;
}
)";

std::string build_base_styles() {
    const TypographyPreset& body = get_typography(Typography{7});
    auto whole = [](float v) { return std::to_string(static_cast<int64_t>(v)); };
    std::string text = "body {\n  width: 100%;\n  height: 100%;\n  color: Text;\n  font-size: " + whole(body.font_size) +
                       "dp;\n  letter-spacing: " + whole(body.letter_spacing) + "dp;\n  line-height: " + whole(body.line_height) +
                       "dp;\n  font-style: " + (body.font_style != 0 ? "italic" : "normal") +
                       ";\n  font-weight: " + std::to_string(body.font_weight) + ";\n  font-family: \"" + get_primary_font_family() +
                       "\";\n}\n";
    text += "\n";
    text += fixed_sheet;
    return text;
}

Rml::SharedStyleSheetContainer& base_container() {
    static Rml::SharedStyleSheetContainer container;
    return container;
}

InitializeBaseRcssPlugin& base_plugin() {
    static InitializeBaseRcssPlugin plugin;
    return plugin;
}

// Lower-case name to colour; the theme's names carry the values of the moment
// the parser was made.
std::unordered_map<std::string, Color>& color_keywords() {
    static auto* map = new std::unordered_map<std::string, Color>;
    return *map;
}

std::mutex& color_keywords_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string_view trim(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        return {};
    }
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parse_hex(std::string_view value, Color& out) {
    if (value.size() != 4 && value.size() != 5 && value.size() != 7 && value.size() != 9) {
        return false;
    }
    std::array<int, 8> d{};
    size_t n = value.size() - 1;
    for (size_t i = 0; i < n; ++i) {
        if ((d[i] = hex_digit(value[i + 1])) < 0) {
            return false;
        }
    }
    auto single = [&](size_t i) { return static_cast<uint8_t>(d[i] * 17); };
    auto pair = [&](size_t i) { return static_cast<uint8_t>(d[i] * 16 + d[i + 1]); };
    if (n <= 4) {
        out = {single(0), single(1), single(2), n == 4 ? single(3) : uint8_t(255)};
    } else {
        out = {pair(0), pair(2), pair(4), n == 8 ? pair(6) : uint8_t(255)};
    }
    return true;
}

bool parse_float(std::string_view text, float& out) {
    std::string copy(text);
    char* end = nullptr;
    out = std::strtof(copy.c_str(), &end);
    return end != copy.c_str() && trim(std::string_view(end)).empty();
}

bool parse_int(std::string_view text, long& out) {
    std::string copy(text);
    char* end = nullptr;
    out = std::strtol(copy.c_str(), &end, 10);
    return end != copy.c_str();
}

uint8_t clamp_byte(long v) { return static_cast<uint8_t>(std::clamp<long>(v, 0, 255)); }

// A component: "n%" is n times 2.55, anything else its whole value (or, for
// alpha, its value times 255); truncated, then clamped.
bool parse_component(std::string_view part, bool alpha, uint8_t& out) {
    part = trim(part);
    if (!part.empty() && part.back() == '%') {
        float n = 0;
        if (!parse_float(part.substr(0, part.size() - 1), n)) {
            return false;
        }
        out = clamp_byte(static_cast<long>(n * 2.55f));
        return true;
    }
    if (alpha) {
        float n = 0;
        if (!parse_float(part, n)) {
            return false;
        }
        out = clamp_byte(static_cast<long>(n * 255.0f));
        return true;
    }
    long n = 0;
    if (!parse_int(part, n)) {
        return false;
    }
    out = clamp_byte(n);
    return true;
}

bool parse_rgb(std::string_view value, Color& out) {
    size_t open = value.find('(');
    if (open == std::string_view::npos) {
        return false;
    }
    std::string_view inner = value.substr(open + 1);
    size_t close = inner.rfind(')');
    if (close != std::string_view::npos) {
        inner = inner.substr(0, close);
    }
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t comma = inner.find(',', start);
        parts.push_back(inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    bool with_alpha = value.size() > 3 && value[3] == 'a';
    if (parts.size() != (with_alpha ? 4u : 3u)) {
        return false;
    }
    Color c{0, 0, 0, 255};
    if (!parse_component(parts[0], false, c.r) || !parse_component(parts[1], false, c.g) || !parse_component(parts[2], false, c.b)) {
        return false;
    }
    if (with_alpha && !parse_component(parts[3], true, c.a)) {
        return false;
    }
    out = c;
    return true;
}

} // namespace

const std::string& make_base_body_style() {
    static const std::string text = build_base_styles();
    return text;
}

void load_stylesheets(const std::string& path) {
    std::lock_guard lock(ui_lock());
    auto container = std::make_shared<Rml::StyleSheetContainer>();
    Rml::StreamMemory base(make_base_body_style());
    base.SetSourceURL("veskui base styles");
    container->LoadStyleSheetContainer(&base);

    std::ifstream file(path, std::ios::binary);
    if (file) {
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        Rml::StreamMemory program(std::move(text));
        program.SetSourceURL(path);
        Rml::StyleSheetContainer own;
        own.LoadStyleSheetContainer(&program);
        container->MergeStyleSheetContainer(own);
    }
    base_container() = std::move(container);

    // Registering twice would hand the sheets to each document twice.
    const auto& plugins = Rml::GetPlugins();
    if (std::find(plugins.begin(), plugins.end(), &base_plugin()) == plugins.end()) {
        Rml::RegisterPlugin(&base_plugin());
    }
}

Rml::SharedStyleSheetContainer get_base_style_sheet_container() {
    std::lock_guard lock(ui_lock());
    return base_container();
}

void InitializeBaseRcssPlugin::OnDocumentLoad(Rml::ElementDocument* document) {
    const Rml::SharedStyleSheetContainer& base = base_container();
    if (!document || !base) {
        return;
    }
    if (const Rml::SharedStyleSheetContainer& own = document->GetStyleSheetContainer()) {
        document->SetStyleSheetContainer(own->CombineStyleSheetContainer(*base));
    } else {
        document->SetStyleSheetContainer(base->CombineStyleSheetContainer(Rml::StyleSheetContainer()));
    }
}

PropertyParserColorHack::PropertyParserColorHack() {
    static constexpr std::pair<const char*, Color> standard[] = {
        {"black", {0, 0, 0, 255}},       {"silver", {192, 192, 192, 255}}, {"gray", {128, 128, 128, 255}},
        {"grey", {128, 128, 128, 255}},  {"white", {255, 255, 255, 255}},  {"maroon", {128, 0, 0, 255}},
        {"red", {255, 0, 0, 255}},       {"orange", {255, 165, 0, 255}},   {"purple", {128, 0, 128, 255}},
        {"fuchsia", {255, 0, 255, 255}}, {"green", {0, 128, 0, 255}},      {"lime", {0, 255, 0, 255}},
        {"olive", {128, 128, 0, 255}},   {"yellow", {255, 255, 0, 255}},   {"navy", {0, 0, 128, 255}},
        {"blue", {0, 0, 255, 255}},      {"teal", {0, 128, 128, 255}},     {"aqua", {0, 255, 255, 255}},
        {"transparent", {0, 0, 0, 0}},   {"whitesmoke", {245, 245, 245, 255}},
    };
    std::lock_guard lock(color_keywords_mutex());
    auto& map = color_keywords();
    for (const auto& [name, color] : standard) {
        map.insert_or_assign(name, color);
    }
    for (uint32_t i = 0; i < theme_color_count; ++i) {
        ThemeColor c = static_cast<ThemeColor>(i);
        map.insert_or_assign(lower_ascii(get_theme_color_name(c)), get_theme_color(c));
    }
}

PropertyParserColorHack::~PropertyParserColorHack() = default;

bool PropertyParserColorHack::ParseValue(Rml::Property& property, const Rml::String& text, const Rml::ParameterMap&) const {
    std::string_view value = trim(text);
    if (value.empty()) {
        return false;
    }
    Color c;
    if (value[0] == '#') {
        if (!parse_hex(value, c)) {
            return false;
        }
    } else if (value.substr(0, 3) == "rgb") {
        if (!parse_rgb(value, c)) {
            return false;
        }
    } else {
        std::lock_guard lock(color_keywords_mutex());
        auto it = color_keywords().find(lower_ascii(value));
        if (it == color_keywords().end()) {
            return false;
        }
        c = it->second;
    }
    property.value = Rml::Colourb(c.r, c.g, c.b, c.a);
    property.unit = Rml::Unit::COLOUR;
    return true;
}

void install_color_parser() {
    std::lock_guard lock(ui_lock());
    // Definitions name their parsers and look them up at every parse, so the
    // replacement reaches the colour properties defined already.
    Rml::StyleSheetProperties::RegisterParser("color", std::make_unique<PropertyParserColorHack>());
}

ElementColor::ElementColor(const Rml::String& tag) : Rml::Element(tag) { SetProperty("display", "inline"); }

void ElementColor::OnAttributeChange(const Rml::ElementAttributes& changed) {
    Rml::Element::OnAttributeChange(changed);
    static constexpr std::pair<const char*, ThemeColor> names[] = {
        {"primary", ThemeColor::Primary}, {"secondary", ThemeColor::Secondary}, {"warning", ThemeColor::Warning},
        {"danger", ThemeColor::Danger},   {"success", ThemeColor::Success},
    };
    for (const auto& [name, value] : changed) {
        (void)value;
        for (const auto& [attribute, color] : names) {
            if (name == attribute) {
                const Color& c = get_theme_color(color);
                SetProperty(Rml::PropertyId::Color, Rml::Property(Rml::Colourb(c.r, c.g, c.b, c.a), Rml::Unit::COLOUR));
            }
        }
    }
}

void register_color_element() {
    static Rml::ElementInstancerGeneric<ElementColor> instancer;
    Rml::Factory::RegisterElementInstancer("vesk-color", &instancer);
}

} // namespace veskui
