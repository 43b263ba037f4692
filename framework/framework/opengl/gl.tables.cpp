/*
 * Converts the interfaces' small numbers to GL constants by array position. Every public function
 * goes through Lookup, so an index past the end and a gap inside a table both give kNoGlValue.
 * Moving an entry changes what callers' numbers mean.
 */
#include "framework/framework/opengl/gl.tables.h"

#include <cstddef>

namespace opengl {

namespace {

template <size_t N>
GLenum Lookup(const GLenum (&table)[N], unsigned index) {
  // N is deduced from the array, so the bound follows the table: kMatrices has 3 entries, and
  // index 3 gives kNoGlValue.
  return index < N ? table[index] : kNoGlValue;
}

// Strip is 2 and loop is 3 here, the reverse of GL's own numbering, so an index cannot be passed
// to GL unconverted.
const GLenum kPrimitives[] = {GL_POINTS,         GL_LINES,         GL_LINE_STRIP, GL_LINE_LOOP,
                              GL_TRIANGLES,      GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, kNoGlValue};
// Gaps hold their place so that GL_FLOAT stays at 6.
const GLenum kElements[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                            kNoGlValue, kNoGlValue, GL_FLOAT, kNoGlValue};
const GLenum kMatrices[] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};
// Indexes 10 to 14 are known but have no equivalent.
const GLenum kFactors[] = {GL_ZERO,      GL_ONE,       GL_SRC_COLOR,          GL_ONE_MINUS_SRC_COLOR,
                           GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                           GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, kNoGlValue,   kNoGlValue,
                           kNoGlValue,   kNoGlValue,  kNoGlValue};
const GLenum kConditions[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Slots 5 and 6 are gaps that keep GL_INVERT at 7.
const GLenum kStencilOps[] = {GL_ZERO, GL_KEEP, GL_REPLACE, GL_INCR, GL_DECR, kNoGlValue, kNoGlValue, GL_INVERT};
const GLenum kLogicOps[] = {GL_CLEAR, GL_AND,    GL_AND_REVERSE, GL_COPY,          GL_AND_INVERTED, GL_NOOP,
                            GL_XOR,   GL_OR,     GL_NOR,         GL_EQUIV,         GL_INVERT,       GL_OR_REVERSE,
                            GL_COPY_INVERTED, GL_OR_INVERTED, GL_NAND, GL_SET};

}  // namespace

GLenum PrimitiveMode(unsigned type) { return Lookup(kPrimitives, type); }
GLenum ElementType(unsigned type) { return Lookup(kElements, type); }
GLenum MatrixStack(unsigned type) { return Lookup(kMatrices, type); }
GLenum BlendingFactor(unsigned factor) { return Lookup(kFactors, factor); }
GLenum Condition(unsigned condition) { return Lookup(kConditions, condition); }
GLenum StencilOp(unsigned op) { return Lookup(kStencilOps, op); }
GLenum LogicOp(unsigned op) { return Lookup(kLogicOps, op); }

}  // namespace opengl
