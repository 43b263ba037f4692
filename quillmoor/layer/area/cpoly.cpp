/*
 * Rasterizes a polygon's ring edges into runs of covered cells and blends a colour along them. The
 * caller sums edge_entries into count, then calls allocate_buffer, add_edge for the same edges,
 * and scan_convert. One buffer holds first the crossings and then the runs, which PaintRuns reads.
 */
#include "quillmoor/layer/area/cpoly.h"

#include <algorithm>

namespace VectorLayer {

void cpoly::allocate_buffer() {
  buffer.assign(count, 0);
  count = 0;
  end = 0;
}

void cpoly::release() {
  qm::vector<uint16_t>().swap(buffer);
  end = count = 0;
  width = kCells;
}

// Leaving out the upper row keeps a vertex shared by two stacked edges from counting twice. Edge
// (0,0)-(4,2) has slope 2 and stores 0 and 130 (row 1, cell 2).
void cpoly::add_edge(unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
  if (y0 == y1) return;
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const double slope = (double(x1) - double(x0)) / double(y1 - y0);
  for (unsigned y = y0; y < y1 && count < buffer.size(); ++y) {
    const double x = double(x0) + slope * double(y - y0);
    const unsigned cell = unsigned(std::min(std::max(x + 0.5, 0.0), double(kCells)));
    buffer[count++] = uint16_t(y * width + cell);
  }
}

unsigned cpoly::scan_convert() {
  if (count == 0) {
    release();
    return 0;
  }
  // Sorting orders crossings by row, then column, so neighbours pair up as the left and right ends
  // of a span.
  std::sort(buffer.begin(), buffer.begin() + count);
  unsigned covered = 0, previous_end = 0, out = 0;
  // The runs overwrite the crossings already read: two words per pair.
  for (unsigned i = 0; i + 1 < count; i += 2) {
    const unsigned a = buffer[i], b = buffer[i + 1];
    if (a >= b) continue;
    // Crossings 130 and 133 as the first pair give skip 520 and length 3.
    buffer[out++] = uint16_t(4 * (a - previous_end) > 0xffffu ? 0xffffu : 4 * (a - previous_end));
    buffer[out++] = uint16_t(b - a);
    previous_end = b;
    covered += b - a;
  }
  if (covered == 0) {
    release();
    return 0;
  }
  end = out;
  return covered;
}

void PaintRuns(const cpoly& coverage, uint32_t colour, uint8_t* pixels) {
  const unsigned alpha = colour >> 24;
  const uint8_t rgb[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
  unsigned cell = 0;
  const uint16_t* runs = coverage.runs();
  for (unsigned i = 0; i + 1 < coverage.run_words(); i += 2) {
    cell += runs[i] / 4u;
    const unsigned stop = std::min(cell + runs[i + 1], cpoly::kGridCells);
    for (; cell < stop; ++cell) {
      uint8_t* p = pixels + 4 * cell;
      // Source over: what lies below shows through a partly transparent colour.
      for (int c = 0; c < 3; ++c) p[c] = uint8_t((rgb[c] * alpha + p[c] * (255 - alpha) + 127) / 255);
      // Adding 127 rounds the division: alpha 128 over an opaque pixel gives 128 + 127 = 255.
      p[3] = uint8_t(alpha + (p[3] * (255 - alpha) + 127) / 255);
    }
    if (cell >= cpoly::kGridCells) return;
  }
}

}  // namespace VectorLayer
