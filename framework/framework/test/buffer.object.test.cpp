// Buffer objects with GL buffers and with client copies, vertex pointers over
// them, and the objects that are empty on this platform.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "framework/framework/opengl/buffer.object.h"
#include "framework/framework/opengl/empty.objects.h"
#include "framework/framework/test/gl.device.fixture.h"
#include "interfaces/framework/texture.h"

using gltest::GlDevice;

namespace {

const unsigned char kBytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST_F(GlDevice, GlBuffersAreBoundOnlyWhenTheBindingChanges) {
  BindDevice();
  std::unique_ptr<IBufferObject> a(gl->CreateBufferObject()), b(gl->CreateBufferObject());
  a->Setup(0, 16, kBytes);
  GLuint name = static_cast<opengl::BufferObject*>(a.get())->GetName();
  EXPECT_NE(name, 0u);
  GLint bound = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), name);
  EXPECT_EQ(a->Map(0), nullptr);  // GL buffers cannot be mapped here
  GLint size = 0;
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  EXPECT_EQ(size, 16);

  gltest::GlCallCounter calls;
  gl->BindVertexArray(a.get());  // Setup bound it already
  b->Setup(0, 0, nullptr);        // no data: not bound
  gl->BindVertexArray(b.get());
  gl->BindVertexArray(b.get());
  EXPECT_EQ(calls.bind_buffers(GL_ARRAY_BUFFER), 1);
  gl->BindIndexArray(a.get());
  gl->BindIndexArray(a.get());
  EXPECT_EQ(calls.bind_buffers(GL_ELEMENT_ARRAY_BUFFER), 1);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), name);

  a->Load(4, kBytes);
  EXPECT_EQ(a->GetSize(), 4u);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), name);
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  EXPECT_EQ(size, 4);
  gl->BindVertexCoord(a.get(), 2, 6, 8, 4);  // offsets into the bound buffer
  void* pointer = nullptr;
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), 4u);
}

// A buffer made where a deleted one lived (the allocator hands the address
// straight back) is a new GL buffer: GL unbound the old one as it went, so
// the device must bind the new one, not take it as bound already. Otherwise
// its data goes to no buffer and draws read indices and vertices from
// address 0 instead.
TEST_F(GlDevice, ABufferAtADeletedOnesAddressIsBoundAfresh) {
  BindDevice();
  alignas(opengl::BufferObject) unsigned char storage[sizeof(opengl::BufferObject)];
  opengl::BufferObject* old = new (storage) opengl::BufferObject;
  old->Setup(0, 16, kBytes);
  gl->BindVertexArray(old);
  gl->BindIndexArray(old);
  old->~BufferObject();

  opengl::BufferObject* buffer = new (storage) opengl::BufferObject;
  buffer->Setup(0, 16, kBytes);
  GLint bound = 0, size = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), buffer->GetName());
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  EXPECT_EQ(size, 16);
  gl->BindIndexArray(buffer);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), buffer->GetName());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  buffer->~BufferObject();
}

// A device without buffer objects (the flag is read at the first buffer
// operation of the process) keeps client copies and points GL at them.
TEST_F(GlDevice, WithoutGlBuffersVertexPointersAddressTheClientCopy) {
  BindDevice();
  gl->GetDeviceCaps()->m_vertex_buffer_object = false;
  gltest::GlCallCounter calls;
  std::unique_ptr<IBufferObject> buffer(gl->CreateBufferObject());
  buffer->Setup(0, 16, kBytes);
  unsigned char* copy = static_cast<unsigned char*>(buffer->Map(0));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, kBytes);
  EXPECT_EQ(std::memcmp(copy, kBytes, 16), 0);
  buffer->Unmap();
  buffer->Load(8, nullptr);  // a new copy of 8 bytes, nothing copied into it
  EXPECT_EQ(buffer->GetSize(), 8u);
  ASSERT_NE(buffer->Map(0), nullptr);
  buffer->Load(16, kBytes + 0);
  EXPECT_EQ(std::memcmp(buffer->Map(0), kBytes, 16), 0);

  gl->BindVertexCoord(buffer.get(), 2, 6, 8, 4);
  void* pointer = nullptr;
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
  EXPECT_EQ(pointer, static_cast<unsigned char*>(buffer->Map(0)) + 4);
  gl->BindVertexCoord(static_cast<const void*>(kBytes), 2, 6, 8, 2);
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
  EXPECT_EQ(pointer, kBytes + 2);
  EXPECT_EQ(calls.bind_buffers(GL_ARRAY_BUFFER) + calls.bind_buffers(GL_ELEMENT_ARRAY_BUFFER), 0);
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
}

TEST_F(GlDevice, QueriesFrameBuffersAndShadersAreEmpty) {
  BindDevice();
  std::unique_ptr<IOcclusionQuery> occlusion(gl->CreateOcclusionQuery());
  EXPECT_FALSE(occlusion->Begin());
  EXPECT_FALSE(occlusion->End());
  EXPECT_EQ(occlusion->GetVisibleSampleCount(true), 0u);
  std::unique_ptr<IPixelQuery> pixels(gl->CreatePixelQuery());
  unsigned char destination[4] = {7, 7, 7, 7};
  pixels->QueryPixels(0, 0, 1, 1, 0, 1);
  pixels->ReadPixels(destination);
  EXPECT_EQ(destination[0], 7);
  EXPECT_EQ(pixels->Size(), 0u);
  EXPECT_EQ(gl->CreateShader("a.vp", "a.fp"), nullptr);  // profile 1
  opengl::Shader shader;
  EXPECT_EQ(shader.GetVertexUniform("m"), 0xFFFFFFFFu);
  EXPECT_EQ(shader.GetFragmentUniform("t"), 0xFFFFFFFFu);
  std::unique_ptr<IFrameBuffer> frame(gl->m_framebuffer_mgr->CreateFrameBuffer());
  std::unique_ptr<IRenderBuffer> render(gl->m_framebuffer_mgr->CreateRenderBuffer());
  EXPECT_NE(frame, nullptr);
  EXPECT_NE(render, nullptr);
  IResource* texture = gl->CreateInstance("texture");
  EXPECT_NE(dynamic_cast<ITextureObject*>(texture), nullptr);
  if (texture) texture->Release();
  EXPECT_EQ(gl->CreateInstance("shader"), nullptr);
  EXPECT_EQ(gl->CheckForError(), 0u);
}

}  // namespace
