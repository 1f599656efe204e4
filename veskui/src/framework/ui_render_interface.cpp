#include "framework/ui_render_interface.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/ui_render_interface_impl.h"
#include "ilvo_shader_code.h"
#include "textures/ilvo_texture.h"

namespace veskui {

using namespace cresk;

namespace {

constexpr uint32_t first_vertex_capacity = 10240;
constexpr uint32_t first_index_capacity = 4096;
constexpr uint32_t push_constant_size = 72;
constexpr RenderFormat target_format = RenderFormat::B8G8R8A8_UNORM;

// Images from bytes are thumbnails drawn at most a few hundred pixels wide;
// one whose decoded size passes this is refused before it is decoded.
constexpr uint64_t image_memory_budget = 16ull << 20;

// What the user knows the image by: the mod's or game's thumbnail file, the
// one it came from when the caller said so.
std::string image_file_name(const std::string& source, const std::vector<char>& bytes, const std::string& given) {
    const bool dds = bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0;
    const std::string file = !given.empty() ? given : dds ? "thumb.dds" : "thumb.png";
    const std::string suffix = "/thumb";
    for (const char* prefix : {"?/mods/", "?/game/"}) {
        const std::string p = prefix;
        if (source.size() > p.size() + suffix.size() && source.compare(0, p.size(), p) == 0 &&
            source.compare(source.size() - suffix.size(), suffix.size(), suffix) == 0) {
            const std::string id = source.substr(p.size(), source.size() - p.size() - suffix.size());
            return std::string(p == "?/mods/" ? "Mod \"" : "Game \"") + id + "\": " + file;
        }
    }
    return "Image \"" + source + "\"";
}

struct PushConstants {
    float transform[16];
    float translation[2];
};
static_assert(sizeof(PushConstants) == push_constant_size);

const RenderInputElement input_elements[] = {
    {"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0},
    {"COLOR", 0, 1, RenderFormat::R8G8B8A8_UNORM, 0, 8},
    {"TEXCOORD", 0, 2, RenderFormat::R32G32_FLOAT, 0, 12},
};

std::unique_ptr<RenderShader> make_shader(RenderDevice* device, RenderShaderFormat format,
                                          const Ilvo::ShaderCode& code) {
    const void* data = nullptr;
    uint64_t size = 0;
    if (format == RenderShaderFormat::SPIRV) {
        data = code.spirv;
        size = code.spirvSize;
    } else if (format == RenderShaderFormat::DXIL) {
        data = code.dxil;
        size = code.dxilSize;
    }
    return device->createShader(data, size, code.entryPoint, format);
}

} // namespace

uint32_t choose_ui_sample_count(uint32_t supported) {
    // Thin borders need coverage samples: a device without 8 (the software
    // driver stops at 4) still gets the most it has.
    for (uint32_t count : {8u, 4u, 2u}) {
        if ((supported & count) != 0) {
            return count;
        }
    }
    return 1;
}

RmlRenderInterface_Ilvo_impl::RmlRenderInterface_Ilvo_impl(RenderInterface* render_interface_, RenderDevice* device_)
    : render_interface(render_interface_), device(device_) {
    multisampling.sampleCount = choose_ui_sample_count(device->supportedSampleCounts(target_format));

    vertex_buffer.flags = RenderBufferFlag::VERTEX;
    index_buffer.flags = RenderBufferFlag::INDEX;
    replace_buffer(vertex_buffer, first_vertex_capacity, false);
    replace_buffer(index_buffer, first_index_capacity, false);

    RenderSamplerDesc sampler_desc;
    sampler_desc.minFilter = RenderFilter::LINEAR;
    sampler_desc.magFilter = RenderFilter::LINEAR;
    sampler_desc.mipmapMode = RenderMipmapMode::LINEAR;
    sampler_desc.addressU = RenderTextureAddressMode::CLAMP;
    sampler_desc.addressV = RenderTextureAddressMode::CLAMP;
    sampler_desc.addressW = RenderTextureAddressMode::CLAMP;
    sampler_desc.mipLODBias = -0.5f;
    sampler_desc.maxAnisotropy = 16;
    sampler_desc.anisotropyEnabled = false;
    sampler_desc.comparisonFunc = RenderComparisonFunction::NEVER;
    sampler_desc.comparisonEnabled = false;
    sampler_desc.borderColor = RenderBorderColor::OPAQUE_BLACK;
    sampler_desc.minLOD = 0.0f;
    sampler_desc.maxLOD = FLT_MAX;
    sampler = device->createSampler(sampler_desc);

    const RenderShaderFormat format = render_interface->getCapabilities().shaderFormat;
    vertex_shader = make_shader(device, format, Ilvo::shader_code::uiVS);
    pixel_shader = make_shader(device, format, Ilvo::shader_code::uiPS);

    RenderDescriptorSetBuilder sampler_builder;
    sampler_builder.begin();
    const RenderSampler* sampler_pointer = sampler.get();
    sampler_builder.addImmutableSampler(1, &sampler_pointer);
    sampler_builder.end();
    sampler_set = sampler_builder.create(device);

    texture_set_builder.begin();
    texture_descriptor = texture_set_builder.addTexture(2);
    texture_set_builder.end();

    RenderPipelineLayoutBuilder layout_builder;
    layout_builder.begin(false, true);
    layout_builder.addPushConstant(0, 0, 0, push_constant_size, RenderShaderStageFlag::VERTEX);
    layout_builder.addDescriptorSet(sampler_builder);
    layout_builder.addDescriptorSet(texture_set_builder);
    layout_builder.end();
    layout = layout_builder.create(device);

    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vertex_shader.get();
    desc.pixelShader = pixel_shader.get();
    desc.depthClipEnabled = false;
    desc.depthEnabled = false;
    desc.depthWriteEnabled = false;
    desc.stencilEnabled = false;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = RenderCullMode::NONE;
    desc.renderTargetFormat[0] = target_format;
    desc.renderTargetCount = 1;
    RenderBlendDesc& blend = desc.renderTargetBlend[0];
    blend.blendEnabled = true;
    blend.srcBlend = RenderBlend::SRC_ALPHA;
    blend.dstBlend = RenderBlend::INV_SRC_ALPHA;
    blend.blendOp = RenderBlendOperation::ADD;
    blend.srcBlendAlpha = RenderBlend::ONE;
    blend.dstBlendAlpha = RenderBlend::INV_SRC_ALPHA;
    blend.blendOpAlpha = RenderBlendOperation::ADD;
    blend.renderTargetWriteMask = RenderColorWriteEnable::ALL;
    desc.logicOpEnabled = false;
    desc.inputSlots = &input_slot;
    desc.inputSlotsCount = 1;
    desc.inputElements = input_elements;
    desc.inputElementsCount = 3;
    pipeline = device->createGraphicsPipeline(desc);

    if (multisampling.sampleCount > 1) {
        desc.multisampling = multisampling;
        ms_pipeline = device->createGraphicsPipeline(desc);
        resolve_set = texture_set_builder.create(device);
        triangle_buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(3 * sizeof(Rml::Vertex), RenderBufferFlag::VERTEX));
        const Rml::Colourb white(255, 255, 255, 255);
        const Rml::Vertex triangle[3] = {
            {{-1.0f, 1.0f}, white, {0.0f, 0.0f}},
            {{-1.0f, -3.0f}, white, {0.0f, 2.0f}},
            {{3.0f, 1.0f}, white, {2.0f, 0.0f}},
        };
        void* mapped = triangle_buffer->map();
        std::memcpy(mapped, triangle, sizeof(triangle));
        triangle_buffer->unmap();
    }

    copy_queue = device->createCommandQueue(RenderCommandListType::COPY);
    copy_list = copy_queue->createCommandList();
    copy_fence = device->createCommandFence();
}

RmlRenderInterface_Ilvo_impl::~RmlRenderInterface_Ilvo_impl() {
    // Texture entries go before the layout and sets they were made for.
    textures.clear();
}

void RmlRenderInterface_Ilvo_impl::replace_buffer(UploadBuffer& buffer, uint32_t size, bool map) {
    if (buffer.buffer) {
        if (buffer.mapped != nullptr) {
            buffer.buffer->unmap();
            buffer.mapped = nullptr;
        }
        // Draws recorded earlier in this frame still read the old buffer.
        retired.push_back(std::move(buffer.buffer));
    }
    buffer.buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(size, buffer.flags));
    buffer.capacity = size;
    buffer.used = 0;
    if (map) {
        buffer.mapped = static_cast<uint8_t*>(buffer.buffer->map());
    }
}

uint32_t RmlRenderInterface_Ilvo_impl::reserve(UploadBuffer& buffer, uint32_t bytes) {
    if (uint64_t(buffer.used) + bytes > buffer.capacity) {
        const uint32_t needed = buffer.used + bytes;
        replace_buffer(buffer, needed + needed / 2, true);
    }
    const uint32_t offset = buffer.used;
    buffer.used += bytes;
    return offset;
}

std::unique_ptr<RenderDescriptorSet> RmlRenderInterface_Ilvo_impl::texture_set(const RenderTexture* texture) {
    std::unique_ptr<RenderDescriptorSet> set = texture_set_builder.create(device);
    set->setTexture(texture_descriptor, texture, RenderTextureLayout::SHADER_READ);
    return set;
}

void RmlRenderInterface_Ilvo_impl::submit_copy() {
    RenderCommandList* lists[] = {copy_list.get()};
    copy_queue->submit(lists, 1, nullptr, 0, nullptr, 0, copy_fence.get());
    copy_queue->waitForFence(copy_fence.get());
}

void RmlRenderInterface_Ilvo_impl::create_frame_targets(uint32_t w, uint32_t h) {
    ms_framebuffer.reset();
    ms_texture.reset();
    resolve_texture.reset();
    resolve_texture = device->createTexture(RenderTextureDesc::ColorTarget(w, h, target_format, 1));
    ms_texture = device->createTexture(RenderTextureDesc::ColorTarget(w, h, target_format, multisampling.sampleCount));
    if (!resolve_texture || !ms_texture) {
        return;
    }
    const RenderTexture* attachments[] = {ms_texture.get()};
    RenderFramebufferDesc fb;
    fb.colorAttachments = attachments;
    fb.colorAttachmentsCount = 1;
    ms_framebuffer = device->createFramebuffer(fb);
    resolve_set->setTexture(texture_descriptor, resolve_texture.get(), RenderTextureLayout::SHADER_READ);
    target_width = w;
    target_height = h;
}

void RmlRenderInterface_Ilvo_impl::start(RenderCommandList* list_, uint32_t w, uint32_t h) {
    list = list_;
    // A frame of no pixels cannot hold the multisampled targets: draw it
    // single-sampled into the caller's framebuffer (nothing reaches it).
    const bool ms = multisampling.sampleCount > 1 && w > 0 && h > 0;
    if (ms) {
        if (w != target_width || h != target_height || !ms_framebuffer) {
            create_frame_targets(w, h);
        }
        list->setPipeline(ms_pipeline.get());
    } else {
        list->setPipeline(pipeline.get());
    }
    list->setGraphicsPipelineLayout(layout.get());
    list->setGraphicsDescriptorSet(sampler_set.get(), 0);

    width = w;
    height = h;
    projection = Rml::Matrix4f();
    projection.m = {};
    projection.m[0] = w > 0 ? 2.0f / float(w) : 0.0f;
    projection.m[5] = h > 0 ? -2.0f / float(h) : 0.0f;
    projection.m[10] = 0.0001f;
    projection.m[12] = -1.0f;
    projection.m[13] = 1.0f;
    projection.m[14] = 0.0f;
    projection.m[15] = 1.0f;
    product = projection * transform;

    retired.clear();
    for (UploadBuffer* buffer : {&vertex_buffer, &index_buffer}) {
        buffer->used = 0;
        buffer->mapped = static_cast<uint8_t*>(buffer->buffer->map());
    }

    if (ms && ms_framebuffer) {
        RenderTextureBarrier barrier{ms_texture.get(), RenderTextureLayout::COLOR_WRITE};
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        list->setFramebuffer(ms_framebuffer.get());
        list->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 0.0f});
    }
}

void RmlRenderInterface_Ilvo_impl::RenderGeometry(Rml::Vertex* vertices, int num_vertices, int* indices,
                                                  int num_indices, Rml::TextureHandle handle,
                                                  const Rml::Vector2f& translation) {
    auto it = textures.find(handle);
    if (it == textures.end()) {
        static const Rml::byte white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        static const Rml::byte clear[4] = {0, 0, 0, 0};
        // Handles the interface never issued draw as nothing.
        if (handle > 1 || !upload_pixels(handle, handle == 0 ? white : clear, 1, 1)) {
            return;
        }
        it = textures.find(handle);
    }
    if (list == nullptr || num_vertices <= 0 || num_indices <= 0) {
        return;
    }
    const uint32_t vertex_bytes = uint32_t(num_vertices) * sizeof(Rml::Vertex);
    const uint32_t vertex_offset = reserve(vertex_buffer, vertex_bytes);
    const uint32_t index_bytes = uint32_t(num_indices) * sizeof(uint32_t);
    const uint32_t index_offset = reserve(index_buffer, index_bytes);
    std::memcpy(vertex_buffer.mapped + vertex_offset, vertices, vertex_bytes);
    std::memcpy(index_buffer.mapped + index_offset, indices, index_bytes);

    const RenderViewport viewport{0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
    list->setViewports(&viewport, 1);
    RenderRect scissor{0, 0, int32_t(width), int32_t(height)};
    if (scissor_enabled) {
        // A clipped element partly off the frame (scrolled, or a list
        // opened near an edge) clips outside it; the GPU takes only
        // rectangles within the frame.
        const int32_t right = std::min(scissor_x + scissor_width, int32_t(width));
        const int32_t bottom = std::min(scissor_y + scissor_height, int32_t(height));
        const int32_t left = std::clamp(scissor_x, 0, std::max(right, 0));
        const int32_t top = std::clamp(scissor_y, 0, std::max(bottom, 0));
        scissor = {left, top, std::max(right, left), std::max(bottom, top)};
    }
    list->setScissors(&scissor, 1);

    RenderIndexBufferView index_view;
    index_view.buffer = RenderBufferReference(index_buffer.buffer.get(), index_offset);
    index_view.size = index_bytes;
    index_view.format = RenderFormat::R32_UINT;
    list->setIndexBuffer(&index_view);
    RenderVertexBufferView vertex_view;
    vertex_view.buffer = RenderBufferReference(vertex_buffer.buffer.get(), vertex_offset);
    vertex_view.size = vertex_bytes;
    list->setVertexBuffers(0, &vertex_view, 1, &input_slot);

    TextureEntry& entry = it->second;
    if (!entry.transitioned) {
        RenderTextureBarrier barrier{entry.texture.get(), RenderTextureLayout::SHADER_READ};
        list->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        entry.transitioned = true;
    }
    list->setGraphicsDescriptorSet(entry.set.get(), 1);

    PushConstants constants;
    std::memcpy(constants.transform, product.data(), sizeof(constants.transform));
    constants.translation[0] = translation.x;
    constants.translation[1] = translation.y;
    list->setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
    list->drawIndexed(uint32_t(num_indices), 1, 0, 0, 0);
}

void RmlRenderInterface_Ilvo_impl::end(RenderCommandList* list_, RenderFramebuffer* framebuffer) {
    if (multisampling.sampleCount > 1 && ms_framebuffer && width > 0 && height > 0) {
        RenderTextureBarrier to_resolve[] = {{ms_texture.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                             {resolve_texture.get(), RenderTextureLayout::RESOLVE_DEST}};
        list_->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, to_resolve, 2);
        list_->resolveTexture(resolve_texture.get(), ms_texture.get());
        RenderTextureBarrier to_read{resolve_texture.get(), RenderTextureLayout::SHADER_READ};
        list_->resourceBarriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &to_read, 1);
        list_->setFramebuffer(framebuffer);
        list_->setPipeline(pipeline.get());
        list_->setGraphicsPipelineLayout(layout.get());
        list_->setGraphicsDescriptorSet(sampler_set.get(), 0);
        list_->setGraphicsDescriptorSet(resolve_set.get(), 1);
        const RenderViewport viewport{0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
        list_->setViewports(&viewport, 1);
        const RenderRect scissor{0, 0, int32_t(width), int32_t(height)};
        list_->setScissors(&scissor, 1);
        RenderVertexBufferView view;
        view.buffer = RenderBufferReference(triangle_buffer.get());
        view.size = 3 * sizeof(Rml::Vertex);
        list_->setVertexBuffers(0, &view, 1, &input_slot);
        PushConstants constants{};
        const Rml::Matrix4f identity;
        std::memcpy(constants.transform, identity.data(), sizeof(constants.transform));
        list_->setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
        list_->draw(3, 1, 0, 0);
    }
    for (UploadBuffer* buffer : {&vertex_buffer, &index_buffer}) {
        if (buffer->mapped != nullptr) {
            buffer->buffer->unmap();
            buffer->mapped = nullptr;
        }
    }
    list = nullptr;
}

void RmlRenderInterface_Ilvo_impl::queue_image_from_bytes(const std::string& src, const std::vector<char>& bytes,
                                                          const std::string& file) {
    image_queue.enqueue(ImageFromBytes{src, bytes, file});
}

bool RmlRenderInterface_Ilvo_impl::LoadTexture(Rml::TextureHandle& texture_handle, Rml::Vector2i& texture_dimensions,
                                               const Rml::String& source) {
    ImageFromBytes queued;
    while (image_queue.try_dequeue(queued)) {
        // The first registration of a name wins.
        images.try_emplace(queued.name, std::move(queued));
    }
    auto it = images.find(source);
    if (it == images.end()) {
        texture_handle = 1;
        texture_dimensions = {1, 1};
        return true;
    }
    const std::vector<char>& bytes = it->second.bytes;
    std::unique_ptr<RenderBuffer> upload;
    copy_list->begin();
    Ilvo::ReplacementLimits limits;
    limits.memoryBudget = image_memory_budget;
    limits.budgetName = "thumbnail budget";
    std::string refusal;
    std::unique_ptr<Ilvo::Texture> decoded =
        Ilvo::Texture::fromFileBytes(device, copy_list.get(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                     bytes.size(), upload, nullptr, nullptr, &limits, &refusal);
    copy_list->end();
    submit_copy();
    upload.reset();
    if (!decoded || !decoded->texture) {
        const size_t contents = std::hash<std::string_view>{}(std::string_view(bytes.data(), bytes.size()));
        if (told_refusals.emplace(source, contents).second) {
            std::fprintf(stderr, "%s refused: %s.\n", image_file_name(source, bytes, it->second.file).c_str(),
                         refusal.empty() ? "it cannot be used" : refusal.c_str());
        }
        return false;
    }
    texture_handle = next_handle++;
    texture_dimensions = {int(decoded->width), int(decoded->height)};
    TextureEntry entry;
    entry.texture = std::move(decoded->texture);
    entry.set = texture_set(entry.texture.get());
    textures[texture_handle] = std::move(entry);
    return true;
}

bool RmlRenderInterface_Ilvo_impl::GenerateTexture(Rml::TextureHandle& texture_handle, const Rml::byte* source,
                                                   const Rml::Vector2i& dimensions) {
    if (dimensions.x <= 0 || dimensions.y <= 0) {
        texture_handle = 0;
        return true;
    }
    texture_handle = next_handle++;
    return upload_pixels(texture_handle, source, uint32_t(dimensions.x), uint32_t(dimensions.y));
}

bool RmlRenderInterface_Ilvo_impl::upload_pixels(Rml::TextureHandle handle, const Rml::byte* pixels, uint32_t w,
                                                 uint32_t h) {
    std::unique_ptr<RenderTexture> texture =
        device->createTexture(RenderTextureDesc::Texture2D(w, h, 1, RenderFormat::R8G8B8A8_UNORM));
    if (!texture) {
        return false;
    }
    const uint32_t row_bytes = w * 4;
    const uint32_t pitch = (row_bytes + 255) / 256 * 256;
    const uint64_t needed = uint64_t(pitch) * h;
    if (staging_capacity < needed) {
        staging_capacity = needed * 3 / 2;
        staging.reset();
        staging = device->createBuffer(RenderBufferDesc::UploadBuffer(staging_capacity));
    }
    uint8_t* mapped = static_cast<uint8_t*>(staging->map());
    if (row_bytes == pitch) {
        std::memcpy(mapped, pixels, size_t(row_bytes) * h);
    } else {
        for (uint32_t y = 0; y < h; ++y) {
            std::memcpy(mapped + size_t(y) * pitch, pixels + size_t(y) * row_bytes, row_bytes);
        }
    }
    staging->unmap();

    copy_list->begin();
    RenderTextureBarrier barrier{texture.get(), RenderTextureLayout::COPY_DEST};
    copy_list->resourceBarriers(RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    copy_list->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get(), 0),
                                 RenderTextureCopyLocation::PlacedFootprint(staging.get(), RenderFormat::R8G8B8A8_UNORM,
                                                                            w, h, 1, pitch / 4, 0));
    copy_list->end();
    submit_copy();

    TextureEntry entry;
    entry.texture = std::move(texture);
    entry.set = texture_set(entry.texture.get());
    textures[handle] = std::move(entry);
    return true;
}

void RmlRenderInterface_Ilvo_impl::ReleaseTexture(Rml::TextureHandle handle) {
    if (handle == 0 || handle == 1) {
        return;
    }
    auto it = textures.find(handle);
    if (it == textures.end()) {
        return;
    }
    it->second.set.reset();
    it->second.texture.reset();
    textures.erase(it);
}

void RmlRenderInterface_Ilvo_impl::SetTransform(const Rml::Matrix4f* matrix) {
    transform = matrix != nullptr ? *matrix : Rml::Matrix4f();
    product = projection * transform;
}

void RmlRenderInterface_Ilvo_impl::EnableScissorRegion(bool enable) { scissor_enabled = enable; }

void RmlRenderInterface_Ilvo_impl::SetScissorRegion(int x, int y, int w, int h) {
    scissor_x = x;
    scissor_y = y;
    scissor_width = w;
    scissor_height = h;
}

// ---- Holder -----------------------------------------------------------------

namespace {
// The holder the image queue reaches without the UI lock; set while one has
// an implementation.
std::mutex holder_mutex;
RmlRenderInterface_Ilvo_impl* live_impl = nullptr;
} // namespace

RmlRenderInterface_Ilvo::RmlRenderInterface_Ilvo() = default;

RmlRenderInterface_Ilvo::~RmlRenderInterface_Ilvo() { reset(); }

void RmlRenderInterface_Ilvo::init(RenderInterface* render_interface, RenderDevice* device) {
    reset();
    auto made = std::make_unique<RmlRenderInterface_Ilvo_impl>(render_interface, device);
    std::lock_guard lock(holder_mutex);
    impl = std::move(made);
    live_impl = impl.get();
}

Rml::RenderInterface* RmlRenderInterface_Ilvo::get_rml_interface() {
    return impl ? impl->GetAdaptedInterface() : nullptr;
}

void RmlRenderInterface_Ilvo::start(RenderCommandList* list, uint32_t width, uint32_t height) {
    if (impl) {
        impl->start(list, width, height);
    }
}

void RmlRenderInterface_Ilvo::end(RenderCommandList* list, RenderFramebuffer* framebuffer) {
    if (impl) {
        impl->end(list, framebuffer);
    }
}

void RmlRenderInterface_Ilvo::reset() {
    std::unique_ptr<RmlRenderInterface_Ilvo_impl> gone;
    {
        std::lock_guard lock(holder_mutex);
        if (live_impl == impl.get()) {
            live_impl = nullptr;
        }
        gone = std::move(impl);
    }
}

void queue_image_from_bytes(const std::string& src, const std::vector<char>& bytes, const std::string& file) {
    std::lock_guard lock(holder_mutex);
    if (live_impl != nullptr) {
        live_impl->queue_image_from_bytes(src, bytes, file);
    }
}

} // namespace veskui
