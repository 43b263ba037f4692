#include "framework/framework/opengl/buffer.object.h"

#include <GLES/gl.h>

#include <cstring>

#include "framework/core/global.h"
#include "framework/framework/opengl/opengl.h"
#include "interfaces/framework/opengl.h"

namespace opengl {

bool UsesBufferObjects() {
  static int cached = -1;  // main thread only, like every GL call
  if (cached < 0) {
    if (!global::gl) return false;
    cached = global::gl->GetDeviceCaps()->m_vertex_buffer_object ? 1 : 0;
  }
  return cached == 1;
}

BufferObject::~BufferObject() {
  if (m_name) {
    GLuint name = m_name;
    glDeleteBuffers(1, &name);
  }
  // The device's record of what is bound may still name this address.
  OpenGL::ForgetBuffer(this);
}

void BufferObject::Setup(UsageType usage, unsigned size, const void* data) {
  m_usage = usage;
  m_size = size;
  if (UsesBufferObjects()) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    m_name = name;
    if (size > 0) {
      global::gl->BindVertexArray(this);
      glBufferData(GL_ARRAY_BUFFER, size, data, GL_DYNAMIC_DRAW);
    }
    return;
  }
  m_client.resize(size);
  if (size > 0 && data) std::memcpy(m_client.data, data, size);
}

void* BufferObject::Map(AccessType) {
  m_mapped = true;
  // ES 1.1 cannot map GL buffers.
  return UsesBufferObjects() ? nullptr : GetClientData();
}

void BufferObject::Unmap() { m_mapped = false; }

void BufferObject::Load(unsigned size, const void* data) {
  m_size = size;
  if (UsesBufferObjects()) {
    global::gl->BindVertexArray(this);
    // Every usage maps to GL_DYNAMIC_DRAW.
    glBufferData(GL_ARRAY_BUFFER, size, data, GL_DYNAMIC_DRAW);
    return;
  }
  if (size > 0) {
    m_client.resize(size);
    if (data) std::memcpy(m_client.data, data, size);
  }
}

}  // namespace opengl
