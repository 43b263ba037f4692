#include "framework/pinwheel/platform/page/app/page.pictures.fetch.h"

#include <algorithm>

#include "framework/core/system/clock.h"
#include "framework/pinwheel/platform/page/shared/page.address.h"

namespace page {

namespace {

// The host a request goes to as browsers count their connections: name and
// port ("" for an address that does not parse; its loader fails it at once).
std::string HostOf(const std::string& address) {
  Address url;
  std::string why;
  if (!ParseAddress(address, nullptr, &url, &why)) return "";
  return url.host + ":" + std::to_string(url.EffectivePort());
}

}  // namespace

PictureFetch::PictureFetch(LoaderLimits limits, size_t bound) : m_limits(std::move(limits)), m_bound(bound) {}

PictureFetch::~PictureFetch() = default;

void PictureFetch::Stop() {
  m_running.clear();
  m_addresses.clear();
  m_hosts.clear();
  m_started.clear();
  m_next = 0;
}

void PictureFetch::Start(const std::vector<std::string>& addresses, double seconds, AddressSpace requester) {
  Stop();
  m_addresses = addresses;
  m_seconds = seconds > 0 ? seconds : m_limits.picture_seconds;
  m_requester = requester;
  m_hosts.reserve(addresses.size());
  for (const std::string& address : addresses) m_hosts.push_back(HostOf(address));
  m_started.assign(addresses.size(), false);
  StartWaiting(0);
}

size_t PictureFetch::Coming() const {
  size_t bytes = 0;
  for (const Running& r : m_running) bytes += r.loader->Receiving();
  return bytes;
}

bool PictureFetch::MayStart(size_t held) const {
  return m_running.size() < size_t(kPictureRequests) && held + Coming() < m_bound;
}

void PictureFetch::StartWaiting(size_t held) {
  for (size_t i = m_next; i < m_addresses.size() && MayStart(held); ++i) {
    if (m_started[i] || !HostHasRoom(i)) continue;
    m_started[i] = true;
    Running running{std::make_unique<PageLoader>(m_limits), m_hosts[i]};
    running.loader->Start({m_addresses[i]}, m_seconds, m_requester);
    m_running.push_back(std::move(running));
  }
  while (m_next < m_addresses.size() && m_started[m_next]) ++m_next;
}

bool PictureFetch::HostHasRoom(size_t picture) const {
  const auto same = [&](const Running& r) { return r.host == m_hosts[picture]; };
  return std::count_if(m_running.begin(), m_running.end(), same) < kPictureRequestsPerHost;
}

std::vector<size_t> PictureFetch::Reading(size_t held) const {
  std::vector<size_t> reading;
  if (held + Coming() < m_bound) {
    for (size_t i = 0; i < m_running.size(); ++i) reading.push_back(i);
  } else if (held == 0 && !m_running.empty()) {
    size_t furthest = 0;
    for (size_t i = 1; i < m_running.size(); ++i)
      if (m_running[i].loader->Receiving() > m_running[furthest].loader->Receiving()) furthest = i;
    reading.push_back(furthest);
  }
  return reading;
}

void PictureFetch::Step(double budget_seconds, size_t held, std::vector<Fetched>* ended) {
  const uint64_t end = core::Clock::MonotonicMicroseconds() + uint64_t(std::max(budget_seconds, 0.0) * 1e6);
  StartWaiting(held);
  const std::vector<size_t> reading = Reading(held);
  // One time for all: the requests read a piece each in turn, the first in
  // turn changing from step to step, until the time is spent or none has
  // more ready, so no request waits on another's transfer for its time
  // bound and a step runs past its time by a piece at most. The bound is
  // looked at again before each piece; a request that ended hands its
  // picture to the caller and reads no more.
  std::vector<bool> done(reading.size(), false);
  for (bool any = true; any;) {
    any = false;
    for (size_t k = 0; k < reading.size(); ++k) {
      const size_t at = (k + m_turn) % reading.size();
      if (done[at]) continue;
      const uint64_t now = core::Clock::MonotonicMicroseconds();
      if (now >= end || (reading.size() > 1 && held + Coming() >= m_bound)) {
        any = false;
        break;
      }
      PageLoader& loader = *m_running[reading[at]].loader;
      loader.Step(double(end - now) * 1e-6, true, kReceiveBytesPerRead);
      if (!loader.Busy()) {
        held += loader.Results().front().body.size();  // the caller's from now
        done[at] = true;
      } else if (loader.StepBytes() > 0) {
        any = true;
      } else {
        done[at] = true;  // nothing ready: for a later step
      }
    }
  }
  ++m_turn;
  for (size_t i = m_running.size(); i-- > 0;) {
    if (m_running[i].loader->Busy()) continue;
    ended->push_back(std::move(m_running[i].loader->Results().front()));
    m_running.erase(m_running.begin() + std::ptrdiff_t(i));
  }
  // What ended makes room: the next requests leave in this step.
  StartWaiting(held);
}

void PictureFetch::WakeSources(size_t held, std::vector<pollfd>* fds, uint64_t* due_us) const {
  if (!Busy()) return;
  for (size_t i : Reading(held)) m_running[i].loader->WakeSources(fds, due_us);
  // A picture waiting while its host is full is woken by what ends there.
  if (!MayStart(held)) return;
  for (size_t i = m_next; i < m_addresses.size(); ++i) {
    if (!m_started[i] && HostHasRoom(i)) {
      *due_us = 0;
      return;
    }
  }
}

}  // namespace page
