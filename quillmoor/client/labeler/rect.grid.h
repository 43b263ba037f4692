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

// Defined here so the labeler's placement loop inlines them.
inline void RectGrid::CellRange(const AABR<float>& r, int& x0, int& y0, int& x1, int& y1) const {
  // Clamping keeps the order of coordinates, so two overlapping rectangles
  // keep at least one cell in common. Callers pass no NaN.
  auto cell = [](float v, float per_pixel, int count) {
    const float c = v * per_pixel;
    if (!(c > 0)) return 0;
    return c >= static_cast<float>(count - 1) ? count - 1 : static_cast<int>(c);  // truncation is floor here
  };
  x0 = cell(r.min.x, m_per_pixel_x, m_columns);
  x1 = cell(r.max.x, m_per_pixel_x, m_columns);
  y0 = cell(r.min.y, m_per_pixel_y, m_rows);
  y1 = cell(r.max.y, m_per_pixel_y, m_rows);
}

inline bool RectGrid::Overlaps(const AABR<float>& r) {
  // A rectangle that is not a number cannot be placed anywhere.
  if (!(r.min.x <= r.max.x && r.min.y <= r.max.y)) return true;
  int x0, y0, x1, y1;
  CellRange(r, x0, y0, x1, y1);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // Whole cells at a time without a branch per rectangle: whether a
      // neighbour overlaps is close to a coin toss, so branching on each
      // one mispredicts. Neither rectangle holds NaN here, so < is the
      // negation of >=.
      bool hit = false;
      for (const AABR<float>& p : m_cells[static_cast<size_t>(y) * m_columns + x])
        hit |= (r.min.x < p.max.x) & (p.min.x < r.max.x) & (r.min.y < p.max.y) & (p.min.y < r.max.y);
      if (hit) return true;
    }
  }
  return false;
}

inline void RectGrid::Insert(const AABR<float>& r) {
  int x0, y0, x1, y1;
  CellRange(r, x0, y0, x1, y1);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const uint32_t i = static_cast<uint32_t>(y * m_columns + x);
      if (m_cells[i].empty()) m_touched.push_back(i);
      m_cells[i].push_back(r);
    }
  }
}

}  // namespace client
