#include "crash_handler.h"

#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// The stack scan reads raw stack words, redzones of instrumented frames
// included: address checking would report them and no log would be written.
#define VD_NO_ADDRESS_CHECKS __attribute__((no_sanitize("address")))

namespace vd {

namespace {

constexpr const char* crash_header = "Vandrel: Oskarune Veskiled crashed.\n";
constexpr const char* box_title = "Vandrel: Oskarune Veskiled";
constexpr const char* box_text =
    "The game crashed. Details were saved to crash_log.txt in the game's folder -- please include that file "
    "when reporting the problem.";
constexpr uint64_t stack_scan_bytes = 0x10000;
constexpr int stack_lines_max = 24;

std::vector<CrashIndexEntry> g_index;
uint8_t* g_rdram = nullptr;
char g_fallback_path[1024] = {0};
std::atomic<bool> g_reported{false};
void (*g_message_box)(const char*, const char*) = nullptr;
int g_probe_pipe[2] = {-1, -1};

struct Module {
    uintptr_t base;
    uintptr_t begin;
    uintptr_t end;
};
Module g_modules[128];
size_t g_module_count = 0;

// A fixed buffer: nothing in the fault path may allocate or use stdio.
struct Report {
    char data[8192];
    size_t len = 0;

    void put(const char* s) {
        while (*s && len < sizeof(data)) data[len++] = *s++;
    }
    void put(const char* s, size_t n) {
        for (size_t i = 0; i < n && len < sizeof(data); ++i) data[len++] = s[i];
    }
    void hex(uint64_t v, int min_digits) {
        char tmp[16];
        int n = 0;
        do {
            tmp[n++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v && n < 16);
        while (n < min_digits) tmp[n++] = '0';
        while (n) put(&tmp[--n], 1);
    }
    void hex8_upper(uint32_t v) {
        for (int s = 28; s >= 0; s -= 4) {
            char c = "0123456789ABCDEF"[(v >> s) & 15];
            put(&c, 1);
        }
    }
};

int collect_module(struct dl_phdr_info* info, size_t, void*) {
    if (g_module_count == std::size(g_modules)) return 1;
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        lo = std::min<uintptr_t>(lo, info->dlpi_addr + ph.p_vaddr);
        hi = std::max<uintptr_t>(hi, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
    }
    if (lo < hi) g_modules[g_module_count++] = {lo, lo, hi};
    return 0;
}

uintptr_t module_base_of(uintptr_t addr) {
    for (size_t i = 0; i < g_module_count; ++i)
        if (addr >= g_modules[i].begin && addr < g_modules[i].end) return g_modules[i].base;
    return 0;
}

// True when the byte at p can be read: the kernel copies it into a pipe, or
// reports EFAULT, without faulting us.
// Plain system calls: a library's write could check the byte first.
bool readable(const void* p) {
    if (g_probe_pipe[1] < 0) return false;
    if (syscall(SYS_write, g_probe_pipe[1], p, 1) != 1) return false;
    char sink;
    return syscall(SYS_read, g_probe_pipe[0], &sink, 1) == 1;
}

void open_probe() {
    if (g_probe_pipe[0] < 0 && pipe2(g_probe_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_probe_pipe[0] = g_probe_pipe[1] = -1;
}

// How many 8-byte words from sp upward can be scanned.
size_t stack_word_count(uintptr_t sp) {
    const uintptr_t page = 4096;
    uintptr_t end = sp;
    uintptr_t limit = sp + stack_scan_bytes;
    while (end < limit) {
        if (!readable(reinterpret_cast<const void*>(end))) break;
        end = (end & ~(page - 1)) + page;
    }
    end = std::min(end, limit);
    return end > sp ? (end - sp) / 8 : 0;
}

void put_function(Report& r, const CrashIndexEntry& e) {
    char name[32];
    size_t n = crash_function_name(e, name);
    r.put(name, n);
}

VD_NO_ADDRESS_CHECKS void walk_stack(Report& r, const uint64_t* words, size_t count) {
    const CrashIndexEntry* last = nullptr;
    int lines = 0;
    for (size_t i = 0; i < count && lines < stack_lines_max; ++i) {
        const CrashIndexEntry* e = find_crash_entry(g_index, reinterpret_cast<const void*>(words[i]));
        if (!e || (last && last->vram == e->vram && last->section == e->section)) continue;
        r.put("  ");
        put_function(r, *e);
        r.put("\n");
        last = e;
        ++lines;
    }
}

void write_all(int fd, const Report& r) {
    size_t off = 0;
    while (off < r.len) {
        ssize_t n = write(fd, r.data + off, r.len - off);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

int open_log() {
    int fd = open("crash_log.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 && g_fallback_path[0]) fd = open(g_fallback_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd;
}

void deliver(const Report& r) {
    write_all(STDERR_FILENO, r);
    int fd = open_log();
    if (fd >= 0) {
        write_all(fd, r);
        close(fd);
    }
}

void write_crash_report(Report& r, const char* exception_name, uintptr_t exception_address, uintptr_t module_base,
                        bool has_data_address, uintptr_t data_address, bool is_write, const uint64_t* stack,
                        size_t word_count) {
    r.put(crash_header);
    r.put("Exception: ");
    r.put(exception_name);
    r.put("\nFault offset: 0x");
    r.hex(exception_address - module_base, 1);
    r.put("\n");
    const CrashIndexEntry* e = find_crash_entry(g_index, reinterpret_cast<const void*>(exception_address));
    if (e) {
        r.put("In game function: ");
        put_function(r, *e);
        r.put(" (+0x");
        r.hex(exception_address - reinterpret_cast<uintptr_t>(e->host), 1);
        r.put(" host bytes)\n");
    } else {
        r.put("Not in a veskiled game function.\n");
    }
    if (has_data_address) {
        r.put(is_write ? "Writing" : "Reading");
        uintptr_t base = reinterpret_cast<uintptr_t>(g_rdram);
        if (g_rdram && data_address >= base && data_address - base < 0x100000000ull) {
            r.put(" N64 address 0x");
            r.hex8_upper(static_cast<uint32_t>(data_address - base + 0x80000000ull));
            r.put("\n");
        } else {
            r.put(" host address 0x");
            r.hex(data_address, 1);
            r.put(" (outside N64 memory)\n");
        }
    }
    r.put("Game functions on the stack (most recent first, best effort):\n");
    walk_stack(r, stack, word_count);
}

const char* signal_name(int sig, const siginfo_t* info, uintptr_t fault, uintptr_t sp) {
    switch (sig) {
    case SIGSEGV:
        // A fault just below the stack pointer is the stack running out.
        if (fault + 0x10000 >= sp && fault < sp + 0x1000) return "stack overflow";
        return "access violation";
    case SIGBUS: return "in-page error";
    case SIGILL: return "illegal instruction";
    case SIGFPE: return info->si_code == FPE_INTDIV ? "integer divide by zero" : "unhandled exception";
    default: return "unhandled exception";
    }
}

Report g_fault_report;
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

void restore_default(int sig) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void on_fault(int sig, siginfo_t* info, void* context) {
    restore_default(sig);
    if (g_reported.exchange(true)) return; // the first crash is being reported; re-faulting ends us
    auto* uc = static_cast<ucontext_t*>(context);
    uintptr_t ip = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    uintptr_t sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
    bool has_data = sig == SIGSEGV || sig == SIGBUS;
    uintptr_t data = reinterpret_cast<uintptr_t>(info->si_addr);
    bool is_write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0; // page-fault error code, W bit
    size_t words = stack_word_count(sp);
    g_fault_report.len = 0;
    write_crash_report(g_fault_report, signal_name(sig, info, data, sp), ip, module_base_of(ip), has_data, data,
                       is_write, reinterpret_cast<const uint64_t*>(sp), words);
    deliver(g_fault_report);
    if (g_message_box) g_message_box(box_title, box_text);
    // Faults re-run the instruction and end the process with the default action;
    // a signal sent from outside has to be raised again.
    if (info->si_code <= 0) raise(sig);
}

// Room for the report and the message box; pages are only used when touched.
constexpr size_t crash_stack_bytes = 256 * 1024;

// A thread's own stack for the fault handler, let go when the thread ends.
struct CrashStack {
    uint8_t* memory = nullptr;
    ~CrashStack() {
        if (!memory) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        delete[] memory;
    }
};
thread_local CrashStack t_crash_stack;

} // namespace

void prepare_crash_stack() {
    if (t_crash_stack.memory) return;
    // One set up by someone else (a sanitizer's) serves as well and stays theirs.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= crash_stack_bytes)
        return;
    auto* memory = new (std::nothrow) uint8_t[crash_stack_bytes];
    if (!memory) return;
    stack_t ss{};
    ss.ss_sp = memory;
    ss.ss_size = crash_stack_bytes;
    if (sigaltstack(&ss, nullptr) != 0) {
        delete[] memory;
        return;
    }
    t_crash_stack.memory = memory;
}

std::vector<CrashIndexEntry> build_crash_index(const SectionTableEntry* table, size_t count) {
    std::vector<CrashIndexEntry> index;
    for (size_t s = 0; s < count; ++s)
        for (size_t f = 0; f < table[s].num_funcs; ++f) {
            const FuncEntry& fe = table[s].funcs[f];
            index.push_back({reinterpret_cast<const void*>(fe.func), table[s].ram + fe.offset, fe.rom_size,
                             static_cast<uint16_t>(table[s].index)});
        }
    std::sort(index.begin(), index.end(),
              [](const CrashIndexEntry& a, const CrashIndexEntry& b) { return a.host < b.host; });
    return index;
}

const CrashIndexEntry* find_crash_entry(const std::vector<CrashIndexEntry>& index, const void* x) {
    auto it = std::upper_bound(index.begin(), index.end(), x,
                               [](const void* v, const CrashIndexEntry& e) { return v < e.host; });
    if (it == index.begin()) return nullptr;
    const CrashIndexEntry& e = *(it - 1);
    uint64_t limit = e.rom_size ? static_cast<uint64_t>(e.rom_size) * 64 + 0x10000 : 0x800;
    uint64_t distance = reinterpret_cast<uintptr_t>(x) - reinterpret_cast<uintptr_t>(e.host);
    return distance <= limit ? &e : nullptr;
}

size_t crash_function_name(const CrashIndexEntry& e, char* out) {
    size_t n = 0;
    if (e.section > 0) {
        const char* p = "ovl";
        while (*p) out[n++] = *p++;
        unsigned k = e.section - 1u;
        if (k >= 10) out[n++] = static_cast<char>('0' + k / 10);
        out[n++] = static_cast<char>('0' + k % 10);
        out[n++] = '_';
    }
    const char* f = "func_";
    while (*f) out[n++] = *f++;
    for (int s = 28; s >= 0; s -= 4) out[n++] = "0123456789ABCDEF"[(e.vram >> s) & 15];
    out[n] = '\0';
    return n;
}

void install_crash_handler(const SectionTableEntry* table, size_t count) {
    g_index = build_crash_index(table, count);
    g_module_count = 0;
    dl_iterate_phdr(collect_module, nullptr);
    open_probe();

    prepare_crash_stack();

    struct sigaction sa {};
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : fault_signals) sigaction(sig, &sa, nullptr);
    vesk::set_missing_function_handler(report_missing_function);
}

void set_crash_rdram_base(uint8_t* rdram) { g_rdram = rdram; }

void set_crash_log_folder(const char* folder) {
    size_t n = std::strlen(folder);
    const char* name = "/crash_log.txt";
    if (n + std::strlen(name) + 1 > sizeof(g_fallback_path)) {
        g_fallback_path[0] = '\0';
        return;
    }
    std::memcpy(g_fallback_path, folder, n);
    std::memcpy(g_fallback_path + n, name, std::strlen(name) + 1);
}

void set_crash_message_box(void (*show)(const char*, const char*)) { g_message_box = show; }

// Uninstrumented too: the marker must live on the real stack, not in a
// sanitizer's stand-in frame.
VD_NO_ADDRESS_CHECKS void report_missing_function(uint32_t vram) {
    static Report r;
    r.len = 0;
    open_probe();
    volatile uint64_t marker = 0;
    uintptr_t sp = reinterpret_cast<uintptr_t>(&marker) & ~uintptr_t{7};
    size_t words = stack_word_count(sp);
    r.put(crash_header);
    r.put("The game called a function the port doesn't have: 0x");
    r.hex8_upper(vram);
    r.put("\nGame functions on the stack (most recent first, best effort):\n");
    if (words) walk_stack(r, reinterpret_cast<const uint64_t*>(sp), words);
    deliver(r);
    if (g_message_box) g_message_box(box_title, box_text);
    std::fflush(nullptr);
    _exit(1);
}

} // namespace vd
