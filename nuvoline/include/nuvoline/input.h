#pragma once
// Controllers and rumble as the game sees them, fed by the port's input
// callbacks.

#include <cstdint>

namespace nuvoline {

struct InputCallbacks {
    void (*refresh_inputs)() = nullptr;
    // Buttons in the console's bit layout, the stick as floats of magnitude up
    // to 1. False: no controller.
    bool (*read_pad)(uint32_t controller, uint16_t* buttons, float* x, float* y) = nullptr;
    void (*drive_rumble)(uint32_t controller, bool on) = nullptr;
    // Low word: controller kind (0 none, 1 standard); high word: accessory
    // kind (0 none, 1 answers as a Rumble Pak).
    uint64_t (*pad_device_info)(uint32_t controller) = nullptr;
};

// One controller's reading before it reaches console memory.
struct PadReading {
    uint16_t buttons = 0;
    int8_t stick_x = 0;
    int8_t stick_y = 0;
    uint8_t error = 0;
};

constexpr uint32_t max_controllers = 4;
constexpr uint16_t cont_type_normal = 5;
constexpr uint8_t cont_no_response = 8;

// Motor (rumble) status codes.
constexpr int32_t motor_ok = 0;
constexpr int32_t motor_no_pack = 1;
constexpr int32_t motor_no_controller = 4;
constexpr int32_t motor_not_initialised = 5;
constexpr int32_t motor_wrong_pack = 11;

void install_input_callbacks(const InputCallbacks& callbacks);

// status_array and Pfs are console addresses (OSContStatus[4], OSPfs).
int32_t cont_init(uint8_t* rdram, uint32_t queue, uint8_t& bit_pattern, uint32_t status_array);
int32_t cont_start_query(uint8_t* rdram, uint32_t queue);
void cont_get_query(uint8_t* rdram, uint32_t status_array);
int32_t cont_start_read_data(uint8_t* rdram, uint32_t queue);
void cont_read(PadReading (&readings)[max_controllers]);
// The read and its copy into OSContPad[4] at pads: a controller without a
// good reading keeps its six bytes.
void cont_get_read_data(uint8_t* rdram, uint32_t pads);
uint32_t controller_count();

int32_t motor_init(uint8_t* rdram, uint32_t queue, uint32_t pfs, uint32_t channel);
int32_t motor_access(uint8_t* rdram, uint32_t pfs, uint32_t on);

// The console's octagonal stick range, computed in single precision.
void shape_stick(float x, float y, int8_t& out_x, int8_t& out_y);

// Called by the "Gfx Thread" right after the SP message of each graphics task.
void after_gfx_task_hook();

} // namespace nuvoline
