#include "vesk/config/config.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "nuvoline/error.h"
#include "vesk/runtime.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/version.h"
#include "vesk/printable_text.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace vesk::config {

namespace {

// The double cut toward zero to 32 bits, without the undefined behaviour of
// converting a value outside that range.
int32_t truncate_to_i32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

// The JSON the file holds for one option's value; false when the option is
// left out (an enum value that no choice has).
bool stored_form(const Config& config, const OptionDef& def, const OptionValue& value, json& out) {
    auto writer = config.json_writers.find(def.id);
    if (writer != config.json_writers.end() && writer->second) {
        out = writer->second(value);
        return true;
    }
    switch (def.kind) {
    case OptionKind::Enum: {
        const auto& choices = def.enum_def().choices;
        const uint32_t* number = std::get_if<uint32_t>(&value);
        auto choice = number != nullptr ? find_enum_value(choices, *number) : choices.end();
        if (choice == choices.end()) {
            return false;
        }
        out = choice->key;
        return true;
    }
    case OptionKind::Number: {
        const double* number = std::get_if<double>(&value);
        if (number == nullptr) {
            return false;
        }
        if (def.number_def().precision != 0) {
            out = *number;
        } else {
            out = truncate_to_i32(*number);
        }
        return true;
    }
    case OptionKind::String:
        if (const std::string* text = std::get_if<std::string>(&value)) {
            out = *text;
            return true;
        }
        return false;
    case OptionKind::Bool:
        if (const bool* flag = std::get_if<bool>(&value)) {
            out = *flag;
            return true;
        }
        return false;
    }
    return false;
}

std::string kept_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Kept texts were written by kept_text from a parsed document.
void put_kept(json& object, const std::string& key, const std::string& text) {
    json value = json::parse(text, nullptr, false);
    if (!value.is_discarded()) {
        object[key] = std::move(value);
    }
}

} // namespace

fs::path config_folder_for(bool mod_config) {
    fs::path folder = app_data_dir();
    return mod_config ? folder / "mod_config" : folder;
}

namespace {

// Where a bounded parse reads from: a stream's buffer, of which no more than
// a given count of bytes is taken.
struct BoundedSource {
    std::streambuf* buffer = nullptr;
    uint64_t left = 0;
    bool over = false; // the parser wanted a byte past the bound

    bool ended() {
        using traits = std::streambuf::traits_type;
        if (left == 0) {
            over = over || !traits::eq_int_type(buffer->sgetc(), traits::eof());
            return true;
        }
        return traits::eq_int_type(buffer->sgetc(), traits::eof());
    }
};

// An input iterator over a BoundedSource; the default one is its end. Reads
// that fail arrive as the buffer's exceptions.
class BoundedIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    BoundedIterator() = default;
    explicit BoundedIterator(BoundedSource& from) : source(&from) {}

    char operator*() const { return std::streambuf::traits_type::to_char_type(source->buffer->sgetc()); }
    BoundedIterator& operator++() {
        source->buffer->sbumpc();
        --source->left;
        return *this;
    }
    bool operator==(const BoundedIterator& other) const { return at_end() == other.at_end(); }

private:
    bool at_end() const { return source == nullptr || source->ended(); }

    BoundedSource* source = nullptr;
};

// The parser's message with the token it last read cut to an excerpt: that
// token can be a whole megabyte-long string.
// The message reads "...; last read: '<token>'", then maybe "; expected ...".
std::string with_short_token(const std::string& what) {
    constexpr std::string_view marker = "; last read: '";
    const size_t at = what.find(marker);
    size_t end = what.rfind("'; expected ");
    if (end == std::string::npos && !what.empty() && what.back() == '\'') {
        end = what.size() - 1;
    }
    const size_t token = at + marker.size();
    if (at == std::string::npos || end == std::string::npos || end < token) {
        return excerpt(what, max_parse_message_bytes);
    }
    return excerpt(what.substr(0, token) +
                       excerpt(std::string_view(what).substr(token, end - token), max_token_excerpt_bytes) +
                       what.substr(end),
                   max_parse_message_bytes);
}

// Builds the document as the parser reads, through the library's public
// interface (a SAX consumer), and stops the parse at the first object or
// array deeper than max_json_nesting: a document is never built deeper than
// that, nor read further.
class BoundedDocument {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    BoundedDocument(json& root, JsonParseFailure& failure) : root(root), failure(failure) {}

    bool null() { return value(nullptr); }
    bool boolean(bool given) { return value(given); }
    bool number_integer(number_integer_t given) { return value(given); }
    bool number_unsigned(number_unsigned_t given) { return value(given); }
    bool number_float(number_float_t given, const string_t&) { return value(given); }
    // Copied, not taken: the parser's buffer has room to spare, a copy only
    // what it holds.
    bool string(string_t& given) { return value(given); }
    bool binary(binary_t& given) { return value(json(std::move(given))); }
    bool key(string_t& value) {
        // A key given twice keeps its last value, as the library's own reader does.
        member = &(*open.back())[value];
        return true;
    }
    bool start_object(std::size_t) { return enter(json::object()); }
    bool end_object() {
        open.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return enter(json::array()); }
    bool end_array() {
        open.pop_back();
        return true;
    }
    template <class Exception> bool parse_error(std::size_t position, const std::string& last_token, const Exception& e) {
        failure.kind = JsonParseFailure::Kind::Syntax;
        // The position is past the token; the user looks for where it starts.
        failure.offset = position >= last_token.size() ? position - last_token.size() : 0;
        failure.message = with_short_token(e.what());
        return false;
    }

private:
    // Where a new value goes: the root, the end of the open array, or the
    // member of the open object named by the last key. The containers open
    // are each the last value added to theirs, so their places stay put.
    json* add(json given) {
        if (open.empty()) {
            root = std::move(given);
            return &root;
        }
        if (open.back()->is_array()) {
            open.back()->push_back(std::move(given));
            return &open.back()->back();
        }
        *member = std::move(given);
        return member;
    }
    bool value(json given) {
        add(std::move(given));
        return true;
    }
    bool enter(json container) {
        if (open.size() + 1 > max_json_nesting) {
            failure.kind = JsonParseFailure::Kind::TooDeep;
            failure.message = "nested deeper than " + std::to_string(max_json_nesting) + " levels";
            return false;
        }
        open.push_back(add(std::move(container)));
        return true;
    }

    json& root;
    std::vector<json*> open;
    json* member = nullptr;
    JsonParseFailure& failure;
};

// Parses [first, last) into out; `out` is set only when the whole value (and,
// with `whole`, nothing but white space after it) was read.
template <typename Iterator>
bool parse_bounded(Iterator first, Iterator last, bool whole, json& out, JsonParseFailure& failure) {
    json parsed;
    BoundedDocument document(parsed, failure);
    if (!json::sax_parse(std::move(first), std::move(last), &document, json::input_format_t::json, whole, false)) {
        return false;
    }
    out = std::move(parsed);
    return true;
}

} // namespace

bool parse_json_bounded(std::istream& in, json& out, uint64_t max_bytes, bool whole, JsonParseFailure* why) {
    JsonParseFailure failure;
    BoundedSource source{in.rdbuf(), max_bytes};
    json parsed;
    bool parsed_whole = source.buffer != nullptr &&
                        parse_bounded(BoundedIterator(source), BoundedIterator(), whole, parsed, failure);
    if (source.over) {
        // A parse that ran into the bound failed for it, whatever it says.
        failure.kind = JsonParseFailure::Kind::TooLarge;
        failure.offset = max_bytes;
        failure.message = "larger than " + std::to_string(max_bytes) + " bytes";
        parsed_whole = false;
    }
    if (why != nullptr) {
        *why = std::move(failure);
    }
    if (parsed_whole) {
        out = std::move(parsed);
    }
    return parsed_whole;
}

bool parse_json_bounded(std::string_view text, json& out, JsonParseFailure* why) {
    JsonParseFailure failure;
    const bool parsed = parse_bounded(text.begin(), text.end(), true, out, failure);
    if (why != nullptr) {
        *why = std::move(failure);
    }
    return parsed;
}

std::string excerpt(std::string_view text, size_t most_bytes) {
    if (text.size() <= most_bytes) {
        return std::string(text);
    }
    constexpr std::string_view gap = " \u2026 ";
    const size_t keep = most_bytes > gap.size() ? most_bytes - gap.size() : 0;
    const auto continuation = [&](size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    size_t head = keep / 2;
    while (head > 0 && continuation(head)) --head;
    size_t tail = text.size() - (keep - keep / 2);
    while (tail < text.size() && continuation(tail)) ++tail;
    return std::string(text.substr(0, head)) + std::string(gap) + std::string(text.substr(tail));
}

bool read_json_file(const fs::path& path, json& out, uint64_t max_bytes, bool whole, FileOpen* found,
                    JsonParseFailure* why) {
    RegularFileStream in;
    const FileOpen opened = in.open(path);
    if (found != nullptr) {
        *found = opened;
    }
    if (opened != FileOpen::Opened) {
        return false;
    }
    try {
        // The parser reads the file's buffer itself: a failing read arrives
        // as its exception.
        return parse_json_bounded(in, out, max_bytes, whole, why);
    } catch (const std::exception&) {
        return false;
    }
}

bool read_json_stream(std::ifstream& in, json& out, uint64_t max_bytes, bool whole) {
    if (!in.good()) {
        in.close();
        return false;
    }
    bool read = false;
    try {
        // The parser reads the stream's buffer itself, so a failing read
        // arrives as an exception (std::ios_base::failure), not as a state.
        read = parse_json_bounded(in, out, max_bytes, whole);
    } catch (const std::exception&) {
        read = false;
    }
    in.close();
    return read;
}

namespace {

std::mutex g_unwritable_mutex;
std::set<fs::path> g_unwritable; // files whose last write failed, the user told

} // namespace

void note_settings_unwritable(const fs::path& path) {
    std::lock_guard lock(g_unwritable_mutex);
    g_unwritable.insert(path);
}

bool write_settings_file(const fs::path& path, const std::string& text) {
    std::ofstream out;
    open_output_temp(out, path);
    if (out.good()) {
        out << text;
    }
    std::error_code why;
    const bool written = finish_output_temp(out, path, true, &why);
    if (!written) {
        // The settings are still in memory; a temporary file is no use.
        discard_output_temp(path);
    }
    bool tell = false;
    {
        std::lock_guard lock(g_unwritable_mutex);
        if (written) {
            g_unwritable.erase(path);
        } else {
            tell = g_unwritable.insert(path).second;
        }
    }
    if (tell) {
        const std::string failed = "The settings could not be saved to";
        const std::string message = write_failure_message(
            failed, path, why,
            failed + " " + printable(path.string()) +
                ". Check that the disk is not full and that the folder can be written to.");
        nuvoline::show_error_message(message.c_str());
    }
    return written;
}

namespace {

// Such a thing in the file's place: never read, nothing to move aside, and
// nothing can be written over it. One message says both.
void tell_no_file_at(const fs::path& path, bool from_backup) {
    const std::string text =
        "The settings file " + printable(path.string()) + " could not be read: it " + is_not_a_file(path) + ". " +
        (from_backup ? "Its backup " + printable(backup_to_read(path).string()) + " was loaded instead"
                     : std::string("Its settings were reset to the defaults")) +
        ", and they cannot be saved until it is moved out of the way.";
    nuvoline::show_error_message(text.c_str());
    note_settings_unwritable(path);
}

// An unreadable file that could not be moved aside stays as it is: nothing
// is written in its place nor copied from it over the backup.
std::string left_unreadable(const fs::path& path, const std::error_code& why) {
    note_settings_unwritable(path);
    return " It could not be moved aside (" + keep_aside_failure_text(why) +
           ") and was left where it is: the settings cannot be saved until it is moved out of the way.";
}

} // namespace

void keep_unreadable_settings(const fs::path& path) {
    std::error_code ec;
    if (no_file_stands_at(path)) {
        tell_no_file_at(path, false);
    } else if (fs::is_regular_file(path, ec)) {
        std::error_code why;
        const fs::path broken = keep_aside(path, &why);
        const std::string text = "The settings file " + printable(path.string()) +
                                 " could not be read; its settings were reset to the defaults" +
                                 (broken.empty() ? "." + left_unreadable(path, why)
                                                 : " and the unreadable file was kept as " +
                                                       printable(broken.string()) + ".");
        nuvoline::show_error_message(text.c_str());
    }
}

void keep_settings_replaced_by_backup(const fs::path& path) {
    std::error_code ec;
    if (no_file_stands_at(path)) {
        tell_no_file_at(path, true);
        return;
    }
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
        return; // nothing there (a write never finished): the backup is simply the file
    }
    // Moved aside, so that the next write cannot copy it over the good backup.
    std::error_code why;
    const fs::path broken = keep_aside(path, &why);
    std::string text = "The settings file " + printable(path.string()) + " could not be read; its backup " +
                       printable(backup_to_read(path).string()) + " (one save older) was loaded instead";
    text += broken.empty() ? "." + left_unreadable(path, why)
                           : ", and the unreadable file was kept as " + printable(broken.string()) + ".";
    nuvoline::show_error_message(text.c_str());
}

bool is_safe_file_stem(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0') {
            return false;
        }
    }
    return true;
}

Config::Config(std::string name_, std::string id_, bool requires_confirmation_)
    : name(std::move(name_)), id(std::move(id_)), requires_confirmation(requires_confirmation_), file_name(id + ".json") {}

Config::Config() : name("Mod Config"), is_mod_config(true), file_name(".json") {}

void Config::assign_id(const std::string& new_id) {
    id = new_id;
    file_name = id + ".json";
}

void Config::set_mod_version(const std::string& text) { mod_version = text; }

void Config::define_enum_option(const std::string& id_, const std::string& name_, const std::string& description,
                                std::vector<EnumChoice> choices, uint32_t default_value, bool hidden) {
    push_option(OptionDef{id_, name_, description, hidden, OptionKind::Enum,
                          EnumOptionDef{std::move(choices), default_value}});
}

void Config::define_number_option(const std::string& id_, const std::string& name_, const std::string& description,
                                  double min, double max, double step, int32_t precision, bool percent,
                                  double default_value, bool hidden) {
    push_option(OptionDef{id_, name_, description, hidden, OptionKind::Number,
                          NumberOptionDef{min, max, step, precision, percent, default_value}});
}

void Config::define_percent_option(const std::string& id_, const std::string& name_, const std::string& description,
                                   double default_value, bool hidden) {
    define_number_option(id_, name_, description, 0.0, 100.0, 1.0, 0, true, default_value, hidden);
}

void Config::define_bool_option(const std::string& id_, const std::string& name_, const std::string& description,
                                bool default_value, bool hidden) {
    push_option(OptionDef{id_, name_, description, hidden, OptionKind::Bool, BoolOptionDef{default_value}});
}

void Config::define_string_option(const std::string& id_, const std::string& name_, const std::string& description,
                                  const std::string& default_value, bool hidden) {
    push_option(OptionDef{id_, name_, description, hidden, OptionKind::String, StringOptionDef{default_value}});
}

void Config::push_option(OptionDef def) {
    OptionValue value = def.default_value();
    std::string option_id = def.id;
    table.options.push_back(std::move(def));
    table.index_by_id[option_id] = table.options.size() - 1;
    current_values[option_id] = value;
    if (requires_confirmation) {
        pending_values[option_id] = value;
    }
}

OptionDef& Config::option_at(size_t index) {
    if (index >= table.options.size()) {
        throw std::out_of_range("Option index out of range: " + std::to_string(index));
    }
    return table.options[index];
}

const OptionDef& Config::option_at(size_t index) const { return const_cast<Config*>(this)->option_at(index); }

size_t Config::index_of(const std::string& option_id) const {
    auto it = table.index_by_id.find(option_id);
    if (it == table.index_by_id.end()) {
        throw std::out_of_range("Option ID not found: " + option_id);
    }
    return it->second;
}

OptionDef& Config::option_by_id(const std::string& option_id) { return table.options[index_of(option_id)]; }

const OptionDef& Config::option_by_id(const std::string& option_id) const {
    return table.options[index_of(option_id)];
}

bool Config::contains_option(const std::string& option_id) const { return table.index_by_id.count(option_id) != 0; }

OptionValue Config::default_value_of(const std::string& option_id) const {
    auto it = table.index_by_id.find(option_id);
    if (it == table.index_by_id.end()) {
        return std::monostate{};
    }
    return table.options[it->second].default_value();
}

OptionValue Config::current_value(const std::string& option_id) const {
    auto it = current_values.find(option_id);
    return it != current_values.end() ? it->second : default_value_of(option_id);
}

OptionValue Config::pending_value(const std::string& option_id) const {
    auto it = pending_values.find(option_id);
    return it != pending_values.end() ? it->second : default_value_of(option_id);
}

bool Config::option_greyed(size_t index) const { return greyed.count(index) != 0; }

bool Config::option_concealed(size_t index) const {
    return option_at(index).hidden || concealed.count(index) != 0;
}

std::string Config::option_note(size_t index) const {
    auto it = notes.find(index);
    return it == notes.end() ? std::string() : it->second;
}

bool Config::enum_value_greyed(size_t index, uint32_t value) const {
    auto it = greyed_enum_values.find(index);
    return it != greyed_enum_values.end() && it->second.count(value) != 0;
}

void Config::fire_change_callbacks(const std::string& option_id, const OptionValue& new_value,
                                   const OptionValue& old_value, OptionChangeContext context) {
    auto index = table.index_by_id.find(option_id);
    if (index == table.index_by_id.end()) {
        return;
    }
    auto it = change_callbacks.find(index->second);
    if (it == change_callbacks.end() || !it->second) {
        return;
    }
    if (context == OptionChangeContext::Loaded || !option_values_equal(new_value, old_value)) {
        OptionValue new_copy = new_value;
        OptionValue old_copy = old_value;
        // Copy the callback: it may replace itself.
        ChangeCallback callback = it->second;
        callback(new_copy, old_copy, context);
    }
}

void Config::assign_value(const std::string& option_id, const OptionValue& value) {
    auto& target = edit_values();
    auto it = target.find(option_id);
    if (it == target.end()) {
        return;
    }
    OptionValue old = it->second;
    it->second = value;
    if (!requires_confirmation && !option_values_equal(value, old)) {
        kept_values.erase(option_id);
    }
    auto index = table.index_by_id.find(option_id);
    if (requires_confirmation) {
        if (index != table.index_by_id.end()) {
            if (option_values_equal(value, current_value(option_id))) {
                modified.erase(index->second);
            } else {
                modified.insert(index->second);
            }
        }
        fire_change_callbacks(option_id, value, old, OptionChangeContext::Pending);
    } else {
        fire_change_callbacks(option_id, value, old, OptionChangeContext::Applied);
    }
    if (index != table.index_by_id.end()) {
        reevaluate_dependents(index->second);
    }
}

void Config::commit_option(const OptionDef& def) {
    OptionValue pending = pending_value(def.id);
    OptionValue previous = current_value(def.id);
    current_values[def.id] = pending;
    if (!option_values_equal(pending, previous)) {
        kept_values.erase(def.id);
    }
    fire_change_callbacks(def.id, pending, previous, OptionChangeContext::Applied);
}

void Config::commit_option_id(const std::string& option_id) {
    auto it = table.index_by_id.find(option_id);
    if (it == table.index_by_id.end()) {
        return;
    }
    commit_option(table.options[it->second]);
    modified.erase(it->second);
}

bool Config::commit_and_write() {
    if (requires_confirmation) {
        for (size_t i = 0; i < table.options.size(); ++i) {
            commit_option(table.options[i]);
        }
        modified.clear();
    }
    return write_file(serialize_json());
}

void Config::discard_pending() {
    if (!requires_confirmation) {
        return;
    }
    modified.clear();
    for (size_t i = 0; i < table.options.size(); ++i) {
        const std::string& option_id = table.options[i].id;
        OptionValue current = current_value(option_id);
        OptionValue previous = pending_value(option_id);
        pending_values[option_id] = current;
        fire_change_callbacks(option_id, current, previous, OptionChangeContext::Pending);
    }
    for (size_t i = 0; i < table.options.size(); ++i) {
        queue_ui_refresh(i, RefreshValue);
    }
    reevaluate_all();
}

void Config::on_option_change(const std::string& option_id, ChangeCallback callback) {
    change_callbacks[index_of(option_id)] = std::move(callback);
}

void Config::follow_applied_value(const std::string& option_id, std::function<void(const OptionValue&)> follow) {
    follow(current_value(option_id));
    on_option_change(option_id, [follow = std::move(follow)](const OptionValue& value, const OptionValue&,
                                                             OptionChangeContext context) {
        if (context != OptionChangeContext::Pending) {
            follow(value);
        }
    });
}

void Config::set_json_reader(const std::string& option_id, JsonReader reader) {
    json_readers[option_id] = std::move(reader);
}

void Config::set_json_writer(const std::string& option_id, JsonWriter writer) {
    json_writers[option_id] = std::move(writer);
}

void Config::set_option_greyed(const std::string& option_id, bool state) {
    size_t index = index_of(option_id);
    if (option_greyed(index) != state) {
        if (state) {
            greyed.insert(index);
        } else {
            greyed.erase(index);
        }
    }
    queue_ui_refresh(index, RefreshGreyed);
}

void Config::set_option_note(const std::string& option_id, const std::string& text) {
    size_t index = index_of(option_id);
    notes[index] = text;
    queue_ui_refresh(index, RefreshNote);
}

void Config::replace_description(const std::string& option_id, const std::string& text) {
    size_t index = index_of(option_id);
    table.options[index].description = text;
    queue_ui_refresh(index, RefreshDescription);
}

void Config::set_enum_value_greyed(const std::string& option_id, uint32_t value, bool state) {
    size_t index = index_of(option_id);
    auto& values = greyed_enum_values[index];
    if (state) {
        values.insert(value);
    } else {
        values.erase(value);
    }
    queue_ui_refresh(index, RefreshGreyedEnumValues);
}

void Config::grey_when(const std::string& option_id, const std::string& source_id, std::vector<OptionValue> values) {
    table.disabled.add(index_of(option_id), index_of(source_id), std::move(values));
}

void Config::conceal_when(const std::string& option_id, const std::string& source_id,
                          std::vector<OptionValue> values) {
    table.hidden.add(index_of(option_id), index_of(source_id), std::move(values));
}

void Config::queue_ui_refresh(size_t index, int32_t kind) {
    for (UiUpdate& update : ui_updates) {
        if (update.option_index == index) {
            update.kinds.push_back(kind);
            return;
        }
    }
    ui_updates.push_back(UiUpdate{index, {kind}});
}

void Config::reevaluate_dependents(size_t index) {
    if (index >= table.options.size()) {
        return;
    }
    auto value_of = [this](size_t source) {
        const std::string& id = table.options[source].id;
        return requires_confirmation ? pending_value(id) : current_value(id);
    };
    const OptionValue value = value_of(index);

    // An option with several sources follows all of them: it is greyed (or
    // hidden) while any one asks for it.
    auto any_source_asks = [&](const DependencyMap& rules, size_t dependent, bool this_one) {
        if (this_one) {
            return true;
        }
        for (size_t source : rules.sources_of(dependent)) {
            if (source != index && source < table.options.size() && rules.matches_value(dependent, source, value_of(source))) {
                return true;
            }
        }
        return false;
    };

    for (const auto& [dependent, matched] : table.disabled.evaluate(index, value)) {
        if (dependent >= table.options.size()) {
            continue;
        }
        bool state = any_source_asks(table.disabled, dependent, matched);
        if (state != option_greyed(dependent)) {
            if (state) {
                greyed.insert(dependent);
            } else {
                greyed.erase(dependent);
            }
            queue_ui_refresh(dependent, RefreshGreyed);
        }
    }
    for (const auto& [dependent, matched] : table.hidden.evaluate(index, value)) {
        if (dependent >= table.options.size() || table.options[dependent].hidden) {
            continue;
        }
        bool state = any_source_asks(table.hidden, dependent, matched);
        if (state != option_concealed(dependent)) {
            if (state) {
                concealed.insert(dependent);
            } else {
                concealed.erase(dependent);
            }
            queue_ui_refresh(dependent, RefreshHidden);
        }
    }
}

void Config::reevaluate_all() {
    for (size_t i = 0; i < table.options.size(); ++i) {
        reevaluate_dependents(i);
    }
}

json Config::write_values_json() const {
    json values = json::object();
    for (const auto& [key, text] : kept_members) {
        put_kept(values, key, text);
    }
    for (size_t i = 0; i < table.options.size(); ++i) {
        const OptionDef& def = table.options[i];
        // An id given again belongs to its newest definition, maybe of another kind.
        if (index_of(def.id) != i) {
            continue;
        }
        OptionValue value = current_value(def.id);
        auto kept = kept_values.find(def.id);
        if (kept != kept_values.end() && option_values_equal(value, kept->second.read_as)) {
            put_kept(values, def.id, kept->second.json_text);
            continue;
        }
        json form;
        if (stored_form(*this, def, value, form)) {
            values[def.id] = std::move(form);
        }
    }
    return values;
}

json Config::serialize_json() const {
    if (!is_mod_config) {
        return write_values_json();
    }
    json document = json::object();
    for (const auto& [key, text] : kept_file_members) {
        put_kept(document, key, text);
    }
    document["mod_id"] = id;
    document["mod_version"] = mod_version;
    document["vesk_version"] = project_version().to_string();
    document["storage"] = write_values_json();
    return document;
}

fs::path Config::file_path() const { return config_folder_for(is_mod_config) / file_name; }

bool Config::write_file(const json& document) {
    bool result = false;
    if (is_safe_file_stem(id)) {
        // Invalid UTF-8 in a text value is replaced rather than thrown.
        result = write_settings_file(file_path(), document.dump(4, ' ', false, json::error_handler_t::replace));
    }
    if (on_saved) {
        on_saved();
    }
    return result;
}

bool Config::document_usable(const json& document) const {
    if (!document.is_object()) {
        return false;
    }
    if (is_mod_config) {
        auto storage = document.find("storage");
        if (storage != document.end() && !storage->is_object()) {
            return false;
        }
    }
    return true;
}

OptionValue Config::read_stored_value(const OptionDef& def, const json& values) const {
    auto member = values.find(def.id);
    auto reader = json_readers.find(def.id);
    if (reader != json_readers.end() && reader->second) {
        return reader->second(member != values.end() ? *member : json());
    }
    if (member == values.end()) {
        return def.default_value();
    }
    const json& stored = *member;
    switch (def.kind) {
    case OptionKind::Number: {
        const NumberOptionDef& number = def.number_def();
        double value;
        if (stored.is_number_unsigned()) {
            value = static_cast<double>(stored.get<uint64_t>());
        } else if (stored.is_number_integer()) {
            value = static_cast<double>(stored.get<int64_t>());
        } else if (stored.is_number_float()) {
            value = stored.get<double>();
        } else {
            return number.default_value;
        }
        if (!std::isfinite(value)) {
            return number.default_value;
        }
        // A whole-number option holds what its file can give back: a hand-written
        // fraction would be used this run and cut off by the next save.
        if (number.precision == 0) {
            value = truncate_to_i32(value);
        }
        // A value outside the option's range was not written by the program
        // (a hand edit or damage): clamping it would keep an extreme such as
        // a dead zone that swallows the whole stick, so the default serves.
        if (number.min <= number.max && (value < number.min || value > number.max)) {
            return number.default_value;
        }
        return value;
    }
    case OptionKind::String:
        return stored.is_string() ? OptionValue(stored.get<std::string>()) : def.default_value();
    case OptionKind::Bool:
        return stored.is_boolean() ? OptionValue(stored.get<bool>()) : def.default_value();
    case OptionKind::Enum: {
        const EnumOptionDef& enum_def = def.enum_def();
        if (stored.is_string()) {
            auto choice = find_enum_key(enum_def.choices, stored.get_ref<const std::string&>());
            if (choice != enum_def.choices.end()) {
                return choice->value;
            }
        }
        return enum_def.default_value;
    }
    }
    return def.default_value();
}

bool Config::read_from_disk(const JsonValidator& validator) {
    if (!is_safe_file_stem(id)) {
        return false;
    }
    fs::path path = file_path();
    json document;
    bool have_document = false;
    have_document = read_json_file(path, document) && document_usable(document);
    if (!have_document) {
        have_document = read_json_file(backup_to_read(path), document) && document_usable(document);
        if (have_document) {
            keep_settings_replaced_by_backup(path);
        }
    }

    if (!have_document) {
        kept_members.clear();
        kept_file_members.clear();
        kept_values.clear();
        keep_unreadable_settings(path);
        if (requires_confirmation) {
            discard_pending();
        }
        if (!is_mod_config) {
            commit_and_write();
        }
        reevaluate_all();
        ui_updates.clear();
        loaded = true;
        return true;
    }

    if (validator && !validator(document)) {
        return false;
    }

    static const json no_values = json::object();
    const json* values = &document;
    if (is_mod_config) {
        auto storage = document.find("storage");
        values = storage != document.end() ? &*storage : &no_values;
    }

    kept_members.clear();
    kept_file_members.clear();
    kept_values.clear();
    for (auto it = values->begin(); it != values->end(); ++it) {
        if (!contains_option(it.key())) {
            kept_members[it.key()] = kept_text(it.value());
        }
    }
    if (is_mod_config) {
        for (auto it = document.begin(); it != document.end(); ++it) {
            const std::string& key = it.key();
            if (key != "mod_id" && key != "mod_version" && key != "vesk_version" && key != "storage") {
                kept_file_members[key] = kept_text(it.value());
            }
        }
    }

    for (size_t i = 0; i < table.options.size(); ++i) {
        const OptionDef& def = table.options[i];
        if (index_of(def.id) != i) {
            continue; // the id's newest definition reads it
        }
        OptionValue value = read_stored_value(def, *values);
        // A value this version cannot take (a newer choice, another range)
        // reads as the default and is kept for the file as it was.
        if (auto member = values->find(def.id);
            member != values->end() && option_values_equal(value, def.default_value())) {
            json form;
            if (!stored_form(*this, def, value, form) || form != *member) {
                kept_values[def.id] = KeptValue{kept_text(*member), value};
            }
        }
        current_values[def.id] = value;
        if (requires_confirmation) {
            pending_values[def.id] = value;
        }
        fire_change_callbacks(def.id, value, value, OptionChangeContext::Loaded);
    }
    if (requires_confirmation) {
        modified.clear();
    }
    reevaluate_all();
    ui_updates.clear();
    loaded = true;
    if (on_loaded) {
        on_loaded();
    }
    return true;
}

} // namespace vesk::config
