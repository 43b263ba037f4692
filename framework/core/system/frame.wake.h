#pragma once
// The process-wide wake-up of the frame driver. A driver with no frame
// wanted sleeps on it instead of ticking; whatever makes a frame worth
// drawing from outside the frame (a view set through the C interface, a
// tile the tile server has finished) raises it. A raise that comes before
// the wait is not lost; several raises before one wait count once.
// Any thread may raise; the thread that drives frames waits.

namespace core {

// Async-signal-safe once the wake-up exists (after any call here).
void RaiseFrameWake();
// True when raised before `seconds` passed (the raise is then used up).
bool WaitFrameWake(double seconds);
// The wake-up as a descriptor that polls readable while a raise is pending,
// for a driver that must wait on other descriptors too (a window's
// connection). Call it from the thread that waits, which it marks as the
// waiter as WaitFrameWake does; take a raise it reports with
// WaitFrameWake(0). The process owns the descriptor for its whole life:
// never read or close it.
int FrameWakeFd();
// Raises the wake-up unless the calling thread is one that waits on it, or
// nobody has waited yet. The API lock calls it as it is released: whatever
// another thread did through the object model may want a frame, and the
// driver, which looks again after each of its own calls, must not sleep
// through it; the driver's own calls wake nobody.
void RaiseFrameWakeForOtherThreads();

}  // namespace core
