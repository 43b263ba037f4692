#include "quillmoor/base/coverage/img.processor.h"

#include "quillmoor/base/node/node.h"

namespace base {

ImgProcessor::ImgProcessor(uint64_t id, double ratio) { Setup(id, ratio); }

ImgProcessor::~ImgProcessor() {
  gpc_free_polygon(&m_covered);
  gpc_free_polygon(&m_accepted);
}

void ImgProcessor::Setup(uint64_t id, double ratio) {
  gpc_free_polygon(&m_covered);
  gpc_free_polygon(&m_accepted);
  m_total = 0.0;
  m_region = Node::compute_region(id, false);
  m_minimum = (m_region.max.x - m_region.min.x) * (m_region.max.y - m_region.min.y) * ratio;
  m_clip.Set(m_region);
}

double ImgProcessor::Process(gpc_polygon* polygon, bool keep) {
  gpc_polygon piece = {0, nullptr, nullptr};
  m_clip.Clip(&piece, polygon);
  gpc_polygon_clip(GPC_DIFF, &piece, &m_covered, &piece);
  const double area = core::GPC::compute_area(piece);
  if (!(area > m_minimum)) {
    gpc_free_polygon(&piece);
    return 0.0;
  }
  gpc_polygon_clip(GPC_UNION, &m_covered, &piece, &m_covered);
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

}  // namespace base
