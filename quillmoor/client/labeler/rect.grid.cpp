#include "quillmoor/client/labeler/rect.grid.h"

#include <algorithm>
#include <cmath>

namespace client {

void RectGrid::Reset(Vector2<int> size) {
  // Only cells that received a rectangle hold any: a frame of few labels
  // does not pay for the whole grid.
  for (uint32_t i : m_touched) m_cells[i].clear();
  m_touched.clear();
  m_columns = std::min(kMaxCells, std::max(1, static_cast<int>(std::ceil(size.x / kCellPixels))));
  m_rows = std::min(kMaxCells, std::max(1, static_cast<int>(std::ceil(size.y / kCellPixels))));
  m_per_pixel_x = 1.0f / std::max(1.0f, size.x / static_cast<float>(m_columns));
  m_per_pixel_y = 1.0f / std::max(1.0f, size.y / static_cast<float>(m_rows));
  const size_t cells = static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows);
  if (m_cells.size() < cells) m_cells.resize(cells);
}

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

bool RectGrid::Overlaps(const AABR<float>& r) {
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

void RectGrid::Insert(const AABR<float>& r) {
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
