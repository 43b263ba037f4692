// Models made drawable and placed in the graph: the meshes' GL buffers and
// textures, the copies the graph holds, and createObject3d by name through
// the C interface, on real models copied into a temporary folder.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmclass.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/localserver/test/api.caller.h"
#include "quillmoor/scenegraph/api/scenegraph.api.h"
#include "quillmoor/scenegraph/model.object.h"
#include "quillmoor/scenegraph/model.source.h"
#include "quillmoor/scenegraph/scenegraph.capi.h"
#include "quillmoor/scenegraph/scenegraph.h"
#include "quillmoor/scenegraph/test/model.test.support.h"

namespace {

const char kScheme[] = "framework/opengl.texture://";
const std::vector<std::string> kSpider = {"spider.obj",   "spider.mtl",        "SpiderTex.jpg",    "drkwood2.jpg",
                                          "engineflare1.jpg", "wal67ar_small.jpg", "wal69ar_small.jpg"};
const std::vector<std::string> kCycle = {"lightcycle-low.obj", "lightcycle.mtl"};

class ModelObjectGl : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    qmInit();
    qmInitScenegraph();
    graph = g_pSceneGraph;
    ASSERT_NE(graph, nullptr);
    white = Named("builtin.white");
    ASSERT_NE(white, nullptr);
  }
  ITextureObject* Named(const std::string& name) {
    auto* t = dynamic_cast<ITextureObject*>(global::rscmgr->Get(kScheme + name));
    if (t) t->Release();  // looked at, not held
    return t;
  }
  // The ids of the node's children, in order.
  std::vector<uint32_t> Children(uint32_t id) {
    std::vector<uint32_t> ids;
    for (uint32_t c = graph->GetSceneNode(id)->m_first_child; c != 0; c = graph->GetSceneNode(c)->m_next_sibling)
      ids.push_back(c);
    return ids;
  }
  TriangleMesh& MeshOf(uint32_t id) {
    return graph->m_triangle_meshes[static_cast<InstanceNode*>(graph->GetSceneNode(id))->m_index];
  }

  SceneGraph* graph = nullptr;
  ITextureObject* white = nullptr;
};

TEST_F(ModelObjectGl, MeshesGetBuffersAndTexturesFromTheModelsFolder) {
  filetest::TempDir dir;
  struct Case {
    const char* package;
    std::vector<std::string> files;
    std::vector<uint32_t> vertices, indices;
    std::vector<std::string> textures;  // "" for none
  } cases[] = {
      {"assimp-testmodels", kSpider, {52, 684, 42, 168}, {228, 2856, 240, 780},
       {"./engineflare1.jpg", "./drkwood2.jpg", "./SpiderTex.jpg", "./wal67ar_small.jpg"}},
      {"gltron", kCycle, {52, 95, 66}, {96, 162, 120}, {"", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files[0]);
    modeltest::CopyModel(c.package, c.files, dir.path());
    const std::string name = dir / c.files[0].substr(0, c.files[0].size() - 4);
    // Read twice: from the OBJ (writing the cache), then from the cache.
    for (int pass = 0; pass < 2; ++pass) {
      Object3D* model = mem::make<Object3D>();
      model->Setup(name);
      ASSERT_TRUE(model->IsLoaded());
      ModelData read;
      std::string folder;
      ASSERT_TRUE(LoadModelFiles(name, read, folder));
      const auto& meshes = model->Meshes();
      ASSERT_EQ(meshes.size(), c.vertices.size());
      ASSERT_EQ(read.meshes.size(), meshes.size());
      for (size_t i = 0; i < meshes.size(); ++i) {
        const TriangleMesh& m = meshes[i];
        const ModelMeshRecord& r = read.meshes[i];
        // Materials and the local matrix (row by row) as read.
        const float* colours[] = {r.emission, r.ambient, r.diffuse, r.specular};
        const Vector4<float>* fields[] = {&m.m_emission, &m.m_ambient, &m.m_diffuse, &m.m_specular};
        for (int k = 0; k < 4; ++k)
          for (int j = 0; j < 4; ++j) EXPECT_EQ((*fields[k])[j], colours[k][j]) << "colour " << k;
        EXPECT_EQ(m.m_shininess, r.shininess);
        EXPECT_EQ(m.m_opacity, r.opacity);
        EXPECT_EQ(m.m_wrap, r.wrap);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(m.m_local.row(k / 4)[k % 4], r.local[k]) << "element " << k;
        EXPECT_EQ(m.m_vertex_count, c.vertices[i]);
        EXPECT_EQ(m.m_index_count, c.indices[i]);
        ASSERT_NE(m.m_buffers, nullptr);
        EXPECT_NE(m.m_buffers->positions, nullptr);
        EXPECT_NE(m.m_buffers->normals, nullptr);
        EXPECT_NE(m.m_buffers->indices, nullptr);
        ASSERT_NE(m.m_texture, nullptr);
        if (c.textures[i].empty())
          EXPECT_EQ(m.m_texture, white);
        else
          EXPECT_EQ(global::rscmgr->Identify(m.m_texture), kScheme + dir.path() + "/" + c.textures[i]);
      }
      model->Release();
    }
  }
}

TEST_F(ModelObjectGl, ThePlacedModelSharesItsMeshesAndGoesWithItsNode) {
  filetest::TempDir dir;
  modeltest::CopyModel("gltron", kCycle, dir.path());
  const int white_refs = white->refcount;
  Object3D* model = mem::make<Object3D>();
  model->Setup(dir / "lightcycle-low");
  ASSERT_TRUE(model->IsLoaded());
  EXPECT_EQ(white->refcount, white_refs + 3);

  const uint32_t id = model->SendToSceneGraph(0, false);
  ASSERT_NE(graph->GetSceneNode(id), nullptr);
  EXPECT_EQ(graph->GetSceneNode(id)->GetKind(), ISceneNode::kObject3D);
  EXPECT_EQ(model->refcount, 2) << "the node holds a reference of its own";
  const std::vector<uint32_t> children = Children(id);
  ASSERT_EQ(children.size(), 3u);
  for (size_t i = 0; i < children.size(); ++i) {
    TriangleMesh& copy = MeshOf(children[i]);
    EXPECT_TRUE(graph->GetSceneNode(children[i])->IsRelative());
    EXPECT_EQ(copy.m_buffers, model->Meshes()[i].m_buffers) << "copies share the buffers";
    EXPECT_EQ(copy.m_buffers->holders, 2);
    EXPECT_EQ(copy.m_index_count, model->Meshes()[i].m_index_count);
  }
  EXPECT_EQ(white->refcount, white_refs + 6);

  // Our meshes go; the graph's copies keep drawing.
  model->ClearMeshes();
  EXPECT_FALSE(model->IsLoaded());
  EXPECT_EQ(MeshOf(children[0]).m_buffers->holders, 1);
  EXPECT_EQ(white->refcount, white_refs + 3);
  model->Release();
  EXPECT_EQ(model->refcount, 1);

  graph->RemoveNode(id);
  EXPECT_EQ(white->refcount, white_refs) << "every texture reference given back";
}

TEST_F(ModelObjectGl, CreateObject3dPlacesTheModelOrNamesTheFailure) {
  filetest::CaptureLog();
  filetest::TempDir dir;
  modeltest::CopyModel("gltron", kCycle, dir.path());
  apitest::Caller api;
  const unsigned scene_cls = api.ClassId("qmScenegraph"), node_cls = api.ClassId("qmScenegraphNode");
  const unsigned model_cls = api.ClassId("qmObject3d");
  ASSERT_TRUE(api.Call(api.Make(scene_cls), scene_cls, "getRootNode", "")) << api.Error();
  const qmHandle root = api.Object();

  const std::string cycle = dir / "lightcycle-low";
  ASSERT_TRUE(api.Call(root, node_cls, "createObject3d", "*u", cycle.c_str(), 1u)) << api.Error();
  const qmHandle handle = api.Object();
  ASSERT_TRUE(api.Call(handle, model_cls, "getNodeID", "")) << api.Error();
  const uint32_t id = api.Integer();
  ASSERT_NE(graph->GetSceneNode(id), nullptr);
  EXPECT_EQ(graph->GetSceneNode(id)->GetKind(), ISceneNode::kObject3D);
  EXPECT_TRUE(graph->GetSceneNode(id)->IsRelative());
  EXPECT_EQ(Children(id).size(), 3u);
  // A model's setter reaches the placed meshes.
  ASSERT_TRUE(api.Call(handle, model_cls, "setOpacity", "f", 0.5)) << api.Error();
  for (uint32_t c : Children(id)) EXPECT_EQ(MeshOf(c).m_opacity, 0.5f);

  // A cache of another version stops the load; a missing file finds nothing.
  { std::ofstream(dir / "broken.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"; }
  {
    std::ofstream out(dir / "broken.model", std::ios::binary);
    out.write("MODL\3\0\0\0", 8);
  }
  const size_t nodes = graph->m_triangle_meshes.size();
  struct Bad {
    const char* file;
    const char* error;
  } bad[] = {
      {nullptr, "Name is invalid, or Object3d could not be created"},
      {"broken", "Failed to load Object3D!"},
      {"missing", "Failed to load Object3D!"},
  };
  for (const Bad& b : bad) {
    const std::string path = b.file ? dir / b.file : "";
    EXPECT_FALSE(api.Call(root, node_cls, "createObject3d", "*u", b.file ? path.c_str() : nullptr, 0u));
    EXPECT_EQ(api.Error(), b.error) << (b.file ? b.file : "null");
  }
  EXPECT_EQ(graph->m_triangle_meshes.size(), nodes) << "nothing placed";
  bool logged = false;
  for (auto& line : filetest::Logged()) logged |= line.msg == dir / "broken.model failed to load.\n";
  EXPECT_TRUE(logged);
}

// Loading and removing a model over and over keeps what it holds flat.
TEST_F(ModelObjectGl, CreateAndRemoveCyclesHoldNothingBack) {
  filetest::TempDir dir;
  modeltest::CopyModel("assimp-testmodels", kSpider, dir.path());
  apitest::Caller api;
  const unsigned scene_cls = api.ClassId("qmScenegraph"), node_cls = api.ClassId("qmScenegraphNode");
  ASSERT_TRUE(api.Call(api.Make(scene_cls), scene_cls, "getRootNode", "")) << api.Error();
  const qmHandle root = api.Object();
  const std::string spider = dir / "spider";
  auto cycle = [&] {
    ASSERT_TRUE(api.Call(root, node_cls, "createObject3d", "*u", spider.c_str(), 0u)) << api.Error();
    ASSERT_TRUE(api.Call(api.Object(), node_cls, "removeNode", "")) << api.Error();
  };
  cycle();  // the first load writes the cache; later ones read it
  // The last holder of a texture frees it: the test holds one to count on.
  IResource* skin = global::rscmgr->Get(kScheme + dir.path() + "/./SpiderTex.jpg");
  ASSERT_NE(skin, nullptr);
  const size_t meshes = graph->m_triangle_meshes.size();
  for (int i = 0; i < 30; ++i) cycle();
  EXPECT_EQ(skin->refcount, 1);
  EXPECT_EQ(graph->m_triangle_meshes.size(), meshes);
  skin->Release();
}

// Lifetimes over a soak: a thousand cycles of "createObject3d" on the light
// cycle and "removeNode", with the autorelease pool drained after each as a
// frame drains it, keep flat what the models hold: the graph's nodes and
// mesh copies, the built-in white texture's references, GL buffer names,
// API handles and the pooled handle objects. Counts, not time.
struct Held {
  size_t nodes, meshes, handles;
  int white, free_models, free_nodes;
  unsigned buffers;  // GL buffer names alive

  bool operator==(const Held& o) const {
    return nodes == o.nodes && meshes == o.meshes && handles == o.handles && white == o.white &&
           free_models == o.free_models && free_nodes == o.free_nodes && buffers == o.buffers;
  }
};

std::ostream& operator<<(std::ostream& out, const Held& h) {
  return out << "nodes " << h.nodes << ", mesh copies " << h.meshes << ", handles " << h.handles
             << ", white texture references " << h.white << ", free model handles " << h.free_models
             << ", free node handles " << h.free_nodes << ", GL buffers " << h.buffers;
}

TEST_F(ModelObjectGl, AThousandCreateAndRemoveCyclesHoldNothingBack) {
  filetest::TempDir dir;
  modeltest::CopyModel("gltron", {"lightcycle-low.obj", "lightcycle.mtl"}, dir.path());
  apitest::Caller api;
  const unsigned scene_cls = api.ClassId("qmScenegraph"), node_cls = api.ClassId("qmScenegraphNode");
  ASSERT_TRUE(api.Call(api.Make(scene_cls), scene_cls, "getRootNode", "")) << api.Error();
  const qmHandle root = api.Object();
  qmSend(api.ctx(), api.ctx(), QM_CONTEXT_RETAIN, "@", root);
  const std::string cycle = dir / "lightcycle-low";

  auto held = [&] {
    size_t nodes = 0;
    for (ISceneNode* n : graph->m_nodes) nodes += n != nullptr;
    // GL hands out new names above every name given so far: each one up to
    // a fresh name is tested for being a buffer still.
    GLuint probe = 0;
    glGenBuffers(1, &probe);
    glDeleteBuffers(1, &probe);
    unsigned buffers = 0;
    for (GLuint name = 1; name < probe; ++name) buffers += glIsBuffer(name) == GL_TRUE;
    return Held{nodes,
                graph->m_triangle_meshes.size(),
                APIManager::handleTableSize() - APIManager::freeHandleCount(),
                white->refcount.load(),
                mem::Pool::_Object<qmObject3d>::FreeCount(),
                mem::Pool::_Object<qmScenegraphNode>::FreeCount(),
                buffers};
  };
  auto one = [&] {
    bool ok = api.Call(root, node_cls, "createObject3d", "*u", cycle.c_str(), 0u) &&
              api.Call(api.Object(), node_cls, "removeNode", "");
    qmSend(api.ctx(), api.ctx(), QM_CONTEXT_FLUSH_AUTORELEASE_POOL, "");
    return ok;
  };
  // The first cycle writes the cache and fills the pools; the rest read it.
  ASSERT_TRUE(one()) << api.Error();
  const Held before = held();
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(one()) << "cycle " << i << ": " << api.Error();
  EXPECT_EQ(held(), before);
}

}  // namespace
