/*
 * Keeps the bundle path and device identifier in static buffers, creates folders, and loads or
 * makes the identifier, which reaches its buffer only once it is read whole or stored on disk.
 */
#define _GNU_SOURCE
#include "framework/pinwheel/platform.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>

static char g_bundle[PATH_MAX];
static char g_device_id[128];

const char* GetMainBundlePath(void) { return g_bundle; }
const char* iphoneGetDeviceID(void) { return g_device_id; }

void qmSetMainBundlePath(const char* path) { snprintf(g_bundle, sizeof g_bundle, "%s", path ? path : ""); }
void qmSetDeviceID(const char* id) { snprintf(g_device_id, sizeof g_device_id, "%s", id ? id : ""); }

int iphoneMakeDirectory(const char* path) {
  char work[PATH_MAX];
  if (!path || !path[0] || strlen(path) >= sizeof work) return -1;
  strcpy(work, path);
  /* Starts past the first character so a leading slash is not cut to an empty path: "/a/b" makes
     "/a", then "/a/b". */
  for (char* p = work + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = 0;
    if (mkdir(work, 0700) != 0 && errno != EEXIST) return -1;
    *p = '/';
  }
  if (mkdir(work, 0700) != 0 && errno != EEXIST) return -1;
  /* EEXIST is also the answer for a plain file, so the type decides. */
  struct stat st;
  return stat(work, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

int qmLoadDeviceID(const char* home) {
  char path[PATH_MAX];
  snprintf(path, sizeof path, "%s/device-id", home);
  FILE* f = fopen(path, "r");
  if (f) {
    char id[64] = "";
    /* Text of any other length is ignored and a new identifier replaces it. */
    const int ok = fscanf(f, "%63s", id) == 1 && strlen(id) == 40;
    fclose(f);
    if (ok) {
      qmSetDeviceID(id);
      return 1;
    }
  }
  unsigned char bytes[20];
  if (getrandom(bytes, sizeof bytes, 0) != (ssize_t)sizeof bytes) return 0;
  char id[41];
  for (int i = 0; i < 20; ++i) snprintf(id + 2 * i, 3, "%02x", bytes[i]);
  char temporary[PATH_MAX + 8];
  /* Renamed over the real name only when complete, so a failed write leaves the old file alone. */
  snprintf(temporary, sizeof temporary, "%s.tmp", path);
  f = fopen(temporary, "w");
  if (!f) return 0;
  const int written = fprintf(f, "%s\n", id) == 41;
  if (fclose(f) != 0 || !written || rename(temporary, path) != 0) {
    remove(temporary);
    return 0;
  }
  qmSetDeviceID(id);
  return 1;
}
