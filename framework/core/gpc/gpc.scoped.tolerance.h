#pragma once
// Sets this thread's clipper tolerance for the life of a scope and puts back
// exactly what the thread had before (its own value, or none). Other threads
// and the process-wide default are never touched.
#include "framework/core/gpc/gpc.h"

namespace core {
namespace GPC {

class ScopedThreadTolerance {
 public:
  explicit ScopedThreadTolerance(double epsilon) : m_had_own(gpc_has_thread_epsilon()), m_old(gpc_get_epsilon()) {
    gpc_set_epsilon(epsilon);
  }
  ~ScopedThreadTolerance() {
    if (m_had_own) {
      gpc_set_epsilon(m_old);
    } else {
      gpc_clear_thread_epsilon();
    }
  }
  ScopedThreadTolerance(const ScopedThreadTolerance&) = delete;
  ScopedThreadTolerance& operator=(const ScopedThreadTolerance&) = delete;

 private:
  bool m_had_own;
  double m_old;
};

}  // namespace GPC
}  // namespace core
