/*
 * Turns the driver's four strings into the feature flags and the maximum profile that other code
 * consults. Init fetches the strings and InitFrom does the work, so the rules can also be run on
 * given strings without a GL context. Flags are first set from defaults and extensions, then
 * lowered by the vendor rules, and finally logged.
 */
#include "framework/framework/opengl/device.caps.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cctype>

#include "framework/core/debug/log.h"

namespace opengl {

namespace {

const char* Text(const GLubyte* text) { return reinterpret_cast<const char*>(text); }

// "ATI" as a word of its own: a plain substring test would also match
// "CORPORATION" and take buffer objects away from other vendors' drivers.
bool ContainsWord(const qm::string& text, const char* word) {
  // Each hit counts only if no letter or digit touches it. In "CORPORATION" the hit follows an R,
  // so the search moves on one character; "ATI Technologies" matches at 0.
  const size_t length = std::char_traits<char>::length(word);
  for (size_t at = text.find(word); at != qm::string::npos; at = text.find(word, at + 1)) {
    // The cast is needed because isalnum is undefined for negative char values.
    bool starts = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
    bool ends = at + length == text.size() || !std::isalnum(static_cast<unsigned char>(text[at + length]));
    if (starts && ends) return true;
  }
  return false;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

}  // namespace

// For "GL_A  GL_B" with two blanks, the first piece ends at 4, the empty run at 5 is skipped, and
// the second piece runs from 6 to 10.
qm::vector<qm::string> SplitExtensions(const qm::string& text) {
  qm::vector<qm::string> pieces;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == qm::string::npos) end = text.size();
    if (end > at) pieces.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return pieces;
}

void DeviceCaps::Init() {
  // Needs a current GL context. Text passes a null result through, and InitFrom handles it.
  InitFrom(Text(glGetString(GL_VENDOR)), Text(glGetString(GL_RENDERER)), Text(glGetString(GL_VERSION)),
           Text(glGetString(GL_EXTENSIONS)));
}

void DeviceCaps::InitFrom(const char* vendor, const char* renderer, const char* version, const char* extensions) {
  // The fallbacks keep a null out of the string members and out of the log call below.
  m_vendor = vendor ? vendor : "dunno";
  m_renderer = renderer ? renderer : "elephino";
  m_version = version ? version : "1.1.0";
  debug::LogInfo("opengl", "OpenGL driver: %s %s %s\n", m_vendor.c_str(), m_renderer.c_str(), m_version.c_str());
  // The list must be filled before the ExtensionSupported calls below. A null string leaves it as
  // it was.
  if (extensions) m_extensions = SplitExtensions(extensions);

  m_multitexture = true;
  m_texture_env_combine = true;
  m_vertex_buffer_object = true;
  m_stencil = true;
  // Profile 3 is the starting point; the rules below can only lower it to 1.
  m_max_profile = 3;
  m_cube_map = ExtensionSupported("GL_ARB_texture_cube_map");
  m_s3tc = ExtensionSupported("GL_EXT_texture_compression_s3tc");
  m_pvrtc = ExtensionSupported("GL_IMG_texture_compression_pvrtc");
  m_packed_depth_stencil = ExtensionSupported("EXT_packed_depth_stencil");
  m_point_sprite = ExtensionSupported("GL_ARB_point_sprite");
  m_occlusion_query = ExtensionSupported("GL_NV_occlusion_query");
  m_anisotropic = ExtensionSupported("GL_EXT_texture_filter_anisotropic");
  // Both program extensions are required, so lacking either one is enough to drop the profile.
  if (!ExtensionSupported("GL_ARB_vertex_program") || !ExtensionSupported("GL_ARB_fragment_program")) {
    m_max_profile = 1;
  }
  // These vendor rules come after the defaults because they override them. Clearing the buffer
  // flag makes BufferObject keep its data in client memory.
  if (ContainsWord(m_vendor, "ATI") || ContainsWord(m_renderer, "ATI")) {
    m_max_profile = 1;
    m_vertex_buffer_object = false;
  }
  // A plain, case-sensitive substring test on either string, unlike the whole-word test above.
  if (m_vendor.find("Intel") != qm::string::npos || m_renderer.find("Intel") != qm::string::npos) {
    m_max_profile = 1;
    m_stencil = false;
  }
  // One of the two formats is enough to avoid the warning, which changes no flag.
  if (!m_s3tc && !m_pvrtc) {
    debug::LogWarning("opengl",
                      "GL_EXT_texture_compression_s3tc and GL_IMG_texture_compression_pvrtc not supported. "
                      "Quillmoor iPhone Basic won't use texture compression.\n");
  }
  debug::LogInfo("opengl", "\n");
  debug::LogInfo("opengl", "GL_ARB_multitexture supported: %s\n", YesNo(m_multitexture));
  debug::LogInfo("opengl", "GL_ARB_texture_env_combine supported: %s\n", YesNo(m_texture_env_combine));
  debug::LogInfo("opengl", "GL_EXT_texture_compression_s3tc supported: %s\n", YesNo(m_s3tc));
  debug::LogInfo("opengl", "GL_IMG_texture_compression_pvrtc supported: %s\n", YesNo(m_pvrtc));
  debug::LogInfo("opengl", "GL_ARB_vertex_buffer_object supported: %s\n", YesNo(m_vertex_buffer_object));
  debug::LogInfo("opengl", "Stencil supported: %s\n", YesNo(m_stencil));
  debug::LogInfo("opengl", "Maximum rendering profile supported: %i\n", static_cast<int>(m_max_profile));
}

bool DeviceCaps::ExtensionSupported(const qm::string& name) const {
  // Compares whole names, so an extension whose name merely begins with the requested one does not
  // count.
  return std::find(m_extensions.begin(), m_extensions.end(), name) != m_extensions.end();
}

bool DeviceCaps::ExtensionSupported(const char* name) const { return ExtensionSupported(qm::string(name)); }

}  // namespace opengl
