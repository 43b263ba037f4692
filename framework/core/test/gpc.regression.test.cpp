// Inputs the fuzzer found: each must load and clip without a fault.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "framework/core/gpc/gpc.core.h"

namespace {

TEST(GpcRegression, FuzzFoundRecordsClipCleanly) {
  for (const char* name : {"gpc.record.swap.bin"}) {
    SCOPED_TRACE(name);
    std::ifstream f(std::string(QM_TEST_SOURCE_DIR "/fuzz-regressions/") + name, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A file that cannot be opened also reads as no bytes, so it stops here and not as a failed
    // load.
    ASSERT_FALSE(bytes.empty());
    gpc_polygon p = {0, nullptr, nullptr};
    ASSERT_TRUE(core::GPC::load(p, bytes.data(), bytes.size()));
    gpc_vertex v[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    gpc_vertex_list l = {4, v};
    int hole = 0;
    // The square borrows stack arrays, so it is not passed to gpc_free_polygon as p is.
    gpc_polygon square = {1, &hole, &l};
    // Values 0 to 3 cover the library's four operations, and each result is released before the
    // next clip.
    for (int op = 0; op < 4; ++op) {
      gpc_polygon r;
      gpc_polygon_clip(static_cast<gpc_op>(op), &p, &square, &r);
      gpc_free_polygon(&r);
    }
    gpc_tristrip t;
    gpc_polygon_to_tristrip(&p, &t);
    gpc_free_tristrip(&t);
    gpc_free_polygon(&p);
  }
}

}  // namespace
