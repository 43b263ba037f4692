// The shared store of body buffers: a short list under a lock.
#include "quillmoor/localserver/requests/body.buffer.h"

#include <sanitizer/asan_interface.h>

#include <utility>

#include "framework/core/system/thread.h"

namespace server {

namespace {

struct Kept {
  unsigned char* data;
  size_t capacity;
};

struct Store {
  core::Mutex lock;
  Kept kept[BodyBuffer::kKept];
  size_t count = 0;
};

// Never destroyed: a request may end after static destruction began, and
// the buffers stay reachable for the leak checker.
Store& TheStore() {
  static Store* store = new Store;
  return *store;
}

// Whole pages, so buffers of nearby sizes serve each other.
size_t CapacityFor(size_t size) { return (size + 4095) & ~size_t(4095); }

}  // namespace

BodyBuffer& BodyBuffer::operator=(BodyBuffer&& o) noexcept {
  if (this != &o) {
    reset();
    std::swap(m_data, o.m_data);
    std::swap(m_capacity, o.m_capacity);
  }
  return *this;
}

unsigned char* BodyBuffer::take(size_t size) {
  reset();
  Store& s = TheStore();
  {
    core::AutoMutex hold(s.lock);
    // The smallest kept buffer that is large enough.
    size_t best = s.count;
    for (size_t i = 0; i < s.count; ++i) {
      if (s.kept[i].capacity >= size && (best == s.count || s.kept[i].capacity < s.kept[best].capacity)) best = i;
    }
    if (best != s.count) {
      m_data = s.kept[best].data;
      m_capacity = s.kept[best].capacity;
      s.kept[best] = s.kept[--s.count];
    }
  }
  if (!m_data) {
    m_capacity = CapacityFor(size == 0 ? 1 : size);
    m_data = new unsigned char[m_capacity];
  }
  ASAN_UNPOISON_MEMORY_REGION(m_data, size);
  ASAN_POISON_MEMORY_REGION(m_data + size, m_capacity - size);
  return m_data;
}

void BodyBuffer::reset() {
  if (!m_data) return;
  ASAN_UNPOISON_MEMORY_REGION(m_data, m_capacity);
  bool kept = false;
  if (m_capacity <= kLargestKept) {
    Store& s = TheStore();
    core::AutoMutex hold(s.lock);
    if (s.count < kKept) {
      ASAN_POISON_MEMORY_REGION(m_data, m_capacity);  // nobody's until taken again
      s.kept[s.count++] = Kept{m_data, m_capacity};
      kept = true;
    }
  }
  if (!kept) delete[] m_data;
  m_data = nullptr;
  m_capacity = 0;
}

size_t BodyBuffer::KeptCount() {
  Store& s = TheStore();
  core::AutoMutex hold(s.lock);
  return s.count;
}

}  // namespace server
