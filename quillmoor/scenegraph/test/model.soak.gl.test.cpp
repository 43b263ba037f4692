// Lifetimes over a soak: a thousand cycles of "createObject3d" on the light
// cycle and "removeNode", by name through the C interface, with the
// autorelease pool drained after each as a frame drains it, keep flat what
// the models hold: the graph's nodes and mesh copies, the built-in white
// texture's references, GL buffer names, API handles and the pooled handle
// objects. Counts, not time.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "framework/core/api/context.methods.h"
#include "framework/core/api/qmclass.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "interfaces/resource.h"
#include "quillmoor/localserver/test/api.caller.h"
#include "quillmoor/scenegraph/api/scenegraph.api.h"
#include "quillmoor/scenegraph/scenegraph.capi.h"
#include "quillmoor/scenegraph/scenegraph.h"
#include "quillmoor/scenegraph/test/model.test.support.h"

namespace {

class ModelSoak : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    qmInit();
    qmInitScenegraph();
    graph = g_pSceneGraph;
    ASSERT_NE(graph, nullptr);
  }
  SceneGraph* graph = nullptr;
};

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

TEST_F(ModelSoak, AThousandCreateAndRemoveCyclesHoldNothingBack) {
  filetest::TempDir dir;
  modeltest::CopyModel("gltron", {"lightcycle-low.obj", "lightcycle.mtl"}, dir.path());
  apitest::Caller api;
  const unsigned scene_cls = api.ClassId("qmScenegraph"), node_cls = api.ClassId("qmScenegraphNode");
  ASSERT_TRUE(api.Call(api.Make(scene_cls), scene_cls, "getRootNode", "")) << api.Error();
  const qmHandle root = api.Object();
  qmSend(api.ctx(), api.ctx(), QM_CONTEXT_RETAIN, "@", root);
  IResource* white = global::rscmgr->GetExisting("framework/opengl.texture://builtin.white");
  ASSERT_NE(white, nullptr);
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
  white->Release();
}

}  // namespace
