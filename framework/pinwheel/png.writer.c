/*
 * Writes a bottom-up RGBA buffer to a PNG file through libpng, turning the rows over on the way.
 * Failures once the file is open close and remove it.
 */
#include "framework/pinwheel/png.writer.h"

#include <png.h>
#include <setjmp.h>
#include <stdio.h>

int qmWritePng(const char* path, int width, int height, const unsigned char* rgba_bottom_up) {
  if (!path || width <= 0 || height <= 0 || !rgba_bottom_up) return 0;
  FILE* file = fopen(path, "wb");
  if (!file) {
    perror(path);
    return 0;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  /* libpng reports errors by jumping back to this setjmp, so a failure in the png calls below ends
     in this cleanup. */
  if (!info || setjmp(png_jmpbuf(png))) {
    fprintf(stderr, "%s: writing the PNG failed\n", path);
    png_destroy_write_struct(&png, info ? &info : NULL);
    fclose(file);
    remove(path);
    return 0;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  /* Widened before multiplying, so large pictures do not overflow int. */
  size_t stride = (size_t)width * 4;
  for (int row = height - 1; row >= 0; --row) png_write_row(png, rgba_bottom_up + (size_t)row * stride);
  png_write_end(png, NULL);
  png_destroy_write_struct(&png, &info);
  /* Buffered bytes may reach the disk only here, so a full disk can first show at the close. */
  if (fclose(file) != 0) {
    perror(path);
    remove(path);
    return 0;
  }
  return 1;
}
