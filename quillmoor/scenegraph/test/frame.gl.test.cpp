// The frame's passes on the offscreen device: an opaque mesh, a translucent
// one blended over it, a near-class one in front of both, a screen-space one
// at its pixel, a node behind the earth not drawn, and the state left after.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include "framework/framework/test/gl.device.fixture.h"
#include "quillmoor/scenegraph/scenegraph.h"
#include "quillmoor/scenegraph/test/gl.mesh.h"

namespace {

using gltest::ExpectNear;
// Draws one complete frame on a real GL device and checks it by reading pixels. SetUp binds the
// device and updates the camera first, because Facing places its squares from the finished view
// camera. Frame then clears and runs the passes in order, from PreRender, which sorts nodes into
// classes and queues, to PostRender. The squares overlap or sit a few pixels apart, so the color
// at a chosen pixel tells which pass drew there and what lay in front.
const double kMetre = 1.0 / 6372795.0;

class SceneFrameGl : public gltest::GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    BindDevice();
    gl->m_viewport->SetWindow(AABR<int>(0, 0, gltest::kWidth, gltest::kHeight));
    graph.SetCameraPose(Vector3<double>(0, 0, 1 + 1000 * kMetre), Vector3<double>(0, 0, 0));
    graph.UpdateCamera(0.0);
  }

  // A square facing the camera, `ahead` metres in front of it and `right`
  // pixels right of the centre, `half` metres from its centre to its sides.
  uint32_t Facing(double ahead, double right_pixels, double half, TriangleMesh mesh) {
    const base::Camera& c = graph.m_view_camera;
    // Metres covered by one pixel at this distance. Half of the 53 degree view is 26.5 degrees, so
    // at 1500 m half the picture height spans 1500 * tan(26.5), about 748 m, which is then divided
    // by half the height in pixels.
    const double per_pixel = std::tan(53.0 * M_PI / 360.0) * ahead / (gltest::kHeight / 2.0);
    const Vector3<double> at = c.m_position.xyz() + c.m_direction.xyz().normalized() * (ahead * kMetre) +
                               c.m_frame.get_col(0).xyz() * (right_pixels * per_pixel * kMetre);
    const uint32_t holder = graph.AddNode(0, false);
    Matrix44<double>& m = graph.GetSceneNode(holder)->m_orientation.m_matrix;
    m = c.m_frame;
    // The camera's frame is copied for its axes, so the square faces the viewer; its position
    // column has to be replaced afterwards, or the square would sit at the camera itself.
    m.set_col(3, Vector4<double>(at, 1));
    mesh.m_local.scale(Vector4<double>(half * kMetre, half * kMetre, half * kMetre, 1));
    return graph.AddTriangleMesh(mesh, holder, true);
  }

  void Frame() {
    gl->m_viewport->SetClearColor(Vector4<float>(0, 0, 0, 0));
    gl->m_viewport->SetClearDepth(1.0f);
    gl->m_viewport->Clear(true, true, true);
    // Left at its defaults, since the graph has a current camera and draws with that one.
    base::Camera planet;
    graph.PreRender(planet, Vector2<double>(0, 0), nullptr, nullptr);
    graph.RenderOpaque();
    graph.RenderTranslucent();
    graph.RenderOrthographic();
    graph.PostRender();
  }

  SceneGraph graph;
};

TEST_F(SceneFrameGl, PassesDrawInTheirOrderAndPlace) {
  TriangleMesh red = scenetest::Square(Vector4<float>(1, 0, 0, 1));
  red.TakeTexture(nullptr);  // no texture: opaque, drawn with the white one
  const uint32_t opaque = Facing(2000, 0, 400, red);
  TriangleMesh green = scenetest::Square(Vector4<float>(0, 1, 0, 1));
  green.m_opacity = 0.5f;
  Facing(1500, 6, 60, green);
  TriangleMesh yellow = scenetest::Square(Vector4<float>(1, 1, 0, 1));
  yellow.TakeTexture(nullptr);
  const uint32_t near = Facing(30, -6, 1, yellow);
  TriangleMesh magenta = scenetest::Square(Vector4<float>(1, 0, 1, 1));
  magenta.TakeTexture(nullptr);
  const uint32_t holder = graph.AddNode(0, false);
  // Mirrors the camera through the earth's centre and a little further out, which puts the whole
  // earth between the two. The mesh hangs below this holder, so culling the holder must drop it as
  // well.
  graph.GetSceneNode(holder)->m_orientation.m_matrix =
      Matrix44<double>::create_translate(-graph.m_view_camera.m_position.xyz() * 1.001);
  magenta.m_local.scale(1000 * kMetre);
  const uint32_t behind = graph.AddTriangleMesh(magenta, holder, true);
  TriangleMesh blue = scenetest::Square(Vector4<float>(0, 0, 1, 1));
  blue.m_local.scale(Vector4<double>(2, 2, 1, 1));
  const uint32_t overlay = graph.AddTriangleMesh(blue, 0, true);
  // A mesh placed relative to the root is drawn in screen space, with its offset in pixels. The
  // half puts the centre of the square on the centre of pixel (10, 10).
  static_cast<SceneNode*>(graph.GetSceneNode(overlay))->m_local =
      Matrix44<double>::create_translate(Vector3<double>(10.5, 10.5, 0));
  Frame();
  EXPECT_EQ(graph.GetSceneNode(near)->DepthClass(), 2);
  EXPECT_EQ(graph.GetSceneNode(opaque)->DepthClass(), 1);
  EXPECT_FALSE(graph.GetSceneNode(holder)->m_flags & ISceneNode::kVisible);
  EXPECT_EQ(graph.GetSceneNode(behind)->World()(0, 3), 0.0);  // never visited
  ExpectNear(PixelAt(32, 32), {255, 0, 0, 255}, "opaque");
  const std::vector<int> blended = PixelAt(32 + 6, 32);
  // Half of the green over half of the red gives 127.5 in both channels, so 128. Alpha is left out
  // of the comparison.
  ExpectNear({blended[0], blended[1], blended[2]}, {128, 128, 0}, "translucent over opaque");
  ExpectNear(PixelAt(32 - 6, 32), {255, 255, 0, 255}, "near class in front");
  ExpectNear(PixelAt(10, 10), {0, 0, 255, 255}, "screen space, origin bottom left");
  ExpectNear(PixelAt(2, 60), {0, 0, 0, 0}, "background");
  std::vector<unsigned char> pixels(gltest::kWidth * gltest::kHeight * 4);
  glReadPixels(0, 0, gltest::kWidth, gltest::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  int magenta_pixels = 0;
  for (size_t i = 0; i < pixels.size(); i += 4)
    magenta_pixels += pixels[i] > 200 && pixels[i + 1] < 50 && pixels[i + 2] > 200;
  EXPECT_EQ(magenta_pixels, 0);
  // What the frame leaves behind.
  GLfloat range[2];
  // A near-class node needs its own share of the depth buffer. If a changed range were left set,
  // whatever is drawn after the scene would get wrong depths.
  glGetFloatv(GL_DEPTH_RANGE, range);
  EXPECT_EQ(range[0], 0.0f);
  EXPECT_EQ(range[1], 1.0f);
  glActiveTexture(GL_TEXTURE1);
  // Starts at -1 so that a query which writes nothing can't pass for an unbound texture, which is
  // 0.
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(gltest::DrainGlErrors(), "");
}

}  // namespace
