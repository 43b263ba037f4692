// The offscreen view keeps a presented frame until the next one is drawn:
// the globe's frame capture reads frames only when asked for and counts on
// it. A window keeps nothing after its swap. What opening the display
// loaded stays loaded once the view is destroyed.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <set>
#include <string>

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

// The paths of the shared libraries mapped into this process.
std::set<std::string> MappedLibraries() {
  std::set<std::string> paths;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.find('/');
    if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) paths.insert(line.substr(slash));
  }
  return paths;
}

// Mesa loads its driver as the display opens and would unload it as the
// display ends; what the driver keeps for the process's life (its CPU
// detection's tables, on some processors) would then be reachable from
// nowhere, and the leak checker at exit would report it as ours.
TEST(GLViewFrames, WhatOpeningTheDisplayLoadedStaysMappedOnceTheViewIsDestroyed) {
  const std::set<std::string> before = MappedLibraries();
  ASSERT_FALSE(before.empty()) << "no mappings read";
  ASSERT_EQ(qmGLViewCreate(8, 4), 1) << qmGLViewError();
  std::set<std::string> opened;
  for (const std::string& path : MappedLibraries())
    if (!before.count(path)) opened.insert(path);
  ASSERT_FALSE(opened.empty()) << "opening the display loaded no library";
  qmGLViewDestroy();
  const std::set<std::string> after = MappedLibraries();
  for (const std::string& path : opened) EXPECT_TRUE(after.count(path)) << path << " was unloaded with the display";
}

}  // namespace
