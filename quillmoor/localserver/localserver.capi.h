/* The local tile server's exported C entry, beside qmInitBase: the program
 * starts the component through it, after the globe data model's. */
#ifndef QUILLMOOR_LOCALSERVER_CAPI_H
#define QUILLMOOR_LOCALSERVER_CAPI_H

#include "framework/core/api/qmapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* server::Initialize (the server object and its scriptable classes): 1 the
 * first time, 0 afterwards. */
QM_API int qmInitLocalServer(void);

#ifdef __cplusplus
}
#endif

#endif
