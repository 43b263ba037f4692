#pragma once
// The scriptable class qmDate: the current date for scripts.
#include "framework/core/api/qmclass.h"

class qmDate : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmDate() : qmClass(classTag) {}

  bool getCurrentTime(qmAPIContext* ctx);       // packed universal date, "%lld"
  bool getCurrentTimeFile(qmAPIContext* ctx);   // seconds since the epoch, "%lld"
  bool getCurrentTimeLocal(qmAPIContext* ctx);  // packed local date, "%lld"
  bool getCurrentTimeUnix(qmAPIContext* ctx);   // seconds since the epoch, "%g"
  bool convertTimeToText(qmAPIContext* ctx, const char* packed);
};

// Registers qmDate.
void timer_api_init();
