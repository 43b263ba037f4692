/*
 * Settles the globe and turns its bottom-up pixels into a frame; a failed step fails the test but
 * still returns, so callers may get an unsettled or empty frame.
 */
#include "framework/pinwheel/test/globe.frames.h"

#include <gtest/gtest.h>

#include "framework/pinwheel/globe.h"

namespace globetest {

rendertest::Frame CapturedFrame() {
  rendertest::Frame frame;
  const unsigned char* rgba = nullptr;
  if (!qmGlobeFrame(&rgba, &frame.width, &frame.height)) {
    ADD_FAILURE() << "no frame was captured";
    return frame;
  }
  return rendertest::FrameFromBottomUp(rgba, frame.width, frame.height);
}

rendertest::Frame SettledFrame() {
  EXPECT_GT(qmGlobeSettle(20000, 120.0), 0) << "the globe did not settle";
  return CapturedFrame();
}

}  // namespace globetest
