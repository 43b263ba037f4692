#pragma once
// The about screen drawn (view 2), as the navigation controller pushes it
// over the settings: a navigation bar titled "About" with a back button, and
// the bundle image "About" under it (drawn pixel for pixel: the world
// builder paints it the size of the view under the bar). Any touch that
// begins on it, the back button's or another, returns to the settings, as
// any key does (AboutView). Main thread only; the model outlives the screen.
#include "framework/pinwheel/platform/screen.h"
#include "framework/pinwheel/platform/settings.view.h"

namespace platform {

class AboutScreen : public Screen {
 public:
  explicit AboutScreen(AboutView* model) : m_model(model) {}
  void Draw(ScreenCanvas& canvas) override;
  bool Press(double, double) override {
    m_model->AnyInput();
    return false;
  }

 private:
  AboutView* m_model;
};

}  // namespace platform
