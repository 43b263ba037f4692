#pragma once
// The phone's drawable in view points: the globe view's size on every surface.
namespace platform {
constexpr double kViewWidth = 320;
constexpr double kViewHeight = 460;
}  // namespace platform
