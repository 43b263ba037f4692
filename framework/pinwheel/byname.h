/* Calls into the object model by name, as the shell makes them: classes and
 * methods are looked up by name through the exported C interface, objects
 * created by class, methods called with typed argument lists. Failures are
 * named on stderr. */
#ifndef QUILLMOOR_BYNAME_H
#define QUILLMOOR_BYNAME_H

#include "framework/core/api/qmapi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  qmHandle handle;
  unsigned cls;
} qmObject;

/* The context every later call goes through. */
void qmByNameUse(qmHandle ctx);
/* The context given to qmByNameUse. */
qmHandle qmByNameContext(void);
/* Whether a look-up or an object creation failed since qmByNameUse. */
int qmByNameFailed(void);

/* The class id of `name`, or 0 (class 0 is never a real class). */
unsigned qmClassId(const char* name);
/* A new object of the class (handle 0 when it could not be made). */
qmObject qmMakeObject(unsigned cls);
/* Calls a method by name; 1 on success, 0 with the failure on stderr. */
int qmCall(qmObject o, const char* method, const char* signature, ...);
/* The last call's results. */
int qmReadString(char* out, unsigned size);
unsigned qmReadInteger(void);
qmObject qmObjectResult(unsigned cls);

#ifdef __cplusplus
}
#endif

#endif
