/*
 * Wraps the framework's offscreen view: Create records whether it was made, and the destructor
 * destroys it only then.
 */
#include "framework/generic/test/egl.context.h"

#include "framework/framework/window/gl.view.egl.h"

namespace test {

bool GlesContext::Create(std::string* error) {
  m_created = qmGLViewCreate(16, 16) == 1;
  if (!m_created) *error = qmGLViewError();
  return m_created;
}

GlesContext::~GlesContext() {
  if (m_created) qmGLViewDestroy();
}

}  // namespace test
