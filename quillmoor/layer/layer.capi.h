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

#ifdef __cplusplus
}
#endif

#endif
