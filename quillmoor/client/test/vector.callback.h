#pragma once
// A script function for the client's class tests: it records the qmVector a
// completed call hands it. It lies above 4 GiB in these position-independent
// programs, so tests pass it as a pointer token. Main thread.
#include "framework/core/api/qmapi.h"

namespace clienttest {

struct VectorCall {
  int calls = 0;
  unsigned user = 0;
  double x = 0, y = 0, z = 0, w = 0;
};
// The last call, and the context the recorder reads the vector through (the
// test sets it).
inline VectorCall g_vector_call;
inline qmHandle g_vector_ctx = 0;

inline bool RecordVectorCall(unsigned, unsigned user, unsigned vector) {
  ++g_vector_call.calls;
  g_vector_call.user = user;
  g_vector_call.x = qmGetf(g_vector_ctx, vector, 1);
  g_vector_call.y = qmGetf(g_vector_ctx, vector, 2);
  g_vector_call.z = qmGetf(g_vector_ctx, vector, 3);
  g_vector_call.w = qmGetf(g_vector_ctx, vector, 4);
  return true;
}

}  // namespace clienttest
