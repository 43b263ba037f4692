#pragma once
// Heap blocks for the clipper. A refused allocation is fatal: the clipper
// cannot return a partial result.
#include <cstddef>

namespace gpc_detail {

// Never returns null; `what` names the table for the failure message.
void* Allocate(size_t bytes, const char* what);
void* Reallocate(void* block, size_t bytes, const char* what);

// Bump allocator for the sweep's small nodes, released all at once.
class Arena {
 public:
  explicit Arena(const char* what) : m_what(what) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  template <typename T>
  T* New() {
    void* p = Take(sizeof(T));
    return new (p) T();
  }

 private:
  void* Take(size_t bytes);
  struct Chunk {
    Chunk* next;
    size_t used;
    size_t size;
  };
  Chunk* m_chunks = nullptr;
  const char* m_what;
};

}  // namespace gpc_detail

#include <new>
