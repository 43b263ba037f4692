#pragma once
// Named publish/subscribe events. A payload is a string-keyed map of tagged
// values; handlers run on the publisher's thread, highest priority first.
#include <atomic>
#include <map>
#include <set>
#include <string>

#include "framework/core/system/thread.h"
#include "framework/generic/handle.h"

struct CallbackData;
typedef std::map<std::string, CallbackData> CallbackMap;

// A tagged value: 0 empty, 1 number, 2 four doubles, 3 string, 4 address.
// Types 2 and 3 own their block; copies are deep. An address is copied as it
// is and never freed: its owner keeps it valid while the value is in use.
struct CallbackData {
  enum Type { kEmpty = 0, kNumber = 1, kVector4 = 2, kString = 3, kPointer = 4 };

  handle::Handle payload;
  int type = kEmpty;

  CallbackData() = default;
  explicit CallbackData(double number);
  explicit CallbackData(const char* text);
  static CallbackData Pointer(void* address) {
    CallbackData d;
    d.payload.ptr = address;
    d.type = kPointer;
    return d;
  }
  CallbackData(double x, double y, double z, double w);
  CallbackData(const CallbackData& other) { copy(other); }
  CallbackData& operator=(const CallbackData& other) {
    copy(other);
    return *this;
  }
  // Moves hand the owned block over.
  CallbackData(CallbackData&& other) noexcept : payload(other.payload), type(other.type) {
    other.type = kEmpty;
    other.payload.u64 = 0;
  }
  CallbackData& operator=(CallbackData&& other) noexcept {
    if (this != &other) {
      release();
      payload = other.payload;
      type = other.type;
      other.type = kEmpty;
      other.payload.u64 = 0;
    }
    return *this;
  }
  ~CallbackData() { release(); }

  void release();
  void copy(const CallbackData& other);

  double number() const { return type == kNumber ? payload.f64 : 0.0; }
  const char* text() const { return type == kString ? static_cast<const char*>(payload.ptr) : ""; }
  const double* vector4() const { return type == kVector4 ? static_cast<const double*>(payload.ptr) : nullptr; }
  void* pointer() const { return type == kPointer ? payload.ptr : nullptr; }
};

// An object with a member function, or a free function, plus user data.
class Callback {
 public:
  typedef void (*FreeFn)(handle::Handle user, CallbackMap& payload);

  Callback() = default;
  Callback(FreeFn function, handle::Handle user) : m_free(function), m_user(user) {}
  template <typename T>
  Callback(T* object, void (T::*function)(handle::Handle, CallbackMap&), handle::Handle user)
      : m_object(object), m_invoke(&Invoke<T>), m_user(user) {
    static_assert(sizeof(function) <= sizeof(m_member), "member pointer too large");
    new (m_member) (void (T::*)(handle::Handle, CallbackMap&))(function);
  }

  void Call(CallbackMap& payload) const {
    if (m_object && m_invoke) {
      m_invoke(m_object, m_member, m_user, payload);
    } else if (m_free) {
      m_free(m_user, payload);
    }
  }

 private:
  template <typename T>
  static void Invoke(void* object, const unsigned char* member, handle::Handle user, CallbackMap& payload) {
    typedef void (T::*Fn)(handle::Handle, CallbackMap&);
    Fn f = *reinterpret_cast<const Fn*>(member);
    (static_cast<T*>(object)->*f)(user, payload);
  }

  void* m_object = nullptr;
  void (*m_invoke)(void*, const unsigned char*, handle::Handle, CallbackMap&) = nullptr;
  alignas(void*) unsigned char m_member[2 * sizeof(void*)] = {};
  FreeFn m_free = nullptr;
  handle::Handle m_user;
};

namespace core {

class Event {
 public:
  struct EventHandler {
    Callback callback;
    int priority;
  };

  Event() : m_mutex(4096) {}
  // A handler may neither subscribe to nor publish the event that is calling
  // it (the lock is held and not recursive): such calls are refused and logged.
  void Subscribe(const Callback& callback, int priority);
  void Publish(CallbackMap& payload);
  void Publish();
  bool HasHandlers();
  size_t HandlerCount();

 private:
  struct HigherFirst {
    bool operator()(const EventHandler& a, const EventHandler& b) const { return a.priority > b.priority; }
  };
  // Equal priorities keep their order of subscription (multiset inserts after equals).
  bool CalledFromOwnHandler(const char* what);

  std::multiset<EventHandler, HigherFirst> m_handlers;
  Mutex m_mutex;
  std::atomic<unsigned> m_running_thread{0};  // thread running a handler, 0 for none
};

// The manager of named events. It is constant-initialised (no constructor
// code runs), so the log can use it during static initialisation.
class EventMgr {
 public:
  constexpr EventMgr() = default;
  EventMgr(const EventMgr&) = delete;
  EventMgr& operator=(const EventMgr&) = delete;

  // The named event, created empty on first use. Events live to process end.
  Event* GetEvent(const std::string& name);
  void Subscribe(const std::string& name, const Callback& callback, int priority);
  void Publish(const std::string& name, CallbackMap& payload);
  void Publish(const std::string& name);

 private:
  // The name table is looked up from worker threads too (the log's first
  // message, input events), so lookup and creation take this lock.
  pthread_mutex_t m_names_mutex = PTHREAD_MUTEX_INITIALIZER;
  std::map<std::string, Event*>* m_events = nullptr;  // made on first use, lives to process end
};

}  // namespace core

namespace global {
extern core::EventMgr g_eventmgr;
extern core::EventMgr* event_mgr;  // &g_eventmgr
}
