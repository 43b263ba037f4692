#pragma once
// The phone's drawable in view points: the globe view's size on every surface.
namespace platform {
constexpr double kViewWidth = 320;
constexpr double kViewHeight = 460;
// The globe's toolbar lies over the view's bottom 40 points.
constexpr double kToolbarTop = 420;
}  // namespace platform
