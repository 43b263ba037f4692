// The node manager's textures and buffers made on a real offscreen ES 1.1
// context (Mesa) through the GL device and its texture manager. No context
// is a failure, not a skip.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include "framework/core/global.h"
#include "framework/framework/opengl/buffer.object.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/node/node.mgr.h"

namespace {

class NodeMgrGl : public gltest::GlDevice {};

TEST_F(NodeMgrGl, TexturesAndBuffersOnARealContext) {
  BindDevice();
  {
    base::NodeMgr mgr(4, 4, 4);
    EXPECT_EQ(mgr.m_nodes.size(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
      auto t = mgr.GetFreeTexture();
      auto b = mgr.GetFreeBuffer();
      ASSERT_TRUE(t.is_current() && b.is_current());
      GLuint tex = t.get()->m_texture->GetName();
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
}

}  // namespace
