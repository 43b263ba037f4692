/* What the phone's platform gives the shell, on Linux: the bundle folder
 * (the world), the device identifier and folder creation. Main thread; the
 * returned texts are static buffers that live until the next setter call. */
#ifndef QUILLMOOR_PLATFORM_H
#define QUILLMOOR_PLATFORM_H

#ifdef __cplusplus
extern "C" {
#endif

/* The application bundle's folder: the sample world. */
const char* GetMainBundlePath(void);
/* The device identifier the tile server sends with every request. */
const char* iphoneGetDeviceID(void);
/* Makes the folder and every missing one above it: 0, or -1. */
int iphoneMakeDirectory(const char* path);

void qmSetMainBundlePath(const char* path);
void qmSetDeviceID(const char* id);
/* The identifier kept in `home`/device-id, made once as 40 random hex digits;
 * 1 when one was loaded or made, 0 when the home cannot keep one. */
int qmLoadDeviceID(const char* home);

#ifdef __cplusplus
}
#endif

#endif
