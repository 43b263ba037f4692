#pragma once
// The screens' frames on the GL view: each screen draws into a widget tree
// of its own (not the window's, whose root draws the globe) through a
// canvas; a frame clears the view, draws that tree and presents it as the
// framework presents a globe frame, so the window, the captured frame and a
// script's shot all show it. Also the globe's toolbar, drawn into a child
// widget of the window's root over the toolbar's bounds, so that it comes
// with every globe frame after the globe. Main thread; made after the
// framework's window and device exist; widgets live to the process end.
#include <map>
#include <memory>

#include "framework/pinwheel/platform/screen.canvas.h"
#include "framework/pinwheel/platform/screen.host.h"
#include "framework/pinwheel/platform/toolbar.h"

class IWidget;

namespace platform {

class ScreenFrames : public ScreenDrawer {
 public:
  explicit ScreenFrames(BundleImages* images) : m_images(images) {}
  void DrawFrame(int view, Screen& screen) override;
  // Lays the toolbar's widgets out again under the window's root; the next
  // globe frame draws them.
  void DrawGlobeToolbar(Toolbar& toolbar);

 private:
  struct Surface {
    IWidget* root = nullptr;
    std::unique_ptr<ScreenCanvas> canvas;
  };
  BundleImages* m_images;
  std::map<int, Surface> m_surfaces;
  std::unique_ptr<ScreenCanvas> m_toolbar;
};

}  // namespace platform
