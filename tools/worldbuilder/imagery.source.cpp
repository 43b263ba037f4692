#include "tools/worldbuilder/imagery.source.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/worldbuilder/source.file.h"

namespace world {

bool ImagerySource::Load(const std::string& path, std::string& error) {
  std::vector<unsigned char> bytes;
  if (!ReadSourceFile(path, bytes, error)) return false;
  // The decoder pads a stream that stops early with grey and only warns: a
  // source cut short is caught here, by its missing end-of-image marker.
  size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == 0) --end;  // some writers pad after the marker
  if (end < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[end - 2] != 0xFF || bytes[end - 1] != 0xD9) {
    char found[16] = "nothing";
    if (end >= 2) std::snprintf(found, sizeof found, "%02X %02X", bytes[end - 2], bytes[end - 1]);
    error = path + ": offset " + std::to_string(end >= 2 ? end - 2 : 0) +
            ": expected a JPEG stream from FF D8 to the end-of-image marker FF D9, found " + found +
            " (the file is cut short or not a JPEG)";
    return false;
  }
  if (!m_image.LoadJPG(bytes.data(), unsigned(bytes.size()))) {
    error = path + ": the JPEG stream does not decode";
    return false;
  }
  if (m_image.GetImageInfo().channels != 3) {
    error = path + ": " + std::to_string(m_image.GetImageInfo().channels) + " channels (expected 3: RGB)";
    return false;
  }
  return true;
}

void ImagerySource::Sample(double longitude, double latitude, unsigned char rgb[3]) const {
  const unsigned w = GetWidth(), h = GetHeight();
  // Pixel centres: column c at longitude -180 + (c + 0.5) x 360 / w, row r
  // at latitude 90 - (r + 0.5) x 180 / h.
  double fx = (longitude + 180.0) / 360.0 * w - 0.5;
  fx -= std::floor(fx / w) * w;
  double fy = std::clamp((90.0 - latitude) / 180.0 * h - 0.5, 0.0, double(h - 1));
  unsigned x0 = std::min(unsigned(fx), w - 1), y0 = std::min(unsigned(fy), h - 1);
  unsigned x1 = (x0 + 1) % w, y1 = std::min(y0 + 1, h - 1);
  double tx = fx - x0, ty = fy - y0;
  const unsigned char* top = m_image.Map(y0);
  const unsigned char* bottom = m_image.Map(y1);
  for (unsigned k = 0; k < 3; ++k) {
    double upper = top[3 * x0 + k] * (1 - tx) + top[3 * x1 + k] * tx;
    double lower = bottom[3 * x0 + k] * (1 - tx) + bottom[3 * x1 + k] * tx;
    rgb[k] = static_cast<unsigned char>(std::lround(upper * (1 - ty) + lower * ty));
  }
}

}  // namespace world
