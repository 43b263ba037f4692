#pragma once
// Test doubles for the overlay: a device over the fixed 320 x 460 viewport
// that records every textured quad drawn through the generic renderer, and a
// resource manager that hands out textures holding an image for every
// overlay name except those the test marks missing.
#include <set>
#include <string>
#include <vector>

#include "framework/core/system/memory.h"
#include "framework/framework/test/null.gl.h"
#include "interfaces/framework/renderer.h"
#include "interfaces/resource.h"
#include "quillmoor/scenegraph/test/fake.viewport.h"

namespace uitest {

// A texture that holds an image (it has a GL name) and knows its name.
struct NamedTexture : test::NullTexture {
  std::string name;
  unsigned GetName() const override { return 7; }
};

struct Draw {
  std::string texture;  // the NamedTexture's name, "" for none
  Vector4<float> colour;
  Matrix44<float> mvp;
  AABR<int> viewport;
  Vector2<float> positions[4];
};

struct RecordingGeneric : IRendererGeneric {
  std::vector<Draw>* draws = nullptr;
  Draw pending;
  void BindVertexPosition(IBufferObject*, unsigned, IOpenGL::ElementType, unsigned, unsigned) override {}
  void BindVertexPosition(const void* data, unsigned, IOpenGL::ElementType, unsigned) override {
    const Vector2<float>* p = static_cast<const Vector2<float>*>(data);
    for (int i = 0; i < 4; ++i) pending.positions[i] = p[i];
  }
  void BindTexCoord(IBufferObject*, unsigned, IOpenGL::ElementType, unsigned, unsigned) override {}
  void BindTexCoord(const void*, unsigned, IOpenGL::ElementType, unsigned) override {}
  void BindTexture(ITextureObject* t, ITextureUnit::TextureFilter, ITextureUnit::TextureWrap, double,
                   Vector4<float>) override {
    NamedTexture* n = dynamic_cast<NamedTexture*>(t);
    pending.texture = n ? n->name : "";
  }
  void BindMVP(const Matrix44<float>& mvp) override { pending.mvp = mvp; }
  void BindMVPIdentity() override { pending.mvp = Matrix44<float>(); }
  void BindColor(const Vector4<float>& c, const Vector4<float>&) override { pending.colour = c; }
};

struct NullBlend : IBlend {
  bool enabled = false;
  void SetEnabled(bool e) override { enabled = e; }
  void SetEquation(BlendingEquation) override {}
  void SetEquation(BlendingEquation, BlendingEquation) override {}
  void SetFunction(BlendingFactor, BlendingFactor) override {}
  void SetFunction(BlendingFactor, BlendingFactor, BlendingFactor, BlendingFactor) override {}
  void SetLogicOp(LogicOp) override {}
  void SetConstantColor(const Vector4<float>&) override {}
};

// global::gl for overlay tests: each Render call records the quad bound.
struct RecordingDevice : test::ViewportDevice {
  RecordingDevice() {
    generic.draws = &draws;
    m_renderer_generic = &generic;
    m_blend = &blend;
    m_fragment_test = &fragment;
  }
  void Render(PrimitiveType, unsigned, unsigned) override {
    generic.pending.viewport = viewport.window;
    draws.push_back(generic.pending);
  }
  std::vector<Draw> draws;
  RecordingGeneric generic;
  NullBlend blend;
  test::NullFragmentTest fragment;
};

// A texture without an image whose load is in flight while `*loading`.
struct ArrivingTexture : test::NullTexture {
  const bool* loading = nullptr;
  bool Loading() const override { return *loading; }
};

// Hands out a NamedTexture for "framework/opengl.texture://<name>", a
// texture without an image for names in `missing`, and one still loading
// while `loads_pending` (then failed) for names in `arriving`.
struct TextureResources : IResourceMgr {
  std::set<std::string> missing, arriving;
  bool loads_pending = true;
  std::vector<std::string> asked;
  void AddGlobal(const qm::string&, const qm::string&) override {}
  qm::string GetGlobal(const qm::string&) override { return qm::string(); }
  qm::string GetGlobal(const qm::string&, const qm::string& fallback) override { return fallback; }
  IResource* Add(const qm::string&, IResource* r) override { return r; }
  IResource* GetExisting(const qm::string&) override { return nullptr; }
  IResource* GetComponent(const qm::string&) override { return nullptr; }
  IResource* Get(const qm::string& url) override {
    static const std::string kPrefix = "framework/opengl.texture://";
    if (url.compare(0, kPrefix.size(), kPrefix) != 0) return nullptr;
    const std::string name = url.substr(kPrefix.size());
    asked.push_back(name);
    if (missing.count(name)) return mem::make<test::NullTexture>();
    if (arriving.count(name)) {
      ArrivingTexture* t = mem::make<ArrivingTexture>();
      t->loading = &loads_pending;
      return t;
    }
    NamedTexture* t = mem::make<NamedTexture>();
    t->name = name;
    return t;
  }
  void Release(IResource*) override {}
  qm::string Identify(IResource*) override { return qm::string(); }
  qm::string GetSystemGlobal(const qm::string&) override { return qm::string(); }
};

}  // namespace uitest
