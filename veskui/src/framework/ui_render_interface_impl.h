#pragma once
// The UI's render interface on the render hardware interface: immediate
// geometry in two growing upload buffers, one descriptor set per texture, a
// private copy queue for texture uploads and, where the device offers more
// than one sample (up to 8), anti-aliasing in a texture of its own composited
// at the end.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <concurrentqueue.h>

#include "cresk/rhi.h"
#include "rml/context.h"

namespace veskui {

// The highest of 8, 4 and 2 samples in the device's supported-count bits, else 1.
uint32_t choose_ui_sample_count(uint32_t supported);

class RmlRenderInterface_Ilvo_impl : public Rml::RenderInterfaceCompatibility {
public:
    struct ImageFromBytes {
        std::string name;
        std::vector<char> bytes;
        std::string file; // what messages call it; empty: told from the bytes
    };

    RmlRenderInterface_Ilvo_impl(cresk::RenderInterface* render_interface, cresk::RenderDevice* device);
    ~RmlRenderInterface_Ilvo_impl() override;

    void start(cresk::RenderCommandList* list, uint32_t width, uint32_t height);
    void end(cresk::RenderCommandList* list, cresk::RenderFramebuffer* framebuffer);
    // Any thread.
    void queue_image_from_bytes(const std::string& src, const std::vector<char>& bytes,
                                const std::string& file = {});

    void RenderGeometry(Rml::Vertex* vertices, int num_vertices, int* indices, int num_indices,
                        Rml::TextureHandle texture, const Rml::Vector2f& translation) override;
    void EnableScissorRegion(bool enable) override;
    void SetScissorRegion(int x, int y, int width, int height) override;
    bool LoadTexture(Rml::TextureHandle& texture_handle, Rml::Vector2i& texture_dimensions,
                     const Rml::String& source) override;
    bool GenerateTexture(Rml::TextureHandle& texture_handle, const Rml::byte* source,
                         const Rml::Vector2i& source_dimensions) override;
    void ReleaseTexture(Rml::TextureHandle texture) override;
    void SetTransform(const Rml::Matrix4f* transform) override;

    // What tests and benchmarks look at.
    uint32_t get_sample_count() const { return multisampling.sampleCount; }
    uint32_t get_vertex_capacity() const { return vertex_buffer.capacity; }
    uint32_t get_index_capacity() const { return index_buffer.capacity; }
    uint64_t get_staging_capacity() const { return staging_capacity; }
    size_t get_texture_count() const { return textures.size(); }
    bool has_texture(Rml::TextureHandle handle) const { return textures.count(handle) != 0; }
    const Rml::Matrix4f& get_projection() const { return projection; }
    const Rml::Matrix4f& get_product() const { return product; }

private:
    struct UploadBuffer {
        std::unique_ptr<cresk::RenderBuffer> buffer;
        uint32_t capacity = 0;
        uint32_t used = 0;
        uint8_t* mapped = nullptr;
        cresk::RenderBufferFlags flags = 0;
    };
    struct TextureEntry {
        std::unique_ptr<cresk::RenderTexture> texture;
        std::unique_ptr<cresk::RenderDescriptorSet> set;
        bool transitioned = false;
    };

    void replace_buffer(UploadBuffer& buffer, uint32_t size, bool map);
    // Byte offset of `bytes` reserved in the buffer, growing it when needed.
    uint32_t reserve(UploadBuffer& buffer, uint32_t bytes);
    bool upload_pixels(Rml::TextureHandle handle, const Rml::byte* pixels, uint32_t width, uint32_t height);
    std::unique_ptr<cresk::RenderDescriptorSet> texture_set(const cresk::RenderTexture* texture);
    void submit_copy();
    void create_frame_targets(uint32_t width, uint32_t height);

    cresk::RenderInterface* render_interface = nullptr;
    cresk::RenderDevice* device = nullptr;
    int32_t scissor_x = 0, scissor_y = 0, scissor_width = 0, scissor_height = 0;
    uint32_t width = 0, height = 0;
    cresk::RenderMultisampling multisampling;
    Rml::Matrix4f projection, transform, product;
    std::unordered_map<Rml::TextureHandle, TextureEntry> textures;
    Rml::TextureHandle next_handle = 2;
    UploadBuffer vertex_buffer, index_buffer;

    std::unique_ptr<cresk::RenderSampler> sampler;
    std::unique_ptr<cresk::RenderShader> vertex_shader, pixel_shader;
    std::unique_ptr<cresk::RenderDescriptorSet> sampler_set;
    cresk::RenderDescriptorSetBuilder texture_set_builder;
    uint32_t texture_descriptor = 0;
    std::unique_ptr<cresk::RenderPipelineLayout> layout;
    std::unique_ptr<cresk::RenderPipeline> pipeline, ms_pipeline;

    std::unique_ptr<cresk::RenderTexture> ms_texture, resolve_texture;
    std::unique_ptr<cresk::RenderFramebuffer> ms_framebuffer;
    std::unique_ptr<cresk::RenderDescriptorSet> resolve_set;
    std::unique_ptr<cresk::RenderBuffer> triangle_buffer;
    uint32_t target_width = 0, target_height = 0;

    std::unique_ptr<cresk::RenderCommandQueue> copy_queue;
    std::unique_ptr<cresk::RenderCommandList> copy_list;
    std::unique_ptr<cresk::RenderBuffer> staging;
    uint64_t staging_capacity = 0;
    std::unique_ptr<cresk::RenderCommandFence> copy_fence;

    cresk::RenderInputSlot input_slot{0, sizeof(Rml::Vertex), cresk::RenderInputSlotClassification::PER_VERTEX_DATA};
    cresk::RenderCommandList* list = nullptr;
    bool scissor_enabled = false;
    std::vector<std::unique_ptr<cresk::RenderBuffer>> retired;
    moodycamel::ConcurrentQueue<ImageFromBytes> image_queue{1024};
    std::map<std::string, ImageFromBytes> images;
    // The refusals already told, by source name and a hash of the bytes: each
    // new image element of a rebuilt list loads its source again.
    std::set<std::pair<std::string, size_t>> told_refusals;
};

} // namespace veskui
