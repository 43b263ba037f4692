#pragma once
// Vertex and index data: a GL buffer object when the device has them, else a
// client copy in memory that vertex pointers address directly.
#include <cstdint>

#include "framework/core/util/buffer.h"
#include "interfaces/framework/opengl.objects.h"

namespace opengl {

// The device's buffer-object flag, read at the first call once the device
// exists and kept for the life of the process (the device must be bound by
// then).
bool UsesBufferObjects();

class BufferObject : public IBufferObject {
 public:
  ~BufferObject() override;
  void Setup(UsageType usage, unsigned size, const void* data) override;
  void* Map(AccessType access) override;
  void Unmap() override;
  void Load(unsigned size, const void* data) override;
  unsigned GetSize() const override { return m_size; }

  uint32_t GetName() const { return m_name; }
  // The client copy's bytes, or null when it is empty.
  unsigned char* GetClientData() const { return m_client.count ? m_client.data : nullptr; }

 private:
  UsageType m_usage = 3;
  uint32_t m_size = 0;
  uint32_t m_name = 0;
  bool m_mapped = false;
  core::BufferLite m_client;
};

}  // namespace opengl
