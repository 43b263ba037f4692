#pragma once
// Video streams: resources named "framework/video.videostream://<source>",
// made by the video component ("component://framework/video"). Textures
// named with a video extension draw their frames. This platform decodes
// nothing: a stream records its source and never opens.
//
// Main thread only. Streams come from the resource manager with a reference
// their holder gives back with Release; the records GetSourceInfo and
// GetPlaybackInfo return belong to the stream.
#include <cstdint>

#include "framework/generic/handle.h"
#include "interfaces/resource.h"

namespace image {
class Image;
}

struct VideoSourceInfo {
  char* path = nullptr;  // owned copy of the absolute source path
  uint32_t unused[2] = {};
  int total_frames = 0;
  double frame_duration = 0.0;  // seconds
  bool live = false;
};

struct VideoPlaybackInfo {
  int current_frame = 0;
  // The decoded frame of current_frame, when a decoder delivers one.
  image::Image* frame = nullptr;
  uint32_t unused[2] = {};
};

class IVideoMgr : public IResource {};

class IVideoStream : public IResource {
 public:
  virtual void SetWindowHandle(handle::Handle window) = 0;
  virtual void Bind(const char* source) = 0;
  virtual void SetPlaybackSpeed(double speed) = 0;
  virtual void Seek(int frame) = 0;
  // Null while no stream is open (always, on this platform).
  virtual const VideoSourceInfo* GetSourceInfo() const = 0;
  virtual const VideoPlaybackInfo* GetPlaybackInfo() const = 0;
};
