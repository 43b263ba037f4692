// The viewport: the window box, clearing, read-back and the aspect ratio.
#include <GLES/gl.h>

#include <cmath>

#include "framework/core/global.h"
#include "framework/core/string/string.util.h"
#include "framework/framework/opengl/gl.state.h"
#include "framework/generic/truncate.h"
#include "interfaces/resource.h"

namespace opengl {

namespace {
// "aspect_ratio_multiplier", read once; 0 or an infinity (or nothing) is 1.
double AspectMultiplier() {
  // The static is filled on the first call, so global::rscmgr must exist by then, and later
  // changes of the global have no effect.
  static const double multiplier = [] {
    double value = core::StringUtil::ToFlt(global::rscmgr->GetGlobal("aspect_ratio_multiplier"));
    return value == 0.0 || std::isinf(value) || std::isnan(value) ? 1.0 : value;
  }();
  return multiplier;
}
}  // namespace

// Keeps the corners for GetWindowRect and GetAspectRatio but leaves the box's z range alone. GL
// wants a size: corners (10, 20) and (330, 500) give 320 by 480.
void Viewport::SetWindow(const AABR<int>& r) {
  m_box.min.x = r.min.x;
  m_box.min.y = r.min.y;
  m_box.max.x = r.max.x;
  m_box.max.y = r.max.y;
  glViewport(r.min.x, r.min.y, r.max.x - r.min.x, r.max.y - r.min.y);
  glDepthRangef(0.0f, 1.0f);
}

void Viewport::SetWindow(const AABB<double>& b) {
  // The size is converted from the difference of the corners, GetWindowRect converts the corners
  // themselves. With truncation, x from 0.5 to 10.2 gives a width of 9 here and 10 there.
  m_box = b;
  glViewport(truncate_to<int>(b.min.x), truncate_to<int>(b.min.y), truncate_to<int>(b.max.x - b.min.x),
             truncate_to<int>(b.max.y - b.min.y));
  glDepthRangef(static_cast<float>(b.min.z), static_cast<float>(b.max.z));
}

void Viewport::SetClearColor(const Vector4<float>& c) { glClearColor(c.x, c.y, c.z, c.w); }
void Viewport::SetClearStencil(unsigned value) { glClearStencil(static_cast<GLint>(value)); }
void Viewport::SetClearDepth(float value) { glClearDepthf(value); }

void Viewport::Clear(bool colour, bool depth, bool stencil) {
  // One glClear takes all chosen buffers together; with no flag set the mask is 0 and nothing is
  // cleared.
  glClear((colour ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0) |
          (stencil ? GL_STENCIL_BUFFER_BIT : 0));
}

AABR<int> Viewport::GetWindowRect() const {
  return AABR<int>(truncate_to<int>(m_box.min.x), truncate_to<int>(m_box.min.y), truncate_to<int>(m_box.max.x),
                   truncate_to<int>(m_box.max.y));
}

double Viewport::GetAspectRatio() const {
  // A 320 by 480 window with multiplier 1 gives about 0.667.
  return (m_box.max.x - m_box.min.x) * AspectMultiplier() / (m_box.max.y - m_box.min.y);
}

void Viewport::ReadPixels(int format, int type, void* destination) {
  AABR<int> r = GetWindowRect();
  ReadPixels(r.min.x, r.min.y, r.max.x - r.min.x, r.max.y - r.min.y, format, type, destination);
}

void Viewport::ReadPixels(int x, int y, int width, int height, int format, int type, void* destination) {
  // The destination must hold the whole rectangle, with rows padded to GL's pack alignment (4
  // bytes by default). Rows arrive bottom first.
  glReadPixels(x, y, width, height, static_cast<GLenum>(format), static_cast<GLenum>(type), destination);
}

}  // namespace opengl
