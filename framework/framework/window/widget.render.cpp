// A widget's own drawing, in the viewport of its absolute rectangle: the
// background quad over the whole viewport.
#include "framework/framework/window/widget.h"

#include <GLES/gl.h>

#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"

namespace {

const unsigned kTriangleStrip = 5;
const unsigned kFloat = 6;
const unsigned kFactorSrcAlpha = 6;
const unsigned kFactorOneMinusSrcAlpha = 7;
const unsigned kEquationAdd = 0;

// The viewport is the widget: normalised device coordinates cover it.
const float kQuad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};

}  // namespace

void Widget::RenderSelf() {
  IOpenGL* gl = global::gl;
  // Nothing to draw with before the device is bound.
  if (!gl || !gl->m_blend || !gl->m_rasterizer || !gl->m_fragment_test) return;
  gl->m_rasterizer->SetFrontFill(true);
  gl->m_fragment_test->SetDepthTest(false);
  gl->m_blend->SetEnabled(true);
  gl->m_blend->SetEquation(kEquationAdd);
  gl->m_blend->SetFunction(kFactorSrcAlpha, kFactorOneMinusSrcAlpha);
  DrawBackground();
}

void Widget::DrawBackground() {
  if (m_background_colour.w <= 0) return;
  IOpenGL* gl = global::gl;
  gl->LoadIdentity(IOpenGL::kProjection);
  gl->LoadIdentity(IOpenGL::kModelView);
  glDisable(GL_TEXTURE_2D);
  gl->BindVertexCoord(kQuad, 2, kFloat, 0, 0);
  gl->BindVertexColor(m_background_colour);
  gl->Render(kTriangleStrip, 4, 0);
}
