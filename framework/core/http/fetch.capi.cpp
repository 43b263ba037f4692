// One GET through the HTTP manager for programs that only have the C header.
#include <cstdio>

#include "framework/core/api/qmapi.h"
#include "framework/core/http/http.manager.h"
#include "framework/core/system/thread.h"

extern "C" int qmFetchUrl(const char* url, const char* outputPath, unsigned timeoutSeconds) {
  if (!url || !*url) return 0;
  http::HttpManager manager;
  manager.Initialize(http::HttpManager::kNoThread, 1, 1, 0xFFFFFFFFu);
  http::Request* request = nullptr;
  if (manager.Get(request, url, timeoutSeconds, nullptr, nullptr, nullptr, http::no_range, core::Date::invalid) != 0) {
    manager.Shutdown();
    return 0;
  }
  // The manager's own time-outs end the request; this only bounds the loop.
  unsigned limit = (timeoutSeconds ? timeoutSeconds : http::HttpManager::DEFAULT_TIMEOUT) * 3 * 1000 + 1000;
  for (unsigned i = 0; i < limit && !http::IsFinal(request->GetState()); ++i) {
    manager.Update();
    if (!http::IsFinal(request->GetState())) core::Thread::Sleep(1);
  }
  int result = 0;
  if (request->GetState() == http::kComplete) {
    result = request->status ? request->status : 200;
    std::FILE* out = outputPath ? std::fopen(outputPath, "wb") : stdout;
    if (!out) {
      result = -1;
    } else {
      size_t size = request->buffer ? request->buffer->size() : 0;
      if (size && std::fwrite(request->buffer->data(), 1, size, out) != size) result = -1;
      if (outputPath ? std::fclose(out) != 0 : std::fflush(out) != 0) result = -1;
    }
  } else if (request->GetState() == http::kFailed && request->status >= 400) {
    result = request->status;  // an error answer: a response, but no body to keep
  }
  manager.Release(request);
  manager.Shutdown();
  return result;
}
