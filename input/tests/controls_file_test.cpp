#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "../../libvesk/tests/files/fed_fifo.h"
#include "../../libvesk/tests/files/odd_kinds.h"
#include "input_test_support.h"
#include "sdl_pads.h"
#include "vesk/config/config.h"
#include "veskinput/assignment.h"
#include "veskinput/controls_file.h"
#include "veskinput/input.h"

using namespace veskinput;
using nlohmann::json;

namespace {

constexpr InputField key(int32_t scancode) { return {InputType::Keyboard, scancode}; }
constexpr InputField button(int32_t id) { return {InputType::ControllerButton, id}; }
constexpr InputField axis(int32_t id) { return {InputType::ControllerAxis, id}; }

class VeskinputControlsFile : public test::InputTables {
protected:
    std::filesystem::path file() const { return controls_file_path(dir_.path()); }
    std::filesystem::path bak() const { return dir_.path() / "controls.json.bak"; }
    void write(const json& doc) const { test::write_file(file(), doc.dump()); }

    test::ScratchDir dir_;
};

void expect_defaults(int32_t profile, InputDevice device) {
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        const auto input = static_cast<GameInput>(i);
        const auto& list = get_default_mapping(static_cast<int>(device), input);
        for (uint64_t slot = 0; slot < 2; ++slot) {
            const InputField expected = slot < list.size() ? list[slot] : InputField{};
            EXPECT_EQ(get_binding(profile, input, slot), expected) << "profile " << profile << " input " << i;
        }
    }
}

// The mapping object of a profile where every input has exactly `bindings`.
json mappings_with(const json& bindings) {
    json m = json::object();
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        m[get_input_enum_name(static_cast<GameInput>(i))] = bindings;
    }
    return m;
}

json binding(uint32_t type, int32_t id) { return {{"input_type", type}, {"input_id", id}}; }

json profile_entry(const std::string& key, const std::string& name, const char* device, json mappings) {
    return {{"key", key}, {"name", name}, {"device", device}, {"custom", false}, {"mappings", std::move(mappings)}};
}

TEST(VeskinputControlsJson, Conversions) {
    EXPECT_EQ(device_to_json(InputDevice::Keyboard), "Keyboard");
    EXPECT_EQ(device_to_json(InputDevice::Controller), "Controller");
    EXPECT_EQ(device_from_json("Keyboard"), InputDevice::Keyboard);
    EXPECT_EQ(device_from_json("Gamepad"), InputDevice::Controller);
    EXPECT_FALSE(device_from_json("keyboard"));
    EXPECT_FALSE(device_from_json(1));

    const InputField field = axis(-6);
    EXPECT_EQ(binding_to_json(field), (json{{"input_type", 4}, {"input_id", -6}}));
    EXPECT_EQ(binding_from_json(binding_to_json(field)), field);

    const ControllerInfo info = make_controller_identity("abc", 65535, 0, 7, 9);
    const json j = controller_info_to_json(info);
    EXPECT_EQ(j, (json{{"serial", "abc"}, {"vendor", 65535}, {"product", 0}, {"version", 7}, {"crc16", 9}}));
    EXPECT_EQ(controller_info_from_json(j), info);
}

TEST_F(VeskinputControlsFile, PathIsInTheApplicationFolder) {
    EXPECT_EQ(controls_file_path("/x/app"), std::filesystem::path("/x/app/controls.json"));
}

TEST_F(VeskinputControlsFile, MissingFileGivesDefaults) {
    EXPECT_FALSE(load_controls(file()));
    EXPECT_EQ(get_sp_keyboard_profile_index(), 0);
    EXPECT_EQ(get_sp_controller_profile_index(), 1);
    EXPECT_EQ(get_profile_key(0), "keyboard_sp");
    EXPECT_EQ(get_profile_name(0), "Keyboard (SP)");
    EXPECT_EQ(get_profile_key(1), "controller_sp");
    EXPECT_EQ(get_profile_name(1), "Controller (SP)");
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Keyboard), 0);
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), 1);
    expect_defaults(0, InputDevice::Keyboard);
    expect_defaults(1, InputDevice::Controller);
    EXPECT_EQ(get_profile_count(), 2);
}

TEST_F(VeskinputControlsFile, RoundTrip) {
    ASSERT_FALSE(load_controls(file()));
    set_binding(0, GameInput::A, 1, key(229));
    clear_input_bindings(1, GameInput::B);
    const int32_t custom_pad = add_profile("my pad", "My Pad", InputDevice::Controller, true);
    const int32_t custom_keys = add_profile("my keys", "My Keys", InputDevice::Keyboard, true);
    const int32_t mp = get_or_create_keyboard_mp_profile(2);
    set_binding(custom_pad, GameInput::Y_AXIS_POS, 0, axis(-2));
    set_binding(custom_pad, GameInput::Y_AXIS_POS, 1, axis(INT32_MIN));
    set_binding(custom_pad, GameInput::TAB_RIGHT_MENU, 1, button(20));
    set_binding(custom_keys, GameInput::START, 0, key(40));
    set_binding(mp, GameInput::DPAD_LEFT, 1, key(80));
    const ControllerInfo pad_a = make_controller_identity("S/N 1", 0x045E, 0x0B13, 0x0517, 0xA1B2);
    const ControllerInfo pad_b = make_controller_identity("", 1, 2, 3, 4);
    const int32_t pad_profile = add_profile(controller_identity_string(pad_a), "Controller", InputDevice::Controller, false);
    reset_profile_to_default(pad_profile, InputDevice::Controller);
    set_binding(pad_profile, GameInput::Z, 0, button(15));
    get_controller_record_index(pad_a, pad_profile);
    get_controller_record_index(pad_b, custom_pad);

    std::vector<InputProfile> profiles;
    for (int32_t i = 0; i < get_profile_count(); ++i) {
        profiles.push_back(*get_profile(i));
    }
    std::vector<ControllerRecord> records;
    for (int32_t i = 0; i < get_controller_record_count(); ++i) {
        records.push_back(*get_controller_record(i));
    }

    ASSERT_TRUE(save_controls(file()));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "controls.json.temp"));
    const std::string text = test::read_file(file());
    EXPECT_NE(text.find("\n    \"version\": 3"), std::string::npos) << text.substr(0, 200);
    // Inputs appear in enumeration order.
    EXPECT_LT(text.find("\"Y_AXIS_POS\""), text.find("\"Y_AXIS_NEG\""));
    EXPECT_LT(text.find("\"DPAD_RIGHT\""), text.find("\"TOGGLE_MENU\""));

    detail::reset_input_state();
    ASSERT_TRUE(load_controls(file()));
    ASSERT_EQ(get_profile_count(), static_cast<int32_t>(profiles.size()));
    for (int32_t i = 0; i < get_profile_count(); ++i) {
        const InputProfile p = *get_profile(i);
        EXPECT_EQ(p.key, profiles[i].key);
        EXPECT_EQ(p.name, profiles[i].name);
        EXPECT_EQ(p.device, profiles[i].device);
        EXPECT_EQ(p.custom, profiles[i].custom);
        EXPECT_EQ(p.bindings, profiles[i].bindings) << p.key;
    }
    EXPECT_EQ(get_profiles_for_device(InputDevice::Controller), (std::vector<int32_t>{custom_pad}));
    EXPECT_EQ(get_profiles_for_device(InputDevice::Keyboard), (std::vector<int32_t>{custom_keys}));
    ASSERT_EQ(get_controller_record_count(), static_cast<int32_t>(records.size()));
    for (int32_t i = 0; i < get_controller_record_count(); ++i) {
        const ControllerRecord r = *get_controller_record(i);
        EXPECT_EQ(r.key, records[i].key);
        EXPECT_EQ(r.serial, records[i].serial);
        EXPECT_EQ(r.vendor, records[i].vendor);
        EXPECT_EQ(r.product, records[i].product);
        EXPECT_EQ(r.version, records[i].version);
        EXPECT_EQ(r.crc16, records[i].crc16);
        EXPECT_EQ(r.profile, records[i].profile);
    }
    EXPECT_EQ(find_controller_record(pad_a), 0);
}

// The backup is the file as it stood before a run's first save: the saves
// after it in the same run leave it, so that it can undo any of them. The
// next run's first save makes the file as that run found it the backup.
TEST_F(VeskinputControlsFile, TheBackupIsTheFileAsItStoodBeforeTheRunsFirstSave) {
    load_controls(file());
    ASSERT_TRUE(save_controls(file()));
    EXPECT_FALSE(std::filesystem::exists(bak())) << "no file stood before";
    const std::string first = test::read_file(file());
    add_profile("extra", "Extra", InputDevice::Keyboard, true);
    ASSERT_TRUE(save_controls(file()));
    EXPECT_FALSE(std::filesystem::exists(bak()));
    EXPECT_NE(test::read_file(file()), first);

    const std::string found = test::read_file(file());
    detail::reset_input_state();
    load_controls(file());
    for (int save = 0; save < 3; ++save) {
        add_profile("extra " + std::to_string(save), "Extra", InputDevice::Keyboard, true);
        ASSERT_TRUE(save_controls(file()));
        EXPECT_EQ(test::read_file(bak()), found) << save;
    }
    EXPECT_NE(test::read_file(file()), found);
}

TEST_F(VeskinputControlsFile, SaveIntoAMissingFolderFails) {
    load_controls(file());
    EXPECT_FALSE(save_controls(dir_.path() / "no such folder" / "controls.json"));
}

TEST_F(VeskinputControlsFile, BackupIsReadWhenTheFileIsMissingOrDamaged) {
    json doc = {{"version", 3},
                {"profiles", json::array({profile_entry("keyboard_sp", "Keyboard (SP)", "Keyboard",
                                                        mappings_with(json::array({binding(1, 30)})))})},
                {"controllers", json::array()}};
    test::write_file(bak(), doc.dump(4));

    for (const char* damaged : {"", "{\"version\": 3, \"profiles\": [", "not json", "[1, 2, 3]", "42"}) {
        detail::reset_input_state();
        if (*damaged != '\0') {
            test::write_file(file(), damaged);
        } else {
            std::filesystem::remove(file());
        }
        EXPECT_TRUE(load_controls(file())) << damaged;
        EXPECT_EQ(get_binding(0, GameInput::A, 0), key(30)) << damaged;
        EXPECT_TRUE(get_binding(0, GameInput::A, 1).is_unbound()) << damaged;
    }
}

// A damaged file read from its backup is moved aside and named, so the next
// save keeps the good backup instead of copying the damaged file over it.
TEST_F(VeskinputControlsFile, ADamagedFileReadFromItsBackupNeverReplacesIt) {
    const json doc = {{"version", 3},
                      {"profiles", json::array({profile_entry("keyboard_sp", "Keyboard (SP)", "Keyboard",
                                                              mappings_with(json::array({binding(1, 30)})))})},
                      {"controllers", json::array()}};
    for (const char* damaged : {"{\"version\": 3, \"profiles\": [", "not json", "[1, 2, 3]"}) {
        SCOPED_TRACE(damaged);
        detail::reset_input_state();
        std::filesystem::remove(file().string() + ".broken");
        test::write_file(bak(), doc.dump(4));
        test::write_file(file(), damaged);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(load_controls(file()));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(get_binding(0, GameInput::A, 0), key(30));
        EXPECT_NE(said.find(bak().string() + " (one save older) was loaded"), std::string::npos) << said;
        EXPECT_EQ(test::read_file(file().string() + ".broken"), damaged);
        ASSERT_TRUE(save_controls(file()));
        EXPECT_EQ(test::read_file(bak()), doc.dump(4));
        detail::reset_input_state();
        ASSERT_TRUE(load_controls(file()));
        EXPECT_EQ(get_binding(0, GameInput::A, 0), key(30));
    }
}

TEST_F(VeskinputControlsFile, TextAfterTheValueIsNotExamined) {
    json doc = {{"version", 3},
                {"profiles", json::array({profile_entry("keyboard_sp", "Keyboard (SP)", "Keyboard",
                                                        mappings_with(json::array({binding(1, 30)})))})},
                {"controllers", json::array()}};
    for (const char* tail : {" trailing", "\n{\"version\": 1}", " ]]] not json"}) {
        detail::reset_input_state();
        std::filesystem::remove(bak());
        test::write_file(file(), doc.dump(4) + tail);
        EXPECT_TRUE(load_controls(file())) << tail;
        EXPECT_EQ(get_binding(0, GameInput::A, 0), key(30)) << tail;
    }
}

// A member of a later version nested too deep to copy or write back makes the
// file unreadable like a damaged one; nested up to the bound it is read and
// outlives a save.
TEST_F(VeskinputControlsFile, AFileNestedTooDeepIsUnreadableAndOneAtTheBoundReads) {
    const json doc = {{"version", 3},
                      {"profiles", json::array({profile_entry("keyboard_sp", "Keyboard (SP)", "Keyboard",
                                                              mappings_with(json::array({binding(1, 30)})))})},
                      {"controllers", json::array()}};
    const std::string text = doc.dump();
    for (const size_t levels : {vesk::config::max_json_nesting, vesk::config::max_json_nesting + 1, size_t{100000}}) {
        SCOPED_TRACE(levels);
        detail::reset_input_state();
        std::filesystem::remove(bak());
        // The document is the first level, the arrays in "later" the others.
        const std::string later = std::string(levels - 1, '[') + std::string(levels - 1, ']');
        test::write_file(file(), text.substr(0, text.size() - 1) + ", \"later\": " + later + "}");
        const bool reads = levels <= vesk::config::max_json_nesting;
        EXPECT_EQ(load_controls(file()), reads);
        if (reads) {
            EXPECT_EQ(get_binding(0, GameInput::A, 0), key(30));
            ASSERT_TRUE(save_controls(file()));
            EXPECT_TRUE(json::parse(test::read_file(file()))["later"][0].is_array());
        } else {
            expect_defaults(0, InputDevice::Keyboard);
        }
    }
}

// Nested past the bound (4 MB of brackets) or larger than the bound (valid
// JSON otherwise), the file reads as damaged: the backup when there is one,
// else the defaults. At the size bound it reads. Damage at the start
// followed by megabytes is not read past: fed through a pipe, the writer
// gets little more through than the pipe holds.
TEST_F(VeskinputControlsFile, AFileTooDeepOrTooLargeReadsAsDamagedAndIsNotReadPast) {
    const auto doc_with = [](int32_t scancode) {
        return json{{"version", 3},
                    {"profiles", json::array({profile_entry("keyboard_sp", "Keyboard (SP)", "Keyboard",
                                                            mappings_with(json::array({binding(1, scancode)})))})},
                    {"controllers", json::array()}};
    };
    const std::string good = doc_with(30).dump();
    std::string padded = good.substr(0, good.size() - 1) + R"(, "pad": ")";
    padded += std::string(vesk::config::max_settings_file_size + 1 - padded.size() - 2, 'x') + "\"}";
    ASSERT_TRUE(json::accept(padded));
    for (const std::string& text : {std::string(4'000'000, '['), padded}) {
        for (const bool with_backup : {false, true}) {
            SCOPED_TRACE(text.substr(0, 12) + (with_backup ? ", with a backup" : ""));
            detail::reset_input_state();
            std::filesystem::remove(bak());
            test::write_file(file(), text);
            if (with_backup) {
                test::write_file(bak(), doc_with(31).dump());
            }
            EXPECT_EQ(load_controls(file()), with_backup);
            if (with_backup) {
                EXPECT_EQ(get_binding(0, GameInput::A, 0), key(31));
            } else {
                expect_defaults(0, InputDevice::Keyboard);
            }
        }
    }
    detail::reset_input_state();
    std::filesystem::remove(bak());
    padded.erase(padded.size() - 3, 1);
    test::write_file(file(), padded);
    EXPECT_TRUE(load_controls(file()));
    EXPECT_EQ(get_binding(0, GameInput::A, 0), key(30));
}

// A FIFO, a folder, a socket, a link to a device or a link to nothing at the
// controls file's name, or at its backup's, is never opened (a FIFO would
// hold the start until something wrote to it): the start goes on with the
// backup or the defaults, says what stands there, and no save goes through
// it. Whatever stood there stays.
TEST_F(VeskinputControlsFile, WhatIsNoFileAtTheNameIsToldAndNeverOpened) {
    const json backup = {{"version", 3},
                         {"profiles", json::array({profile_entry("keyboard_sp", "Keyboard (SP)", "Keyboard",
                                                                 mappings_with(json::array({binding(1, 13)})))})},
                         {"controllers", json::array()}};
    for (const vesk::test::OddKind kind : vesk::test::odd_kinds) {
        for (const bool at_backup : {false, true}) {
            for (const bool good_other : {false, true}) {
                SCOPED_TRACE(std::string(vesk::test::odd_kind_name(kind)) + (at_backup ? " at the backup" : " at the file") +
                             (good_other ? ", a good " : ", no ") + (at_backup ? "file" : "backup"));
                detail::reset_input_state();
                std::filesystem::remove_all(file());
                std::filesystem::remove_all(bak());
                const std::filesystem::path odd = at_backup ? bak() : file();
                // A reader that opens the FIFO is let go by the watch, and counted.
                vesk::test::FifoWatch watch;
                ASSERT_TRUE(vesk::test::lay_odd_kind(kind, odd, watch));
                if (good_other) {
                    test::write_file(at_backup ? file() : bak(), backup.dump());
                }
                testing::internal::CaptureStderr();
                const bool loaded = load_controls(file());
                const std::string said = testing::internal::GetCapturedStderr();
                EXPECT_EQ(watch.waits(), 0) << "the load waited on the FIFO";
                EXPECT_EQ(loaded, good_other);
                if (good_other) {
                    EXPECT_EQ(get_binding(0, GameInput::A, 0), key(13));
                } else {
                    expect_defaults(0, InputDevice::Keyboard);
                }
                if (!at_backup) {
                    EXPECT_NE(said.find(file().string() + " could not be read: it " + vesk::test::odd_kind_told(kind) + ". "),
                              std::string::npos)
                        << said;
                }
                if (at_backup) {
                    EXPECT_TRUE(vesk::test::odd_kind_stands(kind, odd));
                    continue;
                }
                // The saves that follow put nothing in its place and say nothing more.
                for (int save = 0; save < 2; ++save) {
                    testing::internal::CaptureStderr();
                    EXPECT_FALSE(save_controls(file()));
                    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
                }
                EXPECT_EQ(watch.waits(), 0) << "a save waited on the FIFO";
                EXPECT_TRUE(vesk::test::odd_kind_stands(kind, odd)) << "left where it is";
                if (good_other) {
                    EXPECT_EQ(test::read_file(bak()), backup.dump()) << "the backup stays";
                }
            }
        }
    }
    std::filesystem::remove_all(file());
    std::filesystem::remove_all(bak());
}

TEST_F(VeskinputControlsFile, NonObjectWithoutBackupGivesDefaults) {
    for (const char* text : {"[]", "[{\"version\": 3}]", "\"text\"", "null", "{"}) {
        detail::reset_input_state();
        test::write_file(file(), text);
        EXPECT_FALSE(load_controls(file())) << text;
        expect_defaults(0, InputDevice::Keyboard);
        expect_defaults(1, InputDevice::Controller);
        EXPECT_EQ(get_profile_count(), 2);
    }
}

// A controls file whose read fails (a folder in its place) is read like a
// damaged one: the backup when it is whole, else the defaults; what is there
// is kept, and the user told.
TEST_F(VeskinputControlsFile, AFileThatCannotBeReadFallsBackAndIsKept) {
    const json backup = {{"version", 3},
                         {"profiles", json::array({profile_entry("keyboard_sp", "Keyboard (SP)", "Keyboard",
                                                                 mappings_with(json::array({binding(1, 13)})))})},
                         {"controllers", json::array()}};
    for (bool with_backup : {true, false}) {
        SCOPED_TRACE(with_backup);
        detail::reset_input_state();
        std::filesystem::remove_all(file());
        std::filesystem::remove(bak());
        std::filesystem::create_directory(file());
        test::write_file(file() / "inside.txt", "mine");
        if (with_backup) {
            test::write_file(bak(), backup.dump());
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(load_controls(file()), with_backup);
        const std::string said = testing::internal::GetCapturedStderr();
        if (with_backup) {
            EXPECT_EQ(get_binding(0, GameInput::A, 0), key(13));
            EXPECT_EQ(test::read_file(bak()), backup.dump());
        } else {
            expect_defaults(0, InputDevice::Keyboard);
            expect_defaults(1, InputDevice::Controller);
            EXPECT_NE(said.find(file().string() + " could not be read"), std::string::npos) << said;
        }
        EXPECT_EQ(test::read_file(file() / "inside.txt"), "mine");
    }
    // A file that does not parse, with no backup, is kept beside the defaults.
    detail::reset_input_state();
    std::filesystem::remove_all(file());
    std::filesystem::remove(bak());
    test::write_file(file(), "{\"version\": 3, \"prof");
    EXPECT_FALSE(load_controls(file()));
    EXPECT_EQ(test::read_file(file().string() + ".broken"), "{\"version\": 3, \"prof");
}

TEST_F(VeskinputControlsFile, OlderLayout) {
    json keyboard = json::object();
    keyboard["A"] = json::array({binding(1, 13)});
    keyboard["B"] = json::array();
    json controller = json::object();
    controller["START"] = json::array({binding(3, 7), binding(4, -3)});
    write({{"keyboard", keyboard}, {"controller", controller}});

    EXPECT_TRUE(load_controls(file()));
    EXPECT_EQ(get_profile_count(), 2);
    EXPECT_EQ(get_binding(0, GameInput::A, 0), key(13));
    EXPECT_TRUE(get_binding(0, GameInput::B, 0).is_unbound());
    EXPECT_EQ(get_binding(0, GameInput::Z, 0), key(20)); // missing input: default
    EXPECT_EQ(get_binding(1, GameInput::START, 0), button(7));
    EXPECT_EQ(get_binding(1, GameInput::START, 1), axis(-3));
    EXPECT_EQ(get_binding(1, GameInput::C_UP, 1), button(8));
}

TEST_F(VeskinputControlsFile, OlderLayoutWithAMissingProfileGivesItDefaults) {
    write({{"keyboard", {{"A", json::array({binding(1, 13)})}}}});
    EXPECT_TRUE(load_controls(file()));
    EXPECT_EQ(get_binding(0, GameInput::A, 0), key(13));
    expect_defaults(1, InputDevice::Controller);
}

TEST_F(VeskinputControlsFile, MappingsMissingEmptyAndLong) {
    json m = json::object();
    m["A"] = json::array();                                                // nothing bound
    m["B"] = json::array({binding(3, 1), binding(3, 2), binding(3, 3)});   // first two used
    m["Z"] = "not a list";                                                 // defaults
    m["UNKNOWN_INPUT"] = json::array({binding(3, 9)});                      // ignored
    write({{"version", 3},
           {"profiles", json::array({profile_entry("pad", "Pad", "Controller", m)})},
           {"controllers", json::array()}});
    ASSERT_TRUE(load_controls(file()));
    const int32_t pad = find_profile("pad");
    ASSERT_EQ(pad, 2);
    EXPECT_TRUE(get_binding(pad, GameInput::A, 0).is_unbound());
    EXPECT_TRUE(get_binding(pad, GameInput::A, 1).is_unbound());
    EXPECT_EQ(get_binding(pad, GameInput::B, 0), button(1));
    EXPECT_EQ(get_binding(pad, GameInput::B, 1), button(2));
    EXPECT_EQ(get_binding(pad, GameInput::Z, 0), axis(5));
    EXPECT_EQ(get_binding(pad, GameInput::C_LEFT, 0), axis(-3)); // missing: default
    EXPECT_EQ(get_binding(pad, GameInput::C_LEFT, 1), button(3));
}

TEST_F(VeskinputControlsFile, DevicesOfProfileEntries) {
    json entries = json::array();
    entries.push_back(profile_entry("gp", "Old Pad", "Gamepad", json::object()));
    entries.push_back(profile_entry("kb", "Keys", "Keyboard", json::object()));
    entries.push_back(profile_entry("joy", "Joy", "Joystick", json::object()));
    json no_device = profile_entry("none", "None", "Keyboard", json::object());
    no_device.erase("device");
    entries.push_back(no_device);
    json number_device = profile_entry("num", "Num", "Keyboard", json::object());
    number_device["device"] = 1;
    entries.push_back(number_device);
    write({{"version", 3}, {"profiles", entries}, {"controllers", json::array()}});

    ASSERT_TRUE(load_controls(file()));
    const int32_t gp = find_profile("gp");
    ASSERT_GE(gp, 0);
    EXPECT_EQ(get_profile_device(gp), InputDevice::Controller);
    expect_defaults(gp, InputDevice::Controller);
    EXPECT_EQ(get_profile_device(find_profile("kb")), InputDevice::Keyboard);
    EXPECT_EQ(find_profile("joy"), -1);
    EXPECT_EQ(find_profile("none"), -1);
    EXPECT_EQ(find_profile("num"), -1);
    EXPECT_EQ(get_profile_count(), 4);
}

TEST_F(VeskinputControlsFile, ExistingKeyKeepsItsDevice) {
    // A hand-edited file that calls the single-player keyboard a controller:
    // the profile stays a keyboard profile and gets keyboard defaults.
    write({{"version", 3},
           {"profiles", json::array({profile_entry("keyboard_sp", "Renamed", "Controller", json::object())})},
           {"controllers", json::array()}});
    ASSERT_TRUE(load_controls(file()));
    EXPECT_EQ(get_profile_name(0), "Keyboard (SP)");
    EXPECT_EQ(get_profile_device(0), InputDevice::Keyboard);
    expect_defaults(0, InputDevice::Keyboard);
}

struct BadBinding {
    const char* what;
    json value;
};

TEST_F(VeskinputControlsFile, BadBindingsAreSkipped) {
    const std::vector<BadBinding> cases = {
        {"number", 5},
        {"array", json::array({1, 4})},
        {"no id", {{"input_type", 1}}},
        {"no type", {{"input_id", 4}}},
        {"string type", {{"input_type", "1"}, {"input_id", 4}}},
        {"null id", {{"input_type", 1}, {"input_id", nullptr}}},
        {"bool type", {{"input_type", true}, {"input_id", 4}}},
        {"negative type", {{"input_type", -1}, {"input_id", 4}}},
        {"type past u32", {{"input_type", 4294967297ull}, {"input_id", 4}}},
        {"unused type 2", {{"input_type", 2}, {"input_id", 4}}},
        {"unknown type 7", {{"input_type", 7}, {"input_id", 4}}},
        {"id past i32", {{"input_type", 1}, {"input_id", 2147483648ll}}},
        {"id below i32", {{"input_type", 1}, {"input_id", -2147483649ll}}},
        {"huge float id", {{"input_type", 4}, {"input_id", 1e300}}},
        {"huge unsigned id", {{"input_type", 4}, {"input_id", 18446744073709551615ull}}},
    };
    json entries = json::array();
    for (size_t i = 0; i < cases.size(); ++i) {
        json m = json::object();
        m["A"] = json::array({cases[i].value, binding(3, 5)});
        entries.push_back(profile_entry("p" + std::to_string(i), "P", "Controller", m));
    }
    write({{"version", 3}, {"profiles", entries}, {"controllers", json::array()}});
    ASSERT_TRUE(load_controls(file()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const int32_t p = find_profile("p" + std::to_string(i));
        ASSERT_GE(p, 0) << cases[i].what;
        EXPECT_TRUE(get_binding(p, GameInput::A, 0).is_unbound()) << cases[i].what;
        EXPECT_EQ(get_binding(p, GameInput::A, 1), button(5)) << cases[i].what;
    }
}

TEST_F(VeskinputControlsFile, LooseButValidNumbersAreRead) {
    json m = json::object();
    m["A"] = json::array({{{"input_type", 3.0}, {"input_id", 2.9}}, {{"input_type", 4}, {"input_id", -1.5}}});
    m["B"] = json::array({{{"input_type", 3}, {"input_id", true}}, {{"input_type", 0}, {"input_id", 77}}});
    write({{"version", 3},
           {"profiles", json::array({profile_entry("p", "P", "Controller", m)})},
           {"controllers", json::array()}});
    ASSERT_TRUE(load_controls(file()));
    const int32_t p = find_profile("p");
    EXPECT_EQ(get_binding(p, GameInput::A, 0), button(2));
    EXPECT_EQ(get_binding(p, GameInput::A, 1), axis(-1));
    EXPECT_EQ(get_binding(p, GameInput::B, 0), button(1));
    EXPECT_TRUE(get_binding(p, GameInput::B, 1).is_unbound());
}

TEST_F(VeskinputControlsFile, BadProfileEntriesAreSkipped) {
    json entries = json::array();
    entries.push_back(17);
    entries.push_back(nullptr);
    entries.push_back(json::array());
    json numeric_key = profile_entry("x", "X", "Keyboard", json::object());
    numeric_key["key"] = 5;
    entries.push_back(numeric_key);
    json null_name = profile_entry("y", "Y", "Keyboard", json::object());
    null_name["name"] = nullptr;
    entries.push_back(null_name);
    entries.push_back(profile_entry("", "Empty key", "Keyboard", json::object()));
    json odd_custom = profile_entry("odd custom", "Odd", "Keyboard", json::object());
    odd_custom["custom"] = "yes";
    entries.push_back(odd_custom);
    json list_mappings = profile_entry("list mappings", "L", "Controller", json::array({1, 2}));
    entries.push_back(list_mappings);
    json no_mappings = profile_entry("no mappings", "N", "Keyboard", json::object());
    no_mappings.erase("mappings");
    entries.push_back(no_mappings);
    write({{"version", 3}, {"profiles", entries}, {"controllers", json::array()}});

    ASSERT_TRUE(load_controls(file()));
    EXPECT_EQ(get_profile_count(), 5);
    const int32_t odd = find_profile("odd custom");
    ASSERT_GE(odd, 0);
    EXPECT_FALSE(get_profile(odd)->custom);
    expect_defaults(find_profile("list mappings"), InputDevice::Controller);
    expect_defaults(find_profile("no mappings"), InputDevice::Keyboard);
}

TEST_F(VeskinputControlsFile, ControllerEntries) {
    json guid = {{"serial", "X"}, {"vendor", 1118}, {"product", 2835}, {"version", 1303}, {"crc16", 0}};
    auto with = [&](const char* member, json value) {
        json g = guid;
        if (value.is_discarded()) {
            g.erase(member);
        } else {
            g[member] = std::move(value);
        }
        return json{{"guid", g}, {"profile", "pad"}};
    };
    json controllers = json::array();
    controllers.push_back(17);
    controllers.push_back({{"guid", guid}});                       // no profile
    controllers.push_back({{"guid", guid}, {"profile", 3}});       // profile not a string
    controllers.push_back({{"guid", "abc"}, {"profile", "pad"}});  // guid not an object
    controllers.push_back({{"guid", guid}, {"profile", "gone"}});  // no such profile
    controllers.push_back({{"guid", guid}, {"profile", "keys"}});  // not a controller profile
    controllers.push_back(with("serial", json(json::value_t::discarded)));
    controllers.push_back(with("crc16", json(json::value_t::discarded)));
    controllers.push_back(with("vendor", "1118"));
    controllers.push_back(with("vendor", 70000));
    controllers.push_back(with("product", -1));
    controllers.push_back(with("version", 1.5));
    controllers.push_back(with("serial", 12));
    controllers.push_back({{"guid", guid}, {"profile", "pad"}});   // the one good entry
    write({{"version", 3},
           {"profiles", json::array({profile_entry("pad", "Pad", "Controller", json::object()),
                                     profile_entry("keys", "Keys", "Keyboard", json::object())})},
           {"controllers", controllers}});

    ASSERT_TRUE(load_controls(file()));
    ASSERT_EQ(get_controller_record_count(), 1);
    const ControllerRecord r = *get_controller_record(0);
    EXPECT_EQ(r.profile, find_profile("pad"));
    EXPECT_EQ(r.serial, "X");
    EXPECT_EQ(r.key, controller_identity_key(1118, 2835, 1303, 0));
}

TEST_F(VeskinputControlsFile, MissingArraysAreReportedAndDefaultsKept) {
    write({{"version", 3}, {"profiles", json::object()}});
    EXPECT_FALSE(load_controls(file()));
    expect_defaults(0, InputDevice::Keyboard);
    expect_defaults(1, InputDevice::Controller);

    detail::reset_input_state();
    write({{"version", 3},
           {"profiles", json::array({profile_entry("pad", "Pad", "Controller", json::object())})},
           {"controllers", "none"}});
    EXPECT_FALSE(load_controls(file()));
    EXPECT_GE(find_profile("pad"), 0);
}

TEST_F(VeskinputControlsFile, HostileFilesDoNotEndTheProgram) {
    const std::string deep(200000, '[');
    const std::vector<std::string> files = {
        deep,
        "{\"version\": 3, \"profiles\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
        "{\"version\": 3, \"profiles\": [{\"key\": \"k\", \"name\": \"n\", \"device\": \"Keyboard\", "
        "\"mappings\": {\"A\": [{\"input_type\": 1e999, \"input_id\": 1}]}}]}",
        "{\"version\": 3, \"profiles\": [{\"key\": \"k\", \"name\": \"n\", \"device\": \"Keyboard\", "
        "\"mappings\": {\"A\": " + std::string(50000, '[') + std::string(50000, ']') + "}}]}",
        std::string("\xEF\xBB\xBF{\"version\": 3}"),
        std::string("{\"version\": 3, \"profiles\": [], \"a\": \"\xFF\xFE\"}"),
        std::string("{\"version\": 3, \"profiles\": [], \"controllers\": []}\0\0\0", 52),
    };
    for (const std::string& text : files) {
        detail::reset_input_state();
        test::write_file(file(), text);
        (void)load_controls(file());
        EXPECT_EQ(get_sp_keyboard_profile_index(), 0);
        EXPECT_EQ(get_sp_controller_profile_index(), 1);
    }
}

class VeskinputControlsFilePads : public VeskinputControlsFile {
protected:
    static void SetUpTestSuite() { started_ = test::SdlPads::start(); }
    static void TearDownTestSuite() {
        if (started_) {
            test::SdlPads::stop();
        }
    }
    void SetUp() override {
        if (!started_) {
            GTEST_SKIP() << "SDL game controllers unavailable";
        }
        VeskinputControlsFile::SetUp();
    }
    static inline bool started_ = false;
};

TEST_F(VeskinputControlsFilePads, LoadedRecordsMatchConnectedControllers) {
    test::SdlPads pads;
    SDL_GameController* pad = pads.add("Saved Pad", 0x0E6F, 0x0184);
    ASSERT_NE(pad, nullptr);
    load_controls(file());
    const ControllerInfo info = get_controller_identity(pad);
    const int32_t p = add_profile(controller_identity_string(info), "Controller", InputDevice::Controller, false);
    reset_profile_to_default(p, InputDevice::Controller);
    set_binding(p, GameInput::L, 1, button(16));
    get_controller_record_index(info, p);
    ASSERT_TRUE(save_controls(file()));

    detail::reset_input_state();
    ASSERT_TRUE(load_controls(file()));
    const int32_t loaded = get_controller_profile_index(pad);
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(get_profile_key(loaded), controller_identity_string(info));
    EXPECT_EQ(get_binding(loaded, GameInput::L, 1), button(16));
}

} // namespace

TEST_F(VeskinputControlsFile, ANewerVersionsMembersProfilesAndRecordsOutliveASave) {
    json mappings = mappings_with(json::array({binding(1, 30)}));
    mappings["GYRO_TILT"] = json::array({binding(7, 3)}); // an input of a newer version
    json keyboard = profile_entry("keyboard_sp", "Keyboard (SP)", "Keyboard", mappings);
    keyboard["repeat_delay_ms"] = 250;
    json gyro = profile_entry("gyro pad", "Gyro Pad", "MotionController", mappings_with(json::array()));
    gyro["sensitivity"] = 1.5;
    json gyro_guid = {{"serial", "G"}, {"vendor", 1}, {"product", 2}, {"version", 3}, {"crc16", 4}};
    write({{"version", 3},
           {"profiles", json::array({keyboard, gyro})},
           {"controllers", json::array({{{"guid", gyro_guid}, {"profile", "gyro pad"}}})},
           {"hotkeys", {{"screenshot", "F12"}}}});

    ASSERT_TRUE(load_controls(file()));
    const int32_t keys = find_profile("keyboard_sp");
    ASSERT_GE(keys, 0);
    EXPECT_EQ(get_binding(keys, GameInput::A, 0), key(30));
    EXPECT_LT(find_profile("gyro pad"), 0) << "a device this version does not know is not used";
    set_binding(keys, GameInput::A, 0, key(44)); // the user's change, then a save
    ASSERT_TRUE(save_controls(file()));

    const json saved = json::parse(test::read_file(file()));
    EXPECT_EQ(saved.value("hotkeys", json()), json({{"screenshot", "F12"}}));
    const json* saved_keyboard = nullptr;
    const json* saved_gyro = nullptr;
    for (const json& entry : saved.at("profiles")) {
        if (entry.value("key", "") == "keyboard_sp") saved_keyboard = &entry;
        if (entry.value("key", "") == "gyro pad") saved_gyro = &entry;
    }
    ASSERT_NE(saved_keyboard, nullptr);
    EXPECT_EQ(saved_keyboard->value("repeat_delay_ms", 0), 250);
    EXPECT_EQ(saved_keyboard->at("mappings").value("GYRO_TILT", json()), json::array({binding(7, 3)}));
    EXPECT_EQ(saved_keyboard->at("mappings").at("A").at(0), binding(1, 44)) << "the change is saved";
    ASSERT_NE(saved_gyro, nullptr);
    EXPECT_EQ(*saved_gyro, gyro);
    EXPECT_EQ(saved.at("controllers"), json::array({{{"guid", gyro_guid}, {"profile", "gyro pad"}}}));

    // Read again by this version and saved again: nothing is lost or doubled.
    detail::reset_input_state();
    ASSERT_TRUE(load_controls(file()));
    ASSERT_TRUE(save_controls(file()));
    EXPECT_EQ(json::parse(test::read_file(file())), saved);
}

namespace {

// The profiles players picked for themselves: read back by a new start,
// entries that name no such profile, one of another device, a player out of
// range or a controller without its identity skipped; what is read, and a
// pick for a device of a newer version, is written again as it was.
TEST_F(VeskinputControlsFile, PlayersChoicesOutliveASave) {
    json guid = {{"serial", ""}, {"vendor", 1118}, {"product", 654}, {"version", 272}, {"crc16", 7}};
    json players = json::array();
    players.push_back({{"player", 2}, {"device", "Keyboard"}, {"profile", "keyboard_sp"}});
    players.push_back({{"player", 1}, {"device", "Controller"}, {"guid", guid}, {"profile", "controller_sp"}});
    players.push_back(17);
    players.push_back({{"player", 3}, {"device", "Keyboard"}, {"profile", "gone"}});
    players.push_back({{"player", 3}, {"device", "Keyboard"}, {"profile", "controller_sp"}});
    players.push_back({{"player", 128}, {"device", "Keyboard"}, {"profile", "keyboard_sp"}});
    players.push_back({{"player", -1}, {"device", "Keyboard"}, {"profile", "keyboard_sp"}});
    players.push_back({{"player", "0"}, {"device", "Keyboard"}, {"profile", "keyboard_sp"}});
    players.push_back({{"player", 0}, {"device", "Controller"}, {"profile", "controller_sp"}});
    players.push_back({{"player", 0}, {"device", "Gyro"}, {"profile", "controller_sp"}});
    write({{"version", 3},
           {"profiles", json::array({profile_entry("keyboard_sp", "Keyboard (SP)", "Keyboard", json::object()),
                                     profile_entry("controller_sp", "Controller (SP)", "Controller", json::object())})},
           {"controllers", json::array()},
           {"players", players}});

    ASSERT_TRUE(load_controls(file()));
    const std::vector<PlayerProfileChoice> read = get_player_profile_choices();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].player, 2);
    EXPECT_EQ(read[0].device, InputDevice::Keyboard);
    EXPECT_EQ(read[0].profile, find_profile("keyboard_sp"));
    EXPECT_EQ(read[1].player, 1);
    EXPECT_EQ(read[1].device, InputDevice::Controller);
    EXPECT_EQ(read[1].profile, find_profile("controller_sp"));
    EXPECT_EQ(read[1].identity.key, controller_identity_key(1118, 654, 272, 7));

    ASSERT_TRUE(save_controls(file()));
    const json saved = json::parse(test::read_file(file()));
    // What this version cannot take as a pick (no object, a profile not there
    // or of another device, no player number, a pad without its identity, a
    // device it does not know) is kept as it was; of two for one player and
    // device the last stands.
    EXPECT_EQ(saved.at("players"), json::array({players[0], players[1], players[2], players[4], players[5],
                                                players[6], players[7], players[8], players[9]}));
    detail::reset_input_state();
    ASSERT_TRUE(load_controls(file()));
    EXPECT_EQ(get_player_profile_choices().size(), 2u);
    ASSERT_TRUE(save_controls(file()));
    EXPECT_EQ(json::parse(test::read_file(file())), saved);
}

// Who keeps which key two keyboard players bind: each entry a player and a
// scancode, read back as they were saved, the last of two for one key
// standing, a later version's member of an entry kept while the entry holds
// the same player; an entry this version cannot read (no whole player
// number, a scancode past the keyboard's, no object) is written back as it
// was. A "held_keys" of another form is kept as it was while no key is held
// here; once one is, the list is this version's.
TEST_F(VeskinputControlsFile, HeldKeysOutliveASave) {
    const json profiles = json::array({profile_entry("keyboard_sp", "Keyboard (SP)", "Keyboard", json::object())});
    const json unreadable = json::array({json{{"player", 1}, {"scancode", 512}}, json{{"player", -1}, {"scancode", 7}},
                                         json{{"player", 1}, {"scancode", 1.5}}, json{{"scancode", 8}}, json("W")});
    json held = json::array({json{{"player", 1}, {"scancode", 26}}, json{{"player", 2}, {"scancode", 26}},
                             json{{"player", 0}, {"scancode", 44}, {"since", 3}},
                             json{{"player", 2.0}, {"scancode", 4.0}}});
    for (const json& entry : unreadable) held.push_back(entry);
    write({{"version", 3}, {"profiles", profiles}, {"controllers", json::array()}, {"held_keys", held}});
    ASSERT_TRUE(load_controls(file()));
    const std::vector<HeldKey> read = get_held_keys();
    EXPECT_EQ(read, (std::vector<HeldKey>{{4, 2}, {26, 2}, {44, 0}}));
    ASSERT_TRUE(save_controls(file()));
    const json saved = json::parse(test::read_file(file()));
    json expected = json::array({json{{"player", 2}, {"scancode", 4}}, json{{"player", 2}, {"scancode", 26}},
                                 json{{"player", 0}, {"scancode", 44}, {"since", 3}}});
    for (const json& entry : unreadable) expected.push_back(entry);
    EXPECT_EQ(saved.at("held_keys"), expected);
    detail::reset_input_state();
    ASSERT_TRUE(load_controls(file()));
    EXPECT_EQ(get_held_keys(), read);
    ASSERT_TRUE(save_controls(file()));
    EXPECT_EQ(json::parse(test::read_file(file())), saved) << "read again and saved: as it was";
    // Space held by another player here: the later version's member was the
    // entry's while it held player 1.
    keep_held_key({44, 1});
    ASSERT_TRUE(save_controls(file()));
    EXPECT_EQ(json::parse(test::read_file(file())).at("held_keys").at(2), (json{{"player", 1}, {"scancode", 44}}));

    for (const json& other : {json{{"26", 1}}, json("none")}) {
        SCOPED_TRACE(other.dump());
        detail::reset_input_state();
        write({{"version", 3}, {"profiles", profiles}, {"controllers", json::array()}, {"held_keys", other}});
        ASSERT_TRUE(load_controls(file()));
        EXPECT_TRUE(get_held_keys().empty());
        ASSERT_TRUE(save_controls(file()));
        EXPECT_EQ(json::parse(test::read_file(file())).at("held_keys"), other);
        keep_held_key({26, 1});
        ASSERT_TRUE(save_controls(file()));
        EXPECT_EQ(json::parse(test::read_file(file())).at("held_keys"), json::array({json{{"player", 1}, {"scancode", 26}}}));
    }
}

} // namespace

namespace {

bool lists(const json& list, const json& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

json pad_guid(int32_t crc16) {
    return {{"serial", ""}, {"vendor", 1118}, {"product", 654}, {"version", 272}, {"crc16", crc16}};
}

// Two players' picks, a keyboard one and a pad one, of a file whose
// controller records are missing or cannot be read, or of a newer or older
// version: read all the same, and written again by the save. The version
// number of a newer file, and records of another form, are written back as
// they were, also by a save after the file is read again, until a pad's
// record is made here: then the records are this version's list.
TEST_F(VeskinputControlsFile, PlayersChoicesAreReadWhateverTheRecordsHold) {
    const json players = json::array(
        {json{{"player", 2}, {"device", "Keyboard"}, {"profile", "my keys"}},
         json{{"player", 1}, {"device", "Controller"}, {"guid", pad_guid(7)}, {"profile", "my pad"}}});
    const json profiles = json::array({profile_entry("my keys", "My Keys", "Keyboard", json::object()),
                                       profile_entry("my pad", "My Pad", "Controller", json::object())});
    const json a_record = json::array({{{"guid", pad_guid(9)}, {"profile", "my pad"}}});
    const struct {
        const char* what;
        json version;
        std::optional<json> controllers;
        json version_saved;
        json controllers_saved;
    } cases[] = {
        {"no records", 3, std::nullopt, 3, json::array()},
        {"records not a list", 3, json("none"), 3, json("none")},
        {"records of another form", 3, json{{"0", a_record[0]}}, 3, json{{"0", a_record[0]}}},
        {"records", 3, a_record, 3, a_record},
        {"a newer version", 4, json::array(), 4, json::array()},
        {"a newer version's records of another form", 4, json{{"pads", a_record}}, 4, json{{"pads", a_record}}},
        {"a newer version written as a fraction", 3.5, a_record, 3.5, a_record},
        {"an older version", 2, json::array(), 3, json::array()},
        {"a version that is no number", "4", json::array(), 3, json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        detail::reset_input_state();
        json doc = {{"version", c.version}, {"profiles", profiles}, {"players", players}};
        if (c.controllers) {
            doc["controllers"] = *c.controllers;
        }
        write(doc);
        EXPECT_EQ(load_controls(file()), c.controllers && c.controllers->is_array());
        ASSERT_TRUE(save_controls(file()));
        const json saved = json::parse(test::read_file(file()));
        EXPECT_EQ(saved.at("players"), players);
        EXPECT_EQ(saved.at("version"), c.version_saved);
        EXPECT_EQ(saved.at("controllers"), c.controllers_saved);

        detail::reset_input_state();
        EXPECT_EQ(load_controls(file()), c.controllers_saved.is_array());
        const std::vector<PlayerProfileChoice> read = get_player_profile_choices();
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0].player, 2);
        EXPECT_EQ(read[0].profile, find_profile("my keys"));
        EXPECT_EQ(read[1].player, 1);
        EXPECT_EQ(read[1].profile, find_profile("my pad"));
        EXPECT_EQ(read[1].identity.key, controller_identity_key(1118, 654, 272, 7));
        ASSERT_TRUE(save_controls(file()));
        EXPECT_EQ(json::parse(test::read_file(file())), saved) << "read again and saved: as it was";

        // A pad plugged in here gets its record: the list is this version's.
        const ControllerInfo pad = make_controller_identity("", 1118, 654, 272, 3);
        get_controller_record_index(pad, find_profile("my pad"));
        ASSERT_TRUE(save_controls(file()));
        const json with_pad = json::parse(test::read_file(file()));
        ASSERT_TRUE(with_pad.at("controllers").is_array());
        EXPECT_TRUE(lists(with_pad.at("controllers"), json{{"guid", pad_guid(3)}, {"profile", "my pad"}}));
        EXPECT_EQ(with_pad.at("version"), c.version_saved);
    }
}

// Profiles of another form (a newer version's, say) cannot be read, nor then
// the records that name them: both are written back as they were, also
// after the file is read again, until the profiles here change; the records
// stay as they were while no pad's record is made.
TEST_F(VeskinputControlsFile, ProfilesOfAnotherFormAreKeptUntilTheProfilesChange) {
    const json other = {{"keyboard_sp", {{"A", "Space"}}}};
    const json records = json::array({{{"guid", pad_guid(9)}, {"profile", "my pad"}}});
    const struct {
        const char* what;
        void (*change)();
    } cases[] = {
        {"a binding changed", [] { set_binding(get_sp_keyboard_profile_index(), GameInput::A, 0, key(4)); }},
        {"a keyboard player's profile made", [] { (void)get_or_create_keyboard_mp_profile(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        detail::reset_input_state();
        write({{"version", 4}, {"profiles", other}, {"controllers", records}});
        EXPECT_FALSE(load_controls(file()));
        expect_defaults(get_sp_keyboard_profile_index(), InputDevice::Keyboard);
        ASSERT_TRUE(save_controls(file()));
        const json saved = json::parse(test::read_file(file()));
        EXPECT_EQ(saved.at("version"), 4);
        EXPECT_EQ(saved.at("profiles"), other);
        EXPECT_EQ(saved.at("controllers"), records);

        detail::reset_input_state();
        EXPECT_FALSE(load_controls(file()));
        ASSERT_TRUE(save_controls(file()));
        EXPECT_EQ(json::parse(test::read_file(file())), saved);

        c.change();
        ASSERT_TRUE(save_controls(file()));
        const json changed = json::parse(test::read_file(file()));
        ASSERT_TRUE(changed.at("profiles").is_array());
        EXPECT_EQ(changed.at("profiles").at(0).at("key"), "keyboard_sp");
        EXPECT_EQ(changed.at("controllers"), records);
        EXPECT_EQ(changed.at("version"), 4);
    }
}

// Picks this version cannot use (a device it does not know, a profile of
// such a device) are kept as they were beside the ones it reads, as are the
// newer profiles; a pick made here for the same player and pad replaces the
// newer one. A "players" of another form is kept as it was while no one
// picks here.
TEST_F(VeskinputControlsFile, ANewerVersionsPlayerChoicesOutliveASave) {
    const json gyro = profile_entry("gyro pad", "Gyro Pad", "MotionController", mappings_with(json::array()));
    const json newer_device = {{"player", 0}, {"device", "MotionController"}, {"guid", pad_guid(1)}, {"profile", "gyro pad"}};
    const json newer_profile = {{"player", 1}, {"device", "Controller"}, {"guid", pad_guid(2)}, {"profile", "gyro pad"}};
    const json newer_keys = {{"player", 3}, {"device", "Keyboard"}, {"profile", "gyro pad"}};
    const json usable = {{"player", 2}, {"device", "Keyboard"}, {"profile", "keyboard_sp"}};
    const json players = json::array({newer_device, newer_profile, newer_keys, usable});
    // Earlier picks for the same player, device and pad as two of these: the
    // last one read stands, as it does for this version's own picks.
    const json earlier_device = {{"player", 0}, {"device", "MotionController"}, {"guid", pad_guid(1)}, {"profile", "keyboard_sp"}};
    const json earlier_profile = {{"player", 1}, {"device", "Controller"}, {"guid", pad_guid(2)}, {"profile", "gyro pad"}, {"tilt", true}};
    // Another pad or another device of the same player is another pick.
    const json other_pad = {{"player", 0}, {"device", "MotionController"}, {"guid", pad_guid(4)}, {"profile", "gyro pad"}};
    const json other_device = {{"player", 0}, {"device", "Wheel"}, {"guid", pad_guid(1)}, {"profile", "gyro pad"}};
    json in_file = json::array({earlier_device, earlier_profile});
    for (const json& entry : players) in_file.push_back(entry);
    in_file.push_back(other_pad);
    in_file.push_back(other_device);
    json kept_picks = players;
    kept_picks.push_back(other_pad);
    kept_picks.push_back(other_device);
    write({{"version", 3},
           {"profiles", json::array({profile_entry("keyboard_sp", "Keyboard (SP)", "Keyboard", json::object()), gyro})},
           {"controllers", json::array()},
           {"players", in_file}});

    ASSERT_TRUE(load_controls(file()));
    ASSERT_EQ(get_player_profile_choices().size(), 1u) << "only the keyboard pick is this version's";
    ASSERT_TRUE(save_controls(file()));
    const json saved = json::parse(test::read_file(file()));
    const json& saved_players = saved.at("players");
    ASSERT_TRUE(saved_players.is_array());
    EXPECT_EQ(saved_players.size(), kept_picks.size());
    for (const json& entry : kept_picks) {
        EXPECT_TRUE(lists(saved_players, entry)) << entry;
    }
    EXPECT_FALSE(lists(saved_players, earlier_device));
    EXPECT_FALSE(lists(saved_players, earlier_profile));
    // Read again and saved again: nothing lost or doubled.
    detail::reset_input_state();
    ASSERT_TRUE(load_controls(file()));
    ASSERT_TRUE(save_controls(file()));
    EXPECT_EQ(json::parse(test::read_file(file())), saved);

    // Player 1 picks a profile here for the same pad, player 3 for the keyboard.
    keep_player_profile_choice({1, InputDevice::Controller, *controller_info_from_json(pad_guid(2)), 1});
    keep_player_profile_choice({3, InputDevice::Keyboard, {}, 0});
    ASSERT_TRUE(save_controls(file()));
    const json picked = json::parse(test::read_file(file())).at("players");
    EXPECT_EQ(picked.size(), kept_picks.size());
    EXPECT_FALSE(lists(picked, newer_profile)) << picked;
    EXPECT_FALSE(lists(picked, newer_keys)) << picked;
    EXPECT_TRUE(lists(picked, newer_device)) << picked;
    const json picked_here = {{"player", 1}, {"device", "Controller"}, {"guid", pad_guid(2)}, {"profile", "controller_sp"}};
    EXPECT_TRUE(lists(picked, picked_here)) << picked;

    for (const json& other : {json{{"0", usable}}, json("all"), json(nullptr)}) {
        SCOPED_TRACE(other.dump());
        detail::reset_input_state();
        write({{"version", 3},
               {"profiles", json::array({profile_entry("keyboard_sp", "Keyboard (SP)", "Keyboard", json::object())})},
               {"controllers", json::array()},
               {"players", other}});
        ASSERT_TRUE(load_controls(file()));
        ASSERT_TRUE(save_controls(file()));
        EXPECT_EQ(json::parse(test::read_file(file())).at("players"), other);
        keep_player_profile_choice({2, InputDevice::Keyboard, {}, 0});
        ASSERT_TRUE(save_controls(file()));
        EXPECT_EQ(json::parse(test::read_file(file())).at("players"), json::array({usable}));
    }
}

// A player number must be a whole number; a pick for each player and pad
// identity is kept once, the last one read; and however many the file
// lists, no more pads' picks are kept than the program tracks pads.
TEST_F(VeskinputControlsFile, PlayersChoicesAreBounded) {
    json players = json::array();
    for (const json& number : {json(1.5), json(-0.5), json(127.9), json(2.0)}) {
        players.push_back({{"player", number}, {"device", "Keyboard"}, {"profile", "keyboard_sp"}});
    }
    players.push_back({{"player", 2}, {"device", "Keyboard"}, {"profile", "my keys"}});  // the last for player 2
    for (int i = 0; i < 3; ++i) {
        players.push_back({{"player", 0}, {"device", "Controller"}, {"guid", pad_guid(5)}, {"profile", "my pad"}});
    }
    const size_t bound = max_controller_profile_choices;
    const size_t pads = bound + 50;
    for (size_t i = 0; i < pads; ++i) {
        const json guid = {{"serial", ""}, {"vendor", int(i >> 16)}, {"product", int(i & 0xFFFF)}, {"version", 0}, {"crc16", 0}};
        players.push_back({{"player", int(i % 128)}, {"device", "Controller"}, {"guid", guid}, {"profile", "my pad"}});
    }
    write({{"version", 3},
           {"profiles", json::array({profile_entry("keyboard_sp", "Keyboard (SP)", "Keyboard", json::object()),
                                     profile_entry("my keys", "My Keys", "Keyboard", json::object()),
                                     profile_entry("my pad", "My Pad", "Controller", json::object())})},
           {"controllers", json::array()},
           {"players", players}});

    ASSERT_TRUE(load_controls(file()));
    ASSERT_TRUE(save_controls(file()));
    const json saved = json::parse(test::read_file(file())).at("players");
    EXPECT_EQ(saved.size(), bound + 1 + 3) << "the pads' picks, one keyboard pick and three kept as written";
    std::vector<json> keyboard_picks;
    for (const json& entry : saved) {
        if (entry.at("device") == "Keyboard") {
            keyboard_picks.push_back(entry);
        }
    }
    // 1.5, -0.5 and 127.9 are no player numbers: kept as written, not read;
    // 2.0 is player 2, whose last pick stands.
    EXPECT_EQ(keyboard_picks, (std::vector<json>{players[4], players[0], players[1], players[2]}));
    const json first_pad = {{"player", 0}, {"device", "Controller"}, {"guid", pad_guid(5)}, {"profile", "my pad"}};
    EXPECT_EQ(std::count(saved.begin(), saved.end(), first_pad), 1);

    detail::reset_input_state();
    ASSERT_TRUE(load_controls(file()));
    EXPECT_EQ(get_player_profile_choices().size(), bound + 1);
    ASSERT_TRUE(save_controls(file()));
    EXPECT_EQ(json::parse(test::read_file(file())).at("players"), saved);
}

// A file whose profiles lack a single-player profile: that profile gets the
// defaults, written by the save and read back, and the single player's
// keyboard and pad both play.
TEST_F(VeskinputControlsFilePads, ASinglePlayerProfileMissingFromTheFileGetsTheDefaults) {
    test::SdlPads pads;
    SDL_GameController* pad = pads.add("Single player's pad", 0x045E, 0x028E);
    ASSERT_NE(pad, nullptr);
    std::array<uint8_t, 512> keys{};
    constexpr uint16_t a_button = 0x8000;  // the console pad's A
    constexpr int32_t space = 44;          // the keyboard's A
    for (const char* present : {"controller_sp", "keyboard_sp"}) {
        SCOPED_TRACE(present);
        const bool keyboard = std::string(present) == "keyboard_sp";
        detail::reset_input_state();
        write({{"version", 3},
               {"profiles", json::array({profile_entry(present, "SP", keyboard ? "Keyboard" : "Controller",
                                                       json::object())})},
               {"controllers", json::array()}});
        ASSERT_TRUE(load_controls(file()));
        ASSERT_TRUE(save_controls(file()));
        detail::reset_input_state();
        set_single_player_mode(true);
        ASSERT_TRUE(load_controls(file()));
        expect_defaults(get_sp_keyboard_profile_index(), InputDevice::Keyboard);
        expect_defaults(get_sp_controller_profile_index(), InputDevice::Controller);

        const struct {
            const char* what;
            bool key_down;
            bool button_down;
        } presses[] = {{"nothing", false, false}, {"the keyboard's Space", true, false}, {"the pad's A", false, true}};
        for (const auto& press : presses) {
            SCOPED_TRACE(press.what);
            test::SdlPads::set_button(pad, SDL_CONTROLLER_BUTTON_A, press.button_down);
            register_controller(test::SdlPads::instance(pad), pad);
            poll_input();
            keys[space] = press.key_down ? 1 : 0;
            detail::set_key_state_view(keys.data(), static_cast<int>(keys.size()), 0);
            uint16_t buttons = 0;
            float x = 0;
            float y = 0;
            ASSERT_TRUE(get_n64_input(0, &buttons, &x, &y));
            EXPECT_EQ(buttons, press.key_down || press.button_down ? a_button : 0);
        }
        test::SdlPads::set_button(pad, SDL_CONTROLLER_BUTTON_A, false);
        detail::set_key_state_view(nullptr, 0, 0);
    }
}

} // namespace

namespace {

// A file read, saved, read again and saved again, twice over: each save
// writes what the first wrote.
json saved_through_two_rereads(const std::filesystem::path& file) {
    EXPECT_TRUE(save_controls(file));
    const json first = json::parse(test::read_file(file));
    for (int again = 0; again < 2; ++again) {
        detail::reset_input_state();
        (void)load_controls(file);
        EXPECT_TRUE(save_controls(file));
        EXPECT_EQ(json::parse(test::read_file(file)), first) << "save " << again + 2;
    }
    return first;
}

const json* entry_of(const json& list, const char* name, const std::string& value) {
    for (const json& entry : list) {
        if (entry.is_object() && entry.value(name, json()) == value) return &entry;
    }
    return nullptr;
}

} // namespace

// What this version cannot read (a record it cannot make sense of, newer
// profiles of another form and a pick naming one of them, members it does
// not know inside a binding, a record, its identity and a pick) is written
// as it was by every save, read again or not, until the user changes that
// very entry; then the entry is this version's.
TEST_F(VeskinputControlsFile, WhatThisVersionCannotReadOutlivesEverySave) {
    const json newer_profiles = {{"my pad", {{"A", "South"}}}, {"my keys", {{"UP", "T"}}}};
    const json newer_pick = {{"player", 0}, {"device", "Keyboard"}, {"profile", "my keys"}};
    const json newer_record = {{"guid", pad_guid(9)}, {"profile", "my pad"}, {"nickname", "Blue"}};
    json deadzone = mappings_with(json::array({binding(1, 30), binding(0, 0)}));
    deadzone["A"][0]["deadzone"] = 0.25;
    json nicknamed = {{"guid", pad_guid(3)}, {"profile", "my pad"}, {"nickname", "Red"}};
    nicknamed["guid"]["bus"] = "usb";
    json rumbling = {{"player", 1}, {"device", "Controller"}, {"guid", pad_guid(3)}, {"profile", "my pad"}, {"rumble", false}};
    rumbling["guid"]["bus"] = "usb";
    const json my_pad = profile_entry("my pad", "My Pad", "Controller", json::object());
    // A newer version's pick under a member this one does not know.
    const json renamed_pick = {{"player", 1}, {"device", "Keyboard"}, {"profile_of", "keyboard_sp"}};
    const struct {
        const char* what;
        json doc;
        // The member that must come back as written, and what is in it.
        const char* member;
        json as_written;
        void (*change)();  // the user's change of that entry; null: none
        void (*check_changed)(const json& saved);
    } cases[] = {
        {"a record that is no object", {{"version", 3}, {"controllers", json::array({1})}}, "controllers",
         json::array({1}), nullptr, nullptr},
        {"newer profiles of another form and a pick naming one",
         {{"version", 4}, {"profiles", newer_profiles}, {"controllers", json::array({newer_record})},
          {"players", json::array({newer_pick})}},
         "players", json::array({newer_pick}),
         [] { keep_player_profile_choice({0, InputDevice::Keyboard, {}, get_sp_keyboard_profile_index()}); },
         [](const json& saved) {
             EXPECT_EQ(saved.at("players"),
                       json::array({{{"player", 0}, {"device", "Keyboard"}, {"profile", "keyboard_sp"}}}));
         }},
        {"a binding's member", {{"version", 3}, {"profiles", json::array({profile_entry("keyboard_sp", "Keyboard (SP)", "Keyboard", deadzone)})}, {"controllers", json::array()}},
         "profiles", json(), [] { set_binding(get_sp_keyboard_profile_index(), GameInput::A, 0, key(44)); },
         [](const json& saved) {
             EXPECT_EQ(entry_of(saved.at("profiles"), "key", "keyboard_sp")->at("mappings").at("A").at(0), binding(1, 44));
         }},
        {"a record's and its identity's members", {{"version", 3}, {"profiles", json::array({my_pad})}, {"controllers", json::array({nicknamed})}},
         "controllers", json::array({nicknamed}),
         [] { get_controller_record_index(*controller_info_from_json(pad_guid(3)), get_sp_controller_profile_index()); },
         [](const json& saved) {
             EXPECT_EQ(saved.at("controllers"), json::array({{{"guid", pad_guid(3)}, {"profile", "controller_sp"}}}));
         }},
        {"a pick without its profile, no profiles in the file", {{"version", 3}, {"controllers", json::array()}, {"players", json::array({renamed_pick})}},
         "players", json::array({renamed_pick}),
         [] { keep_player_profile_choice({1, InputDevice::Keyboard, {}, get_sp_keyboard_profile_index()}); },
         [](const json& saved) {
             EXPECT_EQ(saved.at("players"), json::array({{{"player", 1}, {"device", "Keyboard"}, {"profile", "keyboard_sp"}}}));
         }},
        {"a pick without its profile beside this version's profiles", {{"version", 3}, {"profiles", json::array({my_pad})}, {"controllers", json::array()}, {"players", json::array({renamed_pick})}},
         "players", json::array({renamed_pick}),
         [] { keep_player_profile_choice({1, InputDevice::Keyboard, {}, get_sp_keyboard_profile_index()}); },
         [](const json& saved) {
             EXPECT_EQ(saved.at("players"), json::array({{{"player", 1}, {"device", "Keyboard"}, {"profile", "keyboard_sp"}}}));
         }},
        {"a pick's and its identity's members", {{"version", 3}, {"profiles", json::array({my_pad})}, {"controllers", json::array()}, {"players", json::array({rumbling})}},
         "players", json::array({rumbling}),
         [] { keep_player_profile_choice({1, InputDevice::Controller, *controller_info_from_json(pad_guid(3)), get_sp_controller_profile_index()}); },
         [](const json& saved) {
             EXPECT_EQ(saved.at("players"), json::array({{{"player", 1}, {"device", "Controller"}, {"guid", pad_guid(3)}, {"profile", "controller_sp"}}}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        detail::reset_input_state();
        write(c.doc);
        (void)load_controls(file());
        const json saved = saved_through_two_rereads(file());
        if (c.as_written.is_null()) {
            EXPECT_EQ(entry_of(saved.at("profiles"), "key", "keyboard_sp")->at("mappings").at("A"),
                      deadzone.at("A"));
        } else {
            EXPECT_EQ(saved.at(c.member), c.as_written);
        }
        if (std::string(c.what).find("newer") != std::string::npos) {
            EXPECT_EQ(saved.at("profiles"), newer_profiles);
            EXPECT_EQ(saved.at("controllers"), json::array({newer_record}));
            EXPECT_EQ(saved.at("version"), 4);
        }
        if (c.change != nullptr) {
            c.change();
            ASSERT_TRUE(save_controls(file()));
            c.check_changed(json::parse(test::read_file(file())));
        }
    }
}

// A pad plugged in during local multiplayer gets a profile and a record of
// the program's own making: beside what the file held that this version
// cannot read, not in its place, and written back as it was by every save.
TEST_F(VeskinputControlsFilePads, APadsOwnProfileIsAddedBesideWhatWasNotRead) {
    const json newer_profiles = {{"my keys", {{"UP", "T"}}}};
    const json newer_pick = {{"player", 0}, {"device", "Keyboard"}, {"profile", "my keys"}};
    const json newer_record = {{"guid", pad_guid(9)}, {"profile", "my keys"}};
    const struct {
        const char* what;
        json doc;
    } cases[] = {
        {"newer profiles of another form",
         {{"version", 4}, {"profiles", newer_profiles}, {"controllers", json::array({newer_record})},
          {"players", json::array({newer_pick})}}},
        {"no profiles and a record that is no object", {{"version", 3}, {"controllers", json::array({1})}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        detail::reset_input_state();
        write(c.doc);
        (void)load_controls(file());
        set_single_player_mode(false);
        test::SdlPads pads;
        SDL_GameController* pad = pads.plug("Plugged pad", 0x0E6F, 0x0184);
        ASSERT_NE(pad, nullptr);
        const std::string own = controller_identity_string(get_controller_identity(pad));
        ASSERT_GE(find_profile(own), 0) << "the pad got its profile";
        ASSERT_TRUE(save_controls(file()));
        const json saved = json::parse(test::read_file(file()));
        if (c.doc.contains("profiles")) {
            EXPECT_EQ(saved.at("profiles"), newer_profiles);
            EXPECT_EQ(saved.at("controllers"), json::array({newer_record}));
            EXPECT_EQ(saved.at("players"), json::array({newer_pick}));
            EXPECT_EQ(saved.at("version"), 4);
        } else {
            ASSERT_NE(entry_of(saved.at("profiles"), "key", own), nullptr) << "the pad's profile";
            ASSERT_EQ(saved.at("controllers").size(), 2u);
            EXPECT_EQ(saved.at("controllers").at(0), 1) << "kept, and the pad's record beside it";
            EXPECT_EQ(saved.at("controllers").at(1).value("profile", ""), own);
        }
        // Read again and saved, twice: the same, the pad's record as read.
        for (int again = 0; again < 2; ++again) {
            detail::reset_input_state();
            (void)load_controls(file());
            ASSERT_TRUE(save_controls(file()));
            const json next = json::parse(test::read_file(file()));
            EXPECT_EQ(next.at("profiles"), saved.at("profiles"));
            EXPECT_EQ(next.at("players"), saved.at("players"));
            EXPECT_EQ(next.at("controllers").size(), saved.at("controllers").size());
            for (const json& record : saved.at("controllers")) {
                EXPECT_TRUE(lists(next.at("controllers"), record)) << record;
            }
        }
        set_single_player_mode(true);
    }
}

// Committing keyboard players makes their profiles on its own: that is not
// the user changing a newer version's profiles, which stay as written.
TEST_F(VeskinputControlsFile, KeyboardPlayersCommittedKeepANewerVersionsProfiles) {
    const json newer_profiles = {{"my keys", {{"UP", "T"}}}};
    for (int keyboard_players = 1; keyboard_players <= 2; ++keyboard_players) {
        SCOPED_TRACE(keyboard_players);
        detail::reset_input_state();
        write({{"version", 4}, {"profiles", newer_profiles}});
        (void)load_controls(file());
        set_single_player_mode(false);
        start_player_assignment();
        for (int n = 0; n < keyboard_players; ++n) {
            assign_keyboard_to_next_player();
        }
        commit_player_assignment();
        ASSERT_EQ(get_assigned_player_count(), static_cast<uint64_t>(keyboard_players));
        for (int save = 0; save < 2; ++save) {
            ASSERT_TRUE(save_controls(file()));
        }
        EXPECT_EQ(json::parse(test::read_file(file())).at("profiles"), newer_profiles);
        detail::reset_input_state();
        (void)load_controls(file());
        ASSERT_TRUE(save_controls(file()));
        EXPECT_EQ(json::parse(test::read_file(file())).at("profiles"), newer_profiles);
        set_single_player_mode(true);
    }
}

namespace {

// A pad model's identity as the file writes it, and its profile's key.
struct PadModel {
    const char* name;
    uint16_t vendor;
    uint16_t product;
    json guid;
    std::string profile_key;
};

SDL_Event key_event(uint32_t type, SDL_Scancode code) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    return e;
}

} // namespace

// Every file shape with what this version cannot read (the one of last
// round's table and this one's: a newer file's "controllers" object, a pick
// naming a profile under another member name, entries of "profiles" and
// "players" this version cannot read), loaded, then each thing the program
// does on its own that is followed by a save: nothing, pads plugged in (with
// or without a profile in the file, in local multiplayer or before it is
// turned on), keyboard players committed, a pad and the keyboard committed,
// Reset to defaults of the keyboard players' profiles. The first save keeps
// the file as it was as the backup, byte for byte; it and three reloads and
// saves after it hold each such part as it was written, byte for byte, where
// it was: a member whole, or an entry in its list in the order written.
TEST_F(VeskinputControlsFilePads, WhatThisVersionCannotReadStaysWhereItWasWhateverTheProgramDoes) {
    std::vector<PadModel> models = {{"First table pad", 0x0E6F, 0x0184, {}, {}},
                                    {"Second table pad", 0x045E, 0x028E, {}, {}}};
    {
        test::SdlPads pads;
        for (PadModel& m : models) {
            SDL_GameController* pad = pads.add(m.name, m.vendor, m.product);
            ASSERT_NE(pad, nullptr);
            const ControllerInfo identity = get_controller_identity(pad);
            m.guid = controller_info_to_json(identity);
            m.profile_key = controller_identity_string(identity);
        }
    }
    const json pad_mappings = mappings_with(json::array({binding(3, 1), binding(0, 0)}));
    const json newer_controllers = {
        {"records", json::array({{{"guid", models[0].guid}, {"profile", models[0].profile_key}},
                                 {{"guid", models[1].guid}, {"profile", models[1].profile_key}}})},
        {"kept_by_a_newer_version", true}};
    const json newer_profiles = {{"my pad", {{"A", "South"}}}, {"my keys", {{"UP", "T"}}}};
    const json newer_record = {{"guid", pad_guid(9)}, {"profile", "my pad"}, {"nickname", "Blue"}};
    const json newer_pick = {{"player", 0}, {"device", "Keyboard"}, {"profile", "my keys"}};
    const json pick_elsewhere = {{"player", 1}, {"device", "Keyboard"}, {"profile", "k"}};
    const json profile_sets = {{"k", {{"device", "Keyboard"}, {"mappings", {{"A", "J"}}}}}};
    const json nameless = {{"key", "nameless"}, {"device", "Keyboard"}, {"mappings", json::object()}};
    const json mouse = {{"key", "keyboard_sp"}, {"name", "Mouse"}, {"device", "Mouse"}};
    const json keyless = {{"name", "Keyless"}, {"device", "Keyboard"}};
    const json string_guid_pick = {{"player", 0}, {"device", "Controller"}, {"guid", "pad-1"}, {"profile", "controller_sp"}};
    const json named_player = {{"player", "one"}, {"device", "Keyboard"}, {"profile", "keyboard_sp"}};
    const json string_guid_record = {{"guid", "pad-1"}, {"profile", "controller_sp"}};
    json deadzone = mappings_with(json::array({binding(1, 30), binding(0, 0)}));
    deadzone["A"][0]["deadzone"] = 0.25;
    json nicknamed = {{"guid", pad_guid(3)}, {"profile", "my pad"}, {"nickname", "Red"}};
    nicknamed["guid"]["bus"] = "usb";
    json rumbling = {{"player", 1}, {"device", "Controller"}, {"guid", pad_guid(3)}, {"profile", "my pad"}, {"rumble", false}};
    rumbling["guid"]["bus"] = "usb";
    const json my_pad = profile_entry("my pad", "My Pad", "Controller", json::object());
    const json renamed_pick = {{"player", 1}, {"device", "Keyboard"}, {"profile_of", "keyboard_sp"}};

    using Part = std::pair<std::string, json>;  // a JSON pointer, and what it holds
    const struct {
        const char* what;
        json doc;
        std::vector<Part> whole;  // members written back whole
        std::vector<Part> among;  // entries of a list, in this order
    } shapes[] = {
        {"a newer file's controllers object beside this version's profiles of the pads",
         {{"version", 4},
          {"profiles", json::array({profile_entry(models[0].profile_key, "Controller", "Controller", pad_mappings),
                                    profile_entry(models[1].profile_key, "Controller", "Controller", pad_mappings)})},
          {"controllers", newer_controllers}},
         {{"/controllers", newer_controllers}, {"/version", 4}},
         {}},
        {"a pick naming a profile under another member name",
         {{"version", 3}, {"profile_sets", profile_sets}, {"players", json::array({pick_elsewhere})}},
         {{"/players", json::array({pick_elsewhere})}, {"/profile_sets", profile_sets}},
         {}},
        {"entries of profiles and players this version cannot read",
         {{"version", 3},
          {"profiles", json::array({profile_entry("keyboard_sp", "Keyboard (SP)", "Keyboard", json::object()), nameless,
                                    7, mouse, keyless})},
          {"controllers", json::array({string_guid_record})},
          {"players", json::array({string_guid_pick, named_player, "p"})}},
         {},
         {{"/profiles", nameless}, {"/profiles", 7}, {"/profiles", mouse}, {"/profiles", keyless},
          {"/controllers", string_guid_record}, {"/players", string_guid_pick}, {"/players", named_player},
          {"/players", "p"}}},
        {"newer profiles of another form and a pick naming one",
         {{"version", 4}, {"profiles", newer_profiles}, {"controllers", json::array({newer_record})},
          {"players", json::array({newer_pick})}},
         {{"/profiles", newer_profiles}, {"/controllers", json::array({newer_record})},
          {"/players", json::array({newer_pick})}, {"/version", 4}},
         {}},
        {"a record that is no object", {{"version", 3}, {"controllers", json::array({1})}}, {}, {{"/controllers", 1}}},
        {"a binding's member",
         {{"version", 3},
          {"profiles", json::array({profile_entry("keyboard_sp", "Keyboard (SP)", "Keyboard", deadzone)})},
          {"controllers", json::array()}},
         {{"/profiles/0/mappings/A/0", deadzone["A"][0]}},
         {}},
        {"a record's and its identity's members",
         {{"version", 3}, {"profiles", json::array({my_pad})}, {"controllers", json::array({nicknamed})}},
         {},
         {{"/controllers", nicknamed}}},
        {"a pick's and its identity's members",
         {{"version", 3}, {"profiles", json::array({my_pad})}, {"controllers", json::array()},
          {"players", json::array({rumbling})}},
         {},
         {{"/players", rumbling}}},
        {"a pick under a member this version does not know",
         {{"version", 3}, {"profiles", json::array({my_pad})}, {"controllers", json::array()},
          {"players", json::array({renamed_pick})}},
         {},
         {{"/players", renamed_pick}}},
    };

    std::optional<test::SdlPads> pads;
    const auto plug_both = [&] {
        pads.emplace();
        for (const PadModel& m : models) {
            ASSERT_NE(pads->plug(m.name, m.vendor, m.product), nullptr);
        }
    };
    const auto commit_keyboards = [] {
        start_player_assignment();
        handle_sdl_event(key_event(SDL_KEYDOWN, SDL_SCANCODE_K));
        handle_sdl_event(key_event(SDL_KEYUP, SDL_SCANCODE_K));
        assign_keyboard_to_next_player();
        commit_player_assignment();
        handle_sdl_event(key_event(SDL_KEYUP, SDL_SCANCODE_K));  // the pass that closes the window
    };
    const struct {
        const char* what;
        std::function<void()> act;
    } events[] = {
        {"nothing", [] {}},
        {"pads plugged in during local multiplayer",
         [&] {
             set_single_player_mode(false);
             plug_both();
         }},
        {"pads plugged in, then local multiplayer turned on",
         [&] {
             plug_both();
             set_single_player_mode(false);
         }},
        {"two keyboard players committed",
         [&] {
             set_single_player_mode(false);
             commit_keyboards();
         }},
        {"a pad and the keyboard committed",
         [&] {
             set_single_player_mode(false);
             plug_both();
             start_player_assignment();
             SDL_GameController* pad = get_controller_by_instance(SDL_JoystickGetDeviceInstanceID(0));
             ASSERT_NE(pad, nullptr);
             test::SdlPads::press(pad, SDL_CONTROLLER_BUTTON_A);
             handle_sdl_event(key_event(SDL_KEYDOWN, SDL_SCANCODE_K));
             handle_sdl_event(key_event(SDL_KEYUP, SDL_SCANCODE_K));
             commit_player_assignment();
             test::SdlPads::pump();
             ASSERT_EQ(get_assigned_player_count(), 2u);
         }},
        {"Reset to defaults of the keyboard players' profiles",
         [&] {
             set_single_player_mode(false);
             commit_keyboards();
             for (int player = 0; player < 2; ++player) {
                 reset_profile_to_default(get_player_profile_index(player, InputDevice::Keyboard), InputDevice::Keyboard);
             }
         }},
    };

    const auto check = [](const json& saved, const auto& shape, const std::string& when) {
        SCOPED_TRACE(when);
        for (const Part& part : shape.whole) {
            const json::json_pointer at(part.first);
            ASSERT_TRUE(saved.contains(at)) << part.first;
            EXPECT_EQ(saved.at(at).dump(), part.second.dump()) << part.first;
        }
        // Each entry in its list, after the one before it.
        std::map<std::string, size_t> next;
        for (const Part& part : shape.among) {
            const json::json_pointer at(part.first);
            ASSERT_TRUE(saved.contains(at) && saved.at(at).is_array()) << part.first;
            const json& list = saved.at(at);
            size_t i = next[part.first];
            while (i < list.size() && list[i].dump() != part.second.dump()) ++i;
            EXPECT_LT(i, list.size()) << part.second.dump() << " in " << part.first;
            next[part.first] = i + 1;
        }
    };

    for (const auto& shape : shapes) {
        for (const auto& event : events) {
            SCOPED_TRACE(std::string(shape.what) + "; " + event.what);
            detail::reset_input_state();
            std::filesystem::remove(bak());
            const std::string as_written = shape.doc.dump(2);
            test::write_file(file(), as_written);
            (void)load_controls(file());
            event.act();
            ASSERT_TRUE(save_controls(file()));
            EXPECT_EQ(test::read_file(bak()), as_written) << "the backup is the file as it stood";
            check(json::parse(test::read_file(file())), shape, "the first save");
            pads.reset();
            set_single_player_mode(true);
            for (int again = 1; again <= 3; ++again) {
                detail::reset_input_state();
                (void)load_controls(file());
                ASSERT_TRUE(save_controls(file()));
                check(json::parse(test::read_file(file())), shape, "read and saved again, " + std::to_string(again));
            }
        }
    }
}
