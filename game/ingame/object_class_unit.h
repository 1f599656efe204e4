#pragma once
// The class-unit table: a world-object class is one row (its vtable, static
// prototype, parent record type, prototype values, added fields and the
// object it builds), and each of its seven functions runs the row through one
// of the role helpers below. Files of further class units define their rows
// with these and keep each function at its own address.

#include <climits>
#include <cstdint>
#include <span>

#include "vesk/game_code.h"

namespace class_units {

constexpr int32_t inherit = INT32_MIN;

// u16_ref: a u16 id read into a stack word (default 0) and, when nonzero, the
// record `lookup` gives for it, else the prototype's word; f32_squared: the float
// replaced by its square; copy16: the prototype's u16, no parameter; s32_low16:
// an s32 read (default the prototype's u16) stored as its low 16 bits.
enum class Read : uint8_t { u16, s32, f32, f32_squared, u16_ref, copy16, s32_low16 };

// A field the record type adds: read from parameter tag with the prototype's value as default.
struct Field {
    uint32_t off;
    Read type;
    uint32_t tag;
    TranslatedFunction lookup = nullptr; // u16_ref
    bool default_zero = false;           // u16 read with default 0; u16_ref: 0 for an id of 0
};

// A create-object that hands back an existing object once the list at `list`
// holds `limit` entries: the count goes to count_word, and the first active
// object of the category is the result.
struct Cap {
    uint32_t list;
    uint32_t count_word;
    uint32_t limit;
    uint8_t category;
};

// A value the prototype sets: a constant of width 1, 2 or 4, or the game-data
// word the static constructor (at_static) or the prototype constructor (at_proto) reads.
struct ProtoValue {
    uint32_t off;
    uint8_t width;
    uint32_t value;
    uint32_t at_static = 0;
    uint32_t at_proto = 0;
};

using CodeHook = void (*)(uint8_t* rdram, uint32_t record, int32_t id);

struct Unit {
    uint32_t vtable;
    uint32_t prototype; // 0 = no static prototype
    TranslatedFunction parent_proto, parent_ctor, parent_dtor;
    uint8_t category;
    uint16_t key;
    int32_t group = inherit;
    int32_t slot_first = inherit, slot_last = inherit;
    std::span<const ProtoValue> values = {};
    std::span<const Field> fields = {};
    uint32_t record_size = 0;
    uint32_t object_size = 0;
    TranslatedFunction object_ctor = nullptr;
    // Row options.
    TranslatedFunction ctor_for_create = nullptr; // create-class calls this constructor instead of its own steps
    TranslatedFunction proto_for_static = nullptr; // the static constructor calls this prototype constructor
    CodeHook codes = nullptr;                     // values the constructor sets in code after the fields
    bool dtor_keeps_vtable = false;               // the destructor stores no vtable of its own
    bool static_dtor_keeps_vtable = false;        // nor does the static destructor
    const Cap* cap = nullptr;                     // create-object reuses objects past a count
    // Records of other families keep vtable, category and key elsewhere and
    // build their objects on the heap.
    uint32_t vtable_at = 0x14, category_at = 0x18, key_at = 0x1A;
    bool heap_objects = false;
};

// The seven roles (a0.. as the unit's functions receive them).
void static_ctor(uint8_t* rdram, CpuContext* ctx, const Unit& u);
void static_dtor(uint8_t* rdram, CpuContext* ctx, const Unit& u);
void create_object(uint8_t* rdram, CpuContext* ctx, const Unit& u);
void create_class(uint8_t* rdram, CpuContext* ctx, const Unit& u);
void dtor(uint8_t* rdram, CpuContext* ctx, const Unit& u);
void ctor(uint8_t* rdram, CpuContext* ctx, const Unit& u);
void proto_ctor(uint8_t* rdram, CpuContext* ctx, const Unit& u);
// The prototype values of u onto the record r (from_static: the static constructor's copies of the game data).
void apply_values(uint8_t* rdram, const Unit& u, uint32_t r, bool from_static);

} // namespace class_units
