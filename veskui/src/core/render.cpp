// Geometry generation for documents.
#include "internal.h"

namespace Rml::internal {

void RenderDocument(ElementDocument*, RenderInterface*, Vector2i) {}
void ReleaseRenderResources() {}

ElementPtr InstanceBuiltIn(const String& instancer, const String& tag) {
    if (instancer == "#text") return std::make_unique<ElementText>();
    if (instancer == "body") return std::make_unique<ElementDocument>(tag);
    return std::make_unique<Element>(tag);
}

}  // namespace Rml::internal

namespace Rml {
bool ReleaseTexture(const String&) { return false; }
void ReleaseTextures() {}
}  // namespace Rml
