#pragma once
// The settings table and the about screen, without drawing: the table's
// sections, rows and switches as data, read from the layer control each time
// a row is shown, and the actions of its rows. Main thread only; the control
// and the listener are the delegate's and outlive these.
#include <string>

#include "framework/pinwheel/platform/view.change.h"

namespace platform {

struct SettingsRow {
  std::string title;
  bool disclosure = false;  // opens another view
  bool has_switch = false;
  bool switch_on = false;
};

class SettingsView {
 public:
  static constexpr int kLayerGroup = 1;

  SettingsView(LayerControl* control, ViewChangeListener* listener) : m_control(control), m_listener(listener) {}

  std::string Title() const { return "Config"; }
  int Sections() const { return 2; }
  std::string SectionTitle(int section) const;
  int Rows(int section) const;
  // The row as shown now: a switch reads its layer's state each time.
  SettingsRow Row(int section, int row) const;
  // Selecting "About" opens the about screen; other rows do nothing.
  void Select(int section, int row);
  // A switch changed: the layer of that row follows.
  void SetSwitch(int row, bool on);
  // "Borders on, City Names off, Wikipedia Articles on".
  std::string Describe() const;

 private:
  LayerControl* m_control;
  ViewChangeListener* m_listener;
};

// Any touch or key on the about screen returns to the settings.
class AboutView {
 public:
  explicit AboutView(ViewChangeListener* listener) : m_listener(listener) {}
  std::string Title() const { return "About"; }
  void AnyInput() { m_listener->ChangeToView(kSettingsView, kAboutView); }

 private:
  ViewChangeListener* m_listener;
};

}  // namespace platform
