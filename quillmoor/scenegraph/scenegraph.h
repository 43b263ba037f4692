#pragma once
// The scene graph component: the one SceneGraph of the process. Today it
// holds the scene cameras and sets the frame's view cameras up from the
// current one; its passes draw nothing yet. Main thread only.
#include <limits>

#include "framework/generic/containers.h"
#include "interfaces/scenegraph.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/scenegraph/camera.h"

namespace scenegraph {

// Creates the graph into global::scenegraph. True the first time; later
// calls do nothing and answer false.
bool Initialize();
// Nothing: the graph lives until the process ends.
void Shutdown();

}  // namespace scenegraph

class SceneGraph : public ISceneGraph {
 public:
  // The sentinel of UpdateCamera that keeps a camera's stored ground elevation.
  static constexpr double kKeepGround = -10000.0;

  SceneGraph();
  ~SceneGraph() override;

  // ISceneGraph
  void ShowBoundingBoxes(bool show) override;
  void ToggleBoundingBoxes() override;
  void UpdateCamera(double ground) override;
  Camera* GetCurrentCamera() override;
  bool CopyCurrentCamera(base::Camera& out, bool prefer_visibility) override;
  void PreRender(base::Camera& planet_camera, Vector2<double> sun, IPointLabeler* labeler,
                 ITextureObject* texture) override;
  void PostRender() override {}
  void RenderOpaque() override {}
  void RenderTranslucent() override {}
  void RenderOrthographic() override {}
  void RenderWireframe() override {}
  void Update() override {}
  // No scene nodes yet: nothing is found and nothing is added (~0u).
  ISceneNode* GetSceneNode(uint32_t) override { return nullptr; }
  int32_t GetSceneNodeID(ISceneNode*) override { return -1; }
  uint32_t AddNode(uint32_t, bool) override { return ~0u; }
  uint32_t AddVehicleNode(uint32_t, bool) override { return ~0u; }
  uint32_t AddObject3DNode(uint32_t, IObject3D*, bool) override { return ~0u; }
  uint32_t AddTriangleMesh(const TriangleMesh&, uint32_t, bool) override { return ~0u; }
  uint32_t AddDynamicMesh(uint32_t, bool) override { return ~0u; }
  void RemoveNode(uint32_t) override {}

  // Sets camera c, base camera and near camera up for a ground elevation in
  // metres (kKeepGround keeps the stored one).
  void UpdateCamera(Camera& c, base::Camera& camera, base::Camera& near_camera, double ground);

  // A new scene camera; its index in the camera list. It is not current.
  int AddCamera();
  // Makes a camera current (-1: none); false for an index not in the list.
  bool UseCamera(int index);
  bool UseVisibilityCamera(int index);
  // Places the current scene camera, making one first when there is none:
  // lla = longitude, latitude (radians), distance from the earth's centre
  // (earth radii); hpr = heading, pitch, roll (radians).
  void SetCameraPose(const Vector3<double>& lla, const Vector3<double>& hpr);

  // ---- the current camera, for the overlays that steer it (scenegraph.camera.ops.cpp) ----
  // Each works on the current camera only and never makes one: without a
  // current camera it answers false and changes nothing. Positions are
  // (longitude, latitude in radians, distance in earth radii), orientations
  // (heading, pitch, roll in radians). A value that is not a finite number is
  // refused with a logged "NAN value passed for <name>!" and leaves the pose.
  bool ReadCurrentPose(Vector3<double>& lla, Vector3<double>& hpr) const;
  bool PlaceCurrentCamera(const Vector3<double>& lla);
  bool OrientCurrentCamera(const Vector3<double>& hpr);
  // Sets (roll 0, the frame rebuilt from the angles) or clears the flags that
  // keep the camera upright over the earth.
  bool ConstrainCurrentCamera(bool on);
  // Turns by heading, pitch and roll deltas (radians).
  bool RotateCurrentCamera(const Vector3<double>& hpr_delta);
  // The lens: vertical field of view in degrees and the aspect ratio.
  bool ReadCurrentLens(double& fov_degrees, double& aspect) const;

  enum Flags : uint8_t { kPickArmed = 1, kRenderBoxes = 2 };
  uint8_t m_flags = 0;
  double m_screen_width = 0.0;
  double m_screen_height = 0.0;
  Vector2<double> m_sun;
  base::Camera m_view_camera;
  base::Camera m_near_view_camera;
  base::Camera m_visibility_camera;
  base::Camera m_near_visibility_camera;
  int m_current_camera = -1;
  int m_visibility_camera_index = -1;
  double m_near_range_far = std::numeric_limits<double>::infinity();
  qm::vector<Camera> m_cameras;
};

extern SceneGraph* g_pSceneGraph;
// One metre in earth radii: the near plane of the near view camera.
extern const double g_fNearCamNearPlane;
