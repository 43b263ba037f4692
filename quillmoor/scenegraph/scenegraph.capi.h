/* The scene graph's exported C entry: the program starts the component
 * through it, after the local server's and before the client's. */
#ifndef QUILLMOOR_SCENEGRAPH_CAPI_H
#define QUILLMOOR_SCENEGRAPH_CAPI_H

#include "framework/core/api/qmapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* scenegraph::Initialize: 1 the first time, 0 afterwards. */
QM_API int qmInitScenegraph(void);

/* A marker standing on the ground at longitude, latitude (degrees) whose
 * ground lies `ground` metres above sea level: an orange upside-down square
 * pyramid, its tip on the ground, `size` metres high and wide. The marker's
 * node id, or -1 for a value out of range or not finite (nothing added).
 * Main thread, with the graph started; the graph owns the marker. */
QM_API int qmSceneAddMarker(double longitude, double latitude, double ground, double size);

/* Arms a pick at (x, y), GL window coordinates (origin bottom left); the
 * next rendered frame answers it. 0 when there is no graph. */
QM_API int qmScenePick(int x, int y);

/* The node the last answered pick found, -1 for none; -2 while a pick waits
 * or none was asked for. */
QM_API int qmSceneLastPicked(void);

#ifdef __cplusplus
}
#endif

#endif
