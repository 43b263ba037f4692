/*
 * Draws the settings table and turns presses on it into actions. The same static rectangles place
 * the drawing and test the touches, so what is hit matches what is seen. Press remembers the
 * target under the finger, and Release acts only if the finger is still over it. Draw records the
 * switch states it showed, and Tick compares them with the model to tell when the picture is out
 * of date.
 */
#include "framework/pinwheel/platform/settings.screen.h"

#include <cmath>

#include "framework/pinwheel/platform/navigation.bar.h"
#include "framework/pinwheel/platform/view.size.h"

namespace platform {

namespace {
const ScreenColour kTableBackground(0.77f, 0.80f, 0.85f, 1);
const ScreenColour kWhite(1, 1, 1, 1);
const ScreenColour kCellEdge(0.62f, 0.64f, 0.68f, 1);
const ScreenColour kTitleText(0.1f, 0.1f, 0.1f, 1);
const ScreenColour kHeaderText(0.28f, 0.33f, 0.42f, 1);
const ScreenColour kSwitchOn(0.20f, 0.47f, 0.90f, 1);
const ScreenColour kSwitchOff(0.93f, 0.93f, 0.93f, 1);
const ScreenColour kSwitchEdge(0.55f, 0.57f, 0.60f, 1);
const ScreenColour kChevron(0.50f, 0.50f, 0.52f, 1);

const double kMargin = 10;
const double kRowHeight = 44;
// Draw indexes this by section, so it needs an entry for each section the model reports.
const double kSectionTop[2] = {84, 170};  // the groups' top edges
const double kSwitchWidth = 56, kSwitchHeight = 28;
const double kKnobWidth = 28;

double Centred(const ScreenRect& r, double height) { return std::round(r.y + (r.h - height) / 2); }
}  // namespace

ScreenRect SettingsScreen::BackButton() { return NavigationBackButton(); }
ScreenRect SettingsScreen::AboutRow() { return {kMargin, kSectionTop[0], kViewWidth - 2 * kMargin, kRowHeight}; }
ScreenRect SettingsScreen::LayerRow(int row) {
  return {kMargin, kSectionTop[1] + row * kRowHeight, kViewWidth - 2 * kMargin, kRowHeight};
}
ScreenRect SettingsScreen::Switch(int row) {
  const ScreenRect r = LayerRow(row);
  return {r.x + r.w - kMargin - kSwitchWidth, Centred(r, kSwitchHeight), kSwitchWidth, kSwitchHeight};
}

// Track and knob are each an edge-coloured rectangle with a smaller one filled over it, leaving a
// one-point outline. The knob covers 28 of the 54 inner points, so 26 show the on or off colour.
void SettingsScreen::DrawSwitch(ScreenCanvas& canvas, const ScreenRect& r, bool on) {
  canvas.Fill(r, kSwitchEdge);
  const ScreenRect inner = {r.x + 1, r.y + 1, r.w - 2, r.h - 2};
  canvas.Fill(inner, on ? kSwitchOn : kSwitchOff);
  // The knob sits on the side the switch was pushed to: right for on.
  const ScreenRect knob = {on ? inner.x + inner.w - kKnobWidth : inner.x, inner.y, kKnobWidth, inner.h};
  canvas.Fill(knob, kSwitchEdge);
  canvas.Fill({knob.x + 1, knob.y + 1, knob.w - 2, knob.h - 2}, kWhite);
}

void SettingsScreen::Draw(ScreenCanvas& canvas) {
  canvas.Fill({0, 0, kViewWidth, kViewHeight}, kTableBackground);
  DrawNavigationBar(canvas, m_model->Title(), m_pressed == kBack);

  std::string drawn;
  for (int section = 0; section < m_model->Sections(); ++section) {
    const int rows = m_model->Rows(section);
    const double top = kSectionTop[section];
    canvas.Text(kMargin + 10, top - canvas.TextHeight() - 6, m_model->SectionTitle(section), kHeaderText);
    // One point larger than the rows on every side: the white cells painted over it leave a
    // border, and starting each later row a point lower leaves the dividing lines.
    canvas.Fill({kMargin - 1, top - 1, kViewWidth - 2 * kMargin + 2, rows * kRowHeight + 2}, kCellEdge);
    for (int row = 0; row < rows; ++row) {
      // Read now: the switch shows its layer as it is at this drawing.
      const SettingsRow cell = m_model->Row(section, row);
      const ScreenRect r = section == 0 ? AboutRow() : LayerRow(row);
      // Cells have no selection highlight: "About" stays white while pressed.
      canvas.Fill({r.x, r.y + (row ? 1 : 0), r.w, r.h - (row ? 1 : 0)}, kWhite);
      canvas.Text(r.x + 10, Centred(r, canvas.TextHeight()), cell.title, kTitleText);
      if (cell.disclosure) canvas.Text(r.x + r.w - 24, Centred(r, canvas.TextHeight()), ">", kChevron);
      if (cell.has_switch) {
        DrawSwitch(canvas, Switch(row), cell.switch_on);
        drawn += cell.switch_on ? '1' : '0';
      }
    }
  }
  m_drawn = drawn;
}

// Builds one digit per layer row, in the order Draw adds them: with "101" drawn, turning the
// second layer on gives "111" and the result is true. Before the first Draw the record is empty,
// so it is true as well.
bool SettingsScreen::Tick() {
  std::string now;
  for (int row = 0; row < m_model->Rows(1); ++row) now += m_model->Row(1, row).switch_on ? '1' : '0';
  return now != m_drawn;
}

int SettingsScreen::TargetAt(double x, double y) const {
  if (BackButton().Contains(x, y)) return kBack;
  if (AboutRow().Contains(x, y)) return kAbout;
  for (int row = 0; row < m_model->Rows(1); ++row) {
    // A little room around the switch, as a finger needs.
    const ScreenRect s = Switch(row);
    // Six points each way make the 28-point switch 40 high, still inside its 44-point row, so
    // neighbours do not overlap.
    if (ScreenRect{s.x - 6, s.y - 6, s.w + 12, s.h + 12}.Contains(x, y)) return row;
  }
  return kNothing;
}

bool SettingsScreen::Press(double x, double y) {
  m_pressed = TargetAt(x, y);
  // Only the back button is drawn lit while pressed.
  return m_pressed == kBack;
}

bool SettingsScreen::Release(double x, double y) {
  const int pressed = m_pressed;
  m_pressed = kNothing;
  // A finger that slid off triggers nothing, but after the back button the result is still true,
  // as its lit look has to go.
  if (pressed == kNothing || TargetAt(x, y) != pressed) return pressed == kBack;
  if (pressed == kBack) {
    m_listener->ChangeToView(kGlobeView, kSettingsView);
  } else if (pressed == kAbout) {
    m_model->Select(0, 0);
  } else {
    m_toggle(pressed);
  }
  return true;
}

}  // namespace platform
