// The state objects against GL's own state: the three caches, the
// enumeration tables and the viewport.
#include <gtest/gtest.h>

#include "framework/core/global.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "interfaces/resource.h"

using gltest::GlDevice;

namespace {

// For states of a single value only; those of several values are read into arrays. A name GL
// refuses leaves the 0.
GLint Integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

TEST_F(GlDevice, CachedStatesIssueExactlyOneCallPerChange) {
  BindDevice();
  // Made after BindDevice, so the calls issued while binding are not counted.
  gltest::GlCallCounter calls;
  gl->m_fragment_test->SetDepthTest(true);  // the cache says on already
  EXPECT_EQ(calls.enables(GL_DEPTH_TEST), 0);
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);  // and GL agrees since Bind

  gl->m_blend->SetEnabled(true);
  // The repeat is answered by the cache, so the count below is 1 and not 2.
  gl->m_blend->SetEnabled(true);
  EXPECT_EQ(calls.enables(GL_BLEND), 1);
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
  gl->m_blend->SetEnabled(false);
  gl->m_blend->SetEnabled(false);
  EXPECT_EQ(calls.disables(GL_BLEND), 1);

  gl->m_rasterizer->SetDepthMask(true);
  EXPECT_EQ(calls.depth_masks(), 0);
  gl->m_rasterizer->SetDepthMask(false);
  gl->m_rasterizer->SetDepthMask(false);
  EXPECT_EQ(calls.depth_masks(), 1);
  GLboolean mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_FALSE);

  gl->m_fragment_test->SetDepthTest(false);
  gl->m_fragment_test->SetDepthTest(false);
  EXPECT_EQ(calls.disables(GL_DEPTH_TEST), 1);
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
}

TEST_F(GlDevice, TablesReachGlAndUnknownValuesAreRefusedByGl) {
  BindDevice();
  // Codes 6 and 7 are the usual pair for transparency, source alpha over one minus source alpha.
  gl->m_blend->SetFunction(6, 7);
  EXPECT_EQ(Integer(GL_BLEND_SRC), GL_SRC_ALPHA);
  EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  gl->m_blend->SetFunction(99, 1);  // past the table
  // GL ignores a refused call and keeps the pair set before. Reading the error also clears it, so
  // the next check sees only its own.
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
  gl->m_blend->SetFunction(12, 1);  // no GL factor
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
  EXPECT_EQ(Integer(GL_BLEND_SRC), GL_SRC_ALPHA);  // unchanged

  gl->m_fragment_test->StencilTestPassOn(2, 5, 0xFF);
  EXPECT_EQ(Integer(GL_STENCIL_FUNC), GL_EQUAL);
  EXPECT_EQ(Integer(GL_STENCIL_REF), 5);
  // The arguments are stencil fail, depth fail and depth pass, in that order. Three different
  // codes are used so that a swapped pair would show.
  gl->m_fragment_test->StencilTestOperation(7, 2, 3);
  EXPECT_EQ(Integer(GL_STENCIL_FAIL), GL_INVERT);
  EXPECT_EQ(Integer(GL_STENCIL_PASS_DEPTH_FAIL), GL_REPLACE);
  EXPECT_EQ(Integer(GL_STENCIL_PASS_DEPTH_PASS), GL_INCR);
  // One bad code makes GL refuse the whole call, so the stencil fail operation stays GL_INVERT.
  gl->m_fragment_test->StencilTestOperation(5, 1, 1);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
  EXPECT_EQ(Integer(GL_STENCIL_FAIL), GL_INVERT);
  gl->m_fragment_test->DepthTestPassOn(3);
  EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
  gl->m_fragment_test->AlphaTestPassOn(20, 0.5f);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
  gl->m_blend->SetLogicOp(6);
  EXPECT_EQ(Integer(GL_LOGIC_OP_MODE), GL_XOR);

  // 0x100 has a low byte of 0 and so turns red off, while 0x1FF has 0xFF and leaves blue on.
  gl->m_rasterizer->SetColorMask(0x100, 1, 0x1FF, 1);  // each flag is its low byte
  GLboolean colours[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, colours);
  EXPECT_EQ(colours[0], GL_FALSE);
  EXPECT_EQ(colours[1], GL_TRUE);
  EXPECT_EQ(colours[2], GL_TRUE);
  gl->m_rasterizer->SetFrontFace(false);
  EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CW);
}

TEST_F(GlDevice, ViewportWindowsDepthRangeAndAspect) {
  BindDevice();
  // The rectangle holds two corners, while GL takes an origin and a size: 110 - 10 = 100 and 220 -
  // 20 = 200. The aspect is then 100 / 200 = 0.5.
  gl->m_viewport->SetWindow(AABR<int>(10, 20, 110, 220));
  GLint box[4];
  glGetIntegerv(GL_VIEWPORT, box);
  EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{10, 20, 100, 200}));
  EXPECT_EQ(gl->m_viewport->GetWindowRect(), AABR<int>(10, 20, 110, 220));
  EXPECT_DOUBLE_EQ(gl->m_viewport->GetAspectRatio(), 0.5);

  // The width is cut to an integer after subtracting: 33.5 - 1.9 = 31.6 gives 31, where the cut
  // corners would give 33 - 1 = 32. GetWindowRect reports the cut corners, so its right edge is 33
  // and not 1 + 31.
  gl->m_viewport->SetWindow(AABB<double>(Vector3<double>(1.9, 2, 0.25), Vector3<double>(33.5, 18, 0.75)));
  glGetIntegerv(GL_VIEWPORT, box);
  EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{1, 2, 31, 16}));
  GLfloat range[2];
  glGetFloatv(GL_DEPTH_RANGE, range);
  EXPECT_FLOAT_EQ(range[0], 0.25f);
  EXPECT_FLOAT_EQ(range[1], 0.75f);
  EXPECT_EQ(gl->m_viewport->GetWindowRect(), AABR<int>(1, 2, 33, 18));
}

// The multiplier is read once per process: one case each.
TEST_F(GlDevice, AspectMultiplierTwoDoublesTheRatio) {
  // Has to be set before the first ratio is asked for: 100 / 100 times 2 is 2. The later value of
  // 3 changes nothing, as the first one is kept.
  global::rscmgr->AddGlobal("aspect_ratio_multiplier", "2");
  gl->m_viewport->SetWindow(AABR<int>(0, 0, 100, 100));
  EXPECT_DOUBLE_EQ(gl->m_viewport->GetAspectRatio(), 2.0);
  global::rscmgr->AddGlobal("aspect_ratio_multiplier", "3");
  EXPECT_DOUBLE_EQ(gl->m_viewport->GetAspectRatio(), 2.0);
}

// Taken as it stands, a multiplier of 0 would make every ratio 0; counted as 1 it leaves 300 / 100
// = 3.
TEST_F(GlDevice, AspectMultiplierZeroCountsAsOne) {
  global::rscmgr->AddGlobal("aspect_ratio_multiplier", "0");
  gl->m_viewport->SetWindow(AABR<int>(0, 0, 300, 100));
  EXPECT_DOUBLE_EQ(gl->m_viewport->GetAspectRatio(), 3.0);
}

}  // namespace
