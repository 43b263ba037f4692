#include "framework/core/system/memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "framework/core/debug/log.h"
#include "framework/core/system/assert.h"

namespace mem {
namespace {

constexpr size_t kCountHeader = alignof(std::max_align_t);  // 16 on x86_64
static_assert(kCountHeader >= 4, "count header holds a 32-bit word");

Pool::_List<Pool::ClearFn> g_pool_clears;
// Pools are first used from several threads; registration takes this lock.
std::mutex g_pool_clears_mutex;

}  // namespace

void* alloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  QM_FATAL_ASSERT_AT(p, "framework/core/system/memory");
  return p;
}

void* allocv(size_t elementSize, uint32_t count) {
  size_t bytes = elementSize * count;
  char* p = static_cast<char*>(std::malloc(kCountHeader + bytes));
  QM_FATAL_ASSERT_AT(p, "framework/core/system/memory");
  char* payload = p + kCountHeader;
  std::memcpy(payload - 4, &count, 4);
  return payload;
}

void free(void* p) { std::free(p); }

void freev(void* p) {
  if (p) std::free(static_cast<char*>(p) - kCountHeader);  // null is a no-op, as for free
}

size_t get_current_memory() { return 0; }
size_t get_max_memory() { return 0; }

void report_memory() { debug::LogInfo("memory", "Memory tracking disabled. Nothing to report.\n"); }

namespace Pool {

std::atomic<uint32_t> g_clear_generation{1};

void RegisterClear(ClearFn clear) {
  std::lock_guard<std::mutex> guard(g_pool_clears_mutex);
  for (int i = 0; i < g_pool_clears.count; ++i) {
    if (g_pool_clears.items[i] == clear) return;
  }
  g_pool_clears.push(clear);
}

int RegisteredPoolCount() {
  std::lock_guard<std::mutex> guard(g_pool_clears_mutex);
  return g_pool_clears.count;
}

}  // namespace Pool

void cleanup() {
  std::lock_guard<std::mutex> guard(g_pool_clears_mutex);
  for (int i = 0; i < g_pool_clears.count; ++i) g_pool_clears.items[i]();
  g_pool_clears.destroy();
  Pool::g_clear_generation.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace mem
