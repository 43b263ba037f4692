#pragma once
// The about screen drawn (view 2): the bundle image "About" over the whole
// view; a touch that begins on it returns to the settings, as any key does
// (AboutView). Main thread only; the model outlives the screen.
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
