// Decodes the same JPEG bytes (a 256x256 tile and a 512x384 picture) through
// image::Image::Load and through libjpeg-turbo's API directly, in one run,
// and prints the ratio of their speeds per picture.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/generic/bench/time.reporter.h"
#include "framework/image/bench/bare.libjpeg.h"
#include "framework/image/image.h"

namespace {

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QM_IMAGE_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

const char* const kPictures[] = {"tile.jpg", "photo.jpg"};

void BM_ImageLoad(benchmark::State& state) {
  const std::string bytes = ReadFixture(kPictures[state.range(0)]);
  for (auto _ : state) {
    image::Image image;
    bool ok = image.Load(bytes.data(), static_cast<unsigned>(bytes.size()), image::Image::kJPEG);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(image.GetData());
  }
  state.SetLabel(kPictures[state.range(0)]);
}

// The library as a plain client would call it: memory source, a row at a time.
void BM_BareLibjpeg(benchmark::State& state) {
  const std::string bytes = ReadFixture(kPictures[state.range(0)]);
  std::vector<unsigned char> pixels;
  for (auto _ : state) {
    bench::DecodeWithBareLibjpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel(kPictures[state.range(0)]);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;  // median real time per decode, by benchmark and picture
  for (auto* b : {benchmark::RegisterBenchmark("BM_ImageLoad", BM_ImageLoad),
                  benchmark::RegisterBenchmark("BM_BareLibjpeg", BM_BareLibjpeg)}) {
    b->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int i = 0; i < 2; ++i) {
    std::string arg = "/" + std::to_string(i);
    double ours = reporter.times["BM_ImageLoad" + arg], bare = reporter.times["BM_BareLibjpeg" + arg];
    if (ours > 0 && bare > 0) {
      std::printf("%s: image::Image::Load runs at %.2fx the speed of bare libjpeg-turbo%s\n", kPictures[i], bare / ours,
                  reporter.CpuRatio("BM_BareLibjpeg" + arg, "BM_ImageLoad" + arg).c_str());
    }
  }
  for (int i = 0; i < 2; ++i) {
    const std::string arg = "/" + std::to_string(i);
    reporter.PrintSpeedRatio(std::string(kPictures[i]) + ", image::Image::Load / bare libjpeg-turbo",
                             "BM_ImageLoad" + arg, "BM_BareLibjpeg" + arg, bench::AtLeast(0.9));
  }
  benchmark::Shutdown();
  return 0;
}
