#pragma once
// Locks, auto-reset events and named worker threads over POSIX threads, and
// the process-wide table of thread names that every log line is stamped with.
#include <pthread.h>

#include <new>

#include <string>

namespace core {

// A plain, non-recursive lock. Debug builds use an error-checking mutex, so a
// relock or a foreign unlock ends in a fatal assertion instead of a hang.
class Mutex {
 public:
  explicit Mutex(unsigned spinCount = 4096);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Acquire();
  void Release();

 private:
  pthread_mutex_t m_mutex;
};

// Holds a Mutex for the life of a scope.
class AutoMutex {
 public:
  explicit AutoMutex(Mutex& m) : m_mutex(m) { m_mutex.Acquire(); }
  ~AutoMutex() { m_mutex.Release(); }
  AutoMutex(const AutoMutex&) = delete;
  AutoMutex& operator=(const AutoMutex&) = delete;

 private:
  Mutex& m_mutex;
};

// An auto-reset event: one Set releases at most one Wait; a Set with nobody
// waiting stays pending; two Sets before one Wait release that Wait only.
class EventSync {
 public:
  EventSync();
  ~EventSync();
  EventSync(const EventSync&) = delete;
  EventSync& operator=(const EventSync&) = delete;

  void Set();
  void Wait();
  // True when signalled before the deadline (the flag is then cleared).
  bool WaitMSec(unsigned ms);
  bool WaitSec(double s);

 private:
  pthread_mutex_t m_mutex;
  pthread_cond_t m_cond;
  bool m_signalled = false;
};

// A named worker thread that runs its procedure once per Step().
class Thread {
 public:
  typedef int Priority;

  // An object and one of its member functions taking no arguments.
  class Proc {
   public:
    Proc() = default;
    template <typename T>
    Proc(T* object, void (T::*function)()) : m_object(object), m_invoke(&Invoke<T>) {
      static_assert(sizeof(function) <= sizeof(m_function), "member pointer too large");
      new (m_function) (void (T::*)())(function);
    }
    void operator()() const {
      if (m_invoke) m_invoke(m_object, m_function);
    }

   private:
    template <typename T>
    static void Invoke(void* object, const unsigned char* function) {
      void (T::*f)() = *reinterpret_cast<void (T::* const*)()>(function);
      (static_cast<T*>(object)->*f)();
    }
    void* m_object = nullptr;
    void (*m_invoke)(void*, const unsigned char*) = nullptr;
    alignas(void*) unsigned char m_function[2 * sizeof(void*)] = {};
  };

  Thread();
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the platform thread; the procedure runs only after Step(). Returns
  // false (and logs) when the platform refuses the thread.
  bool Create(const Proc& proc, Priority priority, bool flag, const char* name);
  void Step();
  bool IsStarted() const { return m_started; }

  static void Sleep(unsigned ms);
  // The calling thread's id: the project's own 32-bit sequence number, never 0.
  static unsigned GetCurrentThread();
  static std::string GetThreadName(unsigned id);
  static unsigned SetCurrentThreadName(const char* name);

 private:
  static void* RunThread(void* self);
  void Loop();

  pthread_t m_thread{};
  bool m_started = false;
  Proc m_proc;
  EventSync m_step;
  bool m_wait_for_step = true;
  bool m_stop = false;
  std::string m_name;
};

}  // namespace core
