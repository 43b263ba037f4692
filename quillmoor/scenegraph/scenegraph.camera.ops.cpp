// The current camera's pose read and changed in place, for the overlays that
// steer it. The camera is looked up at every call: the list may move.
#include <cmath>

#include "framework/core/debug/log.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {

bool Finite(const Vector3<double>& v, const char* name) {
  if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) return true;
  debug::LogError("scenegraph", "NAN value passed for %s!\n", name);
  return false;
}

}  // namespace

bool SceneGraph::ReadCurrentPose(Vector3<double>& lla, Vector3<double>& hpr) const {
  if (m_current_camera < 0 || m_current_camera >= int(m_cameras.size())) return false;
  const base::Orientation& pose = m_cameras[m_current_camera].m_pose;
  lla = pose.m_lla;
  hpr = pose.m_hpr;
  return true;
}

bool SceneGraph::PlaceCurrentCamera(const Vector3<double>& lla) {
  Camera* camera = GetCurrentCamera();
  if (!camera || !Finite(lla, "position")) return false;
  camera->m_pose.m_lla = lla;
  camera->m_pose.SetEarth();
  return true;
}

bool SceneGraph::OrientCurrentCamera(const Vector3<double>& hpr) {
  Camera* camera = GetCurrentCamera();
  if (!camera || !Finite(hpr, "orientation")) return false;
  camera->m_pose.m_hpr = hpr;
  camera->m_pose.SetEarth();
  return true;
}

bool SceneGraph::ConstrainCurrentCamera(bool on) {
  Camera* camera = GetCurrentCamera();
  if (!camera) return false;
  base::Orientation& pose = camera->m_pose;
  const uint8_t flags = base::Orientation::kFixedRoll | base::Orientation::kEarthBound;
  if (!on) {
    pose.m_flags &= uint8_t(~flags);
    return true;
  }
  pose.m_flags |= flags;
  pose.m_hpr.z = 0;
  pose.SetEarth();
  return true;
}

bool SceneGraph::RotateCurrentCamera(const Vector3<double>& hpr_delta) {
  Camera* camera = GetCurrentCamera();
  if (!camera || !Finite(hpr_delta, "rotation")) return false;
  camera->m_pose.Rotate(hpr_delta);
  return true;
}

bool SceneGraph::ReadCurrentLens(double& fov_degrees, double& aspect) const {
  if (m_current_camera < 0 || m_current_camera >= int(m_cameras.size())) return false;
  fov_degrees = m_cameras[m_current_camera].m_dFOV;
  aspect = m_cameras[m_current_camera].m_dAspectRatio;
  return true;
}
