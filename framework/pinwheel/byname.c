/*
 * Turns class and method names into numeric ids by asking the context itself, then sends calls
 * with those ids. One static context, a sticky failure flag and a table of found method ids are
 * shared by all functions here, so qmByNameUse has to come first. Results stay in the context, so
 * a caller reads them before its next send.
 */
#include "framework/pinwheel/byname.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "framework/core/api/context.methods.h"

static qmHandle g_ctx;
static int g_failed;

qmHandle qmByNameContext(void) { return g_ctx; }

void qmByNameUse(qmHandle ctx) {
  g_ctx = ctx;
  g_failed = 0;
}

int qmByNameFailed(void) { return g_failed; }

/* Empties `out` first, so a failed read leaves "" and `size` must be at least 1. The text needs
   room for its terminator: with size 128, 127 bytes fit and 128 return 0. */
int qmReadString(char* out, unsigned size) {
  out[0] = 0;
  if (qmGetError(g_ctx) || qmGetResultType(g_ctx) != QM_RESULT_STRING) return 0;
  unsigned n = qmGetbsize(g_ctx, g_ctx, QM_ATTR_RESULT);
  if (n >= size) return 0;
  qmGetb(g_ctx, g_ctx, QM_ATTR_RESULT, n, out);
  out[n] = 0;
  return 1;
}

/* Returns 0 on failure as well as for a real 0; in the look-ups a failed count thus ends as "not
   found". */
unsigned qmReadInteger(void) {
  if (qmGetError(g_ctx) || qmGetResultType(g_ctx) != QM_RESULT_INTEGER) return 0;
  return qmGeti(g_ctx, g_ctx, QM_ATTR_RESULT);
}

unsigned qmClassId(const char* name) {
  char text[128];
  qmSend(g_ctx, g_ctx, QM_CONTEXT_GET_NUMBER_OF_CLASSES, "");
  unsigned classes = qmReadInteger();
  for (unsigned c = 1; c < classes; ++c) {
    qmSend(g_ctx, g_ctx, QM_CONTEXT_GET_CLASS_NAME, "u", c);
    if (qmReadString(text, sizeof text) && strcmp(text, name) == 0) return c;
  }
  fprintf(stderr, "quillmoor: no class named %s\n", name);
  g_failed = 1;
  return 0;
}

/* Ids found so far: a frame driver calls the same few methods every tick. */
static struct {
  unsigned cls, id;
  char name[64];
} g_known[64];
static unsigned g_known_count;

static unsigned method_id(unsigned cls, const char* name) {
  for (unsigned i = 0; i < g_known_count; ++i)
    if (g_known[i].cls == cls && strcmp(g_known[i].name, name) == 0) return g_known[i].id;
  unsigned id = 0;
  char text[128];
  qmSend(g_ctx, g_ctx, QM_CONTEXT_GET_NUMBER_OF_METHODS, "u", cls);
  unsigned methods = qmReadInteger();
  for (unsigned m = 1; m < methods && !id; ++m) {
    qmSend(g_ctx, g_ctx, QM_CONTEXT_GET_METHOD_NAME, "uu", cls, m);
    if (qmReadString(text, sizeof text) && strcmp(text, name) == 0) id = m;
  }
  if (!id) {
    fprintf(stderr, "quillmoor: class %u has no method %s\n", cls, name);
    g_failed = 1;
    return 0;
  }
  /* A full table or a name of 64 or more characters still works, but is searched for again on each
     call. */
  if (g_known_count < sizeof g_known / sizeof g_known[0] && strlen(name) < sizeof g_known[0].name) {
    g_known[g_known_count].cls = cls;
    g_known[g_known_count].id = id;
    strcpy(g_known[g_known_count].name, name);
    ++g_known_count;
  }
  return id;
}

qmObject qmMakeObject(unsigned cls) {
  qmObject o = {0, cls};
  qmSend(g_ctx, g_ctx, QM_CONTEXT_ALLOC, "u", cls);
  if (!qmGetError(g_ctx) && qmGetResultType(g_ctx) == QM_RESULT_OBJECT) o.handle = qmGeti(g_ctx, g_ctx, QM_ATTR_RESULT);
  if (!o.handle) g_failed = 1;
  return o;
}

int qmCall(qmObject o, const char* name, const char* signature, ...) {
  va_list args;
  va_start(args, signature);
  /* The look-up's own sends finish before this one starts, so the result left behind belongs to
     the named method. A failing send does not set g_failed; a missing name does. */
  qmSendVa(g_ctx, o.handle, method_id(o.cls, name), signature, args);
  va_end(args);
  if (!qmGetError(g_ctx)) return 1;
  /* The C interface tells that a send failed, not why. */
  fprintf(stderr, "quillmoor: %s failed\n", name);
  return 0;
}

qmObject qmObjectResult(unsigned cls) {
  qmObject o = {0, cls};
  if (!qmGetError(g_ctx) && qmGetResultType(g_ctx) == QM_RESULT_OBJECT) o.handle = qmGeti(g_ctx, g_ctx, QM_ATTR_RESULT);
  return o;
}
