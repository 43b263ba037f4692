#include "framework/pinwheel/platform/about.screen.h"

#include "framework/pinwheel/platform/screen.canvas.h"
#include "framework/pinwheel/platform/view.size.h"

namespace platform {

void AboutScreen::Draw(ScreenCanvas& canvas) {
  // A missing image leaves the screen empty (black).
  if (const ScreenTexture* image = canvas.BundleImage("About")) canvas.Image({0, 0, kViewWidth, kViewHeight}, *image);
}

}  // namespace platform
