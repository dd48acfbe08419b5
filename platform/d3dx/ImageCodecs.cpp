// PNG (libpng) and JPEG (the program's JPEG reader) decoding from memory.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "ImageFile.h"
#include "JpegRead.h"
#include "PictureRows.h"
#include "PictureRules.h"

namespace nvd3dx {

namespace {

// libpng's classic reading, row by row, for every PNG: a picture larger
// than its use reduced as it is read, one within it read as it is, each
// pixel costing the same work whatever its bytes.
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

struct PngHeader {
  png_uint_32 width = 0, height = 0;
  bool alpha = false;  // an alpha channel, or a transparent colour
};

// The header alone (the chunks before the picture's data). The function
// holding the jump target keeps no objects with destructors.
bool ReadPngHeader(const std::vector<uint8_t>& d, PngHeader& header) {
  PngSource source{d.data(), d.size(), 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngReadError, PngReadWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, PngReadData);
  png_read_info(png, info);
  header.width = png_get_image_width(png, info);
  header.height = png_get_image_height(png, info);
  header.alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                 png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

enum class PngRows { Read, Damaged, Abandoned };

// The rows of a PNG into `image` (8-bit blue, green, red, alpha; colours in
// the file's own encoding or sRGB; 16-bit samples scaled to 8 bits), made
// width x height as they are read: those of an interlaced one larger than
// that pass by pass, each pass a lattice of the picture reduced as it comes;
// those of an interlaced one within it into the picture's own rows, pass
// after pass. The decode ends between rows once `abandon` is set. The
// function holding the jump target keeps no objects with destructors.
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
  const bool reduced = width < fileWidth || height < fileHeight;
  png_set_expand(png);
  if (depth == 16) png_set_scale_16(png);
  if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_GAMMA_sRGB);
  // An interlaced picture read as it is: the library puts each pass's
  // pixels in their places in the picture's rows.
  const bool wholeByPasses = interlace != PNG_INTERLACE_NONE && !reduced;
  const int libraryPasses = wholeByPasses ? png_set_interlace_handling(png) : 1;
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
  } else if (wholeByPasses) {
    image.width = image.fileWidth = fileWidth;
    image.height = image.fileHeight = fileHeight;
    image.bgra.assign(static_cast<size_t>(fileWidth) * fileHeight * 4, 0);
    for (int pass = 0; pass < libraryPasses; ++pass)
      for (png_uint_32 y = 0; y < fileHeight; ++y) {
        if (abandon && abandon->load(std::memory_order_relaxed)) {
          end = PngRows::Abandoned;
          png_longjmp(png, 1);
        }
        png_read_row(png, image.bgra.data() + static_cast<size_t>(y) * fileWidth * 4, nullptr);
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

// A sound PNG is read whatever its size within the sane bounds, reduced to
// its use as its rows come: its work is its pixels' (the bounds bound it),
// the memory the made picture's. Refused only past those bounds, for a
// header its bytes could never fill, for broken data, or once abandoned.
bool DecodePng(const std::vector<uint8_t>& d, Image& image, const DecodeLimits& limits) {
  const char* kind = "PNG";
  PngHeader header;
  if (!ReadPngHeader(d, header) || header.width == 0 || header.height == 0) {
    limits.Fail(PictureFault::Damaged, kind);
    return false;
  }
  if (!limits.SidesTaken(header.width, header.height, kind)) return false;
  // Deflate makes at most 1032 bytes of 1, and every row of a picture holds
  // at least one byte a side of eight pixels.
  if (!imaging::CouldFill(static_cast<uint64_t>(header.height) * (header.width / 8 + 2), uint64_t{1032} * d.size())) {
    limits.Fail(PictureFault::Damaged, kind);
    return false;
  }
  UINT width = 0, height = 0;
  limits.TakenSize(header.width, header.height, width, height);
  PictureRows rows;
  PictureByPasses passes;
  switch (ReadPngRows(d, rows, passes, image, width, height, limits.abandon)) {
    case PngRows::Read:
      image.fileFormat = header.alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
      image.fileType = D3DXIFF_PNG;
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

// A refusal for cost, in a person's words.
void FailForCost(const DecodeLimits& limits, imaging::JpegEnd end, const imaging::JpegCost& cost) {
  limits.Fail(PictureFault::TooCostly, "JPEG");
  if (!limits.problem || limits.problem->fault != PictureFault::TooCostly || !limits.problem->words.empty()) return;
  std::string& words = limits.problem->words;
  if (end == imaging::JpegEnd::TooManyScans) {
    words = "its JPEG data is made of " +
            (cost.scans > imaging::kMostJpegScans ? GroupedNumber(static_cast<uint64_t>(cost.scans))
                                                  : "more than " + GroupedNumber(imaging::kMostJpegScans)) +
            " scans, more than the " + GroupedNumber(imaging::kMostJpegScans) +
            " this program reads (a picture has a handful, some ten when progressive)";
  } else if (cost.memoryOver) {
    const std::string most = GroupedNumber((cost.mostMemory + 500000) / 1000000) + " MB";
    words = cost.memory > 0 ? "decoding its JPEG data (made of several scans) would hold " +
                                  GroupedNumber((cost.memory + 500000) / 1000000) + " MB at once, more than the " +
                                  most + " a picture may take here"
                            : "decoding its JPEG data would hold more than the " + most +
                                  " of memory a picture may take here";
  } else if (cost.pictureBlocks > 0) {
    // In passes over its own pixels: a picture smaller than its use's may
    // take more of them.
    const uint64_t times = (cost.blocks + cost.pictureBlocks - 1) / cost.pictureBlocks;
    const uint64_t most = cost.mostBlocks / cost.pictureBlocks;
    words = "its " + GroupedNumber(static_cast<uint64_t>(cost.scans)) + " JPEG scans would go over its pixels " +
            GroupedNumber(times) + " times, more than the " + GroupedNumber(most) +
            (most <= static_cast<uint64_t>(imaging::kJpegPassesOverLargest) ? " times a picture needs"
                                                                             : " times a picture of its size may take here");
  }
}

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
  // that reduces takes any sane picture, and the budget then follows from
  // the file's own picture when larger (libjpeg walks every block of it
  // whatever the scale it decodes at): a picture needs a few passes over its
  // pixels whatever its size, and a flat drawing codes many pixels in few
  // bytes. The memory of a file of several scans (its whole picture's
  // coefficients) has a budget of its own.
  const uint64_t side = std::min<UINT>(limits.mostSide, kMostPictureSide);
  options.mostPixels = side * side;
  if (limits.reduce) {
    options.fitSide = static_cast<uint32_t>(side);
    options.budgetFromPicture = true;
    options.mostLibraryMemory =
        static_cast<long>(std::max<uint64_t>(kMostReducedJpegMemory, side * side * 6));
  }
  imaging::JpegCost cost;
  options.cost = &cost;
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
      FailForCost(limits, end, cost);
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
