// JPEG through libjpeg (the 6b interface). Reading goes through the
// program's one JPEG reader (JpegRead.h), into a DIB; writing has a
// destination that writes in blocks and an error exit that returns through
// setjmp/longjmp. Only plain C frames lie between the jump and its target.
#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Image.h"
#include "JpegRead.h"
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>

using namespace imaging;

namespace {

// Error manager with a jump target after it. libjpeg holds a pointer to manager, the first member,
// so JpegErrorExit can cast that pointer back to the whole struct to reach jump.
struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

// Replaces libjpeg's default exit on a fatal error. Control returns to the setjmp in
// EncodeJpegFrom with value 1, and the process keeps running.
extern "C" void JpegErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Warnings and trace messages are dropped rather than printed.
extern "C" void JpegQuietMessage(j_common_ptr) {}

// Bytes of the buffer offered to libjpeg at a time. Both the refill and the final flush count
// against this value.
constexpr size_t kDestinationFree = 10236;

// Destination manager with its file, block buffer and a sticky write-failure flag. manager comes
// first so info->dest can be cast back to this struct. The calloc in EncodeJpegFrom starts failed
// as false, and nothing here clears it once set.
struct Destination {
  jpeg_destination_mgr manager;
  FILE* file;
  JOCTET buffer[CImage::kWriteBufferSize];
  bool failed;
};

extern "C" void JpegInitDestination(j_compress_ptr) {}
// libjpeg calls this when the free count reaches zero. It writes a full block and records a short
// write in failed instead of raising an error, so compression runs to its end. It then offers the
// same buffer again; returning TRUE means the space is ready now.
extern "C" boolean JpegEmptyOutputBuffer(j_compress_ptr info) {
  auto* d = reinterpret_cast<Destination*>(info->dest);
  if (std::fwrite(d->buffer, 1, kDestinationFree, d->file) != kDestinationFree) d->failed = true;
  std::memset(d->buffer, 0, sizeof d->buffer);
  d->manager.next_output_byte = d->buffer;
  d->manager.free_in_buffer = kDestinationFree;
  return TRUE;
}
// Called from jpeg_finish_compress. It writes only the bytes used since the last refill, and
// nothing when the block is empty.
extern "C" void JpegTermDestination(j_compress_ptr info) {
  auto* d = reinterpret_cast<Destination*>(info->dest);
  const size_t used = kDestinationFree - d->manager.free_in_buffer;
  if (used >= 1 && used <= kDestinationFree && std::fwrite(d->buffer, 1, used, d->file) != used) d->failed = true;
}

// Compresses bottom-up 8-bit grey or 24-bit BGR rows to file. It returns false on an allocation
// failure, on any libjpeg error, or on a failed write seen through dest->failed.
bool EncodeJpegFrom(FILE* file, const uint8_t* pixels, int width, int height, int bits, const uint8_t* palette,
                    int quality, int xPpm, int yPpm) {
  jpeg_compress_struct info;
  JpegError err;
  Destination* dest = static_cast<Destination*>(std::calloc(1, sizeof(Destination)));
  // volatile so that, after a longjmp, the setjmp branch sees the pointer set by the malloc below.
  // It stays null until then, and freeing null does nothing.
  JSAMPLE* volatile row = nullptr;
  if (!dest) return false;
  std::memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&err.manager);
  err.manager.error_exit = JpegErrorExit;
  err.manager.output_message = JpegQuietMessage;
  // Any libjpeg error after this point lands here with row and dest still owned by this function.
  // Both are released and the compressor is destroyed.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    std::free(row);
    std::free(dest);
    return false;
  }
  jpeg_create_compress(&info);
  dest->file = file;
  dest->manager.init_destination = JpegInitDestination;
  dest->manager.empty_output_buffer = JpegEmptyOutputBuffer;
  dest->manager.term_destination = JpegTermDestination;
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = kDestinationFree;
  info.dest = &dest->manager;
  // Only 8 bits means grey. Every other count is taken as 24-bit, since EncodeJpeg lets through
  // only 8 and 24.
  const int components = bits == 8 ? 1 : 3;
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  // A quality of 0 keeps what jpeg_set_defaults chose. TRUE limits the quantisation tables to
  // baseline values.
  if (quality != 0) jpeg_set_quality(&info, quality, TRUE);
  info.dct_method = JDCT_ISLOW;
  info.optimize_coding = TRUE;
  // Density unit 1 means dots per inch in the JFIF header, so the pixels-per-metre values are
  // converted to that unit.
  info.density_unit = 1;
  info.X_density = DotsPerInch16(xPpm);
  info.Y_density = DotsPerInch16(yPpm);
  jpeg_start_compress(&info, TRUE);
  // One output row: width samples for grey, three per pixel for colour.
  row = static_cast<JSAMPLE*>(std::malloc(static_cast<size_t>(width) * components));
  if (!row) {
    jpeg_destroy_compress(&info);
    std::free(dest);
    return false;
  }
  const size_t stride = StrideOf(bits, width);
  // The DIB keeps its bottom row first, so y walks downward to hand libjpeg the top row first.
  for (int y = height - 1; y >= 0; --y) {
    const uint8_t* in = pixels + static_cast<size_t>(y) * stride;
    if (components == 1) {
      // Each grey pixel is an index. Its value is the first byte of its four-byte palette entry,
      // whose three colour bytes EncodeJpeg has checked are equal.
      for (int x = 0; x < width; ++x) row[x] = palette[4 * in[x]];
    } else {
      for (int x = 0; x < width; ++x) {
        // DIB pixels are stored blue, green, red. JCS_RGB wants red first, so the first and third
        // bytes swap.
        row[3 * x] = in[3 * x + 2];
        row[3 * x + 1] = in[3 * x + 1];
        row[3 * x + 2] = in[3 * x];
      }
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Flushes the last partial block through JpegTermDestination before failed is read.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  const bool ok = !dest->failed;
  std::free(row);
  std::free(dest);
  return ok;
}

}  // namespace

namespace {

// Rows into a packed DIB, bottom row first.
class DibSink : public JpegSink {
 public:
  // Keeps a reference to dib, which must outlive the sink; Begin replaces its contents.
  DibSink(int64_t limit, std::vector<uint8_t>& dib) : m_limit(limit), m_dib(dib) {}
  bool Takes(int64_t w, int64_t h, int components) override {
    // The sides, the caller's bound and the bytes of the rows as kept here.
    return w <= CImage::kMaxImageSide && h <= CImage::kMaxImageSide && (m_limit == 0 || w * h <= m_limit) &&
           StrideOf(components * 8, static_cast<int>(w)) * static_cast<size_t>(h) <= CImage::kMaxImageBytes;
  }
  // Builds the DIB once the stream's size and component count are known. Missing densities fall
  // back to the class default.
  bool Begin(const JpegPictureInfo& info) override {
    m_bits = info.components * 8;
    m_width = info.width;
    m_height = info.height;
    m_dib = NewDib(info.width, info.height, m_bits, m_bits == 8 ? 256 : 0,
                   info.xPixelsPerMetre > 0 ? info.xPixelsPerMetre : CImage::kDefaultPixelsPerMetre,
                   info.yPixelsPerMetre > 0 ? info.yPixelsPerMetre : CImage::kDefaultPixelsPerMetre);
    if (m_dib.empty()) return false;
    // The 8-bit DIB gets a grey ramp: entry i has blue, green and red all equal to i, so pixel
    // values read as grey levels.
    if (m_bits == 8)
      for (int i = 0; i < 256; ++i) std::memset(m_dib.data() + 40 + 4 * i, i, 3);
    m_stride = StrideOf(m_bits, m_width);
    // Pixels follow the 40-byte header and, for grey, 256 four-byte palette entries (1024 bytes).
    m_pixels = m_dib.data() + 40 + (m_bits == 8 ? 1024 : 0);
    return true;
  }
  // y counts from the top of the picture, but the DIB stores its bottom row first. Example: with
  // height 10, row y 0 goes to stored row 9.
  void Row(int y, const uint8_t* row) override {
    uint8_t* out = m_pixels + static_cast<size_t>(m_height - 1 - y) * m_stride;
    if (m_bits == 8) {
      std::memcpy(out, row, static_cast<size_t>(m_width));
      return;
    }
    for (int x = 0; x < m_width; ++x) {
      out[3 * x] = row[3 * x + 2];
      out[3 * x + 1] = row[3 * x + 1];
      out[3 * x + 2] = row[3 * x];
    }
  }
  int Bits() const { return m_bits; }

 private:
  int64_t m_limit;
  std::vector<uint8_t>& m_dib;
  int m_bits = 0, m_width = 0, m_height = 0;
  size_t m_stride = 0;
  uint8_t* m_pixels = nullptr;
};

}  // namespace

// Decodes through ReadJpeg into a local DIB, which replaces m_dib only on success. A failure
// leaves the current picture in place; some endings also record a load problem.
bool CImage::DecodeJpeg(const uint8_t* d, size_t size) {
  // Any baseline or progressive stream: JFIF, Exif, Adobe, or tables first.
  if (size < 11 || d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF) return false;
  std::vector<uint8_t> dib;
  DibSink sink(m_loadLimit, dib);
  JpegReadOptions options;
  options.whole = m_wholeRequired;
  options.abandon = m_abandon;
  // Memory libjpeg may use: twice the class's byte bound. With a caller bound, it is the smaller
  // of that and eight bytes a pixel plus 16 MiB. Example: a bound of 1,000,000 pixels gives
  // 8,000,000 + 16,777,216 = 24,777,216 bytes.
  options.mostLibraryMemory = static_cast<long>(kMaxImageBytes) * 2;
  if (m_loadLimit > 0)
    options.mostLibraryMemory = std::min<long>(options.mostLibraryMemory, static_cast<long>(m_loadLimit) * 8 + (16l << 20));
  // The work follows from the largest picture taken: the caller's bound, or
  // the class's own (a byte a pixel).
  options.mostPixels = m_loadLimit > 0 ? static_cast<uint64_t>(m_loadLimit) : static_cast<uint64_t>(kMaxImageBytes);
  int claimedWidth = 0, claimedHeight = 0;
  // ReadJpeg fills claimedWidth and claimedHeight with the header's size. These are used when the
  // picture is refused as too large.
  const JpegEnd end = ReadJpeg(d, size, options, sink, claimedWidth, claimedHeight);
  switch (end) {
    case JpegEnd::Fine:
      m_dib = std::move(dib);
      m_colorType = sink.Bits() == 8 ? kGrey256 : kColor24Bit;
      m_format = kFormatJpeg;
      return true;
    case JpegEnd::TooLarge:
      // Noted the way every decoder notes a size over the limits (here the
      // size may be within the sides but not the bytes of a picture).
      if (SizeTaken(claimedWidth, claimedHeight)) {
        m_loadProblem = kLoadTooLarge;
        m_claimedWidth = claimedWidth;
        m_claimedHeight = claimedHeight;
      }
      return false;
    case JpegEnd::TooManyScans:
      m_loadProblem = kLoadTooMuchWork;
      return false;
    case JpegEnd::TooMuchWork:
      m_loadProblem = kLoadOverWorkBudget;
      return false;
    case JpegEnd::Unsupported:
      m_loadProblem = kLoadUnsupported;
      return false;
    case JpegEnd::ArithmeticCoded:
      m_loadProblem = kLoadArithmeticCoded;
      return false;
    case JpegEnd::Abandoned:
      m_loadProblem = kLoadAbandoned;
      return false;
    // Any other ending counts as damaged data.
    default:
      NoteDamaged();
      return false;
  }
}

// Writes 24-bit pictures, and 8-bit ones only when every palette entry is grey. Any other bit
// count, or a coloured palette, returns false with nothing written.
bool CImage::EncodeJpeg(FILE* f, int quality) {
  const int bits = GetBitCount();
  if (bits == 8) {
    const int entries = GetPaletteEntries();
    const uint8_t* pal = GetPalette();
    for (int i = 0; i < entries; ++i)
      if (pal[4 * i] != pal[4 * i + 1] || pal[4 * i] != pal[4 * i + 2]) return false;
    // Pixels that point past the palette would read outside it.
    const uint8_t* px = GetBits();
    const size_t stride = static_cast<size_t>(GetStride());
    for (int y = 0; y < GetHeight(); ++y)
      for (int x = 0; x < GetWidth(); ++x)
        if (px[y * stride + x] >= entries) return false;
  } else if (bits != 24) {
    return false;
  }
  // Pending writer bytes go out first so the stream follows them.
  if (m_bufferPos > 0) {
    if (std::fwrite(m_buffer.data(), 1, static_cast<size_t>(m_bufferPos), f) != static_cast<size_t>(m_bufferPos))
      return false;
    m_bufferPos = 0;
  }
  return EncodeJpegFrom(f, GetBits(), GetWidth(), GetHeight(), bits, GetPalette(), quality, GetXResolution(),
                        GetYResolution());
}
