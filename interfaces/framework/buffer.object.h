#pragma once
// A vertex or index buffer: made by IOpenGL::CreateBufferObject, set up
// once, refilled with Load any number of times. Main thread, with the
// device's context current. The caller of CreateBufferObject owns the buffer
// and deletes it (plain delete) while the device lives.

class IBufferObject {
 public:
  // Nine values, 0 to 8; all draw alike (dynamic).
  typedef unsigned UsageType;
  typedef unsigned AccessType;

  virtual ~IBufferObject() = default;
  // Stores usage and size and makes the buffer; data may be null.
  virtual void Setup(UsageType usage, unsigned size, const void* data) = 0;
  // The client copy's bytes when the device keeps buffers in memory, else
  // null (GL ES 1.1 cannot map its buffers); marks the buffer mapped.
  virtual void* Map(AccessType access) = 0;
  virtual void Unmap() = 0;
  // Stores size and refills the buffer.
  virtual void Load(unsigned size, const void* data) = 0;
  virtual unsigned GetSize() const = 0;
};
