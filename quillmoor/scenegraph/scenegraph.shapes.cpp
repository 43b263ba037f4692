// Dynamic meshes to and from 2D shapes: points, lines and areas on the globe.
#include "framework/core/shape/shape.h"
#include "quillmoor/base/misc/earth.units.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {
// Shape kind 1, 2, 3 -> points, line strip, polygon.
const unsigned eTypes[3] = {0, 2, 7};
// Primitive type -> shape kind.
const int eTypesReverse[8] = {1, 2, 2, 2, 3, 3, 3, 3};
// Lengths here count the globe's radius as 1, so about 6,372,795 metres make one unit.
const double kOneMetre = 1.5691701992610778e-07;
}  // namespace

// Replaces the mesh's vertices with one group of the shape. All checks come before the first
// change, so a bad kind, group or range leaves the mesh as it was.
void SceneGraph::ConvertDynamicMeshFromShape(uint32_t id, const core::Shape& shape, uint32_t group, float elevation) {
  InstanceNode* node = dynamic_cast<InstanceNode*>(GetSceneNode(id));
  DynamicMesh* mesh = DynamicMeshOf(id);
  if (!node || !mesh || shape.kind < 1 || shape.kind > 3 || group >= shape.groups.size()) return;
  const core::Shape::Group& g = shape.groups[group];
  if (g.first >= g.end || g.end > shape.rings.size()) return;
  // The group's rings are taken as one unbroken run: rings covering points 0 to 4 and 4 to 7 give
  // vertices 0 to 6, with no mark between them.
  const unsigned first = shape.rings[g.first].first, end = shape.rings[g.end - 1].end;
  if (first > end || end > shape.points.size()) return;
  mesh->m_type = eTypes[shape.kind - 1];
  ClearDynamicMesh(node, *mesh, 0);
  mesh->m_vertices.reserve(end - first);
  // Distance from the globe's centre: an elevation of 1000 metres gives about 1.000157.
  const double distance = 1.0 + elevation * kOneMetre;
  for (unsigned i = first; i < end; ++i) {
    const Vector2<double>& p = shape.points[i];
    AppendDynamicMeshPolar(node, *mesh,
                           Vector3<double>(p.x * earth::kRadiansPerDegree, p.y * earth::kRadiansPerDegree, distance));
  }
}

void SceneGraph::ConvertDynamicMeshToShape(uint32_t id, core::Shape& shape) {
  ISceneNode* node = GetSceneNode(id);
  DynamicMesh* mesh = DynamicMeshOf(id);
  if (!node || !mesh || mesh->m_vertices.empty()) return;
  // The mask keeps the index inside the table of eight: type 9 reads entry 1.
  shape.kind = eTypesReverse[mesh->m_type & 7];
  const unsigned ring = static_cast<unsigned>(shape.rings.size());
  shape.groups.push_back(core::Shape::Group{ring, ring + 1});
  // The ring's end is not known yet; the 0 is replaced once all points are in.
  shape.rings.push_back(core::Shape::Ring{static_cast<unsigned>(shape.points.size()), 0, false});
  for (const Vector4<double>& v : mesh->m_vertices) {
    Vector4<double> q = node->World() * v;
    Vector3<double> polar = earth::earth_units_to_polar(q.xyz());
    // Only the two angles are kept, so height is lost.
    Vector2<double> p(polar.x, polar.y);
    shape.points.push_back(p);
    shape.bounds.Include(p);
  }
  shape.rings.back().end = static_cast<unsigned>(shape.points.size());
}
