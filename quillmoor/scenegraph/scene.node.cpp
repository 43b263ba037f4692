// Node transforms: relative nodes edit their local matrix, world nodes their
// pose on the globe. Moves are divided by the scale the node inherits, so
// they are in true units.
#include "quillmoor/scenegraph/scene.node.h"

#include <cmath>

#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/scenegraph/object3d.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {

// Each edit tells the graph through Bump that the picture changes, then branches on IsRelative:
// m_local for relative nodes, m_orientation for world nodes. An edit to m_local shows in World()
// only once CalcWorldTransform has run, and a parent must be recomputed before its children. The
// curve moves and LookAt leave a relative node's matrices alone.
Vector3<double> Divide(const Vector3<double>& v, const Vector3<double>& s) {
  return Vector3<double>(v.x / s.x, v.y / s.y, v.z / s.z);
}

// A factor of 0 would lose the matrix for good (its inverse is infinite).
bool UsableScale(const Vector4<double>& v) {
  for (double f : {v.x, v.y, v.z})
    if (!std::isfinite(f) || f == 0.0) return false;
  return true;
}
}  // namespace

// The header's extern declaration gives this const external linkage; without that include each
// source file would have a private one.
const AABB<double> g_NullBox;

void ISceneNode::Bump() {
  if (m_graph) m_graph->Changed();
}
const AABB<double> g_UnitBox(Vector3<double>(-1, -1, -1), Vector3<double>(1, 1, 1));

// The parent's world matrix is read as it stands, so a stale parent gives a stale child. A node
// that is its own parent is skipped, or its matrix would be multiplied into itself.
void SceneNode::CalcWorldTransform() {
  if (!IsRelative() || !m_graph) return;
  ISceneNode* parent = m_graph->GetSceneNode(m_parent);
  if (!parent || parent == this) return;
  m_orientation.m_matrix = parent->World() * m_local;
}

void SceneNode::TranslateLocal(const Vector3<double>& v) {
  Bump();
  // With a local scale of 2 under a world parent scaled by 3, s is 6: a move of 12 becomes a local
  // step of 2, which the two matrices stretch back to 12.
  Vector3<double> s = m_graph ? m_graph->GetNodeScale(this) : Vector3<double>(1, 1, 1);
  if (IsRelative())
    m_local = m_local * Matrix44<double>::create_translate(Divide(v, s));
  else
    m_orientation.TranslateLocal(Divide(v, s));
}

void SceneNode::TranslateLocalCurve(const Vector3<double>& v) {
  Bump();
  if (!IsRelative()) m_orientation.TranslateLocalCurve(v);
}

void SceneNode::Translate(const Vector3<double>& v) {
  Bump();
  Vector3<double> s = m_graph ? m_graph->GetNodeScale(this) : Vector3<double>(1, 1, 1);
  if (IsRelative())
    m_local = Matrix44<double>::create_translate(Divide(v, s)) * m_local;
  else
    m_orientation.Translate(Divide(v, s));
}

void SceneNode::TranslateCurve(const Vector3<double>& v) {
  Bump();
  if (!IsRelative()) m_orientation.TranslateCurve(v);
}

void SceneNode::Rotate(const Vector3<double>& hpr) {
  Bump();
  if (IsRelative())
    m_local = m_local * Matrix44<double>::create_from_euler(hpr.x, hpr.y, hpr.z);
  else
    m_orientation.Rotate(hpr);
}

bool SceneNode::Scale(const Vector4<double>& v) {
  // Checked before Bump, so a refused scale neither touches the node nor reports a change.
  if (!UsableScale(v)) return false;
  Bump();
  if (IsRelative())
    m_local.scale(v);
  else
    m_orientation.Scale(v.xyz());
  return true;
}

void SceneNode::ResetTransform(const int&) {
  Bump();
  if (IsRelative()) {
    m_local.identity();
    return;
  }
  // A world node only has its scale undone: a factor of 4 is met with 0.25. A scale of 0 gives an
  // infinite inverse, which UsableScale turns down.
  Vector4<double> s = m_orientation.m_matrix.get_scale();
  Vector4<double> inverse(1.0 / s.x, 1.0 / s.y, 1.0 / s.z, 1.0);
  if (UsableScale(inverse)) m_orientation.Scale(inverse.xyz());
}

void SceneNode::LookAt(const Vector3<double>& target) {
  Bump();
  if (!IsRelative()) m_orientation.LookAt(target);
}

Object3DNode::~Object3DNode() {
  if (m_object) m_object->Release();
}

VehicleNode::VehicleNode(bool relative)
    : SceneNode(relative),
      m_longitude(Range<double>(-earth::kPi, earth::kPi)),
      m_heading(Range<double>(-earth::kPi, earth::kPi)),
      m_pitch(Range<double>(-earth::kPi, earth::kPi)),
      m_roll(Range<double>(-earth::kPi, earth::kPi)) {}

void VehicleNode::SetFromPrediction(double t) {
  Bump();
  base::Orientation& o = m_orientation;
  // All six values are sampled at the same t, and both vectors are set before SetEarth uses them.
  // On a relative node with a parent, the next CalcWorldTransform replaces the matrix.
  o.m_lla = Vector3<double>(m_longitude.predict(t).value, m_latitude.predict(t).value, m_distance.predict(t).value);
  o.m_hpr = Vector3<double>(m_heading.predict(t).value, m_pitch.predict(t).value, m_roll.predict(t).value);
  o.SetEarth();
}


