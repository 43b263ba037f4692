/*
 * Draws one label record as a textured quad through the generic renderer. The record's flags
 * decide blending, alpha test and depth test before the pass begins; alpha test and blending are
 * switched off again afterwards, while the depth test stays as the record asked.
 */
#include "framework/core/rendering/quad.renderer.h"

#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/renderer.h"
#include "interfaces/labeler.h"

namespace core {

namespace {
constexpr unsigned kGreater = 4, kSrcAlpha = 6, kOneMinusSrcAlpha = 7;
}  // namespace

void QuadRenderer::Render(ILabelRenderer* record) {
  IOpenGL* gl = global::gl;
  if (!record || !record->texture || !gl || !gl->m_renderer_generic) return;
  const bool opaque = (record->flags & ILabelRenderer::kOpaque) != 0;
  if (opaque) {
    gl->m_fragment_test->AlphaTestDisable();
  } else {
    gl->m_fragment_test->AlphaTestEnable();
    // Fragments with alpha 0 are discarded, so the empty parts of a blended label cannot write
    // depth either.
    gl->m_fragment_test->AlphaTestPassOn(kGreater, 0.0f);
    gl->m_blend->SetEquation(0);
    gl->m_blend->SetFunction(kSrcAlpha, kOneMinusSrcAlpha);
  }
  gl->m_blend->SetEnabled(!opaque);
  gl->m_fragment_test->SetDepthTest((record->flags & ILabelRenderer::kDepthTest) != 0);
  IRendererGeneric* generic = gl->m_renderer_generic;
  generic->PassBegin();
  generic->BindTexture(record->texture, 1, 0, 1.0, Vector4<float>(0, 0, 0, 0));
  generic->BindVertexPosition(static_cast<const void*>(record->corners), 4, IOpenGL::kFloat, 0);
  generic->BindTexCoord(static_cast<const void*>(record->texcoords), 4, IOpenGL::kFloat, 0);
  generic->BindMVP(record->transform);
  generic->BindColor(record->foreground, record->background);
  // The four corners are drawn as a fan, so they must be stored in order around the quad, not row
  // by row.
  gl->Render(IOpenGL::kTriangleFan, 4, 0);
  generic->PassEnd();
  gl->m_fragment_test->AlphaTestDisable();
  gl->m_blend->SetEnabled(false);
}

}  // namespace core
