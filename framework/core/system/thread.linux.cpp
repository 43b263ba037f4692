// POSIX threads for Linux. Thread ids are our own per-thread sequence numbers
// (pthread_t is 64 bits here and must not be truncated). Linux's time-sharing
// policy accepts no priority, so new threads keep the default scheduling.
#include "framework/core/system/thread.h"
#include "framework/core/system/wait.deadline.h"

#include <sched.h>
#include <sys/time.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "framework/core/debug/log.h"
#include "framework/core/system/assert.h"

namespace core {
namespace {

pthread_mutex_t g_threads_mutex = PTHREAD_MUTEX_INITIALIZER;
std::map<unsigned, std::string>& Names() {
  static std::map<unsigned, std::string>* names = new std::map<unsigned, std::string>;
  return *names;
}
unsigned g_next_thread_id = 1;  // guarded by g_threads_mutex
thread_local unsigned t_thread_id = 0;

void RecordName(unsigned id, const char* name) {
  pthread_mutex_lock(&g_threads_mutex);
  Names()[id] = name ? name : "";
  pthread_mutex_unlock(&g_threads_mutex);
}

}  // namespace

// ---- Mutex ----

Mutex::Mutex(unsigned /*spinCount*/) {
#ifndef NDEBUG
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  pthread_mutex_init(&m_mutex, &attr);
  pthread_mutexattr_destroy(&attr);
#else
  pthread_mutex_init(&m_mutex, nullptr);
#endif
}

Mutex::~Mutex() { pthread_mutex_destroy(&m_mutex); }

void Mutex::Acquire() {
  int result = pthread_mutex_lock(&m_mutex);
  (void)result;
#ifndef NDEBUG
  QM_FATAL_ASSERT_AT(result == 0, "framework/core/system/thread.linux");
#endif
}

void Mutex::Release() {
  int result = pthread_mutex_unlock(&m_mutex);
  (void)result;
#ifndef NDEBUG
  QM_FATAL_ASSERT_AT(result == 0, "framework/core/system/thread.linux");
#endif
}

// ---- EventSync ----

EventSync::EventSync() {
  pthread_mutex_init(&m_mutex, nullptr);
  pthread_cond_init(&m_cond, nullptr);
}

EventSync::~EventSync() {
  pthread_cond_destroy(&m_cond);
  pthread_mutex_destroy(&m_mutex);
}

void EventSync::Set() {
  pthread_mutex_lock(&m_mutex);
  m_signalled = true;
  pthread_cond_signal(&m_cond);
  pthread_mutex_unlock(&m_mutex);
}

void EventSync::Wait() {
  pthread_mutex_lock(&m_mutex);
  while (!m_signalled) pthread_cond_wait(&m_cond, &m_mutex);
  m_signalled = false;
  pthread_mutex_unlock(&m_mutex);
}

timespec WaitDeadline(const timeval& now, unsigned ms) {
  timespec deadline;
  deadline.tv_sec = now.tv_sec + ms / 1000;
  long nsec = static_cast<long>(ms % 1000) * 1000000L + now.tv_usec * 1000L;
  if (nsec >= 1000000000L) {  // carry, so the nanosecond part stays below a second
    deadline.tv_sec += 1;
    nsec -= 1000000000L;
  }
  deadline.tv_nsec = nsec;
  return deadline;
}

bool EventSync::WaitMSec(unsigned ms) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  const timespec deadline = WaitDeadline(now, ms);

  pthread_mutex_lock(&m_mutex);
  int result = 0;
  while (!m_signalled && result != ETIMEDOUT) {
    result = pthread_cond_timedwait(&m_cond, &m_mutex, &deadline);
  }
  bool signalled = m_signalled;
  m_signalled = false;
  pthread_mutex_unlock(&m_mutex);
  return signalled;
}

bool EventSync::WaitSec(double s) {
  double ms = s * 1000.0;
  if (!(ms > 0)) ms = 0;
  if (ms > 4294967295.0) ms = 4294967295.0;
  return WaitMSec(static_cast<unsigned>(ms));
}

// ---- Thread ----

Thread::Thread() = default;

Thread::~Thread() {
  // m_wait_for_step is already true (nothing clears it); writing it here
  // would race with the loop's read. m_stop is read only after the wait,
  // so the event's mutex orders it.
  m_stop = true;
  m_step.Set();
  if (m_started) {
    pthread_join(m_thread, nullptr);
    m_started = false;
  }
}

bool Thread::Create(const Proc& proc, Priority /*priority*/, bool /*flag*/, const char* name) {
  m_proc = proc;
  m_name = name ? name : "";
  int result = pthread_create(&m_thread, nullptr, &Thread::RunThread, this);
  if (result != 0) {
    debug::LogError("core", "could not start thread \"%s\": %s\n", m_name.c_str(), strerror(result));
    return false;
  }
  m_started = true;
  return true;
}

void Thread::Step() { m_step.Set(); }

void* Thread::RunThread(void* self) {
  Thread* thread = static_cast<Thread*>(self);
  // Name the thread before its first line of work, so its log lines carry it.
  SetCurrentThreadName(thread->m_name.c_str());
  thread->Loop();
  return nullptr;
}

void Thread::Loop() {
  for (;;) {
    if (m_wait_for_step) m_step.Wait();
    if (m_stop) return;
    m_proc();
  }
}

void Thread::Sleep(unsigned ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

unsigned Thread::GetCurrentThread() {
  if (t_thread_id == 0) {
    pthread_mutex_lock(&g_threads_mutex);
    t_thread_id = g_next_thread_id++;
    pthread_mutex_unlock(&g_threads_mutex);
  }
  return t_thread_id;
}

std::string Thread::GetThreadName(unsigned id) {
  pthread_mutex_lock(&g_threads_mutex);
  std::map<unsigned, std::string>& names = Names();
  auto it = names.find(id);
  std::string name = it == names.end() ? std::string() : it->second;
  pthread_mutex_unlock(&g_threads_mutex);
  return name;
}

unsigned Thread::SetCurrentThreadName(const char* name) {
  unsigned id = GetCurrentThread();
  RecordName(id, name);
  return id;
}

}  // namespace core
