#include "object_fixture.h"

#include "records/ingame.h"

using vesk::test::ScopedFunctionReplacement;

namespace objtest {

namespace {

uint32_t g_next = heap_base;
HeapLog g_heap;

void fake_new(uint8_t* rdram, CpuContext* ctx) {
    uint32_t size = arg(ctx, 0);
    if (size == 0) size = 1;
    const uint32_t at = g_next;
    for (uint32_t i = 0; i < size; i += 4) vesk::st_u32(rdram, at + i, 0xDDDDDDDDu);
    g_next += (size + 15) & ~15u;
    g_heap.allocated.push_back({at, size});
    ctx->r[vesk::reg::v0] = vesk::sext32(at);
}
void fake_delete(uint8_t*, CpuContext* ctx) {
    if (arg(ctx, 0) != 0) g_heap.freed.push_back(arg(ctx, 0));
}

template <int K>
void vslot(uint8_t*, CpuContext* ctx) {
    log(call_text(("v" + std::to_string(K)).c_str(), {arg(ctx, 0), arg(ctx, 1)}));
    ctx->r[vesk::reg::v0] = 0;
}

template <int... K>
void register_slots(std::integer_sequence<int, K...>) {
    ((vesk::add_function_address(fake_fns + 0x8000 + 0x10 * K, vslot<K>)), ...);
}

} // namespace

HeapLog& heap() { return g_heap; }
void log(const std::string& s) { vesk::test::EngineFakes::current().log(s); }
std::vector<std::string> heads(const std::vector<std::string>& lines) {
    std::vector<std::string> v;
    for (const std::string& l : lines) {
        const size_t a = l.find(' ');
        const size_t b = a == std::string::npos ? a : l.find(' ', a + 1);
        v.push_back(l.substr(0, b));
    }
    return v;
}
uint32_t arg(CpuContext* ctx, int i) { return static_cast<uint32_t>(ctx->r[vesk::reg::a0 + i]); }

ParamTable& ParamTable::entry(uint16_t id, uint16_t tag, std::vector<uint8_t> data, int size) {
    const uint16_t n = size < 0 ? static_cast<uint16_t>(data.size()) : static_cast<uint16_t>(size);
    records_[id].push_back({tag, n, std::move(data)});
    return *this;
}
ParamTable& ParamTable::u16(uint16_t id, uint16_t tag, uint16_t v) {
    return entry(id, tag, {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
}
ParamTable& ParamTable::s32(uint16_t id, uint16_t tag, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    return entry(id, tag, {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)});
}
ParamTable& ParamTable::f32(uint16_t id, uint16_t tag, float v) { return s32(id, tag, static_cast<int32_t>(vesk::f32_to_bits(v))); }
ParamTable& ParamTable::text(uint16_t id, uint16_t tag, const std::string& s) {
    return entry(id, tag, std::vector<uint8_t>(s.begin(), s.end()));
}
ParamTable& ParamTable::odd_start(uint16_t id) {
    odd_[id] = true;
    records_[id];
    return *this;
}

void ParamTable::write(uint8_t* rdram, uint16_t last_id) const {
    uint16_t top = last_id;
    for (const auto& [id, _] : records_) top = std::max(top, id);
    const uint32_t n = top - 1u; // highest index
    const uint32_t base = ClassParamTable::at;
    vesk::st_u32(rdram, base, n);
    uint32_t p = 4 + 4 * (n + 2);
    placed_.clear();
    for (uint32_t index = 0; index <= n; ++index) {
        const uint16_t id = static_cast<uint16_t>(index + 1);
        auto it = records_.find(id);
        if (it != records_.end() && odd_.count(id)) p |= 1;
        vesk::st_u32(rdram, base + 4 + 4 * index, p);
        if (it == records_.end()) continue;
        for (const Entry& e : it->second) {
            placed_[id].push_back(base + p);
            vesk::st_u8(rdram, base + p, static_cast<uint8_t>(e.tag >> 8));
            vesk::st_u8(rdram, base + p + 1, static_cast<uint8_t>(e.tag));
            vesk::st_u8(rdram, base + p + 2, static_cast<uint8_t>(e.size >> 8));
            vesk::st_u8(rdram, base + p + 3, static_cast<uint8_t>(e.size));
            for (size_t i = 0; i < e.data.size(); ++i) vesk::st_u8(rdram, base + p + 4 + static_cast<uint32_t>(i), e.data[i]);
            p += 4 + (e.size & 0xFFFEu);
        }
    }
    vesk::st_u32(rdram, base + 4 + 4 * (n + 1), p);
}

uint32_t ParamTable::entry_address(uint16_t id, size_t k) const { return placed_.at(id).at(k); }

void ObjectTest::SetUp() {
    g_next = heap_base;
    g_heap = {};
    fakes.rdram = rdram;
    fakes.replace(func_8003C2A0, fake_new);
    fakes.replace(func_8003C380, fake_delete);
    register_slots(std::make_integer_sequence<int, 42>{});
    // module data the base reads
    write_f32(ObjPool::hit_time_init, -1000.0f);
    write_f32(ObjPool::hp_ratio_init, 1.0f);
    write_f32(ObjPool::ammo_ratio_init, 1.0f);
    write_u32(ObjPool::serial_counter, 1);
    run(ovl1_func_801703CC, {});
}

void ObjectTest::use_real_creation(int32_t kind, uint32_t cls) {
    run(func_8002C594, {0x80600000, 0x10000});
    write_u32(session::arena, 0x80300000);
    write_u32(SceneTree::serial_counter, 1);
    for (uint32_t off = 0; off < 0x30; off += 4) write_u32(creation_transform + off, 0);
    constexpr uint32_t dispatcher = 0x801702D4;
    vesk::add_function_address(dispatcher, ovl1_func_801702D4);
    write_u32(NodeKindEntry::of(1) + NodeKindEntry::id, static_cast<uint32_t>(kind));
    write_u32(NodeKindEntry::of(1) + NodeKindEntry::settle, dispatcher);
    fakes.record(ovl1_func_801B2A14, "graphics_id", 1, 0x2C);
    fakes.record(func_8002F874, "bind", 2);
    fakes.record(func_8002F8CC, "bind_copy", 2);
    fakes.record(ovl1_func_8017BA04, "lookup", 1, static_cast<int32_t>(cls));
}

uint32_t ObjectTest::host_at(uint32_t i, TranslatedFunction f) {
    const uint32_t at = fake_fns + 0x10 * i;
    vesk::add_function_address(at, f);
    return at;
}

uint32_t ObjectTest::logging_vtable(uint32_t i) {
    const uint32_t v = vtable_at(i);
    for (uint32_t k = 1; k < 42; ++k) set_slot(v, k, fake_fns + 0x8000 + 0x10 * k);
    return v;
}

uint32_t ObjectTest::make_node(uint32_t i, uint32_t team, uint32_t flags, int32_t kind) {
    const uint32_t n = node_at(i);
    for (uint32_t off = 0; off < SceneNode::size; off += 4) write_u32(n + off, 0);
    write_u32(n + SceneNode::flags, (team << SceneNode::team_shift) | flags);
    st_s32(rdram, n + SceneNode::kind, kind);
    for (uint32_t r = 0; r < 3; ++r) write_f32(n + SceneNode::local + 16 * r, 1.0f);
    return n;
}

uint32_t ObjectTest::make_class(uint32_t i, uint8_t category, int32_t group) {
    const uint32_t c = class_at(i);
    for (uint32_t off = 0; off < 0x200; off += 4) write_u32(c + off, 0);
    write_u8(c + ObjClassInfo::category, category);
    st_s32(rdram, c + ObjClassInfo::group, group);
    write_u8(c + ObjClassInfo::scrap, 255);
    write_u32(c + ObjClassInfo::mount_switches, 11111);
    write_u32(c + ObjClassInfo::slot_first, 0xFFFFFFFF);
    write_u32(c + ObjClassInfo::slot_last, 0xFFFFFFFF);
    return c;
}

uint32_t ObjectTest::place(uint32_t slot, uint32_t serial, uint32_t node, uint32_t cls, uint32_t vtable) {
    const uint32_t o = GameObj::of(slot);
    write_u32(o + GameObj::serial, serial);
    write_u32(o + GameObj::slot, slot);
    write_u32(o + GameObj::node, node);
    write_u32(o + GameObj::class_info, cls);
    write_u32(o + GameObj::vtable, vtable);
    write_u32(ObjPool::in_use_of(slot), 1);
    if (node != 0) write_u32(node + SceneNode::object, o);
    return o;
}

void ObjectTest::set_active(std::initializer_list<uint32_t> objs) {
    uint32_t l = read_u32(ObjPool::active_list);
    if (l == 0) {
        l = run(func_8003C2A0, {PtrVector::size});
        for (uint32_t off = 0; off < PtrVector::size; off += 4) write_u32(l + off, 0);
        write_u32(ObjPool::active_list, l);
    }
    const uint32_t store = run(func_8003C2A0, {static_cast<uint32_t>(4 * objs.size() + 4)});
    uint32_t p = store;
    for (uint32_t o : objs) write_u32(p, o), p += 4;
    write_u32(l + PtrVector::begin, store);
    write_u32(l + PtrVector::end, p);
    write_u32(l + PtrVector::cap_end, p);
}

ObjectTest::Walker ObjectTest::walker(uint32_t slot, uint32_t cls, uint32_t vtable, uint32_t body, uint32_t blocks_at) {
    const uint32_t n = make_node(slot, 0, 0, 4);
    write_u32(n + SceneNode::kind_data, body);
    for (uint32_t k = 0; k < 0x110; k += 4) write_u32(body + k, 0);
    const uint32_t o = place(slot, 10 + slot, n, cls, vtable);
    write_u32(o + GameObj::entry, entry_at(slot));
    write_u32(o + GameObj::controls, body);
    write_u32(o + GameObj::controller, 0x8044F000);
    for (uint32_t i = 0; i < 39; ++i) write_f32(o + blocks_at + 4 * i, static_cast<float>(i + 1));
    return {o, n, body};
}

std::vector<uint32_t> ObjectTest::active() {
    std::vector<uint32_t> v;
    const uint32_t l = read_u32(ObjPool::active_list);
    if (l == 0) return v;
    for (uint32_t p = read_u32(l + PtrVector::begin); p < read_u32(l + PtrVector::end); p += 4) v.push_back(read_u32(p));
    return v;
}

} // namespace objtest

namespace objtest {

LevelStream& LevelStream::field(std::vector<uint8_t> bytes) {
    const uint16_t n = static_cast<uint16_t>(bytes.size());
    bytes_.push_back(static_cast<uint8_t>(n >> 8));
    bytes_.push_back(static_cast<uint8_t>(n));
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    if (n & 1) bytes_.push_back(0);
    return *this;
}
LevelStream& LevelStream::s32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    return field({static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)});
}
LevelStream& LevelStream::u16(uint16_t v) { return field({static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}); }
LevelStream& LevelStream::f32(float v) { return s32(static_cast<int32_t>(vesk::f32_to_bits(v))); }
LevelStream& LevelStream::vec3(float x, float y, float z) { return floats({x, y, z}); }
LevelStream& LevelStream::floats(std::initializer_list<float> v) {
    std::vector<uint8_t> b;
    for (float f : v) {
        const uint32_t u = vesk::f32_to_bits(f);
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(u >> s));
    }
    return field(b);
}
void LevelStream::write(uint8_t* rdram, uint32_t at) const {
    for (size_t i = 0; i < bytes_.size(); ++i) vesk::st_u8(rdram, at + static_cast<uint32_t>(i), bytes_[i]);
    vesk::st_u32(rdram, cursor, at);
}

namespace {

// One field into (to, size): the destination cleared, at most size bytes copied.
void take_field(uint8_t* rdram, uint32_t to, uint32_t size) {
    const uint32_t c = vesk::ld_u32(rdram, LevelStream::cursor);
    const uint32_t n = (static_cast<uint32_t>(vesk::ld_u8(rdram, c)) << 8) | vesk::ld_u8(rdram, c + 1);
    for (uint32_t i = 0; i < size; ++i) vesk::st_u8(rdram, to + i, 0);
    for (uint32_t i = 0; i < n && i < size; ++i) vesk::st_u8(rdram, to + i, vesk::ld_u8(rdram, c + 2 + i));
    vesk::st_u32(rdram, LevelStream::cursor, c + 2 + n + (n & 1));
}
void fake_field(uint8_t* rdram, CpuContext* ctx) {
    take_field(rdram, arg(ctx, 1), arg(ctx, 2));
    ctx->r[vesk::reg::v0] = 1;
}
void fake_motion(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t to = arg(ctx, 1);
    for (uint32_t i = 0; i < 6; ++i) take_field(rdram, to + 4 * i, 4);
    for (uint32_t i = 0; i < 3; ++i) take_field(rdram, to + 0x18 + 12 * i, 12);
    ctx->r[vesk::reg::v0] = 1;
}
void fake_marker(uint8_t*, CpuContext* ctx) { ctx->r[vesk::reg::v0] = 1; }

} // namespace

void use_stream_fakes(vesk::test::EngineFakes& fakes) {
    for (TranslatedFunction f : {ovl1_func_80198198, ovl1_func_80198170, ovl1_func_801981C0,
                                 ovl1_func_80198120, ovl1_func_801980D0, ovl1_func_80198080, ovl1_func_80197FE8, ovl1_func_80198238,
                                 ovl1_func_801982C4, ovl1_func_80198260, ovl1_func_80198010})
        fakes.replace(f, fake_field);
    fakes.replace(ovl1_func_80197E14, fake_motion);
    fakes.replace(ovl1_func_801982EC, fake_marker);
}

} // namespace objtest
