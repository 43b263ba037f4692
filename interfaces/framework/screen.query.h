#pragma once
// Screen rectangles read back a few frames after they are asked for, so the
// read does not stall the pipeline. Main thread only. The manager owns the
// queries it hands out: give one back with ReleaseQuery (or let Shutdown
// take them all), never delete one.
#include "interfaces/framework/opengl.h"

class IScreenQuery {
 public:
  virtual ~IScreenQuery() = default;
  virtual bool IsDone() const = 0;
};

class IScreenQueryManager {
 public:
  virtual ~IScreenQueryManager() = default;
  // The query is done after `delay` + 1 Updates; `destination` must stay
  // valid until then or until the query is released.
  virtual IScreenQuery* QueryScreen(void* destination, unsigned delay, int x, int y, int width, int height,
                                    IFrameBuffer::AttachmentPoint point, IOpenGL::ElementType type) = 0;
  // Ignored for a query that is not pending.
  virtual void ReleaseQuery(IScreenQuery* query) = 0;
  virtual void Update() = 0;
  virtual void Shutdown() = 0;
};
