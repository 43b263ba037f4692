// Picking: during an armed frame each drawn instance writes its selection
// value into the stencil buffer. ES 1.1 cannot read stencil values, so the
// value under a pick point is read through colour: each stencil bit flips
// its bit of the pixel's red through an "equal" stencil test and an XOR
// logic op, red is read, and the same flips put the pixel back exactly. The
// pixel read once more gives the red it began with; the two reds' XOR is the
// value.
//
// Each read-back makes the rasteriser's threads finish everything drawn
// before it, and those waits, not the drawing, are what a pick costs.
// Flipping in place needs no copy of the colour before the value is written,
// so a pick frame waits twice (the flipped pixel, then the restored one)
// where clearing the pixel and drawing its saved colour back waited three
// times (the saved colour, the value, the restored pixel). Through colour
// fewer is not possible: one read cannot give both the value and the colour
// to put back.
// A copy into a texture costs a wait of its own, and an off-screen target
// would have to draw the scene a second time, without the depth of the
// planet that hid parts of it in the frame.
#include <GLES/gl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/opengl.objects.h"
#include "interfaces/framework/renderer.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {
const int kNeededStencilBits = 8;
enum : unsigned { kEqual = 2 };                // stencil condition
enum : unsigned { kKeep = 1 };                 // stencil operation
enum : unsigned { kCopy = 3, kXor = 6 };       // logic operations

int GlStencilBits() {
  GLint bits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  return bits;
}

// The whole viewport in one colour; the scissor keeps it to one pixel.
void Quad(IOpenGL* gl, const Vector4<float>& colour) {
  static const float corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  IRendererSolid* solid = gl->m_renderer_solid;
  solid->SetTransform(Matrix44<float>());
  solid->PassBegin();
  solid->BindVertexPosition(corners, 2, IOpenGL::kFloat, false, 0);
  solid->BindVertexColor(colour);
  solid->InstanceBegin();
  gl->Render(IOpenGL::kTriangleStrip, 4, 0);
  solid->InstanceEnd();
  solid->PassEnd();
}

// Fragment state for drawing single pixels over the finished frame.
void BeginPixelWork(IOpenGL* gl) {
  IFragmentTest* tests = gl->m_fragment_test;
  IRasterizer* raster = gl->m_rasterizer;
  tests->ScissorTestEnable();
  tests->SetDepthTest(false);
  tests->AlphaTestDisable();
  tests->StencilTestDisable();
  raster->SetDepthMask(false);
  raster->DisableFaceCull();
  raster->SetColorMask(1, 1, 1, 1);
  tests->StencilTestOperation(kKeep, kKeep, kKeep);
}

void EndPixelWork(IOpenGL* gl) {
  gl->m_fragment_test->StencilTestDisable();
  gl->m_blend->SetEnabled(false);
  gl->m_fragment_test->ScissorTestDisable();
  gl->m_fragment_test->SetDepthTest(true);
  gl->m_rasterizer->SetDepthMask(true);
}

// Flips bit b of each point's red where bit b of its stencil value is set;
// done twice, it leaves every pixel as it was. Each point must come once.
void FlipStencilBits(IOpenGL* gl, const std::vector<Vector2<int>>& points) {
  IFragmentTest* tests = gl->m_fragment_test;
  // Nothing caches the logic op's switch, so GL's own call keeps the device's
  // cached state true; blending is off and is not used while it is on.
  gl->m_blend->SetEnabled(false);
  gl->m_blend->SetLogicOp(kXor);
  glEnable(GL_COLOR_LOGIC_OP);
  tests->StencilTestEnable();
  for (Vector2<int> at : points) {
    tests->ScissorTestWindow(AABR<int>(at.x, at.y, at.x + 1, at.y + 1));
    for (int b = 0; b < 8; ++b) {
      tests->StencilTestPassOn(kEqual, 1u << b, 1u << b);
      Quad(gl, Vector4<float>(static_cast<float>(1 << b) / 255.0f, 0, 0, 0));
    }
  }
  glDisable(GL_COLOR_LOGIC_OP);
  gl->m_blend->SetLogicOp(kCopy);
  tests->StencilTestDisable();
}
}  // namespace

void SceneGraph::Pick(Vector2<int> point, PickCallback callback, uint64_t handle) {
  IOpenGL* gl = global::gl;
  const int bits = m_stencil_bits ? m_stencil_bits() : GlStencilBits();
  bool inside = false;
  if (gl && gl->m_viewport) {
    const AABR<int> r = gl->m_viewport->GetWindowRect();
    inside = point.x >= r.min.x && point.y >= r.min.y && point.x < r.max.x && point.y < r.max.y;
  }
  if (bits < kNeededStencilBits || !inside) {
    // No stencil value can name a node here.
    if (bits < kNeededStencilBits)
      debug::LogWarning("scenegraph", "Picking needs %d stencil bits, the drawable has %d\n", kNeededStencilBits,
                        bits);
    m_last_picked = -1;
    if (callback) callback(handle, -1);
    return;
  }
  m_picks.push_back(PendingPick{point, callback, handle});
  m_pick_point = point;
  m_last_picked = -1;
  Changed();
}

AABR<int> SceneGraph::PickBounds(size_t count) const {
  AABR<int> box(m_picks.front().point.x, m_picks.front().point.y, m_picks.front().point.x + 1,
                m_picks.front().point.y + 1);
  for (size_t i = 0; i < count; ++i) {
    const PendingPick& p = m_picks[i];
    box.min.x = std::min(box.min.x, p.point.x);
    box.min.y = std::min(box.min.y, p.point.y);
    box.max.x = std::max(box.max.x, p.point.x + 1);
    box.max.y = std::max(box.max.y, p.point.y + 1);
  }
  return box;
}

void SceneGraph::ReadPicks() {
  if (!(m_flags & kPickArmed)) return;
  m_flags &= ~kPickArmed;
  IOpenGL* gl = global::gl;
  // Picks made while the frame was drawn wait for the next one, which
  // clears the stencil under them first.
  const size_t armed = std::min(m_armed_picks, m_picks.size());
  const AABR<int> box = armed ? PickBounds(armed) : AABR<int>(0, 0, 0, 0);
  std::vector<PendingPick> picks(m_picks.begin(), m_picks.begin() + armed);
  m_picks.erase(m_picks.begin(), m_picks.begin() + armed);
  m_armed_picks = 0;
  std::vector<int32_t> answers(picks.size(), -1);
  const bool can_read = gl && gl->m_viewport && gl->m_fragment_test && gl->m_blend && gl->m_rasterizer &&
                        gl->m_renderer_solid;
  if (can_read && !picks.empty()) {
    const int width = box.max.x - box.min.x, height = box.max.y - box.min.y;
    std::vector<unsigned char> flipped(size_t(width) * height * 4), original(flipped.size());
    const auto red = [&](const std::vector<unsigned char>& pixels, Vector2<int> p) {
      return pixels[(size_t(p.y - box.min.y) * width + (p.x - box.min.x)) * 4];
    };
    // Two picks at one pixel would flip its bits twice: each pixel once.
    std::vector<Vector2<int>> points;
    for (const PendingPick& p : picks) points.push_back(p.point);
    std::sort(points.begin(), points.end(),
              [](Vector2<int> a, Vector2<int> b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    BeginPixelWork(gl);
    FlipStencilBits(gl, points);
    gl->m_viewport->ReadPixels(box.min.x, box.min.y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    FlipStencilBits(gl, points);
    EndPixelWork(gl);
    gl->m_viewport->ReadPixels(box.min.x, box.min.y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, original.data());
    for (size_t i = 0; i < picks.size(); ++i) {
      const uint8_t value = red(flipped, picks[i].point) ^ red(original, picks[i].point);
      auto found = m_selection.find(value);
      if (found != m_selection.end()) answers[i] = static_cast<int32_t>(found->second);
    }
  }
  if (!picks.empty()) m_last_picked = answers.back();
  // The frame's state is whole again: callbacks may change the scene.
  for (size_t i = 0; i < picks.size(); ++i)
    if (picks[i].callback) picks[i].callback(picks[i].handle, answers[i]);
}
