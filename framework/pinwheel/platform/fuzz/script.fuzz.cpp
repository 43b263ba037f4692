// Arbitrary bytes as an application script: refused with a message naming a
// line, or taken with every command on a line of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<platform::ScriptCommand> commands;
  std::string error;
  const char* text = reinterpret_cast<const char*>(data);
  if (!platform::ParseScript("fuzz", text, size, &commands, &error)) {
    if (error.compare(0, 5, "fuzz:") != 0 || !commands.empty()) abort();
    return 0;
  }
  int lines = 1;
  for (size_t i = 0; i < size; ++i) lines += text[i] == '\n';
  int previous = 0;
  for (const platform::ScriptCommand& c : commands) {
    if (c.line <= previous || c.line > lines) abort();
    previous = c.line;
  }
  return 0;
}
