#include "framework/pinwheel/platform/page/worker/page.worker.capabilities.h"

#include <errno.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace page {

namespace {

bool Failed(const char* what, std::string* error) {
  *error = std::string("could not give up ") + what + ": " + std::strerror(errno);
  return false;
}

// Whether CAP_SETPCAP is in the effective set: what emptying the bounding
// set needs.
bool MayChangeBoundingSet() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_TO_INDEX(CAP_SETPCAP)].effective & CAP_TO_MASK(CAP_SETPCAP)) != 0;
}

}  // namespace

bool DropCapabilities(std::string* error) {
  // Ambient capabilities would come back with any exec; the kernel may
  // predate them (EINVAL), then there are none.
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
    return Failed("the ambient capabilities", error);
  if (MayChangeBoundingSet()) {
    // Every capability the kernel knows, however many that is: reading one
    // past its last fails with EINVAL.
    for (unsigned long cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap) {
      if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return Failed("the bounding set", error);
    }
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capset, &header, none) != 0)
    return Failed("the effective, permitted and inheritable capabilities", error);
  return true;
}

}  // namespace page
