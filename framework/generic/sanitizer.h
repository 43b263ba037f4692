#pragma once
// Which sanitizer instruments this build, for the few places that must know
// (poisoning kept blocks, reading the sanitizer heap's figures, tests that
// expect its reports): QM_ADDRESS_SANITIZER or QM_THREAD_SANITIZER is then
// defined. GCC says so with __SANITIZE_ADDRESS__ / __SANITIZE_THREAD__,
// clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define QM_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QM_THREAD_SANITIZER 1
#endif
#endif
