#pragma once
// Reads texels of a float grey texture for the bilinear filter; samples
// outside the texture repeat the nearest edge texel, as AGG's
// image_accessor_clone does for the 8-bit formats.
namespace agg {

template <class PixFmt>
class image_accessor_clone_float {
 public:
  typedef PixFmt pixfmt_type;
  typedef typename pixfmt_type::value_type value_type;

  image_accessor_clone_float() {}
  explicit image_accessor_clone_float(pixfmt_type& pixf) : m_pixf(&pixf) {}
  void attach(pixfmt_type& pixf) { m_pixf = &pixf; }

  const value_type* span(int x, int y, unsigned len) {
    m_x = m_x0 = x;
    m_y = y;
    if (y >= 0 && y < int(m_pixf->height()) && x >= 0 && x + int(len) <= int(m_pixf->width())) {
      return m_pix_ptr = m_pixf->pix_ptr(x, y);
    }
    m_pix_ptr = 0;
    return pixel();
  }

  const value_type* next_x() {
    if (m_pix_ptr) return ++m_pix_ptr;
    ++m_x;
    return pixel();
  }

  const value_type* next_y() {
    ++m_y;
    m_x = m_x0;
    if (m_pix_ptr && m_y >= 0 && m_y < int(m_pixf->height())) {
      return m_pix_ptr = m_pixf->pix_ptr(m_x, m_y);
    }
    m_pix_ptr = 0;
    return pixel();
  }

  const value_type* pixel() const {
    int x = m_x;
    int y = m_y;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x >= int(m_pixf->width())) x = m_pixf->width() - 1;
    if (y >= int(m_pixf->height())) y = m_pixf->height() - 1;
    return m_pixf->pix_ptr(x, y);
  }

 private:
  pixfmt_type* m_pixf = nullptr;
  int m_x = 0;
  int m_x0 = 0;
  int m_y = 0;
  const value_type* m_pix_ptr = nullptr;
};

}  // namespace agg
