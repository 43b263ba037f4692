#pragma once
// The navigation bar over a pushed screen (the settings, the about screen):
// 44 points across the top of the view, its title centred in white and a
// back button on the left, drawn lit while pressed. Main thread only.
#include <string>

#include "framework/pinwheel/platform/screen.canvas.h"

namespace platform {

constexpr double kNavigationBarHeight = 44;

// Where the back button lies, in view points.
ScreenRect NavigationBackButton();

void DrawNavigationBar(ScreenCanvas& canvas, const std::string& title, bool back_pressed);

}  // namespace platform
