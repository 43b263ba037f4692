// A list of name servers as the test seam gives it (page.server.address.h):
// any bytes are read or refused saying where; what is read holds valid
// addresses and ports, no more of them than the bound, and written back
// in the list's own form reads the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/pinwheel/platform/page/app/page.server.address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<page::ServerAddress> servers;
  std::string error;
  if (!page::ReadServerList(text, &servers, &error)) {
    if (!servers.empty() || error.rfind("at byte ", 0) != 0) std::abort();
    return 0;
  }
  if (servers.empty() || servers.size() > page::kMostListedServers || !error.empty()) std::abort();
  std::string again;
  for (const page::ServerAddress& s : servers) {
    if (!s.address.Valid() || s.port == 0) std::abort();
    again += (again.empty() ? "" : ",") + s.address.Text() + ":" + std::to_string(s.port);
  }
  std::vector<page::ServerAddress> reread;
  if (!page::ReadServerList(again, &reread, &error) || reread.size() != servers.size()) std::abort();
  for (size_t i = 0; i < servers.size(); ++i)
    if (reread[i].address != servers[i].address || reread[i].port != servers[i].port) std::abort();
  return 0;
}
