/* PNG files through libpng, the one adapter between the project and the
 * library: the frames a person looks at, and the expected images the render
 * tests compare with. */
#ifndef QUILLMOOR_PNG_FILE_H
#define QUILLMOOR_PNG_FILE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes width x height RGBA pixels given bottom row first (as GL reads
 * them) as an 8-bit RGBA PNG, top row first. 1 on success; 0 with the reason
 * on stderr. Written through a temporary file beside the target that takes
 * its name when complete, so a failed write leaves an existing file as it
 * was and no partial one. */
int qmWritePng(const char* path, int width, int height, const unsigned char* rgba_bottom_up);

/* The largest side a PNG may have to be read; larger ones are refused before
 * anything is allocated. */
#define QM_PNG_MAX_SIDE 8192

/* Reads a PNG of any colour type as 8-bit RGBA, top row first, into a buffer
 * from malloc (*rgba, width x height x 4 bytes; the caller frees it). 1 on
 * success; 0 with the reason in error (error_size bytes, may be 0) and
 * *rgba null. */
int qmReadPng(const char* path, int* width, int* height, unsigned char** rgba, char* error, size_t error_size);
/* The same for a PNG held in memory. */
int qmReadPngMemory(const void* data, size_t size, int* width, int* height, unsigned char** rgba, char* error,
                    size_t error_size);
/* The same, asking go_on(context) before each piece of the file libpng
 * reads as it decodes (a few KiB at a time): once it answers 0 the read
 * stops and fails, so a caller can bound a decode's time. */
int qmReadPngMemoryWhile(const void* data, size_t size, int (*go_on)(void* context), void* context, int* width,
                         int* height, unsigned char** rgba, char* error, size_t error_size);

#ifdef __cplusplus
}
#endif

#endif
