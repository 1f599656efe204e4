#include "ai_harness.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "records/ai.h"
#include "records/objects.h"
#include "vesk/sections.h"

namespace ai_test {

void dispatch_fake(size_t i, uint8_t* rdram, CpuContext* ctx);
void arena_new(uint8_t* rdram, CpuContext* ctx);
void arena_free(uint8_t* rdram, CpuContext* ctx);

namespace {

AiHarness* g_harness = nullptr;

constexpr size_t trampoline_count = 512;
constexpr uint32_t fake_code_base = 0x807C0000; // console addresses of fakes, 8 bytes apart

template <size_t... I>
constexpr std::array<TranslatedFunction, sizeof...(I)> make_trampolines(std::index_sequence<I...>);

template <size_t I> void trampoline(uint8_t* rdram, CpuContext* ctx) { dispatch_fake(I, rdram, ctx); }

template <size_t... I>
constexpr std::array<TranslatedFunction, sizeof...(I)> make_trampolines(std::index_sequence<I...>) {
    return {&trampoline<I>...};
}

const std::array<TranslatedFunction, trampoline_count> trampolines =
    make_trampolines(std::make_index_sequence<trampoline_count>{});

uint32_t arg_word(uint8_t* rdram, CpuContext* ctx, int i) {
    if (i < 4) return static_cast<uint32_t>(ctx->r[vesk::reg::a0 + i]);
    return vesk::ld_u32(rdram, static_cast<uint32_t>(ctx->r[vesk::reg::sp]) + 4 * static_cast<uint32_t>(i));
}

void ret(CpuContext* ctx, uint32_t v) { ctx->r[vesk::reg::v0] = vesk::sext32(v); }

} // namespace

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", v);
    return buf;
}

struct AiHarness::Fake {
    std::string name;
    int nargs;
    Behaviour behaviour;
    uint32_t result;
    int calls = 0;
};

void dispatch_fake(size_t i, uint8_t* rdram, CpuContext* ctx) {
    AiHarness& h = *g_harness;
    if (i >= h.fakes_.size()) throw std::logic_error("a fake of an earlier test was called");
    AiHarness::Fake& f = *h.fakes_[i];
    std::string line = f.name;
    for (int k = 0; k < f.nargs; ++k) line += " " + hex(arg_word(rdram, ctx, k));
    h.log(line);
    ++f.calls;
    if (f.behaviour) {
        Behaviour b = f.behaviour; // the behaviour may replace itself
        b(rdram, ctx);
    } else {
        ret(ctx, f.result);
    }
}

void arena_new(uint8_t* rdram, CpuContext* ctx) {
    AiHarness& h = *g_harness;
    uint32_t size = static_cast<uint32_t>(ctx->r[vesk::reg::a0]);
    if (size == 0) size = 1;
    const uint32_t at = h.next_block_;
    const uint32_t rounded = (size + 15) & ~15u;
    if (size > AiHarness::arena_end - at || rounded > AiHarness::arena_end - at)
        throw std::runtime_error("AI test arena exhausted by a block of " + std::to_string(size) + " bytes");
    for (uint32_t k = 0; k < rounded; k += 4) vesk::st_u32(rdram, at + k, AiHarness::poison);
    h.next_block_ = at + rounded;
    h.allocations.push_back({at, size});
    if (h.trace_memory) h.log("new " + hex(size) + " -> " + hex(at));
    ret(ctx, at);
}

void arena_free(uint8_t*, CpuContext* ctx) {
    AiHarness& h = *g_harness;
    const uint32_t a = static_cast<uint32_t>(ctx->r[vesk::reg::a0]);
    h.frees.push_back(a);
    if (h.trace_memory) h.log("free " + hex(a));
}

AiHarness::AiHarness() {
    g_harness = this;
    patches_.push_back(std::make_unique<vesk::test::ScopedFunctionReplacement>(func_8003C2A0, arena_new));
    patches_.push_back(std::make_unique<vesk::test::ScopedFunctionReplacement>(func_8003C310, arena_new));
    patches_.push_back(std::make_unique<vesk::test::ScopedFunctionReplacement>(func_8003C380, arena_free));
    reset_ai_globals();
}

AiHarness::~AiHarness() {
    // Last patch first: a function faked twice gets back the code under its first patch.
    while (!patches_.empty()) patches_.pop_back();
    g_harness = nullptr;
}

std::vector<std::string> AiHarness::take_trace() {
    std::vector<std::string> t;
    t.swap(trace_);
    return t;
}

std::vector<std::string> AiHarness::trace_of(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> out;
    for (const std::string& l : trace_)
        for (const char* p : prefixes)
            if (l.rfind(p, 0) == 0) {
                out.push_back(l);
                break;
            }
    return out;
}

bool AiHarness::freed(uint32_t a) const {
    for (uint32_t f : frees)
        if (f == a) return true;
    return false;
}

uint32_t AiHarness::live_blocks() const {
    uint32_t n = 0;
    for (const Block& b : allocations) n += freed(b.at) ? 0 : 1;
    return n;
}

uint32_t AiHarness::add_fake(const std::string& name, int nargs, Behaviour b, uint32_t result) {
    if (fakes_.size() >= trampoline_count) throw std::logic_error("too many fakes in one test");
    if (by_name_.count(name)) throw std::logic_error("fake '" + name + "' made twice");
    by_name_[name] = fakes_.size();
    fakes_.push_back(std::make_unique<Fake>(Fake{name, nargs, std::move(b), result}));
    return static_cast<uint32_t>(fakes_.size() - 1);
}

uint32_t AiHarness::fake_at(const std::string& name, int nargs, Behaviour b, uint32_t result) {
    const uint32_t i = add_fake(name, nargs, std::move(b), result);
    const uint32_t address = fake_code_base + 8 * i;
    vesk::add_function_address(address, trampolines[i]);
    return address;
}

void AiHarness::fake(TranslatedFunction f, const std::string& name, int nargs, Behaviour b, uint32_t result) {
    const uint32_t i = add_fake(name, nargs, std::move(b), result);
    patches_.push_back(std::make_unique<vesk::test::ScopedFunctionReplacement>(f, trampolines[i]));
}

void AiHarness::set_result(const std::string& name, uint32_t v) { fakes_.at(by_name_.at(name))->result = v; }
void AiHarness::behave(const std::string& name, Behaviour b) { fakes_.at(by_name_.at(name))->behaviour = std::move(b); }
int AiHarness::calls_of(const std::string& name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? 0 : fakes_[it->second]->calls;
}

uint32_t AiHarness::fake_vtable(const std::string& name, uint32_t slots, int nargs) {
    const uint32_t v = next_vtable_;
    next_vtable_ += 8 * slots + 8;
    for (uint32_t k = 0; k < slots; ++k) {
        const int n = nargs >= 0 ? nargs : k == 1 || k == 2 || k == 8 ? 2 : k == 5 ? 3 : 1;
        set_slot(v, k, fake_at(name + "." + std::to_string(k), n));
    }
    return v;
}

void AiHarness::set_slot(uint32_t vtable, uint32_t k, uint32_t function, int16_t delta) {
    write_u16(vtable + 8 * k, static_cast<uint16_t>(delta));
    write_u16(vtable + 8 * k + 2, 0);
    write_u32(vtable + 8 * k + 4, function);
}

uint32_t AiHarness::unit(uint32_t i, uint32_t serial, uint32_t team) {
    const uint32_t o = GameObj::of(i);
    for (uint32_t k = 0; k < GameObj::size; k += 4) write_u32(o + k, 0);
    // The slots the AI calls on a unit are fakes "unitI.K"; the others stay 0.
    const uint32_t v = next_vtable_;
    next_vtable_ += 8 * 40;
    for (uint32_t k : {4u, 13u, 22u, 26u, 27u, 28u, 29u, 37u, 38u})
        set_slot(v, k, fake_at("unit" + std::to_string(i) + "." + std::to_string(k), k == 38 ? 3 : k == 22 || k == 37 ? 2 : 1));
    write_u32(o + GameObj::vtable, v);
    write_u32(o + GameObj::serial, serial);
    write_u32(o + GameObj::slot, i);
    write_u32(o + GameObj::team, team);
    write_u32(o + GameObj::class_info, class_record(i));
    return o;
}

uint32_t AiHarness::handle(uint32_t i) const {
    const uint32_t serial = ld_u32(rdram, GameObj::of(i) + GameObj::serial);
    return serial == 0 ? 0 : (serial << 9) | i;
}

uint32_t AiHarness::scene_node(uint32_t i, uint32_t object, int32_t kind) {
    const uint32_t n = node_area + 0x80 * i;
    for (uint32_t k = 0; k < 0x74; k += 4) write_u32(n + k, 0);
    write_u32(n + 0x54, static_cast<uint32_t>(kind));
    write_u32(n + 0x60, object);
    if (object != 0) write_u32(object + 0x6C, n);
    return n;
}

void AiHarness::active_objects(std::initializer_list<uint32_t> objects) {
    constexpr uint32_t list = 0x804E0000, elements = 0x804E0010;
    uint32_t p = elements;
    for (uint32_t o : objects) {
        write_u32(p, o);
        p += 4;
    }
    write_u32(list + 4, elements);
    write_u32(list + 8, p);
    write_u32(0x801CABE8, list);
}

uint32_t AiHarness::grid(uint32_t at, int32_t columns, int32_t rows, const std::vector<GridCell>& cells) {
    const uint32_t heads = at + 0x10, nodes = heads + 4 * static_cast<uint32_t>(columns * rows);
    write_u32(at, static_cast<uint32_t>(columns));
    write_u32(at + 4, static_cast<uint32_t>(rows));
    write_u32(at + 8, nodes);
    write_u32(at + 0xC, heads);
    for (int32_t i = 0; i < columns * rows; ++i) write_u32(heads + 4 * static_cast<uint32_t>(i), 0xFFFFFFFFu);
    uint32_t n = 0;
    for (const GridCell& c : cells) {
        const uint32_t head = heads + 4 * static_cast<uint32_t>(c.row * columns + c.col);
        uint32_t prev = 0;
        for (uint32_t h : c.handles) {
            const uint32_t node = nodes + 8 * n;
            write_u32(node, h);
            write_u32(node + 4, 0xFFFFFFFFu);
            if (prev == 0) write_u32(head, n);
            else write_u32(prev + 4, n);
            prev = node;
            ++n;
        }
    }
    return at;
}

void AiHarness::grid_query(TranslatedFunction query, int cursor_arg) {
    fake(query, "grid.query", 1, [cursor_arg](uint8_t* r, CpuContext* c) {
        const uint32_t g = arg_word(r, c, 0), cursor = arg_word(r, c, cursor_arg);
        const int32_t columns = vesk::ld_s32(r, g), rows = vesk::ld_s32(r, g + 4);
        const uint32_t v[11] = {0, 0, static_cast<uint32_t>(columns - 1), 0xFFFFFFFFu, 0, static_cast<uint32_t>(rows - 1), 0,
                                static_cast<uint32_t>(columns), vesk::ld_u32(r, g + 8), vesk::ld_u32(r, g + 0xC), 0xFFFFFFFFu};
        for (uint32_t k = 0; k < 11; ++k) vesk::st_u32(r, cursor + 4 * k, v[k]);
    });
}

uint32_t AiHarness::course(uint16_t id, std::initializer_list<std::pair<float, float>> points) {
    const uint32_t c = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {PathRec::size});
    vesk::gc::call(rdram, &ctx, ovl1_func_80132FFC, {c, static_cast<uint32_t>(id), static_cast<uint32_t>(points.size())});
    uint32_t p = read_u32(c + PathRec::points);
    for (auto [x, z] : points) {
        write_f32(p, x);
        write_f32(p + 4, z);
        p += 8;
    }
    return c;
}

std::vector<uint32_t> AiHarness::courses() const {
    std::vector<uint32_t> v;
    const uint32_t s = ld_u32(rdram, PathList::sentinel);
    for (uint32_t n = ld_u32(rdram, s); n != s; n = ld_u32(rdram, n)) v.push_back(ld_u32(rdram, n + 8));
    return v;
}

void AiHarness::reset_ai_globals() {
    auto ring = [&](uint32_t at) {
        const uint32_t s = vesk::gc::call_u32(rdram, &ctx, func_8003C2A0, {12u});
        write_u32(s, s);
        write_u32(s + 4, s);
        write_u8(at, 0);
        write_u32(at + 4, s);
        write_u32(at + 8, 0);
    };
    ring(mission::path_registry);
    ring(GroupList::at);
    ring(0x801BE650); // escort list
    ring(mission::group_records);
    write_u32(TaskList::header, 0);
    for (uint32_t k = 0; k < 40 * 28; k += 4) write_u32(0x802D50F0 + k, 0); // contact table
    write_u32(0x802D5550, 0); // reference state of the cell walks
    write_u32(0x801BE52C, 0); // tick of the last weapon-group switch
}

// --- the scripted stream ----------------------------------------------------

ScriptedStream& ScriptedStream::u32(Type t, uint32_t v) {
    fields.push_back({t, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}});
    return *this;
}
ScriptedStream& ScriptedStream::u16(uint16_t v) {
    fields.push_back({half, {uint8_t(v >> 8), uint8_t(v)}});
    return *this;
}
ScriptedStream& ScriptedStream::f(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return u32(f32, b);
}
ScriptedStream& ScriptedStream::v3(float x, float y, float z) {
    std::vector<uint8_t> b;
    for (float v : {x, y, z}) {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        for (int k = 24; k >= 0; k -= 8) b.push_back(uint8_t(w >> k));
    }
    fields.push_back({vec3, std::move(b)});
    return *this;
}
ScriptedStream& ScriptedStream::raw_bytes(std::vector<uint8_t> b) {
    fields.push_back({bytes, std::move(b)});
    return *this;
}

namespace {

const char* type_name(ScriptedStream::Type t) {
    static const char* names[] = {"raw", "flag", "half", "int32", "field32", "f32", "vec3", "bytes", "reference"};
    return names[t];
}

// One reader: the next field, of type t, into a1 (a2 bytes).
void read_field(uint8_t* rdram, CpuContext* ctx, ScriptedStream& s, ScriptedStream::Type t) {
    const uint32_t dest = static_cast<uint32_t>(ctx->r[vesk::reg::a1]);
    const uint32_t size = static_cast<uint32_t>(ctx->r[vesk::reg::a2]);
    const size_t k = s.next++;
    if (k >= s.fail_at || k >= s.fields.size()) return ret(ctx, 0);
    const ScriptedStream::Field& f = s.fields[k];
    if (f.type != t)
        throw std::logic_error("stream field " + std::to_string(k) + " is " + type_name(f.type) + ", the game reads " +
                               type_name(t));
    if (f.data.size() != size)
        throw std::logic_error("stream field " + std::to_string(k) + " has " + std::to_string(f.data.size()) +
                               " bytes, the game reads " + std::to_string(size));
    if (f.data.size() == 2) {
        vesk::st_u16(rdram, dest, static_cast<uint16_t>(f.data[0] << 8 | f.data[1]));
    } else if (t == ScriptedStream::bytes || t == ScriptedStream::vec3) {
        for (size_t i = 0; i + 3 < f.data.size(); i += 4)
            vesk::st_u32(rdram, dest + static_cast<uint32_t>(i),
                         uint32_t(f.data[i]) << 24 | uint32_t(f.data[i + 1]) << 16 | uint32_t(f.data[i + 2]) << 8 |
                             f.data[i + 3]);
    } else {
        vesk::st_u32(rdram, dest, uint32_t(f.data[0]) << 24 | uint32_t(f.data[1]) << 16 | uint32_t(f.data[2]) << 8 |
                                      f.data[3]);
    }
    if (t == ScriptedStream::reference)
        s.fixups.push_back({dest, static_cast<uint32_t>(ctx->r[vesk::reg::a3]), arg_word(rdram, ctx, 4),
                            vesk::ld_u32(rdram, dest)});
    ret(ctx, 1);
}

} // namespace

void AiHarness::use_stream() {
    using T = ScriptedStream;
    auto reader = [this](TranslatedFunction f, const char* name, T::Type t) {
        fake(f, name, 3, [this, t](uint8_t* r, CpuContext* c) { read_field(r, c, stream, t); });
    };
    reader(ovl1_func_80198260, "read.raw", T::raw);
    reader(ovl1_func_80198238, "read.flag", T::flag);
    reader(ovl1_func_801981C0, "read.half", T::half);
    reader(ovl1_func_80198198, "read.int32", T::int32);
    reader(ovl1_func_80198148, "read.field32", T::field32);
    reader(ovl1_func_80198120, "read.f32", T::f32);
    reader(ovl1_func_801980A8, "read.bytes", T::bytes);
    reader(ovl1_func_80198010, "read.reference", T::reference);
    reader(ovl1_func_801980D0, "read.vec3", T::vec3);
    fake(ovl1_func_801982EC, "read.section", 2, [this](uint8_t*, CpuContext* c) {
        ++stream.section_checks;
        ret(c, 1);
    });
}

// --- the unit task's world ---------------------------------------------------

namespace {

std::string fl(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
float arg_f(uint8_t* rdram, CpuContext* ctx, int i) { return vesk::bits_to_f32(arg_word(rdram, ctx, i)); }

} // namespace

TaskHarness::TaskHarness() {
    for (uint32_t k = 0; k < 0x2000; k += 4) write_u32(controls_at + k, 0);
    u = object(1, 5, {0.0f, 0.0f, 0.0f});
    target = object(2, 6, {0.0f, 0.0f, 20.0f});
    node = read_u32(u + GameObj::node);
    target_node = read_u32(target + GameObj::node);
    write_u32(u + GameObj::controls, controls_at);
    write_u32(u + GameObj::weapons, weapons_at);
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t w = weapon_area + 0x100 * i, klass = weapon_class_area + 0x10 * i;
        weapon[i] = w;
        const uint32_t vt = fake_vtable("w" + std::to_string(i), 12, 1);
        set_slot(vt, 11, fake_at("w" + std::to_string(i) + ".aim", 3));
        write_u32(w + WeaponSlotSet::weapon_vtable, vt);
        write_u32(w + 0x00, klass);
        write_u32(w + 0x04, 0x100u * (i + 1));
        write_u8(klass + 4, static_cast<uint8_t>(0x10 + i));
        write_u32(weapons_at + WeaponSlotSet::weapons + 4 * i, w);
    }
    task_vtable = fake_vtable("task", 12, 1);
    set_slot(task_vtable, 1, fake_at("task.destroy", 2));

    fake(ovl1_func_80138ABC, "blocked", 1);
    fake(ovl1_func_80138C74, "clear", 0, [this](uint8_t*, CpuContext* c) {
        // The line of the call gets the four floats.
        std::vector<std::string> lines = take_trace();
        lines.back() = "clear " + fl(vesk::get_f32(c, 12)) + " " + fl(vesk::get_f32(c, 14)) + " " +
                       fl(vesk::gc::reg_f32_bits(c, vesk::reg::a2)) + " " + fl(vesk::gc::reg_f32_bits(c, vesk::reg::a3));
        for (const std::string& l : lines) log(l);
        ret(c, clear_result);
    });
    fake(ovl1_func_80138BE8, "plan", 3, [this](uint8_t* m, CpuContext* c) {
        const uint32_t r = vesk::gc::call_u32(m, c, func_8003C2A0, {PathRec::size});
        vesk::gc::call(m, c, ovl1_func_80132FFC, {r, 0u, static_cast<uint32_t>(planned.size())});
        uint32_t p = read_u32(r + PathRec::points);
        for (auto [x, z] : planned) {
            write_f32(p, x);
            write_f32(p + 4, z);
            p += 8;
        }
        ret(c, r);
    });
    fake(ovl1_func_80136084, "avoid", 8);
    fake(ovl1_func_8013782C, "probe", 6);
    fake(ovl1_func_80137220, "ray", 2, [this](uint8_t* r, CpuContext* c) {
        const uint32_t d = arg_word(r, c, 1);
        vesk::set_f32(c, 0, d < 4 ? ray_free[d] : 0.0f);
    });
    fake(ovl1_func_801370D8, "pick", 4, [this](uint8_t* r, CpuContext* c) {
        vesk::st_f32(r, arg_word(r, c, 1), pick_range);
        vesk::st_f32(r, arg_word(r, c, 2), pick_factor);
        vesk::st_u32(r, arg_word(r, c, 3), pick_weapon);
    });
    fake(ovl1_func_80122760, "terrain", 5, [this](uint8_t* r, CpuContext* c) {
        vesk::st_vec3(r, arg_word(r, c, 4), normal);
        vesk::set_f32(c, 0, 0.0f);
    });
    fake(ovl1_func_80135374, "nearest", 2);
    fake(ovl1_func_801ADB60, "classify", 3, [this](uint8_t* r, CpuContext* c) {
        const uint32_t rec = arg_word(r, c, 0);
        vesk::st_u32(r, rec + 0x00, static_cast<uint32_t>(band));
        vesk::st_u32(r, rec + 0x10, static_cast<uint32_t>(sector_a));
        vesk::st_u32(r, rec + 0x20, static_cast<uint32_t>(sector_b));
        ret(c, rec);
    });
    fake(ovl1_func_8012D140, "segment", 4);
    (void)arg_f;
}

uint32_t TaskHarness::object(uint32_t i, uint32_t serial, vesk::Vec3 p) {
    const uint32_t o = unit(i, serial);
    scene_node(i, o);
    write_u32(ObjPool::in_use_of(i), 1);
    rows(o, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    place(o, p);
    return o;
}

void TaskHarness::place(uint32_t o, vesk::Vec3 p) {
    vesk::st_vec3(rdram, o + GameObj::position, p);
    vesk::st_vec3(rdram, read_u32(o + GameObj::node) + SceneNode::position, p);
}

void TaskHarness::rows(uint32_t o, vesk::Vec3 x, vesk::Vec3 y, vesk::Vec3 z) {
    const uint32_t n = read_u32(o + GameObj::node);
    vesk::st_vec3(rdram, n + 0x18, x);
    vesk::st_vec3(rdram, n + 0x24, y);
    vesk::st_vec3(rdram, n + 0x30, z);
}

uint32_t TaskHarness::task_record() {
    for (uint32_t k = 0; k < 0x100; k += 4) write_u32(task_at + k, 0);
    write_u32(task_at + 0x04, task_vtable);
    write_u32(task_at + 0x14, u);
    write_u32(task_at + 0x08, u);
    write_u32(task_at + 0x18, handle(2));
    write_u32(task_at + 0x1C, target);
    write_u32(task_at + 0x10, 0xFFFFFFFFu);
    return task_at;
}

void TaskHarness::floats(uint32_t base, std::initializer_list<float> f) {
    uint32_t a = base;
    for (float v : f) {
        write_f32(a, v);
        a += 4;
    }
}

void promote_pending_order(uint8_t* r, CpuContext* c) {
    const uint32_t o = vesk::gc::reg_u32(c, vesk::reg::a0);
    if (vesk::ld_u32(r, o + 0x48) == 1) return vesk::st_u32(r, o + 0x48, 0);
    for (uint32_t k = 0; k < 0x18; k += 4) vesk::st_u32(r, o + 0x2C + k, vesk::ld_u32(r, o + 0x44 + k));
    for (uint32_t k : {0x44u, 0x48u, 0x4Cu, 0x50u, 0x58u}) vesk::st_u32(r, o + k, 0);
}

void TaskHarness::fake_motion_steps() {
    fake(ovl1_func_801584C0, "stuck", 1);
    fake(ovl1_func_80155A9C, "follow", 1);
    fake(ovl1_func_80156494, "evade", 1);
    fake(ovl1_func_80158608, "replan", 1);
    fake(ovl1_func_801585D0, "unroute", 1);
    fake(ovl1_func_8015847C, "snapshot", 1);
    fake(ovl1_func_801584B8, "clear_evasion", 1);
}

int count_calls(const std::vector<std::string>& lines, const std::string& name) {
    int n = 0;
    for (const std::string& l : lines)
        if (l == name || l.rfind(name + " ", 0) == 0) ++n;
    return n;
}

} // namespace ai_test
