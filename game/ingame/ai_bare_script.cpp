// The mission script of class id 101: the base script with nothing of its
// own, for levels whose object stream names no script of a mission blob.
#include "translated_functions.h"

#include "records/ai.h"

namespace {
constexpr uint32_t descriptor = 0x801BE190;
constexpr uint32_t class_id = 101;
constexpr uint32_t factory = 0x801339BC;
} // namespace

// Registration.
VESK_FUNC(ovl1_func_80133910) { call(rdram, ctx, ovl1_func_801B4210, {descriptor, class_id, factory}); }
