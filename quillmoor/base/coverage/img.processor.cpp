#include "quillmoor/base/coverage/img.processor.h"

#include "quillmoor/base/coverage/footprint.clip.h"
#include "quillmoor/base/node/node.h"

namespace base {

ImgProcessor::ImgProcessor(uint64_t id, double ratio) { Setup(id, ratio); }

ImgProcessor::~ImgProcessor() {
  gpc_free_polygon(&m_covered);
  gpc_free_polygon(&m_pending);
  gpc_free_polygon(&m_accepted);
}

void ImgProcessor::Setup(uint64_t id, double ratio) {
  gpc_free_polygon(&m_covered);
  gpc_free_polygon(&m_pending);
  gpc_free_polygon(&m_accepted);
  m_total = 0.0;
  m_region = Node::compute_region(id, false);
  m_minimum = (m_region.max.x - m_region.min.x) * (m_region.max.y - m_region.min.y) * ratio;
  m_clip.Set(m_region);
}

// A footprint of a coverage node lies within the node's region already and
// has thousands of contours when it was made simple from a ring that crossed
// itself: each sweep over it costs a second under sanitizers. Contours inside
// the region are taken as they are, nothing covered yet is nothing to
// subtract, and a piece joins the covered area only when a later polygon
// needs it (the last one offered never does).
double ImgProcessor::Process(gpc_polygon* polygon, bool keep) {
  Cover();
  gpc_polygon piece = {0, nullptr, nullptr};
  ClipFootprint(&piece, *polygon, m_region, m_clip);
  if (m_covered.num_contours > 0) gpc_polygon_clip(GPC_DIFF, &piece, &m_covered, &piece);
  const double area = core::GPC::compute_area(piece);
  if (!(area > m_minimum)) {
    gpc_free_polygon(&piece);
    return 0.0;
  }
  for (int c = 0; c < piece.num_contours; ++c) gpc_add_contour(&m_pending, &piece.contour[c], piece.hole[c]);
  m_total += area;
  if (keep) {
    gpc_polygon_clip(GPC_UNION, &m_accepted, &piece, &m_accepted);
    gpc_free_polygon(&piece);
  } else {
    gpc_free_polygon(&m_accepted);
    m_accepted = piece;
  }
  return area;
}

void ImgProcessor::Cover() {
  if (m_pending.num_contours == 0) return;
  if (m_covered.num_contours == 0) {
    core::GPC::swap(m_covered, m_pending);
  } else {
    gpc_polygon_clip(GPC_UNION, &m_covered, &m_pending, &m_covered);
  }
  gpc_free_polygon(&m_pending);
}

}  // namespace base
