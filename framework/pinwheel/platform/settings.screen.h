#pragma once
// The settings table drawn (view 1): a navigation bar titled "Config" with a
// back button to the globe, and the grouped table of the settings model:
// section "Quillmoor" with "About" and its disclosure indicator, section
// "Layers" with one on/off switch a row, each switch drawn as its layer is
// when the row is drawn. A tap on a switch flips it, on "About" opens the
// about screen, on the back button returns to the globe: each acts when the
// finger comes up over what it went down on. The cells have no selection
// highlight; only the back button is drawn lit while pressed. Main thread only; the model
// and the listener outlive the screen.
#include <functional>
#include <string>

#include "framework/pinwheel/platform/screen.canvas.h"
#include "framework/pinwheel/platform/screen.h"
#include "framework/pinwheel/platform/settings.view.h"

namespace platform {

class SettingsScreen : public Screen {
 public:
  // `toggle` flips the switch of a layer row (0 to 2) through the model.
  SettingsScreen(SettingsView* model, ViewChangeListener* listener, std::function<void(int row)> toggle)
      : m_model(model), m_listener(listener), m_toggle(std::move(toggle)) {}

  void Draw(ScreenCanvas& canvas) override;
  // True when a switch's layer changed since the last drawing.
  bool Tick() override;
  bool Press(double x, double y) override;
  bool Release(double x, double y) override;
  void Cancel() override { m_pressed = kNothing; }

  // Where things are, in view points (also for scripts and tests).
  static ScreenRect BackButton();
  static ScreenRect AboutRow();
  static ScreenRect LayerRow(int row);
  static ScreenRect Switch(int row);

 private:
  enum Target { kNothing = -1, kBack = -2, kAbout = -3 };  // 0 to 2: a switch
  int TargetAt(double x, double y) const;
  void DrawSwitch(ScreenCanvas& canvas, const ScreenRect& r, bool on);

  SettingsView* m_model;
  ViewChangeListener* m_listener;
  std::function<void(int)> m_toggle;
  int m_pressed = kNothing;
  std::string m_drawn;  // the switches as last drawn
};

}  // namespace platform
