#pragma once
// The scriptable video classes qmVideoManager and qmVideoStream, registered
// by video_api_init during the framework's start-up.
#include "framework/core/api/qmclass.h"

class qmAPIContext;
class IVideoStream;

class qmVideoManager : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmVideoManager() : qmClass(classTag) {}

  bool getVideoStream(qmAPIContext* ctx, const char* source);
};

class qmVideoStream : public qmClass {
 public:
  static unsigned classTag;
  static void InitializeClass();
  qmVideoStream() : qmClass(classTag) {}
  ~qmVideoStream() override;

  bool setSource(qmAPIContext* ctx, const char* source);
  bool setSpeed(qmAPIContext* ctx, double speed);
  bool seek(qmAPIContext* ctx, double frame);
  bool getNativeFrameRate(qmAPIContext* ctx);
  bool getTotalFrameCount(qmAPIContext* ctx);
  bool getCurrentFrame(qmAPIContext* ctx);

  IVideoStream* stream = nullptr;  // one reference, given back with the object
};

void video_api_init();
