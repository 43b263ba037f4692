#include "quillmoor/client/labeler/render.label.h"

#include "framework/core/rendering/quad.renderer.h"
#include "interfaces/labeler.h"
#include "interfaces/layer/label.filters.h"
#include "interfaces/layer/label.style.h"
#include "quillmoor/client/labeler/colour.h"

namespace client {

namespace {

using VectorLayer::LabelStyle;
using VectorLayer::XLabel;

// The record of one part without its matrix.
void FillQuad(const LabelStyle& style, ITextureObject* texture, ILabelRenderer& quad) {
  quad.flags = 0;
  if (!(style.flags & LabelStyle::kNoDepthTest)) quad.flags |= ILabelRenderer::kDepthTest;
  if (style.flags & LabelStyle::kOpaque) quad.flags |= ILabelRenderer::kOpaque;
  quad.background = colour::convert_v4f(style.background);
  quad.foreground = colour::convert_v4f(style.foreground);
  quad.SetVx(style.rect);
  quad.SetTc(style.texture_rect);
  quad.texture = texture;
}

// The part's animator works on a copy of the style: its changes are not kept.
void Animate(const XLabel& part, ILabelRenderer& quad, float age, float fade, float hover) {
  if (!part.animator) return;
  LabelStyle style = part.style;
  part.animator->Animate(&style, &quad, fade, hover, age);
}

}  // namespace

void RenderLabel(VectorLayer::AXLabel& label, const Matrix44<float>& m, float age, float fade, float hover) {
  if (label.parts.empty()) return;
  XLabel& first = label.parts[0];
  // What the later parts follow: the first part's animated matrix and alphas;
  // when the first part has no texture yet, m and alpha factors of 1.
  Matrix44<float> follow = m;
  float background_alpha = 1.0f, foreground_alpha = 1.0f;
  if (ITextureObject* texture = first.texture.get()) {
    ILabelRenderer quad;
    quad.CreateDefault();
    FillQuad(first.style, texture, quad);
    quad.transform = m;
    Animate(first, quad, age, fade, hover);
    core::QuadRenderer::Render(&quad);
    follow = quad.transform;
    background_alpha = quad.background.w;
    foreground_alpha = quad.foreground.w;
  }
  for (size_t i = 1; i < label.parts.size(); ++i) {
    XLabel& part = label.parts[i];
    ITextureObject* texture = part.texture.get();
    if (!texture) continue;
    ILabelRenderer quad;
    quad.CreateDefault();
    FillQuad(part.style, texture, quad);
    quad.background.w *= background_alpha;
    quad.foreground.w *= foreground_alpha;
    quad.transform = (part.style.flags & LabelStyle::kOwnTransform) ? m : follow;
    Animate(part, quad, age, fade, hover);
    core::QuadRenderer::Render(&quad);
  }
}

}  // namespace client
