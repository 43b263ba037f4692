/*
 * Turns pointers into small integer tokens that index a mutex-guarded table; Register hands one
 * out, Resolve looks it up, and Drop frees its slot for reuse.
 */
#include "framework/core/api/pointer.registry.h"

#include <mutex>
#include <vector>

#include "framework/core/api/qmapi.h"

namespace core {
namespace PointerRegistry {
namespace {

// Worker threads may register callbacks too, so the table has its own lock.
std::mutex g_mutex;
std::vector<const void*> g_pointers{nullptr};  // index = token; slot 0 stays null
std::vector<unsigned> g_free_tokens;
// Equals the table size less slot 0 and the free tokens: three registered and one dropped gives 4
// - 1 - 1 = 2.
unsigned g_count = 0;

}  // namespace

unsigned Register(const void* pointer) {
  if (!pointer) return 0;
  std::lock_guard<std::mutex> guard(g_mutex);
  unsigned token;
  if (!g_free_tokens.empty()) {
    token = g_free_tokens.back();
    g_free_tokens.pop_back();
    g_pointers[token] = pointer;
  } else {
    token = static_cast<unsigned>(g_pointers.size());
    g_pointers.push_back(pointer);
  }
  ++g_count;
  return token;
}

void* Resolve(unsigned token) {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (token == 0 || token >= g_pointers.size()) return nullptr;
  return const_cast<void*>(g_pointers[token]);
}

void Drop(unsigned token) {
  std::lock_guard<std::mutex> guard(g_mutex);
  // The null check makes a repeated Drop harmless until the token is reissued; otherwise it would
  // be listed as free twice and shared by two pointers.
  if (token == 0 || token >= g_pointers.size() || !g_pointers[token]) return;
  g_pointers[token] = nullptr;
  --g_count;
  g_free_tokens.push_back(token);
}

unsigned Count() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return g_count;
}

}  // namespace PointerRegistry
}  // namespace core

extern "C" unsigned qmPointerToken(const void* pointer) { return core::PointerRegistry::Register(pointer); }
