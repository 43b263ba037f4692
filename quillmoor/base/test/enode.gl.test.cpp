// Drawn nodes on a real offscreen ES 1.1 context (Mesa): a terrain mesh
// loaded into a pooled vertex buffer and an imagery tile into a pooled
// texture. No context is a failure, not a skip.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/framework/opengl/buffer.object.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/base/imagery/terrain.image.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/base/node/node.mgr.h"

namespace {

// Handed to NodeMgr as its factory, so the nodes below the root come from mem::make while the root
// itself lives on the stack.
base::Node* MakeENode() { return mem::make<base::ENode>(); }

class ENodeGl : public gltest::GlDevice {};

TEST_F(ENodeGl, MeshAndImageryReachTheirPooledGlObjects) {
  BindDevice();
  base::NodeMgr mgr(4, 4, 4, MakeENode);
  base::ENode::m_nodemgr = &mgr;
  base::ENode::Initialize();
  {
    // This scope ends the root's life while mgr still exists and m_nodemgr still points at it; the
    // releases at its end go through that manager.
    base::ENode root;
    root.setup_root();
    root.SetStacks();
    root.create_children();
    base::ENode* n = static_cast<base::ENode*>(root.m_children[0]);
    n->SetStacks();

    auto* terrain = mem::make<base::ENode::PostProcessor>(&root, 2u, true);
    // Grid values run from -1 to 1 over this range, so a cosine of 1 stands for 2000 m and -1 for
    // 0 m.
    terrain->m_range = Range<double>(0, 2000);
    terrain->m_eif.Set(4, false, false);
    terrain->m_image.Create(base::TerrainImage);
    for (unsigned r = 0; r < 33; ++r)
      for (unsigned c = 0; c < 33; ++c) reinterpret_cast<float*>(terrain->m_image.Map(r))[c] = float(std::cos(r * 0.2));
    terrain->Complete(3);
    mem::_do_free(terrain);
    // The order matters: the root must have its own branch state up to date before the child
    // copies it. The child has no elevation tile, so its mesh is built from the root's grid.
    root.BranchReset();
    root.BranchUpdate(0.0);
    n->BranchCopyFromParent();
    n->BranchUpdate(0.0);
    n->TransformVertices();
    base::MVb* vb = n->elevation()->get_vertex_buffer().get();
    ASSERT_NE(vb, nullptr);
    auto* buffer = static_cast<opengl::BufferObject*>(vb->m_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer->GetName());
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    // 33 grid lines plus one skirt line on either side make 35; each vertex takes four floats, 16
    // bytes, so the driver must report 19600.
    EXPECT_EQ(size, 35 * 35 * 16);

    auto* imagery = mem::make<base::ENode::PostProcessor>(n, 1u, false);
    imagery->m_eif.Set(1, false, false);
    imagery->m_image.Create(base::ImageryImage);
    imagery->Complete(3);
    mem::_do_free(imagery);
    base::MTx* tx = n->imagery(0)->get_texture().get();
    ASSERT_NE(tx, nullptr);
    EXPECT_TRUE(glIsTexture(tx->m_texture->GetName()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    root.release_children(true);
    root.release_self(false);
  }
  base::ENode::m_nodemgr = nullptr;
}

}  // namespace
