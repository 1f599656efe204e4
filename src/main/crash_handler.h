#pragma once
// Crash reports in console terms: which translated game function faulted and
// which ones are on the stack, written to standard error and "crash_log.txt".

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vesk/sections.h"

namespace vd {

struct CrashIndexEntry {
    const void* host;   // start of the function's host code
    uint32_t vram;      // section ram + offset
    uint32_t rom_size;  // MIPS bytes; 0 for a host replacement
    uint16_t section;   // sections 1 to 47 share addresses, so keep which one
};

// Builds the function index over the section table (sorted by host address).
std::vector<CrashIndexEntry> build_crash_index(const SectionTableEntry* table, size_t count);

// The entry whose code holds host address x, or null.
const CrashIndexEntry* find_crash_entry(const std::vector<CrashIndexEntry>& index, const void* x);

// The function's name as the game code spells it (func_, ovl1_func_, ...).
// Writes into out (at least 24 bytes) without allocating; returns the length.
size_t crash_function_name(const CrashIndexEntry& e, char* out);

// Builds the index and installs the fault handlers (SIGSEGV, SIGBUS, SIGILL, SIGFPE).
void install_crash_handler(const SectionTableEntry* table, size_t count);

// Gives the calling thread a stack of its own for the fault handler, so that
// a thread whose stack ran out still gets its report. Once per thread; the
// stack goes when the thread ends.
void prepare_crash_stack();

void set_crash_rdram_base(uint8_t* rdram);
// The application folder; the log falls back to it when the current folder fails.
void set_crash_log_folder(const char* folder);
// Shows the final message to the user; none by default (tests, headless runs).
void set_crash_message_box(void (*show)(const char* title, const char* text));

// The missing-function handler get_function calls on a miss; never returns.
[[noreturn]] void report_missing_function(uint32_t vram);

} // namespace vd
