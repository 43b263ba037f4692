/* The program's frames mode: starts the framework through the exported C
 * interface only, builds a small widget tree and runs frames, offscreen or
 * in an X11 window. */
#ifndef QUILLMOOR_FRAMES_H
#define QUILLMOOR_FRAMES_H

#include "framework/core/api/qmapi.h"

/* argv holds the mode's own options (after "frames"). Exit status. */
int qmRunFrames(qmHandle ctx, int argc, char** argv);

#endif
