#pragma once
// A device object bound over the offscreen view, one per test process
// (CTest runs every case in its own process, and the device's caches are
// process-wide). No context means the test fails; it never skips.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/framework/opengl/opengl.h"

namespace gltest {

constexpr int kWidth = 64;
constexpr int kHeight = 64;

class GlDevice : public ::testing::Test {
 protected:
  void SetUp() override;
  // Binds the device (most cases want it bound; some look before).
  void BindDevice();

  // The RGBA pixel at (x, y), bottom row 0, as GL reads it.
  static std::vector<int> PixelAt(int x, int y);

  opengl::OpenGL* gl = nullptr;
};

// A device bound over a view made by the caller (qmGLViewCreate), into
// global::gl, for benchmarks; it lives to the end of the process.
IOpenGL* BindDeviceToView();

// Registers the font component, so fonts are found by resource name.
void StartFonts();

// Each channel of a read pixel within +-2 of the expected value.
inline void ExpectNear(const std::vector<int>& actual, const std::vector<int>& expected, const char* what) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 2) << what << " channel " << i;
}

// Every error GL has recorded since the last call, in hex ("" for none);
// reading them clears them, so each step of a test sees only its own.
std::string DrainGlErrors();

// The GL calls routed through opengl::gl_calls, counted per entry point and
// argument while a counter lives (it forwards to GL all the same).
class GlCallCounter {
 public:
  GlCallCounter();
  ~GlCallCounter();
  int enables(GLenum cap) const;
  int disables(GLenum cap) const;
  int depth_masks() const { return m_depth_masks; }
  int bind_buffers(GLenum target) const;
  int matrix_modes() const { return m_matrix_modes; }

 private:
  friend struct Counting;
  std::vector<GLenum> m_enables, m_disables, m_bind_targets;
  int m_depth_masks = 0;
  int m_matrix_modes = 0;
};

}  // namespace gltest
