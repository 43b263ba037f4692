// Vector and matrix transforms, the ring's push and take, bit unpacking.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "framework/generic/bit.h"
#include "framework/generic/cbr.h"
#include "framework/generic/lockfree.h"
#include "framework/generic/math/matrix44.h"
#include "framework/generic/math/polar.h"

namespace {

// The fixed seed gives each benchmark the same points on every run. The fourth component is 1 so
// that a matrix's translation column takes part in the product.
std::vector<Vector4<double>> RandomPoints(size_t n) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<Vector4<double>> v(n);
  for (auto& p : v) p = Vector4<double>(u(rng), u(rng), u(rng), 1);
  return v;
}

void BM_MatrixTimesPoint(benchmark::State& state) {
  std::vector<Vector4<double>> pts = RandomPoints(1024);
  Matrix44<double> m = Matrix44<double>::create_from_euler(0.3, 0.2, 0.1);
  m.set_col(3, Vector4<double>(1, 2, 3, 1));
  for (auto _ : state) {
    for (auto& p : pts) benchmark::DoNotOptimize(m * p);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}
BENCHMARK(BM_MatrixTimesPoint);

void BM_MatrixProduct(benchmark::State& state) {
  Matrix44<double> a = Matrix44<double>::create_from_euler(0.3, 0.2, 0.1), b;
  b.perspective_projection(-1, 1, -1, 1, 0.1, 100);
  for (auto _ : state) {
    // Makes the compiler assume the input may have changed, so it cannot compute the product once
    // ahead of the loop.
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b * a);
  }
}
BENCHMARK(BM_MatrixProduct);

void BM_MatrixInverseGeneral(benchmark::State& state) {
  Matrix44<double> a = Matrix44<double>::create_from_euler(0.3, 0.2, 0.1);
  a.set_col(3, Vector4<double>(1, 2, 3, 1));
  for (auto _ : state) {
    // The inverse is taken in place, so each iteration starts from a fresh copy; otherwise every
    // second pass would invert the previous result. The copy is part of the measured time.
    Matrix44<double> m = a;
    benchmark::DoNotOptimize(m);
    m.inverse_general();
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_MatrixInverseGeneral);

void BM_PolarRoundTrip(benchmark::State& state) {
  std::vector<Vector4<double>> pts = RandomPoints(1024);
  for (auto _ : state) {
    for (auto& p : pts) {
      Vector3<double> ll = carthesian_to_polar<double>()(p.xyz());
      benchmark::DoNotOptimize(polar_to_carthesian<double>()(ll.x, ll.y, ll.z));
    }
  }
  // One item is a full round trip, to polar and back.
  state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}
BENCHMARK(BM_PolarRoundTrip);

// One thread: a push and a take per item, never spilling.
void BM_RingPushTake(benchmark::State& state) {
  lockfree::SafeLockFree<uintptr_t, 64> ring;
  uintptr_t v = 0, out = 0;
  for (auto _ : state) {
    ring.push(++v);
    ring.take(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RingPushTake);

// An auto-reset event: a Set before the Wait is not lost.
class Wake {
 public:
  void Set() {
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      m_set = true;
    }
    // Notifies after the lock is released, so the woken thread does not at once block on the
    // mutex.
    m_cond.notify_one();
  }
  void Wait() {
    std::unique_lock<std::mutex> hold(m_mutex);
    // The predicate lets a Wait return at once after an earlier Set and sends spurious wakeups
    // back to sleep.
    m_cond.wait(hold, [this] { return m_set; });
    // Several Sets before one Wait collapse into a single wakeup, so a caller must check its own
    // condition again after waking.
    m_set = false;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_set = false;
};

// Producer and consumer on two threads, a million items per iteration. Each
// side sleeps on an event when the ring is full or empty, as the tile
// server's threads do, so the run finishes on a loaded machine or a single
// core instead of two threads spinning against each other.
void BM_RingTwoThreads(benchmark::State& state) {
  static constexpr uintptr_t kItems = 1000000;
  for (auto _ : state) {
    // The ring, the events and the consumer thread are new in each iteration, so no signal carries
    // over; starting and joining the thread are timed too.
    lockfree::SafeLockFree<uintptr_t, 64> ring;
    Wake items, space;
    std::thread consumer([&] {
      uintptr_t got = 0, v;
      while (got < kItems) {
        bool took = false;
        while (ring.take(v)) ++got, took = true;
        if (took) space.Set();
        // Sleeps only after a pass that took nothing. An item pushed between the failed take and
        // this Wait is not missed, since the producer's Set is remembered.
        if (got < kItems && !took) items.Wait();
      }
    });
    // Only this thread pushes, so room seen by count() is still there at the push. The 64 must
    // match the ring's size. After the last item the wait is skipped and the loop goes on to the
    // join.
    for (uintptr_t i = 0; i < kItems;) {
      while (i < kItems && ring.count() < 64) ring.push(i++);
      items.Set();
      if (i < kItems) space.Wait();
    }
    consumer.join();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kItems));
}
// Wall-clock time is used because this thread sleeps while the consumer works, which its own CPU
// time would not show.
BENCHMARK(BM_RingTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BitUnpack(benchmark::State& state) {
  const int bits = int(state.range(0));
  std::vector<uint8_t> bytes(bit::required_bytes(4096, unsigned(bits)));
  std::mt19937 rng(2);
  for (auto& b : bytes) b = uint8_t(rng());
  for (auto _ : state) {
    // A new packer per iteration starts again at the first bit; one kept across iterations would
    // run past the buffer, which holds just 4096 fields.
    bit::packer p(bytes.data(), bytes.size());
    uint32_t sum = 0;
    // The sum may wrap, which is well defined for unsigned values; it exists only to keep every
    // extracted field in use.
    for (int i = 0; i < 4096; ++i) sum += p.extract(bits);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
// Fields of 5 and 13 bits cross byte boundaries, while 32-bit fields fill four whole bytes.
BENCHMARK(BM_BitUnpack)->Arg(5)->Arg(13)->Arg(32);

void BM_Decompress3(benchmark::State& state) {
  const int bits = 13;
  // Room for 4225 fields of 13 bits: 54925 bits, which take 6866 bytes.
  std::vector<uint8_t> bytes(bit::required_bytes(65 * 65, bits));
  std::mt19937 rng(3);
  for (auto& b : bytes) b = uint8_t(rng());
  std::vector<float> out(65 * 65);
  CBR c;
  c.dst = out.data();
  c.src = bytes.data();
  c.src_size = bytes.size();
  c.dst_stride = sizeof(float);
  c.count = unsigned(out.size());
  c.bits = bits;
  c.min = -100;
  c.max = 9000;
  for (auto _ : state) {
    c.decompress3();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(out.size()));
}
BENCHMARK(BM_Decompress3);

void BM_Decompress2(benchmark::State& state) {
  const int bits = 17;
  const unsigned count = 2048;
  std::vector<uint8_t> bytes(bit::required_bytes(count, bits, 2 * bits));
  std::mt19937 rng(4);
  for (auto& b : bytes) b = uint8_t(rng());
  std::vector<double> out(count);
  CBR c;
  c.dst = out.data();
  c.src = bytes.data();
  c.src_size = bytes.size();
  c.dst_stride = sizeof(double);
  // The source stride counts bits, while the destination stride counts bytes. At 34 bits, each
  // 17-bit field is followed by 17 skipped bits, so field 1 starts at bit 34; the buffer above is
  // sized with the same stride and the two must agree.
  c.src_stride = 2 * bits;
  c.count = count;
  c.bits = bits;
  c.min = -1;
  c.max = 1;
  for (auto _ : state) {
    c.decompress2<double, unsigned>();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(count));
}
BENCHMARK(BM_Decompress2);

}  // namespace
