// The scene graph component and the cameras of the frame.
#include "quillmoor/scenegraph/scenegraph.h"

#include <algorithm>
#include <cmath>

#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/window.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/scenegraph/scenegraph.capi.h"

SceneGraph* g_pSceneGraph = nullptr;
const double g_fNearCamNearPlane = 1.5691701992610778e-07;

namespace {
const double kOneMetre = 1.0 / earth::kMetersPerUnit;
// The near plane never comes from less than 5 m above the camera's floor.
const double kSmallestHeight = 5 * kOneMetre;
const double kFloorMetres = 10.0;
const double kToDegrees = earth::kDegreesPerRadian;
}  // namespace

namespace scenegraph {

bool Initialize() {
  if (g_pSceneGraph) return false;
  g_pSceneGraph = mem::make<SceneGraph>();
  global::scenegraph = g_pSceneGraph;
  return true;
}

void Shutdown() {}

}  // namespace scenegraph

extern "C" int qmInitScenegraph(void) { return scenegraph::Initialize() ? 1 : 0; }

SceneGraph::SceneGraph() : m_sun(0, 0) {}

SceneGraph::~SceneGraph() {
  if (global::scenegraph == this) global::scenegraph = nullptr;
  if (g_pSceneGraph == this) g_pSceneGraph = nullptr;
}

void SceneGraph::ShowBoundingBoxes(bool show) {
  m_flags = show ? (m_flags | kRenderBoxes) : (m_flags & ~kRenderBoxes);
}

void SceneGraph::ToggleBoundingBoxes() { m_flags ^= kRenderBoxes; }

void SceneGraph::UpdateCamera(double ground) {
  if (m_current_camera >= 0)
    UpdateCamera(m_cameras[m_current_camera], m_view_camera, m_near_view_camera, ground);
  if (m_visibility_camera_index >= 0)
    UpdateCamera(m_cameras[m_visibility_camera_index], m_visibility_camera, m_near_visibility_camera, ground);
}

void SceneGraph::UpdateCamera(Camera& c, base::Camera& camera, base::Camera& near_camera, double ground) {
  if (ground != kKeepGround) c.m_ground = ground;
  const base::Orientation& pose = c.m_pose;
  // The camera never goes below 10 m above its ground.
  const double floor = 1.0 + (c.m_ground + kFloorMetres) * kOneMetre;
  const double d = std::max(pose.m_lla.z, floor);
  const double h = std::max(d - floor, kSmallestHeight);
  c.m_dNearPlane = h * std::cos(c.m_dFOV * M_PI / 180.0 * 0.5) * 0.5;
  if (!(c.m_flags & Camera::kManualAspect) && global::gl && global::gl->m_viewport)
    c.m_dAspectRatio = global::gl->m_viewport->GetAspectRatio();
  const double lon = pose.m_lla.x * kToDegrees, lat = pose.m_lla.y * kToDegrees;
  const double heading = pose.m_hpr.x * kToDegrees, pitch = pose.m_hpr.y * kToDegrees,
               roll = pose.m_hpr.z * kToDegrees;
  const double inf = std::numeric_limits<double>::infinity();
  camera.Setup(lon, lat, d, heading, pitch, roll, c.m_dFOV, c.m_dAspectRatio, c.m_dOffsetX, c.m_dOffsetY,
               c.m_dNearPlane, inf);
  near_camera.Setup(lon, lat, d, heading, pitch, roll, c.m_dFOV, c.m_dAspectRatio, c.m_dOffsetX, c.m_dOffsetY,
                    g_fNearCamNearPlane, m_near_range_far);
}

Camera* SceneGraph::GetCurrentCamera() { return m_current_camera >= 0 ? &m_cameras[m_current_camera] : nullptr; }

bool SceneGraph::CopyCurrentCamera(base::Camera& out, bool prefer_visibility) {
  if (prefer_visibility && m_visibility_camera_index >= 0) {
    out = m_visibility_camera;
    return true;
  }
  if (m_current_camera < 0) return false;
  out = m_view_camera;
  return true;
}

void SceneGraph::PreRender(base::Camera& planet_camera, Vector2<double> sun, IPointLabeler*, ITextureObject*) {
  m_sun = sun;
  if (global::window) {
    Vector2<int> size = global::window->GetSize();
    m_screen_width = size.x;
    m_screen_height = size.y;
  }
  if (m_current_camera >= 0)
    UpdateCamera(kKeepGround);
  else
    m_view_camera = planet_camera;
  Update();
  m_view_camera.ChangeNearMultiplier(1.0);
}

int SceneGraph::AddCamera() {
  m_cameras.push_back(Camera());
  return static_cast<int>(m_cameras.size()) - 1;
}

bool SceneGraph::UseCamera(int index) {
  if (index < -1 || index >= static_cast<int>(m_cameras.size())) return false;
  m_current_camera = index;
  return true;
}

bool SceneGraph::UseVisibilityCamera(int index) {
  if (index < -1 || index >= static_cast<int>(m_cameras.size())) return false;
  m_visibility_camera_index = index;
  return true;
}

void SceneGraph::SetCameraPose(const Vector3<double>& lla, const Vector3<double>& hpr) {
  if (m_current_camera < 0) UseCamera(AddCamera());
  base::Orientation& pose = m_cameras[m_current_camera].m_pose;
  pose.m_lla = lla;
  pose.m_hpr = hpr;
  pose.SetEarth();
}
