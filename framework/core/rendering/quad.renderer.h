#pragma once
// One label quad (the ILabelRenderer record) through the generic renderer:
// the texture masks between the background and the foreground colour.
struct ILabelRenderer;

namespace core {

class QuadRenderer {
 public:
  static void Render(ILabelRenderer* record);
};

}  // namespace core
