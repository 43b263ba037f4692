#pragma once
// A graph over the do-nothing device with renderers that record what they
// are asked to draw, and helpers that place nodes in front of its camera.
#include <vector>

#include "framework/core/global.h"
#include "quillmoor/scenegraph/renderers/scene.renderers.h"
#include "quillmoor/scenegraph/scenegraph.h"
#include "quillmoor/scenegraph/test/fake.viewport.h"

namespace scenetest {

struct Drawn {
  uint32_t node;
  char renderer;  // 'o' object, 's' screen space, 'm' dynamic mesh
};

struct RecordingObject : IRendererObject3D {
  std::vector<Drawn>* log;
  void InstanceBegin() override { log->push_back({m_mesh->m_node, 'o'}); }
};
struct RecordingOrtho : IRendererObject3DOrtho {
  std::vector<Drawn>* log;
  void InstanceBegin() override { log->push_back({m_mesh->m_node, 's'}); }
};
struct RecordingMesh : IRendererMesh {
  std::vector<Drawn>* log;
  void InstanceBegin() override { log->push_back({m_mesh->m_node, 'm'}); }
};

const double kMetre = 1.0 / 6372795.0;

// The camera 1000 m over (0, 0), level, looking north.
class RecordedFrame {
 public:
  RecordedFrame() {
    global::gl = &device;
    auto* o = new RecordingObject;
    auto* s = new RecordingOrtho;
    auto* m = new RecordingMesh;
    o->log = s->log = m->log = &drawn;
    graph.m_renderer_object = o;
    graph.m_renderer_ortho = s;
    graph.m_renderer_mesh = m;
    graph.SetCameraPose(Vector3<double>(0, 0, 1 + 1000 * kMetre), Vector3<double>(0, 0, 0));
    graph.UpdateCamera(0.0);
  }
  ~RecordedFrame() { global::gl = nullptr; }

  // A point `metres` ahead of the camera.
  Vector3<double> Ahead(double metres) const {
    const base::Camera& c = graph.m_view_camera;
    return c.m_position.xyz() + c.m_direction.xyz().normalized() * (metres * kMetre);
  }
  // Puts a world node at a point (no turn).
  void Place(uint32_t id, const Vector3<double>& at) {
    graph.GetSceneNode(id)->m_orientation.m_matrix = Matrix44<double>::create_translate(at);
  }
  // A world dynamic mesh: a cube of half-side `half` (earth units) at `at`.
  uint32_t Cube(uint32_t parent, const Vector3<double>& at, double half, bool relative = false) {
    const uint32_t id = graph.AddDynamicMesh(parent, relative);
    if (!relative) Place(id, at);
    InstanceNode* node = static_cast<InstanceNode*>(graph.GetSceneNode(id));
    DynamicMesh* mesh = graph.DynamicMeshOf(id);
    for (double s : {-half, half}) graph.AppendDynamicMesh(node, *mesh, Vector4<double>(s, s, s, 1));
    return id;
  }
  void Frame() {
    drawn.clear();
    base::Camera planet;
    graph.PreRender(planet, Vector2<double>(0, 0), nullptr, nullptr);
    graph.RenderOpaque();
    graph.RenderTranslucent();
    graph.RenderOrthographic();
  }
  std::vector<uint32_t> DrawnIds() const {
    std::vector<uint32_t> ids;
    for (const Drawn& d : drawn) ids.push_back(d.node);
    return ids;
  }

  test::ViewportDevice device;
  SceneGraph graph;
  std::vector<Drawn> drawn;
};

}  // namespace scenetest
