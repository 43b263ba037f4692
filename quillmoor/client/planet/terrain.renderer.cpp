/*
 * Sets up GL state for drawing terrain nodes, either by texture combiners or by shader programs.
 * Create picks the variant from the smaller of the wanted level and the device's profile.
 * PassBegin sets what the nodes share; InstanceBegin then turns the public fields into matrices,
 * buffers and texture bindings for one node, so the caller must fill them first. BindTextures
 * holds the rule the variants share for which texture goes on which of units 0 to 3. The
 * fixed-function variant resets its texture units in PassEnd, so that later drawing does not
 * inherit them.
 */
#include "quillmoor/client/planet/terrain.renderer.h"

#include <utility>

#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"
#include "quillmoor/client/planet/atmo.h"

namespace {

constexpr ITextureUnit::TextureFilter kLinear = 1;
constexpr ITextureUnit::TextureWrap kClamp = 0;
const Vector4<float> kBorder(0, 0, 0, 1);
// Combiner values (ITextureUnit): components, modes, sources, operands.
constexpr ITextureUnit::CombineComponent kColour = 0, kAlpha = 1, kBoth = 2;
constexpr ITextureUnit::CombineMode kReplace = 0, kInterpolate = 5;
constexpr ITextureUnit::CombineSource kTexture = 1, kConstant = 2, kPrevious = 3;
constexpr ITextureUnit::OperandRepr kOwnAlpha = 2, kOwnValue = 4;

ITextureUnit* Unit(int i) {
  return global::gl && global::gl->m_texture_mgr ? global::gl->m_texture_mgr->GetTextureUnit(i) : nullptr;
}

// tc' = offset + size * tc.
Matrix44<float> TransformMatrix(const Vector4<float>& t) {
  // With t = (0.25, 0.5, 0.5, 0.5), x runs from 0.25 to 0.75 as tc goes from 0 to 1: the node's
  // part of a larger tile.
  Matrix44<float> m;
  m(0, 0) = t.z;
  m(1, 1) = t.w;
  m(0, 3) = t.x;
  m(1, 3) = t.y;
  return m;
}

// A texture without an image (its file missing or still loading) is bound
// as none: binding it would leave GL drawing whatever the unit held before.
void BindUnit(ITextureUnit* unit, ITextureObject* texture, double anisotropy) {
  if (!TextureUsable(texture)) return unit->Bind(nullptr);
  unit->Bind(texture);
  unit->Setup(kLinear, kLinear, kClamp, kClamp, anisotropy, kBorder);
}

void ReplaceWithTexture(ITextureUnit* unit) {
  unit->SetCombineMode(kBoth, kReplace);
  unit->SetCombineSource(kBoth, 0, kTexture, kOwnValue);
}

}  // namespace

IRendererTerrain* IRendererTerrain::Create() { return Create(global::gl ? global::gl->m_profile : 0); }

IRendererTerrain* IRendererTerrain::Create(unsigned level) {
  const unsigned profile = global::gl ? global::gl->m_profile : 0;
  // Level 3 on a profile 1 device gives fixed function. Without a device the profile counts as 0,
  // so the result is fixed function too.
  switch (level < profile ? level : profile) {
    case 0:
    case 1:
      return new RendererTerrainFixedFunction;
    case 2:
      return new RendererTerrainShaderFast;
    case 3:
      return new RendererTerrainShaderNice;
    default:
      return nullptr;
  }
}

void IRendererTerrain::PassBegin() {
  global::gl->m_blend->SetEnabled(false);
  global::gl->m_fragment_test->SetDepthTest(true);
  global::gl->m_rasterizer->SetFaceCull(true);
  global::gl->m_rasterizer->SetFrontFace(true);
  global::gl->BindIndexArray(m_index_buffer);
}

void IRendererTerrain::InstanceBegin() { BindTextures(); }

void IRendererTerrain::BindTextures() {
  if (ITextureUnit* unit = Unit(0)) BindUnit(unit, m_texture[0], m_anisotropy);
  // Unit 0 is bound even for a null texture, which clears it. Unit 1 keeps its old binding when
  // there is no second texture, so the variant must not sample it then.
  if (ITextureUnit* unit = Unit(1); unit && m_texture[1]) BindUnit(unit, m_texture[1], m_anisotropy);
  ITextureUnit* layer_unit = Unit(2);
  ITextureUnit* third_unit = Unit(3);
  if (!layer_unit || !third_unit) return;  // a phone's two units carry the imagery only
  if (m_layer_texture) BindUnit(layer_unit, m_layer_texture, 1.0);
  // An enabled projector takes the slot even without a source; the third imagery does not come
  // back in its place.
  ITextureObject* third = m_projector.Enabled() ? m_projector.m_source : m_texture[2];
  if (third) BindUnit(third_unit, third, 1.0);
}

// ---- fixed function ----

void RendererTerrainFixedFunction::PassBegin() {
  IRendererTerrain::PassBegin();
  if (global::gl->m_profile == 0) return;
  // InstanceBegin touches units 2 and 3 only when both exist, so a lone one is kept out of the
  // drawing here.
  for (int i = 1; i <= 3; ++i)
    if (ITextureUnit* unit = Unit(i)) unit->Disable2D();
}

void RendererTerrainFixedFunction::InstanceBegin() {
  if (global::gl->m_profile == 0) return InstanceBeginProfile0();
  // The heavier source always goes on unit 0: a weight of 1 draws texture 1 alone.
  if (m_blend_weight >= 1.0f && m_texture[1]) {
    // Weight 1 becomes 0 with the sources exchanged; a weight of 0.7 stays as it is. This
    // overwrites the public fields, so the caller must fill textures, transforms and weight again
    // for the next node.
    std::swap(m_texture[0], m_texture[1]);
    std::swap(m_transform[0], m_transform[1]);
    m_blend_weight = 1.0f - m_blend_weight;
  }
  ITextureUnit* unit0 = Unit(0);
  unit0->Enable2D();
  ReplaceWithTexture(unit0);
  unit0->LoadMatrix(TransformMatrix(m_transform[0]));
  // The grid's points serve as texture coordinates here, while positions come from the node's own
  // buffer. As skirt points repeat the edge, the skirt shows the imagery's edge.
  global::gl->BindTexCoord(0, m_grid_buffer, 3, IOpenGL::kFloat, 0, 0);
  if (ITextureUnit* unit1 = Unit(1)) {
    if (m_texture[1]) {
      // texture 1 x weight + previous x (1 - weight).
      unit1->Enable2D();
      // Interpolate gives source 0 x source 2 + source 1 x (1 - source 2), so the order of the
      // three sources matters.
      unit1->SetCombineMode(kBoth, kInterpolate);
      unit1->SetCombineSource(kBoth, 0, kTexture, kOwnValue);
      unit1->SetCombineSource(kBoth, 1, kPrevious, kOwnValue);
      unit1->SetCombineSource(kBoth, 2, kConstant, kOwnValue);
      // The weight fills all four components because colour and alpha are both mixed, each by its
      // own part of the constant.
      unit1->SetCombineConstantColor(Vector4<float>(m_blend_weight, m_blend_weight, m_blend_weight, m_blend_weight));
      unit1->LoadMatrix(TransformMatrix(m_transform[1]));
    } else {
      unit1->Disable2D();  // the previous result passes on
    }
    global::gl->BindTexCoord(1, m_grid_buffer, 3, IOpenGL::kFloat, 0, 0);
  }
  global::gl->LoadMatrix(IOpenGL::kProjection, Matrix44<float>(m_projection));
  // The product is formed in double and only then rounded to float, so that large offsets in the
  // view and the node frame can cancel before digits are lost.
  global::gl->LoadMatrix(IOpenGL::kModelView, Matrix44<float>(m_view * m_node_frame));
  global::gl->BindVertexCoord(m_vertex_buffer, 4, IOpenGL::kFloat, 0, 0);

  // Density shortens the range: a range of 1000 at density 2 is passed as 500. A start or density
  // of zero turns the fog off.
  ApplyLinearFog((m_flags & kFog) && m_fog_density > 0.0f && m_fog_start > 0.0f, m_fog_start,
                 m_fog_range / m_fog_density, m_sky_color);
  // Must come after the exchange above, since it binds by index in m_texture.
  BindTextures();
  // A node whose tile is not in the pool draws untextured, not with
  // whatever texture the unit held last.
  if (!TextureUsable(m_texture[0])) unit0->Disable2D();

  // Units 2 and 3 read the grid's coordinates and lay their texture over the
  // imagery by its alpha. (Bound as the imagery is, with replace and no
  // coordinates, one texel of the layer texture would paint every node.)
  if (Unit(2) && Unit(3)) {
    // A usable layer texture wins over the colour. With neither, SetupDecalUnit gets an unusable
    // texture and turns the unit off.
    if (!TextureUsable(m_layer_texture) && m_layer_color.w > 0.0f)
      SetupColourUnit(2, m_layer_color);
    else
      SetupDecalUnit(2, m_layer_texture, Vector4<float>(0, 0, 1, 1));
    // This choice must match the one in BindTextures, which has already bound the texture that is
    // set up here.
    if (m_projector.Enabled())
      SetupDecalUnit(3, m_projector.m_source, Vector4<float>(0, 0, 1, 1));
    else
      SetupDecalUnit(3, m_texture[2], m_transform[2]);
  }
}

// Sets up how the unit mixes but binds no texture, so BindTextures must have run. A texel of alpha
// 0.25 gives a quarter texture and three quarters of the previous colour.
void RendererTerrainFixedFunction::SetupDecalUnit(int index, ITextureObject* texture, const Vector4<float>& transform) {
  ITextureUnit* unit = Unit(index);
  if (!TextureUsable(texture)) {
    unit->Disable2D();
    global::gl->BindTexCoord(index, static_cast<IBufferObject*>(nullptr), 0, IOpenGL::kFloat, 0, 0);
    return;
  }
  unit->Enable2D();
  // texture x its alpha + previous x (1 - its alpha); the alpha of the imagery stays.
  unit->SetCombineMode(kColour, kInterpolate);
  unit->SetCombineSource(kColour, 0, kTexture, kOwnValue);
  unit->SetCombineSource(kColour, 1, kPrevious, kOwnValue);
  unit->SetCombineSource(kColour, 2, kTexture, kOwnAlpha);
  unit->SetCombineMode(kAlpha, kReplace);
  unit->SetCombineSource(kAlpha, 0, kPrevious, kOwnValue);
  unit->LoadMatrix(TransformMatrix(transform));
  global::gl->BindTexCoord(index, m_grid_buffer, 3, IOpenGL::kFloat, 0, 0);
}

// Works as SetupDecalUnit does, with the constant colour in place of the texel. It must run after
// BindTextures, which may have bound none to this unit for a layer texture without an image.
void RendererTerrainFixedFunction::SetupColourUnit(int index, const Vector4<float>& colour) {
  ITextureUnit* unit = Unit(index);
  // The unit runs only with a complete texture bound; white leaves the
  // constant colour as it is.
  ITextureObject* white = global::gl->m_texture_mgr->GetDefault(ITextureMgr::kWhite);
  if (!TextureUsable(white)) return SetupDecalUnit(index, nullptr, Vector4<float>());
  BindUnit(unit, white, 1.0);
  unit->Enable2D();
  // colour x its alpha + previous x (1 - its alpha); the alpha of the imagery stays.
  unit->SetCombineMode(kColour, kInterpolate);
  unit->SetCombineSource(kColour, 0, kConstant, kOwnValue);
  unit->SetCombineSource(kColour, 1, kPrevious, kOwnValue);
  unit->SetCombineSource(kColour, 2, kConstant, kOwnAlpha);
  unit->SetCombineMode(kAlpha, kReplace);
  unit->SetCombineSource(kAlpha, 0, kPrevious, kOwnValue);
  unit->SetCombineConstantColor(colour);
  // The mix reads only the constant and the previous result, so the coordinates do not affect it;
  // identity replaces the matrix an earlier decal may have left.
  unit->LoadIdentity();
  global::gl->BindTexCoord(index, m_grid_buffer, 3, IOpenGL::kFloat, 0, 0);
}

// Draws texture 0 alone: the blend weight, second imagery, layer, projector and fog fields are not
// read at this profile.
void RendererTerrainFixedFunction::InstanceBeginProfile0() {
  ITextureUnit* unit0 = Unit(0);
  unit0->Enable2D();
  ReplaceWithTexture(unit0);
  BindUnit(unit0, m_texture[0], 1.0);
  unit0->LoadMatrix(TransformMatrix(m_transform[0]));
  global::gl->LoadMatrix(IOpenGL::kProjection, Matrix44<float>(m_projection));
  global::gl->LoadMatrix(IOpenGL::kModelView, Matrix44<float>(m_view * m_node_frame));
  global::gl->BindVertexCoord(m_vertex_buffer, 4, IOpenGL::kFloat, 0, 0);
  global::gl->BindTexCoord(0, m_grid_buffer, 3, IOpenGL::kFloat, 0, 0);
  if (Unit(1)) global::gl->BindTexCoord(1, m_grid_buffer, 3, IOpenGL::kFloat, 0, 0);
}

// Unit 0 stays enabled but loses its coordinates and matrix; the higher units are also turned off.
// The loop stops at the first missing unit.
void RendererTerrainFixedFunction::PassEnd() {
  for (int i = 0; i <= 3; ++i) {
    ITextureUnit* unit = Unit(i);
    if (!unit) break;
    if (i > 0) unit->Disable2D();
    global::gl->BindTexCoord(i, static_cast<IBufferObject*>(nullptr), 0, IOpenGL::kFloat, 0, 0);
    unit->LoadIdentity();
  }
  // Fog is turned off only when the flag let this pass turn it on, so m_flags must not change
  // between the nodes and here.
  if (m_flags & kFog) ApplyLinearFog(false, 0, 0, m_sky_color);
}

// ---- shader variants: programs and attributes only; this device has none ----

void RendererTerrainShaderFast::Init() {
  const qm::string folder = m_folder;
  m_terrain = global::gl->CreateShader(folder + "terrain", "");
  m_terrain_layer = global::gl->CreateShader(folder + "terrain_layer", "");
  m_terrain_blend = global::gl->CreateShader(folder + "terrain_blend", "");
  m_terrain_blend_layer = global::gl->CreateShader(folder + "terrain_blend_layer", "");
}

void RendererTerrainShaderFast::PassBegin() {
  IRendererTerrain::PassBegin();
  // The grid is the same for each node, so it is bound once per pass; BindNode binds the rest.
  global::gl->BindAttribute(1, m_grid_buffer, 3, IOpenGL::kFloat, false, 0, 0);
}

void RendererTerrainShaderFast::InstanceBegin() {
  BindNode(4);
  BindTextures();
}

// The matrix slot is a parameter because the Nice variant uses slots 4 and 5 for the third
// transform and the corner light.
void RendererTerrainShaderFast::BindNode(unsigned matrix_attribute) {
  global::gl->BindAttribute(0, m_vertex_buffer, 4, IOpenGL::kFloat, false, 0, 0);
  global::gl->BindAttribute(2, m_transform[0]);
  global::gl->BindAttribute(3, m_transform[1]);
  global::gl->BindAttribute(matrix_attribute, Matrix44<float>(m_view_projection * m_node_frame));
  const Vector4<float> weight(m_blend_weight, 0, 0, 0);
  // Two questions pick one of four programs: is there a layer texture, and is there a second
  // imagery. The test is on the pointer alone, so a layer texture still without an image also
  // selects a layer program.
  if (m_layer_texture) {
    m_program = m_texture[1] ? m_terrain_blend_layer : m_terrain_layer;
    global::gl->BindShader(m_program);
    if (m_program && m_texture[1]) m_program->SetFragmentUniform(0, weight);
  } else {
    // Uniform 0 changes its meaning with the program: the weight when blending, with the layer
    // colour in uniform 1, but the layer colour itself when there is one imagery.
    m_program = m_texture[1] ? m_terrain_blend : m_terrain;
    global::gl->BindShader(m_program);
    if (m_program && m_texture[1]) {
      m_program->SetFragmentUniform(0, weight);
      m_program->SetFragmentUniform(1, m_layer_color);
    } else if (m_program) {
      m_program->SetFragmentUniform(0, m_layer_color);
    }
  }
}

void RendererTerrainShaderNice::PassBegin() {
  RendererTerrainShaderFast::PassBegin();
  // Passes starts and reciprocal lengths: density 2 over a range of 1000 gives 0.002. It is bound
  // once per pass, so the fog and horizon fields must be set before PassBegin.
  global::gl->BindAttribute(
      11, Vector4<float>(m_fog_start, m_fog_density / m_fog_range, m_horizon_start, m_fog_density / m_horizon_length));
}

void RendererTerrainShaderNice::InstanceBegin() {
  BindNode(6);
  global::gl->BindAttribute(4, m_transform[2]);
  global::gl->BindAttribute(5, m_corner_light);
  // Inverting the node frame takes the eye into the node's own coordinates, those of the vertex
  // buffer. This is done in double, and only the result is cut to float.
  const Matrix44<double> to_node = [&] {
    Matrix44<double> inverse = m_node_frame;
    inverse.inverse_general();
    return inverse;
  }();
  const Vector4<double> eye = to_node * Vector4<double>(m_eye.x, m_eye.y, m_eye.z, 1.0);
  global::gl->BindAttribute(10, Vector4<float>(float(eye.x), float(eye.y), float(eye.z), 1.0f));
  global::gl->BindAttribute(7, m_sky_color);
  global::gl->BindAttribute(8, m_planet_color);
  BindTextures();
}
