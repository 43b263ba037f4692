#include "framework/core/system/memory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "framework/generic/sanitizer.h"

#if defined(QM_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#define QM_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QM_POISON(p, n) ((void)(p), (void)(n))
#define QM_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#include "framework/core/debug/log.h"
#include "framework/core/system/assert.h"

namespace mem {
namespace {

constexpr size_t kCountHeader = alignof(std::max_align_t);  // 16 on x86_64
static_assert(kCountHeader >= 4, "count header holds a 32-bit word");

Pool::_List<Pool::ClearFn> g_pool_clears;
// Pools are first used from several threads; registration takes this lock.
std::mutex g_pool_clears_mutex;

// The last large counted block a thread freed, kept for its next counted
// block of a like size: a tile's payload is freed and one of the same size
// taken again for the next tile, and the heap's large-block path touches
// several pages of bookkeeping each way. One block a thread at most, freed
// when the thread ends; poisoned for the address checker while kept.
constexpr size_t kKeptMin = 16 * 1024;
constexpr size_t kKeptMax = 1024 * 1024;

struct KeptBlock {
  char* block = nullptr;
  size_t capacity = 0;
  ~KeptBlock();
};
// Initial-exec: the library is loaded with the program, and the model spares
// every counted block a call to find the thread's storage.
[[gnu::tls_model("initial-exec")]] thread_local KeptBlock t_kept;
// Set once the thread's kept block is gone for good: counted blocks freed
// later (by destructors of statics at exit) go straight back to the heap.
[[gnu::tls_model("initial-exec")]] thread_local bool t_kept_closed = false;

KeptBlock::~KeptBlock() {
  t_kept_closed = true;
  if (block) {
    QM_UNPOISON(block, capacity);
    std::free(block);
  }
  block = nullptr;
}

// The kept block when it holds `bytes` and is at most twice that, else null.
char* TakeKept(size_t bytes) {
  if (t_kept_closed) return nullptr;
  KeptBlock& kept = t_kept;
  if (!kept.block || bytes > kept.capacity || bytes <= kept.capacity / 2) return nullptr;
  char* p = kept.block;
  kept.block = nullptr;
  QM_UNPOISON(p, bytes);
  return p;
}

// True when the block is now the thread's kept one.
bool Keep(char* block) {
  if (t_kept_closed) return false;
  const size_t capacity = malloc_usable_size(block);
  if (capacity < kKeptMin || capacity > kKeptMax) return false;
  KeptBlock& kept = t_kept;
  if (kept.block) {
    QM_UNPOISON(kept.block, kept.capacity);
    std::free(kept.block);
    // The kept block freed again: the caller's free is the second, reported
    // (or trapped) by the heap as any double free is.
    if (kept.block == block) {
      kept.block = nullptr;
      return false;
    }
  }
  QM_POISON(block, capacity);
  kept.block = block;
  kept.capacity = capacity;
  return true;
}

}  // namespace

void* alloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  QM_FATAL_ASSERT_AT(p, "framework/core/system/memory");
  return p;
}

void* allocv(size_t elementSize, uint32_t count) {
  const size_t bytes = kCountHeader + elementSize * count;
  char* p = TakeKept(bytes);
  if (!p) p = static_cast<char*>(std::malloc(bytes));
  QM_FATAL_ASSERT_AT(p, "framework/core/system/memory");
  char* payload = p + kCountHeader;
  std::memcpy(payload - 4, &count, 4);
  return payload;
}

void free(void* p) { std::free(p); }

void freev(void* p) {
  if (!p) return;  // a no-op, as for free
  char* block = static_cast<char*>(p) - kCountHeader;
  if (!Keep(block)) std::free(block);
}

size_t kept_block_bytes() { return !t_kept_closed && t_kept.block ? t_kept.capacity : 0; }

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
