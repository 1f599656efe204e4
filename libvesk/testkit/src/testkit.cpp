#include "vesk/testkit.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vesk::test {

ConsoleMemory::ConsoleMemory() : rdram_(reserve_rdram()) {
    if (!rdram_) {
        std::fprintf(stderr, "test kit: cannot reserve console memory\n");
        std::abort();
    }
}

ConsoleMemory::~ConsoleMemory() { release_rdram(rdram_); }

GameTest::GameTest() : rdram(memory_.get()) {
    init_context(&ctx);
    ctx.r[reg::sp] = sext32(stack_top - 0x40);
}

void GameTest::write_bytes(uint32_t addr, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) st_u8(rdram, addr++, b);
}

void GameTest::write_string(uint32_t addr, const char* s) {
    do {
        st_u8(rdram, addr++, static_cast<uint8_t>(*s));
    } while (*s++);
}

void GameTest::set_args(std::initializer_list<uint32_t> args) {
    int i = 0;
    uint32_t sp = static_cast<uint32_t>(ctx.r[reg::sp]);
    for (uint32_t v : args) {
        if (i < 4)
            ctx.r[reg::a0 + i] = sext32(v);
        else
            st_u32(rdram, sp + 0x10 + 4 * static_cast<uint32_t>(i - 4), v);
        ++i;
    }
}

ScopedFunctionReplacement::ScopedFunctionReplacement(TranslatedFunction func, TranslatedFunction replacement)
    : func_(reinterpret_cast<void*>(func)) {
    if (!patch_function_jump(func_, reinterpret_cast<const void*>(replacement), &saved_)) {
        std::fprintf(stderr, "test kit: cannot patch function code\n");
        std::abort();
    }
}

ScopedFunctionReplacement::~ScopedFunctionReplacement() { write_code_bytes(func_, saved_, nullptr); }

namespace {

template <typename F, typename U>
::testing::AssertionResult bits_equal(const char* actual_expr, const char* expected_expr, F actual, F expected) {
    U a, e;
    std::memcpy(&a, &actual, sizeof a);
    std::memcpy(&e, &expected, sizeof e);
    if (a == e) return ::testing::AssertionSuccess();
    // Distance in units in the last place, on the line of ordered bit patterns.
    constexpr U sign = U(1) << (8 * sizeof(U) - 1);
    U oa = (a & sign) ? sign - (a & ~sign) : sign + a, oe = (e & sign) ? sign - (e & ~sign) : sign + e;
    U ulps = oa > oe ? oa - oe : oe - oa;
    const int width = static_cast<int>(2 * sizeof(U));
    char buf[256];
    std::snprintf(buf, sizeof buf, "%.17g (0x%0*" PRIX64 ")", static_cast<double>(actual), width,
                  static_cast<uint64_t>(a));
    std::string got = buf;
    std::snprintf(buf, sizeof buf, "%.17g (0x%0*" PRIX64 ")", static_cast<double>(expected), width,
                  static_cast<uint64_t>(e));
    std::string want = buf;
    std::string apart;
    if (std::isnan(actual) || std::isnan(expected))
        apart = "a NaN on one side or different NaN payloads";
    else if (ulps == 0)
        apart = "zeros of opposite sign";
    else
        apart = std::to_string(static_cast<uint64_t>(ulps)) + " ulp apart";
    return ::testing::AssertionFailure() << "bit patterns differ: " << actual_expr << " is " << got << ", "
                                         << expected_expr << " is " << want << "; " << apart;
}

} // namespace

::testing::AssertionResult f32_bits_equal(const char* actual_expr, const char* expected_expr, float actual,
                                          float expected) {
    return bits_equal<float, uint32_t>(actual_expr, expected_expr, actual, expected);
}

::testing::AssertionResult f64_bits_equal(const char* actual_expr, const char* expected_expr, double actual,
                                          double expected) {
    return bits_equal<double, uint64_t>(actual_expr, expected_expr, actual, expected);
}

void SyntheticRom::u16(uint32_t rom, uint16_t v) {
    u8(rom, static_cast<uint8_t>(v >> 8));
    u8(rom + 1, static_cast<uint8_t>(v));
}

void SyntheticRom::u32(uint32_t rom, uint32_t v) {
    u16(rom, static_cast<uint16_t>(v >> 16));
    u16(rom + 2, static_cast<uint16_t>(v));
}

void SyntheticRom::f32(uint32_t rom, float v) { u32(rom, f32_to_bits(v)); }

void SyntheticRom::f64(uint32_t rom, double v) {
    uint64_t b = f64_to_bits(v);
    u32(rom, static_cast<uint32_t>(b >> 32));
    u32(rom + 4, static_cast<uint32_t>(b));
}

void SyntheticRom::bytes(uint32_t rom, std::initializer_list<uint8_t> b) {
    for (uint8_t v : b) u8(rom++, v);
}

// Engine fakes. A recorded routine is patched to jump to a small thunk of its
// own that passes its Recorder as a third argument to the common body.
struct EngineFakes::Recorder {
    std::string name;
    int nargs = 0;
    uint8_t* thunk = nullptr;
    ~Recorder();
};

namespace {

EngineFakes* g_current = nullptr;

constexpr size_t thunk_size = 32;
std::mutex g_thunk_mutex;
std::vector<uint8_t*> g_free_thunks;

uint8_t* take_thunk() {
    std::lock_guard lock(g_thunk_mutex);
    if (g_free_thunks.empty()) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, page, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            std::fprintf(stderr, "test kit: cannot map code for the engine fakes\n");
            std::abort();
        }
        for (size_t off = page; off >= thunk_size; off -= thunk_size)
            g_free_thunks.push_back(static_cast<uint8_t*>(p) + off - thunk_size);
    }
    uint8_t* t = g_free_thunks.back();
    g_free_thunks.pop_back();
    return t;
}

void recorded_call(uint8_t* rdram, CpuContext* ctx, EngineFakes::Recorder* r) {
    std::string text = r->name;
    char buf[16];
    for (int i = 0; i < r->nargs; ++i) {
        uint32_t v = i < 4 ? static_cast<uint32_t>(ctx->r[reg::a0 + i])
                           : ld_u32(rdram, static_cast<uint32_t>(ctx->r[reg::sp]) + 4 * static_cast<uint32_t>(i));
        std::snprintf(buf, sizeof buf, " %x", v);
        text += buf;
    }
    EngineFakes& f = EngineFakes::current();
    f.log(text);
    ctx->r[reg::v0] = sext32(static_cast<uint32_t>(f.result(r->name)));
}

// mov rdx, recorder; movabs rax, recorded_call; jmp rax
void write_thunk(uint8_t* t, EngineFakes::Recorder* r) {
    uint64_t arg = reinterpret_cast<uint64_t>(r);
    uint64_t fn = reinterpret_cast<uint64_t>(&recorded_call);
    t[0] = 0x48;
    t[1] = 0xBA;
    std::memcpy(t + 2, &arg, 8);
    t[10] = 0x48;
    t[11] = 0xB8;
    std::memcpy(t + 12, &fn, 8);
    t[20] = 0xFF;
    t[21] = 0xE0;
    __builtin___clear_cache(reinterpret_cast<char*>(t), reinterpret_cast<char*>(t) + 22);
}

void fake_create_queue(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes& f = EngineFakes::current();
    uint32_t q = static_cast<uint32_t>(ctx->r[reg::a0]), buf = static_cast<uint32_t>(ctx->r[reg::a1]),
             n = static_cast<uint32_t>(ctx->r[reg::a2]);
    f.queue(q) = FakeQueue{n, {}};
    // Keep the record as the console routine writes it.
    for (uint32_t off = 0; off < 0x10; off += 4) st_u32(rdram, q + off, 0);
    st_u32(rdram, q + 0x10, n);
    st_u32(rdram, q + 0x14, buf);
    f.log(call_text("queue", {q, buf, n}));
}

void fake_send(uint8_t*, CpuContext* ctx) {
    EngineFakes& f = EngineFakes::current();
    uint32_t q = static_cast<uint32_t>(ctx->r[reg::a0]), m = static_cast<uint32_t>(ctx->r[reg::a1]);
    f.log(call_text("send", {q, m}));
    FakeQueue& fq = f.queue(q);
    if (fq.capacity != 0 && fq.messages.size() >= fq.capacity) {
        if (static_cast<uint32_t>(ctx->r[reg::a2]) != 0) throw EndOfScript{};
        ctx->r[reg::v0] = sext32(0xFFFFFFFFu);
        return;
    }
    fq.messages.push_back(m);
    ctx->r[reg::v0] = 0;
}

void fake_recv(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes& f = EngineFakes::current();
    uint32_t q = static_cast<uint32_t>(ctx->r[reg::a0]), out = static_cast<uint32_t>(ctx->r[reg::a1]);
    bool block = static_cast<uint32_t>(ctx->r[reg::a2]) != 0;
    if (f.before_recv) f.before_recv(q);
    FakeQueue& fq = f.queue(q);
    if (fq.messages.empty()) {
        if (block) throw EndOfScript{};
        ctx->r[reg::v0] = sext32(0xFFFFFFFFu);
        return;
    }
    f.log(call_text("recv", {q}));
    uint32_t m = fq.messages.front();
    fq.messages.pop_front();
    if (out != 0) st_u32(rdram, out, m);
    ctx->r[reg::v0] = 0;
}

} // namespace

EngineFakes::Recorder::~Recorder() {
    if (!thunk) return;
    std::lock_guard lock(g_thunk_mutex);
    g_free_thunks.push_back(thunk);
}

std::string call_text(const char* name, std::initializer_list<uint32_t> args) {
    std::string text = name;
    char buf[16];
    for (uint32_t a : args) {
        std::snprintf(buf, sizeof buf, " %x", a);
        text += buf;
    }
    return text;
}

EngineFakes::EngineFakes() { g_current = this; }

EngineFakes::~EngineFakes() {
    // Undo the jumps newest first, so a routine replaced twice gets its own bytes back,
    // and before the recorders' thunks go.
    while (!patches_.empty()) patches_.pop_back();
    recorders_.clear();
    g_current = nullptr;
}

EngineFakes& EngineFakes::current() {
    if (!g_current) {
        std::fprintf(stderr, "test kit: a faked routine ran with no EngineFakes alive\n");
        std::abort();
    }
    return *g_current;
}

void EngineFakes::record(TranslatedFunction func, const char* name, int nargs, int32_t result) {
    auto r = std::make_unique<Recorder>();
    r->name = name;
    r->nargs = nargs;
    r->thunk = take_thunk();
    write_thunk(r->thunk, r.get());
    set_result(name, result);
    replace(func, reinterpret_cast<TranslatedFunction>(reinterpret_cast<void*>(r->thunk)));
    recorders_.push_back(std::move(r));
}

void EngineFakes::replace(TranslatedFunction func, TranslatedFunction with) {
    patches_.push_back(std::make_unique<ScopedFunctionReplacement>(func, with));
}

void EngineFakes::use_fake_queues(TranslatedFunction create, TranslatedFunction send, TranslatedFunction recv) {
    replace(create, &fake_create_queue);
    replace(send, &fake_send);
    replace(recv, &fake_recv);
}

std::vector<uint32_t> EngineFakes::drain(uint32_t q) {
    FakeQueue& fq = queue(q);
    std::vector<uint32_t> v(fq.messages.begin(), fq.messages.end());
    fq.messages.clear();
    return v;
}

void EngineFakes::log(std::string s) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(s));
}

std::vector<std::string> EngineFakes::calls() {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> EngineFakes::calls(std::initializer_list<const char*> prefixes) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const std::string& c : calls_)
        for (const char* n : prefixes) {
            size_t len = std::strlen(n);
            if (c.compare(0, len, n) == 0 && (c.size() == len || c[len] == ' ')) {
                out.push_back(c);
                break;
            }
        }
    return out;
}

void EngineFakes::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void EngineFakes::set_result(const char* name, int32_t v) {
    std::lock_guard lock(mutex_);
    results_[name] = v;
}

int32_t EngineFakes::result(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = results_.find(name);
    return it == results_.end() ? 0 : it->second;
}

void stdout_to_stderr() {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

} // namespace vesk::test
