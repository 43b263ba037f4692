/*
 * Keeps the bookkeeping for delayed screen reads: a query object that packs its countdown and done
 * flag into one word, and the manager that owns all of them. A pixel query belongs either to the
 * free list or to one pending query, so Shutdown can delete both sets without deleting anything
 * twice.
 */
#pragma once
// Delayed screen read-back over the device's pixel queries, which are
// recycled first in, first out.
#include <cstdint>
#include <deque>
#include <list>

#include "interfaces/framework/screen.query.h"

namespace opengl {

class ScreenQuery : public IScreenQuery {
 public:
  // The delay is cut to 31 bits to leave room for the done flag; a delay of 3 is stored as 6.
  ScreenQuery(IPixelQuery* pixels, void* destination, unsigned delay)
      : m_pixels(pixels), m_destination(destination), m_state((delay & 0x7FFFFFFFu) << 1) {}
  bool IsDone() const override { return (m_state & 1u) != 0; }

  unsigned Delay() const { return m_state >> 1; }

 private:
  friend class ScreenQueryManager;
  IPixelQuery* m_pixels;  // null once completed
  // Not owned; it must stay valid until the query is done or released.
  void* m_destination;
  uint32_t m_state;  // bit 0 done, bits 1-31 frames still to wait
};

class ScreenQueryManager : public IScreenQueryManager {
 public:
  ScreenQueryManager() = default;
  ~ScreenQueryManager() override { Shutdown(); }
  ScreenQueryManager(const ScreenQueryManager&) = delete;
  ScreenQueryManager& operator=(const ScreenQueryManager&) = delete;

  IScreenQuery* QueryScreen(void* destination, unsigned delay, int x, int y, int width, int height,
                            IFrameBuffer::AttachmentPoint point, IOpenGL::ElementType type) override;
  void ReleaseQuery(IScreenQuery* query) override;
  void Update() override;
  void Shutdown() override;

  size_t FreeCount() const { return m_free.size(); }
  size_t PendingCount() const { return m_pending.size(); }

 private:
  std::deque<IPixelQuery*> m_free;
  std::list<ScreenQuery*> m_pending;
};

}  // namespace opengl
