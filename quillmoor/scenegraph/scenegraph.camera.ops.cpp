// The current camera's pose (its node's) read and changed in place, for the
// overlays that steer it. The camera and its node are looked up at every
// call: the lists may move.
#include <cmath>

#include "framework/core/debug/log.h"
#include "quillmoor/scenegraph/scene.node.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {

// Every operation looks up the current camera afresh and returns false when there is none. Those
// that take a vector also refuse NaN or infinity before writing, so a bad value never reaches the
// pose. Position and angles are stored first, then SetEarth brings the matrix in line with them,
// and Changed reports the new picture. The two reads report nothing.
bool Finite(const Vector3<double>& v, const char* name) {
  if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) return true;
  debug::LogError("scenegraph", "NAN value passed for %s!\n", name);
  return false;
}

}  // namespace

// On failure both outputs keep what the caller had in them.
bool SceneGraph::ReadCurrentPose(Vector3<double>& lla, Vector3<double>& hpr) {
  ISceneNode* node = GetCurrentCameraNode();
  if (!node) return false;
  lla = node->m_orientation.m_lla;
  hpr = node->m_orientation.m_hpr;
  return true;
}

// Takes longitude, latitude and distance, in that order; the angles in m_hpr are kept.
bool SceneGraph::PlaceCurrentCamera(const Vector3<double>& lla) {
  ISceneNode* node = GetCurrentCameraNode();
  if (!node || !Finite(lla, "position")) return false;
  node->m_orientation.m_lla = lla;
  node->m_orientation.SetEarth();
  Changed();
  return true;
}

bool SceneGraph::OrientCurrentCamera(const Vector3<double>& hpr) {
  ISceneNode* node = GetCurrentCameraNode();
  if (!node || !Finite(hpr, "orientation")) return false;
  node->m_orientation.m_hpr = hpr;
  node->m_orientation.SetEarth();
  Changed();
  return true;
}

bool SceneGraph::ConstrainCurrentCamera(bool on) {
  ISceneNode* node = GetCurrentCameraNode();
  if (!node) return false;
  base::Orientation& pose = node->m_orientation;
  const uint8_t flags = base::Orientation::kFixedRoll | base::Orientation::kEarthBound;
  if (!on) {
    // Lifting the limits leaves the pose as it is, so there is no change to report. The cast is
    // needed because ~ widens the flags to int.
    pose.m_flags &= uint8_t(~flags);
    return true;
  }
  pose.m_flags |= flags;
  // Any roll the camera already has is levelled at once, so the pose agrees with the fixed-roll
  // flag from the start.
  pose.m_hpr.z = 0;
  pose.SetEarth();
  Changed();
  return true;
}

// The angles are a turn from the present pose, where OrientCurrentCamera sets them outright.
bool SceneGraph::RotateCurrentCamera(const Vector3<double>& hpr_delta) {
  ISceneNode* node = GetCurrentCameraNode();
  if (!node || !Finite(hpr_delta, "rotation")) return false;
  node->m_orientation.Rotate(hpr_delta);
  Changed();
  return true;
}

// The lens belongs to the camera object, not to its node, hence the different lookup.
bool SceneGraph::ReadCurrentLens(double& fov_degrees, double& aspect) {
  Camera* camera = GetCurrentCamera();
  if (!camera) return false;
  fov_degrees = camera->m_dFOV;
  aspect = camera->m_dAspectRatio;
  return true;
}
