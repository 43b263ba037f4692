// A widget's own drawing, in the viewport of its absolute rectangle: the
// background (colour, optionally textured) over the whole viewport, then the
// image list. Quads go through the device with texture unit 0, which
// multiplies its texture with the vertex colour; plain colours use the
// built-in white texture.
#include "framework/framework/window/widget.h"

#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"

namespace {

const unsigned kTriangleFan = 6;
const unsigned kFloat = 6;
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

// Four corners as a fan, positions in normalised device coordinates.
void DrawQuad(IOpenGL* gl, const float positions[8], const float texcoords[8], const IWidget::Colour& colour,
              ITextureObject* texture, unsigned filter, unsigned wrap) {
  ITextureMgr* textures = gl->m_texture_mgr;
  if (ITextureUnit* unit = textures ? textures->GetTextureUnit(0) : nullptr) {
    unit->Enable2D();
    unit->Bind(texture ? texture : textures->GetDefault(ITextureMgr::kWhite));
    unit->Setup(filter, wrap, 1.0, Vector4<float>(0, 0, 0, 0));
  }
  gl->LoadIdentity(IOpenGL::kProjection);
  gl->LoadIdentity(IOpenGL::kModelView);
  gl->BindVertexCoord(positions, 2, kFloat, 0, 0);
  gl->BindTexCoord(0, texcoords, 2, kFloat, 0, 0);
  gl->BindVertexColor(colour);
  gl->Render(kTriangleFan, 4, 0);
}

ITextureObject* LookUpTexture(const qm::string& name) {
  if (!global::rscmgr || name.empty()) return nullptr;
  IResource* resource = global::rscmgr->Get("framework/opengl.texture://" + name);
  ITextureObject* texture = dynamic_cast<ITextureObject*>(resource);
  if (resource && !texture) resource->Release();
  return texture;
}

}  // namespace

void Widget::RenderSelf() {
  IOpenGL* gl = global::gl;
  // Nothing to draw with before the device is bound.
  if (!gl || !gl->m_blend || !gl->m_rasterizer || !gl->m_fragment_test) return;
  if (m_background_changed) {
    // Looked up once per name: a failed lookup waits for the next name.
    m_background_texture = LookUpTexture(m_background_name);
    m_background_changed = false;
  }
  SetQuadState(gl);
  gl->m_blend->SetEnabled(true);
  DrawBackground();
  DrawImages();
}

void Widget::DrawBackground() {
  if (!(m_background_colour.w > 0)) return;
  const Vector4<float>& st = m_background_st;  // (s0, t0, s1, t1); t0 at the top
  const float positions[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
  const float texcoords[8] = {st.x, st.w, st.z, st.w, st.z, st.y, st.x, st.y};
  DrawQuad(global::gl, positions, texcoords, m_background_colour, m_background_texture, m_filter, m_wrap);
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
