#pragma once
// Redirects a compiled function by overwriting its first 12 bytes with an
// absolute jump (movabs rax, target; jmp rax). Mods hook and replace game
// functions this way; tests use it to fake a callee.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vesk {

constexpr std::size_t function_patch_size = 12;
using PatchBytes = std::array<uint8_t, function_patch_size>;

// The 12 bytes of a jump to target.
PatchBytes jump_patch_bytes(const void* target);

// Writes bytes over the start of func; returns the bytes that were there.
// False when the code page cannot be made writable.
bool write_code_bytes(void* func, const PatchBytes& bytes, PatchBytes* previous);

inline bool patch_function_jump(void* func, const void* target, PatchBytes* previous) {
    return write_code_bytes(func, jump_patch_bytes(target), previous);
}

} // namespace vesk
