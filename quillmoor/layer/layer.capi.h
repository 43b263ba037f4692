/* The vector-layer component's exported C entry: the program starts it after
 * the globe data model's and before the local server's. */
#ifndef QUILLMOOR_LAYER_CAPI_H
#define QUILLMOOR_LAYER_CAPI_H

#include "framework/core/api/qmapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* VectorLayer::Initialize: 1 the first time, 0 afterwards. */
QM_API int qmInitLayers(void);
/* Registers the filter and animator classes after the client's, so their
 * ids follow the client's: 1 the first time, 0 afterwards. Main thread. */
QM_API int qmRegisterFilterClasses(void);
/* The application's layers as the shell sets them up when the coverage map
 * arrives: its seven filters, then of "borders" (lines), "ppl" and
 * "layer_550.points" (points) those named in the comma-separated `list`
 * (null: all three; "" or "none": none), configured and enabled. Takes the
 * API lock; main thread. 0 when a filter class is not registered. */
QM_API int qmSetUpApplicationLayers(const char* list);

/* An area layer bound to the data set `name` of the world and enabled: it
 * loads as frames run and is draped over the relief in its features'
 * colours. The layer lives as long as the process. 1, or 0 for a null or
 * empty name. Main thread. (A stand-in until the layers' scriptable classes
 * make layers by name.) */
QM_API int qmDrapeAreaLayer(const char* name);

#ifdef __cplusplus
}
#endif

#endif
