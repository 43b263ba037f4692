/* The globe data model's exported C entry, beside qmInitCore and
 * qmInitFramework: the program starts the component through it, after the
 * framework's. */
#ifndef QUILLMOOR_BASE_CAPI_H
#define QUILLMOOR_BASE_CAPI_H

#include "framework/core/api/qmapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* base::Initialize: 1 the first time, 0 afterwards. */
QM_API int qmInitBase(void);

#ifdef __cplusplus
}
#endif

#endif
