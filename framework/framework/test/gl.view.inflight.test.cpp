// An offscreen view's swap returns with its frame drawn. With the software
// rasteriser on threads of its own, frames queued behind the swap each hold
// all they binned until they are drawn; a swap that only flushed let a fast
// loop pile several up (about 25 MB more at the application's start). The
// process's resident anonymous memory right after each swap shows what is
// still queued. The rasteriser's threads make this a threaded test.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "framework/framework/window/gl.view.egl.h"
#include "framework/generic/sanitizer.h"

#if defined(QM_ADDRESS_SANITIZER) || defined(QM_THREAD_SANITIZER)
// The sanitizer runtime's (its header is not installed with this compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// RssAnon of /proc/self/status, in bytes; under a sanitizer, whose heap
// keeps freed blocks resident a while, the bytes its heap has handed out.
double AnonymousResident() {
#if defined(QM_ADDRESS_SANITIZER) || defined(QM_THREAD_SANITIZER)
  return double(__sanitizer_get_current_allocated_bytes());
#endif
  FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  double kb = -1;
  while (f && std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "RssAnon: %lf", &kb) == 1) break;
  if (f) std::fclose(f);
  return kb * 1024;
}

// Two small triangles a cell of a grid over the view, drawn `layers` times:
// many triangles for the rasteriser to bin.
void DrawGrid(const std::vector<GLfloat>& grid, int layers) {
  glClear(GL_COLOR_BUFFER_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, grid.data());
  for (int k = 0; k < layers; ++k) {
    glColor4f(k & 1 ? 1.0f : 0.2f, 0.5f, k & 2 ? 1.0f : 0.1f, 1.0f);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(grid.size() / 2));
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

TEST(GLViewInFlight, AnOffscreenSwapLeavesNoFrameQueuedBehindIt) {
  // Read when the view's rasteriser starts (the tests run it on the calling
  // thread otherwise); this test's process only.
  ASSERT_EQ(setenv("LP_NUM_THREADS", "2", 1), 0);
  ASSERT_EQ(qmGLViewCreate(256, 256), 1) << qmGLViewError();
  const int side = 96, layers = 6;
  std::vector<GLfloat> grid;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const GLfloat x0 = -1 + 2.0f * x / side, x1 = -1 + 2.0f * (x + 1) / side;
      const GLfloat y0 = -1 + 2.0f * y / side, y1 = -1 + 2.0f * (y + 1) / side;
      grid.insert(grid.end(), {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1});
    }
  }
  DrawGrid(grid, layers);
  glFinish();
  const double idle = AnonymousResident();
  ASSERT_GT(idle, 0) << "no RssAnon in /proc/self/status";
  // Measured in a release build: 64 KB more after every swap; with the swap
  // only flushing, 18 MB more from the first swap on.
  double most = 0;
  for (int i = 0; i < 8; ++i) {
    DrawGrid(grid, layers);
    iphoneSwapBuffers();
    most = std::max(most, AnonymousResident() - idle);
  }
  EXPECT_LT(most, 4e6) << "right after a swap " << most / 1e6 << " MB more was resident than with nothing queued";
  // The view stays up to the end: torn down with its rasteriser's threads,
  // the driver leaves two small blocks those threads made unreachable.
}

}  // namespace
