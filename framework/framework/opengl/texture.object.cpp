/*
 * Owns one GL texture and fills it from images, files or a video stream. Setup chooses the source;
 * images pass through Load, which converts what the device cannot take, and then LoadPixels, which
 * creates the texture on demand and uploads. For video, Update fetches a new frame and sends it
 * down the same path through ReLoad. The allocated size can exceed the content when sizes are
 * rounded to powers of two, so both are stored. A name of 0 means that no GL texture exists, which
 * is also how a failed creation shows.
 */
#include "framework/framework/opengl/texture.object.h"

#include <GLES/gl.h>

#include <cstring>
#include <vector>

#include "framework/core/debug/log.h"
#include "framework/core/global.h"
#include "framework/framework/opengl/texture.tables.h"
#include "framework/framework/opengl/texture.unit.h"
#include "framework/image/image.h"
#include "interfaces/framework/opengl.h"
#include "interfaces/framework/video.h"
#include "interfaces/localserver.h"

namespace opengl {

namespace {

// Marks a texture without a GL target. It differs from 0, so after Free LoadPixels still calls
// Update but skips the bind.
constexpr unsigned kNoTarget = 0xFFFFFFFFu;

ITextureMgr* Manager() { return global::gl ? global::gl->m_texture_mgr : nullptr; }

// Without a manager the answer is false, so sizes get rounded up.
bool DeviceUsesNpot() {
  ITextureMgr* mgr = Manager();
  return mgr && mgr->SupportsNPOT();
}

void SetUnpackAlignment(int alignment) {
  if (ITextureMgr* mgr = Manager()) mgr->SetPixelStoreUnpackAlignment(alignment);
}

// 2 to the power of the number of significant bits, unless already a power of two.
int RoundUpToPowerOfTwo(int size) {
  // Zero, negative sizes and exact powers pass through unchanged. A size of 5 has three
  // significant bits and becomes 8; 100 has seven and becomes 128.
  if (size <= 0 || (size & (size - 1)) == 0) return size;
  int bits = 0;
  for (unsigned v = static_cast<unsigned>(size); v; v >>= 1) ++bits;
  // Shifting 1 by 31 would overflow an int, so sizes above 2 to the 30th are returned as they are.
  return bits >= 31 ? size : 1 << bits;  // too large either way: the size check refuses it
}

// Zero (an empty texture) counts as a power of two here: nothing is NPOT.
bool IsPowerOfTwo(int size) { return (size & (size - 1)) == 0; }

// The compressed formats the device can take, read once.
bool DeviceHasS3tc() {
  // The first call fixes the answer for the whole run, so it must not happen before the device and
  // its capabilities exist.
  static const bool has = global::gl && global::gl->GetDeviceCaps() && global::gl->GetDeviceCaps()->m_s3tc;
  return has;
}
bool DeviceHasPvrtc() {
  static const bool has = global::gl && global::gl->GetDeviceCaps() && global::gl->GetDeviceCaps()->m_pvrtc;
  return has;
}

// 8-bit RGB or BGR, and BGRA, become RGBA rows of alignment 1: ES takes no
// BGR order and RGB textures are kept as RGBA.
bool NeedsRgbaCopy(const image::ImageInfo& info) {
  // Other component types, such as 16-bit or float, go to UploadOf in their own layout.
  if (info.type != image::ImageInfo::kU8) return false;
  if (info.channels == 3) return info.special == image::ImageInfo::kRgb || info.special == image::ImageInfo::kBgr;
  return info.channels == 4 && info.special == image::ImageInfo::kBgr;
}

// DXT blocks the device cannot take are decoded here, so such tiles draw
// their colours instead of leaving the texture empty.
bool NeedsDxtDecode(const image::ImageInfo& info) {
  // The range test relies on the DXT constants being consecutive.
  return info.type == image::ImageInfo::kCompressed && info.special >= image::ImageInfo::kDxt1 &&
         info.special <= image::ImageInfo::kDxt5 && !DeviceHasS3tc();
}

bool DecodeDxt(const image::Image& source, image::Image& rgba) {
  const image::ImageInfo& in = source.GetImageInfo();
  // Only a single slice is decoded; a compressed image with more depth is refused, and Load then
  // leaves the texture as it was.
  if (in.depth != 1 ||
      !rgba.Create(image::ImageInfo(in.width, in.height, 1, 4, 1, image::ImageInfo::kU8, image::ImageInfo::kRgb)))
    return false;
  if (image::decompress_dxt(rgba.GetData(), rgba.GetImageInfo().GetDataSize(), source.GetData(), in.GetDataSize(),
                            in.width, in.height, in.special))
    return true;
  debug::LogError("opengl", "Could not decode a %ux%u DXT texture.\n", in.width, in.height);
  return false;
}

bool CopyToRgba(const image::Image& source, image::Image& rgba) {
  const image::ImageInfo& in = source.GetImageInfo();
  if (!rgba.Create(image::ImageInfo(in.width, in.height, in.depth, 4, 1, image::ImageInfo::kU8,
                                    image::ImageInfo::kRgb)))
    return false;
  const bool bgr = in.special == image::ImageInfo::kBgr;
  // The slices of a deep image lie one after another, so they are walked as extra rows: six slices
  // of 64 rows make 384.
  const unsigned rows = in.height * in.depth;
  for (unsigned r = 0; r < rows; ++r) {
    const unsigned char* from = source.Map(r);
    unsigned char* to = rgba.Map(r);
    for (unsigned c = 0; c < in.width; ++c, from += in.channels, to += 4) {
      // Red and blue change places for BGR sources, green stays, and a missing alpha becomes
      // opaque.
      to[0] = bgr ? from[2] : from[0];
      to[1] = from[1];
      to[2] = bgr ? from[0] : from[2];
      to[3] = in.channels == 4 ? from[3] : 255;
    }
  }
  return true;
}

// What an image uploads as.
struct Upload {
  GLenum format = 0;
  GLenum type = 0;
  bool compressed = false;
  bool has_alpha = true;
  unsigned internal_format = 2;  // for a texture created by the upload
};

// Translates an image description into GL upload parameters and the format number that Create2D
// looks up through TextureFormatOf. A layout without a case keeps the struct's defaults, with
// format and type 0.
Upload UploadOf(const image::ImageInfo& info) {
  Upload u;
  switch (info.special) {
    case image::ImageInfo::kRgb:
    case image::ImageInfo::kBgr: {
      static const GLenum formats[] = {GL_ALPHA, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
      // The channel count selects the entry, so 2 gives GL_LUMINANCE_ALPHA; counts outside 1 to 4
      // give kNoGlValue.
      u.format = info.channels >= 1 && info.channels <= 4 ? formats[info.channels - 1] : kNoGlValue;
      if (info.type == image::ImageInfo::kU8)
        u.type = GL_UNSIGNED_BYTE;
      else if (info.type == image::ImageInfo::kS16)
        u.type = GL_SHORT;
      else if (info.type == image::ImageInfo::kF16 || info.type == image::ImageInfo::kF32)
        u.type = GL_FLOAT;
      else
        u.type = kNoGlValue;
      u.has_alpha = info.channels != 3;
      const bool floats = info.type == image::ImageInfo::kF16 || info.type == image::ImageInfo::kF32;
      if (info.channels == 1)
        u.internal_format = floats ? 5 : 0;
      else if (info.channels == 2)
        u.internal_format = floats ? 1 : 1;
      else
        u.internal_format = floats ? 6 : 2;
      break;
    }
    case image::ImageInfo::kR5G6B5:
      u.format = GL_RGB;
      u.type = GL_UNSIGNED_SHORT_5_6_5;
      u.has_alpha = false;
      u.internal_format = 12;
      break;
    case image::ImageInfo::kDxt1:
    case image::ImageInfo::kDxt3:
    case image::ImageInfo::kDxt5:
      u.compressed = true;
      u.has_alpha = info.special != image::ImageInfo::kDxt1;
      // The three DXT formats follow each other from 7 and end just below the 10 and 11 used for
      // PVRTC.
      u.internal_format = 7 + (info.special - image::ImageInfo::kDxt1);
      u.format = TextureFormatOf(u.internal_format).internal;
      break;
    case image::ImageInfo::kPvrtc2:
    case image::ImageInfo::kPvrtc4:
      u.compressed = true;
      u.internal_format = info.special == image::ImageInfo::kPvrtc2 ? 10 : 11;
      u.format = TextureFormatOf(u.internal_format).internal;
      break;
    default:
      break;
  }
  return u;
}

}  // namespace

// The marker may stand anywhere in the path and case matters: "a.avi.png" counts as video, "A.AVI"
// does not.
bool IsVideoName(const qm::string& path) {
  static const char* const markers[] = {".videostream", ".avi", ".avs", ".wmv", ".mpg", ".mpeg", ".live"};
  for (const char* marker : markers)
    if (path.find(marker) != qm::string::npos) return true;
  return false;
}

TextureObject::~TextureObject() {
  Free();
  TextureUnit::ForgetTexture(this);
  // The one reference Setup took on the stream goes back with the texture.
  if (m_video) m_video->Release();
}

void TextureObject::Setup(const qm::string& path) {
  if (IsVideoName(path)) {
    // Drops the reference to the previous stream before taking a new one, so a repeated Setup does
    // not accumulate references.
    if (m_video) m_video->Release();
    m_video = nullptr;
    IResource* found = global::rscmgr ? global::rscmgr->Get("framework/video.videostream://" + path) : nullptr;
    m_video = dynamic_cast<IVideoStream*>(found);
    if (found && !m_video) found->Release();  // not a stream: not ours to keep
    // A stream that already has source info is in use and keeps its binding. No pixels are loaded
    // here; they come later through Update.
    if (m_video && !m_video->GetSourceInfo()) m_video->Bind(path.c_str());
    return;
  }
  if (global::local_server) {
    Attach();  // held until the completion arrives
    global::local_server->LoadLocalImage(path, Callback(this, &TextureObject::OnLoaded, handle::Handle()),
                                         0xFFFFFFFFu);
    return;
  }
  // Without a local server the load is synchronous. An image that is still empty afterwards makes
  // LoadPixels free the texture.
  image::Image image;
  image.Load(path);  // failures are logged by the image layer
  OnLoaded(image);
}

void TextureObject::OnLoaded(handle::Handle, CallbackMap& payload) {
  auto success = payload.find("success");
  auto found = payload.find("image");
  if (success != payload.end() && success->second.payload.u64 != 0 && found != payload.end() &&
      found->second.payload.ptr)
    OnLoaded(*static_cast<const image::Image*>(found->second.payload.ptr));
  // Pairs with the Attach in Setup and has to run on failure too. It may drop the last reference,
  // so nothing may touch the object after it.
  Release();
}

void TextureObject::OnLoaded(const image::Image& image) {
  SetUnpackAlignment(static_cast<int>(image.GetImageInfo().alignment));
  Load(image, 0, 0);
  SetUnpackAlignment(4);
}

// Returns the object to its empty state but keeps the video stream. Resetting the frame number to
// -1 makes the next Update load the current frame again. With a name of 0 no GL call is made, so
// repeated calls do no harm.
void TextureObject::Free() {
  if (m_name != 0 && glIsTexture(m_name)) {
    glDeleteTextures(1, &m_name);
    TextureUnit::ForgetActiveBinding();
  }
  m_target = kNoTarget;
  m_width = m_height = 0;
  m_internal_format = 0;
  m_name = 0;
  m_content_width = m_content_height = 0;
  m_video_frame = -1;
  m_has_alpha = true;
}

void TextureObject::Create2D(InternalFormat format, int width, int height, int border) {
  // Rounds up only when the device lacks NPOT support; the other overload lets the caller decide.
  Create2D(format, width, height, border, !DeviceUsesNpot());
}

void TextureObject::Create2D(InternalFormat format, int width, int height, int border, bool round_up) {
  const TextureFormat gl_format = TextureFormatOf(format);
  m_target = format == 13 ? kNoTarget : GL_TEXTURE_2D;
  m_internal_format = gl_format.internal;
  m_content_width = m_width = width;
  m_content_height = m_height = height;
  // Only the allocated size grows: content of 100 x 60 gets 128 x 64.
  if (round_up) {
    m_width = RoundUpToPowerOfTwo(width);
    m_height = RoundUpToPowerOfTwo(height);
  }
  if (m_name != 0 && glIsTexture(m_name)) glDeleteTextures(1, &m_name);
  m_name = 0;
  glGenTextures(1, &m_name);
  glBindTexture(m_target, m_name);
  TextureUnit::ForgetActiveBinding();

  ITextureMgr* mgr = Manager();
  const int max_size = mgr ? mgr->GetMaxTextureSize() : 0;
  // The check uses the rounded size, so with a limit of 2048 a width of 2049 becomes 4096 and is
  // refused. Without a manager the limit is 0 and every non-empty size fails. Free then deletes
  // the name just generated, and callers see 0.
  if (m_width > max_size || m_height > max_size || m_width < 0 || m_height < 0) {
    debug::LogError("opengl:texture", "Failed creating texture of size %i x %i ; max texture size is : %i\n",
                    m_width, m_height, max_size);
    Free();
    return;
  }
  if (gl_format.allocated)
    glTexImage2D(m_target, 0, static_cast<GLint>(gl_format.internal), m_width, m_height, border,
                 gl_format.pixel_format, gl_format.type, nullptr);
  if (gl_format.padded && !DeviceUsesNpot()) PadBesideContent(gl_format.internal);
  // GL's default minifying filter expects mipmaps. Only level 0 is defined here, so without this
  // setting the texture would be incomplete and not sampled.
  glTexParameteri(m_target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(m_target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(m_target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(m_target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Linear filtering at the content's edge blends with these zeros rather
// than with undefined texels of the enlarged allocation.
void TextureObject::PadBesideContent(unsigned pixel_format) {
  const bool shorter = m_content_height < m_height;
  const bool narrower = m_content_width < m_width;
  if (!shorter && !narrower) return;
  // Four bytes per texel for the longer side, so one buffer serves both strips. For 100 x 60
  // inside 128 x 64 it holds 512 bytes, used for row 60 at 100 texels and column 100 at 60 texels.
  std::vector<unsigned char> zeros(4u * static_cast<unsigned>(m_width > m_height ? m_width : m_height), 0);
  if (shorter)
    glTexSubImage2D(m_target, 0, 0, m_content_height, m_content_width < m_width ? m_content_width : m_width, 1,
                    pixel_format, GL_UNSIGNED_BYTE, zeros.data());
  if (narrower)
    glTexSubImage2D(m_target, 0, m_content_width, 0, 1, m_content_height < m_height ? m_content_height : m_height,
                    pixel_format, GL_UNSIGNED_BYTE, zeros.data());
}

void TextureObject::ReLoad(const image::Image& image) {
  if (image.Empty()) return Free();
  const image::ImageInfo& info = image.GetImageInfo();
  // Compares with the allocated size, so a padded texture, 100 wide stored as 128, is freed and
  // created again.
  if ((m_width != 0 || m_height != 0) &&
      (static_cast<unsigned>(m_width) != info.width || static_cast<unsigned>(m_height) != info.height))
    Free();
  Load(image, 0, 0);
}

// Converts into a temporary image where needed. That image may die on return because GL copies the
// pixels during the upload call. If the conversion fails, the texture keeps its old content.
void TextureObject::Load(const image::Image& image, int x, int y) {
  if (!image.Empty() && NeedsRgbaCopy(image.GetImageInfo())) {
    image::Image rgba;
    if (!CopyToRgba(image, rgba)) return;
    return LoadPixels(rgba, x, y);
  }
  if (!image.Empty() && NeedsDxtDecode(image.GetImageInfo())) {
    image::Image rgba;
    if (!DecodeDxt(image, rgba)) return;
    return LoadPixels(rgba, x, y);
  }
  LoadPixels(image, x, y);
}

void TextureObject::LoadPixels(const image::Image& image, int x, int y) {
  if (image.Empty()) return Free();
  const image::ImageInfo& info = image.GetImageInfo();
  const Upload upload = UploadOf(info);
  const bool dxt = info.special >= image::ImageInfo::kDxt1 && info.special <= image::ImageInfo::kDxt5;
  const bool pvrtc = info.special == image::ImageInfo::kPvrtc2 || info.special == image::ImageInfo::kPvrtc4;
  // Returns before any member changes, so an unsupported format leaves the previous picture in
  // place.
  if ((dxt && !DeviceHasS3tc()) || (pvrtc && !DeviceHasPvrtc())) return;
  m_has_alpha = upload.has_alpha;
  if (m_target != 0) {
    if (m_target != kNoTarget) glBindTexture(m_target, m_name);  // GL would refuse the other
    TextureUnit::ForgetActiveBinding();
    // For a video texture this may load a frame and create the texture, so m_name is tested only
    // afterwards.
    Update();
  }
  // An existing texture keeps its size and takes the image as a patch at x, y; only a missing one
  // is sized from the image.
  if (m_name == 0) {
    if (info.depth == 6)
      CreateCubeMap(upload.internal_format, static_cast<int>(info.width), static_cast<int>(info.height), 0);
    else
      Create2D(upload.internal_format, static_cast<int>(info.width), static_cast<int>(info.height), 0);
    m_has_alpha = upload.has_alpha;  // Create2D's failure path resets it
  }
  if (m_name == 0) return;
  if (upload.compressed) {
    // Replaces the whole of level 0 at the image's own size, so x and y have no effect here.
    if (m_target == GL_TEXTURE_2D)
      glCompressedTexImage2D(m_target, 0, upload.format, static_cast<GLsizei>(info.width),
                             static_cast<GLsizei>(info.height), 0, static_cast<GLsizei>(info.GetDataSize()),
                             image.GetData());
    return;
  }
  // GL must step through rows as the image stores them: a tightly packed 5-6-5 row of 3 texels has
  // 6 bytes, but alignment 4 would advance 8.
  glPixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(info.alignment));
  if (m_target == GL_TEXTURE_2D)
    glTexSubImage2D(m_target, 0, x, y, static_cast<GLsizei>(info.width), static_cast<GLsizei>(info.height),
                    upload.format, upload.type, image.GetData());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void TextureObject::Update() {
  if (!m_video) return;
  const VideoPlaybackInfo* playback = m_video->GetPlaybackInfo();
  // A stream without playback info empties the texture, while a missing frame keeps the last
  // picture.
  if (!playback) return Free();
  if (playback->current_frame != m_video_frame && playback->frame) {
    // Must be stored before ReLoad, because LoadPixels calls Update again; with the old number the
    // two would call each other without end.
    m_video_frame = playback->current_frame;
    ReLoad(*playback->frame);
  }
}

// GL writes to the texture currently bound to the target, and this method does not bind, so the
// caller has to bind this texture first.
void TextureObject::Copy(int level, int x_offset, int y_offset, int x, int y, int width, int height) {
  glCopyTexSubImage2D(m_target, level, x_offset, y_offset, x, y, width, height);
}

// Judges the allocated size, so 100 x 60 content padded to 128 x 64 is not NPOT.
bool TextureObject::IsNPOT() const { return !IsPowerOfTwo(m_width) || !IsPowerOfTwo(m_height); }

// Gives the share of the allocation that holds content, to scale texture coordinates: 100 x 60 in
// 128 x 64 gives 0.78125 and 0.9375. An empty texture gives 0 instead of dividing by zero.
Vector2<double> TextureObject::GetInternalTexcoord() const {
  return Vector2<double>(m_width ? static_cast<double>(m_content_width) / m_width : 0.0,
                         m_height ? static_cast<double>(m_content_height) / m_height : 0.0);
}

}  // namespace opengl
