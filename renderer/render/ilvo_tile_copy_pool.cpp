#include "render/ilvo_tile_copy_pool.h"

#include "render/ilvo_render_target.h"

namespace Ilvo {

using namespace cresk;

namespace {

// Three texture bindings: the main texture twice, then the companion. The
// read set is that of the texture-to-target draws (bindings 1-3), the write
// set that of the upload conversion's outputs (bindings 0-2).
std::unique_ptr<RenderDescriptorSet> makeTileCopySet(RenderDevice* device, bool readWrite) {
    RenderDescriptorSetBuilder builder;
    builder.begin();
    const uint32_t first = readWrite ? 0 : 1;
    for (uint32_t binding = first; binding < first + 3; binding++) {
        if (readWrite) {
            builder.addReadWriteTexture(binding);
        } else {
            builder.addTexture(binding);
        }
    }
    builder.end();
    return builder.create(device);
}

} // namespace

TileCopyTexture::~TileCopyTexture() {
    readSet.reset();
    writeSet.reset();
    texture.reset();
    companionTexture.reset();
}

TileCopyTexture* TileCopyPool::use(RenderDevice* device, uint32_t kind, uint32_t width, uint32_t height,
                                   bool highPrecision) {
    width = tileCopySize(width);
    height = tileCopySize(height);
    for (auto& [id, entry] : entries) {
        if (entry->inUse == 0 && entry->kind == kind && entry->width == width && entry->height == height) {
            entry->inUse = 1;
            return entry.get();
        }
    }
    auto entry = std::make_unique<TileCopyTexture>();
    entry->id = nextId++;
    entry->kind = kind;
    entry->width = width;
    entry->height = height;
    entry->inUse = 1;
    if (device != nullptr && width > 0 && height > 0) {
        const RenderTextureFlags flags = RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS;
        const RenderFormat format = kind != 0 ? RenderFormat::R32_FLOAT : colorTargetFormat(highPrecision);
        entry->texture = device->createTexture(RenderTextureDesc::Texture2D(width, height, 1, format, flags));
        entry->companionTexture =
            device->createTexture(RenderTextureDesc::Texture2D(width, height, 1, RenderFormat::R8_UINT, flags));
        entry->readSet = makeTileCopySet(device, false);
        entry->writeSet = makeTileCopySet(device, true);
        if (entry->texture != nullptr && entry->companionTexture != nullptr) {
            struct Binding {
                RenderDescriptorSet* set;
                RenderTextureLayout layout;
            };
            for (const Binding& b : {Binding{entry->readSet.get(), RenderTextureLayout::SHADER_READ},
                                     Binding{entry->writeSet.get(), RenderTextureLayout::GENERAL}}) {
                if (b.set == nullptr) {
                    continue;
                }
                b.set->setTexture(0, entry->texture.get(), b.layout);
                b.set->setTexture(1, entry->texture.get(), b.layout);
                b.set->setTexture(2, entry->companionTexture.get(), b.layout);
            }
        }
    }
    TileCopyTexture* result = entry.get();
    entries.emplace(result->id, std::move(entry));
    return result;
}

TileCopyTexture* TileCopyPool::find(uint64_t id) {
    auto it = entries.find(id);
    return it != entries.end() ? it->second.get() : nullptr;
}

void TileCopyPool::release(uint64_t id) {
    if (TileCopyTexture* entry = find(id)) {
        entry->inUse = 0;
    }
}

void TileCopyPool::resetUsage() {
    for (auto& [id, entry] : entries) {
        entry->inUse = 0;
    }
}

} // namespace Ilvo
