#pragma once
// What the weapon files share: the virtual call through a game vtable and the
// firing steps of the registered weapon classes (weapon_firing.cpp).
#include <initializer_list>

#include "translated_functions.h"

#include "records/weapons.h"

namespace weapons {

// Slot k of the vtable whose address is the word at object + vtable_at; the
// callee gets a0 = object + the slot's delta, then the words in rest.
inline uint32_t vcall(uint8_t* rdram, CpuContext* ctx, uint32_t object, uint32_t vtable_at, uint32_t k,
                      std::initializer_list<uint32_t> rest = {}) {
    const uint32_t e = WeaponVtableSlot::of(ld_u32(rdram, object + vtable_at), k);
    const uint32_t self = add32(object, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e + WeaponVtableSlot::delta))));
    const uint32_t fn = ld_u32(rdram, e + WeaponVtableSlot::function);
    const uint32_t* r = rest.begin();
    switch (rest.size()) {
    case 0: return vesk::gc::call_u32(rdram, ctx, fn, {self});
    case 1: return vesk::gc::call_u32(rdram, ctx, fn, {self, r[0]});
    case 2: return vesk::gc::call_u32(rdram, ctx, fn, {self, r[0], r[1]});
    default: return vesk::gc::call_u32(rdram, ctx, fn, {self, r[0], r[1], r[2]});
    }
}
inline uint32_t instance_call(uint8_t* rdram, CpuContext* ctx, uint32_t inst, uint32_t k,
                              std::initializer_list<uint32_t> rest = {}) {
    return vcall(rdram, ctx, inst, WeaponInstance::vtable, k, rest);
}
inline uint32_t class_call(uint8_t* rdram, CpuContext* ctx, uint32_t rec, uint32_t k,
                           std::initializer_list<uint32_t> rest = {}) {
    return vcall(rdram, ctx, rec, WeaponClass::vtable, k, rest);
}
inline uint32_t owner_call(uint8_t* rdram, CpuContext* ctx, uint32_t obj, uint32_t k,
                           std::initializer_list<uint32_t> rest = {}) {
    return vcall(rdram, ctx, obj, weapon_owner::vtable, k, rest);
}

// One class's row of the firing steps.
struct FiringRow {
    uint32_t countdown;     // s32 RumbleCountdown
    uint32_t strength_bits; // f32 rumble strength
    int32_t reload;         // countdown after a shot
    uint32_t sound;         // sound effect id
    uint32_t sound_float;   // address of the sound's f32 parameter
    bool player_volume;     // 0x41 for the player's own weapon, else always 0x50
};

// Step 2: the countdown, every frame; a stop request when it reaches 0.
void rumble_countdown(uint8_t* rdram, CpuContext* ctx, uint32_t root, const FiringRow& row);
// Step 3: rumble for a shot and the countdown reloaded.
void rumble_shot(uint8_t* rdram, CpuContext* ctx, uint32_t root, const FiringRow& row);
// Step 4: the firing sound at the root's matrix; slot_word 0 = none. v0 of the start.
int32_t firing_sound(uint8_t* rdram, CpuContext* ctx, uint32_t root, const FiringRow& row, uint32_t slot_word);
// Step 5: whether the owner has the cost of a shot (no owner: it has not), and taking it.
bool has_ammunition(uint8_t* rdram, uint32_t owner, int32_t cost);
void take_ammunition(uint8_t* rdram, CpuContext* ctx, uint32_t owner, int32_t cost);
// Step 6: the start-time offset of a new ordnance instance.
void sub_frame_start(uint8_t* rdram, uint32_t ordnance_instance, float accumulator, float frame_time);
// The cost of one shot of an instance's ordnance; false when it has none.
bool shot_cost(uint8_t* rdram, uint32_t inst, int32_t& cost);
// Detaches a sound slot from its owner word, only for a slot that exists.
void release_sound_slot(uint8_t* rdram, CpuContext* ctx, int32_t slot);

} // namespace weapons

namespace weapons {

// A class's parameter cursor on the stack with room for one result; the tag
// readers return the value or the default (weapon_params.cpp).
class Params {
public:
    Params(uint8_t* rdram, CpuContext* ctx, uint32_t class_id);
    ~Params();
    uint16_t u16(uint32_t tag, uint16_t fallback);
    int32_t s32(uint32_t tag, int32_t fallback);
    uint32_t f32_bits(uint32_t tag, uint32_t fallback);
    void close();

private:
    uint8_t* rdram_;
    CpuContext* ctx_;
    vesk::gc::StackFrame frame_;
    bool open_ = true;
};

} // namespace weapons
