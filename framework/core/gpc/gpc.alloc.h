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

  // Forgets every block handed out and keeps the newest chunk for the next
  // ones: a sweep takes its per-beam tables from one arena, reset each beam,
  // instead of a fresh chunk from the heap every beam.
  void Reset();

  template <typename T>
  T* New() {
    void* p = Take(sizeof(T));
    return new (p) T();
  }

 private:
  void* Take(size_t bytes);
  static size_t ChunkHeader();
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
