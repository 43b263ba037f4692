#include "framework/pinwheel/platform/about.screen.h"

#include "framework/pinwheel/platform/navigation.bar.h"
#include "framework/pinwheel/platform/screen.canvas.h"
#include "framework/pinwheel/platform/view.size.h"

namespace platform {

void AboutScreen::Draw(ScreenCanvas& canvas) {
  DrawNavigationBar(canvas, m_model->Title(), false);
  // A missing image leaves the screen under the bar empty (black).
  if (const ScreenTexture* image = canvas.BundleImage("About"))
    canvas.Image({0, kNavigationBarHeight, kViewWidth, kViewHeight - kNavigationBarHeight}, *image);
}

}  // namespace platform
