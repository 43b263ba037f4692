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

#ifdef __cplusplus
}
#endif

#endif
