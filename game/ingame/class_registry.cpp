// The class registry: descriptors registered by class id, creation through
// their factories, stream references to registered classes, and the base
// class every registry-created object derives from.
#include "translated_functions.h"

#include "records/mission_interface.h"

namespace {

uint32_t new_block(uint8_t* rdram, CpuContext* ctx, uint32_t size) {
    return call_u32(rdram, ctx, func_8003C2A0, {size});
}

// Virtual slot k of a registered object: {a0 = object + delta, function}.
uint32_t slot_function(uint8_t* rdram, uint32_t o, uint32_t k, uint32_t& self) {
    const uint32_t e = ld_u32(rdram, o + RegisteredObject::vtable) + 8 * k;
    self = add32(o, static_cast<uint32_t>(static_cast<int32_t>(ld_s16(rdram, e))));
    return ld_u32(rdram, e + 4);
}

void register_descriptor(uint8_t* rdram, CpuContext* ctx, uint32_t d, uint32_t id, uint32_t factory, uint32_t aux) {
    uint32_t r = ld_u32(rdram, ClassRegistry::at);
    if (r == 0) {
        r = new_block(rdram, ctx, ClassRegistry::size);
        const uint32_t s = new_block(rdram, ctx, RegistryNode::size);
        st_u32(rdram, s + RegistryNode::next, s);
        st_u32(rdram, s + RegistryNode::prev, s);
        st_u32(rdram, r + ClassRegistry::sentinel, s);
        st_s32(rdram, r + ClassRegistry::count, 0);
        st_u32(rdram, ClassRegistry::at, r);
    }
    st_u16(rdram, d + ClassDescriptor::id, static_cast<uint16_t>(id));
    st_u32(rdram, d + ClassDescriptor::aux, aux);
    st_u32(rdram, d + ClassDescriptor::factory, factory);
    const uint32_t n = new_block(rdram, ctx, RegistryNode::size);
    const uint32_t s = ld_u32(rdram, r + ClassRegistry::sentinel);
    const uint32_t tail = ld_u32(rdram, s + RegistryNode::prev);
    st_u32(rdram, n + RegistryNode::next, s);
    st_u32(rdram, n + RegistryNode::prev, tail);
    st_u32(rdram, tail + RegistryNode::next, n);
    st_u32(rdram, s + RegistryNode::prev, n);
    st_u32(rdram, n + RegistryNode::descriptor, d);
    st_s32(rdram, r + ClassRegistry::count, ld_s32(rdram, r + ClassRegistry::count) + 1);
    ret_u32(ctx, d);
}

// The factory's instance, or 0 for an unregistered id (no factory is called).
uint32_t create_by_id(uint8_t* rdram, CpuContext* ctx, uint32_t id) {
    const uint32_t d = call_u32(rdram, ctx, ovl1_func_801B4414, {id});
    if (d == 0) return 0;
    return call_u32(rdram, ctx, ld_u32(rdram, d + ClassDescriptor::factory));
}

} // namespace

// Registration with aux word 0.
VESK_FUNC(ovl1_func_801B4210) {
    register_descriptor(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2), 0);
}

// Registration with an aux word.
VESK_FUNC(ovl1_func_801B430C) {
    register_descriptor(rdram, ctx, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2), reg_u32(ctx, a3));
}

// The first descriptor of the id in registration order, or 0.
VESK_FUNC(ovl1_func_801B4414) {
    const uint16_t id = static_cast<uint16_t>(reg_u32(ctx, a0));
    const uint32_t r = ld_u32(rdram, ClassRegistry::at);
    uint32_t found = 0;
    if (r != 0) {
        const uint32_t s = ld_u32(rdram, r + ClassRegistry::sentinel);
        for (uint32_t n = ld_u32(rdram, s + RegistryNode::next); n != s; n = ld_u32(rdram, n + RegistryNode::next)) {
            const uint32_t d = ld_u32(rdram, n + RegistryNode::descriptor);
            if (ld_u16(rdram, d + ClassDescriptor::id) == id) {
                found = d;
                break;
            }
        }
    }
    ret_u32(ctx, found);
}

// A registered-class reference of the level stream: class id, saved word, a
// new instance, its reference record, then the instance's own load.
VESK_FUNC(ovl1_func_801B4494) {
    const uint32_t stream = reg_u32(ctx, a0);
    StackFrame frame(ctx, 0x28);
    const uint32_t id_at = frame.at(0x18), word_at = frame.at(0x1C);
    call(rdram, ctx, ovl1_func_801981C0, {stream, id_at, 2});
    call(rdram, ctx, ovl1_func_80197FE8, {stream, word_at, 4});
    const uint32_t o = create_by_id(rdram, ctx, ld_u16(rdram, id_at));
    if (o == 0) { // an id nobody registered: nothing to load
        ret_u32(ctx, 0);
        return;
    }
    const uint32_t ref = new_block(rdram, ctx, 8);
    call(rdram, ctx, ovl1_func_80197B04, {ref, ld_u32(rdram, word_at), o});
    uint32_t self;
    const uint32_t fn = slot_function(rdram, o, RegisteredObject::slot_load, self);
    const uint32_t loaded = call_u32(rdram, ctx, fn, {self, stream});
    ret_u32(ctx, loaded != 0 ? o : 0);
}

// Normalises the object's slot-4 answer to 0 or 1; a1.. go on as they came.
VESK_FUNC(ovl1_func_801B45B0) {
    uint32_t self;
    const uint32_t fn = slot_function(rdram, reg_u32(ctx, a0), RegisteredObject::slot_test, self);
    set_arg(ctx, 0, self);
    call_vram(rdram, ctx, fn);
    ret_u32(ctx, ret_value_u32(ctx) != 0 ? 1 : 0);
}

// Base reference resolution after a level load.
VESK_FUNC(ovl1_func_801B4600) { ret_u32(ctx, 1); }

// RegisteredObject destructor.
VESK_FUNC(ovl1_func_801B4608) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + RegisteredObject::vtable, RegisteredObject::base_vtable);
    if (reg_u32(ctx, a1) & 1) call(rdram, ctx, func_8003C380, {o});
}

// RegisteredObject constructor.
VESK_FUNC(ovl1_func_801B4638) {
    const uint32_t o = reg_u32(ctx, a0);
    st_u32(rdram, o + RegisteredObject::vtable, RegisteredObject::base_vtable);
    st_u32(rdram, o + RegisteredObject::word, 0);
    ret_u32(ctx, o);
}

// Creation by class id; 0 for an id nobody registered.
VESK_FUNC(ovl1_func_801B4650) { ret_u32(ctx, create_by_id(rdram, ctx, reg_u32(ctx, a0))); }

// Creation through a descriptor.
VESK_FUNC(ovl1_func_801B4678) {
    ret_u32(ctx, call_u32(rdram, ctx, ld_u32(rdram, reg_u32(ctx, a0) + ClassDescriptor::factory)));
}
