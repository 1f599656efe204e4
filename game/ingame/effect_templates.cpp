// Effect templates: one record per effect class id, built on the first ask by
// the prototype whose type code the class parameters name, and kept for the
// module's life. The prototypes (types 71, 72, 74) hold each type's defaults.
#include "translated_functions.h"

#include "records/effects.h"
#include "records/hud.h"

namespace {

using ET = EffectTemplate;
namespace er = effect_registry;

constexpr uint32_t param_type = 0x10, param_lifetime = 0x11, param_rate = 0x12, param_inner = 0x13,
                   param_sound = 0x14, param_outer = 0x15, param_damage = 0x17, param_count = 0x1B,
                   param_ordnance = 0x1C;

// Appends a word, growing the storage to size + max(size, 1) elements when full.
void append(uint8_t* rdram, CpuContext* ctx, uint32_t vec, uint32_t value) {
    const uint32_t end = ld_u32(rdram, vec + PtrVector::end);
    const uint32_t cap = ld_u32(rdram, vec + PtrVector::cap_end);
    if (static_cast<int32_t>(cap - end) >= 4) {
        st_u32(rdram, end, value);
        st_u32(rdram, vec + PtrVector::end, end + 4);
        return;
    }
    const uint32_t begin = ld_u32(rdram, vec + PtrVector::begin);
    const uint32_t n = (end - begin) / 4;
    const uint32_t grown = n + (n > 1 ? n : 1);
    const uint32_t fresh = call_u32(rdram, ctx, func_8003C2A0, {4 * grown});
    for (uint32_t i = 0; i < n; ++i) st_u32(rdram, fresh + 4 * i, ld_u32(rdram, begin + 4 * i));
    st_u32(rdram, fresh + 4 * n, value);
    call(rdram, ctx, func_8003C380, {begin});
    st_u32(rdram, vec + PtrVector::begin, fresh);
    st_u32(rdram, vec + PtrVector::end, fresh + 4 * (n + 1));
    st_u32(rdram, vec + PtrVector::cap_end, fresh + 4 * grown);
}

// Runs the template's destructor entry with the flags.
void destroy(uint8_t* rdram, CpuContext* ctx, uint32_t t, uint32_t flags) {
    const BoundEntry b = bind_entry(rdram, t, ET::vtable, ET::entry_destroy);
    call(rdram, ctx, b.function, {b.self, flags});
}

// Type-72 fields: the ordnance count and class of the burst.
void read_burst(uint8_t* rdram, CpuContext* ctx, uint32_t t, uint32_t proto, uint32_t id) {
    StackFrame frame(ctx, 0x20);
    const uint32_t cursor = frame.at(0x10), ordnance = frame.at(0x18);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id & 0xFFFFu});
    call(rdram, ctx, ovl1_func_80174424,
         {cursor, param_count, t + ET::burst_count, ld_u32(rdram, proto + ET::burst_count)});
    call(rdram, ctx, ovl1_func_80174230, {cursor, param_ordnance, ordnance, 0u});
    const uint32_t ord = ld_u16(rdram, ordnance);
    st_u32(rdram, t + ET::burst_class,
           ord != 0 ? call_u32(rdram, ctx, ovl1_func_801A0644, {ord}) : ld_u32(rdram, proto + ET::burst_class));
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
}

// The stores every prototype constructor shares.
void prototype_base(uint8_t* rdram, CpuContext* ctx, uint32_t p) {
    st_u32(rdram, p + ET::vtable, ET::base_vtable);
    uint32_t list = ld_u32(rdram, er::prototypes_ptr);
    if (list == 0) {
        list = call_u32(rdram, ctx, func_8003C2A0, {PtrVector::size});
        st_u32(rdram, list + PtrVector::begin, 0);
        st_u32(rdram, list + PtrVector::end, 0);
        st_u32(rdram, list + PtrVector::cap_end, 0);
        st_u8(rdram, list + PtrVector::alloc_byte, 0);
        st_u32(rdram, er::prototypes_ptr, list);
    }
    append(rdram, ctx, list, p);
    st_u8(rdram, p + ET::kind, 0);
    st_u16(rdram, p + ET::type_code, 71);
    st_u16(rdram, p + ET::class_id, 0);
    st_u32(rdram, p + ET::prototype, p);
    for (uint32_t o = ET::free_nodes; o <= ET::damage; o += 4) st_u32(rdram, p + o, 0);
}

void burst_prototype(uint8_t* rdram, CpuContext* ctx, uint32_t p) {
    call(rdram, ctx, ovl1_func_80165740, {p});
    st_u32(rdram, p + ET::vtable, ET::burst_vtable);
    st_u8(rdram, p + ET::kind, 3);
    st_u16(rdram, p + ET::type_code, 72);
    st_u32(rdram, p + ET::burst_count, 0);
    st_u32(rdram, p + ET::burst_class, 0);
}

void ring_prototype(uint8_t* rdram, CpuContext* ctx, uint32_t p) {
    call(rdram, ctx, ovl1_func_80165740, {p});
    st_u32(rdram, p + ET::vtable, ET::ring_vtable);
    st_u8(rdram, p + ET::kind, 4);
    st_u16(rdram, p + ET::type_code, 74);
}

} // namespace

// The template of an effect class id, built on its first ask; 0 when its type matches no prototype.
VESK_FUNC(ovl1_func_80165C84) {
    const uint32_t id = reg_u32(ctx, a0) & 0xFFFFu;
    for (uint32_t p = ld_u32(rdram, er::templates + PtrVector::begin);
         p != ld_u32(rdram, er::templates + PtrVector::end); p += 4) {
        const uint32_t t = ld_u32(rdram, p);
        if (ld_u16(rdram, t + ET::class_id) == id) {
            ret_u32(ctx, t);
            return;
        }
    }
    StackFrame frame(ctx, 0x20);
    const uint32_t cursor = frame.at(0x10), type = frame.at(0x18);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    call(rdram, ctx, ovl1_func_80174230, {cursor, param_type, type, 0u});
    const uint32_t code = ld_u16(rdram, type);
    uint32_t result = 0;
    const uint32_t list = ld_u32(rdram, er::prototypes_ptr);
    if (list != 0) {
        for (uint32_t p = ld_u32(rdram, list + PtrVector::begin); p != ld_u32(rdram, list + PtrVector::end); p += 4) {
            const uint32_t proto = ld_u32(rdram, p);
            if (ld_u16(rdram, proto + ET::type_code) != code) continue;
            const BoundEntry b = bind_entry(rdram, proto, ET::vtable, ET::entry_build);
            result = call_u32(rdram, ctx, b.function, {b.self, id});
            break;
        }
    }
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    ret_u32(ctx, result);
}

// Base template constructor (a0 memory, a1 prototype, a2 class id).
VESK_FUNC(ovl1_func_8016599C) {
    const uint32_t t = reg_u32(ctx, a0), proto = reg_u32(ctx, a1), id = reg_u32(ctx, a2) & 0xFFFFu;
    st_u32(rdram, t + ET::vtable, ET::base_vtable);
    st_u32(rdram, t + ET::prototype, proto);
    append(rdram, ctx, er::templates, t);
    st_u16(rdram, t + ET::class_id, id);
    st_u32(rdram, t + ET::free_nodes, 0);
    st_u8(rdram, t + ET::kind, ld_u8(rdram, proto + ET::kind));

    StackFrame frame(ctx, 0x20);
    const uint32_t cursor = frame.at(0x10);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    call(rdram, ctx, ovl1_func_80174424, {cursor, param_lifetime, t + ET::lifetime, ld_u32(rdram, proto + ET::lifetime)});
    const float k = ld_f32(rdram, er::rate_constant);
    const float seconds = k / ld_f32(rdram, proto + ET::rate);
    call(rdram, ctx, ovl1_func_80174398, {cursor, param_rate, t + ET::rate, f32_to_bits(seconds)});
    st_f32(rdram, t + ET::rate, k / ld_f32(rdram, t + ET::rate));
    call(rdram, ctx, ovl1_func_80174398, {cursor, param_inner, t + ET::inner, ld_u32(rdram, proto + ET::inner)});
    call(rdram, ctx, ovl1_func_80174230, {cursor, param_sound, t + ET::sound, static_cast<uint32_t>(ld_u16(rdram, proto + ET::sound))});
    call(rdram, ctx, ovl1_func_80174398, {cursor, param_outer, t + ET::outer, ld_u32(rdram, proto + ET::outer)});
    call(rdram, ctx, ovl1_func_80174424, {cursor, param_damage, t + ET::damage, ld_u32(rdram, proto + ET::damage)});
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    ret_u32(ctx, t);
}

// Build methods (a0 prototype, a1 class id).
VESK_FUNC(ovl1_func_80165FC0) {
    const uint32_t proto = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t t = call_u32(rdram, ctx, func_8003C2A0, {ET::size});
    ret_u32(ctx, call_u32(rdram, ctx, ovl1_func_8016599C, {t, proto, id}));
}

VESK_FUNC(ovl1_func_8016633C) {
    const uint32_t proto = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t t = call_u32(rdram, ctx, func_8003C2A0, {ET::burst_size});
    call(rdram, ctx, ovl1_func_8016599C, {t, proto, id});
    st_u32(rdram, t + ET::vtable, ET::burst_vtable);
    read_burst(rdram, ctx, t, proto, id);
    ret_u32(ctx, t);
}

VESK_FUNC(ovl1_func_80166708) {
    const uint32_t proto = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t t = call_u32(rdram, ctx, func_8003C2A0, {ET::size});
    call(rdram, ctx, ovl1_func_8016599C, {t, proto, id});
    st_u32(rdram, t + ET::vtable, ET::ring_vtable);
    ret_u32(ctx, t);
}

// Type-72 template constructor (a0 memory, a1 prototype, a2 class id).
VESK_FUNC(ovl1_func_80166428) {
    const uint32_t t = reg_u32(ctx, a0), proto = reg_u32(ctx, a1), id = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8016599C, {t, proto, id});
    st_u32(rdram, t + ET::vtable, ET::burst_vtable);
    read_burst(rdram, ctx, t, proto, id);
    ret_u32(ctx, t);
}

// Type-74 template constructor.
VESK_FUNC(ovl1_func_8016678C) {
    const uint32_t t = reg_u32(ctx, a0), proto = reg_u32(ctx, a1), id = reg_u32(ctx, a2);
    call(rdram, ctx, ovl1_func_8016599C, {t, proto, id});
    st_u32(rdram, t + ET::vtable, ET::ring_vtable);
    ret_u32(ctx, t);
}

// Prototype constructors (a0 object).
VESK_FUNC(ovl1_func_80165740) {
    const uint32_t p = reg_u32(ctx, a0);
    prototype_base(rdram, ctx, p);
    ret_u32(ctx, p);
}

VESK_FUNC(ovl1_func_801664DC) {
    const uint32_t p = reg_u32(ctx, a0);
    burst_prototype(rdram, ctx, p);
    ret_u32(ctx, p);
}

VESK_FUNC(ovl1_func_801667C4) {
    const uint32_t p = reg_u32(ctx, a0);
    ring_prototype(rdram, ctx, p);
    ret_u32(ctx, p);
}

// Destructors (a0 object, a1 flags; bit 0 releases the memory).
VESK_FUNC(ovl1_func_80166004) {
    const uint32_t t = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, t + ET::vtable, ET::base_vtable);
    if (flags & 1) call(rdram, ctx, func_8003C380, {t});
}

VESK_FUNC(ovl1_func_80166404) {
    const uint32_t t = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, t + ET::vtable, ET::burst_vtable);
    call(rdram, ctx, ovl1_func_80166004, {t, flags});
}

VESK_FUNC(ovl1_func_80166768) {
    const uint32_t t = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    st_u32(rdram, t + ET::vtable, ET::ring_vtable);
    call(rdram, ctx, ovl1_func_80166004, {t, flags});
}

// Static constructors of the module.
VESK_FUNC(ovl1_func_80165E0C) {
    st_u32(rdram, er::templates + PtrVector::begin, 0);
    st_u32(rdram, er::templates + PtrVector::end, 0);
    st_u32(rdram, er::templates + PtrVector::cap_end, 0);
    call(rdram, ctx, ovl1_func_80165740, {er::base_prototype});
}

VESK_FUNC(ovl1_func_80166040) { burst_prototype(rdram, ctx, er::burst_prototype); }

VESK_FUNC(ovl1_func_80166530) { ring_prototype(rdram, ctx, er::ring_prototype); }

// Listed one word before the type-74 static constructor; that word is data.
VESK_FUNC(ovl1_func_8016652C) { ovl1_func_80166530(rdram, ctx); }

// Static destructors.
VESK_FUNC(ovl1_func_80165E48) {
    st_u32(rdram, er::base_prototype + ET::vtable, ET::base_vtable);
    call(rdram, ctx, func_8003C380, {ld_u32(rdram, er::templates + PtrVector::begin)});
    st_u32(rdram, er::templates + PtrVector::begin, 0);
    st_u32(rdram, er::templates + PtrVector::end, 0);
    st_u32(rdram, er::templates + PtrVector::cap_end, 0);
}

VESK_FUNC(ovl1_func_80166098) {
    st_u32(rdram, er::burst_prototype + ET::vtable, ET::burst_vtable);
    call(rdram, ctx, ovl1_func_80166004, {er::burst_prototype, 2u});
}

VESK_FUNC(ovl1_func_80166580) {
    st_u32(rdram, er::ring_prototype + ET::vtable, ET::ring_vtable);
    call(rdram, ctx, ovl1_func_80166004, {er::ring_prototype, 2u});
}

VESK_FUNC(ovl1_func_80165EAC) { call(rdram, ctx, ovl1_func_80165D64, {}); }

// Deletes every loaded template, last first.
VESK_FUNC(ovl1_func_80165D64) {
    for (;;) {
        const uint32_t begin = ld_u32(rdram, er::templates + PtrVector::begin);
        const uint32_t end = ld_u32(rdram, er::templates + PtrVector::end);
        if (begin == 0 || end - begin < 4) break;
        const uint32_t t = ld_u32(rdram, end - 4);
        if (t != 0) destroy(rdram, ctx, t, 3u);
        st_u32(rdram, er::templates + PtrVector::end, ld_u32(rdram, er::templates + PtrVector::end) - 4);
    }
}
