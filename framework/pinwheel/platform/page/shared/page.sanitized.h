#pragma once
// Which sanitizer this build runs under, for the page worker's bounds and
// filter, which must leave room for the sanitizer's runtime: an
// address-space limit cannot hold a process under the address or thread
// checker, and their reports need calls drawing does not. Any thread.

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QM_PAGE_SANITIZED 1
#endif
#if __has_feature(thread_sanitizer)
#define QM_PAGE_THREAD_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QM_PAGE_SANITIZED 1
#endif
#if defined(__SANITIZE_THREAD__)
#define QM_PAGE_THREAD_CHECKED 1
#endif

namespace page {

// True in the builds whose sanitizer keeps a kernel address-space limit
// from holding.
constexpr bool SanitizedBuild() {
#ifdef QM_PAGE_SANITIZED
  return true;
#else
  return false;
#endif
}

}  // namespace page
