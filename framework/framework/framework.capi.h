/* The framework component's exported C entries, beside the core's qmInitCore:
 * the program starts each component through one such entry. */
#ifndef QUILLMOOR_FRAMEWORK_CAPI_H
#define QUILLMOOR_FRAMEWORK_CAPI_H

#include "framework/core/api/qmapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* framework::Initialize: 1 the first time, 0 afterwards. */
QM_API int qmInitFramework(void);

/* Subscribes the system's journal to the log, as the shell does before any
 * component starts: every log line becomes a journal entry (shown by a widget
 * through "setTextAsDebugJournal") and is echoed to standard output. */
QM_API void qmSubscribeDebugJournal(void);

/* Binds an OpenGL device object to the GL context the shell made current and
 * hands each line it logs (source "opengl") to `each`, then one line per GL
 * extension the driver lists. 1 when bound; 0 when no context is current. */
QM_API int qmProbeOpenGL(void (*each)(const char* line, void* user), void* user);

#ifdef __cplusplus
}
#endif

#endif
