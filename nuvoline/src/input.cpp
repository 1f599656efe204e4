#include "nuvoline/input.h"

#include <algorithm>
#include <cmath>

#include "nuvoline/events.h"
#include "vesk/memory.h"

namespace nuvoline {

namespace {
InputCallbacks g_input;
uint32_t g_controller_count = 0;

// Fills OSContStatus i; true when a controller answered.
bool fill_status(uint8_t* rdram, uint32_t status_array, uint32_t i) {
    uint32_t rec = status_array + 4 * i;
    if (!g_input.pad_device_info) {
        vesk::st_u8(rdram, rec + 3, cont_no_response);
        return false;
    }
    uint64_t info = g_input.pad_device_info(i);
    uint32_t kind = static_cast<uint32_t>(info);
    uint32_t accessory = static_cast<uint32_t>(info >> 32);
    if (kind == 0) {
        vesk::st_u8(rdram, rec + 3, cont_no_response);
        return false;
    }
    vesk::st_u16(rdram, rec, kind == 1 ? cont_type_normal : 0);
    vesk::st_u8(rdram, rec + 2, accessory != 0 ? 1 : 0);
    vesk::st_u8(rdram, rec + 3, 0);
    return true;
}
} // namespace

void install_input_callbacks(const InputCallbacks& callbacks) { g_input = callbacks; }

uint32_t controller_count() { return g_controller_count; }

int32_t cont_init(uint8_t* rdram, uint32_t, uint8_t& bit_pattern, uint32_t status_array) {
    g_controller_count = max_controllers;
    bit_pattern = 0;
    for (uint32_t i = 0; i < max_controllers; ++i) {
        if (fill_status(rdram, status_array, i)) bit_pattern |= static_cast<uint8_t>(1u << i);
    }
    return 0;
}

int32_t cont_start_query(uint8_t*, uint32_t) {
    send_si_message();
    return 0;
}

void cont_get_query(uint8_t* rdram, uint32_t status_array) {
    for (uint32_t i = 0; i < g_controller_count; ++i) fill_status(rdram, status_array, i);
}

int32_t cont_start_read_data(uint8_t*, uint32_t) {
    if (g_input.refresh_inputs) g_input.refresh_inputs();
    send_si_message();
    return 0;
}

void shape_stick(float x, float y, int8_t& out_x, int8_t& out_y) {
    // Single precision throughout, with exactly these constants: on an axis
    // the radius is exactly 82.0f, which double precision would miss.
    float m = std::min(1.0f, std::sqrt(x * x + y * y));
    float angle = std::atan2(y, x);
    float t = std::fmod(angle + 6.2831855f, 1.5707964f);
    float u = t > 0.7853982f ? 1.5707964f - t : t;
    float s = std::sin((3.1415927f - u) + -1.3941457f);
    float r = (80.7239f / s) * m;
    out_x = static_cast<int8_t>(static_cast<int32_t>(std::cos(angle) * r));
    out_y = static_cast<int8_t>(static_cast<int32_t>(std::sin(angle) * r));
}

void cont_read(PadReading (&readings)[max_controllers]) {
    for (uint32_t i = 0; i < g_controller_count && i < max_controllers; ++i) {
        uint16_t buttons = 0;
        float x = 0, y = 0;
        if (!g_input.read_pad || !g_input.read_pad(i, &buttons, &x, &y)) {
            readings[i].error = cont_no_response;
            continue;
        }
        readings[i].buttons = buttons;
        shape_stick(x, y, readings[i].stick_x, readings[i].stick_y);
        readings[i].error = 0;
    }
}

void cont_get_read_data(uint8_t* rdram, uint32_t pads) {
    PadReading readings[max_controllers];
    for (PadReading& r : readings) r.error = cont_no_response;
    cont_read(readings);
    for (uint32_t i = 0; i < max_controllers; ++i) {
        if (readings[i].error != 0) continue;
        uint32_t rec = pads + 6 * i;
        vesk::st_u16(rdram, rec, readings[i].buttons);
        vesk::st_u8(rdram, rec + 2, static_cast<uint8_t>(readings[i].stick_x));
        vesk::st_u8(rdram, rec + 3, static_cast<uint8_t>(readings[i].stick_y));
        vesk::st_u8(rdram, rec + 4, 0);
    }
}

int32_t motor_init(uint8_t* rdram, uint32_t queue, uint32_t pfs, uint32_t channel) {
    vesk::st_u32(rdram, pfs + 4, queue);
    vesk::st_u32(rdram, pfs + 8, channel);
    vesk::st_u8(rdram, pfs + 0x65, 0xFF);
    vesk::st_u32(rdram, pfs + 0, 0);
    if (!g_input.pad_device_info) return motor_no_controller;
    uint64_t info = g_input.pad_device_info(channel);
    if (static_cast<uint32_t>(info) != 1) return motor_no_controller;
    uint32_t accessory = static_cast<uint32_t>(info >> 32);
    if (accessory == 0) return motor_no_pack;
    if (accessory != 1) return motor_wrong_pack;
    vesk::st_u32(rdram, pfs + 0, 8);
    return motor_ok;
}

int32_t motor_access(uint8_t* rdram, uint32_t pfs, uint32_t on) {
    if ((vesk::ld_u32(rdram, pfs) & 0x8) == 0) return motor_not_initialised;
    if (g_input.drive_rumble) g_input.drive_rumble(vesk::ld_u32(rdram, pfs + 8), on != 0);
    return motor_ok;
}

void after_gfx_task_hook() {}

} // namespace nuvoline
