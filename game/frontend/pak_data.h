#pragma once
// The front end's view of controller 1's Controller Pak: handle, directory
// tables, the pak kind word and the flags the pak screens share.
#include <cstdint>

namespace pak {

constexpr uint32_t kind = 0x80222D48;         // s32 0 none, 1 Controller Pak, 2 Rumble Pak, 3 other
constexpr uint32_t cancel = 0x8006A1E4;       // u8 go on without the pak
constexpr uint32_t polling = 0x8012DBE4;      // s32 1 polling on
constexpr uint32_t new_pack = 0x8012DBE8;     // s32
constexpr uint32_t cursor = 0x8012DBEC;       // s32 manager cursor 0-15
constexpr uint32_t handle = 0x800B9340;       // OSPfs of channel 0
constexpr uint32_t si_queue = 0x8007AF38;     // OSMesgQueue
constexpr uint32_t cont_status = 0x8007A5C8;  // OSContStatus: u16 type, u8 status, u8 error
constexpr uint32_t rumble_flag = 0x8007A624;  // u8 per controller
constexpr uint32_t label = 0x80222D50;        // char[36]
constexpr uint32_t label_length = 0x80222D74; // s32
constexpr uint32_t max_files = 0x80222D78;    // s32
constexpr uint32_t files_used = 0x80222D7C;   // s32
constexpr uint32_t entries = 0x80222D80;      // 16 x PakNoteEntry
constexpr uint32_t entry_size = 36;
constexpr uint32_t free_bytes = 0x80222FC0;   // s32
constexpr uint32_t ext_text = 0x80222BE8;     // 16 x char[5]
constexpr uint32_t name_text = 0x80222C38;    // 16 x char[17]
constexpr uint32_t raw_ext = 0x80222FC8;      // 16 x char[5]
constexpr uint32_t raw_name = 0x80223018;     // 16 x char[17]
constexpr uint32_t read_buffer = 0x80223128;  // 256 bytes
constexpr uint32_t save_name = 0x8012DBC0;    // char[15] module data
constexpr uint32_t game_ext = 0x8012DBD0;     // 4 bytes, pak characters
constexpr uint32_t game_name = 0x8012DBD4;    // 16 bytes, pak characters
constexpr uint32_t save_magic = 0x80110A44;   // 4 bytes
constexpr uint32_t file_number = 0x800B93E4;  // s32
constexpr uint32_t save_record = 0x800B90E8;  // 256 bytes
constexpr uint32_t box_buttons = 0x80222BE0;  // s32 buttons that closed the last box

// PakNoteEntry: OSPfsState then the file-state result.
constexpr uint32_t entry(uint32_t i) { return entries + entry_size * i; }
constexpr uint32_t st_file_size = 0x00;    // u32
constexpr uint32_t st_game_code = 0x04;    // u32
constexpr uint32_t st_company = 0x08;      // u16
constexpr uint32_t st_ext = 0x0A;          // 4 bytes
constexpr uint32_t st_name = 0x0E;         // 16 bytes
constexpr uint32_t st_result = 0x20;       // s32

constexpr uint32_t btn_a = 0x8000, btn_b = 0x4000, btn_start = 0x1000;
constexpr uint32_t d_up = 0x0800, d_down = 0x0400;

} // namespace pak

#include "vesk/cpu_context.h"

namespace pak {

// The polling switches' sequences, for the routines that carry them inline.
void polling_pause(uint8_t* rdram, CpuContext* ctx);
void polling_resume(uint8_t* rdram, CpuContext* ctx);

// Begin a display frame and take the current frame record's list position;
// store the position back and end the frame.
uint32_t begin_list(uint8_t* rdram, CpuContext* ctx);
void end_list(uint8_t* rdram, CpuContext* ctx, uint32_t p);

// The three lines of a three-way choice, 12 apart from y0 and the current one
// highlighted; then the pad's up and down step the choice (wrapping). The
// stepped choice.
uint32_t three_choice_lines(uint8_t* rdram, CpuContext* ctx, const uint32_t ids[3], uint32_t cur, int32_t y0);

} // namespace pak
