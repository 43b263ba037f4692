// The cloud renderer the planet makes but draws no layer with: its variant
// by device profile, and a pass that leaves the GL state as it found it.
#include "quillmoor/client/planet/cloud.renderer.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "framework/framework/test/gl.device.fixture.h"

namespace {

// Runs the cloud renderer against an offscreen GL device that SetUp binds before each test. One
// test overwrites the device's profile number and checks which class the factory returns; the
// other drives the begin and end calls in nested order and reads the GL state back during and
// after the pass.
class Clouds : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
  }
};

TEST_F(Clouds, TheVariantFollowsTheDeviceProfile) {
  const uint32_t device_profile = gl->m_profile;
  const struct {
    uint32_t profile;
    const char* expected;
  } cases[] = {{0, "fixed"}, {1, "fixed"}, {2, "fast"}, {3, "nice"}, {4, "none"}};
  for (const auto& c : cases) {
    gl->m_profile = c.profile;
    std::unique_ptr<IRendererCloud> made(IRendererCloud::Create());
    // A null result becomes "none", which profile 4 expects; an object of an unlisted class
    // becomes "?", so the failure message tells the two apart.
    const char* kind = !made                                                     ? "none"
                       : dynamic_cast<RendererCloudShaderNice*>(made.get())      ? "nice"
                       : dynamic_cast<RendererCloudShaderFast*>(made.get())      ? "fast"
                       : dynamic_cast<RendererCloudFixedFunction*>(made.get()) ? "fixed"
                                                                                 : "?";
    EXPECT_STREQ(kind, c.expected) << "profile " << c.profile;
  }
  // The checks in the loop are EXPECTs, which don't return on failure, so this restore still runs
  // before the fixture's teardown.
  gl->m_profile = device_profile;
}

TEST_F(Clouds, APassLeavesBlendingAlphaTestDepthWritesAndFacesAsTheyWere) {
  std::unique_ptr<IRendererCloud> clouds(IRendererCloud::Create());
  // Both rounds use one renderer, so the second starts from the state the first left.
  for (uint32_t flags : {0u, uint32_t(IRendererCloud::kNoDepthTest | IRendererCloud::kFog)}) {
    clouds->m_flags = flags;
    clouds->m_fog_density = 0.5f;
    clouds->m_fog_start = 0.1f;
    clouds->m_fog_range = 1.0f;
    clouds->PassBegin();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    // Nonzero flags can stand for fog only because the one nonzero value here includes kFog.
    EXPECT_EQ(bool(glIsEnabled(GL_FOG)), flags != 0u);
    clouds->InstanceBegin();
    clouds->InstanceEnd();
    clouds->PassEnd();
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << flags;
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST)) << flags;
    EXPECT_FALSE(glIsEnabled(GL_FOG)) << flags;
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << flags;
    // Starts false, so a query that writes nothing fails the check.
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_TRUE(depth_writes) << flags;
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW) << flags;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
