// Further class units: two simple-object subclasses, the hit-point class
// record that plain hit-point objects and the launcher, mine and turret
// records derive from, and two driven-craft subclasses.
#include "translated_functions.h"

#include "ingame/object_class_unit.h"
#include "records/objects.h"

namespace {

using namespace class_units;

constexpr ProtoValue ac90_values[] = {{0xBC, 4, 500}};
constexpr Field ac90_fields[] = {{0xBC, Read::s32, 0x26}};
constexpr Unit class_ac90{.vtable = 0x8011AC90, .prototype = 0x801F9660, .parent_proto = ovl1_func_8017E22C,
                          .parent_ctor = ovl1_func_8017E19C, .parent_dtor = ovl1_func_8017E178, .category = 0x09,
                          .key = 0x09, .values = ac90_values, .fields = ac90_fields, .record_size = 0xC0,
                          .object_size = 0x1A4, .object_ctor = ovl1_func_801941C8};

// Its destructors call the simple-object destructor as they stand.
constexpr ProtoValue acb0_values[] = {{0xBC, 4, 0}, {0xC0, 4, 0, 0x8011ACD0, 0x8011ACD4}};
constexpr Field acb0_fields[] = {{0xBC, Read::u16_ref, 0x23, ovl1_func_80165C84}, {0xC0, Read::f32, 0x56}};
constexpr Unit class_acb0{.vtable = 0x8011ACB0, .prototype = 0x801F9720, .parent_proto = ovl1_func_8017E22C,
                          .parent_ctor = ovl1_func_8017E19C, .parent_dtor = ovl1_func_8017E178, .category = 0x13,
                          .key = 0x0D, .values = acb0_values, .fields = acb0_fields, .record_size = 0xC4,
                          .object_size = 0x1A4, .object_ctor = ovl1_func_8019467C, .dtor_keeps_vtable = true,
                          .static_dtor_keeps_vtable = true};

constexpr ProtoValue ace0_values[] = {{0x30, 2, 150}, {0xBC, 4, 0, 0x8011AD00, 0x8011AD04}};
constexpr Field ace0_fields[] = {{0xBC, Read::f32, 0x78}};
constexpr Unit hit_point{.vtable = 0x8011ACE0, .prototype = 0x801F97F0, .parent_proto = ovl1_func_8017A5F4,
                         .parent_ctor = ovl1_func_8017A578, .parent_dtor = ovl1_func_8017C01C, .category = 0x1B,
                         .key = 0x50, .group = 5, .values = ace0_values, .fields = ace0_fields,
                         .record_size = 0xC0, .object_size = 0x1B4, .object_ctor = ovl1_func_80178AC4};

void ad10_codes(uint8_t* rdram, uint32_t r, int32_t) {
    st_u16(rdram, r + 0x144, 34);
    st_u16(rdram, r + 0x14A, 35);
}
constexpr ProtoValue ad10_values[] = {{0x2A, 1, 0}, {0x150, 4, 0, 0x8011AD30, 0x8011AD34}};
constexpr Field ad10_fields[] = {{0x150, Read::f32, 0xBC}};
constexpr Unit class_ad10{.vtable = 0x8011AD10, .prototype = 0x801F98B0, .parent_proto = ovl1_func_8017C8BC,
                          .parent_ctor = ovl1_func_8017C480, .parent_dtor = ovl1_func_8017C898, .category = 0x24,
                          .key = 0x18, .values = ad10_values, .fields = ad10_fields, .record_size = 0x154,
                          .object_size = 0x220, .object_ctor = ovl1_func_8018E038, .codes = ad10_codes};

constexpr ProtoValue ad40_values[] = {{0x150, 4, 0, 0x8011AD60, 0x8011AD64}};
constexpr Field ad40_fields[] = {{0x150, Read::f32, 0xC2}};
constexpr Unit class_ad40{.vtable = 0x8011AD40, .prototype = 0x801F9A10, .parent_proto = ovl1_func_8017C8BC,
                          .parent_ctor = ovl1_func_8017C480, .parent_dtor = ovl1_func_8017C898, .category = 0x2B,
                          .key = 0x13, .slot_first = 25, .slot_last = 34, .values = ad40_values,
                          .fields = ad40_fields, .record_size = 0x154, .object_size = 0x23C,
                          .object_ctor = ovl1_func_8018FAC0};

} // namespace

// Class 0x8011AC90.
VESK_FUNC(ovl1_func_80180950) { static_ctor(rdram, ctx, class_ac90); }
VESK_FUNC(ovl1_func_801809A0) { static_dtor(rdram, ctx, class_ac90); }
VESK_FUNC(ovl1_func_801809D0) { create_class(rdram, ctx, class_ac90); }
VESK_FUNC(ovl1_func_80180A60) { create_object(rdram, ctx, class_ac90); }
VESK_FUNC(ovl1_func_80180AA4) { dtor(rdram, ctx, class_ac90); }
VESK_FUNC(ovl1_func_80180AC8) { ctor(rdram, ctx, class_ac90); }
VESK_FUNC(ovl1_func_80180B44) { proto_ctor(rdram, ctx, class_ac90); }

// Class 0x8011ACB0.
VESK_FUNC(ovl1_func_80180B90) { static_ctor(rdram, ctx, class_acb0); }
VESK_FUNC(ovl1_func_80180BE8) { static_dtor(rdram, ctx, class_acb0); }
VESK_FUNC(ovl1_func_80180C0C) { create_class(rdram, ctx, class_acb0); }
VESK_FUNC(ovl1_func_80180CD4) { create_object(rdram, ctx, class_acb0); }
VESK_FUNC(ovl1_func_80180D18) { ctor(rdram, ctx, class_acb0); }
VESK_FUNC(ovl1_func_80180DCC) { proto_ctor(rdram, ctx, class_acb0); }
VESK_FUNC(ovl1_func_80180E20) { dtor(rdram, ctx, class_acb0); }

// Class 0x8011ACE0, the hit-point class record; its static constructor has a
// second entry one instruction earlier.
VESK_FUNC(ovl1_func_80180E3C) { static_ctor(rdram, ctx, hit_point); }
VESK_FUNC(ovl1_func_80180E40) { static_ctor(rdram, ctx, hit_point); }
VESK_FUNC(ovl1_func_80180EA4) { static_dtor(rdram, ctx, hit_point); }
VESK_FUNC(ovl1_func_80180ED4) { create_object(rdram, ctx, hit_point); }
VESK_FUNC(ovl1_func_80180F18) { create_class(rdram, ctx, hit_point); }
VESK_FUNC(ovl1_func_80180FA8) { dtor(rdram, ctx, hit_point); }
VESK_FUNC(ovl1_func_80180FCC) { ctor(rdram, ctx, hit_point); }
VESK_FUNC(ovl1_func_80181048) { proto_ctor(rdram, ctx, hit_point); }

// Class 0x8011AD10.
VESK_FUNC(ovl1_func_801810B0) { static_ctor(rdram, ctx, class_ad10); }
VESK_FUNC(ovl1_func_80181108) { static_dtor(rdram, ctx, class_ad10); }
VESK_FUNC(ovl1_func_80181138) { create_object(rdram, ctx, class_ad10); }
VESK_FUNC(ovl1_func_8018117C) { create_class(rdram, ctx, class_ad10); }
VESK_FUNC(ovl1_func_8018121C) { dtor(rdram, ctx, class_ad10); }
VESK_FUNC(ovl1_func_80181240) { ctor(rdram, ctx, class_ad10); }
VESK_FUNC(ovl1_func_801812CC) { proto_ctor(rdram, ctx, class_ad10); }

// Class 0x8011AD40.
VESK_FUNC(ovl1_func_80181320) { static_ctor(rdram, ctx, class_ad40); }
VESK_FUNC(ovl1_func_80181384) { static_dtor(rdram, ctx, class_ad40); }
VESK_FUNC(ovl1_func_801813B4) { create_object(rdram, ctx, class_ad40); }
VESK_FUNC(ovl1_func_801813F8) { create_class(rdram, ctx, class_ad40); }
VESK_FUNC(ovl1_func_80181488) { dtor(rdram, ctx, class_ad40); }
VESK_FUNC(ovl1_func_801814AC) { ctor(rdram, ctx, class_ad40); }
VESK_FUNC(ovl1_func_80181528) { proto_ctor(rdram, ctx, class_ad40); }
