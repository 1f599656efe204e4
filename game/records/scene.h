#pragma once
// The in-game module's scene records: SceneNode, WorldEntry and the main
// segment's GraphicsBounds table they are sized from.

#include <cstdint>

// SceneNode (116 bytes).
struct SceneNode {
    static constexpr uint32_t alive = 0x00;          // u8 cleared when destroyed
    static constexpr uint32_t graphics_id = 0x01;    // u8 index into GraphicsBounds
    static constexpr uint32_t frame_word = 0x02;     // u16 cleared every frame
    static constexpr uint32_t anim_code = 0x04;      // u8 low 4 bits mode, high 4 bits rate
    static constexpr uint32_t anim_state = 0x05;     // u8
    static constexpr uint32_t anim_phase = 0x06;     // u16 0..1023
    static constexpr uint32_t serial = 0x08;         // u32 bits 0..20
    static constexpr uint32_t class_id = 0x0C;       // u16
    static constexpr uint32_t destroyed_mark = 0x0E; // u16 1 once destroyed while referenced
    static constexpr uint32_t refs = 0x10;           // u16 reference count
    static constexpr uint32_t flags = 0x14;          // u32 flag_* below, team in bits 16..18
    static constexpr uint32_t local = 0x18;          // Transform (12 x f32): rows +0x18, +0x24, +0x30
    static constexpr uint32_t position = 0x3C;       // 3 x f32, the transform's translation
    static constexpr uint32_t next_sibling = 0x48;   // u32 (next free node while free)
    static constexpr uint32_t first_child = 0x4C;    // u32
    static constexpr uint32_t back = 0x50;           // u32 previous sibling, or parent of a first child
    static constexpr uint32_t kind = 0x54;           // s32
    static constexpr uint32_t mode = 0x58;           // u8
    static constexpr uint32_t timer = 0x5A;          // u8 countdown
    static constexpr uint32_t kind_data = 0x5C;      // u32
    static constexpr uint32_t object = 0x60;         // u32 owning GameObj or 0
    static constexpr uint32_t centre = 0x64;         // 3 x f32 local centre
    static constexpr uint32_t radius = 0x70;         // f32
    static constexpr uint32_t size = 0x74;

    static constexpr uint32_t flag_no_marking = 0x1;
    static constexpr uint32_t flag_player = 0x10;
    static constexpr uint32_t flag_no_debris = 0x80;
    static constexpr uint32_t flag_own_transforms = 0x100;
    static constexpr uint32_t flag_destroyed = 0x200;
    static constexpr uint32_t team_shift = 16; // three bits
};

// WorldEntry (0x54 bytes), a pool of 168.
struct WorldEntry {
    static constexpr uint32_t pool = 0x802813E0;
    static constexpr uint32_t count = 168;
    static constexpr uint32_t node = 0x00;       // u32 root SceneNode, 0 = free slot
    static constexpr uint32_t sequence = 0x04;   // s16
    static constexpr uint32_t collides = 0x06;   // u8 collision flag
    static constexpr uint32_t centre = 0x08;     // 3 x f32 local centre
    static constexpr uint32_t radius = 0x14;     // f32
    static constexpr uint32_t position = 0x18;   // 3 x f32 world position
    static constexpr uint32_t box_min = 0x3C;    // 3 x f32 box corner 1
    static constexpr uint32_t box_max = 0x48;    // 3 x f32 box corner 2
    static constexpr uint32_t size = 0x54;
    static constexpr uint32_t of(uint32_t i) { return pool + size * i; }
};

// GraphicsBounds (32 bytes), indexed by SceneNode::graphics_id.
struct GraphicsBounds {
    static constexpr uint32_t table = 0x80068D00;
    static constexpr uint32_t radius = 0x04;    // f32
    static constexpr uint32_t corner_1 = 0x08;  // 3 x f32 (box minimum)
    static constexpr uint32_t corner_2 = 0x14;  // 3 x f32 (box maximum)
    static constexpr uint32_t size = 0x20;
    static constexpr uint32_t of(uint32_t id) { return table + size * id; }
};

// The scene-node tree's globals.
struct SceneTree {
    static constexpr uint32_t free_head = 0x801BD9D8;      // u32 free nodes chained through next_sibling
    static constexpr uint32_t ref_nesting = 0x801BD9DC;    // u32 1 inside the add-reference's first node
    static constexpr uint32_t current_top = 0x80284B60;    // u32 last node made without a parent
    static constexpr uint32_t serial_counter = 0x80284B68; // u32 serial of the next node
    static constexpr uint32_t reset_words = 0x801BD9D0;    // 2 x u32 cleared by the level reset
};

// NodeKindEntry (52 bytes), 23 in the kind table. Callback words are console
// function addresses, 0 = none.
struct NodeKindEntry {
    static constexpr uint32_t table = 0x801BD368;
    static constexpr uint32_t count = 23;
    static constexpr uint32_t id = 0x00;            // s32 kind id
    static constexpr uint32_t create_data = 0x04;   // (index, kind) -> kind data
    static constexpr uint32_t settle = 0x08;        // (node)
    static constexpr uint32_t pass_a = 0x0C;        // (node)
    static constexpr uint32_t pass_b = 0x10;        // (node)
    static constexpr uint32_t motion = 0x1C;        // (node, vec3 out, word out)
    static constexpr uint32_t body_props = 0x20;    // (BodyProps out, node)
    static constexpr uint32_t pair_contact = 0x24;  // (own, other, own record, other record)
    static constexpr uint32_t contact_event = 0x28; // (node, ContactEvent, word) -> v0
    static constexpr uint32_t pass_c = 0x2C;        // (node)
    static constexpr uint32_t destroy_data = 0x30;  // (kind data)
    static constexpr uint32_t size = 52;
    static constexpr uint32_t of(uint32_t i) { return table + size * i; }
};

// ListLink (12 bytes) of the simulation, settle and collision lists; a list is
// an anchor word holding its head.
struct ListLink {
    static constexpr uint32_t next = 0x0;  // u32 towards the tail, 0 at the tail
    static constexpr uint32_t prev = 0x4;  // u32 0 at the head
    static constexpr uint32_t value = 0x8; // u32
    static constexpr uint32_t size = 12;
};

// The simulation list (values: scene nodes) and the settle list (values: simulation links).
struct SimLists {
    static constexpr uint32_t sim_anchor = 0x8027DFB0;    // u32
    static constexpr uint32_t settle_anchor = 0x8027DFB4; // u32
    static constexpr uint32_t sim_count = 0x801BD364;     // s32
    static constexpr uint32_t settle_count = 0x801BD360;  // s32
};

// The WorldEntry pool's globals.
struct EntryPool {
    static constexpr uint32_t used = 0x801BD822;         // u16 entries 0 .. used - 1 are visited
    static constexpr uint32_t cursor = 0x801BD824;       // u16 of the entry iterator
    static constexpr uint32_t focus = 0x801BD828;        // u32 focus WorldEntry or 0
    static constexpr uint32_t create_count = 0x801BD820; // u8
    static constexpr uint32_t remove_count = 0x801BD821; // u8
    static constexpr uint32_t create_fns = 0x8027DFC0;   // 4 x u32
    static constexpr uint32_t remove_fns = 0x8027DFD0;   // 4 x u32
    static constexpr uint32_t sequence = 0x801BD844;     // u16 next sequence number to try
    static constexpr uint32_t max_used = 167;
};

// The collision lists: ListLink chains whose values are WorldEntries, and the
// one cursor that walks the moving list, then the fixed list.
struct CollisionLists {
    static constexpr uint32_t moving_head = 0x80202550;  // u32 first link or 0
    static constexpr uint32_t fixed_head = 0x80202554;   // u32 first link or 0
    static constexpr uint32_t cursor_list = 0x80202558;  // u32 address of the head word being walked
    static constexpr uint32_t cursor = 0x8020255C;       // u32 link of the current entry, 0 at the end
    static constexpr uint32_t default_class = 0x80202564; // u32 class used while a tree is normalised
};

// Collision class: bits 12..15 of SceneNode::flags.
struct CollisionClass {
    static constexpr uint32_t mask = 0xF000;
    static constexpr uint32_t none = 0x1000;
    static constexpr uint32_t box = 0x2000;
    static constexpr uint32_t sphere = 0x4000;
    static constexpr uint32_t small_sphere = 0x5000;
};

// BodyProps (72 bytes): a node's motion properties.
struct BodyProps {
    static constexpr uint32_t first = 0x00;     // f32 first parameter
    static constexpr uint32_t inverse = 0x04;   // f32 constant / first
    static constexpr uint32_t word_08 = 0x08;   // f32
    static constexpr uint32_t word_0c = 0x0C;   // f32
    static constexpr uint32_t second = 0x10;    // f32 second parameter
    static constexpr uint32_t ratio = 0x14;     // f32 first / second
    static constexpr uint32_t velocity = 0x18;  // 3 x f32 linear, parent frame
    static constexpr uint32_t spin = 0x24;      // 3 x f32 angular, own frame
    static constexpr uint32_t vec_30 = 0x30;    // 3 x f32
    static constexpr uint32_t vec_3c = 0x3C;    // 3 x f32
    static constexpr uint32_t size = 0x48;
};

// MotionRecord (120 bytes).
struct MotionRecord {
    static constexpr uint32_t word_00 = 0x00; // u32
    static constexpr uint32_t word_04 = 0x04; // u32
    static constexpr uint32_t props = 0x08;   // BodyProps
    static constexpr uint32_t owner = 0x50;   // 28 bytes the reset leaves alone
    static constexpr uint32_t word_6c = 0x6C; // u32
    static constexpr uint32_t word_70 = 0x70; // u32
    static constexpr uint32_t word_74 = 0x74; // u32
    static constexpr uint32_t size = 0x78;
};

// PhysicsBody (272 bytes, default heap).
struct PhysicsBody {
    static constexpr uint32_t word_00 = 0x00; // u32
    static constexpr uint32_t props = 0x04;   // BodyProps
    static constexpr uint32_t motion = 0x4C;  // MotionRecord
    static constexpr uint32_t state = 0xC4;   // 19 x u32 owner's state
    static constexpr uint32_t size = 0x110;
};

// CollisionProbe (0x68 bytes, on the callers' stacks).
struct CollisionProbe {
    static constexpr uint32_t position = 0x00; // vec3 world
    static constexpr uint32_t velocity = 0x0C; // vec3 world
    static constexpr uint32_t radius = 0x18;   // f32
    static constexpr uint32_t node = 0x1C;     // u32 SceneNode
    static constexpr uint32_t box_min = 0x20;  // vec3 own frame
    static constexpr uint32_t box_max = 0x2C;  // vec3 own frame
    static constexpr uint32_t transform = 0x38; // 12 x f32
    static constexpr uint32_t size = 0x68;
};

// ContactRecord (0x78 bytes): one side of a contact, describing the other side.
struct ContactRecord {
    static constexpr uint32_t filled = 0x00;   // u32
    static constexpr uint32_t other = 0x04;    // u32 SceneNode
    static constexpr uint32_t props = 0x08;    // BodyProps of the other
    static constexpr uint32_t time = 0x50;     // f32
    static constexpr uint32_t vector = 0x54;   // vec3
    static constexpr uint32_t relative = 0x60; // vec3 world
    static constexpr uint32_t normal = 0x6C;   // vec3 world
    static constexpr uint32_t size = 0x78;
};

// ContactEvent (28 bytes): what a hit node's kind is told of a contact.
struct ContactEvent {
    static constexpr uint32_t responsible = 0x00; // u32 SceneNode held responsible, or 0
    static constexpr uint32_t source = 0x04;      // u32 SceneNode that made the contact, or 0
    static constexpr uint32_t mask = 0x08;        // u16 bit i: damage amount i applies
    static constexpr uint32_t extra = 0x0A;       // u16 from the source's event data
    static constexpr uint32_t amounts = 0x0C;     // 4 x s32 damage amounts
    static constexpr uint32_t impact = 0x18;      // s32 damage amount 3
    static constexpr uint32_t size = 0x1C;
    static constexpr uint32_t impact_bit = 0x8;
};

static_assert(SceneNode::radius + 4 == SceneNode::size);
static_assert(BodyProps::vec_3c + 12 == BodyProps::size);
static_assert(MotionRecord::props + BodyProps::size == MotionRecord::owner);
static_assert(PhysicsBody::motion + MotionRecord::size == PhysicsBody::state);
static_assert(WorldEntry::box_max + 12 == WorldEntry::size);
static_assert(GraphicsBounds::corner_2 + 12 <= GraphicsBounds::size);
static_assert(NodeKindEntry::destroy_data + 4 == NodeKindEntry::size);

// ModelDrawState: the SceneNode fields the model renderer and its joint
// writers read and write (the same bytes SceneNode names by their use in the
// scene graph).
struct ModelDrawState {
    static constexpr uint32_t kind = 0x00;            // u8 model kind
    static constexpr uint32_t graphics_id = 0x01;     // u8
    static constexpr uint32_t matrix_offset = 0x02;   // u16 first matrix in the frame's matrix buffer
    static constexpr uint32_t anim_flags = 0x04;      // u8 low 4 bits a state, 12 = static form
    static constexpr uint32_t anim_index = 0x05;      // u8
    static constexpr uint32_t anim_time = 0x06;       // s16 0..1023, 1024 = the last key
    static constexpr uint32_t class_id = 0x0C;        // u16
    static constexpr uint32_t orientation = 0x18;     // 9 x f32 R0-R8, three rows
    static constexpr uint32_t effect_strength = 0x58; // u8 piece effect
    static constexpr uint32_t attachment = 0x59;      // u8 attachment index
    static constexpr uint32_t effect_fade = 0x5A;     // u8 textured effect, 0 = none
    static constexpr uint32_t object = 0x60;          // u32 owning GameObj
};
