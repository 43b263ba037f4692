/*
 * Translates state requests into GL ES 1.1 calls, converting enumerations through the lookup
 * tables on the way. Blending, the depth test and depth writes first compare with the shared
 * StateCache and reach GL through gl_calls only on a change. The other setters that act call GL
 * directly each time, and some requests have an empty body and do nothing.
 */
#include "framework/framework/opengl/gl.state.h"

#include <GLES/gl.h>

#include "framework/framework/opengl/gl.calls.h"
#include "framework/framework/opengl/gl.tables.h"

namespace opengl {

StateCache& GetStateCache() {
  // Built at the first call and shared by every state object, so a change through one instance is
  // seen by all.
  static StateCache cache;
  return cache;
}

namespace {
// Goes through the table rather than straight to GL, so that swapped-in wrappers see these calls.
void Switch(GLenum cap, bool on) { on ? gl_calls.Enable(cap) : gl_calls.Disable(cap); }
}  // namespace

void Blend::SetEnabled(bool enabled) {
  // The cache starts at false, so a first SetEnabled(false) issues no call.
  if (GetStateCache().blend == enabled) return;
  GetStateCache().blend = enabled;
  Switch(GL_BLEND, enabled);
}
void Blend::SetEquation(BlendingEquation equation) { SetEquation(equation, equation); }
void Blend::SetEquation(BlendingEquation, BlendingEquation) {}
// The four-argument form takes both source factors before both destination factors, hence src,
// src, dst, dst.
void Blend::SetFunction(BlendingFactor src, BlendingFactor dst) { SetFunction(src, src, dst, dst); }
void Blend::SetFunction(BlendingFactor src_rgb, BlendingFactor, BlendingFactor dst_rgb, BlendingFactor) {
  // glBlendFunc takes a single pair for colour and alpha, so the alpha factors are dropped. The
  // opengl:: prefix picks the lookup function rather than the parameter type of the same name.
  glBlendFunc(opengl::BlendingFactor(src_rgb), opengl::BlendingFactor(dst_rgb));
}
void Blend::SetLogicOp(LogicOp op) { glLogicOp(opengl::LogicOp(op)); }
void Blend::SetConstantColor(const Vector4<float>&) {}

void FragmentTest::ScissorTestEnable() { glEnable(GL_SCISSOR_TEST); }
void FragmentTest::ScissorTestDisable() { glDisable(GL_SCISSOR_TEST); }
void FragmentTest::ScissorTestWindow(const AABR<int>& r) {
  // GL wants a corner and a size: min (10, 20) and max (110, 70) give a 100 by 50 box at (10, 20).
  glScissor(r.min.x, r.min.y, r.max.x - r.min.x, r.max.y - r.min.y);
}
void FragmentTest::ScissorTestDepthRange(const Range<double>&) {}
void FragmentTest::ScissorTestVolume(const AABB<double>&) {}
void FragmentTest::ScissorTestViewport() {}
void FragmentTest::AlphaTestEnable() { glEnable(GL_ALPHA_TEST); }
void FragmentTest::AlphaTestDisable() { glDisable(GL_ALPHA_TEST); }
void FragmentTest::AlphaTestPassOn(Condition condition, float reference) {
  glAlphaFunc(opengl::Condition(condition), reference);
}
void FragmentTest::StencilTestEnable() { glEnable(GL_STENCIL_TEST); }
void FragmentTest::StencilTestDisable() { glDisable(GL_STENCIL_TEST); }
void FragmentTest::StencilTestPassOn(Condition condition, unsigned reference, unsigned mask) {
  // Both calls set the same GL state with equal values, so the second changes nothing.
  StencilTestPassOn(true, condition, reference, mask);
  StencilTestPassOn(false, condition, reference, mask);
}
void FragmentTest::StencilTestOperation(StencilOp fail, StencilOp depth_fail, StencilOp pass) {
  StencilTestOperation(true, fail, depth_fail, pass);
  StencilTestOperation(false, fail, depth_fail, pass);
}
// ES 1.1 has one stencil state for both faces.
void FragmentTest::StencilTestPassOn(bool, Condition condition, unsigned reference, unsigned mask) {
  // The face flag is ignored; after calls for two faces with different values, the last one holds.
  glStencilFunc(opengl::Condition(condition), static_cast<GLint>(reference), mask);
}
void FragmentTest::StencilTestOperation(bool, StencilOp fail, StencilOp depth_fail, StencilOp pass) {
  glStencilOp(opengl::StencilOp(fail), opengl::StencilOp(depth_fail), opengl::StencilOp(pass));
}
void FragmentTest::SetDepthTest(bool enabled) {
  // The cache starts at true while GL itself starts with the depth test off. Until OpenGL::Bind
  // has matched the two, SetDepthTest(true) would be skipped here.
  if (GetStateCache().depth_test == enabled) return;
  GetStateCache().depth_test = enabled;
  Switch(GL_DEPTH_TEST, enabled);
}
void FragmentTest::DepthTestPassOn(Condition condition) { glDepthFunc(opengl::Condition(condition)); }

// Not cached, so every request reaches GL.
void Rasterizer::SetFaceCull(bool enabled) { enabled ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE); }
void Rasterizer::EnableFaceCull() { SetFaceCull(true); }
void Rasterizer::DisableFaceCull() { SetFaceCull(false); }
void Rasterizer::SetFrontFace(bool ccw) { glFrontFace(ccw ? GL_CCW : GL_CW); }
// An argument of 0x100 counts as off, because its low byte is 0.
void Rasterizer::SetColorMask(unsigned r, unsigned g, unsigned b, unsigned a) {
  // Each flag is the low byte of its argument.
  glColorMask((r & 0xFF) != 0, (g & 0xFF) != 0, (b & 0xFF) != 0, (a & 0xFF) != 0);
}
void Rasterizer::SetStencilMask(unsigned mask) { glStencilMask(mask); }
void Rasterizer::SetDepthMask(bool enabled) {
  if (GetStateCache().depth_mask == enabled) return;
  GetStateCache().depth_mask = enabled;
  // Depth writes also gate glClear on the depth buffer, so a stale cache here would affect
  // clearing too.
  gl_calls.DepthMask(enabled ? GL_TRUE : GL_FALSE);
}
void Rasterizer::SetDepthRange(double near_value, double far_value) {
  // ES takes floats here, so the doubles are narrowed.
  glDepthRangef(static_cast<float>(near_value), static_cast<float>(far_value));
}
void Rasterizer::EnableDither() { glEnable(GL_DITHER); }
void Rasterizer::DisableDither() { glDisable(GL_DITHER); }

}  // namespace opengl
