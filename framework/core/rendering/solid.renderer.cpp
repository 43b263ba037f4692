/*
 * Draws an indexed primitive list in a single pass of the solid renderer. Colour and matrix are
 * shared statics read at each call, so they must be set before drawing; without a device or solid
 * renderer nothing is drawn.
 */
#include "framework/core/rendering/solid.renderer.h"

#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/renderer.h"

namespace core {

// Opaque white until a caller sets another colour.
Vector4<float> SolidRenderer::vColor(1, 1, 1, 1);
Matrix44<float> SolidRenderer::mViewProj;

void SolidRenderer::RenderIndexed(IBufferObject* vertices, IBufferObject* indices, unsigned index_count,
                                  unsigned components, unsigned primitive) {
  IOpenGL* gl = global::gl;
  if (!gl || !gl->m_renderer_solid) return;
  IRendererSolid* solid = gl->m_renderer_solid;
  solid->PassBegin();
  solid->BindVertexPosition(vertices, components, 6, false, 0, 0);
  solid->BindVertexColor(vColor);
  solid->SetTransform(mViewProj);
  gl->BindIndexArray(indices);
  gl->RenderIndexed(primitive, index_count);
  solid->PassEnd();
}

}  // namespace core
