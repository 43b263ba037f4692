/* mkstemp, fdopen and fchmod are POSIX; fopencookie is glibc's. */
#define _GNU_SOURCE

#include "framework/image/png.file.h"

#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Encodes the picture into an open file; false (said on stderr) when libpng
 * gives up. The file stays open. */
static int write_png(FILE* file, const char* path, int width, int height, const unsigned char* rgba_bottom_up) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  if (!info || setjmp(png_jmpbuf(png))) {
    fprintf(stderr, "%s: writing the PNG failed\n", path);
    png_destroy_write_struct(&png, info ? &info : NULL);
    return 0;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  size_t stride = (size_t)width * 4;
  for (int row = height - 1; row >= 0; --row) png_write_row(png, rgba_bottom_up + (size_t)row * stride);
  png_write_end(png, NULL);
  png_destroy_write_struct(&png, &info);
  return 1;
}

/* The PNG is written to a temporary file beside the target, which takes the
 * target's name only when complete: a failed write leaves an older file of
 * that name as it was. A target that is a character device (/dev/null) is
 * written in place: renaming over it would put a plain file where the device
 * was. */
int qmWritePng(const char* path, int width, int height, const unsigned char* rgba_bottom_up) {
  if (!path || width <= 0 || height <= 0 || !rgba_bottom_up) return 0;
  struct stat target;
  if (stat(path, &target) == 0 && S_ISCHR(target.st_mode)) {
    FILE* device = fopen(path, "wb");
    if (!device) {
      perror(path);
      return 0;
    }
    const int written = write_png(device, path, width, height, rgba_bottom_up);
    return (fclose(device) == 0) && written;
  }
  size_t length = strlen(path);
  char* temporary = malloc(length + sizeof ".XXXXXX");
  if (!temporary) return 0;
  memcpy(temporary, path, length);
  memcpy(temporary + length, ".XXXXXX", sizeof ".XXXXXX");
  int fd = mkstemp(temporary);
  FILE* file = fd >= 0 ? fdopen(fd, "wb") : NULL;
  if (!file) {
    perror(path);
    if (fd >= 0) {
      close(fd);
      remove(temporary);
    }
    free(temporary);
    return 0;
  }
  if (!write_png(file, path, width, height, rgba_bottom_up)) {
    fclose(file);
    remove(temporary);
    free(temporary);
    return 0;
  }
  /* mkstemp makes the file readable by its owner alone; a picture is for
   * anyone to look at, as fopen would have made it. */
  int failed = fchmod(fileno(file), 0644) != 0 || fflush(file) != 0;
  if (fclose(file) != 0) failed = 1;
  if (failed || rename(temporary, path) != 0) {
    perror(path);
    remove(temporary);
    free(temporary);
    return 0;
  }
  free(temporary);
  return 1;
}

/* Reading goes through libpng's simplified interface, which reports every
 * error of the file through the image's message instead of a long jump. */
static int finish_read(png_image* image, int* width, int* height, unsigned char** rgba, char* error,
                       size_t error_size) {
  *rgba = NULL;
  if (PNG_IMAGE_FAILED(*image)) {
    if (error_size) snprintf(error, error_size, "%s", image->message);
    png_image_free(image);
    return 0;
  }
  if (image->width == 0 || image->height == 0 || image->width > QM_PNG_MAX_SIDE || image->height > QM_PNG_MAX_SIDE) {
    if (error_size)
      snprintf(error, error_size, "size %u x %u is outside 1..%d", (unsigned)image->width, (unsigned)image->height,
               QM_PNG_MAX_SIDE);
    png_image_free(image);
    return 0;
  }
  image->format = PNG_FORMAT_RGBA;
  /* 16-bit samples are sRGB-encoded like 8-bit ones unless the file says
   * otherwise; libpng would take them as linear and brighten every shade. */
  image->flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  unsigned char* pixels = malloc(PNG_IMAGE_SIZE(*image));
  if (!pixels) {
    if (error_size) snprintf(error, error_size, "out of memory");
    png_image_free(image);
    return 0;
  }
  if (!png_image_finish_read(image, NULL, pixels, 0, NULL)) {
    if (error_size) snprintf(error, error_size, "%s", image->message);
    png_image_free(image);
    free(pixels);
    return 0;
  }
  *width = (int)image->width;
  *height = (int)image->height;
  *rgba = pixels;
  return 1;
}

int qmReadPng(const char* path, int* width, int* height, unsigned char** rgba, char* error, size_t error_size) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_file(&image, path);
  return finish_read(&image, width, height, rgba, error, error_size);
}

int qmReadPngMemory(const void* data, size_t size, int* width, int* height, unsigned char** rgba, char* error,
                    size_t error_size) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&image, data, size);
  return finish_read(&image, width, height, rgba, error, error_size);
}

/* A PNG in memory as a stream whose every read first asks whether to go on. */
struct guarded_source {
  const unsigned char* data;
  size_t size;
  size_t at;
  int (*go_on)(void* context);
  void* context;
};

static ssize_t read_guarded(void* cookie, char* into, size_t wanted) {
  struct guarded_source* source = cookie;
  if (!source->go_on(source->context)) return -1;
  const size_t n = wanted < source->size - source->at ? wanted : source->size - source->at;
  memcpy(into, source->data + source->at, n);
  source->at += n;
  return (ssize_t)n;
}

int qmReadPngMemoryWhile(const void* data, size_t size, int (*go_on)(void* context), void* context, int* width,
                         int* height, unsigned char** rgba, char* error, size_t error_size) {
  struct guarded_source source = {data, size, 0, go_on, context};
  cookie_io_functions_t functions = {read_guarded, NULL, NULL, NULL};
  FILE* stream = fopencookie(&source, "r", functions);
  *rgba = NULL;
  if (!stream) {
    if (error_size) snprintf(error, error_size, "out of memory");
    return 0;
  }
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_stdio(&image, stream);
  const int read = finish_read(&image, width, height, rgba, error, error_size);
  fclose(stream);
  return read;
}
