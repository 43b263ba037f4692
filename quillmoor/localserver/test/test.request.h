#pragma once
// A request for the pipeline tests: optionally GETs a URL through the
// server's HTTP client, optionally asks for post-processing, and records on a
// tally what happened to it and in which order.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/resource/resource.mgr.h"
#include "framework/core/system/memory.h"
#include "interfaces/postprocessor.h"
#include "quillmoor/localserver/localserver.h"

namespace servertest {

struct Tally {
  std::atomic<int> started{0}, updated{0}, post{0}, finished{0}, terminated{0}, completed{0};
  std::atomic<unsigned> http_state{0};
};
const int kMaxIds = 8192;
Tally& TallyOf(int id);
void ResetTallies();
// When set, each PostProcess pauses the server.
extern std::atomic<bool> g_pause_in_post;
// Ids in the order of their first Update.
std::vector<int> UpdateOrder();

class CountingProcessor : public IPostProcessor {
 public:
  explicit CountingProcessor(int id, uint32_t priority = 0) : m_id(id) { m_priority = priority; }
  void Complete(unsigned) override { TallyOf(m_id).completed++; }
  int m_id;
};

class TestRequest : public ILocalServerRequest {
 public:
  TestRequest(int id, bool withProcessor, const std::string& url = std::string(), uint32_t priority = 0);
  bool Start() override;
  bool Update() override;
  void PostProcess() override;
  void Finish() override;
  void Terminate() override;

  // Starts a pooled request the way the load operations do.
  static void Launch(int id, bool withProcessor, const std::string& url = std::string(), uint32_t priority = 0);

  int m_id;
  std::string m_url;
  int m_phase = 0;
  bool m_seen = false;

 private:
  void ReleaseHttp();
};

// Sets globals, then makes and starts a server; Destroy stops and frees it.
server::LocalServer* MakeServer(const std::map<std::string, std::string>& config);
void Destroy(server::LocalServer* s);
// Runs the main step under the API lock, as the planet does.
void Pump(server::LocalServer* s);
// Pumps until every started request has one ending, or `seconds` pass.
bool PumpUntilDone(server::LocalServer* s, int count, double seconds);

}  // namespace servertest
