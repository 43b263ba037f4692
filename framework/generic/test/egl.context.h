#pragma once
// An offscreen OpenGL ES 1.1 context for tests that compare with the GL
// driver's own results: the framework's offscreen view (framework/framework/window), so
// these tests run on the config the program runs on.
#include <string>

namespace test {

class GlesContext {
 public:
  GlesContext() = default;
  GlesContext(const GlesContext&) = delete;
  GlesContext& operator=(const GlesContext&) = delete;
  ~GlesContext();

  // Creates the context and makes it current; false with the reason in error.
  bool Create(std::string* error);

 private:
  bool m_created = false;
};

}  // namespace test
