#pragma once
// The scene graph component: the one SceneGraph of the process, with its
// node table and tree, the object lists behind instance nodes, the scene
// cameras and the frame's view cameras. Main thread only; nodes and objects
// belong to the graph, callers hold node ids.
#include <deque>
#include <limits>
#include <map>
#include <queue>
#include <vector>

#include "framework/core/system/frame.wake.h"
#include "framework/generic/containers.h"
#include "interfaces/scenegraph.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/scenegraph/camera.h"
#include "quillmoor/scenegraph/scene.node.h"
#include "quillmoor/scenegraph/scene.objects.h"

namespace core {
class Shape;
}

namespace scenegraph {

// Creates the graph into global::scenegraph. True the first time; later
// calls do nothing and answer false.
bool Initialize();
// Nothing: the graph lives until the process ends.
void Shutdown();

}  // namespace scenegraph

class IFont2D;
class IRendererMesh;
class IRendererObject3D;
class IRendererObject3DOrtho;
namespace core {
class RenderBox;
}

class SceneGraph : public ISceneGraph {
 public:
  // One queued instance of a frame.
  struct tInstanceInfo {
    float light[4];     // the sun's direction in the instance's frame, w 0
    float position[3];  // world position, translucent entries only
    float light_factor;
    InstanceNode* node;
  };
  // Farthest from the view camera on top.
  struct Sort3D {
    const SceneGraph* graph;
    bool operator()(const tInstanceInfo& a, const tInstanceInfo& b) const;
  };
  // Largest z translation on top.
  struct Sort2D {
    bool operator()(const tInstanceInfo& a, const tInstanceInfo& b) const;
  };
  // Called once per pick with its handle and the node found (-1: none).
  typedef void (*PickCallback)(uint64_t handle, int32_t node);

  // The sentinel of UpdateCamera that keeps a camera's stored ground elevation.
  static constexpr double kKeepGround = -10000.0;
  // What the Add operations answer when they add nothing.
  static constexpr uint32_t kNoNode = ~0u;

  SceneGraph();
  ~SceneGraph() override;
  SceneGraph(const SceneGraph&) = delete;
  SceneGraph& operator=(const SceneGraph&) = delete;

  // ISceneGraph
  void ShowBoundingBoxes(bool show) override;
  void ToggleBoundingBoxes() override;
  void UpdateCamera(double ground) override;
  Camera* GetCurrentCamera() override;
  bool CopyCurrentCamera(base::Camera& out, bool prefer_visibility) override;
  void PreRender(base::Camera& planet_camera, Vector2<double> sun, IPointLabeler* labeler,
                 ITextureObject* texture) override;
  void PostRender() override;
  void RenderOpaque() override;
  void RenderTranslucent() override;
  void RenderOrthographic() override;
  void RenderWireframe() override;
  void Update() override;
  // Null for a free slot or an id past the table.
  ISceneNode* GetSceneNode(uint32_t id) override;
  int32_t GetSceneNodeID(ISceneNode* node) override;
  // Each Add answers the new id, or kNoNode when the parent names no node.
  uint32_t AddNode(uint32_t parent, bool relative) override;
  uint32_t AddVehicleNode(uint32_t parent, bool relative) override;
  // Takes the caller's reference to the object, also when it refuses.
  uint32_t AddObject3DNode(uint32_t parent, IObject3D* object, bool relative) override;
  uint32_t AddTriangleMesh(const TriangleMesh& mesh, uint32_t parent, bool relative) override;
  uint32_t AddDynamicMesh(uint32_t parent, bool relative) override;
  // Removes the node and its subtree; the root, free slots and ids past the
  // table are left alone.
  void RemoveNode(uint32_t id) override;

  // A new scene camera on an instance node; its node id (kNoNode when the
  // parent names no node). It is not made current.
  uint32_t AddCamera(uint32_t parent, bool relative);
  // Tree edits. Each answers false and changes nothing when it would break
  // the tree: the root as the child, a child or parent naming no node, or a
  // new parent inside the child's own subtree.
  bool RemoveChild(uint32_t id);
  bool AbandonParentNode(uint32_t id);
  bool AdoptChildNode(uint32_t child, uint32_t parent);
  void SetNodeCullMode(uint32_t id, CULL_MODE mode);

  // Sets camera c, base camera and near camera up for a ground elevation in
  // metres (kKeepGround keeps the stored one).
  void UpdateCamera(Camera& c, base::Camera& camera, base::Camera& near_camera, double ground);
  // Makes a camera current (-1: none); false for an index not in the list.
  bool UseCamera(int index);
  bool UseVisibilityCamera(int index);
  // The current camera's node, null when there is none.
  ISceneNode* GetCurrentCameraNode();
  // Places the current scene camera, first adding one on a world node under
  // the root when there is none: lla = longitude, latitude (radians),
  // distance from the earth's centre (earth radii); hpr = heading, pitch,
  // roll (radians).
  void SetCameraPose(const Vector3<double>& lla, const Vector3<double>& hpr);

  // The scale a node inherits: per-axis column lengths of the local
  // matrices up the relative chain, then of the first world node's matrix.
  Vector3<double> GetNodeScale(const ISceneNode* node) const;
  // Grows the ancestors' boxes by the node's box, through each relative link.
  void SendBoundBoxUp(ISceneNode* node);
  // Every box but the instances' recomputed from the instances.
  void RebuildBoundBoxes();

  // Mesh editing (each takes the instance node, its mesh, one argument).
  struct SpecularInfo {
    float r, g, b, a, shininess;
  };
  struct FrustumInfo {
    double fov;                            // degrees
    double aspect, near_plane, far_plane;  // far below near: no far plane
  };
  void SetTriangleMeshDiffuse(InstanceNode* node, TriangleMesh& mesh, const Vector4<float>& colour);
  void SetTriangleMeshAmbient(InstanceNode* node, TriangleMesh& mesh, const Vector4<float>& colour);
  void SetTriangleMeshEmission(InstanceNode* node, TriangleMesh& mesh, const Vector4<float>& colour);
  void SetTriangleMeshSpecular(InstanceNode* node, TriangleMesh& mesh, const SpecularInfo& info);
  void SetTriangleMeshOpacity(InstanceNode* node, TriangleMesh& mesh, float opacity);
  void SetTriangleMeshTexWrapMode(InstanceNode* node, TriangleMesh& mesh, unsigned wrap);
  // The texture "framework/opengl.texture://" + name, held by the instance.
  void SetTriangleMeshTexture(InstanceNode* node, TriangleMesh& mesh, const qm::string& name);
  struct FontTexInfo {
    qm::string text, font;
    Vector4<float> colour, shadow;  // carried, not used
  };
  // The text drawn by the named font into a texture the instance owns;
  // nothing changes when the font cannot be had.
  void SetTriangleMeshTextureAsFont(InstanceNode* node, TriangleMesh& mesh, const FontTexInfo& info);
  void ResetTriangleMeshUVs(InstanceNode* node, TriangleMesh& mesh, int unused);
  void RotateTriangleMeshUVs(InstanceNode* node, TriangleMesh& mesh, const Vector3<double>& hpr);
  void TranslateTriangleMeshUVs(InstanceNode* node, TriangleMesh& mesh, const Vector2<double>& v);
  void ScaleTriangleMeshUVs(InstanceNode* node, TriangleMesh& mesh, const Vector2<double>& v);
  void SetDynamicMeshColor(InstanceNode* node, DynamicMesh& mesh, const Vector4<float>& colour);
  void SetDynamicMeshType(InstanceNode* node, DynamicMesh& mesh, unsigned type);
  void SetDynamicMeshPointSize(InstanceNode* node, DynamicMesh& mesh, double size);
  void SetDynamicMeshLineWidth(InstanceNode* node, DynamicMesh& mesh, double width);
  // A vertex in the node's own frame.
  void AppendDynamicMesh(InstanceNode* node, DynamicMesh& mesh, const Vector4<double>& v);
  // A vertex given as (longitude, latitude in radians, distance); nothing
  // on a screen-space chain.
  void AppendDynamicMeshPolar(InstanceNode* node, DynamicMesh& mesh, const Vector3<double>& lla);
  void ClearDynamicMesh(InstanceNode* node, DynamicMesh& mesh, int unused);
  // The view volume of a lens, drawn in the mesh's primitive type.
  void SetDynamicMeshAsFrustum(InstanceNode* node, DynamicMesh& mesh, const FrustumInfo& info);
  bool IsDynamicMeshWaiting(uint32_t id);
  // Dispatch for the scriptable classes, each one call on one node:
  // TransformNode applies a node operation (ids past the table and empty
  // slots do nothing) and rebuilds the boxes when the node has one;
  // SetTriangleMesh applies a mesh setter to a triangle-mesh instance or,
  // depth first, to every mesh instance under a model node; SetDynamicMesh
  // to a dynamic-mesh instance. Other nodes are left alone.
  template <typename Op, typename Arg>
  void TransformNode(uint32_t id, Op op, const Arg& arg) {
    if (!IsNode(id)) return;
    ISceneNode* node = m_nodes[id];
    (node->*op)(arg);
    if (node->m_box != g_NullBox) RebuildBoundBoxes();
    Changed();
  }
  template <typename Set, typename Arg>
  void SetTriangleMesh(uint32_t id, Set set, const Arg& arg) {
    if (!IsNode(id)) return;
    ISceneNode* node = m_nodes[id];
    if (node->GetKind() == ISceneNode::kInstance) {
      InstanceNode* instance = static_cast<InstanceNode*>(node);
      if (instance->m_object_kind == ISceneObject::kTriangleMesh && instance->m_index < m_triangle_meshes.size())
        (this->*set)(instance, m_triangle_meshes[instance->m_index], arg);
      return;
    }
    if (node->GetKind() != ISceneNode::kObject3D) return;
    m_walk.clear();
    for (uint32_t child = node->m_first_child; child != 0; child = m_nodes[child]->m_next_sibling)
      m_walk.push_back(m_nodes[child]);
    // Depth first over the model's subtree, children in list order.
    std::vector<InstanceNode*> meshes;
    while (!m_walk.empty()) {
      ISceneNode* n = m_walk.front();
      m_walk.pop_front();
      std::vector<ISceneNode*> children;
      for (uint32_t c = n->m_first_child; c != 0; c = m_nodes[c]->m_next_sibling) children.push_back(m_nodes[c]);
      m_walk.insert(m_walk.begin(), children.begin(), children.end());
      if (n->GetKind() != ISceneNode::kInstance) continue;
      InstanceNode* instance = static_cast<InstanceNode*>(n);
      if (instance->m_object_kind == ISceneObject::kTriangleMesh && instance->m_index < m_triangle_meshes.size())
        meshes.push_back(instance);
    }
    for (InstanceNode* instance : meshes) (this->*set)(instance, m_triangle_meshes[instance->m_index], arg);
  }
  template <typename Set, typename Arg>
  void SetDynamicMesh(uint32_t id, Set set, const Arg& arg) {
    InstanceNode* instance = DynamicMeshNode(id);
    if (instance) (this->*set)(instance, m_dynamic_meshes[instance->m_index], arg);
  }
  // The instance node showing a dynamic mesh under this id, or null.
  InstanceNode* DynamicMeshNode(uint32_t id) {
    if (!IsNode(id) || m_nodes[id]->GetKind() != ISceneNode::kInstance) return nullptr;
    InstanceNode* instance = static_cast<InstanceNode*>(m_nodes[id]);
    bool ok = instance->m_object_kind == ISceneObject::kDynamicMesh && instance->m_index < m_dynamic_meshes.size();
    return ok ? instance : nullptr;
  }
  // A dynamic mesh from one group of a shape (points in degrees), every
  // point at `elevation` metres; and back, one group and ring appended.
  void ConvertDynamicMeshFromShape(uint32_t id, const core::Shape& shape, uint32_t group, float elevation);
  void ConvertDynamicMeshToShape(uint32_t id, core::Shape& shape);
  // The mesh of an instance node of the given kind, null otherwise.
  TriangleMesh* TriangleMeshOf(uint32_t id);
  DynamicMesh* DynamicMeshOf(uint32_t id);

  // Queues a pick at a point in GL window coordinates (origin bottom left).
  // The next rendered frame answers it once, after its passes; a point
  // outside the drawable, or a drawable with fewer than 8 stencil bits,
  // is answered -1 at once.
  void Pick(Vector2<int> point, PickCallback callback, uint64_t handle);
  bool IsPickPending() const override { return !m_picks.empty(); }
  void DoSelection(uint32_t node);
  void SetCullMode(CULL_MODE mode);
  void GetModelViewProj(InstanceNode* node, Matrix44<double>& model, Matrix44<double>& view,
                        Matrix44<double>& projection, bool near);
  void GetModelViewProj(InstanceNode* node, Matrix44<double>& mvp, bool near);
  void GetModelViewProjOrtho(InstanceNode* node, Matrix44<double>& mvp);
  void UpdateMesh(InstanceNode* node);

  // Counts every change to what a frame shows.
  uint64_t GetChangeCount() const override { return m_changes; }
  // A sleeping frame driver wakes to draw the change.
  void Changed() {
    ++m_changes;
    core::RaiseFrameWake();
  }

  // True when `ancestor` is `id` or lies on the path from `id` up to the root.
  bool IsInSubtree(uint32_t id, uint32_t ancestor) const;

  // ---- the current camera, for the overlays that steer it (scenegraph.camera.ops.cpp) ----
  // Each works on the current camera only and never makes one: without a
  // current camera it answers false and changes nothing. Positions are
  // (longitude, latitude in radians, distance in earth radii), orientations
  // (heading, pitch, roll in radians). A value that is not a finite number is
  // refused with a logged "NAN value passed for <name>!" and leaves the pose.
  bool ReadCurrentPose(Vector3<double>& lla, Vector3<double>& hpr);
  bool PlaceCurrentCamera(const Vector3<double>& lla);
  bool OrientCurrentCamera(const Vector3<double>& hpr);
  // Sets (roll 0, the frame rebuilt from the angles) or clears the flags that
  // keep the camera upright over the earth.
  bool ConstrainCurrentCamera(bool on);
  // Turns by heading, pitch and roll deltas (radians).
  bool RotateCurrentCamera(const Vector3<double>& hpr_delta);
  // The lens: vertical field of view in degrees and the aspect ratio.
  bool ReadCurrentLens(double& fov_degrees, double& aspect);

  enum Flags : uint8_t { kPickArmed = 1, kRenderBoxes = 2 };
  uint8_t m_flags = 0;
  double m_screen_width = 0.0;
  double m_screen_height = 0.0;
  double m_ortho_seed = 1.0;
  Vector2<double> m_sun;
  Vector3<double> m_sun_direction{0, 0, 1};  // of m_sun, set by each walk
  LightSource m_light;
  base::Camera m_view_camera;
  base::Camera m_near_view_camera;
  base::Camera m_visibility_camera;
  base::Camera m_near_visibility_camera;
  int m_current_camera = -1;
  int m_visibility_camera_index = -1;
  double m_near_range_far = std::numeric_limits<double>::infinity();
  double m_ortho_half_depth = 1.0;
  qm::vector<TriangleMesh> m_triangle_meshes;
  qm::vector<DynamicMesh> m_dynamic_meshes;
  qm::vector<Camera> m_cameras;
  qm::vector<ISceneNode*> m_nodes;  // owning; entry 0 is the root
  uint64_t m_changes = 0;
  qm::map<qm::string, IFont2D*> m_fonts;  // each held until the graph goes
  Matrix44<double> m_ortho_projection;
  std::deque<tInstanceInfo> m_opaque;
  std::priority_queue<tInstanceInfo, std::vector<tInstanceInfo>, Sort3D> m_translucent{Sort3D{this}};
  std::priority_queue<tInstanceInfo, std::vector<tInstanceInfo>, Sort2D> m_ortho;
  std::vector<tInstanceInfo> m_drawn;
  std::deque<ISceneNode*> m_walk;  // emptied, not freed, every frame
  // Owned; made by the first PreRender unless set before (tests).
  IRendererObject3D* m_renderer_object = nullptr;
  IRendererObject3DOrtho* m_renderer_ortho = nullptr;
  IRendererMesh* m_renderer_mesh = nullptr;
  ITextureObject* m_second_texture = nullptr;
  // Selection: picks wait here until a frame answers them.
  struct PendingPick {
    Vector2<int> point;
    PickCallback callback;
    uint64_t handle;
  };
  std::vector<PendingPick> m_picks;
  size_t m_armed_picks = 0;  // the first of m_picks, which the frame being drawn answers
  int32_t m_last_picked = -1;
  Vector2<int> m_pick_point{-1, -1};
  unsigned m_selection_counter = 0;
  std::map<uint8_t, uint32_t> m_selection{{255, 0xFFFFFFFFu}};
  // The drawable's stencil depth; a test may answer for a device without one.
  int (*m_stencil_bits)() = nullptr;

 private:
  uint32_t GenNode();
  uint32_t AddNode(uint32_t parent, ISceneNode* node);
  bool IsNode(uint32_t id) const { return id < m_nodes.size() && m_nodes[id]; }
  void Unlink(ISceneNode* node);
  void Append(uint32_t parent, uint32_t id);
  void DropInstance(InstanceNode* node);
  void WorldFromChain(ISceneNode* node);
  void DrawInstance(const tInstanceInfo& entry, bool translucent);
  void DrawDynamic(const tInstanceInfo& entry, bool translucent, bool ortho);
  void DrawBox(ISceneNode* node);
  void ReadPicks();
  // The smallest rectangle holding the first `count` pick points (count > 0).
  AABR<int> PickBounds(size_t count) const;
  core::RenderBox* m_boxes = nullptr;
  double m_near_multiplier = 1.0;  // 1.01 while the wireframe draws
};

extern SceneGraph* g_pSceneGraph;
// One metre in earth radii: the near plane of the near view camera.
extern const double g_fNearCamNearPlane;
