/*
 * Paints the bar in view points as layered fills followed by text, so the order of the calls
 * decides what stays visible.
 */
#include "framework/pinwheel/platform/navigation.bar.h"

#include <cmath>

#include "framework/pinwheel/platform/view.size.h"

namespace platform {

namespace {
const ScreenColour kBar(0.30f, 0.40f, 0.55f, 1);
const ScreenColour kBarEdge(0.18f, 0.25f, 0.36f, 1);
const ScreenColour kBackButton(0.22f, 0.31f, 0.45f, 1);
const ScreenColour kWhite(1, 1, 1, 1);

// Rounded to whole points: a text 18 high gets y 13 both in the 44-point bar and in the back
// button (7 + 12 / 2).
double Centred(const ScreenRect& r, double height) { return std::round(r.y + (r.h - height) / 2); }
}  // namespace

ScreenRect NavigationBackButton() { return {6, 7, 64, 30}; }

void DrawNavigationBar(ScreenCanvas& canvas, const std::string& title, bool back_pressed) {
  canvas.Fill({0, 0, kViewWidth, kNavigationBarHeight}, kBar);
  canvas.Fill({0, kNavigationBarHeight - 1, kViewWidth, 1}, kBarEdge);
  const ScreenRect back = NavigationBackButton();
  canvas.Fill(back, kBarEdge);
  // Inset by one point, so the fill beneath remains as a frame; when pressed, both share one
  // colour.
  canvas.Fill({back.x + 1, back.y + 1, back.w - 2, back.h - 2}, back_pressed ? kBarEdge : kBackButton);
  canvas.Text(back.x + std::round((back.w - canvas.TextWidth("Back")) / 2), Centred(back, canvas.TextHeight()), "Back",
              kWhite);
  canvas.Text(std::round((kViewWidth - canvas.TextWidth(title)) / 2),
              Centred({0, 0, kViewWidth, kNavigationBarHeight}, canvas.TextHeight()), title, kWhite);
}

}  // namespace platform
