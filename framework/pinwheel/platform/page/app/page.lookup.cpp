#include "framework/pinwheel/platform/page/app/page.lookup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <system_error>
#include <thread>

namespace page {

// Shared by the owner and the lookup's thread; the last of them frees it.
struct HostLookup::Answer {
  Answer() : fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Answer() {
    if (fd >= 0) close(fd);
  }
  void Set(const port::NetAddress& found) {
    address = found;
    done.store(true, std::memory_order_release);
    if (fd >= 0) eventfd_write(fd, 1);
  }
  const int fd;
  port::NetAddress address;  // written once, before `done`
  std::atomic<bool> done{false};
};

HostLookup::HostLookup(const ResolveHost& resolve, const std::string& host, unsigned port)
    : m_answer(std::make_shared<Answer>()) {
  try {
    std::thread([answer = m_answer, resolve, host, port] { answer->Set(resolve(host, port)); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the lookup is made here.
    m_answer->Set(resolve(host, port));
  }
}

HostLookup::~HostLookup() = default;

bool HostLookup::Done() const { return m_answer->done.load(std::memory_order_acquire); }

port::NetAddress HostLookup::Address() const { return Done() ? m_answer->address : port::NetAddress(); }

int HostLookup::Descriptor() const { return m_answer->fd; }

}  // namespace page
