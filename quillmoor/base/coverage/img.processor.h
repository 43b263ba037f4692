#pragma once
// Coverage accumulation over one tile: polygons offered in priority order
// each count only with the part of the tile that no earlier one covered, and
// only when that part is larger than a share of the tile's area.
// One thread at a time uses an instance; the polygons it hands out stay its
// own, valid until the next Process or Setup.
#include <cstdint>

#include "framework/core/gpc/gpc.core.h"
#include "framework/generic/math/aabr.h"

namespace base {

// The share of a tile's area below which a map adds nothing visible: 2^-16.
const double kMinimalStackRatio = 0.0000152587890625;

class ImgProcessor {
 public:
  ImgProcessor(uint64_t id, double ratio);
  ~ImgProcessor();
  ImgProcessor(const ImgProcessor&) = delete;
  ImgProcessor& operator=(const ImgProcessor&) = delete;

  void Setup(uint64_t id, double ratio);
  // The area (radians squared) the polygon adds within the tile, or 0 when it
  // adds no more than the minimum. The accepted pieces become their union
  // with the new piece (keep) or the new piece alone.
  double Process(gpc_polygon* polygon, bool keep);

  // The accepted pieces; after a polygon that filled the tile they are
  // built here, on the first call.
  gpc_polygon* accepted();
  const gpc_polygon& covered() {
    Cover();
    return m_covered;
  }
  double total() const { return m_total; }
  double minimum_area() const { return m_minimum; }

 private:
  void Cover();  // the last piece accepted joins the covered area

  // A polygon that fills the tile adds the tile less what is covered: its
  // area is known without subtracting, and the piece itself (thousands of
  // vertices under a footprint made simple) is built only when asked for.
  bool m_rest_pending = false;   // the piece in waiting is the tile less m_covered
  bool m_accepted_rest = false;  // m_accepted is the tile less m_rest (or less
                                 // m_covered while the piece still waits)
  gpc_polygon m_rest = {0, nullptr, nullptr};
  double m_region_area = 0.0;

  core::GPC::Clipper m_clip;
  AABR<double> m_region;
  double m_minimum = 0.0;
  gpc_polygon m_covered = {0, nullptr, nullptr};
  gpc_polygon m_pending = {0, nullptr, nullptr};
  gpc_polygon m_accepted = {0, nullptr, nullptr};
  double m_total = 0.0;
};

}  // namespace base
