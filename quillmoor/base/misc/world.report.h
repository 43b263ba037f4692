/* A report on a world bundle, for the program's "world" command:
 * its packs through the pack manager, its coverage shapefile (from the
 * starter cache archive) through the coverage map, and one decoded imagery
 * tile and one decoded terrain tile written as BMP images. */
#ifndef QUILLMOOR_BASE_WORLD_REPORT_H
#define QUILLMOOR_BASE_WORLD_REPORT_H

#include "framework/core/api/qmapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads `bundle`/config.ini into the configuration globals, then hands each
 * line of the report to `each`: the maps with their resolution, the stacks of
 * the shell's slots 0 and 3 as interned ids, and per pack and map the tiles
 * per level. Writes "world-imagery.bmp" (the root imagery tile, north up) and
 * "world-terrain.bmp" (the root terrain tile, grey by height) into
 * `image_folder`. Returns 1 when every part was read, 0 otherwise (the
 * reason is reported as a line). */
QM_API int qmReportWorld(const char* bundle, const char* image_folder, void (*each)(const char* line, void* user),
                         void* user);

#ifdef __cplusplus
}
#endif

#endif
