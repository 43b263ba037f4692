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

}  // namespace client
