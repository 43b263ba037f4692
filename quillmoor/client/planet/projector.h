#pragma once
// The projector: one texture of a script's choosing laid over the terrain.
// Enabled, every terrain node draws the source texture on unit 3 in place of
// its third imagery; as an overlay (with a source that holds an image) the
// frame leaves out the cloud fog and the atmosphere halo. The overlay region
// and the blending factor are stored for scripts; no drawing reads them.
//
// A plain record: the terrain renderer takes a copy before each node. The
// copy does not own the source; the planet's own record does, and gives it
// back with ReleaseSource when the planet goes. Main thread only.
#include <cstdint>

#include "framework/generic/math/aabr.h"
#include "framework/generic/math/vector.h"

class ITextureObject;

struct Projector {
  enum : uint32_t { kEnabled = 1u << 0, kOverlay = 1u << 1 };

  void SetEnabled(bool on);
  void SetOverlay(bool on);
  void SetBlendingFactor(double factor) { m_blending_factor = static_cast<float>(factor); }
  // r in viewport pixels, relative to the viewport's own origin; stored in
  // normalised viewport coordinates, neither clamped nor reordered.
  void SetOverlayRegion(const AABR<double>& r);
  // The texture "framework/opengl.texture://" + name; a null or empty name
  // changes nothing.
  void SetSource(const char* name);
  void ReleaseSource();

  bool Enabled() const { return (m_flags & kEnabled) != 0; }
  // The overlay flag with a source that holds an image.
  bool OverlayActive() const;

  uint32_t m_flags = 0;
  // (min x, min y), (max x, min y), (max x, max y), (min x, max y) of the
  // region, -1..1 across the viewport.
  Vector2<float> m_region[4];
  ITextureObject* m_source = nullptr;
  float m_blending_factor = 0.0f;
};

// A texture that holds an image: not null and made in GL (a texture whose
// file was missing, or is still loading, has no GL name).
bool TextureUsable(const ITextureObject* texture);
