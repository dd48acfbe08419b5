// PNG (libpng) and JPEG (the program's JPEG reader) decoding from memory.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "ImageFile.h"
#include "JpegRead.h"
#include "PictureRows.h"
#include "PictureRules.h"

namespace nvd3dx {

namespace {

// The work a picture larger than its use may cost follows from the largest
// picture its bytes could hold as a photograph: a photograph spends more
// than a bit on every 16 pixels (the sparsest picture of the install folder,
// mostly black sky, a bit on 6).
constexpr uint64_t kPixelsPerByteOfPhoto = 128;
// A PNG reduced to its use costs the same work a pixel whatever its bytes:
// up to this side squared, whatever the file, it takes a fraction of a
// second.
constexpr uint64_t kFreeReducedSide = 4096;

// libpng's classic reading, row by row, for a picture reduced as it is read.
struct PngSource {
  const uint8_t* data;
  size_t size, at;
};

extern "C" void PngReadData(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > source->size - source->at) png_error(png, "the file ends early");
  std::memcpy(out, source->data + source->at, count);
  source->at += count;
}
// Errors end the read through the library's jump; nothing is printed.
extern "C" void PngReadError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
extern "C" void PngReadWarning(png_structp, png_const_charp) {}

enum class PngRows { Read, Damaged, Abandoned };

// The rows of a PNG reduced into `image` as they are read, as the simplified
// reading makes them (8-bit blue, green, red, alpha; colours in the file's
// own encoding or sRGB): those of an interlaced one pass by pass, each pass
// a lattice of the picture. The function holding the jump target keeps no
// objects with destructors.
PngRows ReadPngRows(const std::vector<uint8_t>& d, PictureRows& rows, PictureByPasses& passes, Image& image,
                    UINT width, UINT height, const std::atomic<bool>* abandon) {
  PngSource source{d.data(), d.size(), 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngReadError, PngReadWarning);
  if (!png) return PngRows::Damaged;
  png_infop info = png_create_info_struct(png);
  volatile PngRows end = PngRows::Damaged;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return end;
  }
  png_set_read_fn(png, &source, PngReadData);
  png_read_info(png, info);
  png_uint_32 fileWidth = 0, fileHeight = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &fileWidth, &fileHeight, &depth, &colour, &interlace, nullptr, nullptr);
  png_set_expand(png);
  if (depth == 16) png_set_scale_16(png);
  if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_GAMMA_sRGB);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(fileWidth) * 4) png_longjmp(png, 1);
  if (interlace == PNG_INTERLACE_NONE) {
    if (!rows.Begin(image, fileWidth, fileHeight, width, height, false)) png_longjmp(png, 1);
    for (png_uint_32 y = 0; y < fileHeight; ++y) {
      if (abandon && abandon->load(std::memory_order_relaxed)) {
        end = PngRows::Abandoned;
        png_longjmp(png, 1);
      }
      png_read_row(png, rows.RowBuffer(), nullptr);
      rows.Row(rows.RowBuffer());
    }
  } else {
    // Without the library's own interlace handling each row read is the
    // next row of the current pass, passes without pixels skipped.
    if (!passes.Begin(image, fileWidth, fileHeight, width, height)) png_longjmp(png, 1);
    for (int pass = 0; pass < 7; ++pass) {
      const png_uint_32 passWidth = PNG_PASS_COLS(fileWidth, pass), passHeight = PNG_PASS_ROWS(fileHeight, pass);
      if (passWidth == 0 || passHeight == 0) continue;
      for (png_uint_32 r = 0; r < passHeight; ++r) {
        if (abandon && abandon->load(std::memory_order_relaxed)) {
          end = PngRows::Abandoned;
          png_longjmp(png, 1);
        }
        png_read_row(png, passes.RowBuffer(), nullptr);
        passes.PassRow(PNG_ROW_FROM_PASS_ROW(r, pass), PNG_PASS_START_COL(pass), 1u << PNG_PASS_COL_SHIFT(pass),
                       passWidth, passes.RowBuffer());
      }
      passes.EndPass();
    }
    passes.Finish();
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return PngRows::Read;
}

}  // namespace

bool DecodePng(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits) {
  const char* kind = "PNG";
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, d.data(), d.size())) {
    limits.Fail(PictureFault::Damaged, kind);
    return false;
  }
  if (png.width == 0 || png.height == 0 || !limits.SidesTaken(png.width, png.height, kind)) {
    limits.Fail(PictureFault::Damaged, kind);
    png_image_free(&png);
    return false;
  }
  // Deflate makes at most 1032 bytes of 1, and every row of a picture holds
  // at least one byte a side of eight pixels.
  if (!imaging::CouldFill(static_cast<uint64_t>(png.height) * (png.width / 8 + 2), uint64_t{1032} * d.size())) {
    limits.Fail(PictureFault::Damaged, kind);
    png_image_free(&png);
    return false;
  }
  bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.fileFormat = hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  image.fileType = D3DXIFF_PNG;
  UINT width = 0, height = 0;
  limits.TakenSize(png.width, png.height, width, height);
  if (width != png.width || height != png.height) {
    // Larger than its use: reduced as its rows are read, interlaced or not,
    // each pixel costing the same work whatever its bytes. Deflate makes up
    // to 1032 bytes of one, which a 1-bit picture spends on 8256 pixels:
    // a file of 8 KB can hold 64 megapixels, and 48 KB the most any picture
    // may have here. So a picture beyond what any file may cost (the
    // largest picture of a use that reduces, a fraction of a second) may
    // hold no more pixels than a photograph of its bytes could (the JPEG
    // readers' budget) or its use's own picture: a photograph reduced is
    // read whatever its size, and a few kilobytes cannot cost seconds.
    const uint64_t side = std::max<uint64_t>(std::min<UINT>(limits.mostSide, kMostPictureSide), kFreeReducedSide);
    const uint64_t mostPixels =
        std::max(side * side, std::min(kMostReducedSourcePixels, kPixelsPerByteOfPhoto * d.size()));
    if (static_cast<uint64_t>(png.width) * png.height > mostPixels) {
      limits.Fail(PictureFault::TooCostly, kind);
      png_image_free(&png);
      return false;
    }
    png_image_free(&png);
    PictureRows rows;
    PictureByPasses passes;
    switch (ReadPngRows(d, rows, passes, image, width, height, limits.abandon)) {
      case PngRows::Read:
        return true;
      case PngRows::Abandoned:
        limits.Fail(PictureFault::Abandoned, kind);
        return false;
      case PngRows::Damaged:
        break;
    }
    limits.Fail(PictureFault::Damaged, kind);
    return false;
  }
  png.format = PNG_FORMAT_BGRA;
  image.width = png.width;
  image.height = png.height;
  image.bgra.assign(PNG_IMAGE_SIZE(png), 0);
  if (!png_image_finish_read(&png, nullptr, image.bgra.data(), 0, nullptr)) {
    png_image_free(&png);
    limits.Fail(PictureFault::Damaged, kind);
    return false;
  }
  return true;
}

namespace {

// Rows into the BGRA picture, top row first, reduced to the use's size when
// the picture is larger (the library having decoded it at the nearest of its
// scales above that size).
class BgraSink : public imaging::JpegSink {
 public:
  BgraSink(const DecodeLimits& limits, Image& image) : m_limits(limits), m_image(image) {}
  bool Takes(int64_t width, int64_t height, int) override {
    if (!m_limits.SidesTaken(static_cast<uint64_t>(width), static_cast<uint64_t>(height), "JPEG")) return false;
    m_fileWidth = static_cast<UINT>(width);
    m_fileHeight = static_cast<UINT>(height);
    m_limits.TakenSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), m_width, m_height);
    return true;
  }
  bool Begin(const imaging::JpegPictureInfo& info) override {
    m_components = info.components;
    m_rowWidth = static_cast<UINT>(info.width);
    return m_rows.Begin(m_image, static_cast<UINT>(info.width), static_cast<UINT>(info.height), m_width, m_height,
                        false);
  }
  void Row(int, const uint8_t* row) override {
    const UINT w = m_rowWidth;
    uint8_t* out = m_rows.RowBuffer();
    for (UINT x = 0; x < w; ++x, out += 4) {
      if (m_components == 1) {
        out[0] = out[1] = out[2] = row[x];
      } else {
        out[0] = row[x * 3 + 2];
        out[1] = row[x * 3 + 1];
        out[2] = row[x * 3];
      }
    }
    m_rows.Row(m_rows.RowBuffer());
  }
  // The picture's own size.
  void Finish() {
    m_image.fileWidth = m_fileWidth;
    m_image.fileHeight = m_fileHeight;
  }

 private:
  const DecodeLimits& m_limits;
  Image& m_image;
  PictureRows m_rows;
  UINT m_fileWidth = 0, m_fileHeight = 0, m_width = 0, m_height = 0, m_rowWidth = 0;
  int m_components = 0;
};

// What libjpeg may set aside for a picture larger than its use (a
// progressive file keeps the coefficients of its whole picture: 100 to 300
// bytes for every 64 pixels): a progressive photograph of some 60 megapixels
// or more is more than a picture drawn on the sky needs, unless its use
// takes one that large.
constexpr long kMostReducedJpegMemory = 256l << 20;

}  // namespace

// Through the program's one JPEG reader: the same refusals as every other
// reader of JPEG (a header its bytes could never fill, too many scans, scans
// that walk far more blocks than the picture needs), and a decode that ends
// soon once abandoned. A file cut short still makes a texture, its missing
// part blank. A picture larger than a use that reduces is decoded at the
// library's nearest scale above the use's size (1/8 to 7/8), then averaged
// down to it.
bool DecodeJpeg(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits) {
  BgraSink sink(limits, image);
  imaging::JpegReadOptions options;
  options.abandon = limits.abandon;
  // No more than a texture's worth of the library's own buffers.
  options.mostLibraryMemory = 1024l << 20;
  // The work budget follows from the largest picture the use takes; a use
  // that reduces takes larger pictures, and the budget then follows from the
  // largest its bytes could hold (libjpeg walks every block of the file's
  // picture whatever the scale it decodes at).
  const uint64_t side = std::min<UINT>(limits.mostSide, kMostPictureSide);
  options.mostPixels = side * side;
  if (limits.reduce) {
    options.fitSide = static_cast<uint32_t>(side);
    options.mostPixels =
        std::max(options.mostPixels, std::min(kMostReducedSourcePixels, kPixelsPerByteOfPhoto * d.size()));
    options.mostLibraryMemory = std::max<long>(kMostReducedJpegMemory, static_cast<long>(side * side * 6));
  }
  int claimedWidth = 0, claimedHeight = 0;
  const imaging::JpegEnd end = imaging::ReadJpeg(d.data(), d.size(), options, sink, claimedWidth, claimedHeight);
  switch (end) {
    case imaging::JpegEnd::Fine:
      sink.Finish();
      image.fileFormat = D3DFMT_R8G8B8;
      image.fileType = D3DXIFF_JPG;
      return true;
    case imaging::JpegEnd::TooLarge:
      break;  // noted by the sink
    case imaging::JpegEnd::TooManyScans:
    case imaging::JpegEnd::TooMuchWork:
      limits.Fail(PictureFault::TooCostly, "JPEG");
      break;
    case imaging::JpegEnd::Unsupported:
      limits.Fail(PictureFault::Unsupported, "JPEG");
      break;
    case imaging::JpegEnd::Abandoned:
      limits.Fail(PictureFault::Abandoned, "JPEG");
      break;
    default:
      limits.Fail(PictureFault::Damaged, "JPEG");
      break;
  }
  return false;
}

}  // namespace nvd3dx
