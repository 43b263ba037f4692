/* The globe client's exported C entry: the program starts the component
 * through it, last, after the scene graph's. */
#ifndef QUILLMOOR_CLIENT_CAPI_H
#define QUILLMOOR_CLIENT_CAPI_H

#include "framework/core/api/qmapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* client::Initialize: 1 the first time, 0 afterwards. */
QM_API int qmInitClient(void);

#ifdef __cplusplus
}
#endif

#endif
