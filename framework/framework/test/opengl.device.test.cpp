// The device object drawing for real on the offscreen view: binding, the
// clear colour, texture 0, matrices, vertex counts and screenshots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/system/event.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "interfaces/framework/texture.h"
#include "interfaces/resource.h"

using gltest::GlDevice;

namespace {

using gltest::ExpectNear;

int g_on_bind = 0;
void CountOnBind(handle::Handle, CallbackMap&) { ++g_on_bind; }

TEST_F(GlDevice, BindBringsGlInLineAndPublishesOnce) {
  global::event_mgr->Subscribe("OpenGL.OnBind", Callback(&CountOnBind, handle::Handle()), 0);
  filetest::CaptureLog();
  gl->Bind(nullptr);  // no window: nothing happens
  EXPECT_TRUE(filetest::Logged().empty());
  EXPECT_EQ(gl->m_profile, 0u);
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_FALSE);  // as GL starts

  BindDevice();
  EXPECT_EQ(global::rscmgr->GetExisting("component://framework/opengl"), gl);
  EXPECT_EQ(g_on_bind, 1);
  EXPECT_TRUE(filetest::LoggedContaining("Rendering context created."));
  EXPECT_TRUE(filetest::LoggedContaining("Context handle = deadbeef"));
  EXPECT_EQ(gl->m_profile, 1u);
  // The caches say depth test on, blending off, depth writes on: so does GL.
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_EQ(mask, GL_TRUE);
  EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_TRUE);
  GLint front = 0;
  glGetIntegerv(GL_FRONT_FACE, &front);
  EXPECT_EQ(front, GL_CCW);
  ExpectNear(PixelAt(10, 10), {0, 0, 0, 255}, "the black frames");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlDevice, CapabilitiesOfThisMachine) {
  BindDevice();
  const auto& caps = *static_cast<opengl::DeviceCaps*>(gl->GetDeviceCaps());
  EXPECT_EQ(caps.m_version.rfind("OpenGL ES-CM 1.1 Mesa", 0), 0u) << caps.m_version;
  EXPECT_TRUE(caps.ExtensionSupported("GL_EXT_texture_compression_dxt1"));
  EXPECT_FALSE(caps.m_s3tc);
  EXPECT_FALSE(caps.m_pvrtc);
  EXPECT_TRUE(caps.m_vertex_buffer_object);
  EXPECT_TRUE(caps.m_stencil);
  EXPECT_EQ(caps.m_max_profile, 1u);
  GLint stencil_bits = 0, depth_bits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencil_bits);
  glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
  EXPECT_EQ(stencil_bits, 8);  // the view's exact config
  EXPECT_EQ(depth_bits, 24);
}

// The profile read from "graphics_profile" is capped by the device and by 1;
// the value is read at Bind, so one case each.
TEST_F(GlDevice, GraphicsProfileZeroGivesZero) {
  global::rscmgr->AddGlobal("graphics_profile", "0");
  BindDevice();
  EXPECT_EQ(gl->m_profile, 0u);
}

TEST_F(GlDevice, GraphicsProfileAboveOneIsCappedToOne) {
  global::rscmgr->AddGlobal("graphics_profile", "2.7");
  BindDevice();
  EXPECT_EQ(gl->m_profile, 1u);
}

TEST_F(GlDevice, ClearColourReadsBack) {
  BindDevice();
  gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
  gl->m_viewport->SetClearColor(Vector4<float>(0.2f, 0.4f, 0.6f, 1.0f));
  gl->m_viewport->Clear(true, true, true);
  ExpectNear(PixelAt(0, 0), {51, 102, 153, 255}, "corner");
  ExpectNear(PixelAt(63, 63), {51, 102, 153, 255}, "opposite corner");
}

// A quad over the whole view, white unless a texture says otherwise.
void DrawQuad(IOpenGL* gl, float z) {
  const float corners[] = {-1, -1, z, 1, -1, z, 1, 1, z, -1, 1, z};
  const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
  gl->BindVertexCoord(static_cast<const void*>(corners), 3, IOpenGL::kFloat, 0, 0);
  gl->BindTexCoord(0, static_cast<const void*>(uv), 2, IOpenGL::kFloat, 0, 0);
  gl->BindVertexColor(Vector4<float>(1, 1, 1, 1));
  gl->Render(IOpenGL::kTriangleFan, 4, 0);
}

TEST_F(GlDevice, TextureZeroSamplesOpaqueBlack) {
  BindDevice();
  gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
  gl->m_viewport->SetClearColor(Vector4<float>(1, 1, 1, 1));
  gl->m_viewport->Clear(true, true, false);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  DrawQuad(gl, 0);
  ExpectNear(PixelAt(32, 32), {0, 0, 0, 255}, "sampled texture 0");
  glDisable(GL_TEXTURE_2D);
  gl->m_viewport->Clear(false, true, false);
  DrawQuad(gl, 0);
  ExpectNear(PixelAt(32, 32), {255, 255, 255, 255}, "untextured");
}

// Rows here, columns in GL: a translation in the last column of our matrix
// moves a point right.
TEST_F(GlDevice, LoadMatrixTransposesForGl) {
  BindDevice();
  gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
  gl->m_viewport->Clear(true, true, false);
  gl->LoadIdentity(IOpenGL::kProjection);
  Matrix44<float> move(1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  gl->LoadMatrix(IOpenGL::kModelView, move);
  GLfloat column_major[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, column_major);
  EXPECT_FLOAT_EQ(column_major[12], 0.5f);
  const float origin[] = {0, 0, 0};
  gl->BindVertexCoord(static_cast<const void*>(origin), 3, IOpenGL::kFloat, 0, 0);
  gl->BindVertexColor(Vector4<float>(1, 1, 1, 1));
  gl->m_texture_mgr->GetTextureUnit(0)->Disable2D();  // the vertex colour alone
  gl->Render(IOpenGL::kPoints, 1, 0);
  ExpectNear(PixelAt(48, 32), {255, 255, 255, 255}, "moved point");
  ExpectNear(PixelAt(32, 32), {0, 0, 0, 255}, "where it started");
}

TEST_F(GlDevice, MatrixStackIsSelectedOnlyWhenItChanges) {
  BindDevice();
  gltest::GlCallCounter calls;
  gl->LoadIdentity(IOpenGL::kModelView);  // GL starts on the modelview stack
  gl->LoadIdentity(IOpenGL::kProjection);
  gl->LoadMatrix(IOpenGL::kProjection, Matrix44<float>());
  EXPECT_EQ(calls.matrix_modes(), 1);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_PROJECTION);
}

TEST_F(GlDevice, DrawCallsCountVerticesUntilTheSwap) {
  BindDevice();
  EXPECT_EQ(gl->GetVertexCount(), 0u);
  const float triangle[] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
  const unsigned short indices[] = {0, 1, 2};
  gl->BindVertexCoord(static_cast<const void*>(triangle), 3, IOpenGL::kFloat, 0, 0);
  gl->Render(IOpenGL::kTriangles, 3, 0);
  gl->RenderIndexed(IOpenGL::kTriangles, indices, 3);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  gl->Render(7, 3, 0);  // no GL mode: GL refuses it, nothing is drawn
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
  EXPECT_EQ(gl->GetVertexCount(), 9u);
  gl->SwapBuffers();
  EXPECT_EQ(gl->GetVertexCount(), 0u);
}

// Screenshots are named against the application's folder, whatever the
// working folder, and hold the whole drawable even when the last viewport
// was a small one.
TEST_F(GlDevice, ScreenshotHoldsTheDrawableWhereSaveScreenshotSaid) {
  filetest::TempDir app, elsewhere;
  ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
  core::FileMgr::SetCurrentPath(app.path());
  mkdir((app / "screenshots").c_str(), 0700);
  filetest::WriteFile(app / "screenshots/scr00000.bmp", "x");
  filetest::WriteFile(app / "screenshots/scr00001.bmp", "x");
  BindDevice();

  EXPECT_EQ(gl->SaveScreenshot(), app / "screenshots/scr00002.bmp");
  filetest::WriteFile(app / "screenshots/scr00003.bmp", "x");
  const std::string path = gl->SaveScreenshot();  // later calls do not look
  EXPECT_EQ(path, app / "screenshots/scr00003.bmp");

  gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
  gl->m_viewport->SetClearColor(Vector4<float>(0.2f, 0.4f, 0.6f, 1.0f));
  gl->m_viewport->Clear(true, true, false);
  gl->m_fragment_test->ScissorTestEnable();
  gl->m_fragment_test->ScissorTestWindow(AABR<int>(40, 8, 56, 24));
  gl->m_viewport->SetClearColor(Vector4<float>(1, 0, 0, 1));
  gl->m_viewport->Clear(true, false, false);
  gl->m_fragment_test->ScissorTestDisable();
  gl->m_viewport->SetWindow(AABR<int>(0, 0, 10, 10));  // a small overlay drew last
  std::vector<unsigned char> drawable(gltest::kWidth * gltest::kHeight * 4);
  glReadPixels(0, 0, gltest::kWidth, gltest::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, drawable.data());

  gl->SwapBuffers();
  EXPECT_TRUE(gl->GetScreenshotPath().empty());
  std::string file = filetest::ReadFile(path);
  ASSERT_EQ(file.size(), 54u + gltest::kWidth * 3 * gltest::kHeight);
  int32_t height = 0;
  std::memcpy(&height, file.data() + 22, 4);
  EXPECT_EQ(height, gltest::kHeight);  // bottom-up, as GL reads
  int mismatches = 0;
  for (int y = 0; y < gltest::kHeight; ++y) {
    for (int x = 0; x < gltest::kWidth; ++x) {
      const unsigned char* bgr =
          reinterpret_cast<const unsigned char*>(file.data()) + 54 + (y * gltest::kWidth + x) * 3;
      const unsigned char* rgba = &drawable[(y * gltest::kWidth + x) * 4];
      if (bgr[0] != rgba[2] || bgr[1] != rgba[1] || bgr[2] != rgba[0]) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(drawable[(16 * gltest::kWidth + 48) * 4], 255);  // the red patch is in it
  EXPECT_FALSE(filetest::Exists(elsewhere / "screenshots"));
}

}  // namespace
