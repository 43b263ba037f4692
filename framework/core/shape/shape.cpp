/*
 * Implements shapes made of polygon rings, with a table of text attributes. Points lie in one flat
 * array; rings are index ranges into it, and groups are ranges of rings. A shape is read whole
 * from a file, may be reprojected in place, and can be turned into a clipping polygon. Whatever
 * moves the points has to renew the bounds as well.
 */
#include "framework/core/shape/shape.h"

#include <cmath>

#include "framework/core/projection/projection.h"
#include "framework/core/shape/shapefile.h"

namespace core {

// Set and the lookup by name both cut names here, so names alike in their first 11 characters
// share a column: "population_2010" and "population_2020" are both "population_".
std::string FixShapeColumn(const std::string& name) { return name.substr(0, 11); }

// Signed area, positive for counter-clockwise rings. The modulo joins the last point to the first;
// the unit square sums to 2 and gives 1.
double compute_polygon_area(const Vector2<double>* p, size_t n) {
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const Vector2<double>& a = p[i];
    const Vector2<double>& b = p[(i + 1) % n];
    sum += (a.x + b.x) * (b.y - a.y);
  }
  return 0.5 * sum;
}

void ShapeData::Set(const std::string& value, const std::string& column, unsigned row) {
  if (row >= m_rows) SetRowCount(row + 1);
  std::vector<std::string>& texts = m_columns[FixShapeColumn(column)];
  // SetRowCount has resized the existing columns, but the one looked up here may be new and empty.
  texts.resize(m_rows);
  texts[row] = value;
}

void ShapeData::SetRowCount(unsigned n) {
  m_rows = n;
  for (auto& column : m_columns) column.second.resize(n);
}

// Columns are numbered in the container's own order, as in GetColumnName, so the same number fits
// both. Out of range gives "".
std::string ShapeData::Get(unsigned column, unsigned row) const {
  if (column >= m_columns.size() || row >= m_rows) return "";
  auto it = m_columns.begin();
  std::advance(it, column);
  return it->second[row];
}

std::string ShapeData::Get(const std::string& name, unsigned row) const {
  auto it = m_columns.find(FixShapeColumn(name));
  if (it == m_columns.end() || row >= m_rows) return "";
  return it->second[row];
}

std::string ShapeData::GetColumnName(unsigned i) const {
  if (i >= m_columns.size()) return "";
  auto it = m_columns.begin();
  std::advance(it, i);
  return it->first;
}

void ShapeData::Clear() {
  m_columns.clear();
  m_rows = 0;
}

void Shape::Reset(int k) {
  kind = k;
  bounds = AABR<double>();
  points.clear();
  rings.clear();
  groups.clear();
  data.Clear();
}

void Shape::RecomputeBounds() {
  bounds = AABR<double>();
  for (const Vector2<double>& p : points) bounds.Include(p);
}

// If the file cannot be opened the shape stays as it was; if it holds no points the result is also
// false, but the old contents are gone.
bool Shape::Load(const std::string& path, bool reproject) {
  ShapeFile file;
  if (!file.Open(path, true)) return false;
  *this = file.Read(0, file.Count());
  file.Close();
  if (points.empty()) return false;
  if (reproject) {
    const std::string text = Trafo::LoadProjection(path);
    if (Projection::CheckProjection(text) == 2) {
      bounds = Trafo::TransformDegrees(points.data(), points.data(), points.size(), text);
    }
  }
  return true;
}

// Scales the points in place, so calling it twice scales them twice.
void Shape::ToRadians() {
  for (Vector2<double>& p : points) {
    p.x *= M_PI / 180.0;
    p.y *= M_PI / 180.0;
  }
  RecomputeBounds();
}

// Adds the groups to what result already holds, so it must be a valid polygon, possibly an empty
// one.
void Shape::ToGPC(gpc_polygon* result) const {
  const double t = GPC::get_merge_threshold();
  for (const Group& g : groups) {
    // Each group is built on its own, so its holes cannot cut into another group.
    gpc_polygon group = {0, nullptr, nullptr};
    // Outer rings first: a hole listed before its outer ring still cuts it.
    for (int pass = 0; pass < 2; ++pass) {
      for (unsigned r = g.first; r < g.end && r < rings.size(); ++r) {
        const Ring& ring = rings[r];
        if (ring.hole != (pass == 1) || ring.end <= ring.first || ring.end > points.size()) continue;
        const size_t n = ring.end - ring.first;
        // Drops rings whose area does not exceed the merge threshold, whichever way they turn.
        if (std::fabs(compute_polygon_area(&points[ring.first], n)) <= t) continue;
        std::vector<gpc_vertex> vertices(n);
        for (size_t i = 0; i < n; ++i) vertices[i] = {points[ring.first + i].x, points[ring.first + i].y};
        gpc_vertex_list list = {static_cast<int>(n), vertices.data()};
        int hole = 0;
        // Only borrows the local vertices and hole flag, so it must not be passed to
        // gpc_free_polygon.
        gpc_polygon one = {1, &hole, &list};
        gpc_polygon_clip(ring.hole ? GPC_DIFF : GPC_UNION, &group, &one, &group);
      }
    }
    gpc_polygon_clip(GPC_UNION, result, &group, result);
    gpc_free_polygon(&group);
  }
}

}  // namespace core
