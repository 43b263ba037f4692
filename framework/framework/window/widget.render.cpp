// A widget's own drawing, in the viewport of its absolute rectangle: the
// background (colour, optionally textured) over the whole viewport, the
// scrolling journal, the image list, then the text lines. Quads go through
// the device's generic renderer, labels through the core's QuadRenderer.
#include "framework/framework/window/widget.h"

#include <cmath>

#include "framework/core/global.h"
#include "framework/core/rendering/quad.renderer.h"
#include "framework/core/string/text.buffer.h"
#include "framework/core/system/main.thread.h"
#include "framework/generic/truncate.h"
#include "interfaces/framework/font.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/renderer.h"
#include "interfaces/framework/texture.h"
#include "interfaces/labeler.h"

namespace {

const unsigned kFactorSrcAlpha = 6;
const unsigned kFactorOneMinusSrcAlpha = 7;
const unsigned kEquationAdd = 0;
const unsigned kFilterLinear = 1;
const unsigned kWrapClamp = 0;

void SetQuadState(IOpenGL* gl) {
  gl->m_rasterizer->SetFrontFill(true);
  gl->m_fragment_test->SetDepthTest(false);
  gl->m_blend->SetEquation(kEquationAdd);
  gl->m_blend->SetFunction(kFactorSrcAlpha, kFactorOneMinusSrcAlpha);
}

// Four corners as a fan, positions in normalised device coordinates. A
// texture masks between the colour and transparency; without one the quad
// is the plain colour.
void DrawQuad(IOpenGL* gl, const float positions[8], const float texcoords[8], const IWidget::Colour& colour,
              ITextureObject* texture, unsigned filter, unsigned wrap) {
  IRendererGeneric* renderer = gl->m_renderer_generic;
  renderer->PassBegin();
  renderer->BindVertexPosition(positions, 2, IOpenGL::kFloat, 0);
  renderer->BindTexCoord(texcoords, 2, IOpenGL::kFloat, 0);
  renderer->BindMVPIdentity();
  if (texture) {
    renderer->BindColor(colour, IWidget::Colour(0, 0, 0, 0));
    renderer->BindTexture(texture, filter, wrap, 1.0, Vector4<float>(0, 0, 0, 0));
  } else {
    renderer->BindColor(colour, colour);
  }
  gl->Render(IOpenGL::kTriangleFan, 4, 0);
  renderer->PassEnd();
}

ITextureObject* LookUpTexture(const qm::string& name) {
  if (!global::rscmgr || name.empty()) return nullptr;
  IResource* resource = global::rscmgr->Get("framework/opengl.texture://" + name);
  ITextureObject* texture = dynamic_cast<ITextureObject*>(resource);
  if (resource && !texture) resource->Release();
  return texture;
}

// A label record in viewport pixels from the lower left corner, blended, no
// depth test.
ILabelRenderer PixelLabelRecord(IOpenGL* gl) {
  ILabelRenderer record;
  record.CreateDefault();
  record.flags &= static_cast<uint8_t>(~(ILabelRenderer::kDepthTest | ILabelRenderer::kOpaque));
  AABR<int> viewport = gl->m_viewport->GetWindowRect();
  record.transform.orthogonal_projection(0.0f, float(viewport.max.x - viewport.min.x), 0.0f,
                                         float(viewport.max.y - viewport.min.y), -1.0f);
  return record;
}

// Draws `text` with its lower left corner at (x, y); false when the font had
// no label for it.
void DrawLabel(ILabelRenderer& record, IFont2D* font, const qm::string& text, float x, float y) {
  managed_object_accessor<TextureX> label = font->GetLabel(text);
  ITextureObject* texture = label.get();
  if (!texture) return;
  Vector2<int> size = texture->GetInternalSize();
  record.texture = texture;
  record.SetVx(AABR<float>(x, y, x + float(size.x), y + float(size.y)));
  core::QuadRenderer::Render(&record);
}

}  // namespace

void Widget::RenderSelf() {
  QM_ASSERT_MAIN_THREAD();
  IOpenGL* gl = global::gl;
  // Nothing to draw with before the device is bound.
  if (!gl || !gl->m_blend || !gl->m_rasterizer || !gl->m_fragment_test || !gl->m_renderer_generic) return;
  if (m_background_changed) {
    // Looked up once per name: a failed lookup waits for the next name.
    m_background_texture = LookUpTexture(m_background_name);
    m_background_changed = false;
  }
  SetQuadState(gl);
  gl->m_blend->SetEnabled(true);
  DrawBackground();
  DrawJournal();
  DrawImages();
  DrawTexts();
}

void Widget::DrawBackground() {
  if (!(m_background_colour.w > 0)) return;
  const Vector4<float>& st = m_background_st;  // (s0, t0, s1, t1); t0 at the top
  const float positions[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
  const float texcoords[8] = {st.x, st.w, st.z, st.w, st.z, st.y, st.x, st.y};
  DrawQuad(global::gl, positions, texcoords, m_background_colour, m_background_texture, m_filter, m_wrap);
}

void Widget::DrawJournal() {
  if (!m_text_source || !m_font || !(m_font_colour.w > 0)) return;
  IOpenGL* gl = global::gl;
  AABR<int> r = GetRelativeRectangle();
  int height = r.max.y - r.min.y;
  int line_height = m_font->GetHeight();
  if (line_height <= 0) return;
  int first = truncate_to<int>(std::floor(m_scroll));
  int end = first + truncate_to<int>(float(height) / float(line_height)) + 2;
  int offset = truncate_to<int>(float(line_height) * -float(m_scroll - first));
  ILabelRenderer record = PixelLabelRecord(gl);
  record.background = m_font_bg_colour;
  record.foreground = m_font_colour;
  // The newest line (index 0) at the bottom, older ones upward.
  for (int i = first; i < end; ++i) {
    qm::string line = (*m_text_source)[static_cast<unsigned>(i)];
    DrawLabel(record, m_font, line, 0, float((i - first) * line_height + offset));
  }
}

void Widget::DrawImages() {
  if (m_images.empty()) return;
  IOpenGL* gl = global::gl;
  SetQuadState(gl);
  AABR<int> r = GetRelativeRectangle();
  float w = float(r.max.x - r.min.x), h = float(r.max.y - r.min.y);
  if (w <= 0 || h <= 0) return;
  // Image row 0 at the top of its rectangle.
  const float texcoords[8] = {0, 1, 1, 1, 1, 0, 0, 0};
  for (const WidgetImage& image : m_images) {
    if (image.colour.w == 0) continue;  // not even its texture is bound
    gl->m_blend->SetEnabled(true);
    float x0 = 2 * image.x0 / w - 1, y0 = 2 * image.y0 / h - 1;
    float x1 = 2 * image.x1 / w - 1, y1 = 2 * image.y1 / h - 1;
    const float positions[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    DrawQuad(gl, positions, texcoords, image.colour, image.texture, kFilterLinear, kWrapClamp);
  }
}

void Widget::DrawTexts() {
  if (m_texts.empty()) return;
  ILabelRenderer record = PixelLabelRecord(global::gl);
  for (const WidgetText& line : m_texts) {
    IFont2D* font = line.font ? line.font : m_font;
    if (!font) continue;
    record.background = line.background;
    record.foreground = line.colour;
    DrawLabel(record, font, line.text, float(line.x), float(line.y));
  }
}
