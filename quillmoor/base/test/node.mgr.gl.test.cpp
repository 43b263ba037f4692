// The node manager's textures and buffers made on a real offscreen ES 1.1
// context (Mesa) through the GL device. Until the texture manager lands, the
// textures come from the smallest manager over plain GL calls here. No
// context is a failure, not a skip.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/framework/opengl/buffer.object.h"
#include "framework/framework/test/gl.device.fixture.h"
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

struct GlTextureMgr : ITextureMgr {
  ITextureObject* CreateTextureObject() override { return mem::make<GlTexture>(); }
};

class NodeMgrGl : public gltest::GlDevice {};

TEST_F(NodeMgrGl, TexturesAndBuffersOnARealContext) {
  BindDevice();
  GlTextureMgr textures;
  gl->m_texture_mgr = &textures;
  {
    base::NodeMgr mgr(4, 4, 4);
    EXPECT_EQ(mgr.m_nodes.size(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
      auto t = mgr.GetFreeTexture();
      auto b = mgr.GetFreeBuffer();
      ASSERT_TRUE(t.is_current() && b.is_current());
      GLuint tex = static_cast<GlTexture*>(t.get()->m_texture)->name;
      EXPECT_TRUE(glIsTexture(tex));
      auto* buffer = static_cast<opengl::BufferObject*>(b.get()->m_buffer);
      EXPECT_EQ(buffer->GetSize(), 35u * 35 * 16);
      EXPECT_TRUE(glIsBuffer(buffer->GetName()));
      glBindBuffer(GL_ARRAY_BUFFER, buffer->GetName());
      GLint size = 0;
      glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
      EXPECT_EQ(size, 35 * 35 * 16);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // A fifth request reuses an entry: no new GL object.
    auto again = mgr.GetFreeTexture();
    EXPECT_TRUE(again.is_current());
  }
  gl->m_texture_mgr = nullptr;
}

}  // namespace
