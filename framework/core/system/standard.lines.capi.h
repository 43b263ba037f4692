#pragma once
/* For C code that prints while the program runs: a line for standard
 * output (fd 1) or standard error (fd 2) that goes as the program's own
 * lines go (standard.lines.h): queued, never waiting, while its queue is
 * engaged; through stdio before and after. Any thread. */
#ifdef __cplusplus
extern "C" {
#endif

void qmStandardLinef(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif
