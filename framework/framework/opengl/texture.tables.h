#pragma once
// The texture enumerations of the interfaces as GL values. A value outside a
// table, or one without a GL equivalent on ES 1.1, gives kNoGlValue.
#include <GLES/gl.h>

#include "framework/framework/opengl/gl.tables.h"

namespace opengl {

// How Create2D allocates one internal format: the GL internal format, the
// pixel format and type of the empty upload, and whether anything is
// allocated at all (compressed formats arrive with their data).
struct TextureFormat {
  GLenum internal;
  GLenum pixel_format;
  GLenum type;
  bool allocated;
  bool padded;  // gets the zero row/column beside the content
};
TextureFormat TextureFormatOf(unsigned format);

GLenum TextureFilter(unsigned filter);
GLenum MagnificationFilter(unsigned filter);
GLenum TextureWrap(unsigned wrap);
GLenum CombineMode(unsigned mode);
GLenum CombineSource(unsigned source);
GLenum ColourOperand(unsigned operand);
GLenum AlphaOperand(unsigned operand);

}  // namespace opengl
