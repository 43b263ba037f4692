/*
 * Gives scriptable objects their lifetime: a retain count, a handle that takes a table slot on
 * first request, and pools that put off a release until flush. A count that drops to zero empties
 * the slot, queues its number for reuse and then destroys the object, unless its class id is 0 or
 * its hook refuses. Pools are keyed by the context's creating thread, while the handle table is
 * shared by all. apiInit has to run before a handle can be given out, because slot 0 is held for
 * the null object.
 */
#include "framework/core/api/qmclass.h"

#include <cmath>
#include <limits>

#include "framework/core/api/builtins.h"
#include "framework/core/api/context.h"
#include "framework/core/debug/log.h"
#include "framework/core/system/memory.h"

unsigned qmClass::classTag = 0;

namespace {

// The handle table outlives static destruction: objects still alive at exit
// (contexts, the null object) stay reachable from it.
qm::vector<qmClass*>& g_handles = *new qm::vector<qmClass*>;
qm::rawarray<unsigned> g_empty_handles;
qm::map<unsigned, qm::vector<unsigned>> g_autoreleasePools;
bool g_apiHasInitialized = false;

}  // namespace

const char* qmEmptyString() { return ""; }

unsigned qmClass::geti(qmAPIContext* ctx, unsigned) {
  ctx->setError("");
  return 0;
}
bool qmClass::seti(qmAPIContext* ctx, unsigned, unsigned) { return ctx->setError(""); }
double qmClass::getf(qmAPIContext* ctx, unsigned) {
  ctx->setError("");
  return std::numeric_limits<double>::quiet_NaN();
}
bool qmClass::setf(qmAPIContext* ctx, unsigned, double) { return ctx->setError(""); }
unsigned qmClass::getbsize(qmAPIContext* ctx, unsigned) {
  ctx->setError("");
  return 0;
}
bool qmClass::getb(qmAPIContext* ctx, unsigned, unsigned, void*) { return ctx->setError(""); }
bool qmClass::setb(qmAPIContext* ctx, unsigned, unsigned, const void*) { return ctx->setError(""); }

// A new object starts at count 0, so it needs a retain before its first release. Going from 2 to 1
// returns 2 and destroys nothing.
int qmClass::release() {
  int old = m_retain;
  m_retain = old - 1;
  if (old - 1 < 0) {
    debug::Log("qmClass::release was called on a dead object!");
    return old;
  }
  if (old - 1 > 0) return old;

  // The slot is emptied before the hook runs, so the old handle already resolves to null while the
  // hook works.
  m_class |= kDeadBit;
  if (m_handle != 0 && m_handle < g_handles.size() && g_handles[m_handle]) {
    g_handles[m_handle] = nullptr;
    g_empty_handles.push_back(m_handle);
    m_handle = 0;
  }
  if (classId() == 0) return old;
  // A hook that returns false keeps the memory: the object stays allocated, marked dead and
  // without a handle.
  if (m_destructor && !m_destructor(this)) return old;

  m_class = 0;
  mem::pool_delete(this);
  return old;
}

unsigned qmClass::getHandle() {
  if (m_handle == 0) m_handle = APIManager::newSlot(this);
  return m_handle;
}

unsigned APIManager::newSlot(qmClass* object) {
  if (g_handles.empty()) return 0;
  while (!g_empty_handles.empty()) {
    unsigned h = g_empty_handles.back();
    g_empty_handles.pop_back();
    if (h == 0 || h >= g_handles.size()) continue;
    g_handles[h] = object;
    return h;
  }
  g_handles.push_back(object);
  return static_cast<unsigned>(g_handles.size() - 1);
}

qmClass* APIManager::objectForHandle(unsigned handle) {
  if (handle == 0 || handle >= g_handles.size()) return nullptr;
  return g_handles[handle];
}

qmClass* APIManager::nullObject() { return g_handles.empty() ? nullptr : g_handles[0]; }

bool APIManager::hasInitialized() { return g_apiHasInitialized; }

bool APIManager::apiInit() {
  if (g_apiHasInitialized) return false;
  // Set before the built-ins register, since registering a class calls apiInit again and would
  // otherwise recurse.
  g_apiHasInitialized = true;
  qmRegisterBuiltinClasses();
  void* block = mem::alloc(sizeof(qmNull));
  g_handles.push_back(new (block) qmNull());  // lives to process end, never pooled
  return true;
}

unsigned APIManager::handleTableSize() { return static_cast<unsigned>(g_handles.size()); }
unsigned APIManager::freeHandleCount() { return g_empty_handles.size(); }

void APIManager::autorelease(qmAPIContext* ctx, qmClass* object) {
  object->retain();
  // The pool keeps the handle, not the pointer, so flush can skip an object whose slot has been
  // emptied.
  unsigned h = object->getHandle();
  g_autoreleasePools[ctx->creatingThread()].push_back(h);
}

void APIManager::flush(qmAPIContext* ctx) {
  // Releasing may destroy containers that release more objects; take the
  // pool's handles out first so it is never walked while it changes.
  qm::vector<unsigned> handles;
  // Objects autoreleased on this thread during the loop land in the emptied pool and wait for the
  // next flush.
  handles.swap(g_autoreleasePools[ctx->creatingThread()]);
  for (unsigned h : handles) {
    if (h != 0 && h < g_handles.size() && g_handles[h]) g_handles[h]->release();
  }
}

unsigned APIManager::poolSize(unsigned threadId) {
  auto it = g_autoreleasePools.find(threadId);
  return it == g_autoreleasePools.end() ? 0 : static_cast<unsigned>(it->second.size());
}
