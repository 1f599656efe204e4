// The class units of the base record types and of the first object classes.
// A unit is a row of the table below: the class's vtable and static prototype,
// its parent record type's functions, the values its prototype sets, the
// fields it adds with their parameter tags, and the object it builds. Each of
// a unit's seven functions is its own function at its address and runs the
// row through one of the role helpers.
#include "translated_functions.h"

#include "ingame/object_class_unit.h"
#include "ingame/object_support.h"
#include "records/objects.h"

namespace class_units {

// Category, key, group, slot range and values onto a prototype.
void apply_values(uint8_t* rdram, const Unit& u, uint32_t r, bool from_static) {
    st_u32(rdram, r + u.vtable_at, u.vtable);
    st_u8(rdram, r + u.category_at, u.category);
    st_u16(rdram, r + u.key_at, u.key);
    if (u.group != inherit) st_s32(rdram, r + ObjClassInfo::group, u.group);
    if (u.slot_first != inherit) st_s32(rdram, r + ObjClassInfo::slot_first, u.slot_first);
    if (u.slot_last != inherit) st_s32(rdram, r + ObjClassInfo::slot_last, u.slot_last);
    for (const ProtoValue& v : u.values) {
        const uint32_t at = from_static ? v.at_static : v.at_proto;
        const uint32_t x = at != 0 ? ld_u32(rdram, at) : v.value;
        switch (v.width) {
        case 1: st_u8(rdram, r + v.off, static_cast<uint8_t>(x)); break;
        case 2: st_u16(rdram, r + v.off, static_cast<uint16_t>(x)); break;
        default: st_u32(rdram, r + v.off, x); break;
        }
    }
}

void static_ctor(uint8_t* rdram, CpuContext* ctx, const Unit& u) {
    if (u.proto_for_static != nullptr) {
        call(rdram, ctx, u.proto_for_static, {u.prototype});
        return;
    }
    call(rdram, ctx, u.parent_proto, {u.prototype});
    apply_values(rdram, u, u.prototype, true);
}

void static_dtor(uint8_t* rdram, CpuContext* ctx, const Unit& u) {
    if (!u.static_dtor_keeps_vtable) st_u32(rdram, u.prototype + u.vtable_at, u.vtable);
    call(rdram, ctx, u.parent_dtor, {u.prototype, 2u});
}

void proto_ctor(uint8_t* rdram, CpuContext* ctx, const Unit& u) {
    const uint32_t r = reg_u32(ctx, a0);
    call(rdram, ctx, u.parent_proto, {r});
    apply_values(rdram, u, r, false);
    ret_u32(ctx, r);
}

static uint32_t construct(uint8_t* rdram, CpuContext* ctx, const Unit& u, uint32_t r, uint32_t p, uint32_t id) {
    call(rdram, ctx, u.parent_ctor, {r, p, id});
    st_u32(rdram, r + u.vtable_at, u.vtable);
    if (u.fields.empty() && u.codes == nullptr) return r;
    StackFrame frame(ctx, 0x28);
    const uint32_t cursor = frame.at(0x18);
    const uint32_t local = frame.at(0x20);
    call(rdram, ctx, ovl1_func_801744D0, {cursor, id});
    for (const Field& f : u.fields) {
        switch (f.type) {
        case Read::u16:
            call(rdram, ctx, ovl1_func_80174230,
                 {cursor, f.tag, r + f.off, f.default_zero ? 0u : static_cast<uint32_t>(ld_u16(rdram, p + f.off))});
            break;
        case Read::s32: call(rdram, ctx, ovl1_func_80174424, {cursor, f.tag, r + f.off, ld_u32(rdram, p + f.off)}); break;
        case Read::f32: call(rdram, ctx, ovl1_func_80174398, {cursor, f.tag, r + f.off, ld_u32(rdram, p + f.off)}); break;
        case Read::f32_squared: {
            call(rdram, ctx, ovl1_func_80174398, {cursor, f.tag, r + f.off, ld_u32(rdram, p + f.off)});
            const float v = ld_f32(rdram, r + f.off);
            st_f32(rdram, r + f.off, v * v);
            break;
        }
        case Read::u16_ref: {
            st_u16(rdram, local, 0);
            call(rdram, ctx, ovl1_func_80174230, {cursor, f.tag, local, 0u});
            const uint32_t ref_id = ld_u16(rdram, local);
            const uint32_t none = f.default_zero ? 0 : ld_u32(rdram, p + f.off);
            st_u32(rdram, r + f.off, ref_id != 0 ? call_u32(rdram, ctx, f.lookup, {ref_id}) : none);
            break;
        }
        case Read::copy16: st_u16(rdram, r + f.off, ld_u16(rdram, p + f.off)); break;
        case Read::s32_low16:
            st_u32(rdram, local, ld_u16(rdram, p + f.off));
            call(rdram, ctx, ovl1_func_80174424, {cursor, f.tag, local, static_cast<uint32_t>(ld_u16(rdram, p + f.off))});
            st_u16(rdram, r + f.off, static_cast<uint16_t>(ld_u32(rdram, local)));
            break;
        }
    }
    if (u.codes != nullptr) u.codes(rdram, r, static_cast<int32_t>(id));
    call(rdram, ctx, ovl1_func_801744AC, {cursor, 2u});
    return r;
}

void ctor(uint8_t* rdram, CpuContext* ctx, const Unit& u) {
    ret_u32(ctx, construct(rdram, ctx, u, reg_u32(ctx, a0), reg_u32(ctx, a1), reg_u32(ctx, a2)));
}

void dtor(uint8_t* rdram, CpuContext* ctx, const Unit& u) {
    const uint32_t r = reg_u32(ctx, a0), flags = reg_u32(ctx, a1);
    if (!u.dtor_keeps_vtable) st_u32(rdram, r + u.vtable_at, u.vtable);
    call(rdram, ctx, u.parent_dtor, {r, flags});
}

void create_class(uint8_t* rdram, CpuContext* ctx, const Unit& u) {
    const uint32_t p = reg_u32(ctx, a0), id = reg_u32(ctx, a1);
    const uint32_t r = call_u32(rdram, ctx, func_8003C2A0, {u.record_size});
    if (u.ctor_for_create != nullptr)
        ret_u32(ctx, call_u32(rdram, ctx, u.ctor_for_create, {r, p, id}));
    else
        ret_u32(ctx, construct(rdram, ctx, u, r, p, id));
}

// A pool slot of the object's size and the object built in it; 0 when the pool is full.
void create_object(uint8_t* rdram, CpuContext* ctx, const Unit& u) {
    const uint32_t c = reg_u32(ctx, a0), node = reg_u32(ctx, a1);
    if (u.cap != nullptr) {
        const uint32_t n = (ld_u32(rdram, u.cap->list + PtrVector::end) - ld_u32(rdram, u.cap->list + PtrVector::begin)) / 4;
        st_s32(rdram, u.cap->count_word, static_cast<int32_t>(n));
        // no active-object list yet: nothing to hand back
        const uint32_t l = ld_u32(rdram, ObjPool::active_list);
        if (n >= u.cap->limit && l != 0) {
            for (uint32_t q = ld_u32(rdram, l + PtrVector::begin); q < ld_u32(rdram, l + PtrVector::end); q += 4) {
                const uint32_t o = ld_u32(rdram, q);
                if (ld_u8(rdram, ld_u32(rdram, o + GameObj::class_info) + ObjClassInfo::category) == u.cap->category) {
                    ret_u32(ctx, o);
                    return;
                }
            }
        }
    }
    if (u.heap_objects) {
        const uint32_t o = call_u32(rdram, ctx, func_8003C2A0, {u.object_size});
        ret_u32(ctx, call_u32(rdram, ctx, u.object_ctor, {o, node, c}));
        return;
    }
    const uint32_t slot = call_u32(rdram, ctx, ovl1_func_8016D700, {u.object_size});
    ret_u32(ctx, slot != 0 ? call_u32(rdram, ctx, u.object_ctor, {slot, node, c}) : 0);
}

} // namespace class_units

namespace {

using namespace class_units;

// Family-A class record.
constexpr ProtoValue family_a_values[] = {{0xB8, 2, 0}};
constexpr Field family_a_fields[] = {{0xB8, Read::u16, 0x50}};
constexpr Unit family_a{.vtable = 0x8011A5A0, .prototype = 0x801F77A0, .parent_proto = ovl1_func_8017B210,
                        .parent_ctor = ovl1_func_8017B534, .parent_dtor = ovl1_func_8017C01C, .category = 0x0E,
                        .key = 0, .group = 2, .values = family_a_values, .fields = family_a_fields,
                        .record_size = 0xBC, .object_size = 0x1B0, .object_ctor = ovl1_func_8017627C,
                        .dtor_keeps_vtable = true};

// Class 0x8011A580: a family-A record of its own key, built by the family-A unit.
constexpr Unit class_a580{.vtable = 0x8011A580, .prototype = 0x801F785C, .parent_proto = ovl1_func_8017A5F4,
                          .parent_ctor = ovl1_func_8017A578, .parent_dtor = ovl1_func_8017C01C, .category = 0x59,
                          .key = 0x3B, .group = 5};

constexpr Unit class_a540{.vtable = 0x8011A540, .prototype = 0x801F7620, .parent_proto = ovl1_func_8017A5F4,
                          .parent_ctor = ovl1_func_8017A578, .parent_dtor = ovl1_func_8017C01C, .category = 0x0C,
                          .key = 0x38, .record_size = 0xBC, .object_size = 0x1B0, .object_ctor = ovl1_func_8016D6C4};

constexpr ProtoValue a560_values[] = {{0xBC, 4, 10}};
constexpr Field a560_fields[] = {{0xBC, Read::s32, 0x4F}};
constexpr Unit class_a560{.vtable = 0x8011A560, .prototype = 0x801F76E0, .parent_proto = ovl1_func_8017A5F4,
                          .parent_ctor = ovl1_func_8017A578, .parent_dtor = ovl1_func_8017C01C, .category = 0x0D,
                          .key = 0x01, .slot_first = 75, .slot_last = 79, .values = a560_values,
                          .fields = a560_fields, .record_size = 0xC0, .object_size = 0x1B4,
                          .object_ctor = ovl1_func_801759E0};

constexpr ProtoValue a5c0_values[] = {{0xBC, 4, 0, 0x8011A5E0, 0x8011A5E8}, {0xC0, 4, 0, 0x8011A5E4, 0x8011A5EC}, {0xC4, 4, 0}};
constexpr Field a5c0_fields[] = {{0xBC, Read::f32, 0x51}, {0xC0, Read::f32, 0x52}, {0xC4, Read::f32, 0x53}};
constexpr Unit class_a5c0{.vtable = 0x8011A5C0, .prototype = 0x801F7920, .parent_proto = ovl1_func_8017E22C,
                          .parent_ctor = ovl1_func_8017E19C, .parent_dtor = ovl1_func_8017E178, .category = 0x0F,
                          .key = 0x0B, .slot_first = 35, .slot_last = 44, .values = a5c0_values,
                          .fields = a5c0_fields, .record_size = 0xC8, .object_size = 0x1A4,
                          .object_ctor = ovl1_func_801943F4};

constexpr ProtoValue a5f0_values[] = {{0xBC, 4, 0, 0x8011A610, 0x8011A614}, {0xC0, 4, 0}};
constexpr Field a5f0_fields[] = {{0xBC, Read::f32, 0x52}, {0xC0, Read::f32, 0x53}};
constexpr Unit class_a5f0{.vtable = 0x8011A5F0, .prototype = 0x801F79F0, .parent_proto = ovl1_func_8017A5F4,
                          .parent_ctor = ovl1_func_8017A578, .parent_dtor = ovl1_func_8017C01C, .category = 0x10,
                          .key = 0x02, .slot_first = 55, .slot_last = 59, .values = a5f0_values,
                          .fields = a5f0_fields, .record_size = 0xC4, .object_size = 0x1B8,
                          .object_ctor = ovl1_func_80176740};

// Craft class record: no static prototype of its own.
constexpr ProtoValue craft_values[] = {{0x2A, 1, 1}, {0xB8, 4, 0, 0, 0x8011A660}, {0xBC, 4, 0}, {0xC0, 4, 0},
                                       {0xC4, 4, 0, 0, 0x8011A664}};
constexpr Field craft_fields[] = {{0xB8, Read::f32, 0x52}, {0xBC, Read::f32, 0x53}, {0xC0, Read::f32, 0x54},
                                  {0xC4, Read::f32, 0x55}};
constexpr Unit craft{.vtable = 0x8011A640, .prototype = 0, .parent_proto = ovl1_func_8017B210,
                     .parent_ctor = ovl1_func_8017B534, .parent_dtor = ovl1_func_8017C01C, .category = 0x12,
                     .key = 0x4D, .group = 1, .values = craft_values, .fields = craft_fields, .record_size = 0xFC,
                     .object_size = 0x1B8, .object_ctor = ovl1_func_80184120};

constexpr Unit class_a820{.vtable = 0x8011A820, .prototype = 0x801F7E20, .parent_proto = ovl1_func_8017A5F4,
                          .parent_ctor = ovl1_func_8017A578, .parent_dtor = ovl1_func_8017C01C, .category = 0x16,
                          .key = 0x22, .record_size = 0xBC, .object_size = 0x1C8, .object_ctor = ovl1_func_80176860};

constexpr ProtoValue a840_values[] = {{0xBC, 4, 1000}};
constexpr Field a840_fields[] = {{0xBC, Read::s32, 0x57}};
constexpr Unit class_a840{.vtable = 0x8011A840, .prototype = 0x801F7EE0, .parent_proto = ovl1_func_8017E22C,
                          .parent_ctor = ovl1_func_8017E19C, .parent_dtor = ovl1_func_8017E178, .category = 0x17,
                          .key = 0x0C, .values = a840_values, .fields = a840_fields, .record_size = 0xC0,
                          .object_size = 0x1A4, .object_ctor = ovl1_func_801947E0};

// Driven-craft class record: eighteen floats (0x5B and 0x5C fill their fields
// crossed) and five codes set from the class id.
constexpr ProtoValue driven_values[] = {
    {0x120, 4, 0, 0x8011A880, 0x8011A8B0}, {0x124, 4, 0, 0x8011A884, 0x8011A8B4}, {0x128, 4, 0, 0x8011A880, 0x8011A8B0},
    {0x130, 4, 0, 0x8011A888, 0x8011A8B8}, {0x12C, 4, 0, 0x8011A88C, 0x8011A8BC}, {0x134, 4, 0, 0x8011A890, 0x8011A8C0},
    {0x138, 4, 0, 0x8011A894, 0x8011A8C4}, {0x13C, 4, 0, 0x8011A894, 0x8011A8C4}, {0x140, 4, 0, 0x8011A894, 0x8011A8C4},
    {0x0FC, 4, 0, 0x8011A898, 0x8011A8C8}, {0x100, 4, 0, 0x8011A88C, 0x8011A8BC}, {0x104, 4, 0, 0x8011A89C, 0x8011A8CC},
    {0x108, 4, 0, 0x8011A8A0, 0x8011A8D0}, {0x10C, 4, 0, 0x8011A8A4, 0x8011A8D4}, {0x110, 4, 0, 0x8011A884, 0x8011A8B4},
    {0x114, 4, 0, 0x8011A8A8, 0x8011A8D8}, {0x118, 4, 0, 0x8011A8AC, 0x8011A8DC}, {0x11C, 4, 0, 0x8011A894, 0x8011A8C4}};
constexpr Field driven_fields[] = {
    {0x120, Read::f32, 0x58}, {0x124, Read::f32, 0x59}, {0x128, Read::f32, 0x5A}, {0x130, Read::f32, 0x5B},
    {0x12C, Read::f32, 0x5C}, {0x134, Read::f32, 0x5D}, {0x138, Read::f32, 0x5E}, {0x13C, Read::f32, 0x5F},
    {0x140, Read::f32, 0x60}, {0x0FC, Read::f32, 0x61}, {0x100, Read::f32, 0x62}, {0x104, Read::f32, 0x63},
    {0x108, Read::f32, 0x64}, {0x10C, Read::f32, 0x65}, {0x110, Read::f32, 0x51}, {0x114, Read::f32, 0x66},
    {0x118, Read::f32, 0x67}, {0x11C, Read::f32, 0x68}};

void driven_codes(uint8_t* rdram, uint32_t r, int32_t id) {
    st_u16(rdram, r + 0x144, 0x2F);
    st_u16(rdram, r + 0x146, 0x28);
    st_u16(rdram, r + 0x148, 0x2D);
    st_u16(rdram, r + 0x14A, 0x70);
    st_u16(rdram, r + 0x14C, 0x71);
    switch (id) {
    case 0x4B:
        st_u16(rdram, r + 0x144, 0x17);
        st_u16(rdram, r + 0x146, 0x18);
        break;
    case 0x4D:
    case 0x4E: st_u16(rdram, r + 0x144, 0x19); break;
    case 0x4F:
    case 0x50: st_u16(rdram, r + 0x144, 0x1A); break;
    case 0x18B: st_u16(rdram, r + 0x144, 0x6E); break;
    default: break;
    }
}

constexpr Unit driven{.vtable = 0x8011A860, .prototype = 0x801F7FA0, .parent_proto = ovl1_func_8017AFAC,
                      .parent_ctor = ovl1_func_8017AEF4, .parent_dtor = ovl1_func_8017AED0, .category = 0x18,
                      .key = 0x4E, .values = driven_values, .fields = driven_fields, .record_size = 0x150,
                      .object_size = 0x220, .object_ctor = ovl1_func_80187630,
                      .ctor_for_create = ovl1_func_8017C480, .codes = driven_codes};

} // namespace

// Class 0x8011A540.
VESK_FUNC(ovl1_func_80179E70) { static_ctor(rdram, ctx, class_a540); }
VESK_FUNC(ovl1_func_80179EB8) { static_dtor(rdram, ctx, class_a540); }
VESK_FUNC(ovl1_func_80179EE8) { create_object(rdram, ctx, class_a540); }
VESK_FUNC(ovl1_func_80179F2C) { create_class(rdram, ctx, class_a540); }
VESK_FUNC(ovl1_func_80179F8C) { dtor(rdram, ctx, class_a540); }
VESK_FUNC(ovl1_func_80179FB0) { ctor(rdram, ctx, class_a540); }
VESK_FUNC(ovl1_func_80179FE8) { proto_ctor(rdram, ctx, class_a540); }

// Class 0x8011A560.
VESK_FUNC(ovl1_func_8017A030) { static_ctor(rdram, ctx, class_a560); }
VESK_FUNC(ovl1_func_8017A090) { static_dtor(rdram, ctx, class_a560); }
VESK_FUNC(ovl1_func_8017A0C0) { create_object(rdram, ctx, class_a560); }
VESK_FUNC(ovl1_func_8017A104) { create_class(rdram, ctx, class_a560); }
VESK_FUNC(ovl1_func_8017A194) { dtor(rdram, ctx, class_a560); }
VESK_FUNC(ovl1_func_8017A1B8) { ctor(rdram, ctx, class_a560); }
VESK_FUNC(ovl1_func_8017A234) { proto_ctor(rdram, ctx, class_a560); }

// The family-A unit: the family-A record and class 0x8011A580 share the static
// constructor and destructor.
VESK_FUNC(ovl1_func_8017A290) {
    call(rdram, ctx, ovl1_func_8017B210, {family_a.prototype});
    apply_values(rdram, family_a, family_a.prototype, true);
    call(rdram, ctx, ovl1_func_8017B210, {class_a580.prototype});
    apply_values(rdram, family_a, class_a580.prototype, true);
    apply_values(rdram, class_a580, class_a580.prototype, true);
}
VESK_FUNC(ovl1_func_8017A348) {
    static_dtor(rdram, ctx, class_a580);
    static_dtor(rdram, ctx, family_a);
}
VESK_FUNC(ovl1_func_8017A388) { dtor(rdram, ctx, class_a580); }
VESK_FUNC(ovl1_func_8017A3AC) { ctor(rdram, ctx, class_a580); }
VESK_FUNC(ovl1_func_8017A434) { proto_ctor(rdram, ctx, class_a580); }
VESK_FUNC(ovl1_func_8017A4A4) { create_class(rdram, ctx, family_a); }
VESK_FUNC(ovl1_func_8017A534) { create_object(rdram, ctx, family_a); }
VESK_FUNC(ovl1_func_8017A578) { ctor(rdram, ctx, family_a); }
VESK_FUNC(ovl1_func_8017A5F4) { proto_ctor(rdram, ctx, family_a); }
VESK_FUNC(ovl1_func_8017A640) { dtor(rdram, ctx, family_a); }

// Class 0x8011A5C0.
VESK_FUNC(ovl1_func_8017A660) { static_ctor(rdram, ctx, class_a5c0); }
VESK_FUNC(ovl1_func_8017A6D4) { static_dtor(rdram, ctx, class_a5c0); }
VESK_FUNC(ovl1_func_8017A704) { create_object(rdram, ctx, class_a5c0); }
VESK_FUNC(ovl1_func_8017A748) { create_class(rdram, ctx, class_a5c0); }
VESK_FUNC(ovl1_func_8017A800) { dtor(rdram, ctx, class_a5c0); }
VESK_FUNC(ovl1_func_8017A824) { ctor(rdram, ctx, class_a5c0); }
VESK_FUNC(ovl1_func_8017A8C8) { proto_ctor(rdram, ctx, class_a5c0); }

// Class 0x8011A5F0.
VESK_FUNC(ovl1_func_8017A940) { static_ctor(rdram, ctx, class_a5f0); }
VESK_FUNC(ovl1_func_8017A9A8) { static_dtor(rdram, ctx, class_a5f0); }
VESK_FUNC(ovl1_func_8017A9D8) { create_object(rdram, ctx, class_a5f0); }
VESK_FUNC(ovl1_func_8017AA1C) { create_class(rdram, ctx, class_a5f0); }
VESK_FUNC(ovl1_func_8017AAC0) { dtor(rdram, ctx, class_a5f0); }
VESK_FUNC(ovl1_func_8017AAE4) { ctor(rdram, ctx, class_a5f0); }
VESK_FUNC(ovl1_func_8017AB74) { proto_ctor(rdram, ctx, class_a5f0); }

// The craft class record.
VESK_FUNC(ovl1_func_8017ADC0) { create_class(rdram, ctx, craft); }
VESK_FUNC(ovl1_func_8017AE8C) { create_object(rdram, ctx, craft); }
VESK_FUNC(ovl1_func_8017AED0) { dtor(rdram, ctx, craft); }
VESK_FUNC(ovl1_func_8017AEF4) { ctor(rdram, ctx, craft); }
VESK_FUNC(ovl1_func_8017AFAC) { proto_ctor(rdram, ctx, craft); }

// Class 0x8011A820.
VESK_FUNC(ovl1_func_8017C080) { static_ctor(rdram, ctx, class_a820); }
VESK_FUNC(ovl1_func_8017C0C8) { static_dtor(rdram, ctx, class_a820); }
VESK_FUNC(ovl1_func_8017C0F8) { create_class(rdram, ctx, class_a820); }
VESK_FUNC(ovl1_func_8017C158) { create_object(rdram, ctx, class_a820); }
VESK_FUNC(ovl1_func_8017C19C) { dtor(rdram, ctx, class_a820); }
VESK_FUNC(ovl1_func_8017C1C0) { ctor(rdram, ctx, class_a820); }
VESK_FUNC(ovl1_func_8017C1F8) { proto_ctor(rdram, ctx, class_a820); }

// Class 0x8011A840.
VESK_FUNC(ovl1_func_8017C240) { static_ctor(rdram, ctx, class_a840); }
VESK_FUNC(ovl1_func_8017C290) { static_dtor(rdram, ctx, class_a840); }
VESK_FUNC(ovl1_func_8017C2C0) { create_class(rdram, ctx, class_a840); }
VESK_FUNC(ovl1_func_8017C350) { create_object(rdram, ctx, class_a840); }
VESK_FUNC(ovl1_func_8017C394) { dtor(rdram, ctx, class_a840); }
VESK_FUNC(ovl1_func_8017C3B8) { ctor(rdram, ctx, class_a840); }
VESK_FUNC(ovl1_func_8017C434) { proto_ctor(rdram, ctx, class_a840); }

// The driven-craft class record.
VESK_FUNC(ovl1_func_8017C480) { ctor(rdram, ctx, driven); }
VESK_FUNC(ovl1_func_8017C6E0) { static_ctor(rdram, ctx, driven); }
VESK_FUNC(ovl1_func_8017C7E0) { static_dtor(rdram, ctx, driven); }
VESK_FUNC(ovl1_func_8017C810) { create_class(rdram, ctx, driven); }
VESK_FUNC(ovl1_func_8017C854) { create_object(rdram, ctx, driven); }
VESK_FUNC(ovl1_func_8017C898) { dtor(rdram, ctx, driven); }
VESK_FUNC(ovl1_func_8017C8BC) { proto_ctor(rdram, ctx, driven); }
