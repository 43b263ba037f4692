// The PROJ adapter: the only file that includes <proj.h>.
#include "framework/core/projection/proj.adapter.h"

#include <proj.h>

#include <atomic>
#include <cmath>
#include <mutex>

#include "framework/core/string/string.util.h"

namespace core {
namespace proj {

struct Projector {
  PJ* pj;
};

namespace {

std::mutex g_mutex;
std::atomic<unsigned> g_inits{0};

PJ_CONTEXT* Context() {
  static PJ_CONTEXT* ctx = [] {
    PJ_CONTEXT* c = proj_context_create();
    proj_log_level(c, PJ_LOG_NONE);  // errors are reported by the caller
    return c;
  }();
  return ctx;
}

}  // namespace

void SetSearchPath(const std::vector<std::string>& folders) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Given folders go in front of the library's own, which hold its database.
  std::vector<std::string> all = folders;
  StringUtil::Split(all, proj_info().searchpath ? proj_info().searchpath : "", ':');
  std::vector<const char*> paths;
  for (const std::string& s : all) paths.push_back(s.c_str());
  proj_context_set_search_paths(Context(), static_cast<int>(paths.size()), paths.data());
}

Projector* InitPlus(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  PJ* pj = proj_create(Context(), text.c_str());
  if (!pj) return nullptr;
  ++g_inits;
  return new Projector{pj};
}

void Inverse(Projector* p, double x, double y, double* lon, double* lat) {
  std::lock_guard<std::mutex> lock(g_mutex);
  PJ_COORD c = proj_coord(x, y, 0, 0);
  PJ_COORD r = proj_trans(p->pj, PJ_INV, c);
  *lon = std::isfinite(r.lp.lam) ? r.lp.lam : HUGE_VAL;
  *lat = std::isfinite(r.lp.phi) ? r.lp.phi : HUGE_VAL;
}

void Free(Projector* p) {
  if (!p) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  proj_destroy(p->pj);
  delete p;
}

unsigned InitCount() { return g_inits.load(); }

}  // namespace proj
}  // namespace core
