#pragma once
// What every document gets from the theme: the base style sheet (a body rule
// from the body text preset and the primary font, a fixed sheet, then the
// program's own RCSS), RCSS colour values that know the theme's names, and
// the "vesk-color" element.

#include <string>

#include "rml/context.h"
#include "rml/element.h"
#include "rml/style_sheet.h"

namespace veskui {

// The generated body rule, a newline and the fixed sheet; built on the first
// call and the same text afterwards.
const std::string& make_base_body_style();

// Parses the base styles, merges the RCSS file at `path` after them (a file
// that cannot be read adds nothing) and registers the plug-in that hands the
// result to every document loaded from then on.
void load_stylesheets(const std::string& path);
// Null until load_stylesheets ran.
Rml::SharedStyleSheetContainer get_base_style_sheet_container();

class InitializeBaseRcssPlugin final : public Rml::Plugin {
public:
    int GetEventClasses() override { return EVT_DOCUMENT; }
    void OnDocumentLoad(Rml::ElementDocument* document) override;
};

// Colour values: #rgb[a], #rrggbb[aa], rgb()/rgba() with an alpha from 0 to
// 1, the standard names and the theme's names in any letter case.
class PropertyParserColorHack final : public Rml::PropertyParser {
public:
    // Fills the keyword map with the theme's values of this moment.
    PropertyParserColorHack();
    ~PropertyParserColorHack() override;
    bool ParseValue(Rml::Property& property, const Rml::String& value, const Rml::ParameterMap& parameters) const override;
};

// Makes every colour property, those already defined included, parse with
// PropertyParserColorHack.
void install_color_parser();

// Text in a theme colour chosen by an attribute: primary, secondary,
// warning, danger or success.
class ElementColor final : public Rml::Element {
public:
    explicit ElementColor(const Rml::String& tag);
    void OnAttributeChange(const Rml::ElementAttributes& changed) override;
};

void register_color_element();

} // namespace veskui
