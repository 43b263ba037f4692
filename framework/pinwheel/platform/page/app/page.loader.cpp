#include "framework/pinwheel/platform/page/app/page.loader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "framework/core/http/http.manager.h"
#include "framework/core/system/clock.h"
#include "framework/core/system/timer.h"
#include "framework/pinwheel/platform/page/shared/page.address.h"
#include "framework/pinwheel/platform/page/app/page.lookup.h"
#include "framework/pinwheel/platform/page/app/page.reach.h"

namespace page {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string MiB(size_t bytes) {
  return bytes % (1u << 20) ? std::to_string(bytes) + " bytes" : std::to_string(bytes >> 20) + " MiB";
}

// "10", "0.5": as a person writes seconds.
std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

using core::Clock::MonotonicMicroseconds;

}  // namespace

std::string HeaderField(const std::string& header, const std::string& name) {
  const std::string wanted = Lower(name);
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find('\n', start);
    if (end == std::string::npos) end = header.size();
    std::string line = header.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    if (colon != std::string::npos && Lower(line.substr(0, colon)) == wanted) {
      size_t v = colon + 1;
      while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
      return line.substr(v);
    }
    start = end + 1;
  }
  return "";
}

PageLoader::PageLoader(LoaderLimits limits) : m_limits(limits) {
  // The client's own time-outs read this clock.
  core::Timer::Initialize();
}

PageLoader::~PageLoader() { Stop(); }

void PageLoader::Stop() {
  m_lookup.reset();
  if (m_client) {
    if (m_request) m_client->Release(m_request);
    m_client->Shutdown();
  }
  m_request = nullptr;
  m_client.reset();
  m_next = m_results.size();
}

void PageLoader::Start(const std::vector<std::string>& addresses, double seconds, AddressSpace requester) {
  Stop();
  m_requester = requester;
  m_addresses = addresses;
  m_results.assign(addresses.size(), Fetched());
  m_next = 0;
  m_seconds = seconds > 0 ? seconds : m_limits.seconds;
  m_deadline = MonotonicMicroseconds() + uint64_t(m_seconds * 1e6);
  if (!addresses.empty()) {
    m_hops = 0;
    Begin(addresses[0]);
  }
}

void PageLoader::Begin(const std::string& address) {
  Fetched& r = m_results[m_next];
  r.address = address;
  if (address == "about:blank") return Finish(true, "");
  Address url;
  std::string why;
  if (!ParseAddress(address, nullptr, &url, &why)) return Finish(false, "not an address: " + why);
  r.address = url.Href();
  if (url.scheme != "http") return Finish(false, "the scheme \"" + url.scheme + ":\" is not supported");
  if (url.host.empty()) return Finish(false, "an address with no host");
  const unsigned port = static_cast<unsigned>(url.EffectivePort());
  if (IsBadPort(port)) return Finish(false, "the port " + std::to_string(port) + " is not for the web");
  m_host = url.host;
  m_target = "http://" + url.host + ":" + std::to_string(port) + url.PathAndQuery();
  // An address written as one is judged at once; a name is looked up once,
  // beside the frame loop, and the address judged when the answer is in is
  // the one connected to.
  const port::NetAddress literal = LiteralAddress(url.host);
  if (literal.Valid()) return Looked(literal);
  m_lookup = std::make_unique<HostLookup>(m_limits.resolve, url.host, port);
}

void PageLoader::Looked(const port::NetAddress& ip) {
  Fetched& r = m_results[m_next];
  if (!ip.Valid()) return Finish(false, "the host " + m_host + " does not resolve");
  r.space = m_limits.space_of(ip);
  if (!MayReach(m_requester, r.space))
    return Finish(false,
                  "a page from a " + NameOf(m_requester) + " address may not load from a " + NameOf(r.space) + " one");
  // A fresh client per request: a failure never puts the next try in the
  // client's back-off.
  if (m_client) {
    if (m_request) m_client->Release(m_request);
    m_client->Shutdown();
  }
  m_request = nullptr;
  m_client = std::make_unique<http::HttpManager>();
  m_client->Initialize(http::HttpManager::kNoThread, 1, 1, 0xFFFFFFFFu);
  // The client's own bounds end with the deadline: a hop gets what is left
  // of it, never a fresh one (they read core::Timer's clock, which a
  // headless run freezes; the deadline itself is watched in Step).
  const uint64_t now = MonotonicMicroseconds();
  const double left = m_deadline > now ? double(m_deadline - now) * 1e-6 : 0;
  http::Limits limits;
  limits.seconds = std::max(left, 0.001);
  const unsigned phase = static_cast<unsigned>(std::max(1.0, std::ceil(left)));
  if (m_client->Get(m_request, m_target.c_str(), phase, nullptr, nullptr, nullptr, http::no_range, core::Date::invalid,
                    limits, ip) != http::HttpManager::kQueued) {
    m_request = nullptr;
    return Finish(false, "the HTTP client took no request");
  }
}

void PageLoader::Finish(bool ok, const std::string& error) {
  m_lookup.reset();
  Fetched& r = m_results[m_next];
  r.ok = ok;
  r.error = error;
  if (m_client) {
    if (m_request) m_client->Release(m_request);
    m_client->Shutdown();
    m_client.reset();
  }
  m_request = nullptr;
  if (++m_next < m_results.size()) {
    m_hops = 0;
    Begin(m_addresses[m_next]);
  }
}

bool PageLoader::Step(double budget_seconds, bool one_result) {
  const uint64_t end = MonotonicMicroseconds() + uint64_t(std::max(budget_seconds, 0.0) * 1e6);
  const size_t finished = m_next;
  while (Busy()) {
    if (m_lookup && m_lookup->Done()) {
      const port::NetAddress ip = m_lookup->Address();
      m_lookup.reset();
      Looked(ip);
    }
    if (!m_lookup && m_client && m_request) {
      m_client->Update();
      Check();
    }
    if (!Busy() || (one_result && m_next != finished)) break;
    const uint64_t now = MonotonicMicroseconds();
    if (now >= m_deadline) {
      TimeOut();
      break;
    }
    // What is not ready yet is for a later step: no waiting here.
    if (now >= end || !ClientReady()) break;
  }
  return !Busy();
}

void PageLoader::TimeOut() {
  const std::string reason = "no answer within " + SecondsText(m_seconds) + " s";
  m_lookup.reset();
  if (m_client) {
    if (m_request) m_client->Release(m_request);
    m_client->Shutdown();
    m_client.reset();
  }
  m_request = nullptr;
  for (; m_next < m_results.size(); ++m_next) {
    Fetched& r = m_results[m_next];
    if (r.address.empty()) r.address = m_addresses[m_next];
    r.ok = false;
    r.error = reason;
  }
}

bool PageLoader::ClientReady() const {
  if (m_lookup) return m_lookup->Done();
  if (!m_client || !m_request) return true;
  std::vector<pollfd> fds;
  m_client->WakeSources(&fds);
  return fds.empty() || poll(fds.data(), fds.size(), 0) > 0;
}

void PageLoader::WakeSources(std::vector<pollfd>* fds, uint64_t* due_us) const {
  if (!Busy()) return;
  uint64_t due = m_deadline;
  const uint64_t now = MonotonicMicroseconds();
  const size_t before = fds->size();
  if (m_lookup) {
    if (m_lookup->Descriptor() >= 0) fds->push_back({m_lookup->Descriptor(), POLLIN, 0});
  } else if (m_client && m_request) {
    m_client->WakeSources(fds);
    const double timeout = m_client->SecondsToNextTimeout();
    if (timeout >= 0) due = std::min(due, now + uint64_t(timeout * 1e6));
  }
  // A request not started yet (a hop just looked up) has no socket to wait on.
  if (fds->size() == before) due = now;
  *due_us = std::min(*due_us, due);
}

size_t PageLoader::Receiving() const {
  return m_request ? m_request->bytes_written + (m_request->buffer ? m_request->buffer->size() : 0) : 0;
}

void PageLoader::Check() {
  http::Request* q = m_request;
  const unsigned state = q->GetState();
  // The body is watched as it comes: a page over the bound ends its request.
  const size_t received = Receiving();
  if (!http::IsFinal(state)) {
    if ((q->content_length > 0 && static_cast<size_t>(q->content_length) > m_limits.body_bytes) ||
        received > m_limits.body_bytes)
      Finish(false, "the page is larger than " + MiB(m_limits.body_bytes));
    return;
  }
  Fetched& r = m_results[m_next];
  if (state == http::kTimedOut) return Finish(false, "no answer within " + SecondsText(m_seconds) + " s");
  const unsigned status = q->status;
  r.status = status;
  if (status >= 300 && status < 400) {
    const std::string location = HeaderField(q->response_header, "Location");
    if (location.empty()) return Finish(false, "the server answered " + std::to_string(status) + " without a Location");
    if (++m_hops > kMaxRedirects)
      return Finish(false, "more than " + std::to_string(kMaxRedirects) + " redirects");
    std::string next, why;
    if (!ResolveAddress(r.address, location, &next, &why))
      return Finish(false, "the server answered " + std::to_string(status) + " with a Location that does not parse (" +
                               why + ")");
    m_client->Release(m_request);
    m_request = nullptr;
    return Begin(next);
  }
  if (status && (status < 200 || status >= 300))
    return Finish(false, "the server answered " + std::to_string(status));
  if (state != http::kComplete && Lower(HeaderField(q->response_header, "Transfer-Encoding")).find("chunked") !=
                                      std::string::npos)
    return Finish(false, "the server sent its answer in chunks, which the client does not read");
  if (state != http::kComplete || !q->buffer) {
    if (status) return Finish(false, "the answer broke off");
    return Finish(false, q->reached_server ? "the server closed the connection without answering"
                                           : "no connection to the server");
  }
  if (q->buffer->size() > m_limits.body_bytes)
    return Finish(false, "the page is larger than " + MiB(m_limits.body_bytes));
  r.body.assign(reinterpret_cast<const char*>(q->buffer->data()), q->buffer->size());
  r.content_type = HeaderField(q->response_header, "Content-Type");
  Finish(true, "");
}

}  // namespace page
