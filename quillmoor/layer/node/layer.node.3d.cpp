// A layer node's vertices placed on the relief for drawing in 3D.
#include "framework/generic/math/polar.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/base/node/minimal.stack.h"
#include "quillmoor/layer/node/layer.node.h"

namespace VectorLayer {

const base::ENode* LayerNode::get_better_elevation(const base::ENode* inherited) const {
  const auto* own = dynamic_cast<const base::ENode*>(m_owner);
  const base::ElevationMinimalStack* stack = own ? own->elevation() : nullptr;
  return stack && stack->is_complete_or_terminal() ? own : inherited;
}

void LayerNode::prepare3d(const base::ENode* e, bool collect) {
  if (m_vertex_colours.empty()) m_vertex_colours.assign(m_vertices.size(), 0xffffffffu);
  if (!m_owner) return;
  if (!e && !m_vertices_3d.empty()) return;
  // Collecting on the node's own tile, each vertex takes the deepest relief
  // holding it, from the first placement on; the tile's count of relief
  // tiles below it (its bubble) tells when to place them again.
  const bool deepest = e && collect && e == m_owner;
  const base::ElevationMinimalStack* stack = deepest ? e->elevation() : nullptr;
  const int32_t bubble = stack ? stack->get_elevation_bubble() : 0;
  if (e && m_3d_level < unsigned(e->m_level) + 1u) {
    m_3d_level = unsigned(e->m_level) + 1u;
  } else if (deepest) {
    if (bubble == m_elevation_stamp && !m_vertices_3d.empty()) return;
  } else if (e || !m_vertices_3d.empty()) {
    return;
  }
  if (deepest) m_elevation_stamp = bubble;
  ++m_geometry_stamp;
  const Matrix44<double> to_tile = m_owner->get_inverse_frame();
  m_vertices_3d.resize(3 * m_vertices.size());
  for (size_t i = 0; i < m_vertices.size(); ++i) {
    const Vector2<double>& v = m_vertices[i];
    const base::ENode* ground = e;
    if (deepest) {
      const base::ENode* d = base::ENode::GetDeepestNode(const_cast<base::ENode*>(e), v);
      if (d) ground = d;
    }
    const double r = ground ? ground->GetElevation(v) : 1.0;
    const Vector3<double> p = polar_to_carthesian<double>()(v.x, v.y, r);
    const Vector4<double> local = to_tile * Vector4<double>(p.x, p.y, p.z, 1.0);
    m_vertices_3d[3 * i] = float(local.x);
    m_vertices_3d[3 * i + 1] = float(local.y);
    m_vertices_3d[3 * i + 2] = float(local.z);
  }
}

}  // namespace VectorLayer
