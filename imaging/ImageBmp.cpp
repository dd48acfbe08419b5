// BMP: Windows and OS/2 headers, uncompressed and run-length encoded.
#include <algorithm>
#include <cstring>

#include "Image.h"

using namespace imaging;

namespace {

// Bit counts the 40-byte header path accepts; the run-length branch narrows this further to 8 bits
// with compression 1 and 4 bits with compression 2.
bool SupportedDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Writes decoded RLE pixels into a zeroed 8- or 4-bit DIB, clamping the pen
// to the image.
struct RlePen {
  // Start of the pixel rows, where row r begins at bits + r * stride; null turns the pen into a
  // counter for the measuring pass.
  uint8_t* bits;
  int width, height, depth;
  size_t stride;
  int column = 0, row = 0;
  // Pixels the stream gave a value (escapes that skip pixels give none).
  uint64_t filled = 0;
  bool Done() const { return row >= height; }
  // Pixels past the row's end are dropped (encoders pad rows to their
  // stride); only end-of-line and delta escapes change the row.
  // Without bits it only follows where the pen goes.
  void Put(int value) {
    // Pixels past the width or below the last row are neither written nor counted, so filled never
    // exceeds width * height.
    if (column >= width || row >= height) return;
    ++filled;
    if (!bits) {
      ++column;
      return;
    }
    uint8_t* line = bits + static_cast<size_t>(row) * stride;
    if (depth == 8) {
      line[column] = static_cast<uint8_t>(value);
    } else {
      // Even columns take the high nibble and odd columns the low one: column 3 lands in the low
      // nibble of byte 1.
      const int shift = (column & 1) ? 0 : 4;
      line[column >> 1] = static_cast<uint8_t>((line[column >> 1] & ~(15 << shift)) | ((value & 15) << shift));
    }
    ++column;
  }
};

// Reads (count, value) pairs from pos and stops at the end of the data, at an end-of-bitmap
// escape, or once the pen has passed the last row; the same stream is run twice, once with a null
// pen to measure and once to write.
void DecodeRle(const uint8_t* d, size_t size, size_t pos, RlePen& pen) {
  const bool four = pen.depth == 4;
  // Each step needs a whole pair, so a single trailing byte is ignored.
  while (pos + 1 < size && !pen.Done()) {
    const int n = d[pos], v = d[pos + 1];
    pos += 2;
    if (n > 0) {
      // The counting pass moves the column by n at once instead of calling Put n times: at column
      // 30 of width 32 with n = 10, the pen stops at 32 and filled grows by 2.
      if (!pen.bits) {
        if (!pen.Done()) {
          const int to = std::min(pen.column + n, pen.width);
          pen.filled += static_cast<uint64_t>(to - pen.column);
          pen.column = to;
        }
        continue;
      }
      // A 4-bit encoded run alternates the value's high and low nibbles: v = 0x3A with n = 3 gives
      // 3, A, 3.
      for (int i = 0; i < n; ++i) pen.Put(four ? ((i & 1) ? v & 15 : v >> 4) : v);
      continue;
    }
    // Moving past the last row here makes Done true, which ends the loop.
    if (v == 0) {  // end of line
      pen.column = 0;
      ++pen.row;
    } else if (v == 1) {  // end of bitmap
      return;
    } else if (v == 2) {  // delta
      // A delta without its two offset bytes ends decoding.
      if (pos + 1 >= size) return;
      // The pixels a delta skips are not counted in filled, and clamping the row to height ends
      // the picture.
      pen.column = std::min(pen.column + d[pos], pen.width);
      pen.row = std::min(pen.row + d[pos + 1], pen.height);
      pos += 2;
    } else {  // literal run of v pixels, padded to 16 bits
      // Four-bit literals pack two pixels to a byte, and the total is padded to an even length: v
      // = 5 gives 3 bytes and moves pos by 4.
      const size_t bytes = four ? (static_cast<size_t>(v) + 1) / 2 : static_cast<size_t>(v);
      for (int i = 0; i < v; ++i) {
        const size_t at = pos + (four ? static_cast<size_t>(i) / 2 : static_cast<size_t>(i));
        // A literal cut short by the end of the data stops decoding at that pixel.
        if (at >= size) return;
        pen.Put(four ? ((i & 1) ? d[at] & 15 : d[at] >> 4) : d[at]);
      }
      pos += bytes + (bytes & 1);
    }
  }
}

}  // namespace

// The header size at offset 14 picks the layout: 40 for the Windows info header, 12 for the OS/2
// core header, and any other value is refused; at least the 14-byte file header and the 4-byte
// size field must be present.
bool CImage::DecodeBmp(const uint8_t* d, size_t size) {
  if (size <= 13 || d[0] != 'B' || d[1] != 'M' || size < 18) return false;
  const uint32_t headerSize = Get32(d + 14);
  if (headerSize == 40) {
    if (size < 54) return false;
    const int32_t width = static_cast<int32_t>(Get32(d + 18));
    int32_t height = static_cast<int32_t>(Get32(d + 22));
    const int bits = Get16(d + 28);
    const uint32_t compression = Get32(d + 30);
    // A used count of zero means a full table for palette depths: 4 bits with used = 0 gives 16
    // entries, or 64 bytes.
    uint32_t used = Get32(d + 46);
    // A negative height marks rows stored from the top down (uncompressed only).
    const bool topDown = height < 0;
    if (topDown) {
      // INT32_MIN has no positive counterpart, so it cannot be flipped.
      if (compression != 0 || height == INT32_MIN) return false;
      height = -height;
    }
    if (width <= 0 || height <= 0 || !SupportedDepth(bits) || !SizeTaken(width, height)) return false;
    if (bits <= 8 && used > (1u << bits)) return false;
    if (used > 256) return false;
    const int entries = static_cast<int>(used ? used : (bits <= 8 ? 1u << bits : 0));
    const size_t paletteBytes = 4 * static_cast<size_t>(entries);
    // The palette is taken to sit straight after the 40-byte header, at byte 54 of the file.
    if (54 + paletteBytes > size) return false;
    const size_t stride = StrideOf(bits, width);
    const size_t pixelBytes = stride * static_cast<size_t>(height);
    if (pixelBytes > kMaxImageBytes) return false;
    std::vector<uint8_t> dib;
    if (compression == 0) {
      const uint32_t offset = Get32(d + 10);
      // Testing offset against size first keeps size - offset from wrapping.
      if (offset > size || size - offset < pixelBytes) return false;
      dib.assign(40 + paletteBytes + pixelBytes, 0);
      // The info header and palette are copied as they stand and then patched below.
      std::memcpy(dib.data(), d + 14, 40 + paletteBytes);
      uint8_t* out = dib.data() + 40 + paletteBytes;
      if (!topDown) {
        std::memcpy(out, d + offset, pixelBytes);
      } else {
        // File row r goes to DIB row height - 1 - r so that the DIB stays bottom-up; the height
        // field at offset 8 is then stored as positive.
        for (int32_t r = 0; r < height; ++r)
          std::memcpy(out + static_cast<size_t>(height - 1 - r) * stride, d + offset + static_cast<size_t>(r) * stride,
                      stride);
        Put32(dib.data() + 8, static_cast<uint32_t>(height));
      }
      // Image size and used count are rewritten to match the pixels and table actually kept.
      Put32(dib.data() + 20, static_cast<uint32_t>(pixelBytes));
      Put32(dib.data() + 32, static_cast<uint32_t>(entries));
      m_format = kFormatBmp;
    } else if ((compression == 1 && bits == 8) || (compression == 2 && bits == 4)) {
      const uint32_t offset = Get32(d + 10);
      if (offset >= size) return false;
      // Where the stream leaves the pen tells how much of the picture its
      // bytes fill; the end-of-bitmap escape leaves the rest blank.
      RlePen reach{nullptr, width, height, bits, stride};
      DecodeRle(d, size, offset, reach);
      // A stream that stops at row 3, column 4 of a 10-wide image covers 3 * 10 + 4 = 34 pixels.
      const uint64_t covered = reach.Done() ? static_cast<uint64_t>(width) * height
                                            : static_cast<uint64_t>(reach.row) * width + reach.column;
      if (!CouldFill(static_cast<uint64_t>(width) * height, covered)) return false;
      // Pens move only right and up, so no pixel is given twice: a whole
      // picture has every one of them given.
      if (m_wholeRequired && reach.filled < static_cast<uint64_t>(width) * height) return false;
      dib.assign(40 + paletteBytes + pixelBytes, 0);
      std::memcpy(dib.data(), d + 14, 40 + paletteBytes);
      // The compression field at offset 16 is set to 0 because the DIB now holds decoded pixels,
      // and the image size becomes the uncompressed size.
      Put32(dib.data() + 16, 0);
      Put32(dib.data() + 20, static_cast<uint32_t>(pixelBytes));
      Put32(dib.data() + 32, static_cast<uint32_t>(entries));
      // The second pass writes into the zeroed buffer, so pixels the stream skips keep index 0.
      RlePen pen{dib.data() + 40 + paletteBytes, width, height, bits, stride};
      DecodeRle(d, size, offset, pen);
      m_format = kFormatRleBmp;
    } else {
      return false;
    }
    m_dib = std::move(dib);
    m_colorType = ColorTypeFromBitCount(bits);
    return true;
  }
  // The core header holds 16-bit width and height and 3-byte palette entries, and always carries
  // the full table for palette depths.
  if (headerSize == 12) {
    if (size < 26) return false;
    const int width = Get16(d + 18), height = Get16(d + 20);
    const int planes = Get16(d + 22), bits = Get16(d + 24);
    if (width <= 0 || height <= 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) return false;
    if (!SizeTaken(width, height)) return false;
    const int entries = bits <= 8 ? 1 << bits : 0;
    // The pixels are read straight after the palette (26 + 768 = 794 for 8 bits); the file's
    // offset field is not read.
    const size_t paletteEnd = 26 + 3 * static_cast<size_t>(entries);
    if (paletteEnd > size) return false;
    const uint64_t rows = StrideOf(bits, width) * static_cast<uint64_t>(height);
    // The pixel bytes needed are compared with the bytes left; when a whole picture is required,
    // any shortfall is refused.
    if (!CouldFill(rows, size - paletteEnd) || (m_wholeRequired && size - paletteEnd < rows)) return false;
    std::vector<uint8_t> dib = NewDib(width, height, bits, entries);
    if (dib.empty()) return false;
    // Offset 12 is the planes field of the 40-byte header that NewDib builds.
    Put16(dib.data() + 12, static_cast<uint32_t>(planes));
    // Each RGB triple becomes a 4-byte entry; the fourth byte of each entry is not written here.
    for (int i = 0; i < entries; ++i) std::memcpy(dib.data() + 40 + 4 * i, d + 26 + 3 * i, 3);
    const size_t pixelBytes = StrideOf(bits, width) * static_cast<size_t>(height);
    // A short file copies only what it has, and the remaining rows stay as NewDib left them.
    std::memcpy(dib.data() + 40 + 4 * entries, d + paletteEnd, std::min(pixelBytes, size - paletteEnd));
    m_dib = std::move(dib);
    m_colorType = ColorTypeFromBitCount(bits);
    m_format = kFormatOs2Bmp;
    return true;
  }
  return false;
}

// The file header assumes a 40-byte info header directly before the palette, so the pixel offset
// is 54 + 4 * entries; dibBytes never reaches past the end of m_dib.
bool CImage::EncodeBmp(FILE* f) {
  const int entries = GetPaletteEntries();
  const size_t pixels = static_cast<size_t>(GetStride()) * GetHeight();
  uint8_t h[14] = {'B', 'M'};
  Put32(h + 2, static_cast<uint32_t>(pixels + 4 * entries + 54));
  Put32(h + 10, static_cast<uint32_t>(4 * entries + 54));
  const size_t dibBytes = std::min(m_dib.size(), 40 + 4 * static_cast<size_t>(entries) + pixels);
  return WriteBytes(f, h, 14) && WriteBytes(f, m_dib.data(), dibBytes);
}

bool CImage::EncodeOs2Bmp(FILE* f) {
  const int bits = GetBitCount();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  // The core header stores width and height in 16 bits.
  if (GetWidth() > 65535 || GetHeight() > 65535) return false;
  // The core header always carries the full table for palette depths.
  const int entries = bits <= 8 ? 1 << bits : 0;
  // Entries the image lacks are written as zeros, because the palette vector starts zeroed.
  const int held = std::min(GetPaletteEntries(), entries);
  const size_t pixels = static_cast<size_t>(GetStride()) * GetHeight();
  uint8_t h[26] = {'B', 'M'};
  Put32(h + 2, static_cast<uint32_t>(pixels + 26 + 3 * entries));
  Put32(h + 10, static_cast<uint32_t>(26 + 3 * entries));
  Put32(h + 14, 12);
  Put16(h + 18, static_cast<uint32_t>(GetWidth()));
  Put16(h + 20, static_cast<uint32_t>(GetHeight()));
  Put16(h + 22, 1);
  Put16(h + 24, static_cast<uint32_t>(bits));
  if (!WriteBytes(f, h, 26)) return false;
  std::vector<uint8_t> palette(3 * static_cast<size_t>(entries), 0);
  // The first three bytes of each 4-byte entry are kept in their order and the fourth is dropped.
  for (int i = 0; i < held; ++i) std::memcpy(&palette[3 * i], GetPalette() + 4 * i, 3);
  return WriteBytes(f, palette.data(), palette.size()) && WriteBytes(f, GetBits(), pixels);
}

namespace {

// Greedy: two or more equal pixels become an encoded run of up to 254, and anything else becomes a
// literal stretch that ends before the next equal pair.
void EncodeRle8Row(const uint8_t* p, int w, std::vector<uint8_t>& out) {
  int i = 0;
  while (i < w) {
    if (i + 1 < w && p[i] == p[i + 1]) {
      int n = 1;
      while (i + n < w && n < 254 && p[i + n] == p[i]) ++n;
      out.push_back(static_cast<uint8_t>(n));
      out.push_back(p[i]);
      i += n;
      continue;
    }
    int n = 0;
    while (i + n < w && n < 254 && (i + n + 1 >= w || p[i + n] != p[i + n + 1])) ++n;
    // Literals need at least 3 pixels, because an escape count of 0, 1 or 2 means end of line, end
    // of bitmap or delta.
    if (n > 2) {
      out.push_back(0);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), p + i, p + i + n);
      // An odd literal is padded to 16 bits, which matches the skip the decoder makes.
      if (n & 1) out.push_back(0);
    } else {
      for (int k = 0; k < n; ++k) {
        out.push_back(1);
        out.push_back(p[i + k]);
      }
    }
    i += n;
  }
}

// Runs alternate two nibbles, the same way the decoder expands an encoded 4-bit run; runs and
// literals stay within 252 pixels.
void EncodeRle4Row(const uint8_t* line, int w, std::vector<uint8_t>& out) {
  auto px = [&](int x) { return (line[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; };
  int i = 0;
  while (i < w) {
    // A run alternating between the first two pixels.
    int run = 1;
    if (i + 1 < w) {
      run = 2;
      while (i + run < w && run < 252 && px(i + run) == px(i + (run & 1))) ++run;
    }
    if (run > 3) {
      out.push_back(static_cast<uint8_t>(run));
      out.push_back(static_cast<uint8_t>((px(i) << 4) | px(i + 1)));
      i += run;
      continue;
    }
    // A literal grown two pixels at a time until an alternating run starts.
    int j = i + 2;
    while (j < w && j - i < 252 && !(j + 1 < w && px(j) == px(j - 2) && px(j + 1) == px(j - 1))) j += 2;
    // j steps two at a time and can pass w by one, so it is clamped here.
    int n = std::min(j, w) - i;
    // An odd literal (at the row's end) leaves its last pixel to a run of
    // one: some readers lose the last nibble of odd literals.
    if (n > 2 && (n & 1)) --n;
    if (n > 2) {
      out.push_back(0);
      out.push_back(static_cast<uint8_t>(n));
      const int bytes = (n + 1) / 2;
      for (int k = 0; k < bytes; ++k) {
        const int a = px(i + 2 * k), b = (2 * k + 1 < n) ? px(i + 2 * k + 1) : 0;
        out.push_back(static_cast<uint8_t>((a << 4) | b));
      }
      if (bytes & 1) out.push_back(0);
    } else {
      // A run of one or two pixels; for one pixel the low nibble is 0 and the decoder reads only
      // the high one.
      out.push_back(static_cast<uint8_t>(n));
      out.push_back(static_cast<uint8_t>((px(i) << 4) | (n > 1 ? px(i + 1) : 0)));
    }
    i += n;
  }
}

}  // namespace

// Rows are encoded in stored order, each followed by an end-of-line escape (0, 0), and the stream
// ends with end-of-bitmap (0, 1).
bool CImage::EncodeRleBmp(FILE* f) {
  const int bits = GetBitCount();
  if (bits != 8 && bits != 4) return false;
  const int entries = GetPaletteEntries();
  const int width = GetWidth(), height = GetHeight();
  const size_t stride = static_cast<size_t>(GetStride());
  std::vector<uint8_t> data;
  data.reserve(stride * height / 2 + 16);
  const uint8_t* pixels = GetBits();
  for (int r = 0; r < height; ++r) {
    const uint8_t* line = pixels + r * stride;
    if (bits == 8) EncodeRle8Row(line, width, data);
    else EncodeRle4Row(line, width, data);
    data.push_back(0);
    data.push_back(0);
  }
  data.push_back(0);
  data.push_back(1);
  // The file size is that of the file as written, not of the pixels before
  // compression, so readers that trust it see the whole stream.
  uint8_t h[14] = {'B', 'M'};
  Put32(h + 2, static_cast<uint32_t>(54 + 4 * entries + data.size()));
  Put32(h + 10, static_cast<uint32_t>(4 * entries + 54));
  uint8_t info[40];
  // Width, height and the other header fields come from the held DIB; compression becomes 1 for 8
  // bits or 2 for 4 bits, and the image size becomes the encoded length.
  std::memcpy(info, m_dib.data(), 40);
  Put32(info + 16, bits == 8 ? 1 : 2);
  Put32(info + 20, static_cast<uint32_t>(data.size()));
  return WriteBytes(f, h, 14) && WriteBytes(f, info, 40) && WriteBytes(f, GetPalette(), 4 * static_cast<size_t>(entries)) &&
         WriteBytes(f, data.data(), data.size());
}
