#pragma once
// Gun-instance methods that the repeating gun and the object-deploying weapon
// share, each class with its own instance vtable.

#include "translated_functions.h"

#include "ingame/weapon_common.h"
#include "records/scene.h"
#include "records/weapons.h"

namespace gun_instance {

// Mount refresh (slot 5), then the carrier from the root node while none is known.
inline void refresh(uint8_t* rdram, CpuContext* ctx, uint32_t inst) {
    vesk::gc::call(rdram, ctx, ovl1_func_801AB590, {inst});
    if (vesk::ld_u32(rdram, inst + GunInstanceRec::owner) == 0) {
        const uint32_t root = vesk::ld_u32(rdram, inst + WeaponInstance::root);
        vesk::st_u32(rdram, inst + GunInstanceRec::owner,
                     root != 0 ? vesk::ld_u32(rdram, root + SceneNode::object) : 0u);
    }
}

inline void pull(uint8_t* rdram, uint32_t inst) {
    vesk::st_s32(rdram, inst + GunInstanceRec::request, 1);
    vesk::st_u32(rdram, inst + WeaponInstance::request_time, vesk::ld_u32(rdram, LevelTimer::game_time));
}

inline void destroy(uint8_t* rdram, CpuContext* ctx, uint32_t inst, uint32_t flags, uint32_t vtable) {
    vesk::st_u32(rdram, inst + WeaponInstance::vtable, vtable);
    vesk::gc::call(rdram, ctx, ovl1_func_801AB104, {inst, flags});
}

inline uint32_t construct(uint8_t* rdram, CpuContext* ctx, uint32_t inst, uint32_t node, uint32_t record,
                          uint32_t vtable) {
    vesk::gc::call(rdram, ctx, ovl1_func_801AB008, {inst, node, record});
    vesk::st_u32(rdram, inst + WeaponInstance::vtable, vtable);
    vesk::st_f32(rdram, inst + GunInstanceRec::accumulator, 0.0f);
    vesk::st_u32(rdram, inst + GunInstanceRec::owner, 0);
    vesk::st_s32(rdram, inst + GunInstanceRec::request, 0);
    return inst;
}

} // namespace gun_instance
