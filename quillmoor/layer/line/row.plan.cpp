/*
 * Derives the drawing state of one row from its style alone, keeping nothing between calls.
 */
#include "quillmoor/layer/line/row.plan.h"

namespace VectorLayer {

RowPlan PlanRow(const NodeStyle& style, float running_size, bool dynamic_layer) {
  RowPlan plan;
  // After a running size of 1.5, a style size of -2 gives 3.
  plan.size = style.size < 0.0f ? running_size * -style.size : style.size;
  plan.set_size = plan.size > 0.0f;
  plan.blend = style.smooth != 0 || style.foreground < 0xff000000u;
  plan.strip_per_span = style.stipple_factor != 0 || dynamic_layer;
  plan.pass = style.depth_order;
  return plan;
}

}  // namespace VectorLayer
