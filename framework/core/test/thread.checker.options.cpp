// The thread checker's defaults for every threaded test, linked into each by
// qm_add_test (the TSAN_OPTIONS of a run still add to them and win; the
// script-run programs get the same from scripts/test.sh).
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
