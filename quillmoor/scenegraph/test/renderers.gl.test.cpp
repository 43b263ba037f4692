// The scene renderers on the offscreen device: which class each profile
// gets, the state the object renderer leaves behind, opacity, the screen-
// space colour, dynamic points, and the material and light reaching pixels.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include "framework/framework/test/gl.device.fixture.h"
#include "quillmoor/scenegraph/renderers/scene.renderers.h"
#include "quillmoor/scenegraph/test/gl.mesh.h"

namespace {

using gltest::DrainGlErrors;
using gltest::ExpectNear;
using scenetest::Square;

class SceneRenderers : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
    // With a clear alpha of 0, a pixel nothing was drawn on reads {0, 0, 0, 0} and differs from
    // one drawn in opaque black.
    gl->m_viewport->SetClearColor(Vector4<float>(0, 0, 0, 0));
    gl->m_viewport->Clear(true, true, false);
    gl->m_fragment_test->SetDepthTest(false);
    // Draining here leaves the error queue empty, so the checks at the end of a test report only
    // errors raised by that test.
    ASSERT_EQ(DrainGlErrors(), "");
  }

  // One lit instance through the fixed-function object renderer, covering
  // the viewport, the light head-on.
  void DrawLit(TriangleMesh& mesh, float light_factor) {
    // The mesh and light are set before PassBegin, and the draw lies between InstanceBegin and
    // InstanceEnd, while the renderer's state is in force. The renderer keeps only a pointer, so
    // the mesh must outlive the pass. A w of 0 makes the light a direction rather than a position.
    RendererObject3DFixedFunction r;
    r.m_mesh = &mesh;
    r.m_light_vector = Vector4<float>(0, 0, 1, 0);
    r.m_light_factor = light_factor;
    r.PassBegin();
    r.InstanceBegin();
    mesh.Render();
    r.InstanceEnd();
    r.PassEnd();
  }
};

TEST_F(SceneRenderers, EachProfileGetsItsVariant) {
  struct Case {
    uint32_t profile;
    bool fixed, shader;
  } cases[] = {{0, true, false}, {1, true, false}, {2, false, true}, {3, false, true}, {4, false, false}};
  for (const Case& c : cases) {
    // Create takes no argument and chooses by the device's current profile, so this must be set
    // before the three calls.
    gl->m_profile = c.profile;
    IRendererMesh* mesh = IRendererMesh::Create();
    IRendererObject3D* object = IRendererObject3D::Create();
    IRendererObject3DOrtho* ortho = IRendererObject3DOrtho::Create();
    // For profile 4 neither variant may come back. These checks hold for a null result as well as
    // for another class, since dynamic_cast of null is null and deleting null does nothing.
    EXPECT_EQ(dynamic_cast<RendererMeshFixedFunction*>(mesh) != nullptr, c.fixed) << c.profile;
    EXPECT_EQ(dynamic_cast<RendererObject3DFixedFunction*>(object) != nullptr, c.fixed) << c.profile;
    EXPECT_EQ(dynamic_cast<RendererObject3DOrthoFixedFunction*>(ortho) != nullptr, c.fixed) << c.profile;
    EXPECT_EQ(dynamic_cast<RendererMeshShaderNice*>(mesh) != nullptr, c.shader) << c.profile;
    EXPECT_EQ(dynamic_cast<RendererObject3DShaderNice*>(object) != nullptr, c.shader) << c.profile;
    EXPECT_EQ(dynamic_cast<RendererObject3DOrthoShaderFast*>(ortho) != nullptr, c.shader) << c.profile;
    delete mesh;
    delete object;
    delete ortho;
  }
}

TEST_F(SceneRenderers, TheObjectRendererUndoesItsStateAtPassEnd) {
  TriangleMesh mesh = Square();
  RendererObject3DFixedFunction r;
  r.m_mesh = &mesh;
  // A shift away from identity makes the texture matrix check below meaningful: with an identity
  // matrix it would pass even if nothing were reset.
  r.m_texcoord_matrix = Matrix44<float>::create_translate(Vector3<float>(0.5f, 0, 0));
  r.PassBegin();
  r.InstanceBegin();
  // Proves that the pass really switches these on; otherwise finding them off afterwards would say
  // nothing.
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
  mesh.Render();
  r.InstanceEnd();
  r.PassEnd();
  for (GLenum cap : {GL_LIGHTING, GL_LIGHT0, GL_NORMALIZE, GL_NORMAL_ARRAY}) EXPECT_FALSE(glIsEnabled(cap)) << cap;
  for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
    // The matrix query answers for the active unit only, so each unit is selected in turn.
    glActiveTexture(unit);
    GLfloat m[16];
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    // Indices 0, 5, 10 and 15 are the diagonal, so this expects the identity matrix.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << "unit " << unit - GL_TEXTURE0;
  }
  // The loop ends on unit 1; going back to unit 0 keeps later texture calls on the usual unit.
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(DrainGlErrors(), "");
}

TEST_F(SceneRenderers, OpacityBecomesTheDrawnAlpha) {
  TriangleMesh mesh = Square();
  mesh.m_opacity = 0.5f;
  DrawLit(mesh, 1.0f);
  // 0.5 * 255 is 127.5, and the tolerance of 2 allows for rounding either way.
  EXPECT_NEAR(PixelAt(32, 32)[3], 128, 2);
  EXPECT_EQ(DrainGlErrors(), "");
}

// The fixed-function path carries the material and the scene light.
TEST_F(SceneRenderers, TheMaterialAndTheLightReachThePixels) {
  // The ambient part gives 0.2 * 255 = 51 in each channel. Head-on, red adds 1.0 to reach 1.2,
  // which clamps to 255. A light factor of 0 removes the diffuse part and leaves 51 everywhere.
  struct Case {
    Vector4<float> diffuse;
    float light_factor;
    std::vector<int> rgb;
  } cases[] = {
      {{1, 0, 0, 1}, 1.0f, {255, 51, 51}},  // ambient 0.2 + diffuse, head-on
      {{0, 0, 1, 1}, 1.0f, {51, 51, 255}},
      {{1, 0, 0, 1}, 0.0f, {51, 51, 51}},  // the night side: ambient only
  };
  for (const Case& c : cases) {
    TriangleMesh mesh = Square();
    mesh.m_diffuse = c.diffuse;
    mesh.m_ambient = Vector4<float>(0.2f, 0.2f, 0.2f, 1);
    mesh.m_shininess = 400.0f;  // as real material files carry; GL takes at most 128
    DrawLit(mesh, c.light_factor);
    std::vector<int> p = PixelAt(32, 32);
    ExpectNear({p[0], p[1], p[2]}, c.rgb, "lit");
    // GL reports a shininess above 128 as an invalid value, so passing 400 through unlimited would
    // show up here even if the colour matched.
    EXPECT_EQ(DrainGlErrors(), "");
  }
}

TEST_F(SceneRenderers, ScreenSpaceColourIsEmissionAmbientDiffuseWithOpacity) {
  TriangleMesh mesh = Square();
  mesh.m_emission = Vector4<float>(0, 0, 0, 1);
  mesh.m_ambient = Vector4<float>(0.2f, 0.2f, 0.2f, 1);
  mesh.m_diffuse = Vector4<float>(0.5f, 0.5f, 0.5f, 1);
  mesh.m_opacity = 0.8f;
  RendererObject3DOrthoFixedFunction r;
  r.m_mesh = &mesh;
  r.PassBegin();
  r.InstanceBegin();
  mesh.RenderTranslucent(ISceneGraph::kCullNone);
  r.InstanceEnd();
  r.PassEnd();
  // The sum 0 + 0.2 + 0.5 = 0.7 gives 178.5, so 179, and the opacity of 0.8 gives an alpha of 204.
  // The colour is not scaled by the opacity, which would give about 143.
  ExpectNear(PixelAt(10, 50), {179, 179, 179, 204}, "screen space");
  EXPECT_EQ(DrainGlErrors(), "");
}

TEST_F(SceneRenderers, DynamicPointsLandOnTheirPixelsInTheirColour) {
  DynamicMesh mesh;
  mesh.m_color = Vector4<float>(1, 0.5f, 0, 1);
  const int pixels[3][2] = {{5, 7}, {40, 20}, {63, 63}};
  for (const auto& p : pixels) {
    // The half pixel aims at the pixel's centre, where rounding cannot push the point onto a
    // neighbour. On a view 64 pixels wide, pixel 5 becomes 2 * 5.5 / 64 - 1 = -0.828125.
    const double x = 2.0 * (p[0] + 0.5) / gltest::kWidth - 1, y = 2.0 * (p[1] + 0.5) / gltest::kHeight - 1;
    // If w were dropped on the way, pixel 40's x of 0.265625 would be drawn as 0.53125 and land
    // near pixel 49.
    mesh.m_vertices.push_back(Vector4<double>(x * 2, y * 2, 0, 2));  // w kept: the same point
  }
  RendererMeshFixedFunction r;
  r.m_mesh = &mesh;
  r.PassBegin();
  r.InstanceBegin();
  mesh.Render();
  r.InstanceEnd();
  r.PassEnd();
  for (const auto& p : pixels) ExpectNear(PixelAt(p[0], p[1]), {255, 128, 0, 255}, "point");
  // The neighbour of pixel (5, 7) must stay at the clear colour, which shows that a point of the
  // default size covers a single pixel.
  ExpectNear(PixelAt(6, 7), {0, 0, 0, 0}, "beside a point");
  EXPECT_EQ(DrainGlErrors(), "");
}

}  // namespace
