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

#include <jpeglib.h>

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
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const size_t row = size_t{cinfo.output_width} * cinfo.output_components;
    pixels.resize(row * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW p = pixels.data() + row * cinfo.output_scanline;
      jpeg_read_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetLabel(kPictures[state.range(0)]);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::map<std::string, double> seconds;  // "<benchmark>/<picture>" -> median real time per decode
  struct Collect : benchmark::ConsoleReporter {
    std::map<std::string, double>* seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      // The median of the repetitions: the machine may be busy with other work.
      for (const Run& run : runs) {
        if (run.aggregate_name == "median") (*seconds)[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
      }
    }
  } reporter;
  reporter.seconds = &seconds;
  for (auto* b : {benchmark::RegisterBenchmark("BM_ImageLoad", BM_ImageLoad),
                  benchmark::RegisterBenchmark("BM_BareLibjpeg", BM_BareLibjpeg)}) {
    b->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int i = 0; i < 2; ++i) {
    std::string arg = "/" + std::to_string(i);
    double ours = seconds["BM_ImageLoad" + arg], bare = seconds["BM_BareLibjpeg" + arg];
    if (ours > 0 && bare > 0) {
      std::printf("%s: image::Image::Load runs at %.2fx the speed of bare libjpeg-turbo\n", kPictures[i], bare / ours);
    }
  }
  benchmark::Shutdown();
  return 0;
}
