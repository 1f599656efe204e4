// Controller classes 24 and 25: deployable controllers whose idle enter also
// gives the unit an idle task chosen by a value of the unit.
#include "translated_functions.h"

#include "records/ai.h"
#include "records/objects.h"

namespace {
constexpr uint32_t idle_threshold = 0x80112128; // f32
} // namespace

// Registration of classes 24 and 25.
VESK_FUNC(ovl1_func_8013D360) {
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE2C0u, 24u, 0x8013D4C0u});
    call(rdram, ctx, ovl1_func_801B4210, {0x801BE2CCu, 25u, 0x8013D3E4u});
}

// Idle enter (slot 8): the base's target check, then the circling idle task
// above the threshold, the plain one otherwise (equal or unordered included).
VESK_FUNC(ovl1_func_8013D408) {
    const uint32_t self = reg_u32(ctx, a0);
    call(rdram, ctx, ovl1_func_801419E4, {self});
    const uint32_t unit = ld_u32(rdram, self + DeployableController::unit);
    const uint32_t block = call_u32(rdram, ctx, func_8003C2A0, {UnitTask::size});
    const uint32_t task = ld_f32(rdram, unit + GameObj::vy) > ld_f32(rdram, idle_threshold)
                              ? call_u32(rdram, ctx, ovl1_func_80157EBC, {block, unit})
                              : call_u32(rdram, ctx, ovl1_func_80158248, {block, unit});
    st_u32(rdram, self + DeployableController::task, task);
}
