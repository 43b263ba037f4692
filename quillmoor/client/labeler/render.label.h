#pragma once
// The one routine both labelers draw a feature's label with: one quad per
// part that has a texture, each moved by its part's animator. Main thread,
// during the planet's scene pass (a device must be current).
#include "framework/generic/math/matrix44.h"

namespace VectorLayer {
struct AXLabel;
}

namespace client {

// m maps label pixels to device coordinates; fade and hover are the
// presence and highlight weights (0..1), age the label's age in seconds.
void RenderLabel(VectorLayer::AXLabel& label, const Matrix44<float>& m, float age, float fade, float hover);

}  // namespace client
