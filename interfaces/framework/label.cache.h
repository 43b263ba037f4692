#pragma once
// The label-texture cache: a fixed number of entries, each a texture made
// once and kept, found by key (font id and text). Entries are recycled least
// recently used first; an accessor notices that its entry went to another
// key by the entry's generation stamp (framework/generic/lru.cache.h). Main
// thread only; the device owns the cache (IOpenGL::m_label_textures) and
// every texture in it, holders keep only accessors.
#include "framework/generic/lru.cache.h"

class ITextureObject;
// A label texture: made by the texture manager with its entry, kept for the
// entry's life.
typedef ITextureObject* TextureX;
typedef object_manager<TextureX> LabelTextures;
