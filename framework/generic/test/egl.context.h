#pragma once
// An offscreen OpenGL ES 1.1 context for tests that compare with the GL
// driver's own results.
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
  void* m_display = nullptr;
  void* m_context = nullptr;
  void* m_surface = nullptr;
};

}  // namespace test
