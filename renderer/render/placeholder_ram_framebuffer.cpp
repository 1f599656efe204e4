#include "render/placeholder_ram_framebuffer.h"

#include <cstring>

#include "core/ilvo_render_worker.h"

namespace Ilvo {

namespace {

uint32_t expand5(uint32_t v) { return (v << 3) | (v >> 2); }

} // namespace

void decodeFramebufferBytes(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height, uint8_t siz,
                            std::vector<uint32_t>& texels) {
    texels.assign(size_t(width) * height, 0xFF000000u);
    const size_t count = texels.size();
    for (size_t i = 0; i < count; ++i) {
        uint32_t r = 0, g = 0, b = 0;
        if (siz == 2) {
            const size_t at = (i * 2) ^ 2;
            if (at + 2 > bytes.size()) {
                continue;
            }
            uint16_t v;
            std::memcpy(&v, bytes.data() + at, 2);
            r = expand5((v >> 11) & 31);
            g = expand5((v >> 6) & 31);
            b = expand5((v >> 1) & 31);
        } else if (siz == 3) {
            const size_t at = i * 4;
            if (at + 4 > bytes.size()) {
                continue;
            }
            uint32_t w;
            std::memcpy(&w, bytes.data() + at, 4);
            r = w >> 24;
            g = (w >> 16) & 0xFF;
            b = (w >> 8) & 0xFF;
        }
        texels[i] = 0xFF000000u | (b << 16) | (g << 8) | r;
    }
}

cresk::RenderTexture* RamFramebuffer::decode(RenderWorker* worker, const std::vector<uint8_t>& bytes) {
    if (worker == nullptr || worker->device == nullptr || width == 0 || height == 0 || (siz != 2 && siz != 3)) {
        return nullptr;
    }
    cresk::RenderDevice* device = worker->device;
    if (!texture || textureWidth != width || textureHeight != height) {
        texture = device->createTexture(
            cresk::RenderTextureDesc::Texture2D(width, height, 1, cresk::RenderFormat::R8G8B8A8_UNORM));
        textureWidth = width;
        textureHeight = height;
        if (!texture) {
            return nullptr;
        }
        texture->setName("RAM Framebuffer");
    }
    decodeFramebufferBytes(bytes, width, height, siz, texels);
    const uint64_t needed = uint64_t(texels.size()) * 4;
    if (!upload || uploadBytes < needed) {
        upload = device->createBuffer(cresk::RenderBufferDesc::UploadBuffer(needed));
        uploadBytes = upload ? needed : 0;
        if (!upload) {
            return nullptr;
        }
    }
    void* mapped = upload->map();
    if (mapped == nullptr) {
        return nullptr;
    }
    std::memcpy(mapped, texels.data(), needed);
    upload->unmap();
    cresk::RenderCommandList* list = worker->commandList.get();
    const cresk::RenderTextureBarrier toCopy{texture.get(), cresk::RenderTextureLayout::COPY_DEST};
    list->resourceBarriers(cresk::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    list->copyTextureRegion(cresk::RenderTextureCopyLocation::Subresource(texture.get()),
                            cresk::RenderTextureCopyLocation::PlacedFootprint(
                                upload.get(), cresk::RenderFormat::R8G8B8A8_UNORM, width, height, 1, width));
    const cresk::RenderTextureBarrier toRead{texture.get(), cresk::RenderTextureLayout::SHADER_READ};
    list->resourceBarriers(cresk::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
    return texture.get();
}

} // namespace Ilvo
