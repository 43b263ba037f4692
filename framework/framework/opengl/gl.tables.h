#pragma once
// The fixed tables from the interfaces' small enumerations to GL values. A
// value outside a table, or one without a GL equivalent, gives all ones,
// which GL rejects (the call then does nothing).
#include <GLES/gl.h>

namespace opengl {

constexpr GLenum kNoGlValue = 0xFFFFFFFFu;

GLenum PrimitiveMode(unsigned type);
GLenum ElementType(unsigned type);
GLenum MatrixStack(unsigned type);
GLenum BlendingFactor(unsigned factor);
GLenum Condition(unsigned condition);
GLenum StencilOp(unsigned op);
GLenum LogicOp(unsigned op);

}  // namespace opengl
