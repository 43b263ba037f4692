// Scene objects on the offscreen device: who holds textures and buffers,
// text textures that outlive the label cache's recycling, and how many
// draws a translucent mesh makes per cull mode.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include "framework/core/global.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "interfaces/framework/font.h"
#include "quillmoor/scenegraph/renderers/scene.renderers.h"
#include "quillmoor/scenegraph/scenegraph.h"
#include "quillmoor/scenegraph/test/gl.mesh.h"
#include "quillmoor/scenegraph/test/tree.fixture.h"

namespace {

using gltest::ExpectNear;
using scenetest::Instance;

class SceneObjectsGl : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
    gl->m_fragment_test->SetDepthTest(false);
  }
  ITextureObject* Named(const char* name) {
    auto* t = dynamic_cast<ITextureObject*>(global::rscmgr->Get(std::string("framework/opengl.texture://") + name));
    if (t) t->Release();  // looked at, not held
    return t;
  }
};

TEST_F(SceneObjectsGl, AnInstancesTextureIsGivenBackOnReplacementAndRemoval) {
  SceneGraph graph;
  ITextureObject* black = Named("builtin.black");
  ITextureObject* pink = Named("builtin.pink");
  ASSERT_TRUE(black && pink);
  const int black_refs = black->refcount, pink_refs = pink->refcount;
  TriangleMesh mesh;
  const uint32_t id = graph.AddTriangleMesh(mesh, 0, false);
  graph.SetTriangleMeshTexture(Instance(graph, id), *graph.TriangleMeshOf(id), "builtin.black");
  EXPECT_EQ(black->refcount, black_refs + 1);
  EXPECT_EQ(graph.TriangleMeshOf(id)->m_wrap, 1u);
  EXPECT_TRUE(Instance(graph, id)->m_instance_flags & InstanceNode::kOwnsTexture);
  graph.SetTriangleMeshTexture(Instance(graph, id), *graph.TriangleMeshOf(id), "builtin.pink");
  EXPECT_EQ(black->refcount, black_refs);
  EXPECT_EQ(pink->refcount, pink_refs + 1);
  graph.RemoveNode(id);
  EXPECT_EQ(pink->refcount, pink_refs);
}

// The maker of a mesh may give up its texture and buffers while the graph
// still draws its copy: the copy holds them itself.
TEST_F(SceneObjectsGl, AMeshCopyKeepsDrawingAfterItsMakerLetGo) {
  SceneGraph graph;
  ITextureObject* white = gl->m_texture_mgr->GetDefault(ITextureMgr::kWhite);
  const int white_refs = white->refcount;
  uint32_t id;
  {
    TriangleMesh made = scenetest::Square(Vector4<float>(0, 1, 0, 1));
    id = graph.AddTriangleMesh(made, 0, false);
    EXPECT_EQ(white->refcount, white_refs + 2);
  }  // the maker's mesh, its texture reference and its hold on the buffers go
  EXPECT_EQ(white->refcount, white_refs + 1);
  TriangleMesh& copy = *graph.TriangleMeshOf(id);
  ASSERT_NE(copy.m_buffers, nullptr);
  EXPECT_EQ(copy.m_buffers->holders, 1);
  RendererObject3DOrthoFixedFunction r;
  r.m_mesh = &copy;
  r.PassBegin();
  r.InstanceBegin();
  copy.RenderTranslucent(ISceneGraph::kCullNone);
  r.InstanceEnd();
  r.PassEnd();
  ExpectNear(PixelAt(32, 32), {0, 255, 0, 255}, "the copy");
  graph.RemoveNode(id);  // the last holder frees the buffers (ASan watches)
  EXPECT_EQ(white->refcount, white_refs);
}

// A text texture must not be a label-cache entry, which the cache hands to
// other labels: the instance draws its own and gives it back with the node.
TEST_F(SceneObjectsGl, ATextTextureOutlivesTheLabelCacheAndGoesWithItsNode) {
  gltest::StartFonts();
  SceneGraph graph;
  TriangleMesh mesh = scenetest::Square();
  const uint32_t id = graph.AddTriangleMesh(mesh, 0, false);
  SceneGraph::FontTexInfo info{"Quillmoor", "Arial Bold:10", {1, 1, 1, 1}, {0, 0, 0, 1}};
  graph.SetTriangleMeshTextureAsFont(Instance(graph, id), *graph.TriangleMeshOf(id), info);
  ITextureObject* text = graph.TriangleMeshOf(id)->m_texture;
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text, gl->m_texture_mgr->GetDefault(ITextureMgr::kWhite));
  const unsigned name = text->GetName();
  ASSERT_NE(name, 0u);
  text->Attach();  // watch it
  auto* font = dynamic_cast<IFont2D*>(global::rscmgr->Get("framework/font.font2d://Arial Bold:10"));
  ASSERT_NE(font, nullptr);
  for (int i = 0; i < 40; ++i) font->GetLabel("other label " + std::to_string(i));
  font->Release();
  EXPECT_EQ(graph.TriangleMeshOf(id)->m_texture, text);
  EXPECT_EQ(text->GetName(), name);
  EXPECT_EQ(text->GetInternalSize(), graph.m_fonts.begin()->second->GetSize("Quillmoor", 1));
  EXPECT_EQ(text->refcount, 2);
  graph.RemoveNode(id);
  EXPECT_EQ(text->refcount, 1);
  text->Release();
}

// Without fonts (no font component here) nothing changes: the mesh keeps
// the texture it had and its reference.
TEST_F(SceneObjectsGl, WithoutTheFontTheMeshKeepsItsTexture) {
  SceneGraph graph;
  TriangleMesh mesh = scenetest::Square();
  const uint32_t id = graph.AddTriangleMesh(mesh, 0, false);
  ITextureObject* kept = graph.TriangleMeshOf(id)->m_texture;
  const int refs = kept->refcount;
  SceneGraph::FontTexInfo info{"Quillmoor", "Arial Bold:10", {1, 1, 1, 1}, {0, 0, 0, 1}};
  graph.SetTriangleMeshTextureAsFont(Instance(graph, id), *graph.TriangleMeshOf(id), info);
  EXPECT_EQ(graph.TriangleMeshOf(id)->m_texture, kept);
  EXPECT_EQ(kept->refcount, refs);
  EXPECT_FALSE(Instance(graph, id)->m_instance_flags & InstanceNode::kOwnsTexture);
}

TEST_F(SceneObjectsGl, TranslucentDrawsByCullMode) {
  TriangleMesh mesh = scenetest::Square();
  struct Case {
    ISceneGraph::CULL_MODE mode;
    unsigned draws;
  } cases[] = {{ISceneGraph::kCullBack, 1}, {ISceneGraph::kCullFront, 1}, {ISceneGraph::kCullNone, 2}};
  for (const Case& c : cases) {
    const unsigned before = gl->GetVertexCount();
    mesh.RenderTranslucent(c.mode);
    EXPECT_EQ(gl->GetVertexCount() - before, c.draws * mesh.m_index_count) << c.mode;
  }
  // A polygon dynamic mesh is not drawn: GL ES has no such mode.
  DynamicMesh polygon;
  polygon.m_type = 7;
  polygon.m_vertices.assign(4, Vector4<double>(0, 0, 0, 1));
  const unsigned before = gl->GetVertexCount();
  polygon.Render();
  polygon.RenderTranslucent(ISceneGraph::kCullNone);
  EXPECT_EQ(gl->GetVertexCount(), before);
  EXPECT_EQ(gltest::DrainGlErrors(), "");
}

}  // namespace
