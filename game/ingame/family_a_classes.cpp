// The class units of the family-A object classes (link providers, repair and
// resupply stations, debris pieces and sources, scrap stores, placement
// holders) and of the simple-object class that many others derive from. The
// debris class hands back an existing piece once 32 are out.
#include "translated_functions.h"

#include "ingame/object_class_unit.h"
#include "records/family_a.h"
#include "records/objects.h"

namespace {

using namespace class_units;

#define FAMILY_A_PARENTS                                                                                              \
    .parent_proto = ovl1_func_8017A5F4, .parent_ctor = ovl1_func_8017A578, .parent_dtor = ovl1_func_8017C01C

constexpr ProtoValue a9f0_values[] = {{0xBC, 4, 0, 0x8011AA10, 0x8011AA14}};
constexpr Field a9f0_fields[] = {{0xBC, Read::f32, 0xA6}};
constexpr Unit class_a9f0{.vtable = 0x8011A9F0, .prototype = 0x801F8630, FAMILY_A_PARENTS, .category = 0x1F,
                          .key = 0x04, .slot_first = 45, .slot_last = 54, .values = a9f0_values,
                          .fields = a9f0_fields, .record_size = 0xC0, .object_size = 0x1B0,
                          .object_ctor = ovl1_func_80176D90};

constexpr Field simple_fields[] = {{0xB8, Read::u16, 0xA7}, {0xBA, Read::u16, 0xA8}};
constexpr Unit simple{.vtable = 0x8011AA20, .prototype = 0x801F86F0, .parent_proto = ovl1_func_8017B210,
                      .parent_ctor = ovl1_func_8017B534, .parent_dtor = ovl1_func_8017C01C, .category = 0x20,
                      .key = 0x51, .group = 3, .fields = simple_fields, .record_size = 0xBC, .object_size = 0x1A4,
                      .object_ctor = ovl1_func_80195A98};

constexpr ProtoValue aaa0_values[] = {{0xBC, 4, 0, 0x8011AAC0, 0x8011AAC8}, {0xC0, 4, 0, 0x8011AAC4, 0x8011AACC}, {0xC4, 4, 100}};
constexpr Field aaa0_fields[] = {{0xBC, Read::f32, 0xB8}, {0xC0, Read::f32, 0xB9}, {0xC4, Read::s32, 0xBA}, {0xC8, Read::u16, 0xBB}};
constexpr Unit class_aaa0{.vtable = 0x8011AAA0, .prototype = 0x801F8AF0, FAMILY_A_PARENTS, .category = 0x23,
                          .key = 0x03, .slot_first = 60, .slot_last = 64, .values = aaa0_values,
                          .fields = aaa0_fields, .record_size = 0xCC, .object_size = StationObj::repair_size,
                          .object_ctor = ovl1_func_801773E8};

constexpr Cap debris_cap{DebrisPiece::list, DebrisPiece::count, DebrisPiece::cap, DebrisPiece::category};
constexpr Unit debris{.vtable = 0x8011AAF0, .prototype = 0x801F8D20, FAMILY_A_PARENTS, .category = 0x26,
                      .key = 0x3C, .group = 7, .record_size = 0xBC, .object_size = DebrisPiece::size,
                      .object_ctor = ovl1_func_80177440, .cap = &debris_cap};

constexpr Unit class_ab10{.vtable = 0x8011AB10, .prototype = 0x801F8DE0, FAMILY_A_PARENTS, .category = 0x27,
                          .key = 0x42, .record_size = 0xBC, .object_size = 0x1B0, .object_ctor = ovl1_func_80177C8C};

constexpr Field ab30_fields[] = {{0xBC, Read::s32, 0xAB}};
constexpr Unit class_ab30{.vtable = 0x8011AB30, .prototype = 0x801F8EA0, FAMILY_A_PARENTS, .category = 0x28,
                          .key = 0x06, .slot_first = 70, .slot_last = 74, .fields = ab30_fields,
                          .record_size = 0xC0, .object_size = 0x1B8, .object_ctor = ovl1_func_80177EE8};

constexpr Unit class_ab50{.vtable = 0x8011AB50, .prototype = 0x801F8F60, FAMILY_A_PARENTS, .category = 0x29,
                          .key = 0x40, .group = 5, .record_size = 0xBC, .object_size = 0x1B4,
                          .object_ctor = ovl1_func_80177FA8};

constexpr ProtoValue ab70_values[] = {{0xBC, 4, 0, 0x8011AB90, 0x8011AB98}, {0xC0, 4, 0, 0x8011AB94, 0x8011AB9C}, {0xC4, 2, 100}};
constexpr Field ab70_fields[] = {{0xBC, Read::f32, 0xBE}, {0xC0, Read::f32, 0xBF}, {0xC4, Read::copy16, 0}, {0xC6, Read::u16, 0xC1}};
constexpr Unit class_ab70{.vtable = 0x8011AB70, .prototype = 0x801F9020, FAMILY_A_PARENTS, .category = 0x2A,
                          .key = 0x05, .slot_first = 65, .slot_last = 69, .values = ab70_values,
                          .fields = ab70_fields, .record_size = 0xC8, .object_size = StationObj::resupply_size,
                          .object_ctor = ovl1_func_801782D8};

} // namespace

// Class 0x8011A9F0: link providers.
VESK_FUNC(ovl1_func_8017DDA0) { static_ctor(rdram, ctx, class_a9f0); }
VESK_FUNC(ovl1_func_8017DE04) { static_dtor(rdram, ctx, class_a9f0); }
VESK_FUNC(ovl1_func_8017DE34) { create_class(rdram, ctx, class_a9f0); }
VESK_FUNC(ovl1_func_8017DEC4) { create_object(rdram, ctx, class_a9f0); }
VESK_FUNC(ovl1_func_8017DF08) { dtor(rdram, ctx, class_a9f0); }
VESK_FUNC(ovl1_func_8017DF2C) { ctor(rdram, ctx, class_a9f0); }
VESK_FUNC(ovl1_func_8017DFA8) { proto_ctor(rdram, ctx, class_a9f0); }

// Class 0x8011AA20: the simple-object class.
VESK_FUNC(ovl1_func_8017E010) { static_ctor(rdram, ctx, simple); }
VESK_FUNC(ovl1_func_8017E060) { static_dtor(rdram, ctx, simple); }
VESK_FUNC(ovl1_func_8017E090) { create_class(rdram, ctx, simple); }
VESK_FUNC(ovl1_func_8017E134) { create_object(rdram, ctx, simple); }
VESK_FUNC(ovl1_func_8017E178) { dtor(rdram, ctx, simple); }
VESK_FUNC(ovl1_func_8017E19C) { ctor(rdram, ctx, simple); }
VESK_FUNC(ovl1_func_8017E22C) { proto_ctor(rdram, ctx, simple); }

// Class 0x8011AAA0: repair stations.
VESK_FUNC(ovl1_func_8017E900) { static_ctor(rdram, ctx, class_aaa0); }
VESK_FUNC(ovl1_func_8017E978) { static_dtor(rdram, ctx, class_aaa0); }
VESK_FUNC(ovl1_func_8017E9A8) { create_object(rdram, ctx, class_aaa0); }
VESK_FUNC(ovl1_func_8017E9EC) { create_class(rdram, ctx, class_aaa0); }
VESK_FUNC(ovl1_func_8017EAB8) { dtor(rdram, ctx, class_aaa0); }
VESK_FUNC(ovl1_func_8017EADC) { ctor(rdram, ctx, class_aaa0); }
VESK_FUNC(ovl1_func_8017EB94) { proto_ctor(rdram, ctx, class_aaa0); }

// Class 0x8011AAF0: debris pieces.
VESK_FUNC(ovl1_func_8017EF30) { create_object(rdram, ctx, debris); }
VESK_FUNC(ovl1_func_8017F068) { static_ctor(rdram, ctx, debris); }
VESK_FUNC(ovl1_func_8017F0B8) { static_dtor(rdram, ctx, debris); }
VESK_FUNC(ovl1_func_8017F0E8) { create_class(rdram, ctx, debris); }
VESK_FUNC(ovl1_func_8017F148) { dtor(rdram, ctx, debris); }
VESK_FUNC(ovl1_func_8017F16C) { ctor(rdram, ctx, debris); }
VESK_FUNC(ovl1_func_8017F1A4) { proto_ctor(rdram, ctx, debris); }

// Class 0x8011AB10: debris sources.
VESK_FUNC(ovl1_func_8017F1F0) { static_ctor(rdram, ctx, class_ab10); }
VESK_FUNC(ovl1_func_8017F238) { static_dtor(rdram, ctx, class_ab10); }
VESK_FUNC(ovl1_func_8017F268) { create_object(rdram, ctx, class_ab10); }
VESK_FUNC(ovl1_func_8017F2AC) { create_class(rdram, ctx, class_ab10); }
VESK_FUNC(ovl1_func_8017F30C) { dtor(rdram, ctx, class_ab10); }
VESK_FUNC(ovl1_func_8017F330) { ctor(rdram, ctx, class_ab10); }
VESK_FUNC(ovl1_func_8017F368) { proto_ctor(rdram, ctx, class_ab10); }

// Class 0x8011AB30: scrap stores.
VESK_FUNC(ovl1_func_8017F3B0) { static_ctor(rdram, ctx, class_ab30); }
VESK_FUNC(ovl1_func_8017F408) { static_dtor(rdram, ctx, class_ab30); }
VESK_FUNC(ovl1_func_8017F438) { create_object(rdram, ctx, class_ab30); }
VESK_FUNC(ovl1_func_8017F47C) { create_class(rdram, ctx, class_ab30); }
VESK_FUNC(ovl1_func_8017F50C) { dtor(rdram, ctx, class_ab30); }
VESK_FUNC(ovl1_func_8017F530) { ctor(rdram, ctx, class_ab30); }
VESK_FUNC(ovl1_func_8017F5AC) { proto_ctor(rdram, ctx, class_ab30); }

// Class 0x8011AB50: placement holders.
VESK_FUNC(ovl1_func_8017F600) { static_ctor(rdram, ctx, class_ab50); }
VESK_FUNC(ovl1_func_8017F650) { static_dtor(rdram, ctx, class_ab50); }
VESK_FUNC(ovl1_func_8017F680) { create_object(rdram, ctx, class_ab50); }
VESK_FUNC(ovl1_func_8017F6C4) { create_class(rdram, ctx, class_ab50); }
VESK_FUNC(ovl1_func_8017F724) { dtor(rdram, ctx, class_ab50); }
VESK_FUNC(ovl1_func_8017F748) { ctor(rdram, ctx, class_ab50); }
VESK_FUNC(ovl1_func_8017F780) { proto_ctor(rdram, ctx, class_ab50); }

// Class 0x8011AB70: resupply stations.
VESK_FUNC(ovl1_func_8017F7D0) { static_ctor(rdram, ctx, class_ab70); }
VESK_FUNC(ovl1_func_8017F848) { static_dtor(rdram, ctx, class_ab70); }
VESK_FUNC(ovl1_func_8017F878) { create_object(rdram, ctx, class_ab70); }
VESK_FUNC(ovl1_func_8017F8BC) { create_class(rdram, ctx, class_ab70); }
VESK_FUNC(ovl1_func_8017F97C) { dtor(rdram, ctx, class_ab70); }
VESK_FUNC(ovl1_func_8017F9A0) { ctor(rdram, ctx, class_ab70); }
VESK_FUNC(ovl1_func_8017FA4C) { proto_ctor(rdram, ctx, class_ab70); }
