#include "framework/pinwheel/standard.descriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

int qmOpenStandardDescriptors(void) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    /* The lowest free number is this one: the ones below are open. Not
     * closed on exec: a program started from here gets them too. */
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return -1;
    if (opened != fd) {
      const int moved = dup2(opened, fd);
      close(opened);
      if (moved != fd) return -1;
    }
  }
  return 0;
}
