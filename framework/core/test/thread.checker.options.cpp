// The thread checker's defaults and suppressions for every threaded test,
// linked into each by qm_add_test (the TSAN_OPTIONS of a run still add to
// them and win; the script-run programs get the options from
// scripts/test.sh, and draw on the calling thread, so need no suppression).
//
// Every draw call of the software renderer takes a fresh block of just over
// 64 KiB from malloc, hundreds a frame. The checker clears the shadow of
// each new block; above its default threshold of 64 KiB it does so by
// mapping fresh pages over the shadow, and each such mapping flushes the
// TLB of every core: about half of a frame's time went there, as system
// time.
// Clearing up to 1 MiB with memset costs a fraction of that and checks the
// same accesses.
extern "C" const char* __tsan_default_options() { return "clear_shadow_mmap_threshold=1048576"; }

// Mesa's drivers are not instrumented: the checker sees the calls they make
// to intercepted functions (locks, malloc, memcpy) but none of their own
// loads and stores, so it cannot see every ordering between the software
// rasteriser's threads. A fence of a frame is the case met: found already
// signalled, it is destroyed without its mutex being taken again, and the
// checker pairs that destroy with a rasteriser thread's last lock of it
// ("data race" in pthread_mutex_destroy, about one run in 120 of the
// threaded-rasteriser test on two busy cores). Reports with a frame inside
// the driver are left out, as pairing accesses the checker saw only in part;
// a race between two accesses of our own code has no such frame and is still
// reported.
extern "C" const char* __tsan_default_suppressions() { return "race:swrast_dri.so\n"; }
