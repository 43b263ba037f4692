#include "quillmoor/base/coverage/img.processor.h"

#include "quillmoor/base/coverage/footprint.clip.h"
#include "quillmoor/base/node/node.h"

namespace base {

namespace {
// A piece whose area falls short of the tile's by no more than this share
// fills it: the clipper's cut of a larger footprint has the tile's own
// corners, so only rounding tells the two apart.
const double kFillsTile = 1e-12;
}  // namespace

ImgProcessor::ImgProcessor(uint64_t id, double ratio) { Setup(id, ratio); }

ImgProcessor::~ImgProcessor() {
  gpc_free_polygon(&m_covered);
  gpc_free_polygon(&m_pending);
  gpc_free_polygon(&m_accepted);
  gpc_free_polygon(&m_rest);
}

void ImgProcessor::Setup(uint64_t id, double ratio) {
  gpc_free_polygon(&m_covered);
  gpc_free_polygon(&m_pending);
  gpc_free_polygon(&m_accepted);
  gpc_free_polygon(&m_rest);
  m_rest_pending = m_accepted_rest = false;
  m_total = 0.0;
  m_region = Node::compute_region(id, false);
  m_region_area = (m_region.max.x - m_region.min.x) * (m_region.max.y - m_region.min.y);
  m_minimum = m_region_area * ratio;
  m_clip.Set(m_region);
}

// A footprint of a coverage node lies within the node's region already and
// has thousands of contours when it was made simple from a ring that crossed
// itself: each sweep over it costs a second under sanitizers. Contours inside
// the region are taken as they are, nothing covered yet is nothing to
// subtract, a polygon filling the tile adds the tile less the covered area
// (no sweep), and a piece joins the covered area only when a later polygon
// needs it (the last one offered never does).
double ImgProcessor::Process(gpc_polygon* polygon, bool keep) {
  Cover();
  gpc_polygon piece = {0, nullptr, nullptr};
  ClipFootprint(&piece, *polygon, m_region, m_clip);
  double area = core::GPC::compute_area(piece);
  bool rest = false;
  if (m_covered.num_contours > 0) {
    if (area >= m_region_area * (1.0 - kFillsTile)) {
      rest = true;
      area = m_region_area - core::GPC::compute_area(m_covered);
      gpc_free_polygon(&piece);
      if (keep) gpc_polygon_clip(GPC_DIFF, m_clip.polygon(), &m_covered, &piece);
    } else {
      gpc_polygon_clip(GPC_DIFF, &piece, &m_covered, &piece);
      area = core::GPC::compute_area(piece);
    }
  }
  if (!(area > m_minimum)) {
    gpc_free_polygon(&piece);
    return 0.0;
  }
  m_total += area;
  if (rest && !keep) {
    gpc_free_polygon(&m_accepted);
    gpc_free_polygon(&m_rest);
    m_rest_pending = m_accepted_rest = true;
    return area;
  }
  AppendContours(&m_pending, piece);
  if (keep) {
    gpc_polygon_clip(GPC_UNION, accepted(), &piece, &m_accepted);
    gpc_free_polygon(&piece);
  } else {
    gpc_free_polygon(&m_accepted);
    gpc_free_polygon(&m_rest);
    m_accepted_rest = false;
    m_accepted = piece;
  }
  return area;
}

gpc_polygon* ImgProcessor::accepted() {
  if (m_accepted_rest) {
    gpc_polygon_clip(GPC_DIFF, m_clip.polygon(), m_rest_pending ? &m_covered : &m_rest, &m_accepted);
    gpc_free_polygon(&m_rest);
    m_accepted_rest = false;
  }
  return &m_accepted;
}

void ImgProcessor::Cover() {
  if (m_rest_pending) {
    // The tile less the covered part joins it: all of the tile is covered.
    m_rest_pending = false;
    if (m_accepted_rest) {
      core::GPC::swap(m_rest, m_covered);
    }
    gpc_free_polygon(&m_covered);
    AppendContours(&m_covered, *m_clip.polygon());
    return;
  }
  if (m_pending.num_contours == 0) return;
  if (m_covered.num_contours == 0) {
    core::GPC::swap(m_covered, m_pending);
  } else {
    gpc_polygon_clip(GPC_UNION, &m_covered, &m_pending, &m_covered);
  }
  gpc_free_polygon(&m_pending);
}

}  // namespace base
