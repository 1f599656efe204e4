// Property definitions, value parsers and style sheets (selectors, rules and
// their cascade order).
#pragma once

#include "rml/types.h"

#include <functional>
#include <set>

namespace Rml {

class Element;

using ParameterMap = std::unordered_map<String, int>;
using PropertyMap = std::map<PropertyId, Property>;

class PropertyDictionary {
public:
    void SetProperty(PropertyId id, const Property& p) { props_[id] = p; }
    void RemoveProperty(PropertyId id) { props_.erase(id); }
    const Property* GetProperty(PropertyId id) const;
    const PropertyMap& GetProperties() const { return props_; }
    size_t GetNumProperties() const { return props_.size(); }
    void Merge(const PropertyDictionary& other, int specificity_offset = 0);
    bool Empty() const { return props_.empty(); }

private:
    PropertyMap props_;
};

// Parses one value text of a property. Registered by name; a definition names
// its parsers, and parsers are looked up when a value is parsed, so replacing a
// registered parser affects every property that uses it.
class PropertyParser {
public:
    virtual ~PropertyParser() = default;
    virtual bool ParseValue(Property& property, const String& value, const ParameterMap& parameters) const = 0;
};

struct PropertyDefinition {
    PropertyId id = PropertyId::Invalid;
    String name;
    bool inherited = false;
    String default_text;
    Property default_value;
    struct ParserRef {
        String name;
        ParameterMap parameters;
    };
    std::vector<ParserRef> parsers;
    bool ParseValue(Property& out, const String& value) const;
};

enum class ShorthandId : std::uint8_t { Invalid, Margin, Padding, BorderWidth, BorderColor, Border, BorderTop, BorderRight, BorderBottom, BorderLeft, BorderRadius, Background, Flex, Overflow, Gap, Inset };

class StyleSheetProperties {
public:
    static PropertyParser* GetParser(const String& name);
    // Replaces (or adds) the parser under a name; the registry owns it.
    static void RegisterParser(const String& name, std::unique_ptr<PropertyParser> parser);
    static const PropertyDefinition* GetProperty(PropertyId id);
    static const PropertyDefinition* GetProperty(std::string_view name);
    static PropertyId GetPropertyId(std::string_view name);
    static String GetPropertyName(PropertyId id);
    static ShorthandId GetShorthandId(std::string_view name);
    // Parses "name: value" into one or more properties; false on an unknown
    // name or an invalid value (the dictionary is then unchanged).
    static bool ParsePropertyDeclaration(PropertyDictionary& dict, std::string_view name, std::string_view value);
    // Parses a declaration block ("a: b; c: d"); invalid entries are skipped.
    static void ParseDeclarations(PropertyDictionary& dict, std::string_view text);
};

// One simple selector step: tag, id, classes, pseudo classes and negations.
struct SelectorCompound {
    String tag;  // empty or "*" matches any
    String id;
    StringList classes;
    StringList pseudo_classes;
    std::vector<SelectorCompound> negations;
    bool pseudo_element = false;  // :before / :after match no real element
    int Specificity() const;
};

struct Selector {
    // Compounds from left to right; combinators[i] joins compounds[i] and [i+1]:
    // ' ' descendant, '>' child.
    std::vector<SelectorCompound> compounds;
    std::vector<char> combinators;
    int specificity = 0;
    bool Matches(const Element* element) const;
};

struct StyleRule {
    Selector selector;
    PropertyDictionary properties;
    int order = 0;  // source order within its container
};

class StyleSheet {
public:
    std::vector<StyleRule> rules;
};

class Stream {
public:
    virtual ~Stream() = default;
    virtual const String& GetSourceURL() const = 0;
    virtual String ReadAll() = 0;
};

class StreamMemory final : public Stream {
public:
    StreamMemory(const byte* data, size_t size) : data_(reinterpret_cast<const char*>(data), size) {}
    explicit StreamMemory(String text) : data_(std::move(text)) {}
    void SetSourceURL(const String& url) { url_ = url; }
    const String& GetSourceURL() const override { return url_; }
    String ReadAll() override { return data_; }

private:
    String data_;
    String url_;
};

class StyleSheetContainer;
using SharedStyleSheetContainer = std::shared_ptr<StyleSheetContainer>;

class StyleSheetContainer {
public:
    // Parses RCSS; malformed parts are skipped and the rest still applies.
    bool LoadStyleSheetContainer(Stream* stream, int begin_line_number = 1);
    bool LoadStyleSheetFromString(const String& text, const String& source_url = {});
    // Appends the rules of another container after this one's.
    void MergeStyleSheetContainer(const StyleSheetContainer& other);
    // A new container with this one's rules, then other's.
    SharedStyleSheetContainer CombineStyleSheetContainer(const StyleSheetContainer& other) const;
    const std::vector<StyleRule>& GetRules() const { return rules_; }
    size_t GetNumRules() const { return rules_.size(); }

    // Matching rules for an element in cascade order (lowest priority first).
    void CollectMatches(const Element* element, std::vector<const StyleRule*>& out) const;
    // Whether a class ('.'), pseudo-class (':') or id ('#') appears left of a
    // combinator in some rule, so that a change of it on an element can alter
    // how its descendants match.
    bool SeenByDescendants(char kind, const String& name) const;

private:
    void BuildAncestorFeatures() const;
    std::vector<StyleRule> rules_;
    int next_order_ = 0;
    mutable bool features_built_ = false;
    mutable std::set<String> ancestor_features_;  // kind character followed by the name
};

// Parses a selector list such as "div.a > p:hover, #x"; false when malformed.
bool ParseSelectorList(std::string_view text, std::vector<Selector>& out);

}  // namespace Rml
