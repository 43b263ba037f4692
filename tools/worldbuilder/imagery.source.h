#pragma once
// A global picture in plate carree (west edge at 180 degrees west, north at
// the top), decoded by the system's JPEG reader and sampled bilinearly.
#include <string>

#include "framework/image/image.h"

namespace world {

class ImagerySource {
 public:
  // False with a message naming the file: unreadable, cut short (no
  // end-of-image marker), not decodable, or not 3 channels.
  bool Load(const std::string& path, std::string& error);
  // The colour at (longitude, latitude) in degrees; longitudes wrap,
  // latitudes beyond the first and last pixel rows take those rows.
  void Sample(double longitude, double latitude, unsigned char rgb[3]) const;

  unsigned GetWidth() const { return m_image.GetImageInfo().width; }
  unsigned GetHeight() const { return m_image.GetImageInfo().height; }

 private:
  image::Image m_image;
};

}  // namespace world
