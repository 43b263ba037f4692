#include "framework/pinwheel/platform/page/app/page.cpu.alarm.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace page {

namespace {

// The alarms' signal: one of the real-time ones no library here uses. It
// only ever reaches the thread that armed an alarm, which blocks it, so its
// default action (ending the process) never runs.
int AlarmSignal() { return SIGRTMAX - 3; }

sigset_t AlarmSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, AlarmSignal());
  return signals;
}

}  // namespace

CpuAlarm::CpuAlarm() {
  const sigset_t signals = AlarmSignals();
  m_fd = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
}

CpuAlarm::~CpuAlarm() {
  if (m_timer_made) timer_delete(m_timer);
  if (m_fd >= 0) close(m_fd);
}

bool CpuAlarm::Arm(pid_t pid, uint64_t cpu_microseconds) {
  Disarm();
  if (m_timer_made) {
    timer_delete(m_timer);
    m_timer_made = false;
  }
  // Blocked in this thread, the one it is sent to, before anything can
  // send it: it stays pending for the descriptor to read.
  const sigset_t signals = AlarmSignals();
  if (m_fd < 0 || pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return false;
  clockid_t clock;
  if (clock_getcpuclockid(pid, &clock) != 0) return false;
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = AlarmSignal();
  event._sigev_un._tid = gettid();
  if (timer_create(clock, &event, &m_timer) != 0) return false;
  m_timer_made = true;
  itimerspec when{};
  when.it_value.tv_sec = time_t(cpu_microseconds / 1000000);
  when.it_value.tv_nsec = long(cpu_microseconds % 1000000) * 1000;
  // An absolute value 0 would disarm it: a time already used fires at once.
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  if (timer_settime(m_timer, TIMER_ABSTIME, &when, nullptr) != 0) return false;
  m_armed = true;
  return true;
}

void CpuAlarm::Disarm() {
  if (m_armed) {
    const itimerspec off{};
    timer_settime(m_timer, 0, &off, nullptr);
  }
  m_armed = false;
}

bool CpuAlarm::Fired() {
  if (m_fd >= 0) {
    signalfd_siginfo info;
    while (read(m_fd, &info, sizeof info) == ssize_t(sizeof info)) {
    }
  }
  if (!m_armed) return false;
  // A one-shot timer that fired reads zero; so does one whose process has
  // ended and been reaped (then Arm failing or the process's status says why).
  itimerspec left{};
  if (timer_gettime(m_timer, &left) != 0) return false;
  return left.it_value.tv_sec == 0 && left.it_value.tv_nsec == 0;
}

}  // namespace page
