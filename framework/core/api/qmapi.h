/* The exported C interface of the object model. A caller creates a context,
 * sends messages to objects by handle and method id with a type-code string
 * ("u" unsigned, "f" double, "*" text, "@" object handle) and reads results
 * and errors back from the context. Every entry takes the API lock. */
#ifndef QUILLMOOR_QMAPI_H
#define QUILLMOOR_QMAPI_H

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QM_API __attribute__((visibility("default")))

typedef unsigned qmHandle;

/* Result attributes of a context. */
#define QM_ATTR_RESULT 1001u
#define QM_ATTR_RESULT_TYPE 1002u

/* Result types. */
#define QM_RESULT_NONE 0
#define QM_RESULT_STRING 1
#define QM_RESULT_FLOAT 2
#define QM_RESULT_INTEGER 3
#define QM_RESULT_OBJECT 4

QM_API int qmInit(void);
QM_API qmHandle qmCreateContext(void);
QM_API unsigned qmGeti(qmHandle context, qmHandle object, unsigned attribute);
QM_API double qmGetf(qmHandle context, qmHandle object, unsigned attribute);
QM_API unsigned qmGetbsize(qmHandle context, qmHandle object, unsigned attribute);
QM_API void qmGetb(qmHandle context, qmHandle object, unsigned attribute, unsigned size, void* buffer);
QM_API void qmSendVa(qmHandle context, qmHandle object, unsigned method, const char* signature, va_list args);
QM_API void qmSend(qmHandle context, qmHandle object, unsigned method, const char* signature, ...);
/* Sends as qmSend does and returns, read under the same lock, what qmGetError
 * and then qmGetResultType would give: -1 when the call failed, else the
 * result type (QM_RESULT_NONE for a context handle that is no context). Saves
 * a caller that checks every call two trips through the lock. */
QM_API int qmSendResult(qmHandle context, qmHandle object, unsigned method, const char* signature, ...);
QM_API unsigned qmGetObjectClass(qmHandle context, qmHandle object);
QM_API int qmGetError(qmHandle context);
QM_API int qmGetResultType(qmHandle context);

/* Starts the core component: its clock and its classes (qmUUID, qmDate and
 * the port classes, after the built-ins). For programs that start no engine
 * of their own. Returns 1 when this call started it, 0 when it already ran. */
QM_API int qmInitCore(void);

/* A 32-bit token for a function or user pointer, to pass where a method takes
 * a pointer as "u" (callbacks, user data). Null gives 0; every call gives a
 * token of its own, which the subscription that takes it drops when it ends. */
QM_API unsigned qmPointerToken(const void* pointer);

/* Reads a configuration file into the resource manager's globals (as the
 * shell does with "config.ini"), then calls `each` for every global in name
 * order. Returns 1 when the file was read, 0 otherwise (the globals are still
 * visited). */
QM_API int qmReadConfig(const char* path, void (*each)(const char* name, const char* value, void* user), void* user);

/* GETs `url` ("host[:port]/path", "http://" optional) through the HTTP
 * manager and writes the body to `outputPath`, or to stdout when it is null.
 * Returns the response's status code (200, 404...) once a response arrived,
 * 0 when none did (refused, timed out after `timeoutSeconds`, 0 for the
 * default) and -1 when the body could not be written. */
QM_API int qmFetchUrl(const char* url, const char* outputPath, unsigned timeoutSeconds);

#ifdef __cplusplus
}
#endif

#endif
