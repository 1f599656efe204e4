#include <gtest/gtest.h>

#include <array>
#include <thread>

#include <xxhash.h>

#include "input_test_support.h"
#include "player_slots.h"
#include "sdl_pads.h"
#include "veskinput/controllers.h"
#include "veskinput/profiles.h"

using namespace veskinput;

namespace {

using VeskinputOpenControllers = test::InputTables;
using VeskinputPlayerSlots = test::InputTables;
using VeskinputIdentity = test::InputTables;

// Stand-in handles: only compared, never passed to SDL.
SDL_GameController* fake_handle(uintptr_t n) { return reinterpret_cast<SDL_GameController*>(0x1000 * n); }

TEST_F(VeskinputOpenControllers, RegisterLookUpAndRemove) {
    EXPECT_EQ(get_controller_by_instance(7), nullptr);
    register_controller(7, fake_handle(1));
    register_controller(9, fake_handle(2));
    EXPECT_EQ(get_controller_by_instance(7), fake_handle(1));
    EXPECT_EQ(get_controller_by_instance(9), fake_handle(2));
    {
        std::lock_guard lock(controller_mutex());
        open_controllers()[7].rumble_unsupported = true;
    }
    // Registering again replaces the handle of the existing entry.
    register_controller(7, fake_handle(3));
    EXPECT_EQ(get_controller_by_instance(7), fake_handle(3));

    unregister_controller(7);
    EXPECT_EQ(get_controller_by_instance(7), nullptr);
    unregister_controller(12345); // no entry: nothing happens
    EXPECT_EQ(get_controller_by_instance(9), fake_handle(2));

    // A controller plugged in again starts with rumble allowed.
    register_controller(7, fake_handle(1));
    std::lock_guard lock(controller_mutex());
    EXPECT_FALSE(open_controllers().at(7).rumble_unsupported);
}

TEST_F(VeskinputOpenControllers, PlayerCountFollowsMode) {
    EXPECT_FALSE(is_single_player_mode());
    EXPECT_EQ(get_num_players(), 4u);
    set_single_player_mode(true);
    register_controller(1, fake_handle(1));
    register_controller(2, fake_handle(2));
    EXPECT_TRUE(is_single_player_mode());
    EXPECT_EQ(get_num_players(), 1u);
    set_single_player_mode(false);
    EXPECT_EQ(get_num_players(), 4u);
}

TEST_F(VeskinputPlayerSlots, KindsAndBounds) {
    EXPECT_EQ(get_assigned_player_count(), 0u);
    auto& committed = detail::committed_list();
    committed.append({fake_handle(1), false, 10});
    committed.append({nullptr, true, 20});
    committed.append({nullptr, false, 30});

    EXPECT_EQ(get_assigned_player_count(), 3u);
    EXPECT_EQ(get_player_device_kind(0, false), 0);
    EXPECT_EQ(get_player_device_kind(1, false), 1);
    EXPECT_EQ(get_player_device_kind(2, false), 2);
    for (int n : {3, 127, 128, 1000, -1}) {
        EXPECT_EQ(get_player_device_kind(n, false), 2) << n;
        EXPECT_FALSE(is_player_assigned(n, false)) << n;
        EXPECT_EQ(get_player_device_entry(n, false).controller, nullptr) << n;
    }
    EXPECT_TRUE(is_player_assigned(2, false));
    EXPECT_EQ(get_player_device_entry(0, false).controller, fake_handle(1));
    EXPECT_EQ(get_player_device_entry(1, false).time, 20u);
    // The working list is separate.
    EXPECT_FALSE(is_player_assigned(0, true));
    EXPECT_EQ(get_player_device_kind(0, true), 2);
}

TEST_F(VeskinputPlayerSlots, ListIsFullAt128) {
    auto& working = detail::working_list();
    for (uint64_t i = 0; i < max_player_slots; ++i) {
        ASSERT_TRUE(working.append({nullptr, true, i}));
    }
    EXPECT_FALSE(working.append({fake_handle(1), false, 0}));
    EXPECT_EQ(working.count(), 128u);
    EXPECT_TRUE(is_player_assigned(127, true));
    EXPECT_EQ(get_player_device_kind(127, true), 1);
}

TEST_F(VeskinputPlayerSlots, CopyReplacesTheCommittedList) {
    auto& working = detail::working_list();
    auto& committed = detail::committed_list();
    committed.append({nullptr, true, 1});
    committed.append({nullptr, true, 2});
    working.append({fake_handle(4), false, 5});
    committed.copy_from(working);
    EXPECT_EQ(get_assigned_player_count(), 1u);
    EXPECT_EQ(get_player_device_entry(0, false).controller, fake_handle(4));
    // The old second entry is gone, not merely beyond the count.
    EXPECT_EQ(committed.read(1).slot.keyboard, false);
    EXPECT_EQ(get_player_device_kind(1, false), 2);
}

// A reader never sees an entry that mixes two writes.
TEST_F(VeskinputPlayerSlots, ReadsAreWholeDuringCommits) {
    auto& working_a = detail::working_list();
    detail::AssignmentList other;
    working_a.append({fake_handle(1), false, 1});
    other.append({nullptr, true, 2});
    auto& committed = detail::committed_list();
    committed.copy_from(working_a);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            const PlayerDeviceSlot s = get_player_device_entry(0, false);
            const bool a = s.controller == fake_handle(1) && !s.keyboard && s.time == 1;
            const bool b = s.controller == nullptr && s.keyboard && s.time == 2;
            if (!a && !b) {
                ++torn;
            }
        }
    });
    for (int i = 0; i < 20000; ++i) {
        committed.copy_from((i & 1) ? working_a : other);
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

// ---- Identity ---------------------------------------------------------------

SDL_JoystickGUID make_guid(uint16_t crc, uint16_t vendor, uint16_t product, uint16_t version) {
    SDL_JoystickGUID guid{};
    const uint16_t usb_bus = 0x03;
    const uint16_t words[8] = {usb_bus, crc, vendor, 0, product, 0, version, 0};
    for (int i = 0; i < 8; ++i) {
        guid.data[2 * i] = static_cast<uint8_t>(words[i]);
        guid.data[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    return guid;
}

TEST_F(VeskinputIdentity, FromSyntheticGuid) {
    const ControllerInfo info = controller_identity_from_guid("", make_guid(0xBEEF, 0x045E, 0x028E, 0x0114));
    EXPECT_EQ(info.vendor, 1118);
    EXPECT_EQ(info.product, 654);
    EXPECT_EQ(info.version, 276);
    EXPECT_EQ(info.crc16, 48879);
    EXPECT_EQ(controller_identity_string(info), "SERIAL__VID_1118_PID_654_VERSION_276_CRC16_48879");

    const uint8_t bytes[16] = {0x5E, 0x04, 0, 0, 0x8E, 0x02, 0, 0, 0x14, 0x01, 0, 0, 0xEF, 0xBE, 0, 0};
    EXPECT_EQ(info.key, XXH3_64bits(bytes, sizeof(bytes)));
    EXPECT_NE(info.key, 0u);

    const ControllerInfo nulled = controller_identity_from_guid(nullptr, make_guid(0xBEEF, 0x045E, 0x028E, 0x0114));
    EXPECT_EQ(nulled, info);
}

TEST_F(VeskinputIdentity, StringWithoutSerialAndZeros) {
    const ControllerInfo info = make_controller_identity("", 1356, 3302, 0, 0);
    EXPECT_EQ(controller_identity_string(info), "SERIAL__VID_1356_PID_3302_VERSION_0_CRC16_0");
}

TEST_F(VeskinputIdentity, SerialIsNotPartOfTheKey) {
    const ControllerInfo a = make_controller_identity("AAA", 1, 2, 3, 4);
    const ControllerInfo b = make_controller_identity("BBB", 1, 2, 3, 4);
    EXPECT_EQ(a.key, b.key);
    EXPECT_NE(controller_identity_string(a), controller_identity_string(b));
    EXPECT_EQ(controller_identity_string(a), "SERIAL_AAA_VID_1_PID_2_VERSION_3_CRC16_4");

    const int32_t first = get_controller_record_index(a, 4);
    EXPECT_EQ(get_controller_record_index(b, 6), first);
    EXPECT_EQ(get_controller_record_count(), 1);
    EXPECT_EQ(get_controller_record(first)->profile, 6);
    EXPECT_EQ(get_controller_record(first)->serial, "AAA"); // the first identity stays
    EXPECT_EQ(find_controller_record(b), first);
    EXPECT_EQ(find_controller_record(make_controller_identity("", 1, 2, 3, 5)), -1);
}

TEST_F(VeskinputIdentity, NullControllerHasNoProfile) {
    EXPECT_EQ(get_controller_identity(nullptr), ControllerInfo{});
    EXPECT_EQ(get_controller_profile_index(nullptr), -1);
}

class VeskinputVirtualPads : public test::InputTables {
protected:
    static void SetUpTestSuite() { started_ = test::SdlPads::start(); }
    static void TearDownTestSuite() {
        if (started_) {
            test::SdlPads::stop();
        }
    }
    void SetUp() override {
        if (!started_) {
            GTEST_SKIP() << "SDL game controllers unavailable: " << SDL_GetError();
        }
        test::InputTables::SetUp();
    }
    static inline bool started_ = false;
};

TEST_F(VeskinputVirtualPads, IdentityOfAConnectedController) {
    test::SdlPads pads;
    SDL_GameController* pad = pads.add("Test Pad", 0x054C, 0x0CE6);
    ASSERT_NE(pad, nullptr);
    const ControllerInfo info = get_controller_identity(pad);
    EXPECT_EQ(info.vendor, 0x054C);
    EXPECT_EQ(info.product, 0x0CE6);
    EXPECT_EQ(info.serial, "");
    EXPECT_EQ(info.key, controller_identity_key(info.vendor, info.product, info.version, info.crc16));
    // Connected without a record.
    EXPECT_EQ(get_controller_profile_index(pad), -1);
}

TEST_F(VeskinputVirtualPads, SameModelDifferentIdentityKeepsSeparateProfiles) {
    test::SdlPads pads;
    SDL_GameController* first = pads.add("Pad One", 0x2DC8, 0x6101);
    SDL_GameController* second = pads.add("Pad Two", 0x2DC8, 0x6101);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    const ControllerInfo a = get_controller_identity(first);
    const ControllerInfo b = get_controller_identity(second);
    ASSERT_EQ(a.vendor, b.vendor);
    ASSERT_EQ(a.product, b.product);
    ASSERT_NE(a.key, b.key) << "the names give different CRC16s";

    for (const ControllerInfo& info : {a, b}) {
        const int32_t p = add_profile(controller_identity_string(info), "Controller", InputDevice::Controller, false);
        reset_profile_to_default(p, InputDevice::Controller);
        get_controller_record_index(info, p);
    }
    const int32_t pa = get_controller_profile_index(first);
    const int32_t pb = get_controller_profile_index(second);
    ASSERT_GE(pa, 0);
    ASSERT_GE(pb, 0);
    EXPECT_NE(pa, pb);
    EXPECT_EQ(get_profile_key(pa), controller_identity_string(a));

    set_binding(pa, GameInput::A, 0, {InputType::ControllerButton, 3});
    EXPECT_EQ(get_binding(pa, GameInput::A, 0), InputField(InputType::ControllerButton, 3));
    EXPECT_EQ(get_binding(pb, GameInput::A, 0), InputField(InputType::ControllerButton, 0));
}

} // namespace
