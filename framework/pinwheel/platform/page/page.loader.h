#pragma once
// Fetches a page, or a page's pictures, with the project's HTTP client
// stepped from the caller's loop (no thread of its own): GET, redirects
// followed up to kMaxRedirects hops, "about:blank" as an empty page, and a
// short reason for everything that gives no page (another scheme, a refused
// connection, a status other than 2xx, a body over the bound, a time-out).
// Main thread; results are the loader's until the next Start.
#include <memory>
#include <string>
#include <vector>

namespace http {
class HttpManager;
class Request;
}  // namespace http

namespace page {

constexpr int kMaxRedirects = 5;

struct LoaderLimits {
  size_t body_bytes = 2u << 20;  // a larger page (or picture) is refused
  double seconds = 10;           // the whole of one request, connection included
};

struct Fetched {
  bool ok = false;
  std::string address;  // after redirects
  std::string content_type;
  std::string body;
  std::string error;  // when not ok: why, in a few words
};

class PageLoader {
 public:
  explicit PageLoader(LoaderLimits limits = LoaderLimits());
  ~PageLoader();
  PageLoader(const PageLoader&) = delete;
  PageLoader& operator=(const PageLoader&) = delete;

  // Starts fetching the addresses in order (a page is one address), ending
  // whatever was being fetched.
  void Start(const std::vector<std::string>& addresses);
  void Stop();
  bool Busy() const { return m_next < m_results.size(); }
  // Runs the client for at most `budget_seconds`; true once every address
  // has its result (then Results() holds them, in order).
  bool Step(double budget_seconds = 0.005);
  const std::vector<Fetched>& Results() const { return m_results; }

 private:
  void Begin(const std::string& address);
  void Finish(bool ok, const std::string& error);
  void Check();

  LoaderLimits m_limits;
  std::vector<std::string> m_addresses;
  std::vector<Fetched> m_results;
  size_t m_next = 0;
  int m_hops = 0;
  std::unique_ptr<http::HttpManager> m_client;
  http::Request* m_request = nullptr;
};

// A response header field's value, its name matched in any case ("" when absent).
std::string HeaderField(const std::string& header, const std::string& name);

}  // namespace page
