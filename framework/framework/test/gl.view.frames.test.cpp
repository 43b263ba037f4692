// The offscreen view keeps a presented frame until the next one is drawn:
// the globe's frame capture reads frames only when asked for and counts on
// it. A window keeps nothing after its swap.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <array>

#include "framework/framework/window/gl.view.egl.h"

namespace {

int g_captures = 0;
void Count(void*) { ++g_captures; }

std::array<unsigned char, 4> Pixel(int x, int y) {
  std::array<unsigned char, 4> p{};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

void Present(float r, float g, float b) {
  glClearColor(r, g, b, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  iphoneSwapBuffers();
}

TEST(GLViewFrames, TheOffscreenViewHoldsThePresentedFrameUntilTheNext) {
  EXPECT_EQ(qmGLViewKeepsFrames(), 0) << "no view";
  ASSERT_EQ(qmGLViewCreate(8, 4), 1) << qmGLViewError();
  EXPECT_EQ(qmGLViewKeepsFrames(), 1);
  qmGLViewSetCapture(Count, nullptr);
  Present(0, 1, 0);
  EXPECT_EQ(g_captures, 1);
  EXPECT_EQ(Pixel(0, 0), (std::array<unsigned char, 4>{0, 255, 0, 255})) << "after the swap";
  EXPECT_EQ(Pixel(7, 3), (std::array<unsigned char, 4>{0, 255, 0, 255}));
  Present(1, 0, 0);
  EXPECT_EQ(g_captures, 2);
  EXPECT_EQ(Pixel(3, 2), (std::array<unsigned char, 4>{255, 0, 0, 255})) << "the later frame";
  qmGLViewSetCapture(nullptr, nullptr);
  qmGLViewDestroy();
  EXPECT_EQ(qmGLViewKeepsFrames(), 0) << "destroyed";
}

}  // namespace
