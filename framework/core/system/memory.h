#pragma once
// The system's heap calls, per-type object pools and the container allocator.
//
// Counted blocks (allocv) carry their element count in the 4 bytes right in
// front of the payload. The header is 16 bytes so that payloads keep the
// alignment of max_align_t; the count sits in its last 4 bytes. A thread
// keeps the last large counted block it freed (16 KiB to 1 MiB) for its next
// one that fits it without wasting half: freeing a tile's payload and taking
// one for the next tile then costs the heap nothing.
//
// Pooled blocks are [recycle-function word][T]: destroying a pooled object is
// its destructor followed by the recycle function stored in front of it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "framework/core/system/thread.h"

namespace mem {

void* alloc(size_t n);
void* allocv(size_t elementSize, uint32_t count);
void free(void* p);
void freev(void* p);  // null does nothing
// Tests: the bytes of the large counted block the calling thread keeps, 0
// when it keeps none.
size_t kept_block_bytes();

// The count word of a counted block.
inline uint32_t countv(const void* p) { return *reinterpret_cast<const uint32_t*>(static_cast<const char*>(p) - 4); }

size_t get_current_memory();
size_t get_max_memory();
void report_memory();
void cleanup();

namespace Pool {

typedef void (*RecycleFn)(void*);
typedef void (*ClearFn)();

// A minimal array whose storage grows by exactly one slot when full.
template <typename V>
struct _List {
  V* items = nullptr;
  int count = 0;
  int capacity = 0;

  void push(V value) {
    if (count == capacity) {
      V* grown = static_cast<V*>(allocv(sizeof(V), static_cast<uint32_t>(count + 1)));
      for (int i = 0; i < count; ++i) grown[i] = items[i];
      if (items) freev(items);
      items = grown;
      capacity = count + 1;
    }
    items[count++] = value;
  }
  void destroy() {
    if (items) freev(items);
    items = nullptr;
    count = capacity = 0;
  }
};

// Appends `clear` to the list of pool clear functions when it is not there yet.
void RegisterClear(ClearFn clear);
// Starts at 1 and grows by one with every cleanup, which empties the list:
// a pool registered in an earlier generation registers again when next used.
extern std::atomic<uint32_t> g_clear_generation;
// Number of registered pools (for tests and reports).
int RegisteredPoolCount();

// Bytes in front of a pooled object: one pointer-sized word, widened to the
// object's alignment.
template <typename T>
constexpr size_t HeaderSize() {
  return sizeof(void*) > alignof(T) ? sizeof(void*) : alignof(T);
}

template <typename T>
struct _Object {
  static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned pooled type");

  static core::Mutex& lock() {
    static core::Mutex* m = new core::Mutex(4096);  // lives to process end
    return *m;
  }
  static _List<void*>& freelist() {
    static _List<void*> list;
    return list;
  }

  static void* Create() {
    lock().Acquire();
    void* object;
    _List<void*>& fl = freelist();
    if (fl.count > 0) {
      object = fl.items[--fl.count];
    } else {
      char* block = static_cast<char*>(alloc(HeaderSize<T>() + sizeof(T)));
      object = block + HeaderSize<T>();
      *reinterpret_cast<RecycleFn*>(static_cast<char*>(object) - sizeof(void*)) = &Recycle;
    }
    lock().Release();
    return object;
  }

  static void Recycle(void* object) {
    lock().Acquire();
    freelist().push(object);
    lock().Release();
  }

  // Frees every block on the free list, last slot first. Blocks in use stay.
  static void Clear() {
    _List<void*>& fl = freelist();
    for (int i = fl.count - 1; i >= 0; --i) {
      mem::free(static_cast<char*>(fl.items[i]) - HeaderSize<T>());
    }
    fl.destroy();
  }

  static int FreeCount() {
    lock().Acquire();
    int n = freelist().count;
    lock().Release();
    return n;
  }
};

// Raw storage for one T from T's pool; the caller constructs the T in place.
template <typename T>
void* create() {
  // Registering takes a lock; once per pool and cleanup generation is enough.
  static std::atomic<uint32_t> registered{0};
  const uint32_t generation = g_clear_generation.load(std::memory_order_acquire);
  if (registered.load(std::memory_order_acquire) != generation) {
    RegisterClear(&_Object<T>::Clear);
    registered.store(generation, std::memory_order_release);
  }
  return _Object<T>::Create();
}

// Hands a pooled block back to the pool it came from. `object` is the address
// of the most-derived object, whose destructor has already run.
inline void recycle(void* object) {
  RecycleFn fn = *reinterpret_cast<RecycleFn*>(static_cast<char*>(object) - sizeof(void*));
  fn(object);
}

}  // namespace Pool

// Constructs a T in a block of T's pool.
template <typename T, typename... Args>
T* pool_new(Args&&... args) {
  return new (Pool::create<T>()) T(std::forward<Args>(args)...);
}

// The start of the block an object was made in: its most derived object.
template <typename T>
void* block_of(T* object) {
  if constexpr (std::is_polymorphic_v<T>) return const_cast<void*>(dynamic_cast<const void*>(object));
  return const_cast<void*>(static_cast<const void*>(object));
}

// Destroys a pooled object and recycles its block.
template <typename T>
void pool_delete(T* object) {
  if (!object) return;
  void* block = block_of(object);
  object->~T();
  Pool::recycle(block);
}

// Destroys an object made in a block of mem::alloc, frees the block and
// clears the pointer; a null pointer is left alone.
template <typename T>
void _do_free(T*& p) {
  if (!p) return;
  p->~T();
  mem::free(p);
  p = nullptr;
}

// Destroys a pooled object, hands its block back to its pool and clears the
// pointer; a null pointer is left alone.
template <typename T>
void _do_recycle(T*& p) {
  pool_delete(p);
  p = nullptr;
}

// Constructs a T in a block of mem::alloc; destroy it with its destructor and
// mem::free (as resources are).
template <typename T, typename... Args>
T* make(Args&&... args) {
  return new (alloc(sizeof(T))) T(std::forward<Args>(args)...);
}

// Destroys an object made with make and frees its block (the mirror of
// pool_delete); a null pointer is left alone.
template <typename T>
void unmake(T* object) {
  if (!object) return;
  void* block = block_of(object);
  object->~T();
  free(block);
}

// Standard-library allocator over counted blocks; the count word holds the byte size.
template <typename T>
struct stl_allocator {
  typedef T value_type;
  stl_allocator() noexcept = default;
  template <typename U>
  stl_allocator(const stl_allocator<U>&) noexcept {}

  T* allocate(size_t n) { return static_cast<T*>(allocv(1, static_cast<uint32_t>(n * sizeof(T)))); }
  void deallocate(T* p, size_t) noexcept {
    if (p) freev(p);
  }
  template <typename U>
  bool operator==(const stl_allocator<U>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const stl_allocator<U>&) const noexcept {
    return false;
  }
};

}  // namespace mem
