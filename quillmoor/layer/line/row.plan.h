#pragma once
// How one drawing row of a line or point layer is drawn, from its style:
// the running size (a negative style size scales the size of the rows
// drawn before it, any other replaces it), whether the size is handed to
// the rasterizer (only positive sizes: GL rejects 0), blending, one strip
// per span, and the pass matrix. Pure; any thread.
#include "interfaces/layer/node.style.h"

namespace VectorLayer {

struct RowPlan {
  float size = 1.0f;            // the running size after this row
  bool set_size = true;         // pass it to SetLineWidth / SetPointSize
  bool blend = false;           // smooth, or a foreground alpha below 255
  bool strip_per_span = false;  // stippled, or a dynamic layer
  unsigned pass = 0;            // the pass matrix: the depth order
};

// `running_size`: the size after the rows drawn before this one in the
// node (1.0 before the first).
RowPlan PlanRow(const NodeStyle& style, float running_size, bool dynamic_layer);

}  // namespace VectorLayer
