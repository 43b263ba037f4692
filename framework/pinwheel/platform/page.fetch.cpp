/*
 * Drives a page loader for a single address to its end on the calling thread, then stores the
 * body.
 */
#include "framework/pinwheel/platform/page.fetch.h"

#include <chrono>
#include <thread>

#include "framework/core/file/atomic.file.h"

namespace platform {

page::Fetched FetchPageToFile(const std::string& address, const std::string& path, page::LoaderLimits limits) {
  page::PageLoader loader(limits);
  loader.Start({address});
  while (!loader.Step(0.05)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  page::Fetched fetched = loader.Results().front();
  // A failed write turns a good fetch into a failed one, with its status kept.
  if (fetched.ok && !core::WriteFileAtomically(path, fetched.body.data(), fetched.body.size())) {
    fetched.ok = false;
    fetched.error = "the page could not be stored in " + path;
  }
  return fetched;
}

}  // namespace platform
