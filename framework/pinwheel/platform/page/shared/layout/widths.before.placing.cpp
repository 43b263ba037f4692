#include "framework/pinwheel/platform/page/shared/layout/widths.before.placing.h"

#include "framework/pinwheel/platform/page/shared/layout/litehtml.members.h"
#include "framework/pinwheel/platform/page/shared/layout/margins.before.placing.h"

namespace page {

void SetWidthBeforePlacing(litehtml::element& el, int max_width) {
  // Those whose edges are stale too; of them, the ones litehtml measures
  // against the floats beside them.
  if (!PlacedByStaleMargins(el) || !el.is_floats_holder()) return;
  (el.*LitehtmlMembers::kPosition).width = el.get_css_width().calc_percent(max_width);
}

}  // namespace page
