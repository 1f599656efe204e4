#pragma once
// The unit AI's shared records: the controller bases, courses and their
// registry, the task root and its list, and the group records.

#include <cstdint>

#include "records/family_a.h"
#include "records/mission.h"
#include "records/mission_interface.h"
#include "records/objects.h"

// Every registry-created object: +0x0 a word, +0x4 its vtable.
struct RegistryObject {
    static constexpr uint32_t root_word = 0x00; // u32 0 after construction
    static constexpr uint32_t vtable = 0x04;    // u32
};


// The base of every AI controller.
struct UnitController {
    static constexpr uint32_t vtable = 0x04;   // u32
    static constexpr uint32_t owner = 0x08;    // u32 MissionScript that lists and updates it
    static constexpr uint32_t unit = 0x0C;     // u32 GameObj or 0
    static constexpr uint32_t finished = 0x10; // s32 non-zero: the owner destroys it after the pass
    static constexpr uint32_t size = 0x14;
    static constexpr uint32_t base_vtable = 0x80110BBC;
    static constexpr uint32_t reference_record = 0x80110BB0; // stream reference record of +0x8 and +0xC

    // Virtual slots.
    static constexpr uint32_t slot_destroy = 1; // a1 = flags
    static constexpr uint32_t slot_read = 2;    // a1 = stream
    static constexpr uint32_t slot_fixup = 4;
    static constexpr uint32_t slot_attach = 5; // a1 = owner, a2 = unit
    static constexpr uint32_t slot_update = 6;
};

// The controllers that run a unit through numbered states.
struct StateController {
    static constexpr uint32_t threat_switch = 0x14;   // s32
    static constexpr uint32_t state = 0x18;           // s32 current state, 0 before the first
    static constexpr uint32_t requested = 0x1C;       // s32 0 = none
    static constexpr uint32_t target = 0x20;          // ObjHandle of the current order
    static constexpr uint32_t word24 = 0x24;          // s32 cleared by every applied order
    static constexpr uint32_t handle2 = 0x28;         // ObjHandle cleared by every applied order
    static constexpr uint32_t value2c = 0x2C;         // f32
    static constexpr uint32_t unit = 0x30;            // GameObj
    static constexpr uint32_t task = 0x34;            // UnitTask of the current state
    static constexpr uint32_t path = 0x38;            // PathRec of the current order
    static constexpr uint32_t path_release = 0x3C;    // s32
    static constexpr uint32_t course_flag = 0x40;     // s32
    static constexpr uint32_t class_info = 0x44;      // ObjClassInfo
    static constexpr uint32_t check = 0x48;           // s32 unit-check flag of this frame
    static constexpr uint32_t check_before = 0x4C;    // s32 unit-check flag of the previous frame
    static constexpr uint32_t idle_time = 0x50;       // f32 game time the idle state was entered
    static constexpr uint32_t flag54 = 0x54;          // s32
    static constexpr uint32_t value58 = 0x58;         // f32
    static constexpr uint32_t value5c = 0x5C;         // f32
    static constexpr uint32_t size = 0x60;
    static constexpr uint32_t base_vtable = 0x801156E4;
    static constexpr uint32_t unit_reference = 0x80115560; // stream reference records
    static constexpr uint32_t task_reference = 0x80115564;
    static constexpr uint32_t path_reference = 0x8011556C;

    static constexpr int32_t first_state = 3;
    static constexpr int32_t state_count = 15; // states 3..17
    static constexpr int32_t idle = 3;

    static constexpr uint32_t slot_start = 7;
    static constexpr uint32_t slot_order = 8; // a1 = pending command; v0 non-zero takes it
    static constexpr uint32_t slot_apply = 9;
    static constexpr uint32_t slot_veto = 10;
    static constexpr uint32_t slot_enter(int32_t s) { return 11 + 3 * static_cast<uint32_t>(s - first_state); }
    static constexpr uint32_t slot_exit(int32_t s) { return slot_enter(s) + 1; }
    static constexpr uint32_t slot_state_update(int32_t s) { return slot_enter(s) + 2; }
};


// The controllers with a state machine of their own over UnitController: the
// unit set up where it stands (slot 26) and packed up before it moves (slot 27).
struct DeployableController {
    static constexpr uint32_t state = 0x14;       // s32 1..8, 0 before the first
    static constexpr uint32_t requested = 0x18;   // s32 a change whenever it differs from state
    static constexpr uint32_t unit = 0x1C;        // GameObj
    static constexpr uint32_t path_release = 0x20; // s32 flag of state 4
    static constexpr uint32_t path = 0x24;        // PathRec of the current order
    static constexpr uint32_t target = 0x28;      // ObjHandle of the current order
    static constexpr uint32_t word2c = 0x2C;      // s32 stored only
    static constexpr uint32_t task = 0x30;        // UnitTask of the current state, owned
    static constexpr uint32_t class_info = 0x34;  // ObjClassInfo to produce
    static constexpr uint32_t word38 = 0x38;      // s32 cleared after loading
    static constexpr uint32_t check = 0x3C;       // s32 unit-check flag of this frame
    static constexpr uint32_t check_before = 0x40; // s32 of the previous frame
    static constexpr uint32_t size = 0x44;
    static constexpr uint32_t base_vtable = 0x80113DA8;
    static constexpr uint32_t slot_start = 7;
    static constexpr uint32_t slot_idle_enter = 8;
    static constexpr uint32_t slot_idle_exit = 9;
    static constexpr uint32_t slot_idle_update = 10;
};

// The builder's controller: DeployableController's design with fields of its own.
struct BuilderController {
    static constexpr uint32_t state = 0x14;       // s32 0..8
    static constexpr uint32_t requested = 0x18;   // s32 next state
    static constexpr uint32_t unit = 0x1C;        // GameObj
    static constexpr uint32_t path_release = 0x20; // s32 flag of state 4
    static constexpr uint32_t path = 0x24;        // PathRec of the order
    static constexpr uint32_t target = 0x28;      // ObjHandle of the order
    static constexpr uint32_t task = 0x2C;        // UnitTask of the current state, owned
    static constexpr uint32_t class_info = 0x30;  // ObjClassInfo to place, 0 = none
    static constexpr uint32_t word34 = 0x34;      // cleared on construction and after reading
    static constexpr uint32_t point = 0x38;       // 3 x f32 placement point
    static constexpr uint32_t check = 0x44;       // s32 unit-check flag of this frame
    static constexpr uint32_t check_before = 0x48; // s32 of the previous frame
    static constexpr uint32_t size = 0x4C;
    static constexpr uint32_t base_vtable = 0x80111390;
    static constexpr uint32_t slot_idle_enter = 7;
    static constexpr uint32_t slot_idle_exit = 8;
    static constexpr uint32_t slot_idle_update = 9;
};

// The registry of every course (a RingList in place).
struct PathList {
    static constexpr uint32_t sentinel = mission::path_registry + RingList::sentinel; // u32
    static constexpr uint32_t count = mission::path_registry + RingList::count;       // u32
    static constexpr uint32_t read_tag = 0x80110830;   // section marker of the courses
    static constexpr uint32_t course_tag = 0x80110820; // section marker of one course
    static constexpr uint32_t z_shift = 0x8011082C;    // f32 taken off every read z
};

// The first 12 bytes of every unit task.
struct TaskRoot {
    static constexpr uint32_t vtable = 0x04; // u32
    static constexpr uint32_t owner = 0x08;  // GameObj
    static constexpr uint32_t base_vtable = 0x80116E6C;
    static constexpr uint32_t slot_destroy = 1; // a1 = flags
    static constexpr uint32_t slot_after_load = 3;
};

// The list of every task (a RingList on the heap, built by the first task).
struct TaskList {
    static constexpr uint32_t header = 0x801BE5B0; // u32 RingList or 0
    static constexpr uint32_t section_tag = 0x80116E60;
};

// The units sent against one object (20 bytes).
struct GroupRec {
    static constexpr uint32_t bearing = 0x00; // f32 object to first member
    static constexpr uint32_t object = 0x04;  // ObjHandle
    static constexpr uint32_t members = 0x08; // RingList of GroupMember nodes
    static constexpr uint32_t sentinel = members + RingList::sentinel;
    static constexpr uint32_t count = members + RingList::count;
    static constexpr uint32_t size = 20;
};

// A member node (16 bytes): the link, then the member entry {unit, task}.
struct GroupMember {
    static constexpr uint32_t next = 0x0; // u32
    static constexpr uint32_t prev = 0x4; // u32
    static constexpr uint32_t unit = 0x8; // GameObj
    static constexpr uint32_t task = 0xC; // UnitTask
    static constexpr uint32_t size = 16;
};

// Every group record (a RingList in place).
struct GroupList {
    static constexpr uint32_t at = 0x801BE5C0;
    static constexpr uint32_t sentinel = at + RingList::sentinel;
    static constexpr uint32_t count = at + RingList::count;
};

// The blocked-cell map (one byte per terrain cell, rows along z) and the AI area.
struct BlockedCells {
    static constexpr uint32_t map = 0x801BE200;        // u32 byte map or 0
    static constexpr uint32_t cell_count = 0x801BE208; // s32 width x height
    static constexpr uint32_t origin_x = 0x802D5554;   // s32 absolute column of the first column
    static constexpr uint32_t width = 0x802D5558;      // s32
    static constexpr uint32_t cursor_x = 0x802D555C;   // s32 scan cursor, absolute
    static constexpr uint32_t origin_z = 0x802D5560;   // s32
    static constexpr uint32_t height = 0x802D5564;     // s32
    static constexpr uint32_t cursor_z = 0x802D5568;   // s32
    static constexpr uint32_t area_min_x = 0x801BE20C; // f32 the AI area
    static constexpr uint32_t area_max_x = 0x801BE210;
    static constexpr uint32_t area_min_z = 0x801BE214;
    static constexpr uint32_t area_max_z = 0x801BE218;
    static constexpr uint32_t service = 0x801BE1A4;    // UpdateItem of the map
    static constexpr uint32_t service_vtable = 0x80110ACC;
    static constexpr uint32_t footprint_scales = 0x80110A7C;  // 4 pairs of f32: low x, high x, low z, high z
    static constexpr uint32_t rectangle_scales = 0x80110A9C;  // the same for rectangles
    static constexpr uint32_t world_to_cells = 0x80110ABC;    // f32
    static constexpr uint32_t area_margin = 0x80110AC0;       // f32
    static constexpr uint32_t area_min_start = 0x80110AC4;    // f32
    static constexpr uint32_t area_max_start = 0x80110AC8;    // f32
    static constexpr uint32_t point_to_cells = 0x80110B5C;    // f32
    static constexpr uint32_t area_path_id = 666;
    static constexpr uint8_t free = 0, steep = 1, covered = 2;
};


// The spatial grids and the list of active objects.
namespace ai_world {
} // namespace ai_world

// The area-mark records (28 bytes) and their list (a RingList in place).
struct AreaMarkRec {
    static constexpr uint32_t course = 0x00;   // u32 PathRec giving the box
    static constexpr uint32_t slot = 0x04;     // s32 0..3
    static constexpr uint32_t grid_set = 0x08; // u32 non-zero: first and third grids, 0: second
    static constexpr uint32_t shape = 0x0C;    // u32 non-zero: the box, 0: outside it
    static constexpr uint32_t value = 0x10;    // s32
    static constexpr uint32_t value3 = 0x14;   // s32 for the third grid
    static constexpr uint32_t word18 = 0x18;   // u32
    static constexpr uint32_t size = 28;
};
struct AreaMarkList {
    static constexpr uint32_t sentinel = mission::group_records + RingList::sentinel;
    static constexpr uint32_t count = mission::group_records + RingList::count;
};

// UnitTask (0xF4 bytes): the work a controller hands to its unit. Subclasses
// that keep more extend the record from +0xF4.
struct UnitTask {
    static constexpr uint32_t vtable = 0x04;         // u32
    static constexpr uint32_t owner = 0x08;          // GameObj (the unit again)
    static constexpr uint32_t status = 0x0C;         // s32 13 = finished
    static constexpr uint32_t request = 0x10;        // s32 -1 = none
    static constexpr uint32_t unit = 0x14;           // GameObj
    static constexpr uint32_t target = 0x18;         // ObjHandle, 0 = none
    static constexpr uint32_t target_obj = 0x1C;     // GameObj resolved this frame, 0 = gone
    static constexpr uint32_t flag20 = 0x20;         // u32 the subclass's
    static constexpr uint32_t status2 = 0x24;        // s32 the subclass's, 13 after construction
    static constexpr uint32_t handle2 = 0x28;        // ObjHandle the subclass's
    static constexpr uint32_t goal = 0x2C;           // 3 x f32
    static constexpr uint32_t route = 0x38;          // PathRec or 0, owned
    static constexpr uint32_t point = 0x3C;          // s32 current route point
    static constexpr uint32_t point_mark = 0x40;     // s32 one past the point after each follow
    static constexpr uint32_t velocity = 0x44;       // 3 x f32 desired velocity (world)
    static constexpr uint32_t facing = 0x50;         // 3 x f32 desired direction (world)
    static constexpr uint32_t forward_gain = 0x5C;   // f32
    static constexpr uint32_t turn_gain = 0x60;      // f32
    static constexpr uint32_t lateral_gain = 0x64;   // f32
    static constexpr uint32_t handle3 = 0x68;        // ObjHandle the subclass's
    static constexpr uint32_t nearest = 0x6C;        // GameObj nearest other object
    static constexpr uint32_t ignore = 0x70;         // GameObj local avoidance leaves out
    static constexpr uint32_t deadline = 0x74;       // f32 game time
    static constexpr uint32_t snapshot = 0x78;       // 3 x f32 unit position for the stuck check
    static constexpr uint32_t evasion = 0x84;        // s32 0..6
    static constexpr uint32_t range2 = 0x88;         // f32 weapon range squared
    static constexpr uint32_t speed_factor = 0x8C;   // f32
    static constexpr uint32_t range_per_speed = 0x90; // f32
    static constexpr uint32_t speed_per_range = 0x94; // f32
    static constexpr uint32_t pitch = 0x98;          // f32 pitch accumulator
    static constexpr uint32_t weapon = 0x9C;         // u32 chosen WeaponInstance or 0
    static constexpr uint32_t signature = 0xA0;      // u32 weapon signature of the figures
    static constexpr uint32_t wordA4 = 0xA4;         // u32 the subclass's, not saved
    static constexpr uint32_t aim_point = 0xA8;      // 3 x f32 target in the weapon's frame
    static constexpr uint32_t aim_dist2 = 0xB4;      // f32
    static constexpr uint32_t aim_dir = 0xB8;        // 3 x f32 unit direction: x, y errors, z ahead
    static constexpr uint32_t standoff = 0xC4;       // f32
    static constexpr uint32_t tolerance_h = 0xC8;    // f32
    static constexpr uint32_t tolerance_v = 0xCC;    // f32
    static constexpr uint32_t reach = 0xD0;          // f32 route point reach radius
    static constexpr uint32_t valueD4 = 0xD4;        // f32 the subclass's
    static constexpr uint32_t group = 0xD8;          // GroupRec or 0
    static constexpr uint32_t valueDC = 0xDC;        // f32 the subclass's
    static constexpr uint32_t offset_x = 0xE0;       // f32 formation offset along the target's X
    static constexpr uint32_t offset_z = 0xE4;       // f32 along its Z
    static constexpr uint32_t settled = 0xE8;        // f32 game time last settled
    static constexpr uint32_t membership = 0xEC;     // u32 membership record or 0
    static constexpr uint32_t valueF0 = 0xF0;        // f32 the subclass's
    static constexpr uint32_t size = 0xF4;
    static constexpr uint32_t base_vtable = 0x80117B4C;
    static constexpr int32_t finished = 13;
    static constexpr int32_t none = -1;

    // Virtual slots (entry +8k).
    static constexpr uint32_t slot_destroy = 1;    // a1 = flags
    static constexpr uint32_t slot_after_load = 5; // +0x28
    static constexpr uint32_t slot_done = 6;       // +0x30
    static constexpr uint32_t slot_update = 7;     // +0x38
    static constexpr uint32_t slot_enter = 8;      // +0x40
    static constexpr uint32_t slot_leave = 9;      // +0x48
    static constexpr uint32_t slot_step = 10;      // +0x50
    static constexpr uint32_t slot_route = 11;     // +0x58

    // Stream type records of the saved references.
    static constexpr uint32_t unit_reference = 0x80117878;
    static constexpr uint32_t route_reference = 0x8011787C;
    static constexpr uint32_t group_reference = 0x80117884;
    static constexpr uint32_t membership_reference = 0x80117894;
};

// The AI tuning block the level settings fill.
namespace ai_tuning {
constexpr uint32_t route_last_factor = 0x801FB5B0; // f32
constexpr uint32_t route_speed = 0x801FB5B8;       // f32
constexpr uint32_t avoid_radius = 0x801FB5BC;      // f32
constexpr uint32_t reach = 0x801FB5C8;             // f32 route point reach radius
constexpr uint32_t stuck_allowance = 0x801FB5CC;   // f32
} // namespace ai_tuning

// ScrapCollector (0x68 bytes): the controller of a unit's collecting cycle.
struct ScrapCollector {
    static constexpr uint32_t vtable = 0x04;      // u32
    static constexpr uint32_t deadline = 0x14;    // f32 progress deadline; the unstick sub-state's in state 7
    static constexpr uint32_t snapshot = 0x18;    // 3 x f32 unit position at the progress snapshot
    static constexpr uint32_t substate = 0x24;    // s32 unstick sub-state 0..6
    static constexpr uint32_t unit = 0x28;        // GameObj
    static constexpr uint32_t task = 0x2C;        // UnitTask or 0
    static constexpr uint32_t scrap_pos = 0x30;   // 3 x f32 of the scrap chosen last
    static constexpr uint32_t scrap = 0x3C;       // ObjHandle
    static constexpr uint32_t dropoff = 0x40;     // ObjHandle
    static constexpr uint32_t state = 0x44;       // s32 0..7
    static constexpr uint32_t request = 0x48;     // s32 8 = none
    static constexpr uint32_t repair_pos = 0x4C;  // 3 x f32 of the repair facility chosen last
    static constexpr uint32_t wait_until = 0x58;  // f32 game time
    static constexpr uint32_t size = 0x68;
    static constexpr uint32_t class_vtable = 0x80117684;
    static constexpr int32_t no_request = 8;
    enum : int32_t { start = 0, search = 1, collect = 2, deliver = 3, repair = 4, wait = 5, idle = 6, unstick = 7 };
    static constexpr uint32_t slot_link_hook = 8; // +0x40, called by the post-load link

    // The unit's cargo words and the global lists the cycle reads.
    static constexpr uint32_t capacity = 0x220;        // u16 of the unit
    static constexpr uint32_t cargo = 0x222;           // u16 of the unit
    static constexpr uint32_t scrap_found = 0x802D5670;   // s32[4] by team
    static constexpr uint32_t dropoff_found = 0x802D5680; // s32[4] by team
};

// The follow-object task the collector's tasks derive from (0x128 bytes).
struct FollowTask {
    static constexpr uint32_t forced_deadline = 0xF0; // f32 the pickup task's
    static constexpr uint32_t radius2 = 0x118;        // f32
    static constexpr uint32_t inside = 0x11C;         // s32 1 once within the radius
    static constexpr uint32_t inside_since = 0x120;   // f32 game time
    static constexpr uint32_t size = 0x128;
    static constexpr uint32_t slot_at_target = 13;    // +0x68
};

// The collector's update item (an UpdateItem): the team flags' reset.
struct ScrapCollectorItem {
    static constexpr uint32_t at = 0x801BE7B0;
    static constexpr uint32_t vtable = 0x80117750;
};

// MoveTask (0x118 bytes): a unit task along a course of (x, z) points.
struct MoveTask {
    static constexpr uint32_t course = 0xF4;      // PathRec or 0
    static constexpr uint32_t index = 0xF8;       // s32 course point headed for
    static constexpr uint32_t own_course = 0xFC;  // u32 1 = the task chose the course
    static constexpr uint32_t near_pair = 0x100;  // u32 radius-pair selector
    static constexpr uint32_t object = 0x104;     // GameObj given to the go-to-object constructor
    static constexpr uint32_t widen = 0x108;      // u32 non-zero: the far radius is widened
    static constexpr uint32_t destination = 0x10C; // 3 x f32
    static constexpr uint32_t size = 0x118;
    static constexpr uint32_t class_vtable = 0x80117338;
    static constexpr uint32_t course_reference = 0x80117198;
    static constexpr uint32_t slot_check = 12;    // +0x60 pre-update check
    enum : int32_t { start = 1, travel = 2, stuck = 3 };
};

// FollowObjectTask / ApproachObjectTask (0x128 bytes) over MoveTask; the
// reach fields are FollowTask's.
struct FollowObjectTask {
    static constexpr uint32_t distance2 = 0x124; // f32 last measured
    static constexpr uint32_t follow_vtable = 0x801172C8;
    static constexpr uint32_t approach_vtable = 0x801171E0;
};

// RoamTask (0x11C bytes) over MoveTask: destination after destination.
struct RoamTask {
    static constexpr uint32_t seen_route = 0x118; // PathRec leg route seen by the last check
    static constexpr uint32_t size = 0x11C;
    static constexpr uint32_t class_vtable = 0x80117250;
    static constexpr uint32_t seen_reference = 0x801171C4;
    static constexpr uint32_t slot_next = 13;   // a1 = vec3 to fill; 1 = given
    static constexpr uint32_t slot_accept = 14; // 1 = the route just planned is taken
    static constexpr int32_t choose = 6;
};

// LoiterTask (0xF4 bytes, a UnitTask): circles about a target object.
struct LoiterTask {
    static constexpr uint32_t give_up = 0xF0; // f32 game time the loiter point is dropped
    static constexpr uint32_t size = 0xF4;
    static constexpr uint32_t class_vtable = 0x80117020;
    static constexpr uint32_t descriptor = 0x801BE640;
    enum : int32_t { start = 1, approach = 2, unstick = 3, loiter = 6 };
};

// SeekCandidateTask (0x120 bytes) over MoveTask: to a free object of the candidate list.
struct SeekCandidateTask {
    static constexpr uint32_t warned = 0x118; // u32 1 while the warning holds
    static constexpr uint32_t chosen = 0x11C; // ObjHandle the task was built for, 0 = nearest
    static constexpr uint32_t size = 0x120;
    static constexpr uint32_t class_vtable = 0x8011711C;
    static constexpr uint32_t candidates_begin = 0x801F7064; // u32 GameObj* array
    static constexpr uint32_t candidates_end = 0x801F7068;
    static constexpr uint32_t busy = 0x1B4; // u32 of a candidate: another unit has it
    enum : uint32_t { voice_found = 0xF, voice_none = 0xE, voice_crowded = 0x1A };
};

// HuntTask (0x134 bytes) over MoveTask: toward one of the nearest visible enemies.
struct HuntTask {
    static constexpr uint32_t from = 0x118;  // GameObj new courses start at
    static constexpr uint32_t times = 0x11C; // 5 x f32 game times of the last choices, oldest first
    static constexpr uint32_t count = 0x130; // s32 0..5
    static constexpr uint32_t size = 0x134;
    static constexpr uint32_t class_vtable = 0x801173C8;
    static constexpr uint32_t from_reference = 0x801173B0;
};

// ScatterTask (0x124 bytes) over MoveTask: away in one of eight directions.
struct ScatterTask {
    static constexpr uint32_t param = 0x118;     // s32 handed to the placement query
    static constexpr uint32_t reference = 0x11C; // GameObj the new courses start at
    static constexpr uint32_t direction = 0x120; // s32 0..7
    static constexpr uint32_t size = 0x124;
    static constexpr uint32_t class_vtable = 0x8011744C;
    static constexpr uint32_t reference_record = 0x80117440;
    static constexpr uint32_t table_a = 0x801BE760; // 8 x f32
    static constexpr uint32_t table_b = 0x801BE780; // 8 x f32
};

// EscortRec (16 bytes): the escorts of one object; members {next, prev, unit, changed}.
struct EscortRec {
    static constexpr uint32_t object = 0x0;   // ObjHandle
    static constexpr uint32_t sentinel = 0x8; // u32 member node
    static constexpr uint32_t count = 0xC;    // u32
    static constexpr uint32_t size = 16;
    static constexpr uint32_t member_unit = 0x8, member_changed = 0xC, member_size = 16;
};
// Every EscortRec (a RingList in place).
struct EscortList {
    static constexpr uint32_t at = 0x801BE650;
    static constexpr uint32_t sentinel = at + RingList::sentinel;
    static constexpr uint32_t count = at + RingList::count;
};

// EscortTask (0xF4 bytes, a UnitTask): holds a slot beside the escorted object.
struct EscortTask {
    static constexpr uint32_t side = UnitTask::offset_x;      // f32 in the object's frame
    static constexpr uint32_t forward = UnitTask::offset_z;   // f32
    static constexpr uint32_t record = UnitTask::membership;  // EscortRec or 0
    static constexpr uint32_t size = 0xF4;
    static constexpr uint32_t class_vtable = 0x80117090;
    static constexpr uint32_t descriptor = 0x801BE6C0;
    static constexpr uint32_t slot_table = 0x801BE6B0; // 4 x u32 arrays of {side, forward}, by escort count
    enum : int32_t { start = 1, travel = 2, unstick = 3, hold = 4 };
};

// DirectAttackTask (0xF4 bytes) and GatedAttackTask (0x100 bytes), UnitTasks
// against one target without a group.
struct AttackTask {
    static constexpr uint32_t aimed = UnitTask::wordA4; // s32 the aim check of this frame
    static constexpr uint32_t direct_size = 0xF4, gated_size = 0x100;
    static constexpr uint32_t direct_vtable = 0x80115F5C, gated_vtable = 0x8011598C;
    static constexpr uint32_t direct_descriptor = 0x801BE578, gated_descriptor = 0x801BE59C;
    // GatedAttackTask only.
    static constexpr uint32_t permitted = 0xF4;     // s32
    static constexpr uint32_t attack_since = 0xF8;  // f32 game time status 5 was entered
    static constexpr uint32_t permit_after = 0xFC;  // f32 game time, 0 once the permission is back
    static constexpr uint32_t direct_limits = 0x80116E4C; // f32 aim limits of the constructor
    enum : int32_t { start = 1, approach = 2, unstick = 3, attack = 5 };
};

// FormationAttackTask (0x100 bytes, a UnitTask): a target's group attacks together.
struct FormationAttackTask {
    static constexpr uint32_t objective = UnitTask::handle2; // ObjHandle the attack target (+0x18 may be a leader)
    static constexpr uint32_t aimed = UnitTask::wordA4;      // s32 the aim check of this frame
    static constexpr uint32_t entered = UnitTask::valueD4;   // f32 game time status 8 or 10 was entered
    static constexpr uint32_t strike2 = 0xF4;                // f32 squared radius of an attack at once
    static constexpr uint32_t arrive2 = 0xF8;                // f32 squared radius a leader arrives within
    static constexpr uint32_t pursued = 0xFC;                // ObjHandle of status 9
    static constexpr uint32_t size = 0x100;
    static constexpr uint32_t class_vtable = 0x80116F30;
    static constexpr uint32_t descriptor = 0x801BE630;
    static constexpr uint32_t places = 0x801BE61C; // +4n: the array of n {across, along} pairs
    enum : int32_t {
        choose = 1, approach = 2, unstick = 3, keep = 4, hold = 5, wait = 6, attack = 7, run = 8, pursue = 9,
        close_in = 10, lead = 11, catch_up = 12
    };
};

// ThreatResponseController (0x80 bytes, a StateController): breaks off to fight a threat.
struct ThreatResponseController {
    static constexpr uint32_t saved_state = 0x24;   // s32 the state the engagement interrupted, 0 = none
    static constexpr uint32_t saved_target = 0x28;  // ObjHandle of that state
    static constexpr uint32_t search_after = 0x2C;  // f32 game time of the next target search
    static constexpr uint32_t player_ally = 0x60;   // s32 1 = the player's team is allied
    static constexpr uint32_t order_object = 0x64;  // GameObj target of a (saved) state 7 or 8, this frame
    static constexpr uint32_t threat = 0x68;        // GameObj this frame
    static constexpr uint32_t engage2 = 0x6C;       // f32 squared engage radius
    static constexpr uint32_t guard2 = 0x70;        // f32 squared radius round a state-8 target
    static constexpr uint32_t stray2 = 0x74;        // f32 squared distance from a state-7 target
    static constexpr uint32_t hit_window = 0x78;    // f32 game time
    static constexpr uint32_t player_engaged = 0x7C; // s32
    static constexpr uint32_t size = 0x80;
    static constexpr uint32_t class_vtable = 0x801132CC;
    static constexpr int32_t engage = 15;
    static constexpr uint32_t slot_search = 56; // a1 = f32* squared radius
    static constexpr uint32_t slot_test = 57;   // a1 = state
};
