/* Frames a person looks at, written as PNG through libpng: the one adapter
 * between the program and the library. */
#ifndef QUILLMOOR_PNG_WRITER_H
#define QUILLMOOR_PNG_WRITER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Writes width x height RGBA pixels given bottom row first (as GL reads
 * them) as an 8-bit RGBA PNG, top row first. 1 on success; 0 with the reason
 * on stderr (the partial file is removed). */
int qmWritePng(const char* path, int width, int height, const unsigned char* rgba_bottom_up);

#ifdef __cplusplus
}
#endif

#endif
