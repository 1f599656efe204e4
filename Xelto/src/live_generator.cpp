#include "xelto/live_generator.h"

#include <asmjit/x86.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "vesk/mips_ops.h"

namespace Xelto {

using namespace asmjit;
namespace xr = asmjit::x86;

// ---- executable memory -------------------------------------------------

namespace {

// A file mapped twice: code is written through one view and runs from the
// other. Free space is kept as runs of granules, merged when neighbours free.
struct CodeArena {
    uint8_t* exec = nullptr;
    uint8_t* write = nullptr;
    std::map<size_t, size_t> free_runs; // offset -> length
};

constexpr size_t arena_size = 32u << 20;
constexpr size_t arena_granule = 64;
// Larger blocks get pages of their own, so one batch cannot pin an arena.
constexpr size_t largest_arena_block = arena_size / 4;

struct CodeArenas {
    std::mutex mutex;
    std::vector<std::unique_ptr<CodeArena>> list;
    bool unavailable = false; // no double mapping on this system
};

// Never destroyed: code may run, and blocks be freed, during static destruction.
CodeArenas& code_arenas() {
    static CodeArenas* arenas = new CodeArenas;
    return *arenas;
}

std::unique_ptr<CodeArena> map_arena() {
    const int fd = memfd_create("xelto-code", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    auto arena = std::make_unique<CodeArena>();
    void* write = MAP_FAILED;
    void* exec = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(arena_size)) == 0) {
        write = mmap(nullptr, arena_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        exec = mmap(nullptr, arena_size, PROT_READ | PROT_EXEC, MAP_SHARED, fd, 0);
    }
    close(fd);
    if (write == MAP_FAILED || exec == MAP_FAILED) {
        if (write != MAP_FAILED) munmap(write, arena_size);
        if (exec != MAP_FAILED) munmap(exec, arena_size);
        return nullptr;
    }
    arena->write = static_cast<uint8_t*>(write);
    arena->exec = static_cast<uint8_t*>(exec);
    arena->free_runs.emplace(0, arena_size);
    return arena;
}

// First fit; the run's remainder stays free.
bool take_run(CodeArena& arena, size_t length, size_t& offset) {
    for (auto it = arena.free_runs.begin(); it != arena.free_runs.end(); ++it) {
        if (it->second < length) continue;
        offset = it->first;
        const size_t rest = it->second - length;
        arena.free_runs.erase(it);
        if (rest != 0) arena.free_runs.emplace(offset + length, rest);
        return true;
    }
    return false;
}

void give_back_run(CodeArena& arena, size_t offset, size_t length) {
    auto next = arena.free_runs.lower_bound(offset);
    if (next != arena.free_runs.begin()) {
        auto before = std::prev(next);
        if (before->first + before->second == offset) {
            offset = before->first;
            length += before->second;
            arena.free_runs.erase(before);
        }
    }
    if (next != arena.free_runs.end() && offset + length == next->first) {
        length += next->second;
        arena.free_runs.erase(next);
    }
    arena.free_runs.emplace(offset, length);
}

} // namespace

ExecutableBlock::~ExecutableBlock() { reset(); }

ExecutableBlock::ExecutableBlock(ExecutableBlock&& other) noexcept
    : data_(other.data_), writable_(other.writable_), size_(other.size_), mapped_(other.mapped_),
      arena_(other.arena_) {
    other.data_ = other.writable_ = nullptr;
    other.size_ = other.mapped_ = 0;
    other.arena_ = nullptr;
}

ExecutableBlock& ExecutableBlock::operator=(ExecutableBlock&& other) noexcept {
    if (this != &other) {
        reset();
        data_ = other.data_;
        writable_ = other.writable_;
        size_ = other.size_;
        mapped_ = other.mapped_;
        arena_ = other.arena_;
        other.data_ = other.writable_ = nullptr;
        other.size_ = other.mapped_ = 0;
        other.arena_ = nullptr;
    }
    return *this;
}

bool ExecutableBlock::allocate(size_t size) {
    reset();
    const size_t length = ((size ? size : 1) + arena_granule - 1) / arena_granule * arena_granule;
    if (length <= largest_arena_block) {
        CodeArenas& arenas = code_arenas();
        std::lock_guard<std::mutex> lock(arenas.mutex);
        if (!arenas.unavailable) {
            size_t offset = 0;
            CodeArena* from = nullptr;
            for (auto& arena : arenas.list) {
                if (take_run(*arena, length, offset)) {
                    from = arena.get();
                    break;
                }
            }
            if (from == nullptr) {
                if (auto arena = map_arena()) {
                    arenas.list.push_back(std::move(arena));
                    from = arenas.list.back().get();
                    take_run(*from, length, offset);
                } else {
                    arenas.unavailable = true;
                }
            }
            if (from != nullptr) {
                data_ = from->exec + offset;
                writable_ = from->write + offset;
                size_ = size;
                mapped_ = length;
                arena_ = from;
                return true;
            }
        }
    }
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t mapped = ((size ? size : 1) + page - 1) / page * page;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    data_ = writable_ = static_cast<uint8_t*>(p);
    size_ = size;
    mapped_ = mapped;
    return true;
}

bool ExecutableBlock::seal() {
    if (!data_) return false;
    if (arena_ != nullptr) {
        // The executable view never was writable; only the caches need telling.
        __builtin___clear_cache(reinterpret_cast<char*>(data_), reinterpret_cast<char*>(data_ + size_));
        return true;
    }
    __builtin___clear_cache(reinterpret_cast<char*>(data_), reinterpret_cast<char*>(data_ + size_));
    return mprotect(data_, mapped_, PROT_READ | PROT_EXEC) == 0;
}

void ExecutableBlock::reset() {
    if (arena_ != nullptr) {
        CodeArena& arena = *static_cast<CodeArena*>(arena_);
        // Whatever still jumps here traps instead of running the next batch's code.
        std::memset(writable_, 0xCC, mapped_);
        std::lock_guard<std::mutex> lock(code_arenas().mutex);
        give_back_run(arena, static_cast<size_t>(data_ - arena.exec), mapped_);
    } else if (data_) {
        munmap(data_, mapped_);
    }
    data_ = writable_ = nullptr;
    size_ = mapped_ = 0;
    arena_ = nullptr;
}

void LiveCompiledCode::set_reference_call_target(size_t i, TranslatedFunction target) {
    *reference_calls[i].patch_point = reinterpret_cast<uint64_t>(target);
}

void LiveCompiledCode::bind_import(size_t import_index, TranslatedFunction target) {
    auto [first, last] = import_calls.equal_range(import_index);
    for (auto it = first; it != last; ++it) *it->second = reinterpret_cast<uint64_t>(target);
}

// ---- host routines called by generated code ------------------------------

extern "C" uint32_t xelto_read_fpu_control() {
    switch (std::fegetround()) {
    case FE_TONEAREST: return 0;
    case FE_TOWARDZERO: return 1;
    case FE_UPWARD: return 2;
    case FE_DOWNWARD: return 3;
    default: return 0;
    }
}

extern "C" void xelto_write_fpu_control(uint32_t value) {
    static const int modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    std::fesetround(modes[value & 3]);
}

namespace {

// Rounding conversions with the console's out-of-range rule (the most negative
// integer), shared with ahead-of-time code through the truncation helpers.
// round.* rounds halves to even, as the CPU does.
int32_t round_w_s(float v) { return vesk::trunc_to_s32(vesk::round_half_even(static_cast<double>(v))); }
int32_t round_w_d(double v) { return vesk::trunc_to_s32(vesk::round_half_even(v)); }
int64_t round_l_s(float v) { return vesk::trunc_to_s64(vesk::round_half_even(static_cast<double>(v))); }
int64_t round_l_d(double v) { return vesk::trunc_to_s64(vesk::round_half_even(v)); }
int32_t ceil_w_s(float v) { return vesk::trunc_to_s32(std::ceil(static_cast<double>(v))); }
int32_t ceil_w_d(double v) { return vesk::trunc_to_s32(std::ceil(v)); }
int64_t ceil_l_s(float v) { return vesk::trunc_to_s64(std::ceil(static_cast<double>(v))); }
int64_t ceil_l_d(double v) { return vesk::trunc_to_s64(std::ceil(v)); }
int32_t floor_w_s(float v) { return vesk::trunc_to_s32(std::floor(static_cast<double>(v))); }
int32_t floor_w_d(double v) { return vesk::trunc_to_s32(std::floor(v)); }
int64_t floor_l_s(float v) { return vesk::trunc_to_s64(std::floor(static_cast<double>(v))); }
int64_t floor_l_d(double v) { return vesk::trunc_to_s64(std::floor(v)); }

[[noreturn]] void trap_fired(const char* function_name, uint32_t vram) {
    std::printf("Encountered trap in %s at original vram 0x%08X\n", function_name, vram);
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(1);
}

[[noreturn]] void ran_past_end(const char* function_name) {
    std::printf("Function %s ran past its last instruction\n", function_name);
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(1);
}

[[noreturn]] void unhandled_syscall(uint32_t vram) {
    std::printf("Encountered syscall without a handler at original vram 0x%08X\n", vram);
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(1);
}

// Register roles: callee-saved registers hold the values that live across calls.
const xr::Gp MemBase = xr::rbx; // rdram + 0x80000000
const xr::Gp Ctx = xr::rbp;
const xr::Gp Cond = xr::r12;
const xr::Gp Hi = xr::r13;
const xr::Gp Lo = xr::r14;
const xr::Gp R0 = xr::rax;
const xr::Gp R1 = xr::rcx;
const xr::Gp R2 = xr::rdx;
const xr::Gp R3 = xr::r8;
const xr::Gp R4 = xr::r9;
// Host registers that hold guest integer registers between labels and calls;
// none of them is a scratch, an argument set up inside an operation, or a
// fixed role. r15 is pushed by the prologue; the rest are caller-saved, so
// every host call is preceded by a write-back and the cache is emptied.
// R4 is one of them too: the unaligned accesses, its only other use, save it
// on the stack around their masks.
const xr::Gp cache_regs[] = {xr::r15, xr::r10, xr::r11, xr::rsi, xr::rdi, xr::r9};
constexpr int cache_slots = 6;

constexpr int32_t gpr_offset(int n) { return 8 * n; }
constexpr int32_t fpr_offset(int n) { return 0x100 + 8 * n; }
constexpr int32_t odd_float_base_offset = static_cast<int32_t>(offsetof(CpuContext, odd_float_base));

class FlagOnError : public ErrorHandler {
public:
    explicit FlagOnError(bool& failed) : failed_(failed) {}
    void handleError(Error, const char*, BaseEmitter*) override { failed_ = true; }

private:
    bool& failed_;
};

bool is_imm_operand(OperandKind k) {
    return k == OperandKind::ImmUnsigned16 || k == OperandKind::ImmSigned16 || k == OperandKind::ShiftAmount ||
           k == OperandKind::ShiftAmountPlus32 || k == OperandKind::Zero;
}
bool is_high_word(OperandKind k) {
    return k == OperandKind::HighWordFd || k == OperandKind::HighWordFs || k == OperandKind::HighWordFt;
}
bool is_single(OperandKind k) {
    return k == OperandKind::SingleFd || k == OperandKind::SingleFs || k == OperandKind::SingleFt;
}
bool is_load(BinaryKind k) { return k >= BinaryKind::LoadDoubleword && k <= BinaryKind::LoadWordRight; }

} // namespace

struct LiveGenerator::Impl {
    struct LocalCall {
        size_t target;
    };
    struct PendingTable {
        std::vector<LabelId> label_ids;
        std::unique_ptr<void*[]> array;
        size_t count;
    };
    struct FinishedTable {
        std::vector<Label> labels;
        std::unique_ptr<void*[]> array;
    };
    struct Exit {
        std::string function_name;
        uint32_t jr_vram;
        uint32_t table_vram;
        Label label;
    };

    // The code holder and assembler, reused by the next generator on the
    // thread: resetting keeps the holder's zone blocks, where rebuilding
    // would take them from the system and give them back every batch. The
    // text buffer is kept too: a batch's code grows it to megabytes.
    struct Emitter {
        CodeHolder code;
        xr::Assembler a;
    };
    struct Spares {
        std::vector<std::unique_ptr<Emitter>> emitters;
        uint8_t* text = nullptr; // malloc'd, as asmjit's own buffers are
        size_t text_capacity = 0;
        ~Spares() {
            std::free(text);
            gone() = true;
        }
        // A generator outliving the thread's spares (one in a static, say)
        // goes without them.
        static bool& gone() {
            thread_local bool flag = false;
            return flag;
        }
    };
    static Spares* spares() {
        if (Spares::gone()) return nullptr;
        thread_local Spares spares;
        return &spares;
    }
    static std::unique_ptr<Emitter> take_emitter() {
        Spares* sp = spares();
        if (!sp || sp->emitters.empty()) return std::make_unique<Emitter>();
        std::unique_ptr<Emitter> e = std::move(sp->emitters.back());
        sp->emitters.pop_back();
        return e;
    }
    static constexpr size_t max_spare_emitters = 2;
    static constexpr size_t max_spare_text = size_t(64) << 20;

    LiveGeneratorParams params;
    bool failed = false;
    FlagOnError error_handler{failed};
    std::unique_ptr<Emitter> emitter = take_emitter();
    CodeHolder& code = emitter->code;
    xr::Assembler& a = emitter->a;

    std::string function_name;
    bool in_function = false;
    std::unordered_map<uint64_t, Label> placed;  // current function, by LabelId::key
    std::unordered_map<uint64_t, Label> waiting; // jumped to, not placed yet
    std::vector<Label> entries;
    std::vector<bool> begun;
    std::vector<PendingTable> function_tables;
    std::vector<FinishedTable> tables;
    std::vector<std::unique_ptr<uint64_t>> cells;
    std::vector<ReferenceCall> reference_calls;
    std::vector<std::pair<size_t, PatchPoint>> import_calls;
    std::vector<LocalCall> local_calls;
    std::vector<Exit> exits;
    bool conditional_open = false;
    Label conditional_skip;
    // The register whose value hold_jump_register saved in the frame slot.
    int held_reg = -1;
    std::map<std::string, const char*> name_texts;
    std::vector<std::unique_ptr<char[]>> literals;

    // Register cache: which guest register each host slot holds, and whether
    // the record in CpuContext is behind it.
    struct Slot {
        int guest = -1;
        bool pinned = false;
        bool read_only = false; // pinned, and the function never writes it
        bool dirty = false;
        uint64_t used = 0;
    };
    Slot slots[cache_slots];
    int8_t slot_of[32];
    uint64_t use_clock = 0;
    // Pinned registers written back for a call and not yet reloaded.
    bool pinned_saved = false;
    // The pinned registers of the next function begun.
    std::vector<int> next_pins;
    uint32_t next_never_written = 0;
    // Where the function being translated continues past its end.
    std::optional<FallThrough> fall_through;

    Impl(size_t function_count, const LiveGeneratorParams& p) : params(p) {
        code.init(Environment::host());
        code.setErrorHandler(&error_handler);
        adopt_text_buffer();
        code.attach(&a);
        entries.resize(function_count);
        begun.resize(function_count, false);
        for (size_t i = 0; i < function_count; ++i) entries[i] = a.newLabel();
        forget_all();
    }

    ~Impl() {
        retire_text_buffer();
        code.reset(ResetPolicy::kSoft); // detaches the assembler too
        Spares* sp = spares();
        if (sp && sp->emitters.size() < max_spare_emitters) sp->emitters.push_back(std::move(emitter));
    }

    // The buffer stays asmjit's own (not external), so it grows and is freed
    // as usual.
    void adopt_text_buffer() {
        Spares* sp = spares();
        Section* text = code.textSection();
        if (!sp || !sp->text || !text || text->buffer()._data) return;
        CodeBuffer& b = text->buffer();
        b._data = std::exchange(sp->text, nullptr);
        b._capacity = std::exchange(sp->text_capacity, 0);
    }
    void retire_text_buffer() {
        Spares* sp = spares();
        Section* text = code.textSection();
        if (!sp || !text) return;
        CodeBuffer& b = text->buffer();
        if (!b._data || b.isExternal() || b._capacity > max_spare_text || sp->text_capacity >= b._capacity) return;
        std::free(sp->text);
        sp->text = std::exchange(b._data, nullptr);
        sp->text_capacity = std::exchange(b._capacity, 0);
        b._size = 0;
    }

    // -- register cache ---------------------------------------------------
    //
    // Two kinds of slot. A pinned slot holds one guest register for the whole
    // function: loaded at entry and after every call, written back before
    // every call and return, so labels need nothing. The other slots cache
    // registers between labels, calls and exits, written back when evicted
    // and before any of those.

    bool cache_on() const { return params.cache_registers; }

    // Writes the changed registers of the unpinned slots back; mappings stay.
    void flush() {
        for (int i = 0; i < cache_slots; ++i) {
            Slot& sl = slots[i];
            if (sl.guest >= 0 && !sl.pinned && sl.dirty) {
                a.mov(gpr(sl.guest), cache_regs[i]);
                sl.dirty = false;
            }
        }
    }
    // Drops the unpinned mappings without code (written back or stale).
    void forget() {
        for (Slot& sl : slots) {
            if (sl.guest >= 0 && !sl.pinned) {
                slot_of[sl.guest] = -1;
                sl = Slot{};
            }
        }
    }
    void forget_all() {
        for (Slot& sl : slots) sl = Slot{};
        for (int8_t& i : slot_of) i = -1;
        pinned_saved = false;
    }
    // Before a join or a jump: unpinned slots written back and emptied.
    void settle() {
        flush();
        forget();
    }
    void write_back_pinned() {
        for (int i = 0; i < cache_slots; ++i)
            if (slots[i].pinned && !slots[i].read_only) a.mov(gpr(slots[i].guest), cache_regs[i]);
    }
    // Before a call: CpuContext complete and nothing left in host registers
    // that the call may clobber. reload() must follow the call.
    void spill() {
        settle();
        write_back_pinned();
        pinned_saved = true;
    }
    void reload() {
        for (int i = 0; i < cache_slots; ++i)
            if (slots[i].pinned) a.mov(cache_regs[i], gpr(slots[i].guest));
        pinned_saved = false;
    }
    // After a call that does not come back: the code that follows is only
    // reached through labels, where the pinned slots hold their registers.
    void after_no_return() { pinned_saved = false; }
    bool ready_for_call() const {
        for (const Slot& sl : slots)
            if (sl.guest >= 0 && !sl.pinned) return false;
        return pinned_saved || !any_pinned();
    }
    bool any_pinned() const {
        for (const Slot& sl : slots)
            if (sl.pinned) return true;
        return false;
    }
    void pin(const std::vector<int>& regs, uint32_t never_written) {
        forget_all();
        if (!cache_on()) return;
        int i = 0;
        for (int g : regs) {
            if (g <= 0 || g >= 32 || slot_of[g] >= 0 || i >= cache_slots) continue;
            slots[i].guest = g;
            slots[i].pinned = true;
            slots[i].read_only = (never_written >> g) & 1;
            slot_of[g] = static_cast<int8_t>(i);
            ++i;
        }
    }
    // A free or least recently used unpinned slot, written back; -1 if every
    // slot is pinned.
    int take_slot() {
        int best = -1;
        for (int i = 0; i < cache_slots; ++i) {
            if (slots[i].pinned) continue;
            if (slots[i].guest < 0) {
                best = i;
                break;
            }
            if (best < 0 || slots[i].used < slots[best].used) best = i;
        }
        if (best < 0) return -1;
        Slot& sl = slots[best];
        if (sl.guest >= 0) {
            if (sl.dirty) a.mov(gpr(sl.guest), cache_regs[best]);
            slot_of[sl.guest] = -1;
        }
        sl = Slot{};
        return best;
    }
    // The slot holding guest register n (n != 0), loaded if needed; -1 when
    // no slot is free for it (the record is then used directly).
    int read_slot(int n) {
        if (pinned_saved) failed = true; // a register use between spill() and reload()
        int i = slot_of[n];
        if (i < 0) {
            i = take_slot();
            if (i < 0) return -1;
            a.mov(cache_regs[i], gpr(n));
            slots[i].guest = n;
            slot_of[n] = static_cast<int8_t>(i);
        }
        slots[i].used = ++use_clock;
        return i;
    }
    void write_gpr(int n, const xr::Gp& src) {
        if (!cache_on()) {
            a.mov(gpr(n), src);
            return;
        }
        if (pinned_saved) failed = true;
        int i = slot_of[n];
        // A write the function's scan said never happens: the write-backs
        // already emitted would miss it, so refuse rather than run it.
        if (i >= 0 && slots[i].read_only) failed = true;
        if (i < 0) i = take_slot();
        if (i < 0) {
            a.mov(gpr(n), src);
            return;
        }
        slots[i].guest = n;
        slot_of[n] = static_cast<int8_t>(i);
        slots[i].dirty = !slots[i].pinned;
        slots[i].used = ++use_clock;
        a.mov(cache_regs[i], src);
    }

    // The slot already holding guest register n, or -1; emits nothing and
    // takes no slot, so it cannot evict a register an operation still reads.
    int resident_slot(int n) {
        if (!cache_on() || n <= 0) return -1;
        if (pinned_saved) failed = true;
        const int i = slot_of[n];
        if (i >= 0) slots[i].used = ++use_clock;
        return i;
    }
    // Whether loading another register into a slot leaves slot i alone: it is
    // pinned, or another unpinned slot is older (i was just used) or free.
    bool load_spares(int i) const {
        if (i < 0 || slots[i].pinned) return true;
        int unpinned = 0;
        for (const Slot& sl : slots) unpinned += !sl.pinned;
        return unpinned >= 2;
    }
    // The slot an integer result for operand k can be computed in: the one
    // already holding that guest register; -1 sends it through write_gpr.
    int output_slot(OperandKind k, const InstructionFields& f) {
        if (!is_gpr_operand(k)) return -1;
        return resident_slot(gpr_operand_register(k, f));
    }
    // Slot i was given a new value in place.
    void wrote_slot(int i) {
        if (slots[i].read_only) failed = true; // as in write_gpr
        slots[i].dirty = !slots[i].pinned;
        slots[i].used = ++use_clock;
    }
    // Host register with the value of integer operand k: the cache register
    // of a cached guest register, else scratch loaded with it. Loading into a
    // slot happens only with may_load; without it an uncached register comes
    // from the record, which is current for it.
    xr::Gp operand_reg(OperandKind k, const InstructionFields& f, const xr::Gp& scratch, bool may_load,
                       int* slot_out = nullptr) {
        if (slot_out) *slot_out = -1;
        if (is_gpr_operand(k) && gpr_operand_register(k, f) != 0) {
            const int n = gpr_operand_register(k, f);
            const int i = may_load ? cached_slot(n) : resident_slot(n);
            if (i >= 0) {
                if (slot_out) *slot_out = i;
                return cache_regs[i];
            }
            a.mov(scratch, gpr(n));
            return scratch;
        }
        load_int(scratch, k, f, R2);
        return scratch;
    }

    // -- operand access -------------------------------------------------

    xr::Mem gpr(int n) { return xr::qword_ptr(Ctx, gpr_offset(n)); }
    xr::Mem fpr(int n) { return xr::qword_ptr(Ctx, fpr_offset(n)); }

    int cached_slot(int n) { return cache_on() ? read_slot(n) : -1; }
    void load_gpr(const xr::Gp& dst, int n) {
        if (n == 0) {
            a.xor_(dst.r32(), dst.r32());
            return;
        }
        const int i = cached_slot(n);
        if (i >= 0)
            a.mov(dst, cache_regs[i]);
        else
            a.mov(dst, gpr(n));
    }
    void load_gpr_low32_sext(const xr::Gp& dst, int n) {
        if (n == 0) {
            a.xor_(dst.r32(), dst.r32());
            return;
        }
        const int i = cached_slot(n);
        if (i >= 0)
            a.movsxd(dst, cache_regs[i].r32());
        else
            a.movsxd(dst, xr::dword_ptr(Ctx, gpr_offset(n)));
    }
    void load_gpr_low32(const xr::Gp& dst, int n) {
        if (n == 0) {
            a.xor_(dst.r32(), dst.r32());
            return;
        }
        const int i = cached_slot(n);
        if (i >= 0)
            a.mov(dst.r32(), cache_regs[i].r32());
        else
            a.mov(dst.r32(), xr::dword_ptr(Ctx, gpr_offset(n)));
    }
    // From CpuContext itself, for argument set-up after spill().
    void load_gpr_low32_mem(const xr::Gp& dst, int n) {
        if (n == 0)
            a.xor_(dst.r32(), dst.r32());
        else
            a.mov(dst.r32(), xr::dword_ptr(Ctx, gpr_offset(n)));
    }

    // The 32-bit word of a float register, through odd_float_base for odd ones.
    xr::Mem float_word(int n, const xr::Gp& tmp) {
        if ((n & 1) == 0) return xr::dword_ptr(Ctx, fpr_offset(n));
        a.mov(tmp, xr::qword_ptr(Ctx, odd_float_base_offset));
        return xr::dword_ptr(tmp, 8 * (n - 1));
    }

    int float_reg(OperandKind k, const InstructionFields& f) { return float_operand_register(k, f); }

    // Section address + offset of a relocation, as a 32-bit value in dst.
    bool load_reloc_target(const xr::Gp& dst, const InstructionFields& f) {
        int32_t* table = f.reloc_as_reference ? params.reference_section_addresses : params.local_section_addresses;
        if (!table || f.reloc_section >= SectionMarkerFloor) {
            failed = true;
            return false;
        }
        a.mov(dst, imm(reinterpret_cast<uint64_t>(table + f.reloc_section)));
        a.mov(dst.r32(), xr::dword_ptr(dst));
        if (f.reloc_offset != 0) a.add(dst.r32(), imm(f.reloc_offset));
        return true;
    }

    // 64-bit integer value of an operand into dst.
    bool load_int(const xr::Gp& dst, OperandKind k, const InstructionFields& f, const xr::Gp& tmp) {
        switch (k) {
        case OperandKind::RegRd:
        case OperandKind::RegRs:
        case OperandKind::RegRt: load_gpr(dst, gpr_operand_register(k, f)); return true;
        case OperandKind::ImmUnsigned16: a.mov(dst.r32(), imm(f.imm16)); return true;
        case OperandKind::ImmSigned16:
            a.mov(dst, imm(static_cast<int64_t>(static_cast<int16_t>(f.imm16))));
            return true;
        case OperandKind::ShiftAmount: a.mov(dst.r32(), imm(f.sa)); return true;
        case OperandKind::ShiftAmountPlus32: a.mov(dst.r32(), imm(f.sa + 32)); return true;
        case OperandKind::Zero: a.xor_(dst.r32(), dst.r32()); return true;
        case OperandKind::FpuCondition: a.mov(dst, Cond); return true;
        case OperandKind::Hi: a.mov(dst, Hi); return true;
        case OperandKind::Lo: a.mov(dst, Lo); return true;
        case OperandKind::WordFd:
        case OperandKind::WordFs:
        case OperandKind::WordFt: a.mov(dst.r32(), float_word(float_reg(k, f), tmp)); return true;
        case OperandKind::SingleFd:
        case OperandKind::SingleFs:
        case OperandKind::SingleFt:
        case OperandKind::DoubleFd:
        case OperandKind::DoubleFs:
        case OperandKind::DoubleFt:
        case OperandKind::RawFd:
        case OperandKind::RawFs:
        case OperandKind::RawFt: a.mov(dst, fpr(float_reg(k, f))); return true;
        default: failed = true; return false;
        }
    }

    // Stores a 64-bit integer (or its low word for word kinds) to an operand.
    void store_int(OperandKind k, const InstructionFields& f, const xr::Gp& src, const xr::Gp& tmp) {
        switch (k) {
        case OperandKind::RegRd:
        case OperandKind::RegRs:
        case OperandKind::RegRt: {
            const int n = gpr_operand_register(k, f);
            if (n != 0) write_gpr(n, src);
            return;
        }
        case OperandKind::FpuCondition: a.mov(Cond, src); return;
        case OperandKind::Hi: a.mov(Hi, src); return;
        case OperandKind::Lo: a.mov(Lo, src); return;
        case OperandKind::WordFd:
        case OperandKind::WordFs:
        case OperandKind::WordFt: a.mov(float_word(float_reg(k, f), tmp), src.r32()); return;
        case OperandKind::SingleFd:
        case OperandKind::SingleFs:
        case OperandKind::SingleFt: a.mov(xr::dword_ptr(Ctx, fpr_offset(float_reg(k, f))), src.r32()); return;
        case OperandKind::DoubleFd:
        case OperandKind::DoubleFs:
        case OperandKind::DoubleFt:
        case OperandKind::RawFd:
        case OperandKind::RawFs:
        case OperandKind::RawFt: a.mov(fpr(float_reg(k, f)), src); return;
        default: failed = true; return;
        }
    }

    bool output_is_zero_reg(OperandKind k, const InstructionFields& f) {
        return is_gpr_operand(k) && gpr_operand_register(k, f) == 0;
    }

    void load_float(const xr::Xmm& dst, OperandKind k, const InstructionFields& f, const xr::Gp& tmp) {
        if (is_single(k))
            a.movss(dst, xr::dword_ptr(Ctx, fpr_offset(float_reg(k, f))));
        else if (is_word_float_operand(k))
            a.movss(dst, float_word(float_reg(k, f), tmp));
        else
            a.movsd(dst, fpr(float_reg(k, f)));
    }
    void store_float(OperandKind k, const InstructionFields& f, const xr::Xmm& src, const xr::Gp& tmp) {
        if (is_single(k))
            a.movss(xr::dword_ptr(Ctx, fpr_offset(float_reg(k, f))), src);
        else if (is_word_float_operand(k))
            a.movss(float_word(float_reg(k, f), tmp), src);
        else
            a.movsd(fpr(float_reg(k, f)), src);
    }

    // Host calls clobber the caller-saved cache registers: the cache must be
    // empty (spill() before the arguments are set up) unless the call never
    // returns.
    void call_host(const void* fn, bool returns = true) {
        if (returns && !ready_for_call()) failed = true;
        a.mov(R0, imm(reinterpret_cast<uint64_t>(fn)));
        a.call(R0);
    }
    void set_rdram_ctx_args() {
        a.lea(xr::rdi, xr::ptr(MemBase, -0x80000000ll));
        a.mov(xr::rsi, Ctx);
    }

    // The value of an operand known at translation time: immediates and the
    // zero register.
    bool constant_operand(OperandKind k, const InstructionFields& f, int64_t& value) {
        switch (k) {
        case OperandKind::ImmUnsigned16: value = f.imm16; return true;
        case OperandKind::ImmSigned16: value = static_cast<int16_t>(f.imm16); return true;
        case OperandKind::ShiftAmount: value = f.sa; return true;
        case OperandKind::ShiftAmountPlus32: value = f.sa + 32; return true;
        case OperandKind::Zero: value = 0; return true;
        case OperandKind::RegRd:
        case OperandKind::RegRs:
        case OperandKind::RegRt: value = 0; return gpr_operand_register(k, f) == 0;
        default: return false;
        }
    }

    // Compares the condition's operands and jumps to l when it does not hold.
    bool skip_unless(const BranchCondition& cond, const InstructionFields& f, const Label& l);

    // A stable copy of a function name for messages of generated code.
    const char* name_text(const std::string& name) {
        auto it = name_texts.find(name);
        if (it != name_texts.end()) return it->second;
        auto text = std::make_unique<char[]>(name.size() + 1);
        std::memcpy(text.get(), name.c_str(), name.size() + 1);
        const char* p = text.get();
        literals.push_back(std::move(text));
        name_texts.emplace(name, p);
        return p;
    }

    // Frame: six saved registers, then 8 bytes (the held jump register at
    // [rsp]) that keep the stack 16-byte aligned for calls.
    static constexpr int frame_extra = 8;
    xr::Mem held_slot() { return xr::qword_ptr(xr::rsp); }

    void emit_epilogue() {
        a.add(xr::rsp, imm(frame_extra));
        a.pop(xr::r15);
        a.pop(xr::r14);
        a.pop(xr::r13);
        a.pop(xr::r12);
        a.pop(xr::rbp);
        a.pop(xr::rbx);
        a.ret();
    }

    PatchPoint new_cell(uint64_t initial) {
        cells.push_back(std::make_unique<uint64_t>(initial));
        return cells.back().get();
    }

    Label label_for(LabelId id) {
        const uint64_t key = id.key();
        auto p = placed.find(key);
        if (p != placed.end()) return p->second;
        auto [w, fresh] = waiting.try_emplace(key);
        if (fresh) w->second = a.newLabel();
        return w->second;
    }

    // The effective address (base register + offset, or + LO16 value) into R0.
    bool address_into_r0(const InstructionFields& f, OperandKind base, OperandKind offset) {
        if (f.reloc_type == R_MIPS_LO16) {
            if (!is_imm_operand(offset)) {
                failed = true;
                return false;
            }
            if (!load_reloc_target(R1, f)) return false;
            a.movsx(R1, R1.r16());
            if (!load_int(R0, base, f, R2)) return false;
            a.add(R0, R1);
            return true;
        }
        if (f.reloc_type != 0) {
            failed = true;
            return false;
        }
        if (!load_int(R0, base, f, R2)) return false;
        if (offset == OperandKind::ImmSigned16) {
            const int32_t off = static_cast<int16_t>(f.imm16);
            if (off != 0) a.add(R0, imm(off));
            return true;
        }
        if (!load_int(R1, offset, f, R2)) return false;
        a.add(R0, R1);
        return true;
    }

    // The console memory operand of an access of size bytes at base + offset.
    // Words and doublewords use [MemBase + base + offset] straight from the
    // base register's host register; halves and bytes flip the address (xor 2
    // or 3, the byte order of console memory) in R0. base_slot is the slot the
    // operand still reads, or -1.
    bool memory_operand(const InstructionFields& f, OperandKind base, OperandKind offset, uint32_t size, int flip,
                        xr::Mem& out, int& base_slot) {
        base_slot = -1;
        if (f.reloc_type != 0 || offset != OperandKind::ImmSigned16) {
            if (!address_into_r0(f, base, offset)) return false;
            if (flip) a.xor_(R0, imm(flip));
            out = xr::ptr(MemBase, R0, 0, 0, size);
            return true;
        }
        const int32_t off = static_cast<int16_t>(f.imm16);
        const xr::Gp b = operand_reg(base, f, R0, true, &base_slot);
        if (!flip) {
            out = xr::ptr(MemBase, b, 0, off, size);
            return true;
        }
        base_slot = -1;
        if (off != 0)
            a.lea(R0, xr::ptr(b, off));
        else if (b.id() != R0.id())
            a.mov(R0, b);
        a.xor_(R0, imm(flip));
        out = xr::ptr(MemBase, R0, 0, 0, size);
        return true;
    }

    void unaligned_load(BinaryKind kind, OperandKind out, const InstructionFields& f) {
        const bool dword = kind == BinaryKind::LoadDoublewordLeft || kind == BinaryKind::LoadDoublewordRight;
        const bool left = kind == BinaryKind::LoadWordLeft || kind == BinaryKind::LoadDoublewordLeft;
        const int m = dword ? 7 : 3;
        // R0 address, R1 byte offset then shift, R2 data, R3 the register
        // merged into, R4 mask (saved: it may cache a guest register)
        load_int(R3, out, f, R2);
        a.push(R4);
        a.mov(R1, R0);
        a.and_(R1, imm(m));
        a.and_(R0, imm(~static_cast<int64_t>(m)));
        if (dword) {
            a.mov(R2, xr::qword_ptr(MemBase, R0));
            a.rol(R2, 32);
        } else {
            a.movsxd(R2, xr::dword_ptr(MemBase, R0));
        }
        if (!left) {
            a.neg(R1);
            a.add(R1, imm(m));
        }
        a.shl(R1, 3);
        if (dword) {
            a.mov(R4, imm(-1));
            if (left) a.shl(R4, xr::cl); else a.shr(R4, xr::cl);
            if (left) a.shl(R2, xr::cl); else a.shr(R2, xr::cl);
        } else {
            a.mov(R4.r32(), imm(0xFFFFFFFFu));
            if (left) a.shl(R4.r32(), xr::cl); else a.shr(R4.r32(), xr::cl);
            a.movsxd(R4, R4.r32());
            if (left) a.shl(R2, xr::cl); else a.shr(R2, xr::cl);
            if (left) a.movsxd(R2, R2.r32());
        }
        a.and_(R2, R4);
        a.not_(R4);
        a.and_(R3, R4);
        a.or_(R3, R2);
        a.pop(R4);
        store_int(out, f, R3, R0);
    }

    void unaligned_store(StoreKind kind, const xr::Gp& value) {
        const bool dword = kind == StoreKind::StoreDoublewordLeft || kind == StoreKind::StoreDoublewordRight;
        const bool left = kind == StoreKind::StoreWordLeft || kind == StoreKind::StoreDoublewordLeft;
        const int m = dword ? 7 : 3;
        // R0 address, R1 shift, R2 memory, value in R3, mask R4 (saved)
        a.push(R4);
        a.mov(R1, R0);
        a.and_(R1, imm(m));
        a.and_(R0, imm(~static_cast<int64_t>(m)));
        if (dword) {
            a.mov(R2, xr::qword_ptr(MemBase, R0));
            a.rol(R2, 32);
        } else {
            a.movsxd(R2, xr::dword_ptr(MemBase, R0));
        }
        if (!left) {
            a.neg(R1);
            a.add(R1, imm(m));
        }
        a.shl(R1, 3);
        if (value.id() != R3.id()) a.mov(R3, value);
        if (left) a.shr(R3, xr::cl); else a.shl(R3, xr::cl);
        if (dword) {
            a.mov(R4, imm(-1));
            if (left) a.shr(R4, xr::cl); else a.shl(R4, xr::cl);
        } else {
            a.mov(R4.r32(), imm(0xFFFFFFFFu));
            if (left) a.shr(R4.r32(), xr::cl); else a.shl(R4.r32(), xr::cl);
        }
        a.and_(R3, R4);
        a.not_(R4);
        a.and_(R2, R4);
        a.or_(R3, R2);
        if (dword) {
            a.rol(R3, 32);
            a.mov(xr::qword_ptr(MemBase, R0), R3);
        } else {
            a.mov(xr::dword_ptr(MemBase, R0), R3.r32());
        }
        a.pop(R4);
    }
};

// ---- construction ---------------------------------------------------------

LiveGenerator::LiveGenerator(size_t function_count, const LiveGeneratorParams& params)
    : impl_(std::make_unique<Impl>(function_count, params)) {}

LiveGenerator::~LiveGenerator() = default;

bool LiveGenerator::failed() const { return impl_->failed; }

void LiveGenerator::pin_registers(std::vector<int> regs, uint32_t never_written) {
    impl_->next_pins = std::move(regs);
    impl_->next_never_written = never_written;
}

uint32_t registers_never_written(const ModFunction& function) {
    uint32_t written = 0;
    for (uint32_t be : function.words) {
        const uint32_t word = __builtin_bswap32(be);
        const uint32_t op = word >> 26;
        const int rt = (word >> 16) & 31, rd = (word >> 11) & 31;
        switch (op) {
        case 0: written |= 1u << rd; break;
        case 1:
            if (rt >= 16 && rt <= 19) written |= 1u << 31; // the linking forms
            break;
        case 2: break;
        case 3: written |= 1u << 31; break;
        case 4: case 5: case 6: case 7: case 20: case 21: case 22: case 23: break; // branches
        case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47: case 57: case 61: case 63:
            break; // stores
        case 28: written |= (1u << rt) | (1u << rd); break;
        default: written |= 1u << rt; break; // loads, immediates, coprocessor moves and anything else
        }
    }
    return ~written & ~1u;
}

std::vector<int> choose_pinned_registers(const ModFunction& function) {
    const size_t n = function.words.size();
    // Loop depth weight per instruction: each backward branch multiplies the
    // weight of the instructions it repeats.
    // An instruction inside d loops weighs min(8^d, 2^20); the depths come
    // from one pass over start and end marks.
    thread_local std::vector<int32_t> depth_change;
    depth_change.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t word = __builtin_bswap32(function.words[i]);
        const uint32_t op = word >> 26;
        const bool branch = (op >= 4 && op <= 7) || (op >= 20 && op <= 23) || op == 1;
        if (!branch) continue;
        const int32_t offset = static_cast<int16_t>(word & 0xFFFF);
        if (offset >= 0) continue;
        const int64_t target = static_cast<int64_t>(i) + 1 + offset;
        if (target < 0) continue;
        const size_t last = std::min(i + 1, n - 1);
        ++depth_change[static_cast<size_t>(target)];
        --depth_change[last + 1];
    }
    thread_local std::vector<uint32_t> weight;
    weight.resize(n);
    int32_t depth = 0;
    for (size_t k = 0; k < n; ++k) {
        depth += depth_change[k];
        weight[k] = depth >= 7 ? 1u << 20 : 1u << (3 * depth);
    }
    uint64_t score[32] = {};
    for (size_t i = 0; i < n; ++i) {
        const uint32_t word = __builtin_bswap32(function.words[i]);
        const uint32_t op = word >> 26;
        const int rs = (word >> 21) & 31, rt = (word >> 16) & 31, rd = (word >> 11) & 31;
        const uint64_t w = weight[i];
        if (op == 0) {
            score[rs] += w;
            score[rt] += w;
            score[rd] += w;
        } else if (op == 1) {
            score[rs] += w;
        } else if (op == 2 || op == 3) {
        } else if (op >= 16 && op <= 19) {
            if (rs == 0 || rs == 1 || rs == 2 || rs == 4 || rs == 5 || rs == 6) score[rt] += w; // moves to and from
        } else if (op == 49 || op == 53 || op == 57 || op == 61) {
            score[rs] += w; // float loads and stores: only the base
        } else {
            score[rs] += w;
            score[rt] += w;
        }
    }
    // Highest score first, equal scores in register order (an insertion
    // sort: at most 31 entries, and no buffer to allocate).
    int order[31];
    size_t count = 0;
    for (int r = 1; r < 32; ++r) {
        if (score[r] < 2) continue;
        size_t at = count++;
        while (at > 0 && score[order[at - 1]] < score[r]) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = r;
    }
    // Up to six registers all pinned; with more, one slot stays for the rest.
    const size_t keep = count <= static_cast<size_t>(cache_slots) ? count : cache_slots - 1;
    return std::vector<int>(order, order + keep);
}

// ---- table operations ------------------------------------------------------

void LiveGenerator::gen_binary_op(const BinaryOperation& op, const InstructionFields& f) {
    Impl& s = *impl_;
    auto& a = s.a;
    const OperandKind x = op.operands[0];
    const OperandKind y = op.operands[1];
    const UnaryKind c0 = op.conversions[0];
    const UnaryKind c1 = op.conversions[1];

    if (is_high_word(op.output) || is_high_word(x) || is_high_word(y) || is_word_float_operand(x) ||
        is_word_float_operand(y) || (is_word_float_operand(op.output) && op.kind != BinaryKind::LoadWord) ||
        !(c0 == UnaryKind::Copy || c0 == UnaryKind::ToUnsigned32 || c0 == UnaryKind::ToSigned64 ||
          c0 == UnaryKind::ToUnsigned64) ||
        !(c1 == UnaryKind::Copy || c1 == UnaryKind::ToSigned64 || c1 == UnaryKind::ToUnsigned64 ||
          c1 == UnaryKind::Mask5 || c1 == UnaryKind::Mask6) ||
        op.kind == BinaryKind::AlwaysTrue) {
        s.failed = true;
        return;
    }
    const bool reloc_ok = f.reloc_type == 0 ||
                          (f.reloc_type == R_MIPS_LO16 && (op.kind == BinaryKind::Add32 ||
                                                           op.kind == BinaryKind::Add64 || is_load(op.kind)));
    if (!reloc_ok || (f.reloc_type != 0 && !is_imm_operand(y))) {
        s.failed = true;
        return;
    }
    if (s.output_is_zero_reg(op.output, f)) return;

    const BinaryKind k = op.kind;
    if (is_load(k)) {
        uint32_t size = 0;
        int flip = 0;
        switch (k) {
        case BinaryKind::LoadDoubleword: size = 8; break;
        case BinaryKind::LoadWord:
        case BinaryKind::LoadWordUnsigned: size = 4; break;
        case BinaryKind::LoadHalf:
        case BinaryKind::LoadHalfUnsigned: size = 2, flip = 2; break;
        case BinaryKind::LoadByte:
        case BinaryKind::LoadByteUnsigned: size = 1, flip = 3; break;
        default: break;
        }
        if (size == 0) {
            if (!s.address_into_r0(f, x, y)) return;
            s.unaligned_load(k, op.output, f);
            return;
        }
        xr::Mem m;
        int base_slot = -1;
        if (!s.memory_operand(f, x, y, size, flip, m, base_slot)) return;
        // Straight into the destination's host register when it is cached.
        const int out = s.output_slot(op.output, f);
        const xr::Gp d = out >= 0 ? cache_regs[out] : R0;
        switch (k) {
        case BinaryKind::LoadDoubleword:
            a.mov(d, m);
            a.rol(d, 32);
            break;
        case BinaryKind::LoadWord: a.movsxd(d, m); break;
        case BinaryKind::LoadWordUnsigned: a.mov(d.r32(), m); break;
        case BinaryKind::LoadHalf:
        case BinaryKind::LoadByte: a.movsx(d, m); break;
        default: a.movzx(d.r32(), m); break;
        }
        if (out >= 0)
            s.wrote_slot(out);
        else
            s.store_int(op.output, f, R0, R1);
        return;
    }

    if (k == BinaryKind::AlwaysFalse) {
        a.xor_(R0.r32(), R0.r32());
        s.store_int(op.output, f, R0, R1);
        return;
    }

    if (k >= BinaryKind::AddSingle && k <= BinaryKind::DivDouble) {
        s.load_float(xr::xmm0, x, f, R1);
        s.load_float(xr::xmm1, y, f, R1);
        const bool single = k == BinaryKind::AddSingle || k == BinaryKind::SubSingle || k == BinaryKind::MulSingle ||
                            k == BinaryKind::DivSingle;
        switch (k) {
        case BinaryKind::AddSingle: a.addss(xr::xmm0, xr::xmm1); break;
        case BinaryKind::AddDouble: a.addsd(xr::xmm0, xr::xmm1); break;
        case BinaryKind::SubSingle: a.subss(xr::xmm0, xr::xmm1); break;
        case BinaryKind::SubDouble: a.subsd(xr::xmm0, xr::xmm1); break;
        case BinaryKind::MulSingle: a.mulss(xr::xmm0, xr::xmm1); break;
        case BinaryKind::MulDouble: a.mulsd(xr::xmm0, xr::xmm1); break;
        case BinaryKind::DivSingle: a.divss(xr::xmm0, xr::xmm1); break;
        default: a.divsd(xr::xmm0, xr::xmm1); break;
        }
        (void)single;
        s.store_float(op.output, f, xr::xmm0, R1);
        return;
    }

    if ((k >= BinaryKind::EqualSingle && k <= BinaryKind::LessEqualDouble) ||
        (k >= BinaryKind::UnorderedSingle && k <= BinaryKind::UnorderedLessEqualDouble)) {
        const bool single = k <= BinaryKind::LessEqualSingle ||
                            (k >= BinaryKind::UnorderedSingle && k <= BinaryKind::UnorderedLessEqualSingle);
        s.load_float(xr::xmm0, x, f, R1);
        s.load_float(xr::xmm1, y, f, R1);
        auto compare = [&](const xr::Xmm& p, const xr::Xmm& q) {
            if (single) a.ucomiss(p, q); else a.ucomisd(p, q);
        };
        // ucomis of fs with ft: unordered sets ZF, PF and CF together.
        switch (k) {
        case BinaryKind::EqualSingle:
        case BinaryKind::EqualDouble:
            compare(xr::xmm0, xr::xmm1);
            a.sete(xr::al);
            a.setnp(xr::cl);
            a.and_(xr::al, xr::cl);
            break;
        case BinaryKind::LessSingle:
        case BinaryKind::LessDouble:
            compare(xr::xmm1, xr::xmm0); // ft > fs, false when unordered
            a.seta(xr::al);
            break;
        case BinaryKind::LessEqualSingle:
        case BinaryKind::LessEqualDouble:
            compare(xr::xmm1, xr::xmm0);
            a.setae(xr::al);
            break;
        case BinaryKind::UnorderedSingle:
        case BinaryKind::UnorderedDouble:
            compare(xr::xmm0, xr::xmm1);
            a.setp(xr::al);
            break;
        case BinaryKind::UnorderedEqualSingle:
        case BinaryKind::UnorderedEqualDouble:
            compare(xr::xmm0, xr::xmm1);
            a.sete(xr::al);
            break;
        case BinaryKind::UnorderedLessSingle:
        case BinaryKind::UnorderedLessDouble:
            compare(xr::xmm0, xr::xmm1);
            a.setb(xr::al);
            break;
        default:
            compare(xr::xmm0, xr::xmm1);
            a.setbe(xr::al);
            break;
        }
        a.movzx(R0.r32(), xr::al);
        s.store_int(op.output, f, R0, R1);
        return;
    }

    // Integer operations, computed in the destination's host register when
    // that guest register is cached, the operands read where they are.
    const bool is_shift = k == BinaryKind::ShiftLeft32 || k == BinaryKind::ShiftRightLogical32 ||
                          k == BinaryKind::ShiftRightArith32 || k == BinaryKind::ShiftLeft64 ||
                          k == BinaryKind::ShiftRightLogical64 || k == BinaryKind::ShiftRightArith64;
    const bool is_compare = k >= BinaryKind::Equal && k <= BinaryKind::GreaterEqual;
    const bool is_signed = c0 == UnaryKind::ToSigned64;
    if (!(k <= BinaryKind::Sub64 || (k >= BinaryKind::And64 && k <= BinaryKind::GreaterEqual))) {
        s.failed = true;
        return;
    }
    // The zero register with an immediate (li, clearing): a constant.
    int64_t value = 0;
    if (f.reloc_type == 0 && s.constant_operand(x, f, value) && value == 0 && s.constant_operand(y, f, value) &&
        (k == BinaryKind::Add32 || k == BinaryKind::Add64 || k == BinaryKind::Or64 || k == BinaryKind::Xor64)) {
        // Immediates are 16-bit, so Add32's sign extension leaves them as they are.
        const int out = s.output_slot(op.output, f);
        const xr::Gp d = out >= 0 ? cache_regs[out] : R0;
        if (value == 0)
            a.xor_(d.r32(), d.r32());
        else
            a.mov(d, imm(value));
        if (out >= 0)
            s.wrote_slot(out);
        else
            s.store_int(op.output, f, R0, R1);
        return;
    }
    int x_slot = -1;
    xr::Gp X = s.operand_reg(x, f, R0, true, &x_slot);
    if (s.failed) return;
    const bool y_imm = f.reloc_type == 0 && s.constant_operand(y, f, value);
    xr::Gp Y = R1;
    if (f.reloc_type == R_MIPS_LO16) {
        if (!s.load_reloc_target(R1, f)) return;
        a.movsx(R1, R1.r16());
    } else if (!y_imm) {
        // Loading y into a slot must not evict the one x is read from.
        Y = s.operand_reg(y, f, R1, s.load_spares(x_slot));
        if (is_shift && Y.id() != R1.id()) { // the count goes in cl
            a.mov(R1, Y);
            Y = R1;
        }
    }
    if (s.failed) return;
    const int out = s.output_slot(op.output, f);
    const xr::Gp D = out >= 0 ? cache_regs[out] : R0;

    if (is_compare) {
        if (!y_imm)
            a.cmp(X, Y);
        else if (value == 0)
            a.test(X, X);
        else
            a.cmp(X, imm(value));
        const xr::Gp d8 = D.r8();
        switch (k) {
        case BinaryKind::Equal: a.sete(d8); break;
        case BinaryKind::NotEqual: a.setne(d8); break;
        case BinaryKind::Less: if (is_signed) a.setl(d8); else a.setb(d8); break;
        case BinaryKind::LessEqual: if (is_signed) a.setle(d8); else a.setbe(d8); break;
        case BinaryKind::Greater: if (is_signed) a.setg(d8); else a.seta(d8); break;
        default: if (is_signed) a.setge(d8); else a.setae(d8); break;
        }
        a.movzx(D.r32(), d8);
    } else {
        // T: where the result is computed; R0 when y sits in the destination
        // and the operation cannot take its operands the other way round.
        xr::Gp T = D;
        if (!y_imm && Y.id() == D.id() && X.id() != D.id()) {
            const bool commutes = k == BinaryKind::Add32 || k == BinaryKind::Add64 || k == BinaryKind::And64 ||
                                  k == BinaryKind::Or64 || k == BinaryKind::Xor64 || k == BinaryKind::Nor64;
            if (commutes)
                std::swap(X, Y);
            else
                T = R0;
        }
        auto copy_x = [&] {
            if (X.id() != T.id()) a.mov(T, X);
        };
        const Imm v = imm(value);
        switch (k) {
        case BinaryKind::Add32:
        case BinaryKind::Sub32:
            if (y_imm && value == 0) {
                a.movsxd(T, X.r32());
                break;
            }
            if (k == BinaryKind::Add32 && X.id() != T.id()) {
                if (y_imm)
                    a.lea(T.r32(), xr::ptr(X, static_cast<int32_t>(value)));
                else
                    a.lea(T.r32(), xr::ptr(X, Y));
            } else {
                copy_x();
                if (k == BinaryKind::Add32) {
                    if (y_imm) a.add(T.r32(), v); else a.add(T.r32(), Y.r32());
                } else {
                    if (y_imm) a.sub(T.r32(), v); else a.sub(T.r32(), Y.r32());
                }
            }
            a.movsxd(T, T.r32());
            break;
        case BinaryKind::ShiftLeft32:
        case BinaryKind::ShiftRightLogical32:
            copy_x();
            if (k == BinaryKind::ShiftLeft32) {
                if (y_imm) a.shl(T.r32(), imm(value & 31)); else a.shl(T.r32(), xr::cl);
            } else {
                if (y_imm) a.shr(T.r32(), imm(value & 31)); else a.shr(T.r32(), xr::cl);
            }
            a.movsxd(T, T.r32());
            break;
        case BinaryKind::ShiftRightArith32:
            copy_x();
            if (y_imm) {
                a.sar(T, imm(value & 31));
            } else {
                a.and_(R1.r32(), imm(31));
                a.sar(T, xr::cl);
            }
            a.movsxd(T, T.r32());
            break;
        case BinaryKind::Add64:
            if (X.id() != T.id()) {
                if (y_imm) a.lea(T, xr::ptr(X, static_cast<int32_t>(value))); else a.lea(T, xr::ptr(X, Y));
            } else if (!y_imm) {
                a.add(T, Y);
            } else if (value != 0) {
                a.add(T, v);
            }
            break;
        case BinaryKind::Sub64:
        case BinaryKind::Or64:
        case BinaryKind::Xor64:
            copy_x();
            if (y_imm && value == 0) break; // x itself
            if (k == BinaryKind::Sub64) {
                if (y_imm) a.sub(T, v); else a.sub(T, Y);
            } else if (k == BinaryKind::Or64) {
                if (y_imm) a.or_(T, v); else a.or_(T, Y);
            } else {
                if (y_imm) a.xor_(T, v); else a.xor_(T, Y);
            }
            break;
        case BinaryKind::And64:
            copy_x();
            if (y_imm) a.and_(T, v); else a.and_(T, Y);
            break;
        case BinaryKind::Nor64:
            copy_x();
            if (y_imm) a.or_(T, v); else a.or_(T, Y);
            a.not_(T);
            break;
        case BinaryKind::ShiftLeft64:
        case BinaryKind::ShiftRightLogical64:
        case BinaryKind::ShiftRightArith64:
            copy_x();
            if (y_imm && (value & 63) == 0) break;
            if (k == BinaryKind::ShiftLeft64) {
                if (y_imm) a.shl(T, imm(value & 63)); else a.shl(T, xr::cl);
            } else if (k == BinaryKind::ShiftRightLogical64) {
                if (y_imm) a.shr(T, imm(value & 63)); else a.shr(T, xr::cl);
            } else {
                if (y_imm) a.sar(T, imm(value & 63)); else a.sar(T, xr::cl);
            }
            break;
        default: s.failed = true; return;
        }
        if (T.id() != D.id()) a.mov(D, T);
    }
    if (out >= 0)
        s.wrote_slot(out);
    else
        s.store_int(op.output, f, R0, R1);
}

void LiveGenerator::gen_unary_op(const UnaryOperation& op, const InstructionFields& f) {
    Impl& s = *impl_;
    auto& a = s.a;
    const UnaryKind k = op.kind;
    if (is_high_word(op.output) || is_high_word(op.input) ||
        (is_word_float_operand(op.output) && is_word_float_operand(op.input)) || k == UnaryKind::ToUnsigned32 ||
        k == UnaryKind::ToSigned64 || k == UnaryKind::ToUnsigned64 || k == UnaryKind::Mask5 ||
        k == UnaryKind::Mask6) {
        s.failed = true;
        return;
    }
    if (k == UnaryKind::LoadUpper && !is_imm_operand(op.input)) {
        s.failed = true;
        return;
    }
    if (f.reloc_type != 0 && !(f.reloc_type == R_MIPS_HI16 && k == UnaryKind::LoadUpper)) {
        s.failed = true;
        return;
    }
    if (s.output_is_zero_reg(op.output, f)) return;

    auto convert_call = [&](const void* fn, bool long_result) {
        s.spill();
        s.load_float(xr::xmm0, op.input, f, R2);
        s.call_host(fn);
        s.reload();
        if (!long_result) a.movsxd(R0, R0.r32());
        s.store_int(op.output, f, R0, R1);
    };

    switch (k) {
    case UnaryKind::Copy:
        if (!s.load_int(R0, op.input, f, R2)) return;
        s.store_int(op.output, f, R0, R1);
        return;
    case UnaryKind::ToSigned32:
    case UnaryKind::WordToSigned:
        if (!s.load_int(R0, op.input, f, R2)) return;
        a.movsxd(R0, R0.r32());
        s.store_int(op.output, f, R0, R1);
        return;
    case UnaryKind::LoadUpper:
        if (f.reloc_type == R_MIPS_HI16) {
            if (!s.load_reloc_target(R0, f)) return;
            a.movsx(R1.r32(), R0.r16());
            a.sub(R0.r32(), R1.r32());
            a.movsxd(R0, R0.r32());
        } else {
            const int64_t upper = static_cast<int32_t>(static_cast<uint32_t>(f.imm16) << 16);
            const int out = s.output_slot(op.output, f);
            if (out >= 0) {
                a.mov(cache_regs[out], imm(upper));
                s.wrote_slot(out);
                return;
            }
            a.mov(R0, imm(upper));
        }
        s.store_int(op.output, f, R0, R1);
        return;
    case UnaryKind::NegSingle:
    case UnaryKind::AbsSingle:
        s.load_int(R0, op.input, f, R2);
        if (k == UnaryKind::NegSingle) a.xor_(R0.r32(), imm(0x80000000u)); else a.and_(R0.r32(), imm(0x7FFFFFFF));
        s.store_int(op.output, f, R0, R1);
        return;
    case UnaryKind::NegDouble:
    case UnaryKind::AbsDouble:
        s.load_int(R0, op.input, f, R2);
        if (k == UnaryKind::NegDouble) {
            a.btc(R0, 63);
        } else {
            a.btr(R0, 63);
        }
        s.store_int(op.output, f, R0, R1);
        return;
    case UnaryKind::SqrtSingle:
        s.load_float(xr::xmm0, op.input, f, R2);
        a.sqrtss(xr::xmm0, xr::xmm0);
        s.store_float(op.output, f, xr::xmm0, R1);
        return;
    case UnaryKind::SqrtDouble:
        s.load_float(xr::xmm0, op.input, f, R2);
        a.sqrtsd(xr::xmm0, xr::xmm0);
        s.store_float(op.output, f, xr::xmm0, R1);
        return;
    case UnaryKind::SingleFromWord:
    case UnaryKind::DoubleFromWord:
    case UnaryKind::SingleFromLong:
    case UnaryKind::DoubleFromLong: {
        const bool from_long = k == UnaryKind::SingleFromLong || k == UnaryKind::DoubleFromLong;
        const bool to_single = k == UnaryKind::SingleFromWord || k == UnaryKind::SingleFromLong;
        s.load_int(R0, op.input, f, R2);
        a.xorps(xr::xmm0, xr::xmm0);
        if (to_single) {
            if (from_long) a.cvtsi2ss(xr::xmm0, R0); else a.cvtsi2ss(xr::xmm0, R0.r32());
        } else {
            if (from_long) a.cvtsi2sd(xr::xmm0, R0); else a.cvtsi2sd(xr::xmm0, R0.r32());
        }
        s.store_float(op.output, f, xr::xmm0, R1);
        return;
    }
    case UnaryKind::DoubleFromSingle:
        s.load_float(xr::xmm0, op.input, f, R2);
        a.cvtss2sd(xr::xmm0, xr::xmm0);
        s.store_float(op.output, f, xr::xmm0, R1);
        return;
    case UnaryKind::SingleFromDouble:
        s.load_float(xr::xmm0, op.input, f, R2);
        a.cvtsd2ss(xr::xmm0, xr::xmm0);
        s.store_float(op.output, f, xr::xmm0, R1);
        return;
    case UnaryKind::TruncWordFromSingle:
    case UnaryKind::TruncWordFromDouble:
    case UnaryKind::TruncLongFromSingle:
    case UnaryKind::TruncLongFromDouble:
    case UnaryKind::WordFromSingle:
    case UnaryKind::WordFromDouble:
    case UnaryKind::LongFromSingle:
    case UnaryKind::LongFromDouble: {
        // The host conversions give the most negative integer for NaN and
        // out-of-range values, as the console rules require; the rounding
        // forms use the thread's current rounding mode.
        const bool single = k == UnaryKind::TruncWordFromSingle || k == UnaryKind::TruncLongFromSingle ||
                            k == UnaryKind::WordFromSingle || k == UnaryKind::LongFromSingle;
        const bool to_long = k == UnaryKind::TruncLongFromSingle || k == UnaryKind::TruncLongFromDouble ||
                             k == UnaryKind::LongFromSingle || k == UnaryKind::LongFromDouble;
        const bool trunc = k <= UnaryKind::TruncLongFromDouble && k >= UnaryKind::TruncWordFromSingle;
        s.load_float(xr::xmm0, op.input, f, R2);
        const xr::Gp dst = to_long ? R0 : R0.r32();
        if (single) {
            if (trunc) a.cvttss2si(dst, xr::xmm0); else a.cvtss2si(dst, xr::xmm0);
        } else {
            if (trunc) a.cvttsd2si(dst, xr::xmm0); else a.cvtsd2si(dst, xr::xmm0);
        }
        if (!to_long) a.movsxd(R0, R0.r32());
        s.store_int(op.output, f, R0, R1);
        return;
    }
    case UnaryKind::RoundWordFromSingle: convert_call(reinterpret_cast<const void*>(&round_w_s), false); return;
    case UnaryKind::RoundWordFromDouble: convert_call(reinterpret_cast<const void*>(&round_w_d), false); return;
    case UnaryKind::RoundLongFromSingle: convert_call(reinterpret_cast<const void*>(&round_l_s), true); return;
    case UnaryKind::RoundLongFromDouble: convert_call(reinterpret_cast<const void*>(&round_l_d), true); return;
    case UnaryKind::CeilWordFromSingle: convert_call(reinterpret_cast<const void*>(&ceil_w_s), false); return;
    case UnaryKind::CeilWordFromDouble: convert_call(reinterpret_cast<const void*>(&ceil_w_d), false); return;
    case UnaryKind::CeilLongFromSingle: convert_call(reinterpret_cast<const void*>(&ceil_l_s), true); return;
    case UnaryKind::CeilLongFromDouble: convert_call(reinterpret_cast<const void*>(&ceil_l_d), true); return;
    case UnaryKind::FloorWordFromSingle: convert_call(reinterpret_cast<const void*>(&floor_w_s), false); return;
    case UnaryKind::FloorWordFromDouble: convert_call(reinterpret_cast<const void*>(&floor_w_d), false); return;
    case UnaryKind::FloorLongFromSingle: convert_call(reinterpret_cast<const void*>(&floor_l_s), true); return;
    case UnaryKind::FloorLongFromDouble: convert_call(reinterpret_cast<const void*>(&floor_l_d), true); return;
    default: s.failed = true; return;
    }
}

void LiveGenerator::gen_store(const StoreOperation& op, const InstructionFields& f) {
    Impl& s = *impl_;
    auto& a = s.a;
    if (is_high_word(op.value) || (f.reloc_type != 0 && f.reloc_type != R_MIPS_LO16)) {
        s.failed = true;
        return;
    }
    uint32_t size = 0;
    int flip = 0;
    switch (op.kind) {
    case StoreKind::StoreDoubleword:
    case StoreKind::StoreFpuDoubleword: size = 8; break;
    case StoreKind::StoreWord:
    case StoreKind::StoreFpuWord: size = 4; break;
    case StoreKind::StoreHalf: size = 2, flip = 2; break;
    case StoreKind::StoreByte: size = 1, flip = 3; break;
    default: break;
    }
    if (size == 0) {
        if (!s.address_into_r0(f, OperandKind::RegRs, OperandKind::ImmSigned16)) return;
        if (!s.load_int(R3, op.value, f, R2)) return;
        s.unaligned_store(op.kind, R3);
        return;
    }
    xr::Mem m;
    int base_slot = -1;
    if (!s.memory_operand(f, OperandKind::RegRs, OperandKind::ImmSigned16, size, flip, m, base_slot)) return;
    // The value straight from its host register; loading it into a slot must
    // not evict the base register the address still reads.
    const xr::Gp v = s.operand_reg(op.value, f, R3, s.load_spares(base_slot));
    if (s.failed) return;
    switch (size) {
    case 8:
        if (v.id() != R3.id()) a.mov(R3, v);
        a.rol(R3, 32);
        a.mov(m, R3);
        return;
    case 4: a.mov(m, v.r32()); return;
    case 2: a.mov(m, v.r16()); return;
    default: a.mov(m, v.r8()); return;
    }
}

// ---- functions, calls and labels -------------------------------------------

void LiveGenerator::begin_function(const std::string& name, size_t index) {
    Impl& s = *impl_;
    auto& a = s.a;
    if (index >= s.entries.size() || s.begun[index] || s.in_function) {
        s.failed = true;
        return;
    }
    s.function_name = name;
    s.pin(s.next_pins, s.next_never_written);
    s.next_pins.clear();
    s.next_never_written = 0;
    s.in_function = true;
    s.held_reg = -1;
    s.begun[index] = true;
    a.align(AlignMode::kCode, 16);
    a.bind(s.entries[index]);
    a.push(xr::rbx);
    a.push(xr::rbp);
    a.push(xr::r12);
    a.push(xr::r13);
    a.push(xr::r14);
    a.push(xr::r15);
    a.sub(xr::rsp, imm(Impl::frame_extra));
    a.mov(Ctx, xr::rsi);
    a.mov(R0.r32(), imm(0x80000000u));
    a.lea(MemBase, xr::ptr(xr::rdi, R0));
    a.xor_(Cond.r32(), Cond.r32());
    a.xor_(Hi.r32(), Hi.r32());
    a.xor_(Lo.r32(), Lo.r32());
    auto hook = s.params.entry_hooks.find(index);
    if (hook != s.params.entry_hooks.end()) {
        if (!s.params.run_hook) {
            s.failed = true;
            return;
        }
        s.pinned_saved = true; // nothing loaded yet
        s.set_rdram_ctx_args();
        a.mov(xr::rdx, imm(hook->second));
        s.call_host(reinterpret_cast<const void*>(s.params.run_hook));
    }
    s.reload();
}

void LiveGenerator::gen_return(const ModSymbols&, size_t index) {
    Impl& s = *impl_;
    s.spill();
    auto hook = s.params.return_hooks.find(index);
    if (hook != s.params.return_hooks.end()) {
        if (!s.params.run_hook) {
            s.failed = true;
            return;
        }
        s.set_rdram_ctx_args();
        s.a.mov(xr::rdx, imm(hook->second));
        s.call_host(reinterpret_cast<const void*>(s.params.run_hook));
    }
    s.emit_epilogue();
    s.after_no_return();
}

void LiveGenerator::set_fall_through(const FallThrough& next) { impl_->fall_through = next; }

void LiveGenerator::finish_function() {
    Impl& s = *impl_;
    // The code must never run off its end into whatever the block holds next.
    const std::optional<FallThrough> next = std::exchange(s.fall_through, std::nullopt);
    if (s.in_function && !s.failed) {
        auto& a = s.a;
        s.spill();
        if (!next || !s.params.get_function) {
            a.mov(xr::rdi, imm(reinterpret_cast<uint64_t>(s.name_text(s.function_name))));
            s.call_host(reinterpret_cast<const void*>(&ran_past_end), false);
            s.after_no_return();
        } else {
            if (next->relocatable) {
                size_t i = next->section_index;
                if (!s.params.section_index_remap.empty())
                    i = i < s.params.section_index_remap.size() ? s.params.section_index_remap[i] : SIZE_MAX;
                if (i == SIZE_MAX || !s.params.local_section_addresses) {
                    s.failed = true;
                } else {
                    a.mov(R1, imm(reinterpret_cast<uint64_t>(s.params.local_section_addresses + i)));
                    a.mov(xr::edi, xr::dword_ptr(R1));
                    a.add(xr::edi, imm(next->vram - next->section_address));
                }
            } else {
                a.mov(xr::edi, imm(next->vram));
            }
            s.call_host(reinterpret_cast<const void*>(s.params.get_function));
            a.mov(R3, R0);
            s.set_rdram_ctx_args();
            a.call(R3);
            s.reload();
            static const ModSymbols no_symbols;
            gen_return(no_symbols, next->function_index);
        }
    }
    if (!s.waiting.empty()) s.failed = true;
    for (Impl::PendingTable& t : s.function_tables) {
        Impl::FinishedTable done;
        for (LabelId id : t.label_ids) {
            auto it = s.placed.find(id.key());
            if (it == s.placed.end()) {
                s.failed = true;
                done.labels.push_back(Label());
            } else {
                done.labels.push_back(it->second);
            }
        }
        done.array = std::move(t.array);
        s.tables.push_back(std::move(done));
    }
    s.function_tables.clear();
    s.placed.clear();
    // Jumps still waiting have failed the module; their labels are dropped too.
    s.waiting.clear();
    if (s.conditional_open) s.failed = true;
    s.conditional_open = false;
    s.in_function = false;
    s.forget_all();
}

void LiveGenerator::call_via_lookup(uint32_t vram) {
    Impl& s = *impl_;
    if (!s.params.get_function) {
        s.failed = true;
        return;
    }
    s.spill();
    s.a.mov(xr::edi, imm(vram));
    s.call_host(reinterpret_cast<const void*>(s.params.get_function));
    s.a.mov(R3, R0);
    s.set_rdram_ctx_args();
    s.a.call(R3);
    s.reload();
}

void LiveGenerator::call_via_register(int reg) {
    Impl& s = *impl_;
    if (!s.params.get_function) {
        s.failed = true;
        return;
    }
    s.spill();
    if (s.held_reg == reg)
        s.a.mov(xr::edi, xr::dword_ptr(xr::rsp));
    else
        s.load_gpr_low32_mem(xr::rdi, reg);
    s.held_reg = -1;
    s.call_host(reinterpret_cast<const void*>(s.params.get_function));
    s.a.mov(R3, R0);
    s.set_rdram_ctx_args();
    s.a.call(R3);
    s.reload();
}

void LiveGenerator::hold_jump_register(int reg) {
    Impl& s = *impl_;
    s.load_gpr(R0, reg);
    s.a.mov(s.held_slot(), R0);
    s.held_reg = reg;
}

void LiveGenerator::call_reference_symbol(const ModSymbols&, uint16_t section, size_t symbol, uint32_t target_offset) {
    Impl& s = *impl_;
    const bool is_import = section == ImportSectionMarker;
    PatchPoint cell = s.new_cell(is_import ? unbound_import_target : unbound_reference_target);
    s.spill();
    s.set_rdram_ctx_args();
    s.a.mov(R0, imm(reinterpret_cast<uint64_t>(cell)));
    s.a.call(xr::qword_ptr(R0));
    s.reload();
    if (is_import)
        s.import_calls.emplace_back(symbol, cell);
    else
        s.reference_calls.push_back({section, target_offset, cell});
}

void LiveGenerator::call_local_function(const ModSymbols&, size_t index) {
    Impl& s = *impl_;
    if (index >= s.entries.size()) {
        s.failed = true;
        return;
    }
    s.spill();
    s.set_rdram_ctx_args();
    s.a.call(s.entries[index]);
    s.reload();
    s.local_calls.push_back({index});
}

void LiveGenerator::call_by_name(const std::string&) { impl_->failed = true; }

void LiveGenerator::jump_to_label(LabelId label) {
    Impl& s = *impl_;
    s.settle(); // every arrival at a label finds the unpinned slots empty
    s.a.jmp(s.label_for(label));
}

void LiveGenerator::place_label(LabelId label) {
    Impl& s = *impl_;
    const uint64_t key = label.key();
    if (s.placed.count(key)) return; // the first placement stays in force
    s.settle();
    Label l;
    auto w = s.waiting.find(key);
    if (w != s.waiting.end()) {
        l = w->second;
        s.waiting.erase(w);
    } else {
        l = s.a.newLabel();
    }
    s.a.bind(l);
    s.placed.emplace(key, l);
}

void LiveGenerator::declare_table_addend(const JumpTable&, int) {}

void LiveGenerator::open_conditional(const BranchCondition& cond, const InstructionFields& f) {
    Impl& s = *impl_;
    if (s.conditional_open) {
        s.failed = true;
        return;
    }
    s.conditional_skip = s.a.newLabel();
    // Both ways out of the region meet at its end with the unpinned slots
    // written back: write back now, and again at the end of the region.
    s.flush();
    if (!s.skip_unless(cond, f, s.conditional_skip)) return;
    s.conditional_open = true;
}

bool LiveGenerator::Impl::skip_unless(const BranchCondition& cond, const InstructionFields& f, const Label& l) {
    Impl& s = *this;
    const UnaryKind c0 = cond.conversions[0];
    const bool comparison_ok = cond.comparison >= BinaryKind::Equal && cond.comparison <= BinaryKind::GreaterEqual;
    if (!(c0 == UnaryKind::Copy || c0 == UnaryKind::ToSigned64) || cond.conversions[1] != UnaryKind::Copy ||
        is_word_float_operand(cond.operands[0]) || is_word_float_operand(cond.operands[1]) || !comparison_ok ||
        f.reloc_type != 0) {
        s.failed = true;
        return false;
    }
    // Operands are only read: a cached guest register is compared in place.
    // The first one only from a pinned slot, which reading the second cannot
    // take over.
    auto operand = [&](OperandKind k, const xr::Gp& scratch, xr::Gp& out, bool pinned_only) {
        if (is_gpr_operand(k) && gpr_operand_register(k, f) != 0) {
            const int slot = s.cached_slot(gpr_operand_register(k, f));
            if (slot >= 0 && (!pinned_only || s.slots[slot].pinned)) {
                out = cache_regs[slot];
                return true;
            }
        }
        out = scratch;
        return s.load_int(scratch, k, f, R2);
    };
    xr::Gp x, y;
    if (!operand(cond.operands[0], R0, x, true)) return false;
    int64_t value = 0;
    if (s.constant_operand(cond.operands[1], f, value) && value == 0) {
        a.test(x, x); // the flags of a compare with zero
    } else {
        if (!operand(cond.operands[1], R1, y, false)) return false;
        a.cmp(x, y);
    }
    const bool is_signed = c0 == UnaryKind::ToSigned64;
    switch (cond.comparison) {
    case BinaryKind::Equal: a.jne(l); break;
    case BinaryKind::NotEqual: a.je(l); break;
    case BinaryKind::Less: if (is_signed) a.jge(l); else a.jae(l); break;
    case BinaryKind::LessEqual: if (is_signed) a.jg(l); else a.ja(l); break;
    case BinaryKind::Greater: if (is_signed) a.jle(l); else a.jbe(l); break;
    default: if (is_signed) a.jl(l); else a.jb(l); break;
    }
    return true;
}

void LiveGenerator::close_conditional() {
    Impl& s = *impl_;
    if (!s.conditional_open) {
        s.failed = true;
        return;
    }
    s.settle();
    s.a.bind(s.conditional_skip);
    s.conditional_open = false;
}

void LiveGenerator::open_jump_table(const ModSymbols& symbols, const JumpTable& table, int reg) {
    Impl& s = *impl_;
    auto& a = s.a;
    Impl::PendingTable pending;
    for (uint32_t e : table.entries) pending.label_ids.push_back(LabelId::address(e));
    pending.count = table.entries.size();
    pending.array = std::make_unique<void*[]>(pending.count ? pending.count : 1);
    void** array = pending.array.get();
    s.function_tables.push_back(std::move(pending));

    if (s.held_reg == reg)
        a.mov(R0, s.held_slot());
    else
        s.load_gpr(R0, reg);
    s.held_reg = -1;
    s.settle(); // the cases are labels; the out-of-range exit reports and ends
    const bool relocatable =
        table.section_index < symbols.sections.size() && symbols.sections[table.section_index].relocatable;
    if (relocatable) {
        size_t i = table.section_index;
        if (!s.params.section_index_remap.empty()) {
            if (i >= s.params.section_index_remap.size()) {
                s.failed = true;
                return;
            }
            i = s.params.section_index_remap[i];
        }
        if (!s.params.local_section_addresses) {
            s.failed = true;
            return;
        }
        a.mov(R1, imm(reinterpret_cast<uint64_t>(s.params.local_section_addresses + i)));
        a.movsxd(R1, xr::dword_ptr(R1));
        const uint32_t delta = table.vram - symbols.sections[table.section_index].address;
        if (delta != 0) {
            a.mov(R2.r32(), imm(delta));
            a.add(R1, R2);
        }
        a.sub(R0, R1);
    } else {
        a.mov(R1, imm(static_cast<int64_t>(static_cast<int32_t>(table.vram))));
        a.sub(R0, R1);
    }
    Impl::Exit exit{s.function_name, table.jr_vram, table.vram, a.newLabel()};
    a.mov(R1, imm(4ull * table.entries.size()));
    a.cmp(R0, R1);
    a.jae(exit.label);
    s.exits.push_back(std::move(exit));
    a.mov(R1, imm(reinterpret_cast<uint64_t>(array)));
    a.jmp(xr::qword_ptr(R1, R0, 1));
}

void LiveGenerator::jump_table_case(int, LabelId) {}
void LiveGenerator::jump_table_default(uint32_t, uint32_t) {}
void LiveGenerator::close_jump_table() {}
void LiveGenerator::check_float_mode(int) {}
void LiveGenerator::check_nan(int, bool) {}
void LiveGenerator::gen_comment(const Instruction&) {}

// ---- coprocessor and system operations -------------------------------------

void LiveGenerator::read_status_register(int reg) {
    Impl& s = *impl_;
    if (reg == 0) return;
    if (!s.params.cop0_status_read) {
        s.failed = true;
        return;
    }
    s.spill();
    s.a.mov(xr::rdi, Ctx);
    s.call_host(reinterpret_cast<const void*>(s.params.cop0_status_read));
    s.a.mov(s.gpr(reg), R0);
    s.reload();
}

void LiveGenerator::write_status_register(int reg) {
    Impl& s = *impl_;
    if (!s.params.cop0_status_write) {
        s.failed = true;
        return;
    }
    s.spill();
    s.a.mov(xr::rdi, Ctx);
    s.load_gpr_low32_mem(xr::rsi, reg);
    s.call_host(reinterpret_cast<const void*>(s.params.cop0_status_write));
    s.reload();
}

void LiveGenerator::read_fpu_control(int reg) {
    Impl& s = *impl_;
    if (reg == 0) return;
    s.spill();
    s.call_host(reinterpret_cast<const void*>(&xelto_read_fpu_control));
    s.a.movsxd(R0, R0.r32());
    s.a.mov(s.gpr(reg), R0);
    s.reload();
}

void LiveGenerator::write_fpu_control(int reg) {
    Impl& s = *impl_;
    s.spill();
    s.load_gpr_low32_mem(xr::rdi, reg);
    s.call_host(reinterpret_cast<const void*>(&xelto_write_fpu_control));
    s.reload();
}

void LiveGenerator::gen_mul_div(InstrId id, int rs, int rt) {
    Impl& s = *impl_;
    auto& a = s.a;
    switch (id) {
    case InstrId::mult:
    case InstrId::multu:
        if (id == InstrId::mult) {
            s.load_gpr_low32_sext(R0, rs);
            s.load_gpr_low32_sext(R1, rt);
        } else {
            s.load_gpr_low32(R0, rs);
            s.load_gpr_low32(R1, rt);
        }
        a.imul(R0, R1);
        a.mov(Hi, R0);
        a.sar(Hi, 32);
        a.movsxd(Lo, R0.r32());
        return;
    case InstrId::dmult:
    case InstrId::dmultu:
        s.load_gpr(R0, rs);
        s.load_gpr(R1, rt);
        if (id == InstrId::dmult) a.imul(R1); else a.mul(R1);
        a.mov(Hi, R2);
        a.mov(Lo, R0);
        return;
    case InstrId::div:
    case InstrId::divu:
    case InstrId::ddiv:
    case InstrId::ddivu: {
        const bool is_signed = id == InstrId::div || id == InstrId::ddiv;
        const bool wide = id == InstrId::ddiv || id == InstrId::ddivu;
        Label by_zero = a.newLabel();
        Label done = a.newLabel();
        if (id == InstrId::div) {
            s.load_gpr_low32_sext(R0, rs);
            s.load_gpr_low32_sext(R1, rt);
        } else if (id == InstrId::divu) {
            s.load_gpr_low32(R0, rs);
            s.load_gpr_low32(R1, rt);
        } else {
            s.load_gpr(R0, rs);
            s.load_gpr(R1, rt);
        }
        if (id == InstrId::ddiv) {
            // The most negative number divided by -1 keeps the dividend.
            Label fine = a.newLabel();
            a.cmp(R1, imm(-1));
            a.jne(fine);
            a.mov(R2, imm(INT64_MIN));
            a.cmp(R0, R2);
            a.jne(fine);
            a.mov(R1.r32(), imm(1));
            a.bind(fine);
        }
        a.test(R1, R1);
        a.jz(by_zero);
        if (is_signed) {
            a.cqo();
            a.idiv(R1);
        } else if (wide) {
            a.xor_(R2.r32(), R2.r32());
            a.div(R1);
        } else {
            a.xor_(R2.r32(), R2.r32());
            a.div(R1.r32());
        }
        if (wide) {
            a.mov(Hi, R2);
            a.mov(Lo, R0);
        } else {
            a.movsxd(Hi, R2.r32());
            a.movsxd(Lo, R0.r32());
        }
        a.jmp(done);
        a.bind(by_zero);
        if (wide)
            a.mov(Hi, R0);
        else
            a.movsxd(Hi, R0.r32());
        a.mov(Lo, imm(-1));
        if (is_signed) {
            // lo = 1 for a negative dividend
            a.mov(R1.r32(), imm(1));
            a.test(R0, R0);
            a.cmovs(Lo, R1);
        }
        a.bind(done);
        return;
    }
    default: return;
    }
}

void LiveGenerator::gen_syscall(uint32_t vram) {
    Impl& s = *impl_;
    s.spill();
    if (!s.params.syscall_handler) {
        // No handler: end the program as break does, never call through null.
        s.a.mov(xr::edi, imm(vram));
        s.call_host(reinterpret_cast<const void*>(&unhandled_syscall));
        s.after_no_return();
        return;
    }
    s.set_rdram_ctx_args();
    s.a.mov(xr::edx, imm(vram));
    s.call_host(reinterpret_cast<const void*>(s.params.syscall_handler));
    s.reload();
}

void LiveGenerator::gen_break(uint32_t vram) {
    Impl& s = *impl_;
    if (!s.params.do_break) {
        s.failed = true;
        return;
    }
    s.spill();
    s.a.mov(xr::edi, imm(vram));
    s.call_host(reinterpret_cast<const void*>(s.params.do_break));
    s.reload(); // do_break ends the program; a handler that returns finds the registers
}

void LiveGenerator::gen_trap(const BranchCondition& cond, const InstructionFields& f, uint32_t vram) {
    Impl& s = *impl_;
    Label skip = s.a.newLabel();
    s.flush(); // the trap path ends the program with the record complete
    if (!s.skip_unless(cond, f, skip)) return;
    s.write_back_pinned();
    s.a.mov(xr::rdi, imm(reinterpret_cast<uint64_t>(s.name_text(s.function_name))));
    s.a.mov(xr::esi, imm(vram));
    s.call_host(reinterpret_cast<const void*>(&trap_fired), false);
    s.a.bind(skip);
}

void LiveGenerator::gen_idle_loop() {
    Impl& s = *impl_;
    if (!s.params.idle_loop_handler) {
        s.failed = true;
        return;
    }
    s.spill();
    s.a.lea(xr::rdi, xr::ptr(MemBase, -0x80000000ll));
    s.call_host(reinterpret_cast<const void*>(s.params.idle_loop_handler));
    s.reload();
}

void LiveGenerator::gen_trigger_event(uint32_t event_index) {
    Impl& s = *impl_;
    if (!s.params.trigger_event) {
        s.failed = true;
        return;
    }
    s.spill();
    s.set_rdram_ctx_args();
    s.a.mov(xr::edx, imm(event_index + s.params.base_event_index));
    s.call_host(reinterpret_cast<const void*>(s.params.trigger_event));
    s.reload();
}

// ---- completion --------------------------------------------------------------

LiveCompiledCode LiveGenerator::finish() {
    Impl& s = *impl_;
    LiveCompiledCode out;
    auto reset = [&] {
        s.failed = false;
        impl_ = std::make_unique<Impl>(0, s.params);
    };
    if (s.failed) {
        s.failed = false;
        return out;
    }
    // A function begun and never finished is one whose translation failed.
    if (s.in_function) {
        reset();
        return out;
    }
    for (const Impl::LocalCall& call : s.local_calls) {
        if (!s.begun[call.target]) {
            reset();
            return LiveCompiledCode{};
        }
    }
    auto& a = s.a;
    if (!s.exits.empty()) {
        if (!s.params.switch_error) {
            reset();
            return LiveCompiledCode{};
        }
        std::map<std::string, const char*> names;
        Label common_return = a.newLabel();
        for (const Impl::Exit& exit : s.exits) {
            auto it = names.find(exit.function_name);
            if (it == names.end()) {
                auto text = std::make_unique<char[]>(exit.function_name.size() + 1);
                std::memcpy(text.get(), exit.function_name.c_str(), exit.function_name.size() + 1);
                it = names.emplace(exit.function_name, text.get()).first;
                out.string_literals.push_back(std::move(text));
            }
            a.bind(exit.label);
            a.mov(xr::rdi, imm(reinterpret_cast<uint64_t>(it->second)));
            a.mov(xr::esi, imm(exit.jr_vram));
            a.mov(xr::edx, imm(exit.table_vram));
            s.call_host(reinterpret_cast<const void*>(s.params.switch_error));
            a.jmp(common_return);
        }
        a.bind(common_return);
        s.emit_epilogue();
        s.exits.clear();
    }

    if (s.failed || s.code.flatten() != kErrorOk || s.code.resolveUnresolvedLinks() != kErrorOk) {
        reset();
        return LiveCompiledCode{};
    }
    const size_t size = s.code.codeSize();
    if (!out.block.allocate(size) || s.code.relocateToBase(reinterpret_cast<uint64_t>(out.block.data())) != kErrorOk ||
        s.code.copyFlattenedData(out.block.writable(), size, CopySectionFlags::kPadSectionBuffer) != kErrorOk ||
        s.failed) {
        reset();
        return LiveCompiledCode{};
    }
    uint8_t* base = out.block.data();
    auto address_of = [&](const Label& l) -> void* {
        if (!l.isValid() || !s.code.isLabelBound(l)) return nullptr;
        return base + s.code.labelOffsetFromBase(l);
    };
    out.functions.resize(s.entries.size());
    for (size_t i = 0; i < s.entries.size(); ++i)
        out.functions[i] = s.begun[i] ? reinterpret_cast<TranslatedFunction>(address_of(s.entries[i])) : nullptr;
    out.reference_calls = std::move(s.reference_calls);
    for (auto& [index, cell] : s.import_calls) out.import_calls.emplace(index, cell);
    for (Impl::FinishedTable& t : s.tables) {
        for (size_t i = 0; i < t.labels.size(); ++i) t.array[i] = address_of(t.labels[i]);
        out.jump_tables.push_back(std::move(t.array));
    }
    if (!out.block.seal()) {
        reset();
        return LiveCompiledCode{};
    }
    out.good = true;
    out.code = out.block.data();
    out.code_size = size;
    out.patch_cells = std::move(s.cells);
    for (auto& text : s.literals) out.string_literals.push_back(std::move(text));
    out.executable_offset = 0;
    reset();
    return out;
}

// ---- call shims --------------------------------------------------------------

CallShim build_call_shim(ShimTarget target, uint64_t constant) {
    CallShim shim;
    CodeHolder code;
    code.init(Environment::host());
    xr::Assembler a(&code);
    // rdi and rsi pass through; the constant becomes the third argument.
    a.mov(xr::rdx, imm(constant));
    a.mov(xr::rax, imm(reinterpret_cast<uint64_t>(target)));
    a.jmp(xr::rax);
    code.flatten();
    const size_t size = code.codeSize();
    auto block = std::make_unique<ExecutableBlock>();
    if (!block->allocate(size) || code.relocateToBase(reinterpret_cast<uint64_t>(block->data())) != kErrorOk ||
        code.copyFlattenedData(block->writable(), size) != kErrorOk || !block->seal())
        return shim;
    shim.entry = reinterpret_cast<TranslatedFunction>(block->data());
    shim.code = block.release();
    return shim;
}

void free_call_shim(CallShim& shim) {
    delete static_cast<ExecutableBlock*>(shim.code);
    shim.code = nullptr;
    shim.entry = nullptr;
}

} // namespace Xelto
