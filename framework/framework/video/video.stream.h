#pragma once
// The video component: the manager ("component://framework/video", in
// global::videomgr) and its streams. Nothing decodes on this platform: a
// stream records its source and never opens.
#include <cstdint>

#include "interfaces/framework/video.h"

namespace video {

class VideoMgr : public IVideoMgr {
 public:
  static void Initialize();
  static void Shutdown();
  IResource* CreateInstance(const qm::string& type) override;
};

class VideoStream : public IVideoStream {
 public:
  VideoStream() = default;
  ~VideoStream() override;

  void SetWindowHandle(handle::Handle window) override { m_window = window; }
  void Bind(const char* source) override;
  void SetPlaybackSpeed(double) override {}
  void Seek(int) override {}
  const VideoSourceInfo* GetSourceInfo() const override { return m_open ? &m_source : nullptr; }
  const VideoPlaybackInfo* GetPlaybackInfo() const override { return m_open ? &m_playback : nullptr; }

  // What Bind recorded (the public getters answer null while closed).
  const char* GetRecordedPath() const { return m_source.path; }
  bool IsLive() const { return m_source.live; }
  const uint8_t* GetLiveParams() const { return m_live; }

 private:
  VideoSourceInfo m_source;
  VideoPlaybackInfo m_playback;
  handle::Handle m_window;
  uint8_t m_live[3] = {};
  bool m_open = false;
};

}  // namespace video
