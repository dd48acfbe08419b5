// PNG (libpng) and JPEG (the program's JPEG reader) decoding from memory.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ImageFile.h"
#include "JpegRead.h"

namespace nvd3dx {

bool DecodePng(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits) {
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, d.data(), d.size())) return false;
  if (png.width == 0 || png.height == 0 || !limits.SidesTaken(png.width, png.height)) {
    png_image_free(&png);
    return false;
  }
  bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = PNG_FORMAT_BGRA;
  image.width = png.width;
  image.height = png.height;
  image.bgra.assign(PNG_IMAGE_SIZE(png), 0);
  if (!png_image_finish_read(&png, nullptr, image.bgra.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  image.fileFormat = hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  image.fileType = D3DXIFF_PNG;
  return true;
}

namespace {

// Rows into the BGRA picture, top row first.
class BgraSink : public imaging::JpegSink {
 public:
  BgraSink(const DecodeLimits& limits, Image& image) : m_limits(limits), m_image(image) {}
  bool Takes(int64_t width, int64_t height, int) override {
    return m_limits.SidesTaken(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
  }
  bool Begin(const imaging::JpegPictureInfo& info) override {
    m_image.width = static_cast<UINT>(info.width);
    m_image.height = static_cast<UINT>(info.height);
    m_components = info.components;
    m_image.bgra.assign(static_cast<size_t>(info.width) * info.height * 4, 255);
    return true;
  }
  void Row(int y, const uint8_t* row) override {
    const UINT w = m_image.width;
    uint8_t* out = m_image.bgra.data() + static_cast<size_t>(y) * w * 4;
    for (UINT x = 0; x < w; ++x, out += 4) {
      if (m_components == 1) {
        out[0] = out[1] = out[2] = row[x];
      } else {
        out[0] = row[x * 3 + 2];
        out[1] = row[x * 3 + 1];
        out[2] = row[x * 3];
      }
    }
  }

 private:
  const DecodeLimits& m_limits;
  Image& m_image;
  int m_components = 0;
};

}  // namespace

// Through the program's one JPEG reader: the same refusals as every other
// reader of JPEG (a header its bytes could never fill, too many scans, scans
// that walk far more blocks than the use's largest picture needs), and a
// decode that ends soon once abandoned. A file cut short still makes a
// texture, its missing part blank.
bool DecodeJpeg(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits) {
  BgraSink sink(limits, image);
  imaging::JpegReadOptions options;
  options.abandon = limits.abandon;
  // No more than a texture's worth of the library's own buffers.
  options.mostLibraryMemory = 1024l << 20;
  // The work budget follows from the largest picture the use takes.
  const uint64_t side = std::min<UINT>(limits.mostSide, kMostPictureSide);
  options.mostPixels = side * side;
  int claimedWidth = 0, claimedHeight = 0;
  if (imaging::ReadJpeg(d.data(), d.size(), options, sink, claimedWidth, claimedHeight) != imaging::JpegEnd::Fine)
    return false;
  image.fileFormat = D3DFMT_R8G8B8;
  image.fileType = D3DXIFF_JPG;
  return true;
}

}  // namespace nvd3dx
