#pragma once
// Fatal assertions: conditions the process cannot go on without (the heap
// refusing a block, a broken start-up). Logged at EMERGENCY, then abort().

namespace debug {
[[noreturn]] void FatalAssert(const char* expression, const char* source, int line);
}

#define QM_FATAL_ASSERT_AT(expr, source) \
  do { if (!(expr)) ::debug::FatalAssert(#expr, source, __LINE__); } while (0)
