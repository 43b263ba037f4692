/*
 * Lets scripts play video through two classes. The manager creates a script object, looks a stream
 * up in the resource manager and attaches it; the object's methods then pass each call on to that
 * stream. Results and errors go back through the API context. An object may exist without a
 * stream, so each scripted method of it checks for one first and sets an error if there is none.
 */
#include "framework/framework/video/video.api.h"

#include "framework/core/api/context.h"
#include "framework/core/api/registry.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "framework/generic/truncate.h"
#include "interfaces/framework/video.h"

unsigned qmVideoManager::classTag = 0;
unsigned qmVideoStream::classTag = 0;

namespace {
const char kNotInitialized[] = "Stream has not been initialized.";
qmClass* qmVideoManager_alloc() { return mem::pool_new<qmVideoManager>(); }
qmClass* qmVideoStream_alloc() { return mem::pool_new<qmVideoStream>(); }
}  // namespace

// A null source counts as an empty name. A failed lookup is not an error here: the script still
// gets its object, and the methods called on it report the missing stream.
bool qmVideoManager::getVideoStream(qmAPIContext* ctx, const char* source) {
  auto* object = static_cast<qmVideoStream*>(qmAPIinstantiateClass(qmVideoStream::classTag));
  if (!object) return ctx->setError("Could not create a video stream object.");
  IResource* found = global::rscmgr
                         ? global::rscmgr->Get(qm::string("framework/video.videostream://") + (source ? source : ""))
                         : nullptr;
  object->stream = dynamic_cast<IVideoStream*>(found);
  // A resource of another kind cannot be attached, so the reference from Get is given back at
  // once. Otherwise the object keeps it until its destructor.
  if (found && !object->stream) found->Release();
  return ctx->setObjectResult(object, true);
}

qmVideoStream::~qmVideoStream() {
  if (stream) stream->Release();
}

// True means only that there was a stream to ask. Bind returns nothing, so a source it passes
// over, such as an empty one, looks the same to the script.
bool qmVideoStream::setSource(qmAPIContext* ctx, const char* source) {
  if (!stream) return ctx->setError(kNotInitialized);
  stream->Bind(source);
  stream->SetWindowHandle(handle::Handle());  // the window has no handle on this platform
  return true;
}

bool qmVideoStream::setSpeed(qmAPIContext* ctx, double speed) {
  if (!stream) return ctx->setError(kNotInitialized);
  stream->SetPlaybackSpeed(speed);
  return true;
}

bool qmVideoStream::seek(qmAPIContext* ctx, double frame) {
  if (!stream) return ctx->setError(kNotInitialized);
  stream->Seek(truncate_to<int>(frame));
  return true;
}

bool qmVideoStream::getNativeFrameRate(qmAPIContext* ctx) {
  if (!stream) return ctx->setError(kNotInitialized);
  const VideoSourceInfo* info = stream->GetSourceInfo();
  if (!info) return ctx->setFloatingResult(0.0);
  const double d = info->frame_duration;
  // A duration of 0.04 gives 25 frames a second. Zero or less is returned as it is, which avoids
  // dividing by zero.
  return ctx->setFloatingResult(d > 0 ? 1.0 / d : d);
}

// Only a missing stream is an error. A stream that is not open has no info, and that reads as 0.
bool qmVideoStream::getTotalFrameCount(qmAPIContext* ctx) {
  if (!stream) return ctx->setError(kNotInitialized);
  const VideoSourceInfo* info = stream->GetSourceInfo();
  return ctx->setFloatingResult(info ? info->total_frames : 0.0);
}

bool qmVideoStream::getCurrentFrame(qmAPIContext* ctx) {
  if (!stream) return ctx->setError(kNotInitialized);
  const VideoPlaybackInfo* info = stream->GetPlaybackInfo();
  return ctx->setFloatingResult(info ? info->current_frame : 0.0);
}

void qmVideoManager::InitializeClass() { QM_METHOD(qmVideoManager, getVideoStream, qmReturnNone, nullptr, ""); }

void qmVideoStream::InitializeClass() {
  QM_METHOD(qmVideoStream, setSource, qmReturnNone, nullptr, "");
  QM_METHOD(qmVideoStream, setSpeed, qmReturnNone, nullptr, "");
  QM_METHOD(qmVideoStream, seek, qmReturnNone, nullptr, "");
  QM_METHOD(qmVideoStream, getNativeFrameRate, qmReturnNone, nullptr, "");
  QM_METHOD(qmVideoStream, getTotalFrameCount, qmReturnNone, nullptr, "");
  QM_METHOD(qmVideoStream, getCurrentFrame, qmReturnNone, nullptr, "");
}

void video_api_init() {
  qmRegisterClass<qmVideoManager>("qmVideoManager", &qmVideoManager_alloc);
  qmRegisterClass<qmVideoStream>("qmVideoStream", &qmVideoStream_alloc);
}
