/*
 * Ties each GL object to the life of a pool entry: the constructor creates it and the destructor
 * gives it up. Without global::gl the member stays null, so users must test it. Texture storage
 * follows a configuration switch, buffer size the terrain mesh size.
 */
#include "quillmoor/base/node/gpu.resources.h"

#include "framework/core/global.h"
#include "interfaces/framework/buffer.object.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"
#include "interfaces/resource.h"

namespace base {

namespace {
const ITextureObject::InternalFormat kRgba = 2;
const ITextureObject::InternalFormat kRgb565 = 12;
const IBufferObject::UsageType kVertexUsage = 3;
const unsigned kVertexBytes = 16;
}  // namespace

bool CompressImagery() {
  // A first call made before global::rscmgr is set fixes the answer at false.
  static const bool compress = global::rscmgr && global::rscmgr->GetGlobal("compress_imagery", "") == "true";
  return compress;
}

MTx::MTx() : m_texture(nullptr) {
  if (!global::gl || !global::gl->m_texture_mgr) return;
  m_texture = global::gl->m_texture_mgr->CreateTextureObject();
  if (m_texture) m_texture->Create2D(CompressImagery() ? kRgb565 : kRgba, kSize, kSize, 0);
}

MTx::~MTx() {
  if (m_texture) m_texture->Release();
}

MVb::MVb() : m_buffer(nullptr) {
  if (!global::gl) return;
  m_buffer = global::gl->CreateBufferObject();
  unsigned n = global::terrain_mesh_size();
  if (m_buffer) m_buffer->Setup(kVertexUsage, n * n * kVertexBytes, nullptr);
}

MVb::~MVb() { delete m_buffer; }

}  // namespace base
