// The growable pointer array of the world-object lists and virtual calls.
#include "translated_functions.h"

#include "ingame/object_support.h"
#include "records/mission.h"
#include "records/objects.h"

namespace objects {

void ptr_vector_append(uint8_t* rdram, CpuContext* ctx, uint32_t l, uint32_t v) {
    const uint32_t begin = ld_u32(rdram, l + PtrVector::begin), end = ld_u32(rdram, l + PtrVector::end);
    if (end != ld_u32(rdram, l + PtrVector::cap_end)) {
        st_u32(rdram, end, v);
        st_u32(rdram, l + PtrVector::end, end + 4);
        return;
    }
    const uint32_t n = (end - begin) / 4;
    const uint32_t grown = n + (n > 1 ? n : 1);
    const uint32_t fresh = call_u32(rdram, ctx, func_8003C2A0, {grown * 4});
    for (uint32_t i = 0; i < n; ++i) st_u32(rdram, fresh + 4 * i, ld_u32(rdram, begin + 4 * i));
    st_u32(rdram, fresh + 4 * n, v);
    call(rdram, ctx, func_8003C380, {begin});
    st_u32(rdram, l + PtrVector::begin, fresh);
    st_u32(rdram, l + PtrVector::end, fresh + 4 * (n + 1));
    st_u32(rdram, l + PtrVector::cap_end, fresh + 4 * grown);
}

bool ptr_vector_erase(uint8_t* rdram, uint32_t l, uint32_t v) {
    const uint32_t end = ld_u32(rdram, l + PtrVector::end);
    for (uint32_t p = ld_u32(rdram, l + PtrVector::begin); p < end; p += 4) {
        if (ld_u32(rdram, p) != v) continue;
        for (uint32_t q = p + 4; q < end; q += 4) st_u32(rdram, q - 4, ld_u32(rdram, q));
        st_u32(rdram, l + PtrVector::end, end - 4);
        return true;
    }
    return false;
}

uint32_t virtual_call(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t vtable_word, uint32_t k,
                      std::initializer_list<uint32_t> rest) {
    const uint32_t e = VirtualSlot::of(ld_u32(rdram, o + vtable_word), k);
    const uint32_t self = add32(o, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e + VirtualSlot::delta))));
    const uint32_t fn = ld_u32(rdram, e + VirtualSlot::function);
    const uint32_t* r = rest.begin();
    switch (rest.size()) {
    case 0: return call_u32(rdram, ctx, fn, {self});
    case 1: return call_u32(rdram, ctx, fn, {self, r[0]});
    case 2: return call_u32(rdram, ctx, fn, {self, r[0], r[1]});
    default: return call_u32(rdram, ctx, fn, {self, r[0], r[1], r[2]});
    }
}

} // namespace objects
