#pragma once
// The API lock: one non-recursive mutex that keeps the object model
// single-threaded. Every exported entry holds it for its whole call; code that
// calls out to something that may re-enter the C interface releases it first.
namespace core {
class Mutex;
}

void LockAPI();
void UnlockAPI();
// True on the thread that holds the lock (it is not recursive).
bool HoldsApiLock();

class AutoApiLock {
 public:
  AutoApiLock() { LockAPI(); }
  ~AutoApiLock() { UnlockAPI(); }
  AutoApiLock(const AutoApiLock&) = delete;
  AutoApiLock& operator=(const AutoApiLock&) = delete;
};

class AutoApiUnlock {
 public:
  AutoApiUnlock() { UnlockAPI(); }
  ~AutoApiUnlock() { LockAPI(); }
  AutoApiUnlock(const AutoApiUnlock&) = delete;
  AutoApiUnlock& operator=(const AutoApiUnlock&) = delete;
};
