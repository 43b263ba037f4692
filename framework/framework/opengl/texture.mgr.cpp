/*
 * Probes the GL device once, builds the texture units and fills the built-in textures, which other
 * code then fetches by number or resource name. Setup needs a current GL context and runs in a
 * fixed order: capabilities, units, the power-of-two override, then the textures, since creating a
 * texture reads the earlier results. The textures are members of the manager, so pointers to them
 * last only as long as it does. Public calls that hand out objects or change pixel storage assert
 * the main thread.
 */
#include "framework/framework/opengl/texture.mgr.h"

#include <GLES/gl.h>

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "framework/core/system/main.thread.h"
#include "framework/core/system/memory.h"
#include "framework/framework/opengl/texture.builtins.h"
#include "framework/image/image.h"
#include "interfaces/framework/opengl.h"

namespace opengl {

namespace {

// Indexed by the Default value, so the order must follow that enum.
const char* const kBuiltInNames[ITextureMgr::kDefaultCount] = {
    "framework/opengl.texture://builtin.white",
    "framework/opengl.texture://builtin.black",
    "framework/opengl.texture://builtin.pink",
    "framework/opengl.texture://builtin.checkerboard",
    "framework/opengl.texture://builtin.terrain",
    "framework/opengl.texture://builtin.failed",
    "framework/opengl.texture://builtin.failed_terrain",
    "framework/opengl.texture://builtin.black_cubemap",
    "framework/opengl.texture://builtin.normalize_cubemap",
    "framework/opengl.texture://builtin.grey_alpha",
};

// Indexed from kTerrain, so these three must stay consecutive in the enum and in this order.
const char* const kBuiltInFiles[3] = {"media/images/UI/terrain.png", "media/images/UI/failed.png",
                                      "media/images/UI/failed_terrain.png"};

// GL_RGBA with GL_RGB data: an NPOT-capable desktop GL takes the 3 x 3
// texture; ES 1.1 refuses the format pair, which reads as "no NPOT".
bool ProbeNpot() {
  // Clears errors left by earlier calls; otherwise one of them would be read below as a refusal of
  // the 3 x 3 texture.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint scratch = 0;
  glGenTextures(1, &scratch);
  glBindTexture(GL_TEXTURE_2D, scratch);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 3, 3, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  const bool npot = glGetError() == GL_NO_ERROR;
  glDeleteTextures(1, &scratch);
  return npot;
}

}  // namespace

// Out-of-range values give an empty string, so the result is never null.
const char* BuiltInName(ITextureMgr::Default which) {
  return which >= 0 && which < ITextureMgr::kDefaultCount ? kBuiltInNames[which] : "";
}

TextureMgr::~TextureMgr() {
  // Built-ins go last first (they are members), units with the array.
  for (int i = kDefaultCount - 1; i >= 0; --i) m_defaults[i].Free();
  delete[] m_units;
}

ITextureUnit* TextureMgr::GetTextureUnit(int i) {
  QM_ASSERT_MAIN_THREAD();
  // Callers can walk the units by counting up until they get null.
  return i >= 0 && i < m_unit_count ? &m_units[i] : nullptr;
}

ITextureObject* TextureMgr::CreateTextureObject() {
  QM_ASSERT_MAIN_THREAD();
  return mem::make<TextureObject>();
}

void TextureMgr::SetPixelStoreUnpackAlignment(int alignment) {
  QM_ASSERT_MAIN_THREAD();
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}
void TextureMgr::SetPixelStorePackAlignment(int alignment) {
  QM_ASSERT_MAIN_THREAD();
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
}

ITextureObject* TextureMgr::GetDefault(Default which) {
  QM_ASSERT_MAIN_THREAD();
  return which >= 0 && which < kDefaultCount ? &m_defaults[which] : nullptr;
}

void TextureMgr::Setup() {
  m_npot = ProbeNpot();
  const qm::string force_pot = global::rscmgr ? global::rscmgr->GetGlobal("force_pot_textures") : qm::string();
  IDeviceCaps* caps = global::gl ? global::gl->GetDeviceCaps() : nullptr;
  // One unit is assumed without multitexturing, and a smaller answer is raised to one, because
  // unit 0 is used unconditionally below.
  GLint units = 1;
  if (caps && caps->m_multitexture) glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  if (units < 1) units = 1;
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  m_max_texture_size = max_size;
  // A repeated Setup replaces the array, so unit pointers handed out before it become invalid.
  delete[] m_units;
  m_unit_count = units;
  m_units = new TextureUnit[units];
  for (int i = 0; i < units; ++i) m_units[i].SetIndex(i);

  // Only profiles below 2, or no device at all, get the fixed-function texture environment.
  if (!global::gl || global::gl->m_profile < 2) {
    // Each unit multiplies its texture with the result of the unit before.
    for (int i = 0; i < units; ++i) {
      TextureUnit& unit = m_units[i];
      unit.Activate();
      glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      unit.SetCombineMode(2, 1);
      unit.SetCombineSource(2, 0, 1, 4);
      unit.SetCombineSource(2, 1, 3, 4);
    }
    m_units[0].Enable2D();
  }
  debug::LogInfo("opengl", "\nTexture size: %i\nTexture units: %i %s\nTexture npot support: %s\n", m_max_texture_size,
                 m_unit_count,
                 m_unit_count == 1 ? " - note that opengl implementatinos that don't support "
                                     "GL_TEXTURE_ENV_COMBINE are forced to use only 1 texture unit"
                                   : "",
                 m_npot ? "yes" : "no");
  // Comes after the log, which therefore reports what the probe found, and before any texture is
  // made, because Create2D asks SupportsNPOT whether to round sizes up. Only the exact text "true"
  // counts.
  if (force_pot == "true") m_npot = false;

  MakeBuiltIns();
  // Back to GL's default of 4, as MakeBuiltIns sets the alignment per image and a Load that
  // returns early would leave it changed.
  SetPixelStoreUnpackAlignment(4);
  handle::Handle none;
  CallbackMap empty;
  LoadDefaultTextures(none, empty);
  SetPixelStoreUnpackAlignment(4);
}

void TextureMgr::MakeBuiltIns() {
  // The three defaults that may come from files are left out here; LoadDefaultTextures handles
  // them.
  static const Default made[] = {kWhite, kBlack, kPink, kCheckerboard, kBlackCubemap, kNormalizeCubemap, kGreyAlpha};
  for (Default which : made) {
    image::Image image;
    if (!MakeBuiltInImage(which, image)) continue;
    // These images have depth 1, from which LoadPixels on its own would make a plain 2D texture,
    // so the cube map is requested first.
    if (which == kBlackCubemap || which == kNormalizeCubemap) m_defaults[which].CreateCubeMap(2, 256, 256, 2);
    SetPixelStoreUnpackAlignment(static_cast<int>(image.GetImageInfo().alignment));
    m_defaults[which].Load(image, 0, 0);
    if (global::rscmgr) global::rscmgr->Add(kBuiltInNames[which], &m_defaults[which]);
  }
}

// Both arguments are ignored, and Setup passes empty ones.
void TextureMgr::LoadDefaultTextures(handle::Handle, CallbackMap&) {
  for (int i = 0; i < 3; ++i) {
    TextureObject& texture = m_defaults[kTerrain + i];
    const Default which = static_cast<Default>(kTerrain + i);
    qm::string found = kBuiltInFiles[i];
    image::Image drawn;
    // A bundle may bring its own picture; without one it is drawn here.
    if (image::Image::FindImageFile(found) != image::Image::kUnknown) {
      // With a local server this only starts the load, so the texture can be registered below
      // before its pixels arrive.
      texture.Setup(kBuiltInFiles[i]);
    } else if (MakeBuiltInImage(which, drawn)) {
      SetPixelStoreUnpackAlignment(static_cast<int>(drawn.GetImageInfo().alignment));
      texture.Load(drawn, 0, 0);
    }
    if (global::rscmgr) global::rscmgr->Add(kBuiltInNames[kTerrain + i], &texture);
  }
}

}  // namespace opengl
