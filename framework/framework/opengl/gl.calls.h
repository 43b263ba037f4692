#pragma once
// The GL entry points whose calls the state caches save, reached through one
// table so that tests can count them (they swap in counting wrappers that
// forward to GL). Everything else calls GL directly.
#include <GLES/gl.h>

namespace opengl {

struct GlCalls {
  void (*Enable)(GLenum cap);
  void (*Disable)(GLenum cap);
  void (*DepthMask)(GLboolean flag);
  void (*BindBuffer)(GLenum target, GLuint buffer);
  void (*MatrixMode)(GLenum mode);
};

// Starts out holding GL's own functions.
extern GlCalls gl_calls;

}  // namespace opengl
