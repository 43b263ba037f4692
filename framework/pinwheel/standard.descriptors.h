/* Descriptors 0, 1 and 2 made to exist. A program started without one of
 * them (`2>&-`, as some launchers start it) would give its number to the
 * first file, socket or X connection it opens, and what it then writes as
 * standard output or error (its own lines, the page worker's) would go into
 * that: into the X protocol stream, hanging the window. Each one closed is
 * opened on /dev/null instead. Main thread, first thing in main, before
 * anything opens a descriptor. */
#ifndef QUILLMOOR_STANDARD_DESCRIPTORS_H
#define QUILLMOOR_STANDARD_DESCRIPTORS_H

#ifdef __cplusplus
extern "C" {
#endif

/* 0, or -1 when /dev/null could not be opened in place of a closed one. */
int qmOpenStandardDescriptors(void);

#ifdef __cplusplus
}
#endif

#endif
