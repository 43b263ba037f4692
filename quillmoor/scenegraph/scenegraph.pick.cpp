// Picking: during an armed frame each drawn instance writes its selection
// value into the stencil buffer. ES 1.1 cannot read stencil values, so the
// value under a pick point is read through colour: one pixel is cleared,
// each stencil bit adds its weight to red through an "equal" stencil test,
// red is read, and the pixel's colour is put back.
#include <GLES/gl.h>

#include <utility>

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/opengl.objects.h"
#include "interfaces/framework/renderer.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {
const int kNeededStencilBits = 8;
enum : unsigned { kEqual = 2 };
enum : unsigned { kKeep = 1 };
enum : unsigned { kOne = 1 };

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

// The 8-bit stencil value at (x, y), leaving the pixel's colour as it was.
int ReadStencil(IOpenGL* gl, int x, int y) {
  IFragmentTest* tests = gl->m_fragment_test;
  IBlend* blend = gl->m_blend;
  IRasterizer* raster = gl->m_rasterizer;
  unsigned char saved[4] = {};
  gl->m_viewport->ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, saved);
  tests->ScissorTestWindow(AABR<int>(x, y, x + 1, y + 1));
  tests->ScissorTestEnable();
  tests->SetDepthTest(false);
  tests->AlphaTestDisable();
  tests->StencilTestDisable();
  raster->SetDepthMask(false);
  raster->DisableFaceCull();
  raster->SetColorMask(1, 1, 1, 1);
  blend->SetEnabled(false);
  Quad(gl, Vector4<float>(0, 0, 0, 0));
  blend->SetFunction(kOne, kOne);
  blend->SetEnabled(true);
  tests->StencilTestEnable();
  tests->StencilTestOperation(kKeep, kKeep, kKeep);
  for (int b = 0; b < 8; ++b) {
    tests->StencilTestPassOn(kEqual, 1u << b, 1u << b);
    Quad(gl, Vector4<float>(static_cast<float>(1 << b) / 255.0f, 0, 0, 0));
  }
  unsigned char value[4] = {};
  gl->m_viewport->ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, value);
  tests->StencilTestDisable();
  blend->SetEnabled(false);
  Quad(gl, Vector4<float>(saved[0] / 255.0f, saved[1] / 255.0f, saved[2] / 255.0f, saved[3] / 255.0f));
  tests->ScissorTestDisable();
  tests->SetDepthTest(true);
  raster->SetDepthMask(true);
  return value[0];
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

void SceneGraph::ReadPicks() {
  if (!(m_flags & kPickArmed)) return;
  m_flags &= ~kPickArmed;
  IOpenGL* gl = global::gl;
  std::vector<PendingPick> picks;
  picks.swap(m_picks);
  std::vector<int32_t> answers(picks.size(), -1);
  const bool can_read = gl && gl->m_viewport && gl->m_fragment_test && gl->m_blend && gl->m_rasterizer &&
                        gl->m_renderer_solid;
  for (size_t i = 0; i < picks.size() && can_read; ++i) {
    const int value = ReadStencil(gl, picks[i].point.x, picks[i].point.y);
    auto found = m_selection.find(static_cast<uint8_t>(value));
    if (found != m_selection.end()) answers[i] = static_cast<int32_t>(found->second);
  }
  if (!picks.empty()) m_last_picked = answers.back();
  // The frame's state is whole again: callbacks may change the scene.
  for (size_t i = 0; i < picks.size(); ++i)
    if (picks[i].callback) picks[i].callback(picks[i].handle, answers[i]);
}
