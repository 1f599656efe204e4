// The weapon classes' reading of their tagged class parameters.
#include "ingame/weapon_common.h"

namespace weapons {

namespace {
constexpr uint32_t frame_size = 0x28, cursor_at = 0x18, result_at = 0x20;
}

Params::Params(uint8_t* rdram, CpuContext* ctx, uint32_t class_id) : rdram_(rdram), ctx_(ctx), frame_(ctx, frame_size) {
    call(rdram_, ctx_, ovl1_func_801744D0, {frame_.at(cursor_at), class_id & 0xFFFFu});
}

Params::~Params() { close(); }

void Params::close() {
    if (!open_) return;
    open_ = false;
    call(rdram_, ctx_, ovl1_func_801744AC, {frame_.at(cursor_at), 2u});
}

uint16_t Params::u16(uint32_t tag, uint16_t fallback) {
    call(rdram_, ctx_, ovl1_func_80174230, {frame_.at(cursor_at), tag, frame_.at(result_at), static_cast<uint32_t>(fallback)});
    return ld_u16(rdram_, frame_.at(result_at));
}

int32_t Params::s32(uint32_t tag, int32_t fallback) {
    call(rdram_, ctx_, ovl1_func_80174424, {frame_.at(cursor_at), tag, frame_.at(result_at), fallback});
    return ld_s32(rdram_, frame_.at(result_at));
}

uint32_t Params::f32_bits(uint32_t tag, uint32_t fallback) {
    call(rdram_, ctx_, ovl1_func_80174398, {frame_.at(cursor_at), tag, frame_.at(result_at), fallback});
    return ld_u32(rdram_, frame_.at(result_at));
}

} // namespace weapons
