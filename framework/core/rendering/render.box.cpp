/*
 * Collects one matrix per box and draws them all from a single shared cube mesh. The constructor
 * uploads the mesh, Add turns a box and its transform into a matrix, and Render combines each
 * matrix with the view-projection. Boxes stay collected across Render calls until Reset, so a
 * caller that draws per frame must reset in between.
 */
#include "framework/core/rendering/render.box.h"

#include "framework/core/global.h"
#include "framework/core/rendering/sphere.generator.h"
#include "interfaces/framework/buffer.object.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/renderer.h"

namespace core {

namespace {
constexpr unsigned kLess = 1;

Matrix44<float> ToFloat(const Matrix44<double>& m) {
  Matrix44<float> f;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) f(r, c) = static_cast<float>(m(r, c));
  return f;
}
}  // namespace

RenderBox::RenderBox() {
  // A level-0 sphere of radius 1/sqrt(3): drawn with w, the cube -1..+1.
  SphereGenerator cube;
  cube.Build(0, 0.57735026f);
  // Level 0 gives 6 faces of 6 vertices, 36 in all for the fill, and 24 indices that form the 12
  // edges as lines for the outline.
  m_vertex_count = cube.m_vertex_count;
  m_index_count = cube.m_index_count;
  if (!global::gl) return;
  m_vertex_buffer = global::gl->CreateBufferObject();
  m_index_buffer = global::gl->CreateBufferObject();
  if (m_vertex_buffer) {
    m_vertex_buffer->Setup(3, 1, nullptr);
    m_vertex_buffer->Load(m_vertex_count * sizeof(Vector4<float>), cube.m_positions);
  }
  if (m_index_buffer) {
    m_index_buffer->Setup(3, 1, nullptr);
    m_index_buffer->Load(m_index_count * sizeof(uint16_t), cube.m_indices);
  }
}

// The buffers go with the collector, while the context is current.
RenderBox::~RenderBox() {
  delete m_vertex_buffer;
  delete m_index_buffer;
}

// Maps the cube -1..+1 onto the box by scaling with the half extents and moving to the centre.
// Under an identity transform, a box from 0 to 4 along x has half extent 2 and centre 2, so -1
// lands on 0 and +1 on 4.
void RenderBox::Add(const AABB<double>& box, const Matrix44<double>& transform) {
  const Vector3<double> c = box.Center();
  const Vector4<double> p = transform * Vector4<double>(c.x, c.y, c.z, 1.0);
  const Vector3<double> h = (box.max - box.min) * 0.5;
  Matrix44<double> m = transform;
  m.scale(Vector4<double>(h.x, h.y, h.z, 1.0));
  // The centre has already been through the whole transform, translation included, so it replaces
  // the translation column instead of being added to it.
  for (int r = 0; r < 3; ++r) m(r, 3) = (&p.x)[r];
  m(3, 3) = 1.0;
  m_boxes.push_back(m);
}

void RenderBox::Reset() {
  m_boxes.clear();
  m_queries.clear();
}

void RenderBox::Render(const Matrix44<double>& view_projection, const Vector4<float>& outline,
                       const Vector4<float>& fill) {
  IOpenGL* gl = global::gl;
  if (!gl || !gl->m_renderer_solid || !m_vertex_buffer || !m_index_buffer) return;
  IRendererSolid* solid = gl->m_renderer_solid;
  solid->PassBegin();
  solid->BindVertexPosition(m_vertex_buffer, 4, IOpenGL::kFloat, false, 0, 0);
  gl->BindIndexArray(m_index_buffer);
  gl->m_fragment_test->SetDepthTest(true);
  gl->m_fragment_test->DepthTestPassOn(kLess);
  // Boxes are tested against the scene's depth but write none. If the fill wrote depth, the
  // outline at equal depth would fail the less-than test.
  gl->m_rasterizer->SetDepthMask(false);
  gl->m_blend->SetEnabled(false);
  gl->m_rasterizer->SetFaceCull(true);
  for (const Matrix44<double>& box : m_boxes) {
    m_last_transform = ToFloat(view_projection * box);
    solid->SetTransform(m_last_transform);
    if (fill.w > 0) {
      solid->BindVertexColor(fill);
      // The front-face setting is changed for the fill alone and put back before the outline and
      // the next box.
      gl->m_rasterizer->SetFrontFace(false);
      // Blending is needed just for a translucent fill; an alpha of 1 or more is drawn opaque.
      if (fill.w < 1) gl->m_blend->SetEnabled(true);
      gl->Render(IOpenGL::kTriangles, m_vertex_count, 0);
      gl->m_rasterizer->SetFrontFace(true);
      gl->m_blend->SetEnabled(false);
    }
    if (outline.w > 0) {
      solid->BindVertexColor(outline);
      gl->RenderIndexed(IOpenGL::kLines, m_index_count);
    }
  }
  gl->m_rasterizer->SetDepthMask(true);
  solid->PassEnd();
}

}  // namespace core
