/*
 * Drives one GL texture unit through a cache of what GL was last told. Bind selects the unit,
 * binds the texture when the object or its GL name changed, and derives a scale from the texture's
 * used part; that scale and the caller's matrix meet in SetupMatrix. Filter and wrap setters act
 * on the bound texture, so they come after Bind. All units share g_active and the list of living
 * units, through which textures drop stale cache entries. GL calls and these shared variables have
 * no locking here.
 */
#include "framework/framework/opengl/texture.unit.h"

#include <GLES/gl.h>

#include <algorithm>
#include <vector>

#include "framework/core/global.h"
#include "framework/framework/opengl/texture.tables.h"
#include "interfaces/framework/opengl.h"

namespace opengl {

namespace {
// The unit GL has active: the one whose binding a texture's own
// glBindTexture changes. Units activate through Activate only.
TextureUnit* g_active = nullptr;
// Every unit alive, for ForgetTexture.
std::vector<TextureUnit*>& Units() {
  // Local to the function, so the list exists as soon as the first unit's constructor asks for it,
  // whatever the order of static initialisation.
  static std::vector<TextureUnit*> units;
  return units;
}

// False before the GL object or its caps exist; Activate then skips glActiveTexture and all work
// lands on GL's current unit.
bool Multitexture() {
  IDeviceCaps* caps = global::gl ? global::gl->GetDeviceCaps() : nullptr;
  return caps && caps->m_multitexture;
}

// 0 and the "no target" of a texture without an image are no GL targets:
// GL refuses them, and parameters set through them would land nowhere.
bool HasGlTarget(unsigned target) { return target != 0 && target != kNoGlValue; }

bool Combiners() {
  IDeviceCaps* caps = global::gl ? global::gl->GetDeviceCaps() : nullptr;
  return caps && caps->m_texture_env_combine;
}
}  // namespace

TextureUnit::TextureUnit() { Units().push_back(this); }

TextureUnit::~TextureUnit() {
  // Without this, ForgetActiveBinding would write into a destroyed unit.
  if (g_active == this) g_active = nullptr;
  std::vector<TextureUnit*>& units = Units();
  units.erase(std::remove(units.begin(), units.end(), this), units.end());
}

void TextureUnit::ForgetTexture(const ITextureObject* texture) {
  for (TextureUnit* unit : Units()) {
    // Compares addresses without reading the texture, so it may be called while the object is
    // being destroyed. Dropping the entry also keeps a new texture at the same address with a
    // reused GL name from passing for the old one.
    if (unit->m_texture != texture) continue;
    unit->m_texture = nullptr;
    unit->m_bound_name = 0;
  }
}

void TextureUnit::ForgetActiveBinding() {
  // Clearing the pointer is enough: the next Bind of a texture finds it different from null and
  // binds again, whatever m_bound_name still holds.
  if (g_active) g_active->m_texture = nullptr;
}

void TextureUnit::Activate() {
  if (Multitexture()) glActiveTexture(GL_TEXTURE0 + m_index);
  g_active = this;
}

void TextureUnit::Bind(ITextureObject* texture) {
  Activate();
  if (!texture) {
    if (m_texture && HasGlTarget(m_texture->GetTarget())) glBindTexture(m_texture->GetTarget(), 0);
    m_texture = nullptr;
    return;
  }
  // The name is compared too: a texture re-created elsewhere has a new one.
  if (texture != m_texture || texture->GetName() != m_bound_name) {
    // The old target is read before m_texture is replaced; this relies on ForgetTexture having
    // removed objects that are gone.
    const unsigned previous = m_texture ? m_texture->GetTarget() : 0;
    const unsigned target = texture->GetTarget();
    m_texture = texture;
    m_bound_name = texture->GetName();
    if (target != 0) {
      // A texture without an image has no target yet: the unit then draws
      // GL's default texture (opaque black) instead of what it held before.
      const unsigned bound = HasGlTarget(target) ? target : GL_TEXTURE_2D;
      // GL keeps a separate binding per target, so binding the new target would leave the old
      // texture bound on its own one.
      if (HasGlTarget(previous) && previous != bound) glBindTexture(previous, 0);
      glBindTexture(bound, HasGlTarget(target) ? m_bound_name : 0);
      if (global::gl && global::gl->m_profile < 2) {
        const Vector2<double> part = texture->GetInternalTexcoord();
        m_scale.identity();
        // A texture may fill just part of its storage. With a part of 0.625 by 0.5 and an identity
        // matrix, texture coordinate (1, 1) lands on (0.625, 0.5), the corner of the content.
        m_scale(0, 0) = static_cast<float>(part.x);
        m_scale(1, 1) = static_cast<float>(part.y);
        SetupMatrix();
      }
    }
  }
  // Runs on a repeated Bind of the same texture too, so its Update is not skipped by the cache.
  m_texture->Update();
}

// glTexParameter changes the texture bound on GL's active unit, so this unit must be active, as it
// is after Bind. The value is stored in the texture object and goes with it to other units. GL's
// enum values are small enough for a float to hold exactly.
void TextureUnit::SetParameter(unsigned parameter, unsigned value) {
  if (!m_texture || !HasGlTarget(m_texture->GetTarget())) return;
  glTexParameterf(m_texture->GetTarget(), parameter, static_cast<GLfloat>(value));
}

void TextureUnit::SetMinFilter(TextureFilter filter) { SetParameter(GL_TEXTURE_MIN_FILTER, opengl::TextureFilter(filter)); }
void TextureUnit::SetMagFilter(TextureFilter filter) {
  SetParameter(GL_TEXTURE_MAG_FILTER, opengl::MagnificationFilter(filter));
}
void TextureUnit::SetSWrap(TextureWrap wrap) { SetParameter(GL_TEXTURE_WRAP_S, opengl::TextureWrap(wrap)); }
void TextureUnit::SetTWrap(TextureWrap wrap) { SetParameter(GL_TEXTURE_WRAP_T, opengl::TextureWrap(wrap)); }

void TextureUnit::SetMipmapGeneration(bool on) {
  if (!m_texture || !HasGlTarget(m_texture->GetTarget())) return;
  glTexParameteri(m_texture->GetTarget(), GL_GENERATE_MIPMAP, on ? GL_TRUE : GL_FALSE);
}

void TextureUnit::LoadMatrix(const Matrix44<float>& matrix) {
  m_matrix = matrix;
  SetupMatrix();
}

void TextureUnit::LoadIdentity() {
  m_matrix.identity();
  SetupMatrix();
}

void TextureUnit::SetupMatrix() {
  const Matrix44<float> m = m_scale * m_matrix;
  // m_loaded is the product last sent, so changing either factor without changing the product
  // costs no GL call. Code that loads a texture matrix on this unit by another route leaves this
  // comparison stale.
  if (m == m_loaded) return;
  m_loaded = m;
  // GL has one texture matrix per unit, so the unit must be active before the load.
  Activate();
  if (global::gl) global::gl->LoadMatrix(IOpenGL::kTexture, m);
}

void TextureUnit::Enable2D() {
  // Activates even when the cached state already matches, so the caller can count on this unit
  // being active afterwards.
  Activate();
  if (m_enabled_2d) return;
  glEnable(GL_TEXTURE_2D);
  m_enabled_2d = true;
}

void TextureUnit::Disable2D() {
  Activate();
  if (!m_enabled_2d) return;
  glDisable(GL_TEXTURE_2D);
  m_enabled_2d = false;
}

void TextureUnit::SetCombineMode(CombineComponent component, CombineMode mode) {
  if (!Combiners()) return;
  Activate();
  const GLfloat value = static_cast<GLfloat>(opengl::CombineMode(mode));
  // Component 0 is colour, 1 is alpha, 2 is both.
  if (component == 0 || component == 2) glTexEnvf(GL_TEXTURE_ENV, GL_COMBINE_RGB, value);
  if (component == 1 || component == 2) glTexEnvf(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, value);
}

void TextureUnit::SetCombineSource(CombineComponent component, unsigned n, CombineSource source,
                                   OperandRepr operand) {
  if (!Combiners()) return;
  Activate();
  const GLfloat src = static_cast<GLfloat>(opengl::CombineSource(source));
  if (component == 0 || component == 2) {
    // The GL constants for arguments 0, 1 and 2 are consecutive, so adding n picks the argument; n
    // must stay in 0 to 2.
    glTexEnvf(GL_TEXTURE_ENV, GL_SRC0_RGB + n, src);
    glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND0_RGB + n, static_cast<GLfloat>(ColourOperand(operand)));
  }
  if (component == 1 || component == 2) {
    glTexEnvf(GL_TEXTURE_ENV, GL_SRC0_ALPHA + n, src);
    glTexEnvf(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA + n, static_cast<GLfloat>(AlphaOperand(operand)));
  }
}

void TextureUnit::SetCombineConstantColor(const Vector4<float>& colour) {
  Activate();
  const GLfloat value[4] = {colour.x, colour.y, colour.z, colour.w};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, value);
}

void TextureUnit::Setup(TextureFilter filter, TextureWrap wrap, double, Vector4<float> border) {
  Setup(filter, filter, wrap, wrap, 1.0, border);
}

// Needs a bound texture with a GL target, since the filter and wrap setters return without effect
// otherwise.
void TextureUnit::Setup(TextureFilter min, TextureFilter mag, TextureWrap s, TextureWrap t, double anisotropy,
                        Vector4<float> border) {
  SetMinFilter(min);
  SetMagFilter(mag);
  SetSWrap(s);
  SetTWrap(t);
  SetAnisotropicFilter(anisotropy);
  SetBorderColor(border);
}

}  // namespace opengl
