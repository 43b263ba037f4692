/*
 * Supplies the settings table as plain data and forwards its actions: layer states are read from
 * and written to the layer control, and selecting "About" goes to the listener as a view change.
 * No switch state is kept here, so a row is as current as the control.
 */
#include "framework/pinwheel/platform/settings.view.h"

namespace platform {

namespace {
// The index is also the layer number passed to the control.
const char* const kRowTitles[] = {"Borders", "City Names", "Wikipedia Articles"};
const int kLayerRows = 3;
}  // namespace

std::string SettingsView::SectionTitle(int section) const {
  if (section == 0) return "Quillmoor";
  if (section == 1) return "Layers";
  return "Error";
}

int SettingsView::Rows(int section) const {
  if (section == 0) return 1;
  if (section == 1) return kLayerRows;
  return 0;
}

// A position outside the table gives a blank row without a switch.
SettingsRow SettingsView::Row(int section, int row) const {
  SettingsRow r;
  if (section == 0 && row == 0) {
    r.title = "About";
    r.disclosure = true;
  } else if (section == 1 && row >= 0 && row < kLayerRows) {
    r.title = kRowTitles[row];
    r.has_switch = true;
    r.switch_on = m_control->LayerEnabled(row, kLayerGroup);
  }
  return r;
}

void SettingsView::Select(int section, int row) {
  if (section == 0 && row == 0) m_listener->ChangeToView(kAboutView, kSettingsView);
}

void SettingsView::SetSwitch(int row, bool on) {
  if (row >= 0 && row < kLayerRows) m_control->EnableLayer(row, on, kLayerGroup);
}

std::string SettingsView::Describe() const {
  std::string text;
  for (int row = 0; row < kLayerRows; ++row) {
    const SettingsRow r = Row(1, row);
    text += (row ? ", " : "") + r.title + (r.switch_on ? " on" : " off");
  }
  return text;
}

}  // namespace platform
