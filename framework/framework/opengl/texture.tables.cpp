/*
 * Turns the small integer codes of the texture interfaces into GL ES 1.1 constants. Each function
 * indexes a constant table with the code, so a table's order is the numbering of its enumeration
 * and must change with it. The functions keep no state and call no GL; TextureUnit passes their
 * results straight to glTexParameter and glTexEnv.
 */
#include "framework/framework/opengl/texture.tables.h"

#include <GLES/glext.h>

namespace opengl {

namespace {
// N is deduced from the array argument, so the bound follows the table when a row is added.
template <unsigned N>
GLenum Lookup(const GLenum (&table)[N], unsigned i) {
  return i < N ? table[i] : kNoGlValue;
}
}  // namespace

TextureFormat TextureFormatOf(unsigned format) {
  // ES 1.1 wants the pixel format of an upload equal to the internal format,
  // so alpha and luminance-alpha textures are allocated in their own format.
  static const TextureFormat table[] = {
      {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, true, true},
      {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, true, true},
      {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, true, true},
      {kNoGlValue, GL_LUMINANCE, GL_FLOAT, true, false},
      {kNoGlValue, GL_RGBA, GL_FLOAT, true, false},
      {kNoGlValue, GL_LUMINANCE, GL_FLOAT, true, false},
      {kNoGlValue, GL_RGBA, GL_FLOAT, true, false},
      {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, false, false},
      {0x83F2 /* DXT3 */, 0, 0, false, false},
      {0x83F3 /* DXT5 */, 0, 0, false, false},
      {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, false, false},
      {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, false, false},
      {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true, false},
      {kNoGlValue, GL_LUMINANCE, GL_FLOAT, true, false},
  };
  // The row number is the format code: 2 gives GL_RGBA, 12 gives GL_RGB with 5-6-5 pixels, and 14
  // or more falls through to the line below.
  if (format < sizeof(table) / sizeof(table[0])) return table[format];
  return {kNoGlValue, GL_RGBA, GL_UNSIGNED_BYTE, true, true};
}

GLenum TextureFilter(unsigned filter) {
  static const GLenum table[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
                                 GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
  return Lookup(table, filter);
}

GLenum MagnificationFilter(unsigned filter) {
  // Magnification never reads mip levels, and GL refuses the mipmap values
  // for it: a mipmap code magnifies with its filter within one level.
  static const GLenum table[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST, GL_NEAREST, GL_LINEAR, GL_LINEAR};
  return Lookup(table, filter);
}

GLenum TextureWrap(unsigned wrap) {
  // Code 1 is the repeating one; 0, 2 and 3 share clamp-to-edge, as ES 1.1 core offers just these
  // two wrap modes.
  static const GLenum table[] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
  return Lookup(table, wrap);
}

GLenum CombineMode(unsigned mode) {
  static const GLenum table[] = {GL_REPLACE, GL_MODULATE, GL_ADD, GL_ADD_SIGNED, GL_SUBTRACT, GL_INTERPOLATE};
  return Lookup(table, mode);
}

GLenum CombineSource(unsigned source) {
  static const GLenum table[] = {GL_PRIMARY_COLOR, GL_TEXTURE, GL_CONSTANT, GL_PREVIOUS};
  return Lookup(table, source);
}

GLenum ColourOperand(unsigned operand) {
  // Codes 4 and 5 mean colour here and alpha in AlphaOperand, so one code can serve both halves of
  // a combiner: 4 gives GL_SRC_COLOR for RGB and GL_SRC_ALPHA for alpha.
  static const GLenum table[] = {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                 GL_ONE_MINUS_SRC_ALPHA, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR};
  return Lookup(table, operand);
}

GLenum AlphaOperand(unsigned operand) {
  static const GLenum table[] = {0, 0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
  return Lookup(table, operand);
}

}  // namespace opengl
