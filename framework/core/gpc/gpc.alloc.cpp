/*
 * Wraps malloc and realloc so that a refusal is reported and asserted on, and cuts small nodes
 * from larger chunks. The arena's chunks form a list, newest first, and Take cuts from the head
 * only. Destructors of the nodes never run.
 */
#include "framework/core/gpc/gpc.alloc.h"

#include <cstdio>
#include <cstdlib>

#include "framework/core/debug/log.h"
#include "framework/core/system/assert.h"

namespace gpc_detail {
namespace {

void Refused(const char* what) {
  std::fprintf(stderr, "gpc malloc failure: %s\n", what);
  debug::LogEmergency("gpc", "gpc malloc failure: %s\n", what);
  debug::FatalAssert("p", "framework/core/gpc/clipper", __LINE__);
}

}  // namespace

void* Allocate(size_t bytes, const char* what) {
  // A size of 0 asks for one byte, since malloc(0) may return null, which would look like a
  // refusal.
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) Refused(what);
  return p;
}

void* Reallocate(void* block, size_t bytes, const char* what) {
  void* p = std::realloc(block, bytes ? bytes : 1);
  if (!p) Refused(what);
  return p;
}

Arena::~Arena() {
  while (m_chunks) {
    Chunk* next = m_chunks->next;
    std::free(m_chunks);
    m_chunks = next;
  }
}

// Rounded up so the first block is aligned: 24 bytes at alignment 16 become 32.
size_t Arena::ChunkHeader() {
  const size_t align = alignof(std::max_align_t);
  return (sizeof(Chunk) + align - 1) / align * align;
}

void Arena::Reset() {
  if (!m_chunks) return;
  while (Chunk* older = m_chunks->next) {
    m_chunks->next = older->next;
    std::free(older);
  }
  m_chunks->used = ChunkHeader();
}

void* Arena::Take(size_t bytes) {
  const size_t align = alignof(std::max_align_t);
  bytes = (bytes + align - 1) / align * align;
  // Both size and used include the header. A request above 16384 bytes gets a chunk of its own
  // size.
  if (!m_chunks || m_chunks->size - m_chunks->used < bytes) {
    size_t size = bytes > 16384 ? bytes : 16384;
    const size_t header = ChunkHeader();
    Chunk* c = static_cast<Chunk*>(Allocate(header + size, m_what));
    c->next = m_chunks;
    c->used = header;
    c->size = header + size;
    m_chunks = c;
  }
  void* p = reinterpret_cast<char*>(m_chunks) + m_chunks->used;
  m_chunks->used += bytes;
  return p;
}

}  // namespace gpc_detail
