/*
 * Delivers published payloads to the handlers subscribed under a name. EventMgr finds or creates
 * the Event under its own lock, and the Event then walks its ordered set, running one handler at a
 * time on the publishing thread. CallbackData supplies the values in the payload map and manages
 * the blocks that strings and vectors own.
 */
#include "framework/core/system/event.h"

#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/system/memory.h"

CallbackData::CallbackData(double number) : type(kNumber) { payload.f64 = number; }

CallbackData::CallbackData(const char* text) : type(kString) {
  // Null becomes an empty string, so a value of type kString has a block to copy from.
  if (!text) text = "";
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(mem::allocv(1, static_cast<uint32_t>(n)));
  std::memcpy(copy, text, n);
  payload.ptr = copy;
}

CallbackData::CallbackData(double x, double y, double z, double w) : type(kVector4) {
  double* v = static_cast<double*>(mem::allocv(sizeof(double), 4));
  v[0] = x;
  v[1] = y;
  v[2] = z;
  v[3] = w;
  payload.ptr = v;
}

// Leaves the value empty, so releasing it again, as the destructor does, frees nothing twice.
void CallbackData::release() {
  if ((type == kVector4 || type == kString) && payload.ptr) mem::freev(payload.ptr);
  type = kEmpty;
  payload.u64 = 0;
}

void CallbackData::copy(const CallbackData& other) {
  // Without this test, release() would free the very block about to be copied.
  if (this == &other) return;
  release();
  if (other.type == kVector4) {
    const double* v = other.vector4();
    double* block = static_cast<double*>(mem::allocv(sizeof(double), 4));
    std::memcpy(block, v, 4 * sizeof(double));
    payload.ptr = block;
  } else if (other.type == kString) {
    const char* text = other.text();
    size_t n = std::strlen(text) + 1;
    char* block = static_cast<char*>(mem::allocv(1, static_cast<uint32_t>(n)));
    std::memcpy(block, text, n);
    payload.ptr = block;
  } else {
    payload = other.payload;
  }
  type = other.type;
}

namespace core {

bool Event::CalledFromOwnHandler(const char* what) {
  // Can be tested without the lock: only the calling thread stores its own id here, so a match
  // means this call comes from inside its handler. Going on would block on a lock the thread
  // already holds.
  if (m_running_thread.load() != Thread::GetCurrentThread()) return false;
  debug::LogError("core", "An event handler may not %s the event that is calling it; ignored.\n", what);
  return true;
}

void Event::Subscribe(const Callback& callback, int priority) {
  if (CalledFromOwnHandler("subscribe to")) return;
  m_mutex.Acquire();
  // A handler added by another thread during a publish is called in that round only if it sorts
  // behind the one the publisher has already stepped to.
  m_handlers.insert(EventHandler{callback, priority});
  m_mutex.Release();
}

size_t Event::HandlerCount() {
  m_mutex.Acquire();
  size_t n = m_handlers.size();
  m_mutex.Release();
  return n;
}

bool Event::HasHandlers() { return HandlerCount() != 0; }

void Event::Publish(CallbackMap& payload) {
  // The lock is held while each handler runs and while stepping to the next,
  // and free between two handlers. Set iterators survive insertions.
  if (CalledFromOwnHandler("publish")) return;
  unsigned self = Thread::GetCurrentThread();
  m_mutex.Acquire();
  auto it = m_handlers.begin();
  m_mutex.Release();
  for (;;) {
    m_mutex.Acquire();
    if (it == m_handlers.end()) {
      m_mutex.Release();
      return;
    }
    m_running_thread.store(self);
    // Handlers share one map, so what one changes is seen by the later ones and by the publisher.
    it->callback.Call(payload);
    // Cleared before the lock is released, so it cannot wipe out the id of the next publisher.
    m_running_thread.store(0);
    ++it;
    m_mutex.Release();
  }
}

void Event::Publish() {
  CallbackMap empty;
  Publish(empty);
}

Event* EventMgr::GetEvent(const std::string& name) {
  pthread_mutex_lock(&m_names_mutex);
  if (!m_events) m_events = new std::map<std::string, Event*>;
  // For a new name operator[] inserts a null pointer, which the next line replaces through the
  // reference.
  Event*& event = (*m_events)[name];
  if (!event) event = new Event;  // events live to process end
  Event* found = event;
  pthread_mutex_unlock(&m_names_mutex);
  return found;
}

void EventMgr::Subscribe(const std::string& name, const Callback& callback, int priority) {
  GetEvent(name)->Subscribe(callback, priority);
}

// The name lock is already released when handlers run, so a handler may look up, subscribe to or
// publish other events.
void EventMgr::Publish(const std::string& name, CallbackMap& payload) { GetEvent(name)->Publish(payload); }

void EventMgr::Publish(const std::string& name) { GetEvent(name)->Publish(); }

}  // namespace core

namespace global {
core::EventMgr g_eventmgr;
core::EventMgr* event_mgr = &g_eventmgr;
}  // namespace global
