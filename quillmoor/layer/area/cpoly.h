#pragma once
// The coverage of one polygon of an area tile on the tile's 128 x 128 grid.
// Built from the polygon's ring edges as crossings (y * 128 + x), then
// turned into runs of covered cells by the odd-even rule: holes are rings
// of the same polygon. Any thread; one user at a time.
#include <cstdint>

#include "framework/generic/containers.h"

namespace VectorLayer {

class cpoly {
 public:
  static constexpr unsigned kCells = 128;
  static constexpr unsigned kGridCells = kCells * kCells;

  // A buffer for the entries counted so far (count), the count then back at
  // 0 for filling.
  void allocate_buffer();
  void release();
  // One edge in grid coordinates (0 to 128): a crossing on each row from the
  // lower end's row up to, not including, the upper end's.
  void add_edge(unsigned x0, unsigned y0, unsigned x1, unsigned y1);
  // Entries the edge would add (its row count).
  static unsigned edge_entries(unsigned y0, unsigned y1) { return y0 < y1 ? y1 - y0 : y0 - y1; }
  // Sorts the crossings and pairs them into runs; the covered cell count.
  // Nothing covered frees the buffer.
  unsigned scan_convert();

  // After scan_convert: runs of two words each, skip (bytes of 4-byte pixels
  // from the end of the previous run) and length (cells).
  const uint16_t* runs() const { return buffer.data(); }
  unsigned run_words() const { return end; }

  qm::vector<uint16_t> buffer;
  unsigned end = 0;    // where the runs end
  unsigned count = 0;  // entries
  unsigned width = kCells;
};

// Paints `colour` (packed, red in bits 0-7, alpha in bits 24-31) over the
// 128 x 128 RGBA `pixels` along the runs, blending by its alpha; never
// past the last cell.
void PaintRuns(const cpoly& coverage, uint32_t colour, uint8_t* pixels);

}  // namespace VectorLayer
