#pragma once
// The receiver of a request's result. The tile server calls one PostProcess on
// its post-processing side (the post thread, or the loading thread while the
// post thread is idle; never two at once), then Complete once on the main thread, then
// destroys the receiver (destructor, then mem::free: make it with mem::make).
#include <atomic>
#include <cstdint>

#include "framework/core/system/memory.h"

struct TileHeader;

class IPostProcessor {
 public:
  // Bits of m_flags. Each bit has its own writer, so the word is atomic and
  // bits are set and cleared one at a time, never stored whole.
  enum Flags : uint32_t {
    kWithdrawn = 1u << 0,  // the owner (or the request) gave up the result
    kSkipped = 1u << 1,    // the post-processing queue dropped the request
    kValid = 1u << 2,      // set by the constructor; the decoder's verdict
  };

  IPostProcessor() = default;
  virtual ~IPostProcessor() = default;
  IPostProcessor(const IPostProcessor&) = delete;
  IPostProcessor& operator=(const IPostProcessor&) = delete;

  virtual void PostProcess(const void* /*data*/, unsigned /*size*/) {}
  virtual void PostProcess(const TileHeader& /*header*/, const void* /*data*/, unsigned /*size*/) {}
  virtual void Complete(unsigned /*result*/) {}

  bool Has(uint32_t bit) const { return (m_flags.load(std::memory_order_acquire) & bit) != 0; }
  void Mark(uint32_t bit) { m_flags.fetch_or(bit, std::memory_order_acq_rel); }
  void Unmark(uint32_t bit) { m_flags.fetch_and(~bit, std::memory_order_acq_rel); }

  uint32_t m_priority = 0;  // the post-processing queue serves the highest first
  std::atomic<uint32_t> m_flags{kValid};
};

// Gives up a receiver whose request never ran, as the server does with a
// refused load: one Complete with 2 (cancelled), then it is destroyed. A
// null receiver is left alone. Main thread.
inline void CancelPostProcessor(IPostProcessor* processor) {
  if (!processor) return;
  processor->Complete(2);
  mem::unmake(processor);
}
