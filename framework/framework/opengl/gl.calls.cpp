/*
 * Fills the table by position, so entries must follow GlCalls' field order.
 */
#include "framework/framework/opengl/gl.calls.h"

namespace opengl {

GlCalls gl_calls = {glEnable, glDisable, glDepthMask, glBindBuffer, glMatrixMode};

}  // namespace opengl
