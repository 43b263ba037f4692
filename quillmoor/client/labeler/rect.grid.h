#pragma once
// The rectangles placed so far in one frame, bucketed by the screen cells
// they cover, so that a new label is tested only against its neighbours
// instead of against every label placed before it. Rectangles off the
// widget fall into the border cells, so overlapping rectangles always share
// a cell. Main thread; reused frame after frame without allocating once grown.
#include <cstdint>
#include <vector>

#include "framework/generic/math/aabr.h"

namespace client {

class RectGrid {
 public:
  // Empties the grid for a widget of that size in pixels.
  void Reset(Vector2<int> size);
  // Whether `r` overlaps a rectangle placed so far (touching edges do not).
  // A rectangle with NaN or with min above max counts as overlapping.
  bool Overlaps(const AABR<float>& r);
  void Insert(const AABR<float>& r);

 private:
  static constexpr float kCellPixels = 32.0f;
  static constexpr int kMaxCells = 64;  // per axis, for very large widgets

  void CellRange(const AABR<float>& r, int& x0, int& y0, int& x1, int& y1) const;

  int m_columns = 1, m_rows = 1;
  float m_per_pixel_x = 1 / kCellPixels, m_per_pixel_y = 1 / kCellPixels;  // cells per pixel
  // Each cell keeps copies of the rectangles that cover it, so a query reads
  // them in a row. A rectangle met again in the next cell is simply tested
  // again: the answer is the same and cheaper than remembering it.
  std::vector<std::vector<AABR<float>>> m_cells;
  std::vector<uint32_t> m_touched;  // the cells holding rectangles, each once
};

}  // namespace client
