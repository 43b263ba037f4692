#pragma once
// Test helpers for the application run in-process as `quillmoor app
// --headless` on the sample world (QM_WORLD_BUNDLE, set by the test's
// target), and for reading the shots it writes. Main thread of the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "framework/framework/test/render.compare.h"
#include "framework/pinwheel/platform/app.main.h"

namespace apptest {

// Runs the application with its home in `dir`, the options after the
// world's; returns its exit status and leaves what it printed in `out`.
inline int RunApp(const filetest::TempDir& dir, const std::vector<std::string>& options, std::string* out) {
  std::vector<std::string> args = {"--headless", "--world", QM_WORLD_BUNDLE, "--home", dir / "home"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  const int status = qmRunApplication(int(argv.size()), argv.data());
  *out = testing::internal::GetCapturedStdout();
  return status;
}

// A PNG the run wrote; a failed read fails the test and gives an empty frame.
inline rendertest::Frame Shot(const std::string& path) {
  rendertest::Frame frame;
  std::string error;
  EXPECT_TRUE(rendertest::ReadPng(path, frame, error)) << error;
  return frame;
}

}  // namespace apptest
