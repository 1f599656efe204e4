// The base of every AI controller: the link between a unit, its controller and
// the mission script that updates it, and the creation of a unit's controller
// from the AI type its class record names.
#include "translated_functions.h"

#include "ingame/ai_virtual.h"
#include "records/ai.h"
#include "records/objects.h"

namespace {

// The links attach keeps: the owner lists the controller, the unit names it.
void attach(uint8_t* rdram, CpuContext* ctx, uint32_t self, uint32_t owner, uint32_t unit) {
    st_u32(rdram, self + UnitController::owner, owner);
    call(rdram, ctx, ovl1_func_801324B8, {owner, self});
    st_u32(rdram, self + UnitController::unit, unit);
    st_s32(rdram, self + UnitController::finished, 0);
    if (unit != 0) call(rdram, ctx, ovl1_func_8016FFA4, {unit, self});
}

} // namespace

// Attach (slot 5): a1 = owner, a2 = unit.
VESK_FUNC(ovl1_func_8013A08C) { attach(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)); }

// Read (slot 2): the owner and unit references, then the finished word.
VESK_FUNC(ovl1_func_8013A0E0) {
    const uint32_t self = reg_u32(ctx, a0), stream = reg_u32(ctx, a1);
    for (uint32_t field : {UnitController::owner, UnitController::unit}) {
        if (call_u32(rdram, ctx, ovl1_func_80198010,
                     {stream, self + field, 4u, UnitController::reference_record, self}) == 0)
            return ret_s32(ctx, 0);
    }
    ret_s32(ctx, call_u32(rdram, ctx, ovl1_func_80198198, {stream, self + UnitController::finished, 4u}) != 0 ? 1 : 0);
}

// Destructor (slot 1): the unit loses its controller and its current order.
VESK_FUNC(ovl1_func_8013A17C) {
    const uint32_t self = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, self + UnitController::vtable, UnitController::base_vtable);
    const uint32_t unit = ld_u32(rdram, self + UnitController::unit);
    if (unit != 0) {
        call(rdram, ctx, ovl1_func_8016FFA4, {unit, 0u});
        call(rdram, ctx, ovl1_func_8016FDE0, {unit});
    }
    call(rdram, ctx, ovl1_func_8013254C, {ld_u32(rdram, self + UnitController::owner), self});
    call(rdram, ctx, ovl1_func_801B4608, {self, flags});
}

// Constructor with its owner (a1) and unit (a2).
VESK_FUNC(ovl1_func_8013A1E8) {
    const uint32_t self = reg_u32(ctx, a0), owner = reg_u32(ctx, a1), unit = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_801B4638, {self});
    st_u32(rdram, self + UnitController::vtable, UnitController::base_vtable);
    attach(rdram, ctx, self, owner, unit);
    ret_u32(ctx, self);
}

// The AI controller of unit a1, owned by the mission script a0: the class of
// the AI type its class record names (team 2 takes the second id).
VESK_FUNC(ovl1_func_8013A290) {
    const uint32_t owner = reg_u32(ctx, a0), unit = reg_u32(ctx, a1);
    const uint32_t info = ld_u32(rdram, unit + GameObj::class_info);
    if (ld_u16(rdram, info + ObjClassInfo::behaviour) == 0) return;
    const uint16_t id = ld_s32(rdram, unit + GameObj::team) == 2 ? ld_u16(rdram, info + ObjClassInfo::behaviour_2)
                                                                  : ld_u16(rdram, info + ObjClassInfo::behaviour);
    const uint32_t descriptor = call_u32(rdram, ctx, ovl1_func_801B4414, {static_cast<uint32_t>(id)});
    if (descriptor == 0) return;
    const uint32_t controller = call_u32(rdram, ctx, ld_u32(rdram, descriptor + ClassDescriptor::factory));
    ai_virtual::object_slot(rdram, ctx, controller, UnitController::slot_attach, {owner, unit});
}
