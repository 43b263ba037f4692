/*
 * Sets the flags of a texture laid over the terrain, turns its overlay region into normalised
 * viewport corners, and exchanges the texture it holds while keeping that texture's reference
 * count balanced.
 */
#include "quillmoor/client/planet/projector.h"

#include "framework/core/global.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/texture.h"

bool TextureUsable(const ITextureObject* texture) { return texture && texture->GetName() != 0; }

void Projector::SetEnabled(bool on) { m_flags = on ? (m_flags | kEnabled) : (m_flags & ~kEnabled); }
void Projector::SetOverlay(bool on) { m_flags = on ? (m_flags | kOverlay) : (m_flags & ~kOverlay); }

bool Projector::OverlayActive() const { return (m_flags & kOverlay) && TextureUsable(m_source); }

void Projector::SetOverlayRegion(const AABR<double>& r) {
  AABR<int> window;
  if (global::gl && global::gl->m_viewport) window = global::gl->m_viewport->GetWindowRect();
  const AABR<double> w(window.min.x, window.min.y, window.max.x, window.max.y);
  // Moves the window's corner to zero because r is relative to it: in a window 800 wide, x = 200
  // becomes -0.5 and x = 600 becomes 0.5, wherever the window lies.
  const AABR<double> local = w - w.min;
  const Vector2<double> a = local.normalize2(r.min), b = local.normalize2(r.max);
  m_region[0] = Vector2<float>(float(a.x), float(a.y));
  m_region[1] = Vector2<float>(float(b.x), float(a.y));
  m_region[2] = Vector2<float>(float(b.x), float(b.y));
  m_region[3] = Vector2<float>(float(a.x), float(b.y));
}

void Projector::SetSource(const char* name) {
  if (!name || !*name || !global::rscmgr) return;
  IResource* resource = global::rscmgr->Get(qm::string("framework/opengl.texture://") + name);
  ITextureObject* texture = dynamic_cast<ITextureObject*>(resource);
  if (resource && !texture) resource->Release();  // not a texture: not ours to keep
  if (texture && texture == m_source) {
    // The manager hands out one reference per call, also for the texture
    // already held: give the duplicate back, or it is never freed.
    texture->Release();
    return;
  }
  // A name that gives no texture also gets here, with texture null, and so clears the source.
  ReleaseSource();
  m_source = texture;
}

void Projector::ReleaseSource() {
  if (m_source) m_source->Release();
  m_source = nullptr;
}
