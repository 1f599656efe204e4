#pragma once
// Host helpers the world-object files share: the growable pointer array's
// append and erase, and a virtual call through an object's table.

#include <cstdint>
#include <initializer_list>

#include "vesk/game_code.h"

namespace objects {

// Appends v to the PtrVector at l; when full, the storage grows to size + max(size, 1).
void ptr_vector_append(uint8_t* rdram, CpuContext* ctx, uint32_t l, uint32_t v);
// Takes the first element equal to v out of the PtrVector at l, moving the later ones
// down; false when there is none.
bool ptr_vector_erase(uint8_t* rdram, uint32_t l, uint32_t v);

// Calls slot k of the vtable whose address is the word at o + vtable_word, with the
// slot's this-adjustment added to o for a0 and the further words in a1..; v0 comes back.
uint32_t virtual_call(uint8_t* rdram, CpuContext* ctx, uint32_t o, uint32_t vtable_word, uint32_t k,
                      std::initializer_list<uint32_t> rest = {});

} // namespace objects

namespace objects {

// The entry of tag in the record a ParamCursor at cursor spans (first occurrence), or 0.
uint32_t param_entry(uint8_t* rdram, uint32_t cursor, uint32_t tag);

} // namespace objects
