#include "framework/pinwheel/platform/page/app/page.loader.h"

#include <algorithm>
#include <cmath>

#include "framework/core/http/http.manager.h"
#include "framework/core/system/clock.h"
#include "framework/core/system/timer.h"
#include "framework/pinwheel/platform/page/app/page.answer.h"
#include "framework/pinwheel/platform/page/app/page.lookup.h"
#include "framework/pinwheel/platform/page/app/page.reach.h"
#include "framework/pinwheel/platform/page/shared/page.address.h"

namespace page {

namespace {

using core::Clock::MonotonicMicroseconds;

// Every byte a request has taken from its connection.
size_t Arrived(const http::Request& q) {
  return size_t(q.bytes_written) + size_t(q.bytes_dropped) + q.response_header.size() +
         (q.buffer ? q.buffer->size() : 0);
}

}  // namespace

PageLoader::PageLoader(LoaderLimits limits) : m_limits(std::move(limits)) {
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
  r.body.clear();  // a redirect's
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
  m_lookup = std::make_unique<HostLookup>(m_limits.names, url.host);
  if (m_lookup->Refused()) return Finish(false, "the host " + m_host + " could not be looked up now");
}

void PageLoader::Looked(const port::NetAddress& ip) {
  const std::string refused = JudgeAddress(ip, m_host, m_requester, m_limits.space_of, &m_results[m_next].space);
  if (!refused.empty()) return Finish(false, refused);
  // A fresh client per request: a failure never puts the next try in the
  // client's back-off.
  if (m_client) {
    if (m_request) m_client->Release(m_request);
    m_client->Shutdown();
  }
  m_request = nullptr;
  m_client = std::make_unique<http::HttpManager>();
  m_client->Initialize(http::HttpManager::kNoThread, 1, 1, 0xFFFFFFFFu);
  m_client->SetWakeBytes(kWakeBytes);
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
  m_request->body_taken_out = true;  // KeepBody
}

void PageLoader::Finish(bool ok, const std::string& error) {
  m_lookup.reset();
  Fetched& r = m_results[m_next];
  r.ok = ok;
  r.error = error;
  if (!ok) std::string().swap(r.body);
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

bool PageLoader::Step(double budget_seconds, bool one_result, size_t budget_bytes) {
  const uint64_t end = MonotonicMicroseconds() + uint64_t(std::max(budget_seconds, 0.0) * 1e6);
  const size_t finished = m_next;
  m_step_bytes = 0;
  while (Busy()) {
    if (m_lookup && m_lookup->Done()) {
      const port::NetAddress ip = m_lookup->Address();
      m_lookup.reset();
      Looked(ip);
    }
    if (!m_lookup && m_client && m_request) {
      const size_t left = budget_bytes > m_step_bytes ? budget_bytes - m_step_bytes : 0;
      m_client->SetReceiveBound(std::clamp<size_t>(left, 1, kReceiveBytesPerRead));
      const size_t before = Arrived(*m_request);
      m_client->Update();
      const size_t after = Arrived(*m_request);
      m_step_bytes += after > before ? after - before : 0;
      KeepBody();
      Check();
    }
    if (!Busy() || (one_result && m_next != finished)) break;
    const uint64_t now = MonotonicMicroseconds();
    if (now >= m_deadline) {
      TimeOut();
      break;
    }
    // What is not ready yet is for a later step: no waiting here.
    if (now >= end || m_step_bytes >= budget_bytes || !ClientReady()) break;
  }
  return !Busy();
}

void PageLoader::KeepBody() {
  std::string& body = m_results[m_next].body;
  // Room for the whole body once its length is known: no growth copies it.
  if (body.empty() && m_request->content_length > 0 && size_t(m_request->content_length) <= m_limits.body_bytes)
    body.reserve(size_t(m_request->content_length));
  // Moved out of the client's buffer as it comes: the body is held once,
  // and the buffer holds no more than a read.
  m_request->TakeBody(&body);
}

void PageLoader::TimeOut() {
  // While the name is looked up no server was asked: the lookup ran out.
  const std::string reason = m_lookup ? NotLookedUpWithin(m_host, m_seconds) : NoAnswerWithin(m_seconds);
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
  const unsigned state = m_request->GetState();
  Fetched& r = m_results[m_next];
  const AnswerReading answer = ReadAnswer(*m_request, r.address, m_hops, m_limits.body_bytes, m_seconds);
  if (http::IsFinal(state) && state != http::kTimedOut) r.status = answer.status;
  switch (answer.is) {
    case AnswerReading::Is::kComing:
      return;
    case AnswerReading::Is::kFailed:
      return Finish(false, answer.error);
    case AnswerReading::Is::kRedirect:
      ++m_hops;
      m_client->Release(m_request);
      m_request = nullptr;
      return Begin(answer.next);
    case AnswerReading::Is::kPage:
      // Moved out as it came (KeepBody), cut to its length by the client.
      r.content_type = answer.content_type;
      return Finish(true, "");
  }
}

}  // namespace page
