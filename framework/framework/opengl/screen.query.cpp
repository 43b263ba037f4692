/*
 * Starts a pixel read-back at once but fetches its result only after a number of Update calls,
 * which gives the device time to finish. Each request becomes a ScreenQuery in the pending list,
 * where it stays until ReleaseQuery or Shutdown, even when done. Its pixel query returns to the
 * free list as soon as it has been read.
 */
#include "framework/framework/opengl/screen.query.h"

#include <algorithm>

#include "framework/core/global.h"

namespace opengl {

IScreenQuery* ScreenQueryManager::QueryScreen(void* destination, unsigned delay, int x, int y, int width, int height,
                                              IFrameBuffer::AttachmentPoint point, IOpenGL::ElementType type) {
  IPixelQuery* pixels = nullptr;
  if (!m_free.empty()) {
    pixels = m_free.front();
    m_free.pop_front();
  } else if (global::gl) {
    pixels = global::gl->CreatePixelQuery();
  }
  // Without a device the query is still created; it completes on schedule but writes nothing.
  if (pixels) pixels->QueryPixels(x, y, width, height, point, type);
  ScreenQuery* query = new ScreenQuery(pixels, destination, delay);
  m_pending.push_back(query);
  return query;
}

void ScreenQueryManager::Update() {
  for (ScreenQuery* query : m_pending) {
    // A done query left in the list has given its pixel query back already.
    if (query->IsDone()) continue;
    if (query->Delay() > 0) {
      // Subtracting 2 lowers the count in bits 1-31 by one and leaves bit 0 alone. A delay of 2
      // starts as 4, goes to 2, then 0, and the third Update completes it.
      query->m_state -= 2;
      continue;
    }
    query->m_state |= 1u;
    if (query->m_pixels) {
      query->m_pixels->ReadPixels(query->m_destination);
      m_free.push_back(query->m_pixels);
      query->m_pixels = nullptr;
    }
  }
}

void ScreenQueryManager::ReleaseQuery(IScreenQuery* query) {
  auto found = std::find(m_pending.begin(), m_pending.end(), query);
  // A pointer that is not in the list, such as null, is ignored.
  if (found == m_pending.end()) return;
  ScreenQuery* ours = *found;
  if (ours->m_pixels) m_free.push_back(ours->m_pixels);
  m_pending.erase(found);
  delete ours;
}

void ScreenQueryManager::Shutdown() {
  for (IPixelQuery* pixels : m_free) delete pixels;
  m_free.clear();
  for (ScreenQuery* query : m_pending) {
    delete query->m_pixels;
    delete query;
  }
  m_pending.clear();
}

}  // namespace opengl
