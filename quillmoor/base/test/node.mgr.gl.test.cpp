// The node manager's textures and buffers made on a real offscreen ES 1.1
// context (Mesa). Until the GL device lands, the device here is the
// smallest one over plain GL calls: it makes what the interfaces ask for
// and nothing else. No context is a failure, not a skip.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/generic/test/egl.context.h"
#include "interfaces/framework/buffer.object.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/node/node.mgr.h"

namespace {

struct GlTexture : ITextureObject {
  GLuint name = 0;
  ~GlTexture() override { Free(); }
  void Free() override {
    if (name) glDeleteTextures(1, &name);
    name = 0;
  }
  void Create2D(InternalFormat format, int width, int height, int border) override {
    Free();
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    if (format == 12)
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, border, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
    else
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, border, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  void Create2D(InternalFormat format, int width, int height, int border, bool) override {
    Create2D(format, width, height, border);
  }
};

struct GlBuffer : IBufferObject {
  GLuint name = 0;
  unsigned size = 0;
  ~GlBuffer() override {
    if (name) glDeleteBuffers(1, &name);
  }
  void Setup(UsageType, unsigned s, const void* data) override {
    glGenBuffers(1, &name);
    Load(s, data);
  }
  void Load(unsigned s, const void* data) override {
    size = s;
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, s, data, GL_DYNAMIC_DRAW);
  }
  unsigned GetSize() const override { return size; }
};

struct GlTextureMgr : ITextureMgr {
  ITextureObject* CreateTextureObject() override { return mem::make<GlTexture>(); }
};

struct GlDevice : IOpenGL {
  GlTextureMgr textures;
  GlDevice() { m_texture_mgr = &textures; }
  IBufferObject* CreateBufferObject() override { return new GlBuffer; }
};

TEST(NodeMgrGl, TexturesAndBuffersOnARealContext) {
  test::GlesContext context;
  std::string error;
  ASSERT_TRUE(context.Create(&error)) << "no offscreen GL context: " << error;
  GlDevice device;
  global::gl = &device;
  {
    base::NodeMgr mgr(4, 4, 4);
    EXPECT_EQ(mgr.m_nodes.size(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
      auto t = mgr.GetFreeTexture();
      auto b = mgr.GetFreeBuffer();
      ASSERT_TRUE(t.is_current() && b.is_current());
      GLuint tex = static_cast<GlTexture*>(t.get()->m_texture)->name;
      EXPECT_TRUE(glIsTexture(tex));
      GlBuffer* buffer = static_cast<GlBuffer*>(b.get()->m_buffer);
      EXPECT_TRUE(glIsBuffer(buffer->name));
      glBindBuffer(GL_ARRAY_BUFFER, buffer->name);
      GLint size = 0;
      glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
      EXPECT_EQ(size, 35 * 35 * 16);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // A fifth request reuses an entry: no new GL object.
    auto again = mgr.GetFreeTexture();
    EXPECT_TRUE(again.is_current());
  }
  global::gl = nullptr;
}

}  // namespace
