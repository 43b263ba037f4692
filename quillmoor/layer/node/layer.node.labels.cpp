// A line node's label candidates: the longest segments of its lines.
#include "framework/generic/math/douglaspeucker.h"
#include "interfaces/layer/feature.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/node/layer.node.h"

namespace VectorLayer {

namespace {

constexpr unsigned kCandidates = 4;
constexpr float kTolerance = 0.05f;  // in the tile's frame
typedef Vector3<float> P3;
static_assert(sizeof(P3) == 3 * sizeof(float), "3D vertices are read as three packed floats");

bool SameLabel(const Feature* a, const Feature* b) { return a->GetLabel().data == b->GetLabel().data; }

}  // namespace

// The limit of m_line_labels doubles as the mark that the cache was built: it is 0 until the first
// call sets it, and later calls return at once.
void LayerNode::prepare_cache() {
  if (m_line_labels.limit() != 0) return;
  m_line_labels.setsize(kCandidates);
  if (m_vertices_3d.size() < 3 * m_vertices.size()) return;
  const P3* vertices = reinterpret_cast<const P3*>(m_vertices_3d.data());
  DouglasPeucker<P3, float> simplifier;
  for (size_t i = 0; i < m_spans.size();) {
    const FeatureRef& start = m_spans[i];
    Feature* f = start.feature;
    // Empty spans must be passed over here, because the joint test below reads the vertex at end -
    // 1.
    if (!f || start.end <= start.first || start.end > m_vertices.size()) {
      ++i;
      continue;
    }
    // The run: following spans of the same label that start exactly where
    // the one before ended.
    size_t last = i;
    // If spans 0, 1 and 2 share a label and join end to start but span 3 does not, last stops at 2
    // and the outer loop resumes at 3. Simplifying them together lets one segment reach across the
    // joints.
    while (last + 1 < m_spans.size()) {
      const FeatureRef& prev = m_spans[last];
      const FeatureRef& next = m_spans[last + 1];
      if (!next.feature || !SameLabel(next.feature, f) || next.end <= next.first || next.end > m_vertices.size())
        break;
      const P3& a = vertices[prev.end - 1];
      const P3& b = vertices[next.first];
      if (a.x != b.x || a.y != b.y || a.z != b.z) break;
      ++last;
    }
    const size_t kept = simplifier.simplify_pointers(vertices + start.first, vertices + m_spans[last].end, kTolerance);
    const qm::vector<const P3*>& points = simplifier.result_pointers();
    // Comparing k + 1 with kept gives no segment for 0 or 1 points, where kept - 1 would wrap at
    // 0.
    for (size_t k = 0; k + 1 < kept; ++k) {
      const P3& a = *points[k];
      const P3& b = *points[k + 1];
      const P3 d(b.x - a.x, b.y - a.y, b.z - a.z);
      LineLabel label;
      label.feature = f;
      // These are addresses of vertex floats, not copies, so the label holds only while that
      // storage stays in place.
      label.first = &a.x;
      label.second = &b.x;
      label.length2 = d.x * d.x + d.y * d.y + d.z * d.z;
      m_line_labels.insert(label);
    }
    i = last + 1;
  }
}

}  // namespace VectorLayer
