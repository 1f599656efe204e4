#include "engine_fakes.h"

#include <array>
#include <cstdio>
#include <utility>

#include "translated_functions.h"

namespace engine_test {

namespace {

EngineFakes* g_current = nullptr;

struct Slot {
    const char* name = nullptr;
    int nargs = 0;
    int32_t result = 0;
};
constexpr size_t slot_count = 64;
std::array<Slot, slot_count> g_slots;
size_t g_used = 0;

template <size_t N>
void slot_body(uint8_t* rdram, CpuContext* ctx) {
    const Slot& s = g_slots[N];
    std::string text = s.name;
    char buf[16];
    for (int i = 0; i < s.nargs; ++i) {
        std::snprintf(buf, sizeof buf, " %x", arg_u32(rdram, ctx, i));
        text += buf;
    }
    EngineFakes::current().log(text);
    ret_s32(ctx, EngineFakes::current().result(s.name));
}

template <size_t... I>
constexpr std::array<TranslatedFunction, sizeof...(I)> make_slots(std::index_sequence<I...>) {
    return {&slot_body<I>...};
}
const std::array<TranslatedFunction, slot_count> g_slot_functions = make_slots(std::make_index_sequence<slot_count>{});

void fake_create_queue(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes& f = EngineFakes::current();
    uint32_t q = reg_u32(ctx, a0);
    f.queue(q) = FakeQueue{reg_u32(ctx, a2), {}};
    // Keep the record as the console routine writes it.
    for (uint32_t off = 0; off < 0x10; off += 4) st_u32(rdram, q + off, 0);
    st_u32(rdram, q + 0x10, reg_u32(ctx, a2));
    st_u32(rdram, q + 0x14, reg_u32(ctx, a1));
    f.log(call_text("queue", {q, reg_u32(ctx, a1), reg_u32(ctx, a2)}));
}

void fake_send(uint8_t*, CpuContext* ctx) {
    EngineFakes& f = EngineFakes::current();
    uint32_t q = reg_u32(ctx, a0), m = reg_u32(ctx, a1);
    f.log(call_text("send", {q, m}));
    FakeQueue& fq = f.queue(q);
    if (fq.capacity != 0 && fq.messages.size() >= fq.capacity) {
        if (reg_u32(ctx, a2) != 0) throw EndOfScript{};
        ret_s32(ctx, -1);
        return;
    }
    fq.messages.push_back(m);
    ret_s32(ctx, 0);
}

void fake_recv(uint8_t* rdram, CpuContext* ctx) {
    EngineFakes& f = EngineFakes::current();
    uint32_t q = reg_u32(ctx, a0), out = reg_u32(ctx, a1);
    bool block = reg_u32(ctx, a2) != 0;
    if (f.before_recv) f.before_recv(q);
    FakeQueue& fq = f.queue(q);
    if (fq.messages.empty()) {
        if (block) throw EndOfScript{};
        ret_s32(ctx, -1);
        return;
    }
    f.log(call_text("recv", {q}));
    uint32_t m = fq.messages.front();
    fq.messages.pop_front();
    if (out != 0) st_u32(rdram, out, m);
    ret_s32(ctx, 0);
}

} // namespace

std::string call_text(const char* name, std::initializer_list<uint32_t> args) {
    std::string text = name;
    char buf[16];
    for (uint32_t a : args) {
        std::snprintf(buf, sizeof buf, " %x", a);
        text += buf;
    }
    return text;
}

EngineFakes::EngineFakes() {
    g_current = this;
    g_used = 0;
}

EngineFakes::~EngineFakes() {
    patches_.clear();
    g_current = nullptr;
}

EngineFakes& EngineFakes::current() { return *g_current; }

void EngineFakes::record(TranslatedFunction func, const char* name, int nargs, int32_t result) {
    if (g_used == slot_count) {
        std::fprintf(stderr, "engine fakes: out of recorder slots\n");
        std::abort();
    }
    g_slots[g_used] = Slot{name, nargs, result};
    results_[name] = result;
    replace(func, g_slot_functions[g_used++]);
}

void EngineFakes::replace(TranslatedFunction func, TranslatedFunction with) {
    patches_.push_back(std::make_unique<vesk::test::ScopedFunctionReplacement>(func, with));
}

void EngineFakes::use_fake_queues() {
    replace(&func_8004CB00, &fake_create_queue);
    replace(&func_8004DFA0, &fake_send);
    replace(&func_8004DE70, &fake_recv);
}

void EngineFakes::record_os_routines(bool real_threads) {
    if (!real_threads) {
        record(&func_80051840, "thread", 6);
        record(&func_80051AE0, "start", 1);
        record(&func_80051A10, "pri", 2);
    }
    record(&func_8004E0D0, "event", 3);
    record(&func_800528D0, "vievent", 3);
    record(&func_80052930, "vimode", 1);
    record(&func_80052E50, "black", 1);
    record(&func_80052AF0, "swap", 1);
    record(&func_80052980, "features", 1);
    record(&func_800523D0, "vimgr", 1);
    record(&func_80051E00, "timer", 8);
    record(&func_80051EA0, "stoptimer", 1);
    record(&func_80049140, "continit", 3);
    record(&func_80048EC0, "query", 1);
    record(&func_80048F40, "getquery", 1);
    record(&func_80048F60, "readdata", 1);
    record(&func_80048FE8, "getread", 1);
    record(&func_80053964, "motorinit", 3);
    record(&func_80053820, "motor", 2);
    record(&func_80050FF0, "load", 1);
    record(&func_800511FC, "go", 1);
    record(&func_80051620, "yield", 0);
    record(&func_80051640, "yielded", 1);
    record(&func_8004E180, "dp", 4);
    record(&func_8003C3B0, "intmask", 1);
    record(&func_8003C450, "noop", 4);
    record(&func_80056BD0, "sdkinit", 0);
    record(&func_80048E90, "audiohook", 0);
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
        for (const char* p : prefixes)
            if (c.rfind(p, 0) == 0 && (c.size() == std::string(p).size() || c[std::string(p).size()] == ' ')) {
                out.push_back(c);
                break;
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

} // namespace engine_test
