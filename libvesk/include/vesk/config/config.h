#pragma once
// One group of user settings: a tab of the configuration window or the options
// of one mod. Holds the schema, current and pending values, change callbacks,
// grey-out and hide rules, UI refresh requests and the group's JSON file.
// A Config has no lock; its users serialise access.

#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vesk/config/option.h"
#include "vesk/files/regular_file.h"

namespace vesk::config {

enum class OptionChangeContext : uint32_t {
    Loaded = 0,  // value read from the file
    Pending = 1, // a pending value changed (edited, or reset by discarding edits)
    Applied = 2, // a current value changed
};

// Kinds of UI refresh requests.
enum UiRefreshKind : int32_t {
    RefreshGreyed = 0,
    RefreshHidden = 1,
    RefreshNote = 2,
    RefreshGreyedEnumValues = 3,
    RefreshValue = 4,
    RefreshDescription = 5,
};

struct UiUpdate {
    size_t option_index = 0;
    std::vector<int32_t> kinds;
};

using ChangeCallback = std::function<void(const OptionValue& new_value, const OptionValue& old_value,
                                          OptionChangeContext context)>;
using JsonReader = std::function<OptionValue(const nlohmann::json&)>;
using JsonWriter = std::function<nlohmann::json(const OptionValue&)>;
using JsonValidator = std::function<bool(const nlohmann::json&)>;

// The application folder, or its "mod_config" sub-folder.
std::filesystem::path config_folder_for(bool mod_config);

// Copying a value or writing it out takes the stack a level at a time, so a
// file nested deeper than this (a few hundred kilobytes of brackets) would end
// the program: such files are unreadable.
constexpr size_t max_json_nesting = 512;
// Settings files, the mod list and the controls file hold kilobytes; one
// larger than this is unreadable, so that none holds a start.
constexpr uint64_t max_settings_file_size = 4ull << 20;

// Why a bounded parse gave no document.
struct JsonParseFailure {
    enum class Kind { None, Syntax, TooDeep, TooLarge } kind = Kind::None;
    size_t offset = 0;   // Syntax: the start of the token the parser refused
    std::string message; // the parser's own message (with its "[json.exception...]" id), or which bound
};

// Parses one JSON value from the stream's buffer, refusing while it reads: at
// the first object or array deeper than max_json_nesting (the value itself
// being the first level), or where it would read byte max_bytes + 1, so
// neither the document built nor the bytes read pass the bounds. With
// `whole`, nothing but white space may follow the value; otherwise nothing
// after it is read. `out` is set only on success. A failing read arrives as
// the buffer's exception.
bool parse_json_bounded(std::istream& in, nlohmann::json& out, uint64_t max_bytes, bool whole,
                        JsonParseFailure* why = nullptr);
// The same for a whole text in memory (a file read from an archive).
bool parse_json_bounded(std::string_view text, nlohmann::json& out, JsonParseFailure* why = nullptr);

// The most of a parse failure's message, and of the token it quotes, that
// reaches the user: a token can be a whole megabyte-long string.
constexpr size_t max_parse_message_bytes = 320;
constexpr size_t max_token_excerpt_bytes = 48;

// The text when it holds at most most_bytes bytes; else its start and its
// end with " … " between them, in at most most_bytes bytes, never cutting a
// UTF-8 sequence.
std::string excerpt(std::string_view text, size_t most_bytes);

// Reads a JSON file as parse_json_bounded does from a stream, and only when
// a regular file (or a link to one) stands at its name: a FIFO, a device or
// a folder there is never opened to be read, and is not read. `found` says
// what stood there. False for anything but a whole document.
bool read_json_file(const std::filesystem::path& path, nlohmann::json& out, uint64_t max_bytes = max_settings_file_size,
                    bool whole = true, FileOpen* found = nullptr, JsonParseFailure* why = nullptr);

// False when the stream is not readable, a read fails (a folder in the file's
// place, an I/O error) or parse_json_bounded refuses its content. Closes the
// stream. Never throws for bad content.
bool read_json_stream(std::ifstream& in, nlohmann::json& out, uint64_t max_bytes = max_settings_file_size,
                      bool whole = true);

// Writes a settings or mod-list file through "<path>.temp" (removed again when
// the write fails) and tells the user once when it could not be saved, until
// a write of that file works again.
bool write_settings_file(const std::filesystem::path& path, const std::string& text);

// A settings file that is there but could not be read, with no usable backup:
// a file is kept as "<name>.broken" (else the first free "<name>.broken.N":
// nothing there is replaced), and the user is told either way. One that
// cannot be moved aside is left where it is, and nothing is saved over it
// until it is moved out of the way.
void keep_unreadable_settings(const std::filesystem::path& path);

// A settings file that could not be read while its backup could: the file is
// kept aside as keep_unreadable_settings keeps it (never copied over the
// backup by the next write), and the user is told which file was loaded and
// where the unreadable one went.
void keep_settings_replaced_by_backup(const std::filesystem::path& path);

// For a file the user was already told cannot be saved: its next failed
// write says nothing more.
void note_settings_unwritable(const std::filesystem::path& path);

// A name that may become a file or folder name inside a known folder: not
// empty, not "." or "..", no separator and no NUL.
bool is_safe_file_stem(std::string_view name);

class Config {
public:
    // A tab's group.
    Config(std::string name, std::string id, bool requires_confirmation);
    // A mod's group ("Mod Config"): its file lies in "mod_config".
    Config();

    void assign_id(const std::string& new_id);
    void set_mod_version(const std::string& text);
    OptionTable& schema() { return table; }
    const OptionTable& schema() const { return table; }

    // Defining options.
    void define_enum_option(const std::string& id, const std::string& name, const std::string& description,
                            std::vector<EnumChoice> choices, uint32_t default_value, bool hidden = false);
    void define_number_option(const std::string& id, const std::string& name, const std::string& description,
                              double min, double max, double step, int32_t precision, bool percent,
                              double default_value, bool hidden = false);
    void define_percent_option(const std::string& id, const std::string& name, const std::string& description,
                               double default_value, bool hidden = false);
    void define_bool_option(const std::string& id, const std::string& name, const std::string& description,
                            bool default_value, bool hidden = false);
    void define_string_option(const std::string& id, const std::string& name, const std::string& description,
                              const std::string& default_value, bool hidden = false);
    void push_option(OptionDef def);

    // Reading. option_at and option_by_id throw std::out_of_range.
    OptionDef& option_at(size_t index);
    const OptionDef& option_at(size_t index) const;
    OptionDef& option_by_id(const std::string& id);
    const OptionDef& option_by_id(const std::string& id) const;
    size_t index_of(const std::string& id) const; // throws like option_by_id
    bool contains_option(const std::string& id) const;
    OptionValue default_value_of(const std::string& id) const;
    OptionValue current_value(const std::string& id) const;
    OptionValue pending_value(const std::string& id) const;
    bool has_pending_edits() const { return !modified.empty(); }
    bool option_greyed(size_t index) const;
    bool option_concealed(size_t index) const;
    std::string option_note(size_t index) const;
    bool enum_value_greyed(size_t index, uint32_t value) const;

    // Changing.
    void assign_value(const std::string& id, const OptionValue& value);
    void commit_option_id(const std::string& id);
    bool commit_and_write();
    void discard_pending();
    void on_option_change(const std::string& id, ChangeCallback callback);
    // Calls follow with the option's current value now and again after each
    // load and applied change, never for a pending edit: for a copy another
    // thread reads. It takes the option's one change callback.
    void follow_applied_value(const std::string& id, std::function<void(const OptionValue&)> follow);
    void set_json_reader(const std::string& id, JsonReader reader);
    void set_json_writer(const std::string& id, JsonWriter writer);

    // UI state.
    void set_option_greyed(const std::string& id, bool greyed);
    void set_option_note(const std::string& id, const std::string& text);
    void replace_description(const std::string& id, const std::string& text);
    void set_enum_value_greyed(const std::string& id, uint32_t value, bool greyed);
    void grey_when(const std::string& id, const std::string& source_id, std::vector<OptionValue> values);
    void conceal_when(const std::string& id, const std::string& source_id, std::vector<OptionValue> values);
    void queue_ui_refresh(size_t index, int32_t kind);
    void reevaluate_dependents(size_t index);

    // Storage.
    nlohmann::json serialize_json() const;
    nlohmann::json write_values_json() const;
    bool write_file(const nlohmann::json& document);
    bool read_from_disk(const JsonValidator& validator = {});
    std::filesystem::path file_path() const; // folder / file_name

    void fire_change_callbacks(const std::string& id, const OptionValue& new_value, const OptionValue& old_value,
                               OptionChangeContext context);

    std::string name;
    std::string id;
    bool requires_confirmation = false;
    std::set<size_t> modified; // options whose pending value differs from the current one
    bool loaded = false;
    bool is_mod_config = false;
    std::string file_name;
    std::string mod_version;

    OptionTable table;
    std::unordered_map<std::string, OptionValue> current_values;
    std::unordered_map<std::string, OptionValue> pending_values;
    std::unordered_map<size_t, ChangeCallback> change_callbacks;
    std::function<void()> on_loaded;
    std::function<void()> on_saved;
    std::vector<UiUpdate> ui_updates;
    std::unordered_set<size_t> greyed;
    std::unordered_set<size_t> concealed;
    std::unordered_map<size_t, std::string> notes;
    std::unordered_map<size_t, std::unordered_set<uint32_t>> greyed_enum_values;
    std::unordered_map<std::string, JsonReader> json_readers;
    std::unordered_map<std::string, JsonWriter> json_writers;

    // What the file held that this version does not read, written back as it
    // was so that a newer version's settings outlive a run of this one (JSON
    // texts): members that name no option, members of a mod's file beside the
    // four it reads, and stored values that gave way to the default. A kept
    // value is written only while its option still has the value it was read
    // as, and goes once the option changes.
    struct KeptValue {
        std::string json_text;
        OptionValue read_as;
    };
    std::map<std::string, std::string> kept_members;
    std::map<std::string, std::string> kept_file_members;
    std::unordered_map<std::string, KeptValue> kept_values;

private:
    std::unordered_map<std::string, OptionValue>& edit_values() {
        return requires_confirmation ? pending_values : current_values;
    }
    void commit_option(const OptionDef& def);
    void reevaluate_all();
    OptionValue read_stored_value(const OptionDef& def, const nlohmann::json& values) const;
    bool document_usable(const nlohmann::json& document) const;
};

} // namespace vesk::config
