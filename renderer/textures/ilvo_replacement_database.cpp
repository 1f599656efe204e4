#include "ilvo_replacement_database.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace Ilvo {

using nlohmann::json;

namespace {

const char *const autoPathTexts[] = {"ilvo", "rice"};
const char *const operationTexts[] = {"preload", "stream", "stall", "auto"};
const char *const shiftTexts[] = {"none", "half", "auto"};

// The first matching text; anything else reads as the type's first value.
template <class E, size_t N> E readEnum(const json &value, const char *const (&texts)[N]) {
    if (value.is_string()) {
        const std::string &s = value.get_ref<const std::string &>();
        for (size_t i = 0; i < N; i++) {
            if (s == texts[i]) {
                return static_cast<E>(i);
            }
        }
    }
    return static_cast<E>(0);
}

template <class E, size_t N> std::string writeEnum(E value, const char *const (&texts)[N]) {
    const auto i = static_cast<size_t>(value);
    return i < N ? texts[i] : texts[0];
}

// A missing key gives the fallback; a present one must have the right type.
std::string readString(const json &object, const char *key, const std::string &fallback = "") {
    const auto it = object.find(key);
    return it == object.end() ? fallback : it->get<std::string>();
}

// A number outside 0..2^32-1 is as wrong as a string: converting it would
// wrap, or be undefined for a float.
uint32_t readUnsigned(const json &object, const char *key, uint32_t fallback) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return fallback;
    }
    bool inRange = true;
    switch (it->type()) {
    case json::value_t::number_unsigned:
        inRange = it->get<uint64_t>() <= UINT32_MAX;
        break;
    case json::value_t::number_integer:
        inRange = it->get<int64_t>() >= 0 && it->get<int64_t>() <= int64_t(UINT32_MAX);
        break;
    case json::value_t::number_float: {
        const double d = it->get<double>();
        inRange = d > -1.0 && d < 4294967296.0;
        break;
    }
    default:
        break; // the library's own type error below
    }
    if (!inRange) {
        throw json::type_error::create(302, std::string("\"") + key + "\" is out of the range of an unsigned 32-bit number: " + it->dump(), &*it);
    }
    return it->get<uint32_t>();
}

std::string forwardSlashes(std::string text) {
    for (char &c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}

const json &arrayOrEmpty(const json &object, const char *key) {
    static const json empty = json::array();
    const auto it = object.find(key);
    if (it == object.end()) {
        return empty;
    }
    if (!it->is_array()) {
        throw json::type_error::create(302, std::string("\"") + key + "\" must be an array", &*it);
    }
    return *it;
}

void requireObject(const json &value, const char *what) {
    if (!value.is_object()) {
        throw json::type_error::create(302, std::string(what) + " must be an object", &value);
    }
}

} // namespace

void from_json(const json &j, ReplacementDatabase &database) {
    requireObject(j, "ilvo.json");
    database = ReplacementDatabase{};
    const auto configuration = j.find("configuration");
    if (configuration != j.end()) {
        requireObject(*configuration, "\"configuration\"");
        ReplacementConfiguration &c = database.configuration;
        c.configurationVersion = readUnsigned(*configuration, "configurationVersion", 1);
        const auto autoPath = configuration->find("autoPath");
        c.autoPath = autoPath == configuration->end() ? ReplacementAutoPath::Ilvo
                                                      : readEnum<ReplacementAutoPath>(*autoPath, autoPathTexts);
        const auto operation = configuration->find("defaultOperation");
        c.defaultOperation = operation == configuration->end()
                                 ? ReplacementOperation::Stream
                                 : readEnum<ReplacementOperation>(*operation, operationTexts);
        const auto shift = configuration->find("defaultShift");
        if (shift == configuration->end()) {
            c.defaultShift = c.configurationVersion >= 3 ? ReplacementShift::Half : ReplacementShift::None;
        } else {
            c.defaultShift = readEnum<ReplacementShift>(*shift, shiftTexts);
        }
        c.hashVersion = readUnsigned(*configuration, "hashVersion", 1);
    }
    for (const json &entry : arrayOrEmpty(j, "textures")) {
        requireObject(entry, "a texture entry");
        ReplacementTexture texture;
        texture.path = readString(entry, "path");
        const auto hashes = entry.find("hashes");
        if (hashes != entry.end()) {
            requireObject(*hashes, "\"hashes\"");
            texture.hashes.ilvo = hashes->contains("ilvo") ? readString(*hashes, "ilvo") : readString(*hashes, "ilvov1");
            texture.hashes.rice = readString(*hashes, "rice");
        }
        const auto operation = entry.find("operation");
        texture.operation = operation == entry.end() ? ReplacementOperation::Auto
                                                     : readEnum<ReplacementOperation>(*operation, operationTexts);
        const auto shift = entry.find("shift");
        texture.shift = shift == entry.end() ? ReplacementShift::Auto : readEnum<ReplacementShift>(*shift, shiftTexts);
        database.textures.push_back(std::move(texture));
    }
    for (const json &entry : arrayOrEmpty(j, "operationFilters")) {
        requireObject(entry, "an operation filter");
        ReplacementOperationFilter filter;
        filter.wildcard = forwardSlashes(readString(entry, "wildcard"));
        const auto operation = entry.find("operation");
        filter.operation = operation == entry.end() ? ReplacementOperation::Stream
                                                    : readEnum<ReplacementOperation>(*operation, operationTexts);
        database.operationFilters.push_back(std::move(filter));
    }
    for (const json &entry : arrayOrEmpty(j, "shiftFilters")) {
        requireObject(entry, "a shift filter");
        ReplacementShiftFilter filter;
        filter.wildcard = forwardSlashes(readString(entry, "wildcard"));
        const auto shift = entry.find("shift");
        filter.shift = shift == entry.end() ? ReplacementShift::Half : readEnum<ReplacementShift>(*shift, shiftTexts);
        database.shiftFilters.push_back(std::move(filter));
    }
    for (const json &file : arrayOrEmpty(j, "extraFiles")) {
        database.extraFiles.push_back(file.get<std::string>());
    }
    database.buildHashMaps();
    database.configuration.configurationVersion = 3;
}

void to_json(json &j, const ReplacementDatabase &database) {
    const ReplacementConfiguration &c = database.configuration;
    j = json::object();
    j["configuration"] = {
        {"autoPath", writeEnum(c.autoPath, autoPathTexts)},
        {"configurationVersion", 3},
        {"defaultOperation", writeEnum(c.defaultOperation, operationTexts)},
        {"defaultShift", writeEnum(c.defaultShift, shiftTexts)},
        {"hashVersion", c.hashVersion},
    };
    json textures = json::array();
    for (const ReplacementTexture &texture : database.textures) {
        json entry = {{"path", texture.path}, {"hashes", {{"ilvo", texture.hashes.ilvo}, {"rice", texture.hashes.rice}}}};
        if (texture.operation != ReplacementOperation::Auto) {
            entry["operation"] = writeEnum(texture.operation, operationTexts);
        }
        if (texture.shift != ReplacementShift::Auto) {
            entry["shift"] = writeEnum(texture.shift, shiftTexts);
        }
        textures.push_back(std::move(entry));
    }
    j["textures"] = std::move(textures);
    json operationFilters = json::array();
    for (const ReplacementOperationFilter &filter : database.operationFilters) {
        operationFilters.push_back({{"wildcard", filter.wildcard}, {"operation", writeEnum(filter.operation, operationTexts)}});
    }
    j["operationFilters"] = std::move(operationFilters);
    json shiftFilters = json::array();
    for (const ReplacementShiftFilter &filter : database.shiftFilters) {
        shiftFilters.push_back({{"wildcard", filter.wildcard}, {"shift", writeEnum(filter.shift, shiftTexts)}});
    }
    j["shiftFilters"] = std::move(shiftFilters);
    j["extraFiles"] = database.extraFiles;
}

std::string writeReplacementDatabase(const ReplacementDatabase &database) {
    json j = database;
    return j.dump(4) + "\n";
}

void ReplacementDatabase::buildHashMaps() {
    hashIndex.clear();
    for (uint32_t i = 0; i < textures.size(); i++) {
        if (!textures[i].hashes.ilvo.empty()) {
            hashIndex[stringToHash(textures[i].hashes.ilvo)] = i;
        }
    }
}

uint32_t ReplacementDatabase::addReplacement(const ReplacementTexture &texture) {
    const uint64_t hash = stringToHash(texture.hashes.ilvo);
    const auto it = hashIndex.find(hash);
    if (it != hashIndex.end()) {
        textures[it->second] = texture;
        return it->second;
    }
    const auto index = static_cast<uint32_t>(textures.size());
    hashIndex[hash] = index;
    textures.push_back(texture);
    return index;
}

ReplacementTexture ReplacementDatabase::getReplacement(uint64_t hash) const {
    const auto it = hashIndex.find(hash);
    return it != hashIndex.end() ? textures[it->second] : ReplacementTexture{};
}

std::string ReplacementDatabase::hashToString(uint64_t hash) {
    char text[17];
    snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

uint64_t ReplacementDatabase::stringToHash(const std::string &text) {
    return static_cast<uint64_t>(std::strtoull(text.c_str(), nullptr, 16));
}

} // namespace Ilvo
