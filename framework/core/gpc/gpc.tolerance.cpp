// The bundling tolerance. Callers change it for a while and restore it while
// other threads clip, so each thread keeps its own value; the process-wide
// default is atomic.
#include <atomic>

#include "framework/core/gpc/gpc.h"

namespace {
std::atomic<double> g_default_epsilon{2.220446049250313e-16};
thread_local bool t_has_own = false;
thread_local double t_epsilon = 0.0;
}  // namespace

double gpc_get_epsilon() { return t_has_own ? t_epsilon : g_default_epsilon.load(std::memory_order_relaxed); }

void gpc_set_epsilon(double epsilon) {
  t_epsilon = epsilon;
  t_has_own = true;
}

void gpc_set_default_epsilon(double epsilon) { g_default_epsilon.store(epsilon, std::memory_order_relaxed); }

void gpc_clear_thread_epsilon() { t_has_own = false; }

bool gpc_has_thread_epsilon() { return t_has_own; }
