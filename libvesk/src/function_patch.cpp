#include "vesk/function_patch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace vesk {

PatchBytes jump_patch_bytes(const void* target) {
    PatchBytes b{};
    uint64_t addr = reinterpret_cast<uint64_t>(target);
    b[0] = 0x48; // movabs rax, imm64
    b[1] = 0xB8;
    std::memcpy(&b[2], &addr, 8);
    b[10] = 0xFF; // jmp rax
    b[11] = 0xE0;
    return b;
}

bool write_code_bytes(void* func, const PatchBytes& bytes, PatchBytes* previous) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t start = reinterpret_cast<uintptr_t>(func) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(func) + function_patch_size + page - 1) & ~(page - 1);
    void* region = reinterpret_cast<void*>(start);
    if (mprotect(region, end - start, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) return false;
    if (previous) std::memcpy(previous->data(), func, function_patch_size);
    std::memcpy(func, bytes.data(), function_patch_size);
    __builtin___clear_cache(static_cast<char*>(func), static_cast<char*>(func) + function_patch_size);
    mprotect(region, end - start, PROT_READ | PROT_EXEC);
    return true;
}

} // namespace vesk
