#pragma once
// libjpeg-turbo called as a plain client would: memory source, one row at a
// time, the library's own error handling. The baseline the decode
// benchmarks compare with.
#include <cstddef>
#include <vector>

#include <jpeglib.h>

namespace bench {

inline void DecodeWithBareLibjpeg(const unsigned char* bytes, size_t size, std::vector<unsigned char>& pixels) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes, size);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  const size_t row = size_t{cinfo.output_width} * cinfo.output_components;
  pixels.resize(row * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW p = pixels.data() + row * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

}  // namespace bench
